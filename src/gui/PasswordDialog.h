#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class Toolkit;
namespace Ui {
class PasswordDialog;
}
class QPixmap;

// The CA key password window "Tessaro Pwd". It gives the password typed (trimmed) on OK and ends
// the program on Abort. The window is made anew at every opening, so the box starts empty. A password
// that does not open the CA key is said to be wrong, and the window stays for another try.
class PasswordDialog : public QWidget
{
    Q_OBJECT
public:
    ~PasswordDialog() override;

    enum class Opening {
        AtStartup, // a CA key exists when Tessaro starts
        FromMenu, // "CA Key password", or CA creation without a password
    };

    // Whether a password opens the CA key (true also when there is no key to open).
    using KeyCheck = std::function<bool(const QString& password)>;

    // Shows a new password window, beside `logo`, without waiting for it.
    static PasswordDialog* open(Toolkit& toolkit, const QPixmap& logo, Opening opening, KeyCheck opensKey = {});

    void load();
    void confirm();
    void abort();
    void passwordEntered(); // Enter in the box

signals:
    // OK: the password typed, blanks around it removed (possibly empty).
    void passwordGiven(const QString& password);
    // The window closed, and the program goes on.
    void closed();

protected:
    // Closing by the window system or with Escape: at start-up the program ends as with Abort; otherwise
    // the window just closes and the password stays as it was.
    void closeEvent(QCloseEvent* event) override;

private:
    PasswordDialog(Toolkit& toolkit, const QPixmap& logo, Opening opening, KeyCheck opensKey);

    std::unique_ptr<Ui::PasswordDialog> m_ui;

    Toolkit& m_toolkit;
    Opening m_opening;
    KeyCheck m_opensKey;
    bool m_done = false;
};
