#pragma once

#include <QString>
#include <QStringList>

// Debian's easy-rsa run as an independent CA beside Tessaro: a PKI folder of its own, batch mode, EC
// P-256 keys without a password.
class EasyRsa
{
public:
    // The PKI in `folder`/pki, made with init-pki; `commonName` names its CA.
    EasyRsa(const QString& folder, const QString& commonName);

    static bool installed();

    // Runs easyrsa with `arguments`: true when it exits 0; what it said is kept for failure messages.
    bool run(const QStringList& arguments);
    const QString& said() const { return m_said; }

    // A file of the PKI, e.g. "reqs/ca.req", "issued/server.crt".
    QString path(const QString& relative) const;

private:
    QString m_folder;
    QString m_commonName;
    QString m_said;
};

// Writes the PEM certificates of `files`, in order, to `target`.
void concatenate(const QStringList& files, const QString& target);
