/*
 * Declares the Qt implementation of Toolkit, overriding all seven pure virtual functions of that
 * interface and keeping one private counter, m_busyDepth.
 */
#pragma once

#include "gui/Toolkit.h"

// The toolkit on Qt's dialogs: QMessageBox and QInputDialog, over the active window.
class QtToolkit : public Toolkit {
public:
    // The default arguments repeat the base's because C++ takes defaults from the static type of
    // the call, so calls through Toolkit& and through QtToolkit get the same ones.
    int messageBox(const QString& text, int style = MsgBox::OkOnly, const QString& title = {},
        const QString& details = {}) override;
    QString inputBox(const QString& prompt, const QString& title, const QString& defaultText = {}) override;
    std::optional<QString> passwordBox(const QString& prompt, const QString& title) override;
    QString chooseFile(FileChoice choice, const QString& title, const QString& proposed,
        const QString& filter = {}) override;
    void setBusy(bool busy) override;
    void openUrl(const QUrl& url) override;
    void endProgram() override;

private:
    int m_busyDepth = 0;
};
