/*
 * Finds the user's NSS databases (cert9.db) and changes them through certutil, each database
 * addressed with the "sql:" prefix. find expands the "*" of profile places into each profile
 * folder. inspect lists the nicknames from certutil's table, then fetches each nickname's
 * certificates to compare them with the anchor's DER. install saves and deletes the anchor's
 * nickname entry when inspect found one, adds the anchor with trust "C,,", and re-adds the saved
 * certificates if that add fails. Every command runs through TrustStore::runTool with the store's
 * certutil.
 */
#include "core/trust/NssStore.h"

#include "core/Failure.h"
#include "core/trust/TrustAnchor.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace NssStore
{

namespace
{

// Where browsers keep their databases, relative to the home folder; "*" stands for each profile.
const char* const databasePlaces[] = {
    ".pki/nssdb",
    "snap/chromium/current/.pki/nssdb",
    ".mozilla/firefox/*",
    "snap/firefox/common/.mozilla/firefox/*",
    ".var/app/org.mozilla.firefox/.mozilla/firefox/*",
};

QString database(const TrustStore::Store& store)
{
    // The "sql:" prefix makes certutil open the SQLite database (cert9.db), the only kind find
    // accepts.
    return QStringLiteral("sql:") + store.location;
}

// The nicknames of certutil -L's table: a nickname, blanks, then the trust flags "SSL,S/MIME,JAR/XPI".
QStringList nicknames(const TrustStore::Store& store)
{
    // The greedy first group lets a nickname contain spaces, and each of the three trust fields
    // may be empty. For example, "My Root CA    C,," captures "My Root CA".
    static const QRegularExpression row(QStringLiteral("^(.*\\S)\\s+(\\S*,\\S*,\\S*)\\s*$"));
    const QString table = QString::fromUtf8(
        TrustStore::runTool(store.tool, { QStringLiteral("-L"), QStringLiteral("-d"), database(store) }));
    QStringList names;
    bool inRows = false;
    for (const QString& line : table.split(QLatin1Char('\n'))) {
        if (!inRows) {
            // Rows are read only after the header line carrying the flag legend; that line is
            // skipped too, and blank lines fail the pattern.
            inRows = line.contains(QLatin1String("SSL,S/MIME,JAR/XPI"));
            continue;
        }
        const QRegularExpressionMatch match = row.match(line);
        if (match.hasMatch())
            names << match.captured(1);
    }
    return names;
}

QList<QByteArray> certificatesNamed(const TrustStore::Store& store, const QString& nickname)
{
    // -a makes certutil print PEM, and certificatesIn turns it into the list that inspect compares
    // with anchor.der. One nickname can hold several certificates.
    return certificatesIn(TrustStore::runTool(store.tool,
                                              { QStringLiteral("-L"), QStringLiteral("-d"), database(store),
                                                QStringLiteral("-n"), nickname, QStringLiteral("-a") }));
}

void add(const TrustStore::Store& store, const QString& nickname, const QByteArray& pem)
{
    TrustStore::runTool(store.tool,
                        { QStringLiteral("-A"), QStringLiteral("-d"), database(store), QStringLiteral("-n"), nickname,
                          QStringLiteral("-t"), QStringLiteral("C,,") },
                        pem);
}

void remove(const TrustStore::Store& store, const QString& nickname)
{
    TrustStore::runTool(
        store.tool, { QStringLiteral("-D"), QStringLiteral("-d"), database(store), QStringLiteral("-n"), nickname });
}

} // namespace

QList<TrustStore::Store> find(const QString& home)
{
    const QString certutil = QStandardPaths::findExecutable(QStringLiteral("certutil"));
    QList<TrustStore::Store> stores;
    for (const char* place : databasePlaces) {
        const QString path = QDir(home).filePath(QString::fromLatin1(place));
        QStringList folders;
        if (path.endsWith(QLatin1Char('*'))) {
            const QDir profiles(path.chopped(2));
            for (const QString& profile : profiles.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
                folders << profiles.filePath(profile);
        } else {
            folders << path;
        }
        for (const QString& folder : std::as_const(folders)) {
            // Only folders that hold cert9.db count, so an empty profile folder or one with
            // another database format is skipped.
            if (QFileInfo(folder + QStringLiteral("/cert9.db")).isFile())
                stores << TrustStore::Store { TrustStore::Kind::Nss, QDir::cleanPath(folder), certutil, {} };
        }
    }
    return stores;
}

TrustStore::Holding inspect(const TrustStore::Store& store, const TrustAnchor& anchor)
{
    TrustStore::Holding holding;
    for (const QString& nickname : nicknames(store)) {
        // certutil runs once per nickname, and the match is on exact DER bytes.
        const bool holdsAnchor = certificatesNamed(store, nickname).contains(anchor.der);
        if (nickname == anchor.entryName) {
            holding.entry = true;
            holding.entryIsAnchor = holdsAnchor;
        } else if (holdsAnchor) {
            holding.elsewhere = true;
        }
    }
    return holding;
}

void install(const TrustStore::Store& store, const TrustAnchor& anchor, const TrustStore::Holding& holding)
{
    // The entry of an older certificate makes way, and comes back when the new one cannot go in.
    QList<QByteArray> older;
    if (holding.entry) {
        // Every certificate under the nickname is saved, since the delete removes the entry
        // whatever it holds.
        older = certificatesNamed(store, anchor.entryName);
        remove(store, anchor.entryName);
    }
    try {
        add(store, anchor.entryName, anchor.pem);
    } catch (const Failure&) {
        for (const QByteArray& certificate : std::as_const(older)) {
            try {
                // Each failed re-add is swallowed, so the remaining saved certificates are still
                // tried.
                add(store, anchor.entryName, pemOfCertificate(certificate));
            } catch (const Failure&) {
                // The first failure is the one to report.
            }
        }
        throw;
    }
}

void uninstall(const TrustStore::Store& store, const TrustAnchor& anchor)
{
    // The entry goes by nickname alone, whatever certificate it holds.
    remove(store, anchor.entryName);
}

} // namespace NssStore
