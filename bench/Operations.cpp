/*
 * Builds the benchmark's operations, each pairing a step of the program with a bare command that
 * does the same work, plus a bound on their ratio. The tessaro functions drive the real main
 * window or the command-line program and time only the step itself with the Stopwatch they are
 * given. They return false when the step cannot run in this build and stop the benchmark when the
 * outcome is wrong. The bare functions run openssl or grep through BareCommand in the CA folder.
 * The lambdas keep references to the window, the CA and the revocation counter, so those must
 * outlive the returned Operation.
 */
#include "support/Controls.h"
#include "Operations.h"

#include "BenchWindow.h"
#include "Stopwatch.h"
#include "SyntheticCa.h"
#include "gui/PasswordDialog.h"
#include "core/openssl/OpenSsl.h"
#include "core/operations/Revocation.h"
#include "gui/RevokeDialog.h"
#include "core/database/CertificateListModel.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace Operations {

namespace {

// The bare commands get the same password input that OpenSsl feeds to -passin stdin.
QByteArray passwordLine() { return OpenSsl::passwordInput(SyntheticCa::password()); }

BareCommand bareOpenSsl(const SyntheticCa& ca, const QStringList& arguments, const QByteArray& input = passwordLine())
{
    // The working directory is the CA root, so relative paths such as configurations/ and
    // temporary/ in the arguments resolve there.
    return BareCommand(systemOpenSsl(), arguments, ca.folder().root(), input);
}

std::function<BareCommand::Result()> checked(const BareCommand& command, int expectedExit = 0)
{
    // The command is copied into the lambda, so the returned function owns it. Any exit code other
    // than expectedExit stops the benchmark.
    return [command, expectedExit] {
        const BareCommand::Result result = command.run();
        if (result.exitCode != expectedExit)
            qFatal("%s ended with exit code %d", qPrintable(command.commandLine()), result.exitCode);
        return result;
    };
}

std::function<double()> idleLoopBeside(const BareCommand& command)
{
    return [command] {
        Stopwatch stopwatch;
        // Here the figure returned is the stopwatch's longest gap while the event loop turns
        // beside the command, not the time of the run.
        if (command.runBesideEventLoop(stopwatch).exitCode != 0)
            qFatal("%s failed", qPrintable(command.commandLine()));
        return stopwatch.longestGap();
    };
}

// The same grep a user would type, on the same file, in the C locale (its fastest).
std::function<BareCommand::Result()> grepCount(const SyntheticCa& ca, const QString& text)
{
    // The lookup runs once per process. If grep is not on PATH, the path is empty and spawn stops
    // the benchmark.
    static const QString grep = QStandardPaths::findExecutable(QStringLiteral("grep"));
    const BareCommand command(grep, { QStringLiteral("-ci"), text, QStringLiteral("index.txt") }, ca.folder().root());
    return [command] {
        const BareCommand::Result result = command.run();
        // grep exits 0 when lines match, 1 when none do and higher on error. Both 0 and 1 pass,
        // because the searched text may be absent.
        if (result.exitCode < 0 || result.exitCode > 1)
            qFatal("%s failed", qPrintable(command.commandLine()));
        return result;
    };
}

// The bare issuance as Tessaro's issuance runs it: the pending request, the certificate to
// temporary/cert.cer. The database allows repeated subjects, so the one request serves every run.
BareCommand bareIssuance(const SyntheticCa& ca)
{
    // openssl ca takes every argument after -infiles as a request file, so -infiles must stay
    // last.
    return bareOpenSsl(ca,
        { QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-utf8"), QStringLiteral("-passin"),
            QStringLiteral("stdin"), QStringLiteral("-days"), QStringLiteral("365"), QStringLiteral("-config"),
            QStringLiteral("configurations/openssl_base.conf"), QStringLiteral("-msie_hack"), QStringLiteral("-out"),
            QStringLiteral("temporary/cert.cer"), QStringLiteral("-infiles"), QStringLiteral("temporary/req.pem") });
}

// tessaro-cli as the build made it; empty when the build has no such program (its rows are pending).
QString commandLineProgram()
{
#ifdef TESSARO_BENCH_CLI
    // The path comes from the build as a macro.
    return QStringLiteral(TESSARO_BENCH_CLI);
#else
    return {};
#endif
}

// What a script gives tessaro-cli besides its command: the password file (the CA key password on its
// first line) and, for issuance, a copy of the pending request, both in a folder of their own outside
// the working folder. Made once, before the timed runs.
struct CommandLineFiles {
    explicit CommandLineFiles(const SyntheticCa& ca)
    {
        // The QTemporaryDir removes its folder when destroyed, so the owner must keep it alive as
        // long as the lambdas use the files.
        if (!folder.isValid())
            qFatal("cannot create a temporary folder: %s", qPrintable(folder.errorString()));
        // The password file holds the password followed by a newline.
        write(passwordFile(), SyntheticCa::password().toUtf8() + '\n');
        write(requestFile(), ca.folder().read(QStringLiteral("temporary/req.pem")));
    }
    QString passwordFile() const { return folder.filePath(QStringLiteral("ca-password")); }
    QString requestFile() const { return folder.filePath(QStringLiteral("request.csr")); }

    QTemporaryDir folder;

private:
    static void write(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        // A short write stops the benchmark rather than leaving a partial file.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(path));
    }
};

// One run of tessaro-cli on the CA: its options, then the command's words. The locale is a UTF-8 one,
// as a user's shell has it (Qt would otherwise warn and switch to one); tessaro-cli gives OpenSSL the
// C locale itself, as the bare command has it.
BareCommand commandLine(const SyntheticCa& ca, const CommandLineFiles& files, const QStringList& command)
{
    // The options come first and the command words after them. No input is given, since the
    // password comes from the file.
    return BareCommand(commandLineProgram(),
        QStringList { QStringLiteral("--workdir"), ca.folder().root(), QStringLiteral("--password-file"),
            files.passwordFile() }
            + command,
        ca.folder().root(), {}, "C.UTF-8");
}

// Runs tessaro-cli, records its time in the stopwatch and stops the benchmark unless it ended with 0
// and printed `expectedOutput` (its standard output, trimmed).
void runCommandLine(const BareCommand& command, Stopwatch& stopwatch, const QByteArray& expectedOutput)
{
    // Output is kept so the printed text can be checked. The seconds recorded run from spawn to
    // reap, and reading the files comes after them.
    const BareCommand::Result result = command.run(BareCommand::Output::Kept);
    stopwatch.record(result.seconds);
    if (result.exitCode != 0 || result.standardOutput.trimmed() != expectedOutput)
        qFatal("%s ended with exit code %d and printed \"%s\": %s", qPrintable(command.commandLine()),
            result.exitCode, result.standardOutput.trimmed().constData(), result.standardError.constData());
}

template<class W> W* visibleWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // qobject_cast finds only widgets of type W. The first visible one is returned, or null
        // when there is none.
        if (auto* window = qobject_cast<W*>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

// Windows closed with WA_DeleteOnClose are deleted now, between runs.
void deleteClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The bare command of the pair before changed the database: a window follows such a change by
// itself (its watcher reloads the list), long before a user clicks again. The list is brought up to
// date outside the time measured, so that the click meets the window as a user would.
void showCurrentDatabase(BenchWindow& window) { window.main.reloadCertificateList(); }

} // namespace

Operation detection(BenchWindow& window, const SyntheticCa& ca)
{
    Operation operation;
    operation.goal = QStringLiteral("1");
    operation.name = QStringLiteral("OpenSSL run, start to end handled");
    operation.bareName = QStringLiteral("openssl ca -gencrl");
    // Only the OpenSsl::run call is timed. Either the run succeeds or the benchmark stops, so the
    // function always returns true.
    operation.tessaro = [&window](Stopwatch& stopwatch) {
        stopwatch.start();
        const ProcessResult result
            = OpenSsl::run(window.session, Revocation::newListArguments(), passwordLine());
        stopwatch.stop();
        if (!result.succeeded())
            qFatal("the run failed: %s", qPrintable(result.failureDetail()));
        return true;
    };
    const BareCommand bare = bareOpenSsl(ca, Revocation::newListArguments());
    operation.bare = checked(bare);
    operation.bound = 1.10;
    // Only this operation and keyGeneration set pureRun and idleLoopBesideBare.
    operation.pureRun = true;
    operation.idleLoopBesideBare = idleLoopBeside(bare);
    return operation;
}

Operation issuance(BenchWindow& window, const SyntheticCa& ca)
{
    Operation operation;
    operation.goal = QStringLiteral("2");
    operation.name = QStringLiteral("Issuance, click to message");
    operation.bareName = QStringLiteral("openssl ca (issue)");
    operation.tessaro = [&window, &ca](Stopwatch& stopwatch) {
        // serial.txt holds the serial OpenSSL will give the next certificate, which the message is
        // expected to name. It is read before the click changes it.
        const QByteArray serialBefore = ca.folder().read(QStringLiteral("serial.txt"));
        showCurrentDatabase(window);
        // The count of boxes before the click shows afterwards whether the handler showed anything
        // at all.
        const qsizetype shownBefore = window.toolkit.shown().size();
        control<QComboBox>(window.main, "typeBox")->setCurrentText(QStringLiteral("Server"));
        // The answer is queued before the click, so the input box the handler opens is answered
        // without a pause.
        window.toolkit.answerInput(QStringLiteral("365")); // "Certificate life (in days):"
        stopwatch.start();
        window.main.issueCertificate();
        // repaint draws at once, so the drawing is included in the time instead of waiting for a
        // later event.
        window.main.repaint();
        stopwatch.stop();
        if (window.toolkit.shown().size() == shownBefore) {
            // The handler is not built yet: take the unused answer back out of the script.
            window.toolkit.inputBox({}, {});
            window.toolkit.clearShown();
            return false;
        }
        // The serial is trimmed to drop the file's trailing newline.
        const QString serial = QString::fromLatin1(serialBefore.trimmed());
        window.expectMessage(QStringLiteral("A new certificate has been created (serial n. %1).").arg(serial));
        return true;
    };
    // Each bare run also issues a certificate, so the database grows on both sides.
    operation.bare = checked(bareIssuance(ca));
    operation.bound = 1.5;
    return operation;
}

Operation refresh(BenchWindow& window, const SyntheticCa& ca, double bound)
{
    Operation operation;
    operation.goal = QStringLiteral("3");
    operation.name = QStringLiteral("List refresh and repaint");
    operation.bareName = QStringLiteral("openssl ca -gencrl");
    operation.tessaro = [&window, &ca](Stopwatch& stopwatch) {
        stopwatch.start();
        window.main.reloadCertificateList();
        window.main.repaint();
        stopwatch.stop();
        // The check only requires at least ca.lines() rows, so rows added by other operations are
        // accepted.
        if (window.main.certificates().count() < ca.lines())
            qFatal("the list shows %d rows, not %d", window.main.certificates().count(), ca.lines());
        return true;
    };
    operation.bare = checked(bareOpenSsl(ca, Revocation::newListArguments()));
    operation.bound = bound;
    return operation;
}

Operation firstDisplay(const SyntheticCa& ca, double bound)
{
    Operation operation;
    operation.goal = QStringLiteral("3");
    operation.name = QStringLiteral("Start-up to first display");
    operation.bareName = QStringLiteral("openssl ca -gencrl");
    operation.tessaro = [&ca](Stopwatch& stopwatch) {
        // A fresh session and toolkit are made for each run, so nothing from the shared window is
        // reused.
        Session session(ca.folder().root());
        BenchToolkit toolkit;
        stopwatch.start();
        auto main = std::make_unique<MainWindow>(toolkit, session);
        main->resize(900, 700);
        main->start(); // a CA key exists: the password window opens
        PasswordDialog* pass = visibleWindow<PasswordDialog>();
        if (!pass)
            qFatal("the password window did not open");
        control<QLineEdit>(pass, "passwordBox")->setText(SyntheticCa::password());
        pass->confirm();
        main->repaint();
        stopwatch.stop();
        // A start-up that showed any message box counts as a failure.
        if (!main->isVisible() || main->certificates().count() < ca.lines() || !toolkit.shown().isEmpty())
            qFatal("start-up did not show the list");
        // The window is destroyed and the deferred deletes are flushed after the stopwatch stops,
        // so earlier windows do not pile up across runs.
        main.reset();
        deleteClosedWindows();
        return true;
    };
    operation.bare = checked(bareOpenSsl(ca, Revocation::newListArguments()));
    operation.bound = bound;
    return operation;
}

Operation searchWithoutMatch(BenchWindow& window, const SyntheticCa& ca)
{
    Operation operation;
    operation.goal = QStringLiteral("5");
    operation.name = QStringLiteral("Search through every row, no find");
    operation.bareName = QStringLiteral("grep -ci");
    operation.tessaro = [&window](Stopwatch& stopwatch) {
        window.toolkit.answerInput(SyntheticCa::absentText());
        stopwatch.start();
        window.main.findCertificate();
        stopwatch.stop();
        window.expectMessage(QStringLiteral("Certificate not found !"));
        // The recorded boxes are cleared, so the next check starts from none.
        window.toolkit.clearShown();
        return true;
    };
    operation.bare = grepCount(ca, SyntheticCa::absentText());
    operation.bound = 2.0;
    return operation;
}

Operation searchStep(BenchWindow& window, const SyntheticCa& ca)
{
    Operation operation;
    operation.goal = QStringLiteral("5");
    operation.name = QStringLiteral("Search, one find to the next");
    operation.bareName = QStringLiteral("grep -ci");
    operation.tessaro = [&window, &ca](Stopwatch& stopwatch) {
        window.toolkit.answerInput(SyntheticCa::markerText());
        // The three answers are queued in the order the boxes come: the text to find, No at the
        // first match and Yes at the second.
        window.toolkit.answerButton(MsgBox::No); // the first padded row: go on
        window.toolkit.answerButton(MsgBox::Yes); // the last row: stop
        int finds = 0;
        // onMessage fires as each box appears, before it is answered. The time between the first
        // and second box is therefore the step from one find to the next.
        window.toolkit.onMessage = [&](const QString&) {
            if (++finds == 1)
                stopwatch.start();
            else if (finds == 2)
                stopwatch.stop();
        };
        window.main.findCertificate();
        // The callback captures finds and stopwatch by reference, so it must be cleared before
        // they go out of scope.
        window.toolkit.onMessage = nullptr;
        // The second find must land on the last row, index ca.lines() - 1.
        if (finds != 2 || control<QListView>(window.main, "certificateList")->currentIndex().row() != ca.lines() - 1)
            qFatal("the search did not find the two marked rows");
        window.toolkit.clearShown();
        return true;
    };
    operation.bare = grepCount(ca, SyntheticCa::markerText());
    operation.bound = 2.0;
    return operation;
}

Operation revocation(BenchWindow& window, const SyntheticCa& ca, int& nextCertificate)
{
    Operation operation;
    operation.name = QStringLiteral("Revocation, click to message");
    operation.bareName = QStringLiteral("openssl ca -revoke");
    operation.tessaro = [&window, &ca, &nextCertificate](Stopwatch& stopwatch) {
        // The program and bare runs share nextCertificate, so each run revokes a different
        // certificate. The same number is used as the list row and as the index into realSerials,
        // so the list's order must match realSerials.
        const int row = nextCertificate++;
        if (row >= ca.realSerials().size())
            qFatal("no certificate left to revoke");
        // The list is reloaded first, so the row numbers reflect the revocation the last bare run
        // made.
        showCurrentDatabase(window);
        window.main.certificateListController().selectRow(row);
        window.main.revokeSelected(); // "Revoke a certificate": opens the revoke window
        RevokeDialog* revoke = visibleWindow<RevokeDialog>();
        if (!revoke)
            qFatal("the revoke window did not open");
        // Timing starts only once the revoke window is open, so it covers the confirmation up to
        // the message.
        stopwatch.start();
        revoke->revoke();
        window.main.repaint();
        stopwatch.stop();
        window.expectMessage(QStringLiteral("Certificate n. %1 revoked.").arg(ca.realSerials().at(row)));
        window.toolkit.clearShown();
        deleteClosedWindows();
        return true;
    };
    operation.bare = [&ca, &nextCertificate] {
        const int row = nextCertificate++;
        if (row >= ca.realSerials().size())
            qFatal("no certificate left to revoke");
        // A new command is built on each run because the serial changes; the timed stretch is
        // still only the run inside checked.
        return checked(bareOpenSsl(
            ca, Revocation::revokeArguments(ca.realSerials().at(row), QStringLiteral("unspecified"))))();
    };
    operation.bound = 1.5;
    return operation;
}

Operation revocationList(BenchWindow& window, const SyntheticCa& ca)
{
    Operation operation;
    operation.name = QStringLiteral("New CRL, click to message");
    operation.bareName = QStringLiteral("openssl ca -gencrl");
    operation.tessaro = [&window](Stopwatch& stopwatch) {
        stopwatch.start();
        window.main.issueRevocationList();
        stopwatch.stop();
        window.expectMessage(QStringLiteral("A new CRL has been created."));
        window.toolkit.clearShown();
        return true;
    };
    operation.bare = checked(bareOpenSsl(ca, Revocation::newListArguments()));
    operation.bound = 1.5;
    return operation;
}

Operation commandLineIssuance(const SyntheticCa& ca, double bound)
{
    Operation operation;
    operation.goal = QStringLiteral("CLI");
    operation.name = QStringLiteral("tessaro-cli issue, spawn to exit");
    operation.bareName = QStringLiteral("openssl ca (issue)");
    // The shared pointer keeps the temporary folder alive as long as any copy of the lambda. The
    // files are written once, when the operation is built.
    const auto files = std::make_shared<const CommandLineFiles>(ca);
    // The issue command does not change between runs, so it is built once.
    const BareCommand issue = commandLine(ca, *files,
        { QStringLiteral("issue"), QStringLiteral("--type"), QStringLiteral("server"), QStringLiteral("--csr"),
            files->requestFile(), QStringLiteral("--days"), QStringLiteral("365") });
    operation.tessaro = [&ca, files, issue](Stopwatch& stopwatch) {
        // Returning false leaves the row pending when the build has no command-line program.
        if (commandLineProgram().isEmpty())
            return false;
        // tessaro-cli prints the serial OpenSSL certifies with: the one serial.txt holds now.
        runCommandLine(issue, stopwatch, ca.folder().read(QStringLiteral("serial.txt")).trimmed());
        return true;
    };
    operation.bare = checked(bareIssuance(ca));
    operation.bound = bound;
    // Only the two command-line operations set ownProcess.
    operation.ownProcess = true;
    return operation;
}

Operation commandLineRevocation(const SyntheticCa& ca, int& nextCertificate, double bound)
{
    Operation operation;
    operation.goal = QStringLiteral("CLI");
    operation.name = QStringLiteral("tessaro-cli revoke, spawn to exit");
    operation.bareName = QStringLiteral("openssl ca -revoke");
    const auto files = std::make_shared<const CommandLineFiles>(ca);
    operation.tessaro = [&ca, &nextCertificate, files](Stopwatch& stopwatch) {
        if (commandLineProgram().isEmpty())
            return false;
        const int row = nextCertificate++;
        if (row >= ca.realSerials().size())
            qFatal("no certificate left to revoke");
        // The serial changes on each run, so the command is built inside the run. A successful
        // revoke is expected to print nothing.
        runCommandLine(commandLine(ca, *files, { QStringLiteral("revoke"), ca.realSerials().at(row) }), stopwatch, {});
        return true;
    };
    operation.bare = [&ca, &nextCertificate] {
        const int row = nextCertificate++;
        if (row >= ca.realSerials().size())
            qFatal("no certificate left to revoke");
        return checked(bareOpenSsl(
            ca, Revocation::revokeArguments(ca.realSerials().at(row), QStringLiteral("unspecified"))))();
    };
    operation.bound = bound;
    operation.ownProcess = true;
    return operation;
}

Operation keyGeneration(BenchWindow& window, const SyntheticCa& ca)
{
    const QStringList arguments { QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("RSA"),
        QStringLiteral("-pkeyopt"), QStringLiteral("rsa_keygen_bits:4096"), QStringLiteral("-out"),
        QStringLiteral("temporary/bench-4096.pem") };
    Operation operation;
    operation.goal = QStringLiteral("6");
    operation.name = QStringLiteral("RSA 4096 key through OpenSsl::run");
    operation.bareName = QStringLiteral("openssl genpkey");
    operation.tessaro = [&window, arguments](Stopwatch& stopwatch) {
        stopwatch.start();
        const ProcessResult result = OpenSsl::run(window.session, arguments);
        stopwatch.stop();
        if (!result.succeeded())
            qFatal("the key generation failed: %s", qPrintable(result.failureDetail()));
        return true;
    };
    // Key generation needs no password, so the bare run gets no input.
    const BareCommand bare = bareOpenSsl(ca, arguments, {});
    operation.bare = checked(bare);
    operation.pureRun = true;
    operation.idleLoopBesideBare = idleLoopBeside(bare);
    return operation;
}

} // namespace Operations
