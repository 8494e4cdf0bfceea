#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <optional>

// OpenSSL's CA database files as they must read for Tessaro to trust them: index.txt (one line per
// certificate, each ended by LF, six TAB-separated fields), serial.txt (the next serial number in
// hexadecimal) and index.txt.attr. Used to check the files after an OpenSSL run and at start-up.
namespace CaDatabase {

struct Line {
    QByteArray bytes; // the whole line without its LF
    char status = 0; // V, R, E or S
    QByteArray serial; // field 3, hexadecimal as OpenSSL writes it
};

// The lines of a database, or why `content` is not a whole database ("" when it is): a line
// without its LF (a file cut short), fewer than six fields, an unknown status letter, a serial that
// is not hexadecimal. An empty content is an empty database.
struct Content {
    QList<Line> lines;
    QString problem;
};
Content parse(const QByteArray& content);

// Field `index` (from 0) of a TAB-separated line; empty when the line has fewer fields.
QByteArrayView field(QByteArrayView line, int index);

// Where two texts first differ (the shorter one's size when one begins the other). memcmp compares
// many bytes at a time; a database may hold a hundred megabytes.
qsizetype firstDifference(QByteArrayView a, QByteArrayView b);

// The line whose serial is `serial` (compared as a number: "1", "01" and "001" are one serial) in the
// database file at `path`, read in pieces so that a large database is never held whole; nothing when
// no line has that serial or the file cannot be read.
std::optional<Line> findLine(const QString& path, const QByteArray& serial);

// The serial number of serial.txt content (hexadecimal digits, then LF or CR LF), or "" when the
// content is not that.
QByteArray serialOf(const QByteArray& content);

// Whether `content` reads as an index.txt.attr file: "name = value" lines, each ended by LF.
bool isAttributeFile(const QByteArray& content);

// A serial number as OpenSSL names its files and index lines: upper-case hexadecimal, no leading
// zeros beyond an even number of digits ("1" and "001" give "01"; zero gives "00"); "" when `hex`
// is not hexadecimal.
QByteArray canonicalSerial(const QByteArray& hex);

// The serial number one higher, in the same canonical form ("01" gives "02", "FF" gives "0100").
QByteArray nextSerial(const QByteArray& hex);

} // namespace CaDatabase
