/*
 * Builds the benchmark's CA folder in order: a test CA, then real certificates issued by the
 * system openssl from one request, then index.txt extended with appended lines up to the asked-for
 * row count. Padding comes last so the real certificates take the first rows; padded rows get no
 * certificate files.
 */
#include "SyntheticCa.h"

#include "BareRun.h"
#include "support/TestCa.h"

#include <QFile>

SyntheticCa::SyntheticCa(int lines, int realCertificates)
    : m_lines(lines)
{
    TestCa::create(m_folder, password());
    m_folder.write(QStringLiteral("index.txt.attr"), "unique_subject = no\n");
    // Capped at lines: 4 real certificates asked with 3 lines gives 3 real rows and no padding.
    issueRealCertificates(std::min(realCertificates, lines));
    pad();
}

void SyntheticCa::issueRealCertificates(int count)
{
    if (count <= 0)
        return;
    // The first one makes the request (temporary/req.pem); the others certify it again.
    m_realSerials.append(TestCa::issue(m_folder, QStringLiteral("bench.example.com"), password()));
    const BareCommand issue(systemOpenSsl(),
        { QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-utf8"), QStringLiteral("-passin"),
            QStringLiteral("stdin"), QStringLiteral("-days"), QStringLiteral("365"), QStringLiteral("-config"),
            QStringLiteral("configurations/openssl_base.conf"), QStringLiteral("-out"),
            QStringLiteral("temporary/cert.cer"), QStringLiteral("-infiles"), QStringLiteral("temporary/req.pem") },
        m_folder.root(), password().toUtf8() + '\n');
    for (int i = 1; i < count; ++i) {
        // serial.txt is read before the run because it holds the serial this issuance will
        // receive.
        const QString serial = QString::fromLatin1(m_folder.read(QStringLiteral("serial.txt")).trimmed());
        if (issue.run().exitCode != 0)
            qFatal("openssl could not issue certificate %s", qPrintable(serial));
        m_realSerials.append(serial);
    }
}

void SyntheticCa::pad()
{
    // Padding fills up to m_lines; when the real certificates already reach it, index.txt is left
    // as openssl wrote it.
    const int padding = m_lines - int(m_realSerials.size());
    if (padding <= 0)
        return;
    QFile file(m_folder.path(QStringLiteral("index.txt")));
    if (!file.open(QIODevice::Append))
        qFatal("cannot extend %s", qPrintable(file.fileName()));
    const QByteArray marker = markerText().toLatin1();
    QByteArray chunk;
    chunk.reserve(1 << 20);
    char line[256];
    for (int i = 0; i < padding; ++i) {
        // Serials from 10000000 (hexadecimal) on never meet those OpenSSL gives from serial.txt.
        const unsigned serial = 0x10000000u + unsigned(i);
        int length;
        // The first and last padded rows carry the marker text: with 1000 lines and 48 real rows,
        // padding is 952 and the marker rows are i = 0 and i = 951.
        if (i == 0 || i == padding - 1)
            length = std::snprintf(line, sizeof line,
                "V\t351231235959Z\t\t%08X\tunknown\t/C=GB/O=Company Name/OU=Department Name/CN=%s\n", serial,
                marker.constData());
        else if (i % 100 == 50) // one subject in a hundred holds UTF-8 letters, escaped as OpenSSL writes them
            length = std::snprintf(line, sizeof line,
                "V\t351231235959Z\t\t%08X\tunknown\t/C=GB/O=Company Name/OU=Department Name/CN=Zo\\xC3\\xAB "
                "M\\xC3\\xBCller %07d\n",
                serial, i);
        else
            length = std::snprintf(line, sizeof line,
                "V\t351231235959Z\t\t%08X\tunknown\t/C=GB/O=Company Name/OU=Department Name/CN=host%07d.example.com\n",
                serial, i);
        chunk.append(line, length);
        // Writes the buffer out before it could pass 1 MiB, leaving room for one more line of up
        // to 256 bytes.
        if (chunk.size() > (1 << 20) - 256) {
            file.write(chunk);
            chunk.clear();
        }
    }
    if (file.write(chunk) != chunk.size() || !file.flush())
        qFatal("cannot write %s", qPrintable(file.fileName()));
}
