#pragma once

#include <QString>

// Values that Tessaro writes into OpenSSL configuration files for the user. OpenSSL's configuration
// syntax gives a meaning to some characters in a value (a quote, "#" starting a comment, "$" naming a
// variable, "\" escaping the next character); each of them is written with a backslash before it so
// that OpenSSL reads exactly the text the user typed.
namespace ConfValue {

// The text as it goes into a configuration file: "\", '"', "'", "#" and "$" get a backslash.
QString escape(const QString& typed);

// The text a form shows for a value read from a configuration file: every backslash is dropped and
// the character after it is kept as it stands (the inverse of escape()).
QString unescape(const QString& written);

// True when the text holds a carriage return or a line feed, which would end the line in the file.
bool hasLineBreak(const QString& text);

} // namespace ConfValue
