#pragma once

#include <QString>

namespace WholeNumber {

// Reads a text as a 16-bit whole number: blanks around it are ignored; a fraction, written with the
// system's decimal separator, is rounded to the nearest whole number and a half to the even one
// (2.5 gives 2, 3.5 gives 4); the result must lie between -32768 and 32767. An empty text, a text
// that is no number and a number out of range fail with a description for the user.
int toInt16(const QString& text);

} // namespace WholeNumber
