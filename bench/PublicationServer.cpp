// The CA's publication served alone, for ocsp_bench.py: PublicationService on 127.0.0.1:PORT over the
// working folder DIR, with the responder certificate and key given. Prints "ready PORT" once listening
// and the time it took to read the database, then serves until it is ended.
#include "acme/PublicationService.h"
#include "core/WorkFolder.h"
#include "core/trust/CaShortName.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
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
    std::printf("ready %u lines=%lld load_ms=%lld\n", unsigned(service.port()),
                static_cast<long long>(service.statusIndex().size()), static_cast<long long>(loadMs));
    std::fflush(stdout);
    return app.exec();
}
