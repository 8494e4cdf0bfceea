#pragma once

#include <QString>

// The five subject values of a data window, one for each text box. The windows copy their boxes
// into it before a load or a save and back after a load.
struct SubjectFields {
    QString country; // Text2, countryName_default
    QString organization; // Text4, organizationName_default
    QString unit; // Text6, organizationalUnitName_default
    QString commonName; // Text8, commonName_default
    QString email; // Text10, emailAddress_default

    // The field that a key of the configuration file fills, or nullptr for any other key.
    QString* forKey(const QString& key);
    const QString* forKey(const QString& key) const;
};
