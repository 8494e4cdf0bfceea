/*
 * Maps configuration keys onto the fields of SubjectFields, so that a load or a save can walk the
 * file's key lines and fill or read the matching box.
 */
#include "core/config/SubjectFields.h"

QString* SubjectFields::forKey(const QString& key)
{
    // The pointer points into this non-const object, so writing through it is allowed.
    return const_cast<QString*>(static_cast<const SubjectFields*>(this)->forKey(key));
}

const QString* SubjectFields::forKey(const QString& key) const
{
    if (key == QLatin1String("countryName_default"))
        return &country;
    if (key == QLatin1String("organizationName_default"))
        return &organization;
    if (key == QLatin1String("organizationalUnitName_default"))
        return &unit;
    if (key == QLatin1String("commonName_default"))
        return &commonName;
    if (key == QLatin1String("emailAddress_default"))
        return &email;
    if (key == QLatin1String("subjectAltName_default"))
        return &alternativeNames;
    // Keys are compared exactly, case counting; every other key, including other _default keys,
    // gets nullptr.
    return nullptr;
}
