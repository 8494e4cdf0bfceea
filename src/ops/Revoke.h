#pragma once

#include "openssl/Process.h"

#include <QWidget>

class Main;
class QComboBox;
class QLabel;
class QPushButton;

// The "Revoke Certificate" window: the user picks a reason and revokes the certificate selected in
// the main list. Whenever it closes, esito_revoca refills the list, brings the main window back and
// says whether the certificate now reads revoked.
class Revoke : public QWidget {
    Q_OBJECT
public:
    // Shows a new window without waiting for it (the caller hides the main window).
    static Revoke* open(Main& main);

    QLabel* Label2; // "Revocation reason:"
    QComboBox* motivo;
    QPushButton* Command1; // "Revoke certificate N. " + serial

    void Form_Load();
    void Command1_Click();
    void Form_Unload();
    void esito_revoca();

protected:
    // Every close runs Form_Unload; while OpenSSL runs the window stays open.
    void closeEvent(QCloseEvent* event) override;

private:
    explicit Revoke(Main& main);

    Main& m_main;
    bool m_running = false;
    bool m_unloaded = false;
    Module1::ProcessResult m_result; // the revocation run, for the report's details
    QString m_problem; // what the check after the run found wrong, for the report's details
};
