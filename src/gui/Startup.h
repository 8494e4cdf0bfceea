#pragma once

#include <QString>

class CertificateAuthority;
class QApplication;
class QDateTime;
class QPixmap;
class Toolkit;

namespace Startup {

// Runs Tessaro on the command line of `app`: picks the working folder and lays it out where needed,
// opens the main window and waits for the program's end. Returns the exit code.
int run(QApplication& app);

// What the main window does at its start, before it reads the CA.
// A run cut short (a crash, a power cut) may have left the CA's files half-changed: they are made whole
// and what was repaired is said. A journal cut short or edited is said too.
void repairAndVerify(CertificateAuthority& ca, Toolkit& toolkit);
// The logo of the working folder (images/logotessaro.gif). Fails (Failure) when it is missing or no picture.
QPixmap logo(const QString& path);
// Whether the CA certificate ends within 90 days (or has ended): said once the window shows.
bool caEndsSoon(const CertificateAuthority& ca);
// Says when the CA certificate ends (or ended), and that no certificate it issued verifies after that.
void announceCaEnd(const CertificateAuthority& ca, Toolkit& toolkit);
// A moment as the windows show an end: "2026-01-31 12:00 UTC, in 3 days".
QString endDate(const QDateTime& end);

} // namespace Startup
