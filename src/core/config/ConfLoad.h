#pragma once

#include "core/config/ConfTable.h"

#include <QString>

struct SubjectFields;

// Loading an OpenSSL configuration file into the line table. Paths are absolute.
namespace ConfLoad {

// Loads the file into `confTable` (comment and key lines, in file order) and puts the value of
// each of the five field keys into `fields`, as the form shows it: everything after the first "=",
// trimmed, with the escapes of the file undone. A field whose key does not occur keeps its text;
// the last occurrence of a key wins. Fails when the file cannot be read (the table stays as it was),
// when it holds more than 151 lines that are not blank, or when a field key has no "=" (the lines
// before it stay loaded).
void load(ConfTable& confTable, const QString& path, SubjectFields& fields);

// Loads the file into `confTable` like load, without fields, and sets `validityDays` from every
// default_days line (the last one wins; none leaves it as it was). Fails like load, and on a
// default_days line without "=" or whose value is no 16-bit whole number (the lines before it stay
// loaded).
void readValidity(ConfTable& confTable, const QString& path, int& validityDays);

} // namespace ConfLoad
