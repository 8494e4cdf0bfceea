#pragma once

#include "core/Outcome.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class CertificateAuthority;
class Toolkit;

// The three exports of the main window ("Save private key >>", "Save the certificate in PKCS#12
// format >>", "Save the certificate chain >>"), each one export flow: the export name from the saved
// certificate data, the files it makes named and agreed to, what the export needs asked, then the
// core's export and its outcome.
class ExportFlow {
public:
    ExportFlow(CertificateAuthority& ca, Toolkit& toolkit);

    // temporary/private_key_NAME.pem and temporary/request_NAME.pem; a copy that fails is not
    // reported, as the files are the user's to look at.
    void saveKeyAndRequest();
    // temporary/email_keys_NAME.p12, its format and password asked.
    void savePkcs12();
    // temporary/chain_NAME.pem.
    void saveChain();

private:
    // A file an export makes: prefix + name + suffix.
    struct ExportFile {
        QString prefix;
        QString suffix;
    };
    // Runs the export with the name, once the user agreed to `files`; nothing is shown when it gives
    // no outcome (the user gave up, or the export reports nothing).
    using Export = std::function<std::optional<Outcome>(const QString& name)>;
    void run(const QList<ExportFile>& files, const Export& exportFiles);
    // Whether the user agrees to have the files made; on anything but OK, "Action aborted." is shown.
    bool agreedToCreate(const QStringList& fileNames);

    CertificateAuthority& m_ca;
    Toolkit& m_toolkit;
};
