// The CA's publication served alone, for ocsp_bench.py: PublicationService on 127.0.0.1:PORT over the
// working folder DIR, with the responder certificate and key given. Prints "ready PORT" once listening
// with the time it took to read the database and the time of one status lookup (a stat() of index.txt and a
// hash lookup, averaged over serials spread over the database), then serves until it is ended.
#include "acme/PublicationService.h"
#include "core/WorkFolder.h"
#include "core/trust/CaShortName.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 5) {
        std::fprintf(stderr, "usage: %s DIR PORT RESPONDER_CERTIFICATE RESPONDER_KEY\n", argv[0]);
        return 2;
    }
    const QString folder = QDir(arguments.at(1)).absolutePath();
    const QString caCertificate = QDir(folder).filePath(QString::fromLatin1(WorkFiles::caCert));
    QElapsedTimer clock;
    clock.start();
    PublicationService service({ folder,
                                 CaShortName::ofFile(caCertificate),
                                 { caCertificate, QDir(folder).absoluteFilePath(arguments.at(3)),
                                   QDir(folder).absoluteFilePath(arguments.at(4)) } });
    const qint64 loadMs = clock.elapsed();
    if (!service.responder().signerProblem().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(service.responder().signerProblem()));
        return 1;
    }
    if (!service.listen(QHostAddress::LocalHost, quint16(arguments.at(2).toUInt()))) {
        std::fprintf(stderr, "cannot listen on port %s\n", qPrintable(arguments.at(2)));
        return 1;
    }
    constexpr int lookups = 200000;
    clock.restart();
    for (int i = 0; i < lookups; ++i) {
        // The synthetic database's serials run from 10000000 on.
        const quint32 serial
            = 0x10000000u + quint32(i) * 7919u % quint32(std::max<qsizetype>(service.statusIndex().size(), 1));
        const char bytes[] = { char(serial >> 24), char(serial >> 16), char(serial >> 8), char(serial) };
        service.statusIndex().statusOf(QByteArrayView(bytes, 4));
    }
    const double lookupMicroseconds = double(clock.nsecsElapsed()) / lookups / 1000.0;
    std::printf("ready %u lines=%lld load_ms=%lld lookup_us=%.2f\n", unsigned(service.port()),
                static_cast<long long>(service.statusIndex().size()), static_cast<long long>(loadMs),
                lookupMicroseconds);
    std::fflush(stdout);
    return app.exec();
}
