/*
 * Implements the toolkit with Qt's standard dialogs. Each dialog is parented to the active window
 * and takes its title through titleOrDefault, with CR LF in texts turned into LF. messageBox
 * splits the style into an icon part and a buttons part and maps Qt's answer back to MsgBox
 * values. setBusy counts nested requests so that the wait cursor stays on until the outermost one
 * ends.
 */
#include "gui/QtToolkit.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

int QtToolkit::messageBox(const QString& text, int style, const QString& title, const QString& details)
{
    // With no active window the box has no parent.
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(titleOrDefault(title));
    // CR LF line breaks of the texts show as line breaks.
    box.setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    if (!details.isEmpty())
        box.setDetailedText(details);
    // Any icon value other than these four shows no icon.
    switch (MsgBox::icon(style)) {
    case MsgBox::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgBox::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MsgBox::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgBox::Information:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
    }
    // Escape gives Cancel for OkCancel and No for YesNo; any other button style gets a single OK
    // that Escape also triggers.
    switch (MsgBox::buttons(style)) {
    case MsgBox::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case MsgBox::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
    }
    switch (box.exec()) {
    case QMessageBox::Yes:
        return MsgBox::Yes;
    case QMessageBox::No:
        return MsgBox::No;
    case QMessageBox::Cancel:
        return MsgBox::Cancel;
    default:
        // With OkCancel, a box ended with no button clicked counts as Cancel; every other
        // remaining end answers Ok.
        return MsgBox::buttons(style) == MsgBox::OkCancel && box.clickedButton() == nullptr ? MsgBox::Cancel
                                                                                           : MsgBox::Ok;
    }
}

QString QtToolkit::inputBox(const QString& prompt, const QString& title, const QString& defaultText)
{
    bool accepted = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), titleOrDefault(title),
        QString(prompt).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), QLineEdit::Normal, defaultText,
        &accepted);
    // Cancel and an accepted empty entry both give an empty string, which callers such as
    // askValidity treat as no answer.
    return accepted ? text : QString();
}

QString QtToolkit::chooseFile(FileChoice choice, const QString& title, const QString& proposed, const QString& filter)
{
    QWidget* parent = QApplication::activeWindow();
    switch (choice) {
    case FileChoice::Save:
        return QFileDialog::getSaveFileName(parent, titleOrDefault(title), proposed, filter);
    case FileChoice::Open:
        return QFileDialog::getOpenFileName(parent, titleOrDefault(title), proposed, filter);
    case FileChoice::Folder:
        return QFileDialog::getExistingDirectory(parent, titleOrDefault(title), proposed);
    }
    // Reached only for a value outside the three choices. A cancelled Qt file dialog also gives an
    // empty string.
    return {};
}

std::optional<QString> QtToolkit::passwordBox(const QString& prompt, const QString& title)
{
    bool accepted = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), titleOrDefault(title),
        QString(prompt).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), QLineEdit::Password, QString(),
        &accepted);
    // Unlike inputBox, Cancel gives no value, so an accepted empty password stays distinct from a
    // cancel.
    if (!accepted)
        return std::nullopt;
    return text;
}

void QtToolkit::setBusy(bool busy)
{
    if (busy) {
        // Two setBusy(true) calls followed by one setBusy(false) keep the wait cursor on; the
        // second false restores it. A false at depth 0 is ignored.
        if (m_busyDepth++ == 0)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (m_busyDepth > 0 && --m_busyDepth == 0) {
        QApplication::restoreOverrideCursor();
    }
}

void QtToolkit::openUrl(const QUrl& url) { QDesktopServices::openUrl(url); }

// Exit code 0 is returned once the event loop ends; the caller's code still runs after this call.
void QtToolkit::endProgram() { QApplication::exit(0); }
