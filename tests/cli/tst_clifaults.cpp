// Faults injected into OpenSSL while tessaro-cli changes the CA, as tst_faults injects them under the
// windows: a full disk (ENOSPC) on each `write` and each `openat` of the run in turn, and a kill at
// each `rename`, through the stub installation (configurations/openssl.conf points at it). Each point
// runs the real tessaro-cli on a fresh copy of the CA: `issue --type server --csr FILE`, `revoke 01`
// or `crl`. Then `tessaro-cli crl` runs on the folder as a script's next command would: it must find
// nothing to repair and issue its list.
//
// A kill stops OpenSSL only; tessaro-cli is a process of its own and puts the files back itself. At
// the kill the stub also copies the folder as a crash of tessaro-cli at that moment would leave it:
// the backup and OpenSSL's half-done renames (the operation lock is the kernel's and ends with its
// process). The next `tessaro-cli crl` on the copy must repair the files, say so on standard error,
// leave no work file behind, and issue its list.
//
// Counted for each operation as in tst_faults, and also exit statuses other than 0 and 1, and next
// commands that failed. TESSARO_FAULT_STEP as in tst_faults: every Nth point of each kind, the last one
// and every rename; 1 (make faults) every point; 8 when unset (make test).
#include "support/CliRun.h"
#include "support/FaultCampaign.h"
#include "support/OpenSslStub.h"
#include "support/TestFolder.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace FaultCampaign;

namespace {

using Run = CliRun;

// tessaro-cli on the working folder `folder`, the CA key password on its standard input.
Run cli(const QString& folder, const QStringList& arguments)
{
    return runCli(QStringList { QStringLiteral("--workdir"), folder, QStringLiteral("--password-stdin") } + arguments,
                  caPassword.toUtf8() + '\n');
}

// Whether tessaro-cli said on standard error that it repaired what an interrupted operation left.
bool saidRepairs(const Run& run)
{
    return run.errors.contains(QStringLiteral("was interrupted before"))
        || run.errors.contains(QStringLiteral("after an interrupted OpenSSL run"));
}

// The next command of a script: a new list, with the right password.
Run newList(const QString& folder)
{
    return cli(folder, { QStringLiteral("crl") });
}

bool listWhole(const QString& folder)
{
    return reads(folder, "crl", QStringLiteral("revocationslist.crl"));
}

struct Operation {
    QString name;
    QStringList arguments; // "@request" stands for the request's path
    // With the system's openssl: whether what a success must have made is whole and is what it printed.
    std::function<bool(const QString& folder, const QByteArray& output)> madeWhole;
    // The run that changes the CA. Each command first tries the password on the CA key; issue reads the
    // request before that, to check it and the rules of today's clients (the issuance then uses that
    // reading).
    int changingCall = 1;
};

QList<Operation> operations()
{
    return {
        { QStringLiteral("certificate issuance"),
            { QStringLiteral("issue"), QStringLiteral("--type"), QStringLiteral("server"), QStringLiteral("--csr"),
                QStringLiteral("@request") },
            [](const QString& folder, const QByteArray& output) {
                return output == "03\n" && reads(folder, "x509", QStringLiteral("certificates/03.pem"))
                    && serialsOf(folder).contains("03") && readFile(folder + QStringLiteral("/serial.txt")) == "04\n";
            },
            2 },
        { QStringLiteral("revocation"), { QStringLiteral("revoke"), QStringLiteral("01") },
            [](const QString& folder, const QByteArray& output) {
                return output.isEmpty() && readFile(folder + QStringLiteral("/index.txt")).startsWith("R\t");
            } },
        { QStringLiteral("new revocation list"), { QStringLiteral("crl") },
            [](const QString& folder, const QByteArray& output) {
                return output == folder.toUtf8() + "/revocationslist.crl\n" && listWhole(folder);
            } },
    };
}

struct CliTally : Tally {
    int otherStatuses = 0;
    int nextRunsFailed = 0;
};

} // namespace

class TestCliFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void faultsInjected_data();
    void faultsInjected();

private:
    // A fresh copy of the CA in `folder`, with OpenSSL taken from `stub`.
    void copyCa(const TestFolder& folder, const OpenSslStub& stub) const;
    QStringList argumentsOf(const Operation& operation) const;
    // How many calls of each kind the operation's OpenSSL run makes.
    QMap<QString, int> countCalls(const Operation& operation) const;
    void runPoint(const Operation& operation, const QString& syscall, int when, CliTally& tally) const;

    TestFolder m_template { TestFolder::Content::Supplied };
    int m_step = 1;
};

void TestCliFaults::initTestCase()
{
    if (OpenSslStub::strace().isEmpty())
        QSKIP("strace is not installed");
    m_step = FaultCampaign::step();
    makeCa(m_template);
}

void TestCliFaults::copyCa(const TestFolder& folder, const OpenSslStub& stub) const
{
    copyFolder(m_template.root(), folder.root());
    folder.write(QStringLiteral("configurations/openssl.conf"), "openssl_root = " + stub.root().toUtf8() + '\n');
}

QStringList TestCliFaults::argumentsOf(const Operation& operation) const
{
    // The request made for the window is taken from the template, as a file from elsewhere.
    return QStringList(operation.arguments)
        .replaceInStrings(QStringLiteral("@request"), m_template.path(QStringLiteral("temporary/req.pem")));
}

QMap<QString, int> TestCliFaults::countCalls(const Operation& operation) const
{
    OpenSslStub stub;
    const TestFolder folder(TestFolder::Content::Empty);
    copyCa(folder, stub);
    const QString trace = stub.root() + QStringLiteral("/trace");
    stub.runUnderStrace(operation.changingCall, tracingOptions(trace));
    const Run run = cli(folder.root(), argumentsOf(operation));
    // The last OpenSSL run of each operation changes the CA.
    if (run.status != 0 || stub.calls().size() != operation.changingCall + 1
        || stub.calls().constLast().arguments.value(0) != "ca")
        qFatal("%s does not succeed without faults in one openssl ca run: %d\n%s", qPrintable(operation.name),
            run.status, qPrintable(run.errors));
    return callsIn(trace);
}

void TestCliFaults::runPoint(const Operation& operation, const QString& syscall, int when, CliTally& tally) const
{
    const bool kill = kills(syscall);
    OpenSslStub stub;
    QTemporaryDir crashes;
    const QString crashCopy = crashes.path() + QStringLiteral("/folder");
    const TestFolder folder(TestFolder::Content::Empty);
    copyCa(folder, stub);
    const QStringList fault = faultOptions(syscall, when);
    stub.runUnderStrace(operation.changingCall, fault, kill ? crashCopy : QString());
    const QString where = QStringLiteral("%1, %2").arg(operation.name, fault.last());

    const State before = State::of(folder.root());
    const Run run = cli(folder.root(), argumentsOf(operation));
    const bool success = run.status == 0;
    if (!success && run.status != 1)
        tally.note(tally.otherStatuses, where, QStringLiteral("exit status %1: %2").arg(run.status).arg(run.errors));
    tally.judgeEnd(where, syscall, before, before, folder.root(), success,
        success && operation.madeWhole(folder.root(), run.output), stub.exitStatus(operation.changingCall),
        run.errors);
    const Run next = newList(folder.root());
    if (next.status != 0 || !listWhole(folder.root()))
        tally.note(tally.nextRunsFailed, where, QStringLiteral("the next crl failed: ") + next.errors);
    tally.judgeNextStart(where, before, folder.root(), saidRepairs(next));

    // tessaro-cli crashed with OpenSSL: its next run finds the copy as the crash left it.
    if (kill && QFileInfo::exists(crashCopy)) {
        const Run repair = newList(crashCopy);
        tally.judgeCrash(where, before, crashCopy, saidRepairs(repair) && repair.status == 0 && listWhole(crashCopy),
            QStringLiteral("exit status %1: %2").arg(repair.status).arg(repair.errors), true);
    }
}

void TestCliFaults::faultsInjected_data()
{
    QTest::addColumn<int>("operation");
    const QList<Operation> all = operations();
    for (int i = 0; i < all.size(); ++i)
        QTest::newRow(qPrintable(all.at(i).name)) << i;
}

void TestCliFaults::faultsInjected()
{
    QFETCH(int, operation);
    const Operation op = operations().at(operation);
    CliTally tally;
    const QMap<QString, int> counts = countCalls(op);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        for (const int when : points(it.key(), it.value(), m_step))
            runPoint(op, it.key(), when, tally);
    qInfo("%s; exit statuses other than 0 and 1: %d; next commands that failed: %d",
        qPrintable(tally.summary(op.name, m_step, QStringLiteral("tessaro-cli"), QStringLiteral("a next run"))),
        tally.otherStatuses, tally.nextRunsFailed);
    QVERIFY2(tally.examples.isEmpty(), qPrintable(tally.examples.join(QLatin1Char('\n'))));
    QVERIFY(tally.points > 0);
}

QTEST_GUILESS_MAIN(TestCliFaults)
#include "tst_clifaults.moc"
