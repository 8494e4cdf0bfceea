// Child process runs: argument lists, standard input, time limit, one run at a time.
#include "core/Session.h"
#include "core/openssl/OpenSsl.h"
#include "core/openssl/Process.h"
#include "support/TestFolder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>

namespace {
// A stand-in program that records what it was given.
const QByteArray recorder = "#!/bin/sh\n"
                            "printf '%s\\n' \"$@\" > args.txt\n"
                            "cat > stdin.txt\n"
                            "env > env.txt\n"
                            "ps -o sid= -p $$ | tr -d ' ' > sid.txt\n"
                            "echo $$ > pid.txt\n"
                            "echo out\n"
                            "echo err >&2\n"
                            "exit 3\n";

// Writes the script, makes it readable, writable and executable by the owner only, and returns its
// full path for use as ProcessRequest::program.
QString makeProgram(const TestFolder& folder, const QString& name, const QByteArray& script)
{
    folder.write(name, script);
    QFile::setPermissions(folder.path(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder.path(name);
}
} // namespace

class TestProcess : public QObject {
    Q_OBJECT

private slots:
    void runsWithArgumentsInputAndWorkingFolder();
    void programThatCannotStart();
    void childOutlastingTheLimitIsKilled();
    void standardInputIsAlwaysClosed();
    void secondRunWhilePendingIsRefused();
    void passwordTravelsOnlyOnStandardInput();
    void waitSecondsHandlesEvents();
};

void TestProcess::runsWithArgumentsInputAndWorkingFolder()
{
    TestFolder folder(TestFolder::Content::Empty);
    ProcessRequest request;
    request.program = makeProgram(folder, QStringLiteral("bin/recorder"), recorder);
    // The blank inside "a b" and the empty string each arrive as one argument (args.txt holds an
    // empty line for the empty one), so no shell splits or drops them.
    request.arguments = { QStringLiteral("ca"), QStringLiteral("a b"), QStringLiteral(""), QStringLiteral("-x") };
    request.workingDirectory = folder.root();
    request.input = "line one\n";
    const ProcessResult result = Process::run(request);

    QVERIFY(result.started);
    QVERIFY(!result.timedOut);
    // The script exits with 3, so the run started and finished in time but does not count as
    // succeeded.
    QCOMPARE(result.exitCode, 3);
    QVERIFY(!result.succeeded());
    QCOMPARE(result.output, QByteArray("out\n"));
    QCOMPARE(result.errorOutput, QStringLiteral("err\n"));
    // failureDetail gives the error output without its trailing newline.
    QCOMPARE(result.failureDetail(), QStringLiteral("err"));
    QCOMPARE(folder.read(QStringLiteral("args.txt")), QByteArray("ca\na b\n\n-x\n"));
    QCOMPARE(folder.read(QStringLiteral("stdin.txt")), QByteArray("line one\n"));
    // LC_ALL=C is set in the child's environment.
    QVERIFY(folder.read(QStringLiteral("env.txt")).split('\n').contains("LC_ALL=C"));
    // The child leads a session of its own, so it has no controlling terminal to prompt on.
    QCOMPARE(folder.read(QStringLiteral("sid.txt")).trimmed(), folder.read(QStringLiteral("pid.txt")).trimmed());
    // Once run returns, the single-run guard is released.
    QVERIFY(!Process::isBusy());
}

void TestProcess::programThatCannotStart()
{
    TestFolder folder(TestFolder::Content::Empty);
    ProcessRequest request;
    request.program = folder.path(QStringLiteral("no/such/openssl"));
    request.workingDirectory = folder.root();
    // Program points at a path that does not exist, so the start fails.
    const ProcessResult result = Process::run(request);
    QVERIFY(!result.started);
    QVERIFY(!result.succeeded());
    // The failure detail names the program path it could not start.
    QVERIFY(result.failureDetail().contains(request.program));
    QVERIFY(!Process::isBusy());
}

void TestProcess::childOutlastingTheLimitIsKilled()
{
    TestFolder folder(TestFolder::Content::Empty);
    ProcessRequest request;
    request.program = makeProgram(folder, QStringLiteral("sleeper"), "#!/bin/sh\nexec sleep 30\n");
    request.workingDirectory = folder.root();
    request.timeLimit = std::chrono::milliseconds(300);
    QElapsedTimer clock;
    clock.start();
    const ProcessResult result = Process::run(request);
    // The sleeper would take 30 s, so finishing well under 20 s shows the child was stopped at the
    // limit, not waited for.
    QVERIFY(clock.elapsed() < 20000);
    QVERIFY(result.started);
    QVERIFY(result.timedOut);
    QVERIFY(!result.succeeded());
    QVERIFY(result.failureDetail().startsWith(QStringLiteral("OpenSSL did not finish in time and was stopped.")));
}

void TestProcess::standardInputIsAlwaysClosed()
{
    TestFolder folder(TestFolder::Content::Empty);
    ProcessRequest request;
    // cat reads until end of input; with no input given, the run ends only if standard input is
    // closed, otherwise it would hang until the 20 s limit.
    request.program = makeProgram(folder, QStringLiteral("reader"), "#!/bin/sh\ncat; read x; echo done\n");
    request.workingDirectory = folder.root();
    request.timeLimit = std::chrono::seconds(20);
    const ProcessResult result = Process::run(request);
    QVERIFY(result.succeeded());
    QVERIFY(!result.timedOut);
    QCOMPARE(result.output, QByteArray("done\n"));
}

void TestProcess::secondRunWhilePendingIsRefused()
{
    TestFolder folder(TestFolder::Content::Empty);
    ProcessRequest first;
    first.program = makeProgram(folder, QStringLiteral("slow"), "#!/bin/sh\nsleep 1\n");
    first.workingDirectory = folder.root();
    ProcessResult second;
    bool pendingSeen = false;
    bool eventsHandled = false;
    // The timer fires while the first run is still waiting, which needs run to handle events.
    // Inside it, isBusy is true and the second run is refused without starting.
    QTimer::singleShot(100, [&] {
        eventsHandled = true;
        pendingSeen = Process::isBusy();
        second = Process::run(first);
    });
    const ProcessResult result = Process::run(first);
    QVERIFY(result.succeeded());
    QVERIFY(eventsHandled);
    QVERIFY(pendingSeen);
    QVERIFY(!second.started);
    QCOMPARE(second.failureDetail(), QStringLiteral("Another OpenSSL run is still in progress."));
}

void TestProcess::passwordTravelsOnlyOnStandardInput()
{
    TestFolder folder(TestFolder::Content::Empty);
    Session session(folder.root());
    session.openSslProgram = makeProgram(folder, QStringLiteral("bin/openssl"), recorder);
    const QString canary = QStringLiteral("canary pass 7f3e");
    // passwordInput turns the password into standard input for the child; stdin.txt shows it
    // arrives with one trailing newline.
    OpenSsl::run(session, { QStringLiteral("ca"), QStringLiteral("-passin"), QStringLiteral("stdin") },
        OpenSsl::passwordInput(canary));
    QCOMPARE(folder.read(QStringLiteral("stdin.txt")), canary.toUtf8() + '\n');
    // The password is checked for in the arguments and the environment the recorder saved.
    QVERIFY(!folder.read(QStringLiteral("args.txt")).contains("canary"));
    QVERIFY(!folder.read(QStringLiteral("env.txt")).contains("canary"));
    // OpenSSL is kept away from the system's trusted certificates, which no run needs.
    const QList<QByteArray> environment = folder.read(QStringLiteral("env.txt")).split('\n');
    QVERIFY(environment.contains("SSL_CERT_FILE=/dev/null"));
    QVERIFY(environment.contains("SSL_CERT_DIR=/dev/null"));
}

void TestProcess::waitSecondsHandlesEvents()
{
    bool fired = false;
    QTimer::singleShot(10, [&] { fired = true; });
    // A zero-second wait returns before the 10 ms timer is due, so it does not fire.
    Process::waitSeconds(0);
    QVERIFY(!fired);
    QElapsedTimer clock;
    clock.start();
    Process::waitSeconds(1);
    QVERIFY(fired);
    // The 990 ms bound allows for small timer imprecision in a one-second wait.
    QVERIFY(clock.elapsed() >= 990);
}

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
