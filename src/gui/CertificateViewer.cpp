/*
 * Opens the read-only viewer of one file of the working folder. open refuses while the CA is busy;
 * otherwise it gets the file's description from the CA, builds a viewer from it and shows it. The
 * constructor lays out the selectable path, a fixed-font text area and a Close button. Each viewer
 * deletes itself when closed, so a returned pointer must not be used after that.
 */
#include "gui/CertificateViewer.h"

#include "core/CertificateAuthority.h"
#include "core/Session.h"
#include "gui/Accessibility.h"
#include "gui/Toolkit.h"

#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CertificateViewer* CertificateViewer::open(CertificateAuthority& ca, const QString& relativePath, CertificateFile::Kind kind)
{
    // describe runs OpenSSL, so nothing is read or shown while another run is pending; the caller
    // gets nullptr.
    if (ca.isBusy())
        return nullptr;
    const CertificateFile::Description description = ca.describe(relativePath, kind);
    auto* viewer = new CertificateViewer(relativePath, description);
    viewer->show();
    viewer->activateWindow();
    return viewer;
}

CertificateViewer::CertificateViewer(const QString& relativePath, const CertificateFile::Description& description)
    : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("CertificateViewer"));
    // The viewer has no parent and deletes itself when closed, so its memory is never left to the
    // caller.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(relativePath + QStringLiteral(" - Tessaro"));

    auto* layout = new QVBoxLayout(this);
    // The path is shown with native separators and can be selected with the mouse to copy it.
    fileName = new QLabel(QDir::toNativeSeparators(description.path), this);
    fileName->setObjectName(QStringLiteral("fileName"));
    fileName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = fileName->font();
    bold.setBold(true);
    fileName->setFont(bold);
    layout->addWidget(fileName);

    content = new QPlainTextEdit(this);
    content->setObjectName(QStringLiteral("content"));
    content->setReadOnly(true);
    content->setLineWrapMode(QPlainTextEdit::NoWrap);
    content->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    content->setAccessibleName(QStringLiteral("File content"));
    // Precedence is a missing file, then a reported problem, then the summary with the dump. A
    // file that exists but has a problem therefore shows only the problem text.
    if (description.missing)
        content->setPlainText(QStringLiteral("File not found: ") + QDir::toNativeSeparators(description.path));
    else if (!description.problem.isEmpty())
        content->setPlainText(description.problem);
    else
        content->setPlainText(description.summary + QLatin1Char('\n') + description.dump);
    // Stretch factor 1 gives all extra height to the text, not to the label or the buttons.
    layout->addWidget(content, 1);

    closeButton = new QPushButton(QStringLiteral("Close"), this);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    Accessibility::nameControls(this);
    // Tab goes from the text to Close.
    Accessibility::setTabOrder({ content, closeButton });
    Accessibility::enterPressesFocusedButton(this);
    Accessibility::escapeCloses(this);

    resize(720, 560);
}
