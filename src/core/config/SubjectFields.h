#pragma once

#include <QString>

// The five subject values of a data window, one for each text box, and the certificate data window's
// alternative names. The windows copy their boxes into it before a load or a save and back after a load.
struct SubjectFields {
    QString country; // countryBox, countryName_default
    QString organization; // companyBox, organizationName_default
    QString unit; // departmentBox, organizationalUnitName_default
    QString commonName; // commonNameBox, commonName_default
    QString email; // emailBox, emailAddress_default
    // alternativeNamesBox, subjectAltName_default: the names as typed; saved as AlternativeNames
    // joins them. OpenSSL's req passes over keys ending in "_default" that name no subject field.
    QString alternativeNames = {};

    // The field that a key of the configuration file fills, or nullptr for any other key.
    QString* forKey(const QString& key);
    const QString* forKey(const QString& key) const;
};
