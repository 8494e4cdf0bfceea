// Faults injected into OpenSSL while it changes the CA: a full disk (ENOSPC) on each `write` and
// each `openat` of the run in turn, and a kill at each `rename`, through a stub installation that runs
// the system's openssl under strace. Each operation runs through the main window as a user would;
// after it, start-up runs on the folder as a next start would. A kill also leaves a copy of the folder
// as a crash of the whole program at that moment would leave it, and start-up repairs that copy.
//
// Counted for each operation: the faults injected; index lines lost or certificates left without
// their line; success reported although an output is empty or unreadable; failures that left the
// CA's files changed; repairs a next start still found needed after an operation had ended.
//
// TESSARO_FAULT_STEP=N injects at every Nth point of each kind only, and always at the last one and at
// every rename; 1 (make faults) injects at every point. Unset, it is 8 (the bounded set of make test).
#include "support/Controls.h"
#include "LifecycleSteps.h"
#include "gui/RevokeDialog.h"
#include "support/FaultCampaign.h"
#include "support/OpenSslStub.h"

#include <QDir>
#include <QTemporaryDir>

#include <functional>

using namespace FaultCampaign;
using namespace LifecycleSteps;

namespace {

const QString exportPassword = QStringLiteral("export secret");
const QString repairedText = QStringLiteral("Tessaro found the CA's files as an interrupted operation left them");

// Start-up on `folder` as a next start of the program would run it: the texts it showed.
QStringList startUp(const QString& folder)
{
    ScriptedToolkit toolkit;
    Session session(folder);
    MainWindow main(toolkit, session);
    main.start();
    // The password window it opens for the CA key.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget != &main && widget->testAttribute(Qt::WA_DeleteOnClose))
            delete widget;
    return toolkit.texts();
}

struct Operation {
    QString name;
    int calls; // the OpenSSL runs that change the CA, the first ones of the operation
    QString success;
    std::function<void(GuiFixture&)> run;
    // With the system's openssl: whether what a success must have made is whole.
    std::function<bool(const QString& folder)> madeWhole;
    // A success destroys the CA's records on purpose (a new CA starts empty).
    bool replacesCa = false;
    // The runs before those, which only read (issuance reads the request to check the rules of today's
    // clients before it asks; the issuance then uses that reading).
    int firstCall = 0;
};

QList<Operation> operations()
{
    return {
        { QStringLiteral("certificate issuance"), 1,
            QStringLiteral("A new certificate has been created (serial n. 03)."),
            [](GuiFixture& f) { issue(f, QStringLiteral("Server")); },
            [](const QString& folder) {
                return reads(folder, "x509", QStringLiteral("certificates/03.pem"))
                    && reads(folder, "x509", QStringLiteral("temporary/cert.cer")) && serialsOf(folder).contains("03")
                    && readFile(folder + QStringLiteral("/serial.txt")) == "04\n";
            },
            false, 1 },
        { QStringLiteral("revocation"), 1, QStringLiteral("Certificate n. 01 revoked."),
            [](GuiFixture& f) {
                f.clickRow(0);
                QTest::mouseClick(control<QPushButton>(f.main, "revokeButton"), Qt::LeftButton);
                if (RevokeDialog* revoke = shownWindow<RevokeDialog>())
                    QTest::mouseClick(control<QPushButton>(revoke, "revokeButton"), Qt::LeftButton);
            },
            [](const QString& folder) { return readFile(folder + QStringLiteral("/index.txt")).startsWith("R\t"); } },
        { QStringLiteral("new revocation list"), 1, QStringLiteral("A new CRL has been created."),
            [](GuiFixture& f) { QTest::mouseClick(control<QPushButton>(f.main, "newCrlButton"), Qt::LeftButton); },
            [](const QString& folder) { return reads(folder, "crl", QStringLiteral("revocationslist.crl")); } },
        { QStringLiteral("CA creation"), 2, QStringLiteral("A new key pair for the CA has been created."),
            [](GuiFixture& f) { createCa(f); },
            [](const QString& folder) {
                return reads(folder, "x509", QStringLiteral("cacert.pem"))
                    && reads(folder, "pkey", QStringLiteral("private/cakey.pem"), caPassword)
                    && readFile(folder + QStringLiteral("/index.txt")).isEmpty();
            },
            true },
        { QStringLiteral("PKCS#12 export"), 1,
            QStringLiteral("The file 'email_keys_server.example.com.p12' has been created in the temporary directory."),
            [](GuiFixture& f) {
                control<QComboBox>(f.main, "typeBox")->setCurrentText(QStringLiteral("E-mail"));
                f.toolkit.answerButton(MsgBox::Ok);
                f.toolkit.answerButton(MsgBox::No); // the file in today's protection
                f.toolkit.answerPassword(exportPassword);
                f.toolkit.answerPassword(exportPassword);
                QTest::mouseClick(control<QPushButton>(f.main, "pkcs12Button"), Qt::LeftButton);
            },
            [](const QString& folder) {
                return reads(
                    folder, "pkcs12", QStringLiteral("temporary/email_keys_server.example.com.p12"), exportPassword);
            } },
    };
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void faultsInjected_data();
    void faultsInjected();
    void spoiltOutputs_data();
    void spoiltOutputs();

private:
    // A fixture on a fresh copy of the CA, pointed at `stub`.
    void copyCa(GuiFixture& f, const OpenSslStub& stub, const QString& operation);
    // How many calls of each kind call `call` of the operation makes.
    QMap<QString, int> countCalls(const Operation& operation, int call);
    void runPoint(const Operation& operation, int call, const QString& syscall, int when, Tally& tally);

    TestFolder m_template { TestFolder::Content::Supplied };
    QByteArray m_issuedKey; // the key of the last certificate issued, which the export bundles
    int m_step = 1;
};

void TestFaults::initTestCase()
{
    if (OpenSslStub::strace().isEmpty())
        QSKIP("strace is not installed");
    m_step = step();
    m_issuedKey = makeCa(m_template);
}

void TestFaults::copyCa(GuiFixture& f, const OpenSslStub& stub, const QString& operation)
{
    copyFolder(m_template.root(), f.folder.root());
    if (operation == QLatin1String("PKCS#12 export"))
        f.folder.write(QStringLiteral("temporary/key.pem"), m_issuedKey);
    f.startWithPassword(caPassword);
    f.session.openSslProgram = stub.program();
}

QMap<QString, int> TestFaults::countCalls(const Operation& operation, int call)
{
    OpenSslStub stub;
    GuiFixture f(TestFolder::Content::Empty);
    copyCa(f, stub, operation.name);
    const QString trace = stub.root() + QStringLiteral("/trace");
    stub.runUnderStrace(call, tracingOptions(trace));
    operation.run(f);
    if (f.toolkit.last().text != operation.success)
        qFatal("%s does not succeed without faults: %s\n%s", qPrintable(operation.name),
            qPrintable(f.toolkit.last().text), qPrintable(f.toolkit.last().details));
    return callsIn(trace);
}

void TestFaults::runPoint(const Operation& operation, int call, const QString& syscall, int when, Tally& tally)
{
    const bool kill = kills(syscall);
    OpenSslStub stub;
    QTemporaryDir crashes;
    const QString crashCopy = crashes.path() + QStringLiteral("/folder");
    GuiFixture f(TestFolder::Content::Empty);
    copyCa(f, stub, operation.name);
    const QStringList fault = faultOptions(syscall, when);
    stub.runUnderStrace(call, fault, kill ? crashCopy : QString());
    const QString where = QStringLiteral("%1, run %2, %3").arg(operation.name).arg(call + 1).arg(fault.last());

    const State before = State::of(f.folder.root());
    operation.run(f);
    const bool success = f.toolkit.last().text == operation.success;
    // The records a success keeps: all of them, or none for a new CA.
    const State kept = success && operation.replacesCa ? State() : before;
    tally.judgeEnd(where, syscall, before, kept, f.folder.root(), success,
        success && operation.madeWhole(f.folder.root()), stub.exitStatus(call),
        f.toolkit.last().text + QStringLiteral(" / ") + f.toolkit.last().details);
    tally.judgeNextStart(
        where, kept, f.folder.root(), startUp(f.folder.root()).join(QLatin1Char('\n')).contains(repairedText));

    // The whole program killed with OpenSSL: the next start finds the copy as the crash left it.
    if (kill && QFileInfo::exists(crashCopy)) {
        const QStringList texts = startUp(crashCopy);
        tally.judgeCrash(where, before, crashCopy, texts.join(QLatin1Char('\n')).contains(repairedText),
            texts.join(QLatin1Char('|')));
    }
}

void TestFaults::faultsInjected_data()
{
    QTest::addColumn<int>("operation");
    const QList<Operation> all = operations();
    for (int i = 0; i < all.size(); ++i)
        QTest::newRow(qPrintable(all.at(i).name)) << i;
}

void TestFaults::faultsInjected()
{
    QFETCH(int, operation);
    const Operation op = operations().at(operation);
    Tally tally;
    for (int call = op.firstCall; call < op.firstCall + op.calls; ++call) {
        const QMap<QString, int> counts = countCalls(op, call);
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            for (const int when : points(it.key(), it.value(), m_step))
                runPoint(op, call, it.key(), when, tally);
    }
    qInfo("%s", qPrintable(tally.summary(op.name, m_step, QStringLiteral("Tessaro"), QStringLiteral("a next start"))));
    QVERIFY2(tally.examples.isEmpty(), qPrintable(tally.examples.join(QLatin1Char('\n'))));
    QVERIFY(tally.points > 0);
}

// OpenSSL reports success, and then its output is found empty or cut short (as a full disk leaves
// it): the operation reports its failure with the reason, and the CA stands as before.
void TestFaults::spoiltOutputs_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("call"); // of the runs that change the CA
    QTest::addColumn<QByteArray>("spoil"); // shell commands in the working folder after the run
    QTest::addColumn<QString>("reason"); // the beginning of the detailed text
    QTest::newRow("issuance: empty certificate") << 0 << 0 << QByteArray(": > certificates/03.pem")
                                                 << QStringLiteral("certificates/03.pem is empty.");
    QTest::newRow("issuance: certificate cut short")
        << 0 << 0 << QByteArray("head -c 200 certificates/03.pem > c && mv c certificates/03.pem")
        << QStringLiteral("certificates/03.pem is not a whole certificate: no line \"-----BEGIN CERTIFICATE-----\".");
    QTest::newRow("issuance: copy of the certificate cut short")
        << 0 << 0 << QByteArray("head -c 200 temporary/cert.cer > c && mv c temporary/cert.cer")
        << QStringLiteral("temporary/cert.cer is not the same as certificates/03.pem.");
    QTest::newRow("issuance: empty database")
        << 0 << 0 << QByteArray(": > index.txt")
        << QStringLiteral("index.txt no longer holds every line it held before the run.");
    QTest::newRow("issuance: serial moved by two") << 0 << 0 << QByteArray("echo 05 > serial.txt")
                                                   << QStringLiteral("serial.txt holds 05 instead of 04.");
    QTest::newRow("issuance: empty attributes") << 0 << 0 << QByteArray(": > index.txt.attr")
                                                << QStringLiteral("index.txt.attr is not whole.");
    QTest::newRow("revocation: a line lost")
        << 1 << 0 << QByteArray("head -n 1 index.txt > i && mv i index.txt")
        << QStringLiteral("index.txt has a different number of lines: 1 instead of 2.");
    QTest::newRow("list: empty") << 2 << 0 << QByteArray(": > revocationslist.crl")
                                 << QStringLiteral("revocationslist.crl is empty.");
    QTest::newRow("creation: certificate cut short")
        << 3 << 1 << QByteArray("head -c 300 cacert.pem.new > c && mv c cacert.pem.new")
        << QStringLiteral("cacert.pem.new is not a whole certificate: no line \"-----END CERTIFICATE-----\".");
    // The file test finds it: no detail of a check then.
    QTest::newRow("creation: empty certificate") << 3 << 1 << QByteArray(": > cacert.pem.new") << QString();
    QTest::newRow("export: file cut short")
        << 4 << 0 << QByteArray("for f in temporary/.tessaro-work-*; do head -c 100 $f > c && mv c $f; done")
        << QStringLiteral("OpenSSL cannot read temporary/email_keys_server.example.com.p12 as a PKCS#12 file");
}

void TestFaults::spoiltOutputs()
{
    QFETCH(int, operation);
    QFETCH(int, call);
    QFETCH(QByteArray, spoil);
    QFETCH(QString, reason);
    const Operation op = operations().at(operation);
    OpenSslStub stub;
    GuiFixture f(TestFolder::Content::Empty);
    copyCa(f, stub, op.name);
    stub.afterCall(op.firstCall + call, spoil);
    const State before = State::of(f.folder.root());
    op.run(f);
    QVERIFY2(f.toolkit.last().text != op.success, qPrintable(f.toolkit.last().text));
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
    if (!reason.isEmpty())
        QVERIFY2(f.toolkit.last().details.startsWith(reason), qPrintable(f.toolkit.last().details));
    QVERIFY(asBefore(before, f.folder.root()));
    QCOMPARE(leftovers(f.folder.root()), QStringList());
    QCOMPARE(recordsLost(before, f.folder.root()), 0);
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
