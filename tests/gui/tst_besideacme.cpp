// The window and tessaro-acme on one working folder at the same time: each certificate the server
// issues shows in the window's list by itself, within 2 s of its line in the database, and the window
// says that the folder is served while it is.
#include "support/Controls.h"
#include "core/database/CertificateListModel.h"
#include "support/GuiFixture.h"
#include "support/TestCa.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>

namespace
{

const QString password = QStringLiteral("ca secret");

quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

int databaseLines(const TestFolder& folder)
{
    return int(folder.read(QStringLiteral("index.txt")).count('\n'));
}

} // namespace

class TestBesideAcme : public QObject
{
    Q_OBJECT

private slots:
    void listShowsEachAcmeIssuance();
};

void TestBesideAcme::listShowsEachAcmeIssuance()
{
    GuiFixture f;
    TestCa::create(f.folder, password);
    f.startWithPassword(password);
    QCOMPARE(f.main.certificates().count(), 0);

    const quint16 port = freePort();
    const quint16 http01 = freePort();
    QProcess server;
    server.start(QStringLiteral(TESSARO_ACME),
                 { QStringLiteral("--workdir"), f.folder.root(), QStringLiteral("--password-stdin"),
                   QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--allow"),
                   QStringLiteral("127.0.0.1"), QStringLiteral("--http01-port"), QString::number(http01) });
    server.write(password.toUtf8() + '\n');
    server.closeWriteChannel();
    // It prints its directory's URL once it listens, its own certificate issued.
    QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine() || server.state() == QProcess::NotRunning, 60000);
    const QString directory = QString::fromUtf8(server.readLine()).trimmed();
    QCOMPARE(directory, QStringLiteral("https://localhost:%1/directory").arg(port));
    QCOMPARE(databaseLines(f.folder), 1);
    QTRY_COMPARE_WITH_TIMEOUT(f.main.certificates().count(), 1, 2000);
    QVERIFY(f.main.certificates().rowText(0).contains(QLatin1String("localhost")));

    // A client orders a certificate; the window's events run meanwhile, as in the running program.
    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NO_PROXY"), QStringLiteral("*"));
    client.setProcessEnvironment(environment);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QStringLiteral("python3"),
                 { QStringLiteral(TESSARO_ACME_ORDER), directory, f.folder.path(QStringLiteral("cacert.pem")),
                   QString::number(http01), QStringLiteral("ip"), QStringLiteral("127.0.0.1"),
                   f.folder.path(QStringLiteral("ordered.pem")) });
    QTRY_VERIFY_WITH_TIMEOUT(databaseLines(f.folder) == 2 || client.state() == QProcess::NotRunning, 60000);
    QCOMPARE(databaseLines(f.folder), 2);
    QTRY_COMPARE_WITH_TIMEOUT(f.main.certificates().count(), 2, 2000);
    QVERIFY(f.main.certificates().rowText(1).contains(QLatin1String("127.0.0.1")));
    QCOMPARE(control<QLabel>(f.main, "countLabel")->text(), QStringLiteral("Issued certificates: 2"));

    // Under the list, the window says that the folder is served, and where.
    QTRY_COMPARE_WITH_TIMEOUT(control<QLabel>(f.main, "acmeLabel")->text(), QStringLiteral("ACME server: ") + directory, 5000);
    QVERIFY(control<QLabel>(f.main, "acmeLabel")->isVisible());

    QSignalSpy clientFinished(&client, &QProcess::finished);
    QVERIFY(client.state() == QProcess::NotRunning || clientFinished.wait(60000));
    QVERIFY2(client.readAll().endsWith("status valid \n"), "the client did not get its certificate");
    server.terminate();
    QSignalSpy serverFinished(&server, &QProcess::finished);
    QVERIFY(server.state() == QProcess::NotRunning || serverFinished.wait(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!control<QLabel>(f.main, "acmeLabel")->isVisible(), 5000);
    QVERIFY(f.toolkit.shown().isEmpty());
}

QTEST_MAIN(TestBesideAcme)
#include "tst_besideacme.moc"
