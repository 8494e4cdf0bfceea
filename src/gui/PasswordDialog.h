#pragma once

#include <QWidget>

class MainWindow;
class QLabel;
class QLineEdit;
class QPushButton;

// The CA key password window "Tessaro Pwd". It sets Session::caPassword (trimmed) on OK and ends
// the program on Abort. The window is made anew at every opening, so the box starts empty.
class PasswordDialog : public QWidget {
    Q_OBJECT
public:
    enum class Opening {
        AtStartup, // a CA key exists when Tessaro starts
        FromMenu, // "CA Key password", or CA creation without a password
    };

    // Hides the main window and shows a new password window without waiting for it.
    static PasswordDialog* open(MainWindow& main, Opening opening);

    QLabel* promptLabel;
    QLineEdit* passwordBox;
    QPushButton* okButton; // "OK"
    QPushButton* abortButton; // "Abort"

    void load();
    void confirm();
    void abort();
    void passwordEntered(); // Enter in the box

protected:
    // Closing by the window system or with Escape: at start-up the program ends as with Abort; otherwise
    // the main window comes back and the password stays as it was.
    void closeEvent(QCloseEvent* event) override;

private:
    PasswordDialog(MainWindow& main, Opening opening);

    MainWindow& m_main;
    Opening m_opening;
    bool m_done = false;
};
