#pragma once

#include "TestFolder.h"
#include "app/Main.h"
#include "app/Session.h"
#include "ui/ClickableLabel.h"
#include "ui/ScriptedToolkit.h"

#include <QApplication>
#include <QWidget>

// A main window on a fresh working folder with a scripted toolkit. Start-up is not run: call
// main.Form_Load() where the test needs it.
struct GuiFixture {
    explicit GuiFixture(TestFolder::Content content = TestFolder::Content::Supplied)
        : folder(content)
        , session(folder.root())
        , main(toolkit, session)
    {
    }
    ~GuiFixture() { closeOtherWindows(); }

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
    Main main;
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
