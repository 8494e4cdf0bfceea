#pragma once

#include <QString>

struct Session;

// Copies of the last key and request, and PKCS#12 files, in the temporary folder, named after the
// certificate's common name.
namespace ExportFiles {

// The common name as it goes into a file name: every blank becomes "_", and so does every character
// that could take the name out of its folder or be refused by the file system ("/", NUL, control
// characters, a leading "."). Accents, hyphens and other dots stay.
QString exportName(const QString& commonName);

// prefix + name + suffix, the name cut (between characters) so that the whole file name takes at
// most 255 bytes.
QString fileName(const QString& prefix, const QString& name, const QString& suffix);

// The export name of the common name in openssl_base.conf, as the certificate data window shows it;
// "" without a commonName_default line. Fails (Failure) when the file cannot be read.
QString readExportName(const Session& session);

enum class Access {
    OwnerOnly, // 0600: private keys
    AsSource, // the source's mode
};

// Copies `from` over `to` through a work file in the same folder that is renamed over the target, so
// the target is whole and has the requested mode even when a file of that name existed with wider
// rights. Returns false, leaving the target as it was, when the copy fails.
bool copyReplacing(const QString& from, const QString& to, Access access);

// A new empty file beside `target` with a unique name, readable and writable by its owner only, for a
// program to write in place of the target (a program that rewrites an existing file keeps its mode);
// "" when it cannot be made.
QString makeWorkFile(const QString& target);

// Renames `work` over `target`: the target is replaced whole, and a symbolic link at the target's name
// is replaced, never followed. False, with `work` removed, when that fails.
bool replaceWithWorkFile(const QString& work, const QString& target);

// Writes `content` over `target` whole or not at all (a work file beside it, renamed over it), readable
// by all (0644), as a file handed out to other people and programs is. Throws Failure when it cannot
// ("Cannot write TARGET." or "Cannot replace TARGET."), the target as it was.
void writePublicFile(const QString& target, const QByteArray& content);

} // namespace ExportFiles
