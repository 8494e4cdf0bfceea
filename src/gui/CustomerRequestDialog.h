#pragma once

#include <QWidget>

#include <memory>

class CertificateAuthority;
class Toolkit;
namespace Ui {
class CustomerRequestDialog;
}

// The "Customer Request" window: the user pastes a customer's PEM request, and "OK" saves it as the
// pending request temporary/req.pem. Made anew, empty, at every opening; it says when it closes, so
// that the window that opened it comes back.
class CustomerRequestDialog : public QWidget {
    Q_OBJECT
public:
    ~CustomerRequestDialog() override;

    // Shows a new window without waiting for it.
    static CustomerRequestDialog* open(CertificateAuthority& ca, Toolkit& toolkit);

    void saveRequest();
    void abort();
signals:
    // The window closed.
    void closed();

public:

    // What a request looks like, shown when "OK" finds the box empty.
    static QString helpText();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CustomerRequestDialog(CertificateAuthority& ca, Toolkit& toolkit);

    std::unique_ptr<Ui::CustomerRequestDialog> m_ui;

    CertificateAuthority& m_ca;
    Toolkit& m_toolkit;
};
