// tessaro-cli in a CA hierarchy: Sub-CA certificates for other CAs' requests.
#include "support/TestCa.h"
#include "support/TestFolder.h"

#include <QTest>

namespace
{

const QString caPassword = QStringLiteral("ca secret");

struct Run {
    int status = -1;
    QByteArray output;
    QString errors;
};

Run cli(const TestFolder& folder, const QStringList& arguments)
{
    Run run;
    run.output = runProgram(
        QStringLiteral(TESSARO_CLI),
        QStringList { QStringLiteral("--workdir"), folder.root(), QStringLiteral("--password-stdin") } + arguments, {},
        &run.status, caPassword.toUtf8() + '\n', &run.errors);
    return run;
}

#define COMPARE_STATUS(run, expected)                                                                                  \
    do {                                                                                                               \
        if ((run).status != (expected))                                                                                \
            qWarning("tessaro-cli said: %s", qPrintable((run).errors));                                                \
        QCOMPARE((run).status, (expected));                                                                            \
    } while (false)

// Another CA's request, made with openssl alone; its path.
QString caRequest(const TestFolder& folder)
{
    const QString path = folder.path(QStringLiteral("other.csr"));
    runProgram(systemOpenSsl(),
               { QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-nodes"), QStringLiteral("-newkey"),
                 QStringLiteral("ec"), QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"),
                 QStringLiteral("-subj"), QStringLiteral("/CN=Other CA"), QStringLiteral("-keyout"),
                 folder.path(QStringLiteral("other.key")), QStringLiteral("-out"), path });
    return path;
}

} // namespace

class TestCliHierarchy : public QObject
{
    Q_OBJECT

private slots:
    void subCa_data();
    void subCa();
};

void TestCliHierarchy::subCa_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");
    QTest::newRow("issued") << QStringList { "--path-length",          "0",         "--permit",
                                             "example.org 10.0.0.0/8", "--exclude", "bad.example.org" }
                            << 0 << "A new certificate has been created (serial n. 01).\n";
    QTest::newRow("outlives the CA") << QStringList { "--days", "5000" } << 3 << "after the CA certificate ends on";
    QTest::newRow("path length no number") << QStringList { "--path-length", "x" } << 2
                                           << "Invalid --path-length 'x': give a whole number from 0 to 99.\n";
    QTest::newRow("constraints that are none")
        << QStringList { "--exclude", "10.0.0.1/8" } << 3 << "\"10.0.0.1/8\" is not a name constraint.";
    QTest::newRow("not for a server") << QStringList { "--type", "server", "--permit", "example.org" } << 2
                                      << "--permit goes with --type subca.\n";
    QTest::newRow("new makes no Sub-CA") << QStringList { "new" } << 2
                                         << "A Sub-CA is issued for its own CA's request: use issue --type subca.\n";
}

void TestCliHierarchy::subCa()
{
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QString, said);
    TestFolder folder;
    TestCa::create(folder, caPassword);
    QStringList arguments { QStringLiteral("issue"), QStringLiteral("--type"), QStringLiteral("subca"),
                            QStringLiteral("--csr"), caRequest(folder) };
    if (options == QStringList { QStringLiteral("new") })
        arguments = { QStringLiteral("new"),  QStringLiteral("--type"), QStringLiteral("subca"),
                      QStringLiteral("--cn"), QStringLiteral("x"),      QStringLiteral("--out-dir"),
                      folder.root() };
    else
        arguments += options;
    const Run run = cli(folder, arguments);
    COMPARE_STATUS(run, status);
    QVERIFY2(run.errors.contains(said), qPrintable(run.errors));
    if (status == 0) {
        QCOMPARE(run.output, QByteArray("01\n"));
        QCOMPARE(TestCa::verify(folder, QStringLiteral("certificates/01.pem"), { QStringLiteral("-x509_strict") }), 0);
        const QByteArray text = runProgram(systemOpenSsl(),
                                           { QStringLiteral("x509"), QStringLiteral("-noout"), QStringLiteral("-in"),
                                             folder.path(QStringLiteral("certificates/01.pem")), QStringLiteral("-ext"),
                                             QStringLiteral("nameConstraints") });
        QCOMPARE(text,
                 QByteArray("X509v3 Name Constraints: critical\n    Permitted:\n      DNS:example.org\n"
                            "      IP:10.0.0.0/255.0.0.0\n    Excluded:\n      DNS:bad.example.org\n"));
    } else {
        QCOMPARE(folder.read(QStringLiteral("serial.txt")), QByteArray("01\r\n"));
    }
}

QTEST_GUILESS_MAIN(TestCliHierarchy)
#include "tst_clihierarchy.moc"
