#pragma once

#include <QDateTime>
#include <QString>

struct Session;

// Whether the CA's revocation list should be signed again, so that clients never find it stale: when
// there is none, when half of its life has passed, or when the database changed after it was signed
// (a revocation by any face).
namespace RevocationListDue
{

struct Check {
    bool due = false;
    QString why; // for the user: why it is due, or until when it is not
    QDateTime lastUpdate; // the current list's times; invalid without one
    QDateTime nextUpdate;
};

// Reads revocationslist.crl with openssl. Fails (Failure) when the list is there but cannot be read.
Check check(const Session& session, const QDateTime& now = QDateTime::currentDateTimeUtc());

} // namespace RevocationListDue
