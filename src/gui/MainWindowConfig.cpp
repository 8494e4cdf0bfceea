// The main window's handlers that open the two data windows and the OpenSSL location setting.
#include "gui/CaDataDialog.h"
#include "gui/CertificateDataDialog.h"
#include "core/config/SettingsFile.h"
#include "core/Failure.h"
#include "gui/MainWindow.h"
#include "core/Session.h"
#include "core/openssl/OpenSsl.h"
#include "gui/Toolkit.h"

#include <algorithm>

void MainWindow::configureCaData() { CaDataDialog::open(*this, CaDataDialog::Opening::Configure); }

void MainWindow::configureCertificateData()
{
    CertificateDataDialog::open(*this, CertificateDataDialog::Opening::Configure);
}

void MainWindow::setOpenSslPath()
{
    const QString settings = session().path(QString::fromLatin1(WorkFiles::settings));
    const QString key = QStringLiteral("openssl_root");
    // A settings file that cannot be read counts as an empty directory, without a message.
    QString stored;
    try {
        stored = SettingsFile::value(settings, key);
    } catch (const Failure&) {
    }
    session().openSslProgram = OpenSsl::programPath(stored);

    const QString entered = toolkit().inputBox(
        QStringLiteral("Insert OpenSSL installation directory \r\n(for ex. /usr)"), QStringLiteral("Openssl Dir"), stored);
    if (entered.isEmpty())
        return;
    // A line break would add a line to the settings file; no directory name holds a control character.
    if (std::any_of(entered.begin(), entered.end(), [](QChar c) { return c.category() == QChar::Other_Control; })) {
        toolkit().messageBox(QStringLiteral("The OpenSSL installation directory cannot hold a line break, a tab or "
                                            "another control character: please type it again without one. Nothing "
                                            "was saved."),
            MsgBox::Error, QStringLiteral("Openssl Dir"));
        return;
    }
    try {
        SettingsFile::setValue(settings, key, entered);
    } catch (const Failure& failure) {
        toolkit().messageBox(failure.description());
    }
}
