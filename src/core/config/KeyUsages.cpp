/*
 * Gives the keyUsage values that suit a key's algorithm, and builds a configuration fragment that
 * reopens a section to override its keyUsage.
 */
#include "core/config/KeyUsages.h"

namespace KeyUsages
{

bool signsOnly(const QString& keyAlgorithm)
{
    return !keyAlgorithm.isEmpty() && keyAlgorithm != QLatin1String("RSA");
}

bool signsOnly(const KeyType& keyType)
{
    return keyType.algorithm != KeyType::Algorithm::Rsa;
}

QString signingCertificate()
{
    return QStringLiteral("digitalSignature");
}

QString certificateAuthority(bool keySignsOnly)
{
    return keySignsOnly ? QStringLiteral("critical, digitalSignature, keyCertSign, cRLSign")
                        : QStringLiteral("critical, keyCertSign, cRLSign");
}

QByteArray configurationLines(const QString& section, const QString& keyUsage)
{
    // For section "v3_ca" and usage "digitalSignature" this gives CRLF, "[ v3_ca ]", CRLF,
    // "keyUsage = digitalSignature", CRLF; the leading break keeps the header off the end of a
    // last line that has none.
    return QStringLiteral("\r\n[ %1 ]\r\nkeyUsage = %2\r\n").arg(section, keyUsage).toUtf8();
}

} // namespace KeyUsages
