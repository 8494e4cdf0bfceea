#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// One certificate of the CA database (index.txt), as the register shows it.
struct CertificateRecord {
    QString serial; // as stored in index.txt, e.g. "0A"
    // OpenSSL's letter: V, R, E or S; E for a valid or suspended certificate whose end date has
    // passed, as OpenSSL keeps its V until `openssl ca -updatedb` runs.
    char status = 0;
    QDateTime notAfter; // UTC; invalid when the database's date cannot be read
    QDateTime revokedAt; // UTC; invalid when not revoked
    QString reason; // OpenSSL's reason word, "" when none
    QString subject; // as the window shows it (UTF-8, OpenSSL's \xHH escapes undone)
    QString rowText; // the row of the window's list
};

namespace CertificateRecords
{

// Every certificate of the database at `indexPath`, in database order.
QList<CertificateRecord> read(const QString& indexPath);

} // namespace CertificateRecords
