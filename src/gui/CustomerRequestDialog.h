#pragma once

#include <QWidget>

class MainWindow;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The "Customer Request" window: the user pastes a customer's PEM request, and "OK" saves it as the
// pending request temporary/req.pem. Made anew, empty, at every opening; the main window is hidden
// while it is open and comes back whenever it closes.
class CustomerRequestDialog : public QWidget {
    Q_OBJECT
public:
    // Shows a new window without waiting for it (the caller hides the main window).
    static CustomerRequestDialog* open(MainWindow& main);

    QLabel* promptLabel; // "Past your request in this text box and press OK"
    QPlainTextEdit* requestBox; // the request text
    QPushButton* abortButton; // "Abort"
    QPushButton* okButton; // "OK"

    void saveRequest();
    void abort();
    // The window closes: the main window comes back.
    void restoreMainWindow();

    // What a request looks like, shown when "OK" finds the box empty.
    static QString helpText();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    explicit CustomerRequestDialog(MainWindow& main);

    MainWindow& m_main;
};
