#pragma once

#include "core/config/ConfTable.h"
#include "core/config/Profiles.h"

#include <QString>

struct SubjectFields;

// What a save of a data window's fields came to.
enum class SaveOutcome {
    Saved, // the file was written
    RequiredFieldMissing, // the common name is empty or blanks only: nothing was written
    Refused, // a field cannot reach a certificate as typed (see FieldRules): nothing was written
};

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::Saved;
    QString refusal; // for Refused: what the user is told
};

// Writing the line table back into an OpenSSL configuration file. Paths are absolute. The table must
// hold the very file being written (loaded by ConfLoad::load or ConfLoad::readValidity). Each write
// goes to a work file in the same folder that is then renamed over the file, so a failure leaves the
// old content whole; a read-only file is refused.
namespace ConfWrite {

// Writes the table back with the five field lines set to the fields (trimmed, escaped for OpenSSL)
// and the three extension lines set to the profile. Line rules: a comment line as stored; a section
// header after one empty line; every other key line as key, " = " and its value (a key line without
// "=", a header among them, as its key alone). Blank lines other than those before headers are
// dropped. Before writing, a field with a control character is refused, then an empty common name,
// then a field beyond its limit (FieldRules). The other fields may be empty: an empty field is written
// empty, and OpenSSL leaves it out of the subject. Fails when the file cannot be written; the refusals
// are returned for the window to show.
SaveResult save(const ConfTable& confTable, const QString& path, const SubjectFields& fields,
    const Profile& profile);

} // namespace ConfWrite

namespace Profiles {

// Writes the table back with the three extension lines set to the profile and every other line by
// the rules of ConfWrite::save, the field lines as loaded. Fails when the file cannot be written.
void writeExtensions(const ConfTable& confTable, const QString& path, const Profile& profile);

} // namespace Profiles
