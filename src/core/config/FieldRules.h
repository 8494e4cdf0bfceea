#pragma once

#include <QString>

struct SubjectFields;

// What a typed field must be for OpenSSL to take it into a certificate exactly as typed. Each check
// returns the message the user reads when the text cannot be saved, or "" when it can.
namespace FieldRules {

// The longest common name: commonName_max of both supplied configuration files. OpenSSL's req
// command counts it in bytes of UTF-8, so a character beyond ASCII takes two to four of them.
inline constexpr int commonNameBytes = 64;
// The longest company and department names, in characters (the X.509 upper bound).
inline constexpr int organizationCharacters = 64;
// The longest e-mail address, in characters; a certificate keeps it as ASCII text only.
inline constexpr int emailCharacters = 128;

// Refuses a line break, which would end the line in a configuration file, and every other control
// character (a tab, NUL ...), which OpenSSL would drop or cut the value at.
QString controlCharacters(const QString& text);

// controlCharacters() of each of the five subject fields.
QString subjectControlCharacters(const SubjectFields& fields);

// The limits of the subject fields as they will be saved (trimmed of blanks), in this order: the
// country (two letters), the common name, the company, the department and the e-mail address. An
// empty field passes: the required-field check is the caller's.
QString subjectLimits(const SubjectFields& fields);

} // namespace FieldRules
