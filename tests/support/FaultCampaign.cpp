/*
 * Shared by the fault campaigns, these helpers build the starting CA, plan where strace injects
 * faults and judge what each run left behind. makeCa and copyFolder prepare a folder.
 * tracingOptions and callsIn count a run's system calls, and points and faultOptions turn those
 * counts into faulted reruns. State::of takes a snapshot before a run. After the run, the Tally
 * judge methods compare the folder with that snapshot through asBefore, recordsLost, leftovers and
 * the journal, and count each kind of problem. summary then turns the counts into one line.
 */
#include "FaultCampaign.h"

#include "TestCa.h"
#include "TestFolder.h"
#include "core/safety/CaTransaction.h"
#include "core/safety/Journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>

namespace FaultCampaign {

namespace {

// The files of the CA whose loss or change a failed operation must never cause.
const QStringList caFiles = { QStringLiteral("index.txt"), QStringLiteral("index.txt.attr"),
    QStringLiteral("serial.txt"), QStringLiteral("cacert.pem"), QStringLiteral("private/cakey.pem") };

// Only the exit code is returned; what OpenSSL wrote to standard error is collected and dropped.
int openSsl(const QString& folder, const QStringList& arguments, const QByteArray& input = {})
{
    int exitCode = -1;
    QString errors;
    runProgram(systemOpenSsl(), arguments, folder, &exitCode, input, &errors);
    return exitCode;
}

} // namespace

QByteArray makeCa(const TestFolder& folder)
{
    const QString caConf = QStringLiteral("configurations/openssl_ca.conf");
    // The key size is lowered in the configuration before the CA is made, so only keys made from
    // this file are affected. If the line is not there, the file is written back unchanged.
    folder.write(caConf, folder.read(caConf).replace("default_bits = 2048", "default_bits = 1024"));
    TestCa::create(folder, caPassword);
    TestCa::issue(folder, QStringLiteral("one.example.com"), caPassword);
    TestCa::issue(folder, QStringLiteral("two.example.com"), caPassword);
    // Read right after the second issue and before the request below writes temporary/key.pem
    // again, so this is the key of certificate 02.
    const QByteArray issuedKey = folder.read(QStringLiteral("temporary/key.pem"));
    TestCa::revoke(folder, QStringLiteral("02"), caPassword);
    TestCa::makeCrl(folder, QStringLiteral("revocationslist.crl"), caPassword);
    // -nodes leaves the pending request's key unencrypted; it and the request are the operation
    // the campaign later runs.
    const QStringList request { QStringLiteral("req"), QStringLiteral("-batch"), QStringLiteral("-config"),
        QStringLiteral("configurations/openssl_base.conf"), QStringLiteral("-new"), QStringLiteral("-nodes"),
        QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-subj"),
        QStringLiteral("/C=GB/O=Company Name/CN=three.example.com"), QStringLiteral("-keyout"),
        QStringLiteral("temporary/key.pem"), QStringLiteral("-out"), QStringLiteral("temporary/req.pem") };
    if (openSsl(folder.root(), request) != 0)
        qFatal("openssl req failed in %s", qPrintable(folder.root()));
    return issuedKey;
}

void copyFolder(const QString& from, const QString& to)
{
    int exitCode = -1;
    // "from/." copies the folder's contents, hidden files included, into `to` rather than making a
    // subfolder; -a keeps modes and times.
    runProgram(QStringLiteral("cp"), { QStringLiteral("-a"), from + QStringLiteral("/."), to }, {}, &exitCode);
    if (exitCode != 0)
        qFatal("cannot copy %s to %s", qPrintable(from), qPrintable(to));
}

int step()
{
    bool set = false;
    const int step = qEnvironmentVariableIntValue("TESSARO_FAULT_STEP", &set);
    // Unset or unparsable gives 8; a set value below 1 (e.g. "0" or "-3") gives 1.
    return set ? qMax(1, step) : 8;
}

QStringList tracingOptions(const QString& trace)
{
    return { QStringLiteral("-o"), trace, QStringLiteral("-e"),
        QStringLiteral("trace=write,openat,rename,renameat,renameat2") };
}

QMap<QString, int> callsIn(const QString& trace)
{
    QMap<QString, int> counts;
    // Counts lines such as "4242 rename(\"a\", \"b\") = 0" under rename. Lines that do not start
    // with digits, spaces, a name and "(", such as "<... resumed>" lines, are not counted.
    const QRegularExpression call(QStringLiteral("^\\d+ +(\\w+)\\("));
    for (const QByteArray& line : readFile(trace).split('\n')) {
        const QRegularExpressionMatch match = call.match(QString::fromLatin1(line));
        if (match.hasMatch())
            ++counts[match.captured(1)];
    }
    return counts;
}

bool kills(const QString& syscall)
{
    // Covers rename, renameat and renameat2.
    return syscall.startsWith(QLatin1String("rename"));
}

QStringList faultOptions(const QString& syscall, int when)
{
    // strace's `when` counts calls of that one syscall, so when=3 faults its third call only.
    const QString fault = kills(syscall) ? QStringLiteral("inject=%1:signal=KILL:when=%2").arg(syscall).arg(when)
                                         : QStringLiteral("inject=%1:error=ENOSPC:when=%2").arg(syscall).arg(when);
    return { QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-e"),
        QStringLiteral("trace=") + syscall, QStringLiteral("-e"), fault };
}

QList<int> points(const QString& syscall, int count, int step)
{
    // Renames are always faulted at every call, whatever `step` is.
    if (kills(syscall))
        step = 1;
    QList<int> whens;
    for (int when = 1; when <= count; when += step)
        whens.append(when);
    // Adds the last call when the stepping misses it. With count 20 and step 8 this gives 1, 9,
    // 17, 20; with count 17 it gives 1, 9, 17; with count 0 it gives none.
    if (count > 0 && (count - 1) % step != 0)
        whens.append(count);
    return whens;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing file and an unreadable file give the same marker, so State treats them alike.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
}

bool reads(const QString& folder, const char* command, const QString& file, const QString& password)
{
    // -noout only parses; with a password, OpenSSL reads it from standard input.
    QStringList arguments { QLatin1String(command), QStringLiteral("-in"), file, QStringLiteral("-noout") };
    if (!password.isEmpty())
        arguments << QStringLiteral("-passin") << QStringLiteral("stdin");
    // A missing or empty file returns false before OpenSSL is run. The input always ends in a
    // newline, even when no password is given.
    return QFileInfo(folder + QLatin1Char('/') + file).size() > 0
        && openSsl(folder, arguments, password.toUtf8() + '\n') == 0;
}

QSet<QByteArray> serialsOf(const QString& folder)
{
    QSet<QByteArray> serials;
    for (const QByteArray& line : readFile(folder + QStringLiteral("/index.txt")).split('\n')) {
        // index.txt has six tab-separated fields per line, the fourth being the serial. Lines with
        // another count, such as the empty last line, are skipped, so an unreadable file
        // ("<absent>") gives an empty set.
        const QByteArrayList fields = line.split('\t');
        if (fields.size() == 6)
            serials.insert(fields.at(3));
    }
    return serials;
}

State State::of(const QString& folder)
{
    State state;
    for (const QString& file : caFiles)
        state.files.insert(file, readFile(folder + QLatin1Char('/') + file));
    const QDir certificates(folder + QStringLiteral("/certificates"));
    // Hidden files count too, so a stray dot-file in certificates/ makes two states differ.
    for (const QString& name : certificates.entryList(QDir::Files | QDir::Hidden))
        state.files.insert(QStringLiteral("certificates/") + name, readFile(certificates.filePath(name)));
    // Kept apart from `files` so that asBefore can accept a list that was moved to the archive.
    state.currentList = readFile(folder + QStringLiteral("/revocationslist.crl"));
    state.serials = serialsOf(folder);
    return state;
}

int recordsLost(const State& before, const QString& folder)
{
    const QSet<QByteArray> now = serialsOf(folder);
    int lost = 0;
    for (const QByteArray& serial : before.serials)
        lost += !now.contains(serial);
    const QDir certificates(folder + QStringLiteral("/certificates"));
    // A certificate file named "02.pem" counts as lost when "02" is no longer a serial in
    // index.txt.
    for (const QString& name : certificates.entryList({ QStringLiteral("*.pem") }, QDir::Files))
        lost += !now.contains(name.chopped(4).toLatin1());
    return lost;
}

bool asBefore(const State& before, const QString& folder, bool listRenewed)
{
    const State now = State::of(folder);
    // Any difference in the CA files or certificates fails at once; an unchanged current list then
    // passes.
    if (now.files != before.files)
        return false;
    if (now.currentList == before.currentList)
        return true;
    // A list that is present but different passes only with `listRenewed`. An absent list, or a
    // renewed one, passes only if its old bytes are found in revocations/.
    if (now.currentList != "<absent>" && !listRenewed)
        return false;
    const QDir archive(folder + QStringLiteral("/revocations"));
    for (const QString& name : archive.entryList(QDir::Files))
        if (readFile(archive.filePath(name)) == before.currentList)
            return true;
    return false;
}

QStringList leftovers(const QString& folder)
{
    QStringList left;
    const QStringList names { QStringLiteral("index.txt.new"), QStringLiteral("serial.txt.new"),
        QStringLiteral("index.txt.attr.new"), QStringLiteral("private/cakey.pem.new"), QStringLiteral("cacert.pem.new"),
        CaTransaction::folderName() };
    for (const QString& name : names)
        if (QFileInfo::exists(folder + QLatin1Char('/') + name))
            left.append(name);
    // Hidden work files named .tessaro-* in temporary/ also count as leftovers.
    const QStringList workFiles = QDir(folder + QStringLiteral("/temporary"))
                                      .entryList({ QStringLiteral(".tessaro-*") }, QDir::Files | QDir::Hidden);
    for (const QString& name : workFiles)
        left.append(QStringLiteral("temporary/") + name);
    return left;
}

void Tally::note(int& counter, const QString& where, const QString& what)
{
    // Every fault is counted, but only the first ten are kept with their place for the message.
    ++counter;
    if (examples.size() < 10)
        examples.append(where + QStringLiteral(": ") + what);
}

void Tally::judgeEnd(const QString& where, const QString& syscall, const State& before, const State& kept,
    const QString& folder, bool success, bool whole, int openSslStatus, const QString& said)
{
    ++points;
    ++perKind[syscall];
    // Counts runs that report failure although OpenSSL exited 0, i.e. the work OpenSSL reported as
    // successful was found not to be whole.
    if (!success && openSslStatus == 0)
        ++caughtAfterOpenSslSuccess;
    if (success && !whole)
        note(successOnBadOutput, where, QStringLiteral("success reported on a bad output"));
    // `before` is the state the failure must have kept, while `kept` below only holds the records
    // that must survive.
    if (!success && !asBefore(before, folder))
        note(changedAfterFailure, where, QStringLiteral("failure left a change: ") + said);
    if (const QStringList left = leftovers(folder); !left.isEmpty())
        note(leftBehind, where, QStringLiteral("left after the operation: ") + left.join(QStringLiteral(", ")));
    if (const int count = recordsLost(kept, folder))
        note(lost, where, QStringLiteral("%1 records lost").arg(count));
    judgeJournal(where, folder, success ? QStringLiteral("done") : QStringLiteral("failed"));
}

void Tally::judgeJournal(const QString& where, const QString& folder, const QString& outcome)
{
    const Journal::Verification verification = Journal::verify(folder);
    // A journal that does not verify is noted once, and its last entry is not checked.
    if (!verification.whole)
        return note(journalProblems, where, QStringLiteral("the journal does not verify: ") + verification.problem);
    // An empty outcome, as judgeCrash passes, means only that the journal must verify.
    if (outcome.isEmpty())
        return;
    // A missing last entry gives an empty object, so its outcome reads as "" and is noted as a
    // mismatch.
    const QString last = Journal::lastEntry(folder).value_or(QJsonObject()).value(QStringLiteral("outcome")).toString();
    // A failure of OpenSSL's is "failed"; one caught before anything changed, "refused".
    if (last != outcome && !(outcome == QLatin1String("failed") && last == QLatin1String("refused")))
        note(journalProblems, where, QStringLiteral("the journal's last entry says %1, not %2").arg(last, outcome));
}

void Tally::judgeNextStart(const QString& where, const State& kept, const QString& folder, bool repaired)
{
    // After a normal end, any repair at the next start is counted as a problem.
    if (repaired)
        note(repairsAfterAnEnd, where, QStringLiteral("a next start repaired something"));
    if (const int count = recordsLost(kept, folder))
        note(lost, where, QStringLiteral("%1 records lost after a next start").arg(count));
}

void Tally::judgeCrash(const QString& where, const State& before, const QString& copy, bool repaired,
    const QString& said, bool listRenewed)
{
    // Every crash point is counted here, whether or not it is found wanting.
    ++killedWithProgram;
    const QStringList left = leftovers(copy);
    // Only the first failed check is named, in this order: no repair, changed CA files, leftovers.
    const QString failed = !repaired           ? QStringLiteral("no repair said")
        : !asBefore(before, copy, listRenewed) ? QStringLiteral("the CA's files changed")
        : !left.isEmpty()                      ? QStringLiteral("left ") + left.join(QStringLiteral(", "))
                                               : QString();
    if (!failed.isEmpty())
        note(unrepairedCrashes, where, QStringLiteral("not repaired after a crash (%1): %2").arg(failed, said));
    // Records are checked against `before`, since a crash has no `kept` state of its own.
    if (const int count = recordsLost(before, copy))
        note(lost, where, QStringLiteral("%1 records lost after a crash").arg(count));
    judgeJournal(where, copy, {});
}

QString Tally::summary(const QString& operation, int step, const QString& program, const QString& nextStart) const
{
    QStringList kinds;
    // QMap iterates by key, so the kinds read in order, e.g. "3 openat, 12 rename, 5 write".
    for (auto it = perKind.cbegin(); it != perKind.cend(); ++it)
        kinds.append(QStringLiteral("%1 %2").arg(it.value()).arg(it.key()));
    const QString which = step == 1 ? QStringLiteral("every point")
                                    : QStringLiteral("every %1th point, the last and every rename").arg(step);
    // The two-argument arg fills %3 and %4 at once; each later arg takes the lowest placeholder
    // still left.
    return QStringLiteral("%1: faults injected: %2 (%3; %4; %5 kills also stopped %6); records lost: %7; success "
                          "reported on an empty or unparsable output: %8; failures that left a change: %9; "
                          "leftovers: %10; repairs %11 found needed: %12; crashes not repaired: %13; OpenSSL ended "
                          "with success on work that was not whole: %14; journals that did not verify or end with the "
                          "outcome: %15")
        .arg(operation)
        .arg(points)
        .arg(kinds.join(QStringLiteral(", ")), which)
        .arg(killedWithProgram)
        .arg(program)
        .arg(lost)
        .arg(successOnBadOutput)
        .arg(changedAfterFailure)
        .arg(leftBehind)
        .arg(nextStart)
        .arg(repairsAfterAnEnd)
        .arg(unrepairedCrashes)
        .arg(caughtAfterOpenSslSuccess)
        .arg(journalProblems);
}

} // namespace FaultCampaign
