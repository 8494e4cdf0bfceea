#pragma once

#include "support/TestFolder.h"

#include <QString>
#include <QStringList>

// A working folder with a real CA and a database of `lines` index lines: `realCertificates`
// certificates issued with the system openssl first (rows 0 to realCertificates - 1, their files in
// certificates/), then index.txt padded with unique, well-formed lines. A request is left in
// temporary/req.pem for issuance. The database allows repeated subjects (index.txt.attr), so the same
// request can be issued again and again.
class SyntheticCa {
public:
    SyntheticCa(int lines, int realCertificates);

    static QString password() { return QStringLiteral("bench secret"); }
    // A text found in the subjects of exactly two rows: the first padded row and the last row.
    static QString markerText() { return QStringLiteral("marker.tessaro.test"); }
    // A text found in no row.
    static QString absentText() { return QStringLiteral("nowhere"); }

    const TestFolder& folder() const { return m_folder; }
    int lines() const { return m_lines; }
    // The serials of the real certificates, in row order.
    const QStringList& realSerials() const { return m_realSerials; }

private:
    void issueRealCertificates(int count);
    void pad();

    TestFolder m_folder;
    int m_lines;
    QStringList m_realSerials;
};
