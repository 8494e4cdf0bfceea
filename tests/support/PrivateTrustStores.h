#pragma once

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// The machine's system-wide trust stores made private to this test process, so that the real
// update-ca-certificates, curl and Java can be run on them without the machine ever seeing a change:
// in a mount namespace of the process's own, copies lie over /usr/local/share/ca-certificates,
// /etc/ssl/certs (which holds Debian's Java cacerts too) and each JDK's cacerts kept elsewhere, and an
// empty folder over update-ca-certificates' hooks (Debian's Java hook runs dpkg's triggers). The
// copies go when the object goes; the mounts when the process ends. Needs root.
class PrivateTrustStores
{
public:
    PrivateTrustStores();
    ~PrivateTrustStores();

    // "" when the stores are private, else why they are not (the test then skips).
    const QString& problem() const { return m_problem; }

private:
    QString makePrivate();

    QString m_problem;
    QList<std::shared_ptr<QTemporaryDir>> m_copies;
};
