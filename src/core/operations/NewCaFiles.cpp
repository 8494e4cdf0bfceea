/*
 * Prepares a new CA key and certificate. It reads the key size and type from openssl_ca.conf,
 * builds the genpkey and req arguments that write to the .new names, and extends the configuration
 * with the saved constraints and key usage. It then checks the new files and renames them over the
 * CA in place. The .new names leave the current CA as it is until putNewFilesInPlace runs, and
 * removeNewFiles discards them.
 */
#include "core/operations/NewCaFiles.h"

#include "core/safety/CaChecks.h"
#include "core/Failure.h"
#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/CaData.h"
#include "core/config/KeyUsages.h"
#include "core/config/SettingsFile.h"
#include "core/issuance/NameConstraints.h"
#include "core/issuance/NamesConfiguration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace NewCaFiles {

namespace {

constexpr int usualBits = 2048;

QString inFolder(const Session& session, const char* relative) { return session.path(QString::fromLatin1(relative)); }

// std::rename is used because QFile::rename refuses to replace an existing file. The thrown
// message carries both paths and the system's error text.
void renameOver(const QString& from, const QString& to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw Failure(QStringLiteral("Cannot move %1 to %2: %3")
                          .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to),
                              QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace

// The value is trimmed before parsing, so " 4096 " gives 4096. Values such as "abc", "0" or "-512"
// fall back to 2048.
int keyBits(const Session& session)
{
    QString value;
    try {
        value = SettingsFile::value(inFolder(session, WorkFiles::caConf), QStringLiteral("default_bits"));
    } catch (const Failure&) {
        // An unreadable configuration is reported by the certificate run, which reads it too.
        return usualBits;
    }
    bool isNumber = false;
    const int bits = value.trimmed().toInt(&isNumber);
    return isNumber && bits > 0 ? bits : usualBits;
}

// A missing key_type and an unreadable file both lead to RSA, with the size taken from keyBits.
KeyType keyType(const Session& session)
{
    try {
        if (const std::optional<KeyType> stored = KeyTypes::stored(inFolder(session, WorkFiles::caConf)))
            return *stored;
    } catch (const Failure&) {
        // An unreadable configuration is reported by the certificate run, which reads it too.
    }
    return { KeyType::Algorithm::Rsa, keyBits(session) };
}

// The algorithm's own options sit between -quiet and the encryption options. The key is encrypted
// under the password that OpenSSL reads from standard input.
QStringList keyArguments(const KeyType& keyType)
{
    return QStringList { QStringLiteral("genpkey"), QStringLiteral("-quiet") } + KeyTypes::generateOptions(keyType)
        + QStringList { QStringLiteral("-aes-256-cbc"), QStringLiteral("-pass"), QStringLiteral("stdin"),
            QStringLiteral("-out"), QString::fromLatin1(newKey) };
}

QStringList keyArguments(int bits) { return keyArguments(KeyType { KeyType::Algorithm::Rsa, bits }); }

QStringList certificateArguments(const QString& days)
{
    return certificateArguments(days, QString::fromLatin1(WorkFiles::caConf));
}

QStringList certificateArguments(const QString& days, const QString& configuration)
{
    return { QStringLiteral("req"), QStringLiteral("-batch"), QStringLiteral("-utf8"), QStringLiteral("-new"),
        QStringLiteral("-x509"), QStringLiteral("-key"), QString::fromLatin1(newKey), QStringLiteral("-passin"),
        QStringLiteral("stdin"), QStringLiteral("-out"), QString::fromLatin1(newCertificate), QStringLiteral("-days"),
        days, QStringLiteral("-config"), configuration };
}

// Returns nothing when no constraints are saved and the key does not only sign. Otherwise the
// lines target the section named by x509_extensions: name constraints first, then the CA key usage
// for a sign-only key. A Failure while reading propagates to the caller.
QByteArray addedConfiguration(const Session& session, const KeyType& keyType)
{
    const NameConstraintSet constraints = CaDataFile::savedConstraints(session);
    if (constraints.isEmpty() && !KeyUsages::signsOnly(keyType))
        return {};
    const QString section = NamesConfiguration::extensionSection(
        SettingsFile::value(inFolder(session, WorkFiles::caConf), QStringLiteral("x509_extensions")));
    QByteArray lines = NameConstraints::configurationLines(section, constraints);
    if (KeyUsages::signsOnly(keyType))
        lines += KeyUsages::configurationLines(section, KeyUsages::certificateAuthority(true));
    return lines;
}

void removeNewFiles(const Session& session)
{
    // A missing file is not an error, because the results of remove are ignored.
    QFile::remove(inFolder(session, newKey));
    QFile::remove(inFolder(session, newCertificate));
}

bool madeWithContent(const Session& session, const char* relative)
{
    const QFileInfo info(inFolder(session, relative));
    // A zero-byte file counts as not made.
    return info.isFile() && info.size() > 0;
}

QString checkNewFiles(const Session& session, const QString& password)
{
    // The certificate is only read once the key opens with the password, so the first problem
    // reported always concerns the key.
    QString problem = CaChecks::readable(session, CaChecks::Kind::PrivateKey, QString::fromLatin1(newKey), password);
    if (problem.isEmpty())
        problem = CaChecks::readable(session, CaChecks::Kind::Certificate, QString::fromLatin1(newCertificate));
    return problem;
}

void putNewFilesInPlace(const Session& session)
{
    const QString key = inFolder(session, newKey);
    // Permissions are narrowed before the rename, so the key arrives at private/cakey.pem already
    // readable by its owner only. The key moves first and the certificate second, and a Failure
    // from the first rename means the second is not attempted.
    QFile::setPermissions(key, QFile::ReadOwner | QFile::WriteOwner);
    renameOver(key, inFolder(session, WorkFiles::caKey));
    renameOver(inFolder(session, newCertificate), inFolder(session, WorkFiles::caCert));
}

} // namespace NewCaFiles
