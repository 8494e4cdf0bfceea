#pragma once

#include "Controls.h"
#include "TestFolder.h"
#include "gui/MainWindow.h"
#include "core/Session.h"
#include "gui/ClickableLabel.h"
#include "ScriptedToolkit.h"

#include <QApplication>
#include <QListView>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

// A main window on a fresh working folder with a scripted toolkit. Start-up is not run: call
// main.start() where the test needs it.
struct GuiFixture {
    explicit GuiFixture(TestFolder::Content content = TestFolder::Content::Supplied)
        : folder(content)
        , session(folder.root())
        , main(toolkit, session)
    {
    }
    ~GuiFixture() { closeOtherWindows(); }

    // The state after start-up and the password window on a folder with a CA: the OpenSSL program
    // and the CA key password set, the list filled, the main window shown. (start() itself would
    // open the password window when a CA key exists.)
    void startWithPassword(const QString& password = QStringLiteral("ca secret"))
    {
        session.openSslProgram = systemOpenSsl();
        session.caPassword = password;
        main.reloadCertificateList();
        main.show();
    }

    // Clicks the row at `row` of the certificate list, as the user would.
    void clickRow(int row)
    {
        const QModelIndex index = control<QListView>(main, "certificateList")->model()->index(row, 0);
        control<QListView>(main, "certificateList")->scrollTo(index);
        QTest::mouseClick(control<QListView>(main, "certificateList")->viewport(), Qt::LeftButton, {},
            control<QListView>(main, "certificateList")->visualRect(index).center());
    }

    // Runs `clicks` while an OpenSSL run of the CA is pending (reading the CA certificate, with an
    // OpenSSL that takes half a second and changes nothing), as a user clicking during a run would.
    void whileAnOperationRuns(const std::function<void()>& clicks)
    {
        const QString slowOpenSsl = folder.path(QStringLiteral("slow-openssl"));
        folder.write(QStringLiteral("slow-openssl"), "#!/bin/sh\nsleep 0.5\n");
        folder.setMode(QStringLiteral("slow-openssl"), 0700);
        const QString program = session.openSslProgram;
        session.openSslProgram = slowOpenSsl;
        QTimer::singleShot(0, &main, clicks);
        main.ca().describe(QStringLiteral("cacert.pem"), CertificateFile::Kind::Certificate);
        session.openSslProgram = program;
        folder.remove(QStringLiteral("slow-openssl"));
    }

    // Deletes every top-level window but the main window (windows a test left open).
    void closeOtherWindows()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget != &main && widget->isWindow() && widget->inherits("QWidget") && widget->parent() == nullptr
                && widget->testAttribute(Qt::WA_DeleteOnClose))
                delete widget;
        }
    }

    TestFolder folder;
    Session session;
    ScriptedToolkit toolkit;
    MainWindow main;
};

// The visible top-level window of type W, or nullptr.
template<class W> W* shownWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<W*>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}
