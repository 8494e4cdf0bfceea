#pragma once

#include "core/issuance/AlternativeNames.h"
#include "core/operations/SubCaIssuance.h"
#include "core/publication/PublicationAddress.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The configuration OpenSSL's ca command issues a certificate with: openssl_base.conf as it is, or a
// work copy of it with sections appended for what the certificate needs beyond the saved profile. A
// work copy also makes sure that OpenSSL copies no extension of the request itself: a request asking
// for CA:TRUE or a key usage gets the profile's.
namespace IssuanceConfiguration
{

struct Certificate {
    QList<AlternativeName> names; // all the certificate will hold
    std::optional<SubCaIssuance::Plan> subCa;
    QString keyAlgorithm; // the request's, as RequestSummary names it
    // The CA certificate's subject names no country, so none is asked of the certificate's.
    bool caLacksCountry = false;
    // The caller gives the subject itself (-subj), under policy_anything.
    bool subjectGiven = false;
    // Where the CA is published, while it is: the certificate names its list, certificate and responder.
    std::optional<PublicationAddress::Locations> published;
};

struct Configuration {
    std::optional<QByteArray> workCopy; // none: openssl_base.conf itself
    QStringList options; // for `openssl ca`, e.g. "-extensions" and a section
};

// What the certificate is issued with under `baseConf` (the absolute path of openssl_base.conf): a
// Sub-CA's own sections; the alternative names; the key usage of a key that only signs (KeyUsages); the
// publication addresses; a policy without the country for a CA without one (CountryPolicy). Fails (Failure) when the file cannot
// be read, or on an extension section that is no plain section name.
Configuration make(const QString& baseConf, const Certificate& certificate);

} // namespace IssuanceConfiguration
