#pragma once

#include "core/Outcome.h"

#include <QWidget>

#include <memory>
#include <optional>

class CertificateAuthority;
class Toolkit;
namespace Ui {
class RevokeDialog;
}

// The "Revoke Certificate" window: the user picks a reason and revokes the certificate selected in
// the main list. Whenever it closes, reportOutcome says that the database may have changed and that
// the window closed, then whether the certificate is revoked now.
class RevokeDialog : public QWidget {
    Q_OBJECT
public:
    ~RevokeDialog() override;

    // Shows a new window for the certificate `serial`, without waiting for it.
    static RevokeDialog* open(CertificateAuthority& ca, Toolkit& toolkit, const QString& serial);

    void load();
    void revoke();
    void reportOutcome();

signals:
    // The window is closing: the list is to be read again.
    void databaseChanged();
    // The window closed.
    void closed();

protected:
    // Every close runs reportOutcome; while OpenSSL runs the window stays open.
    void closeEvent(QCloseEvent* event) override;

private:
    RevokeDialog(CertificateAuthority& ca, Toolkit& toolkit, const QString& serial);

    std::unique_ptr<Ui::RevokeDialog> m_ui;

    CertificateAuthority& m_ca;
    Toolkit& m_toolkit;
    QString m_serial;
    bool m_running = false;
    bool m_unloaded = false;
    std::optional<Outcome> m_outcome; // the revocation's, once it ran
};
