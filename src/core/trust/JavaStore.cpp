/*
 * Finds the cacerts files of the JDKs and changes them with keytool. find gathers candidate JDK
 * homes, keeps those that have both a cacerts and an executable keytool, and merges homes whose
 * cacerts resolve to one file. inspect reads keytool -list to learn whether the anchor's alias
 * exists, whether it holds the anchor and whether the anchor sits under another alias. install
 * takes that Holding to decide whether an old entry must be saved and removed first, and puts the
 * old entry back if the new one cannot go in. Every keytool call names the store's file and
 * password through storeArguments.
 */
#include "core/trust/JavaStore.h"

#include "core/Failure.h"
#include "core/trust/TrustAnchor.h"

#include <QDir>
#include <QFileInfo>

namespace JavaStore
{

namespace
{

// The password every JDK and Debian's ca-certificates-java give cacerts. It guards the file's
// integrity, not a secret: it is printed in their documentation.
const QString storePassword = QStringLiteral("changeit");

// This is appended to every keytool command, so each command works on this store's file and not on
// keytool's default keystore.
QStringList storeArguments(const TrustStore::Store& store)
{
    return { QStringLiteral("-keystore"), store.location, QStringLiteral("-storepass"), storePassword };
}

// The first of `candidates` (relative to `folder`) that exists; "" when none does.
QString firstThere(const QString& folder, const QStringList& candidates, bool executable)
{
    // Candidates are tried in order, so when a home has both layouts the lib/security one wins.
    for (const QString& candidate : candidates) {
        const QFileInfo file(QDir(folder).filePath(candidate));
        if (file.isFile() && (!executable || file.isExecutable()))
            return file.filePath();
    }
    return {};
}

void add(const TrustStore::Store& store, const QString& alias, const QByteArray& pem)
{
    TrustStore::runTool(
        store.tool,
        QStringList { QStringLiteral("-importcert"), QStringLiteral("-noprompt"), QStringLiteral("-alias"), alias }
            + storeArguments(store),
        pem);
}

void remove(const TrustStore::Store& store, const QString& alias)
{
    TrustStore::runTool(
        store.tool, QStringList { QStringLiteral("-delete"), QStringLiteral("-alias"), alias } + storeArguments(store));
}

} // namespace

QList<TrustStore::Store> find(const QString& javaHome, const QString& jvmFolder)
{
    QStringList homes;
    // $JAVA_HOME comes first, then each subfolder of the JDK folder in name order; a home listed
    // twice is merged below by its canonical cacerts path.
    if (!javaHome.isEmpty())
        homes << javaHome;
    const QDir jvm(jvmFolder);
    if (!jvmFolder.isEmpty()) {
        for (const QString& entry : jvm.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            homes << jvm.filePath(entry);
    }
    QList<TrustStore::Store> stores;
    for (const QString& home : std::as_const(homes)) {
        const QString cacerts = firstThere(
            home, { QStringLiteral("lib/security/cacerts"), QStringLiteral("jre/lib/security/cacerts") }, false);
        const QString keytool
            = firstThere(home, { QStringLiteral("bin/keytool"), QStringLiteral("jre/bin/keytool") }, true);
        if (cacerts.isEmpty() || keytool.isEmpty())
            continue;
        // canonicalFilePath resolves links, so JDKs whose cacerts links to one shared file compare
        // equal. The first home found supplies the store's keytool, and each later home is only
        // added to users.
        const QString file = QFileInfo(cacerts).canonicalFilePath();
        auto same = std::find_if(stores.begin(), stores.end(),
                                 [&file](const TrustStore::Store& store) { return store.location == file; });
        if (same == stores.end())
            stores << TrustStore::Store { TrustStore::Kind::Java, file, keytool, { QDir::cleanPath(home) } };
        else
            same->users << QDir::cleanPath(home);
    }
    return stores;
}

TrustStore::Holding inspect(const TrustStore::Store& store, const TrustAnchor& anchor)
{
    // keytool -list: each entry as "ALIAS, DATE, TYPE," then "Certificate fingerprint (SHA-256): XX:..".
    const QString fingerprintLabel = QStringLiteral("Certificate fingerprint (SHA-256): ");
    const QStringList lines
        = QString::fromUtf8(
              TrustStore::runTool(store.tool, QStringList { QStringLiteral("-list") } + storeArguments(store)))
              .split(QLatin1Char('\n'));
    TrustStore::Holding holding;
    const QString anchorPrint = anchor.fingerprint();
    // The loop starts at 1 because each fingerprint line is matched with the alias line just
    // before it.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (!lines.at(i).startsWith(fingerprintLabel))
            continue;
        // The fingerprint is compared as text, so a match needs anchor.fingerprint() in the same
        // format keytool prints.
        const bool isAnchor = lines.at(i).mid(fingerprintLabel.size()).trimmed() == anchorPrint;
        // For example, "NAME, DATE, trustedCertEntry," followed by a fingerprint line equal to the
        // anchor's sets both entry and entryIsAnchor; the same fingerprint under any other alias
        // sets elsewhere.
        if (lines.at(i - 1).startsWith(anchor.entryName + QStringLiteral(", "))) {
            holding.entry = true;
            holding.entryIsAnchor = isAnchor;
        } else if (isAnchor) {
            holding.elsewhere = true;
        }
    }
    return holding;
}

void install(const TrustStore::Store& store, const TrustAnchor& anchor, const TrustStore::Holding& holding)
{
    // The entry of an older certificate makes way, and comes back when the new one cannot go in.
    QByteArray older;
    if (holding.entry) {
        // The old certificate is exported before the removal, so it can be added again; if the
        // export throws, the entry is still untouched.
        older = TrustStore::runTool(store.tool,
                                    QStringList { QStringLiteral("-exportcert"), QStringLiteral("-rfc"),
                                                  QStringLiteral("-alias"), anchor.entryName }
                                        + storeArguments(store));
        remove(store, anchor.entryName);
    }
    try {
        add(store, anchor.entryName, anchor.pem);
    } catch (const Failure&) {
        try {
            // older is empty when there was no entry, and then there is nothing to put back.
            if (!older.isEmpty())
                add(store, anchor.entryName, older);
        } catch (const Failure&) {
            // The first failure is the one to report.
        }
        // This rethrows the failure of the new certificate's add, not any failure of the restore.
        throw;
    }
}

void uninstall(const TrustStore::Store& store, const TrustAnchor& anchor)
{
    // The entry goes by alias alone, whatever certificate it holds.
    remove(store, anchor.entryName);
}

} // namespace JavaStore
