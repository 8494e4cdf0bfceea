#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Message box styles and answers. A style is a button set plus an icon, e.g. YesNo + Warning.
namespace MsgBox {
enum Style : int {
    OkOnly = 0,
    OkCancel = 1,
    YesNo = 4,
    Error = 16,
    Question = 32,
    Warning = 48,
    Information = 64,
};
enum Answer : int {
    Ok = 1,
    Cancel = 2,
    Yes = 6,
    No = 7,
};
inline int buttons(int style) { return style & 15; }
inline int icon(int style) { return style & 0x70; }
} // namespace MsgBox

// Every message box, input box, password prompt and busy pointer of Tessaro goes through this
// interface: the program uses QtToolkit, tests a ScriptedToolkit that answers from a script.
class Toolkit {
public:
    virtual ~Toolkit() = default;

    // Waits for the user and returns the button pressed (MsgBox::Answer). An empty title shows the
    // application title "Tessaro". `details` (OpenSSL's error text) is shown on request.
    virtual int messageBox(const QString& text, int style = MsgBox::OkOnly, const QString& title = {},
        const QString& details = {})
        = 0;

    // Returns the text typed, or "" when the user cancels.
    virtual QString inputBox(const QString& prompt, const QString& title, const QString& defaultText = {}) = 0;

    // A masked entry; nothing on Cancel.
    virtual std::optional<QString> passwordBox(const QString& prompt, const QString& title) = 0;

    // A file or folder chosen in the desktop's file window: a file to write (`proposed` is the path
    // offered), a file to read, or a folder (one the user may make there). "" when the user cancels.
    enum class FileChoice { Save, Open, Folder };
    virtual QString chooseFile(FileChoice choice, const QString& title, const QString& proposed,
        const QString& filter = {})
        = 0;

    // The whole application's pointer: the busy pointer on, or back to normal. Use BusyPointer.
    virtual void setBusy(bool busy) = 0;

    // Opens a web address in the user's browser without waiting.
    virtual void openUrl(const QUrl& url) = 0;

    // Ends the program at once.
    virtual void endProgram() = 0;

    static QString titleOrDefault(const QString& title);
};

// Sets the busy pointer for its lifetime, so it is restored on every way out of a handler.
class BusyPointer {
public:
    explicit BusyPointer(Toolkit& toolkit)
        : m_toolkit(toolkit)
    {
        m_toolkit.setBusy(true);
    }
    ~BusyPointer() { m_toolkit.setBusy(false); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

private:
    Toolkit& m_toolkit;
};
