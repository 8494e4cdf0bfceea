#include "core/operations/CaCertificateArchive.h"

#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/safety/Der.h"

#include <QDir>

namespace CaCertificateArchive
{

namespace
{

constexpr unsigned char integerTag = 0x02;

// The files of `folder` whose names match `pattern`, relative to the working folder.
QStringList matching(const Session& session, const char* folder, const QString& pattern)
{
    const QString relative = QString::fromLatin1(folder);
    QStringList files;
    for (const QString& name : QDir(session.path(relative)).entryList({ pattern }, QDir::Files, QDir::Name))
        files << relative + QLatin1Char('/') + name;
    return files;
}

} // namespace

QString serialOf(const QByteArray& pem)
{
    const QByteArray der = Der::firstCertificate(pem);
    const Der::Element certificate = Der::elementAt(der, 0);
    const QList<Der::Element> fields = Der::childrenOf(Der::elementAt(certificate.content, 0).content);
    // The version, when present, is the explicit [0] before the serial.
    const qsizetype at = !fields.isEmpty() && fields.constFirst().tag == 0xA0 ? 1 : 0;
    if (fields.size() <= at || fields.at(at).tag != integerTag || fields.at(at).content.isEmpty())
        return {};
    QByteArrayView serial = fields.at(at).content;
    // The sign byte DER puts before a high first byte is no digit of the number.
    if (serial.size() > 1 && serial.front() == 0)
        serial = serial.sliced(1);
    return QString::fromLatin1(serial.toByteArray().toHex().toUpper());
}

QString fileFor(const QByteArray& pem)
{
    const QString serial = serialOf(pem);
    return serial.isEmpty() ? QString() : WorkFiles::archivedCaCertificate(serial);
}

QStringList all(const Session& session)
{
    return matching(session, WorkFiles::revocationsFolder, QStringLiteral("cacert_*.pem"))
        + matching(session, WorkFiles::certificatesFolder, QStringLiteral("cacert-*.pem"));
}

} // namespace CaCertificateArchive
