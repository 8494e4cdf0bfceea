#pragma once

#include <QString>

// The five subject values of a data window, one for each text box. The windows copy their boxes
// into it before a load or a save and back after a load.
struct SubjectFields {
    QString country; // countryBox, countryName_default
    QString organization; // companyBox, organizationName_default
    QString unit; // departmentBox, organizationalUnitName_default
    QString commonName; // commonNameBox, commonName_default
    QString email; // emailBox, emailAddress_default

    // The field that a key of the configuration file fills, or nullptr for any other key.
    QString* forKey(const QString& key);
    const QString* forKey(const QString& key) const;
};
