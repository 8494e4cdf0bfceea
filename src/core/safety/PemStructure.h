#pragma once

#include <QByteArray>
#include <QString>

// Whether a PEM file that OpenSSL wrote is whole. A full disk or a killed run leaves OpenSSL's output
// empty or cut short, sometimes padded with zeros, while OpenSSL reports success: such a file has no
// end line, or base64 that does not decode, or DER whose lengths run past its end. Checking the
// structure here costs microseconds where a second OpenSSL run costs milliseconds on every issuance.
namespace PemStructure {

// "" when `content` holds a PEM block labelled `label` (e.g. "CERTIFICATE", "X509 CRL"), possibly
// after OpenSSL's text form, whose DER is one signed object, SEQUENCE { SEQUENCE, SEQUENCE, BIT
// STRING }, every element of it well nested and of a definite length; else what is wrong, as a
// phrase ("no end line", ...).
QString signedObjectProblem(const QByteArray& content, const QByteArray& label);

} // namespace PemStructure
