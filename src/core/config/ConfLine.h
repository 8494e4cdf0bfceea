#pragma once

#include <QString>
#include <QStringList>

// How the settings file and the OpenSSL configuration files are read, line by line.
namespace ConfLine {

enum class Kind { Blank, Comment, Key };

// Removes leading and trailing space characters only; a tab is an ordinary character.
QString trimBlanks(const QString& text);

// Blank: nothing left after trimming. Comment: the first character after trimming is "#".
// Key line: any other line, section headers included.
Kind classify(const QString& line);

// A key line cut at every "=": fields[0] trimmed is the key, fields[1] trimmed the value.
struct KeyLine {
    QString key;
    QStringList fields; // the pieces between the "=" signs, untrimmed; fields.size() - 1 "=" signs

    int equalSigns() const { return int(fields.size()) - 1; }
    bool hasValue() const { return fields.size() >= 2; }
    // The second field, trimmed: the text after the first "=" up to the next "=" or the line's end.
    QString value() const { return hasValue() ? trimBlanks(fields.at(1)) : QString(); }
};

KeyLine split(const QString& line);

} // namespace ConfLine
