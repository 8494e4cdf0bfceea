#pragma once

#include <QWidget>

class Main;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The "Customer Request" window: the user pastes a customer's PEM request, and "OK" saves it as the
// pending request temporary/req.pem. Made anew, empty, at every opening; the main window is hidden
// while it is open and comes back whenever it closes.
class Req : public QWidget {
    Q_OBJECT
public:
    // Shows a new window without waiting for it (the caller hides the main window).
    static Req* open(Main& main);

    QLabel* Label1; // "Past your request in this text box and press OK"
    QPlainTextEdit* Text1; // the request text
    QPushButton* Command2; // "Abort"
    QPushButton* Command1; // "OK"

    void Command1_Click(); // save the request
    void Command2_Click(); // abort
    // The window closes: the main window comes back.
    void Form_Unload();

    // What a request looks like, shown when "OK" finds the box empty.
    static QString helpText();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    explicit Req(Main& main);

    Main& m_main;
};
