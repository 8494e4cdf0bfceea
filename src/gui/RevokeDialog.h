#pragma once

#include "core/Outcome.h"

#include <QWidget>

#include <optional>

class MainWindow;
class QComboBox;
class QLabel;
class QPushButton;

// The "Revoke Certificate" window: the user picks a reason and revokes the certificate selected in
// the main list. Whenever it closes, reportOutcome refills the list, brings the main window back and
// says whether the certificate is revoked now.
class RevokeDialog : public QWidget {
    Q_OBJECT
public:
    // Shows a new window without waiting for it (the caller hides the main window).
    static RevokeDialog* open(MainWindow& main);

    QLabel* reasonLabel; // "Revocation reason:"
    QComboBox* reasonBox;
    QPushButton* revokeButton; // "Revoke certificate N. " + serial

    void load();
    void revoke();
    void reportOutcome();

protected:
    // Every close runs reportOutcome; while OpenSSL runs the window stays open.
    void closeEvent(QCloseEvent* event) override;

private:
    explicit RevokeDialog(MainWindow& main);

    MainWindow& m_main;
    bool m_running = false;
    bool m_unloaded = false;
    std::optional<Outcome> m_outcome; // the revocation's, once it ran
};
