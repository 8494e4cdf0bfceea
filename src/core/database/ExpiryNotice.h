#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class CertificateListModel;
struct Session;

// The notice the desktop shows when certificates end soon: the valid certificates that end within
// `days` days (30 unless asked otherwise, as the list marks them) and the CA certificate when it ends
// within 90 days or has ended. Composed here, from the list's rows and the CA certificate's end, so
// that the window and the command line say the same; sent by notify/DesktopNotifier.
namespace ExpiryNotice
{

inline constexpr int certificateDays = 30;
inline constexpr int caDays = 90;
// How many names the notice lists before "and N more".
inline constexpr int namesShown = 3;

struct Notice {
    int count = 0; // valid certificates that end within the days
    QStringList names; // the common names (else subjects) of the first few, soonest first
    QDateTime caEnd; // the CA certificate's end when it ends within caDays or has ended; else invalid
    QString summary; // the notice's title; "" when there is nothing to say
    QString body;

    bool isEmpty() const { return summary.isEmpty(); }
};

// From the rows of a loaded list and the CA certificate's end (invalid when there is none), judged
// at `now`.
Notice compose(const CertificateListModel& list, const QDateTime& caEnd, const QDateTime& now,
               int days = certificateDays);

// The same for the working folder of `session`, its database read now. Fails (Failure) when
// index.txt cannot be read.
Notice forFolder(const Session& session, const QDateTime& now, int days = certificateDays);

// "1 day", "30 days".
QString daysText(int days);

// The common name of a subject as the list shows it ("/C=GB/O=Org/CN=www.example.org" gives
// "www.example.org"); the whole subject when it has none.
QString nameOf(const QString& subject);

} // namespace ExpiryNotice
