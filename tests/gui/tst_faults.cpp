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
#include "LifecycleSteps.h"
#include "core/safety/CaTransaction.h"
#include "core/safety/OperationLock.h"
#include "gui/RevokeDialog.h"
#include "support/OpenSslStub.h"
#include "support/TestCa.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

using namespace LifecycleSteps;

namespace {

const QString caPassword = QStringLiteral("ca secret");
const QString exportPassword = QStringLiteral("export secret");
const QString repairedText = QStringLiteral("Tessaro found the CA's files as an interrupted operation left them");

// The files of the CA whose loss or change a failed operation must never cause.
const QStringList caFiles = { QStringLiteral("index.txt"), QStringLiteral("index.txt.attr"),
    QStringLiteral("serial.txt"), QStringLiteral("cacert.pem"), QStringLiteral("private/cakey.pem") };

OpenSslAnswer opensslIn(const QString& folder, const QStringList& arguments, const QByteArray& input = {})
{
    OpenSslAnswer answer;
    QString errors;
    answer.output = QString::fromUtf8(runProgram(systemOpenSsl(), arguments, folder, &answer.exitCode, input, &errors));
    answer.output += errors;
    return answer;
}

// Whether `file` is not empty and OpenSSL's `command` (x509, crl, pkey, pkcs12) reads it, with the
// password when one is given.
bool reads(const QString& folder, const char* command, const QString& file, const QString& password = {})
{
    QStringList arguments { QLatin1String(command), QStringLiteral("-in"), file, QStringLiteral("-noout") };
    if (!password.isEmpty())
        arguments << QStringLiteral("-passin") << QStringLiteral("stdin");
    return QFileInfo(folder + QLatin1Char('/') + file).size() > 0
        && opensslIn(folder, arguments, password.toUtf8() + '\n').exitCode == 0;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
}

// The serial numbers of index.txt's lines; all are lost when it cannot be read.
QSet<QByteArray> serialsOf(const QString& folder)
{
    QSet<QByteArray> serials;
    for (const QByteArray& line : readFile(folder + QStringLiteral("/index.txt")).split('\n')) {
        const QByteArrayList fields = line.split('\t');
        if (fields.size() == 6)
            serials.insert(fields.at(3));
    }
    return serials;
}

// What a failed operation must leave as it found it.
struct State {
    QMap<QString, QByteArray> files; // caFiles and certificates/*
    QByteArray currentList;
    QSet<QByteArray> serials;

    static State of(const QString& folder)
    {
        State state;
        for (const QString& file : caFiles)
            state.files.insert(file, readFile(folder + QLatin1Char('/') + file));
        const QDir certificates(folder + QStringLiteral("/certificates"));
        for (const QString& name : certificates.entryList(QDir::Files | QDir::Hidden))
            state.files.insert(QStringLiteral("certificates/") + name, readFile(certificates.filePath(name)));
        state.currentList = readFile(folder + QStringLiteral("/revocationslist.crl"));
        state.serials = serialsOf(folder);
        return state;
    }
};

// Index lines that were there before and are gone, and certificates in certificates/ without a line.
int recordsLost(const State& before, const QString& folder)
{
    const QSet<QByteArray> now = serialsOf(folder);
    int lost = 0;
    for (const QByteArray& serial : before.serials)
        lost += !now.contains(serial);
    const QDir certificates(folder + QStringLiteral("/certificates"));
    for (const QString& name : certificates.entryList({ QStringLiteral("*.pem") }, QDir::Files))
        lost += !now.contains(name.chopped(4).toLatin1());
    return lost;
}

// Whether the CA stands as before; a list may have moved to the archive, as a refused list leaves it.
bool asBefore(const State& before, const QString& folder)
{
    const State now = State::of(folder);
    if (now.files != before.files)
        return false;
    if (now.currentList == before.currentList)
        return true;
    const QDir archive(folder + QStringLiteral("/revocations"));
    for (const QString& name : archive.entryList(QDir::Files))
        if (now.currentList == "<absent>" && readFile(archive.filePath(name)) == before.currentList)
            return true;
    return false;
}

// Leftovers of a run that ended: a backup, OpenSSL's new versions, work files.
bool leftovers(const QString& folder)
{
    for (const char* file : { "index.txt.new", "serial.txt.new", "index.txt.attr.new", "private/cakey.pem.new",
             "cacert.pem.new" })
        if (QFile::exists(folder + QLatin1Char('/') + QLatin1String(file)))
            return true;
    return QFile::exists(folder + QLatin1Char('/') + CaTransaction::folderName())
        || !QDir(folder + QStringLiteral("/temporary"))
                .entryList({ QStringLiteral(".tessaro-*") }, QDir::Files | QDir::Hidden)
                .isEmpty();
}

// Start-up on `folder` as a next start of the program would run it: the texts it showed.
QStringList startUp(const QString& folder)
{
    // The copy holds the operation lock of this test's process; after a real crash it names a program
    // that no longer runs, and start-up takes it over.
    QFile::remove(QDir(folder).filePath(OperationLock::fileName()));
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
            } },
        { QStringLiteral("revocation"), 1, QStringLiteral("Certificate n. 01 revoked."),
            [](GuiFixture& f) {
                f.clickRow(0);
                QTest::mouseClick(f.main.revokeButton, Qt::LeftButton);
                if (RevokeDialog* revoke = shownWindow<RevokeDialog>())
                    QTest::mouseClick(revoke->revokeButton, Qt::LeftButton);
            },
            [](const QString& folder) { return readFile(folder + QStringLiteral("/index.txt")).startsWith("R\t"); } },
        { QStringLiteral("new revocation list"), 1, QStringLiteral("A new CRL has been created."),
            [](GuiFixture& f) { QTest::mouseClick(f.main.newCrlButton, Qt::LeftButton); },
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
                f.main.typeBox->setCurrentText(QStringLiteral("E-mail"));
                f.toolkit.answerButton(MsgBox::Ok);
                f.toolkit.answerPassword(exportPassword);
                f.toolkit.answerPassword(exportPassword);
                QTest::mouseClick(f.main.pkcs12Button, Qt::LeftButton);
            },
            [](const QString& folder) {
                return reads(
                    folder, "pkcs12", QStringLiteral("temporary/email_keys_server.example.com.p12"), exportPassword);
            } },
    };
}

// What was found over the points of one operation.
struct Tally {
    int points = 0;
    QMap<QString, int> perKind;
    int killedWithTessaro = 0;
    int lost = 0;
    int successOnBadOutput = 0;
    int changedAfterFailure = 0;
    int leftBehind = 0;
    int repairsAfterAnEnd = 0;
    int unrepairedCrashes = 0;
    int caughtAfterOpenSslSuccess = 0; // OpenSSL ended with 0, yet its work was not whole

    QStringList examples; // the first faults found, for the failure message
};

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
    // Every 8th point by default, so the suite stays short; make faults sets 1.
    bool set = false;
    m_step = qMax(1, qEnvironmentVariableIntValue("TESSARO_FAULT_STEP", &set));
    if (!set)
        m_step = 8;
    // A CA with a valid certificate (01), a revoked one (02) and a current list; a new request pending.
    const QString caConf = QStringLiteral("configurations/openssl_ca.conf");
    m_template.write(caConf, m_template.read(caConf).replace("default_bits = 2048", "default_bits = 1024"));
    TestCa::create(m_template, caPassword);
    TestCa::issue(m_template, QStringLiteral("one.example.com"), caPassword);
    TestCa::issue(m_template, QStringLiteral("two.example.com"), caPassword);
    m_issuedKey = m_template.read(QStringLiteral("temporary/key.pem"));
    TestCa::revoke(m_template, QStringLiteral("02"), caPassword);
    TestCa::makeCrl(m_template, QStringLiteral("revocationslist.crl"), caPassword);
    const QStringList request { QStringLiteral("req"), QStringLiteral("-batch"), QStringLiteral("-config"),
        QStringLiteral("configurations/openssl_base.conf"), QStringLiteral("-new"), QStringLiteral("-nodes"),
        QStringLiteral("-newkey"), QStringLiteral("rsa:1024"), QStringLiteral("-subj"),
        QStringLiteral("/C=GB/O=Company Name/CN=three.example.com"), QStringLiteral("-keyout"),
        QStringLiteral("temporary/key.pem"), QStringLiteral("-out"), QStringLiteral("temporary/req.pem") };
    QCOMPARE(opensslIn(m_template.root(), request).exitCode, 0);
}

void TestFaults::copyCa(GuiFixture& f, const OpenSslStub& stub, const QString& operation)
{
    int exitCode = -1;
    runProgram(QStringLiteral("cp"),
        { QStringLiteral("-a"), m_template.root() + QStringLiteral("/."), f.folder.root() }, {}, &exitCode);
    QCOMPARE(exitCode, 0);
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
    stub.runUnderStrace(call, { QStringLiteral("-o"), trace, QStringLiteral("-e"),
                                  QStringLiteral("trace=write,openat,rename,renameat,renameat2") });
    operation.run(f);
    if (f.toolkit.last().text != operation.success)
        qFatal("%s does not succeed without faults: %s\n%s", qPrintable(operation.name),
            qPrintable(f.toolkit.last().text), qPrintable(f.toolkit.last().details));
    QMap<QString, int> counts;
    const QRegularExpression call_(QStringLiteral("^\\d+ +(\\w+)\\("));
    for (const QByteArray& line : readFile(trace).split('\n')) {
        const QRegularExpressionMatch match = call_.match(QString::fromLatin1(line));
        if (match.hasMatch())
            ++counts[match.captured(1)];
    }
    return counts;
}

void TestFaults::runPoint(const Operation& operation, int call, const QString& syscall, int when, Tally& tally)
{
    const bool kill = syscall.startsWith(QLatin1String("rename"));
    OpenSslStub stub;
    QTemporaryDir crashes;
    const QString crashCopy = crashes.path() + QStringLiteral("/folder");
    GuiFixture f(TestFolder::Content::Empty);
    copyCa(f, stub, operation.name);
    const QString fault = kill ? QStringLiteral("inject=%1:signal=KILL:when=%2").arg(syscall).arg(when)
                               : QStringLiteral("inject=%1:error=ENOSPC:when=%2").arg(syscall).arg(when);
    stub.runUnderStrace(call,
        { QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-e"), QStringLiteral("trace=") + syscall,
            QStringLiteral("-e"), fault },
        kill ? crashCopy : QString());
    const QString where = QStringLiteral("%1, run %2, %3").arg(operation.name).arg(call + 1).arg(fault);
    const auto note = [&](int& counter, const QString& what) {
        ++counter;
        if (tally.examples.size() < 10)
            tally.examples.append(where + QStringLiteral(": ") + what);
    };

    const State before = State::of(f.folder.root());
    operation.run(f);
    ++tally.points;
    ++tally.perKind[syscall];
    const bool success = f.toolkit.last().text == operation.success;
    if (!success && stub.exitStatus(call) == 0)
        ++tally.caughtAfterOpenSslSuccess;
    if (success && !operation.madeWhole(f.folder.root()))
        note(tally.successOnBadOutput, QStringLiteral("success reported on a bad output"));
    if (!success && !asBefore(before, f.folder.root()))
        note(tally.changedAfterFailure,
            QStringLiteral("failure left a change: %1 / %2").arg(f.toolkit.last().text, f.toolkit.last().details));
    if (leftovers(f.folder.root()))
        note(tally.leftBehind, QStringLiteral("leftovers after the operation"));
    // The records a success keeps: all of them, or none for a new CA.
    const State kept = success && operation.replacesCa ? State() : before;
    if (const int lost = recordsLost(kept, f.folder.root()))
        note(tally.lost, QStringLiteral("%1 records lost").arg(lost));
    if (startUp(f.folder.root()).join(QLatin1Char('\n')).contains(repairedText))
        note(tally.repairsAfterAnEnd, QStringLiteral("a next start repaired something"));
    if (const int lost = recordsLost(kept, f.folder.root()))
        note(tally.lost, QStringLiteral("%1 records lost after start-up").arg(lost));

    // The whole program killed with OpenSSL: the next start finds the copy as the crash left it.
    if (kill && QFileInfo::exists(crashCopy)) {
        ++tally.killedWithTessaro;
        const QStringList texts = startUp(crashCopy);
        const bool repaired = texts.join(QLatin1Char('\n')).contains(repairedText);
        if (!repaired || !asBefore(before, crashCopy) || leftovers(crashCopy))
            note(tally.unrepairedCrashes,
                QStringLiteral("not repaired after a crash: %1").arg(texts.join(QLatin1Char('|'))));
        if (const int lost = recordsLost(before, crashCopy))
            note(tally.lost, QStringLiteral("%1 records lost after a crash").arg(lost));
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
    for (int call = 0; call < op.calls; ++call) {
        const QMap<QString, int> counts = countCalls(op, call);
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            // A bounded run takes every Nth point, and always the last one and every rename.
            const int step = it.key().startsWith(QLatin1String("rename")) ? 1 : m_step;
            for (int when = 1; when <= it.value(); when += step)
                runPoint(op, call, it.key(), when, tally);
            if ((it.value() - 1) % step != 0)
                runPoint(op, call, it.key(), it.value(), tally);
        }
    }
    QStringList kinds;
    for (auto it = tally.perKind.cbegin(); it != tally.perKind.cend(); ++it)
        kinds.append(QStringLiteral("%1 %2").arg(it.value()).arg(it.key()));
    const QString points = m_step == 1 ? QStringLiteral("every point")
                                       : QStringLiteral("every %1th point, the last and every rename").arg(m_step);
    qInfo("%s: faults injected: %d (%s; %s; %d kills also stopped Tessaro); records lost: %d; success reported on an "
          "empty or unparsable output: %d; failures that left a change: %d; leftovers: %d; repairs a next start found "
          "needed: %d; crashes not repaired: %d; OpenSSL ended with success on work that was not whole: %d",
        qPrintable(op.name), tally.points, qPrintable(kinds.join(QStringLiteral(", "))), qPrintable(points),
        tally.killedWithTessaro, tally.lost, tally.successOnBadOutput, tally.changedAfterFailure, tally.leftBehind,
        tally.repairsAfterAnEnd, tally.unrepairedCrashes, tally.caughtAfterOpenSslSuccess);
    QVERIFY2(tally.examples.isEmpty(), qPrintable(tally.examples.join(QLatin1Char('\n'))));
    QVERIFY(tally.points > 0);
}

// OpenSSL reports success, and then its output is found empty or cut short (as a full disk leaves
// it): the operation reports its failure with the reason, and the CA stands as before.
void TestFaults::spoiltOutputs_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("call");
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
    stub.afterCall(call, spoil);
    const State before = State::of(f.folder.root());
    op.run(f);
    QVERIFY2(f.toolkit.last().text != op.success, qPrintable(f.toolkit.last().text));
    QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
    if (!reason.isEmpty())
        QVERIFY2(f.toolkit.last().details.startsWith(reason), qPrintable(f.toolkit.last().details));
    QVERIFY(asBefore(before, f.folder.root()));
    QVERIFY(!leftovers(f.folder.root()));
    QCOMPARE(recordsLost(before, f.folder.root()), 0);
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
