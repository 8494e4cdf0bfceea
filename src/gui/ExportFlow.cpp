/*
 * Runs the main window's three exports along one path: each public method gives run the files the
 * export makes and a callback that does the export. run first gets the export name from the CA. It
 * then builds the file names from prefix, name and suffix, asks the user to agree to them, and
 * calls the callback with the bare name. It shows the outcome only when the callback returns one.
 * The flow keeps nothing between calls but its references to the CA and the toolkit, so both must
 * outlive it.
 */
#include "gui/ExportFlow.h"

#include "core/CertificateAuthority.h"
#include "core/operations/ExportFiles.h"
#include "gui/OutcomeBox.h"
#include "gui/Toolkit.h"

#include <QStringList>

ExportFlow::ExportFlow(CertificateAuthority& ca, Toolkit& toolkit)
    : m_ca(ca)
    , m_toolkit(toolkit)
{
}

void ExportFlow::saveKeyAndRequest()
{
    // The callback returns std::nullopt, so run shows nothing after exportKeyAndRequest; the two
    // prefixes only feed the agreement question.
    run({ { QStringLiteral("private_key_"), QStringLiteral(".pem") }, { QStringLiteral("request_"), QStringLiteral(".pem") } },
        [this](const QString& name) -> std::optional<Outcome> {
            m_ca.exportKeyAndRequest(name);
            return std::nullopt;
        });
}

void ExportFlow::savePkcs12()
{
    // The format and password are asked inside the callback, so only after the user agreed to
    // create the file; each way of giving up returns std::nullopt, and the message shown just
    // before it is all the user sees.
    run({ { QStringLiteral("email_keys_"), QStringLiteral(".p12") } }, [this](const QString& name) -> std::optional<Outcome> {
        // OpenSSL 3's own protection (AES-256) is refused by older systems; they open one made the older way.
        const Pkcs12Format format
            = m_toolkit.messageBox(QStringLiteral("Must the PKCS#12 file open on older systems (Windows Server 2016, "
                                                  "older Android, macOS keychain, Java 8) ?"),
                  MsgBox::YesNo | MsgBox::Question, QStringLiteral("PKCS#12 format"))
                == MsgBox::Yes
            ? Pkcs12Format::Compatible
            : Pkcs12Format::Current;
        // The password that protects the file is asked here and goes to OpenSSL by its standard input.
        const QString passwordTitle = QStringLiteral("PKCS#12 export password");
        const std::optional<QString> password
            = m_toolkit.passwordBox(QStringLiteral("Password that will protect the PKCS#12 file:"), passwordTitle);
        // The second box opens only when the first gave a password; an empty password typed twice
        // passes both checks and reaches exportPkcs12.
        const std::optional<QString> repeated = password
            ? m_toolkit.passwordBox(QStringLiteral("Type the same password again:"), passwordTitle)
            : std::nullopt;
        if (!password || !repeated) {
            m_toolkit.messageBox(QStringLiteral("Action aborted."), MsgBox::Error);
            return std::nullopt;
        }
        if (*password != *repeated) {
            m_toolkit.messageBox(QStringLiteral("The two passwords differ: the PKCS#12 file was not created."),
                MsgBox::Error, passwordTitle);
            return std::nullopt;
        }
        return m_ca.exportPkcs12(name, *password, format);
    });
}

void ExportFlow::saveChain()
{
    // Whatever exportChain returns is handed back to run, which shows it when present.
    run({ { QStringLiteral("chain_"), QStringLiteral(".pem") } },
        [this](const QString& name) -> std::optional<Outcome> { return m_ca.exportChain(name); });
}

void ExportFlow::run(const QList<ExportFile>& files, const Export& exportFiles)
{
    // Without an export name the CA's outcome is shown and the user is asked nothing.
    const Result<QString, Outcome> name = m_ca.exportName();
    if (!name) {
        showOutcome(m_toolkit, name.error());
        return;
    }
    // These names are only shown to the user; the export callback gets the bare name and makes its
    // own files.
    QStringList fileNames;
    for (const ExportFile& file : files)
        fileNames << ExportFiles::fileName(file.prefix, *name, file.suffix);
    if (!agreedToCreate(fileNames))
        return;
    if (const std::optional<Outcome> outcome = exportFiles(*name))
        showOutcome(m_toolkit, *outcome);
}

bool ExportFlow::agreedToCreate(const QStringList& fileNames)
{
    // "A file named 'x' and a file named 'y' will \r\nbe created in the temporary directory."
    QString files;
    // For names a and b the loop builds "A file named 'a' and a file named 'b' ", and the
    // sentence's end is appended below; one name gives only the first form.
    for (const QString& fileName : fileNames)
        files += (files.isEmpty() ? QStringLiteral("A file named '") : QStringLiteral("and a file named '")) + fileName
            + QStringLiteral("' ");
    const int answer = m_toolkit.messageBox(
        files + QStringLiteral("will \r\nbe created in the temporary directory."), MsgBox::OkCancel | MsgBox::Information);
    // Any other answer from the box counts as a refusal.
    if (answer == MsgBox::Ok)
        return true;
    m_toolkit.messageBox(QStringLiteral("Action aborted."), MsgBox::Error);
    return false;
}
