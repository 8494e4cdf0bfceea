#pragma once

#include "core/openssl/Process.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

struct Session;

// The checks that follow an OpenSSL run which changed the CA: beyond the file test that decides the
// operation's message, what the run wrote must be whole. OpenSSL's ca command reports success after a
// full disk has left it an empty database, an empty certificate or an empty revocation list, so its
// exit code alone proves nothing. Each check returns "" when all is well, else a sentence for the
// user that says what is wrong.
namespace CaChecks {

// What an output file must be.
enum class Kind {
    Certificate, // a whole PEM certificate (its structure checked here)
    RevocationList, // a whole PEM revocation list (likewise)
    PrivateKey, // openssl pkey reads it with the password
    Pkcs12, // openssl pkcs12 reads it with the password (its integrity checked too)
};

// The file (relative to the working folder) exists, is not empty and is whole as `kind`; `password`
// goes to OpenSSL's standard input for the two kinds that OpenSSL opens.
QString readable(const Session& session, Kind kind, const QString& relative, const QString& password = {});

// The file `copy` holds exactly the bytes of `original` (both relative to the working folder): OpenSSL
// writes an issued certificate twice, the same way, so once one copy is whole so is the other.
QString sameContent(const Session& session, const QString& copy, const QString& original);

// The run was started and ended by itself: it was not stopped at the time limit and did not crash.
QString endedByItself(const ProcessResult& result);

// index.txt after an issuance: the lines of `before`, byte for byte, then exactly one new line with
// status V and the serial number `serial`.
QString oneLineAdded(QByteArrayView before, QByteArrayView after, const QByteArray& serial);

// index.txt after a revocation: the lines of `before` in the same order, each byte for byte but the
// line of `serial`, which now has status R and a revocation date and is otherwise the same. When
// that line alone changed, `newLine` receives it with its LF (a view into `after`); it stays as it
// was when the check fails or finds several lines of that serial revoked.
QString lineRevoked(
    QByteArrayView before, QByteArrayView after, const QByteArray& serial, QByteArrayView* newLine = nullptr);

// index.txt after a run that must not change it.
QString unchanged(QByteArrayView before, QByteArrayView after);

// index.txt.attr after a run that rewrote the database: when there, "name = value" lines, each whole.
QString attributesWhole(const Session& session);

// serial.txt after an issuance that started from `before`: the next number.
QString serialMovedOnByOne(const QByteArray& before, const QByteArray& afterContent);

// The bytes of a file of the working folder, or empty with `*exists` false when it cannot be read.
QByteArray contentOf(const Session& session, const QString& relative, bool* exists = nullptr);

} // namespace CaChecks
