#pragma once

#include <QWidget>

class Main;
class QLabel;
class QLineEdit;
class QPushButton;

// The CA key password window "Tessaro Pwd". It sets Session::password_ca (trimmed) on OK and ends
// the program on Abort. The window is made anew at every opening, so the box starts empty.
class Pass : public QWidget {
    Q_OBJECT
public:
    enum class Opening {
        AtStartup, // a CA key exists when Tessaro starts
        FromMenu, // "CA Key password", or CA creation without a password
    };

    // Hides the main window and shows a new password window without waiting for it.
    static Pass* open(Main& main, Opening opening);

    QLabel* Label1;
    QLineEdit* p;
    QPushButton* Command1; // "OK"
    QPushButton* Command2; // "Abort"

    void Form_Load();
    void Command1_Click();
    void Command2_Click();
    void p_KeyPress(); // Enter in the box

protected:
    // Closing by the window system or with Escape: at start-up the program ends as with Abort; otherwise
    // the main window comes back and the password stays as it was.
    void closeEvent(QCloseEvent* event) override;

private:
    Pass(Main& main, Opening opening);

    Main& m_main;
    Opening m_opening;
    bool m_done = false;
};
