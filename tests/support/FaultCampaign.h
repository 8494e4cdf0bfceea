#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

class TestFolder;

// What the fault campaigns share, through the windows (tests/gui/tst_faults.cpp) and through
// tessaro-cli (tests/cli/tst_clifaults.cpp): the CA every point starts from, the points at which a
// fault is injected into OpenSSL (with OpenSslStub::runUnderStrace), and how what each point left is
// judged.
namespace FaultCampaign {

inline const QString caPassword = QStringLiteral("ca secret");

// A CA with a valid certificate (01), a revoked one (02) and a current list, with keys of 1024 bits
// (quick to make); a new request pending, its key of 2048 bits as today's clients want it (temporary/key.pem, temporary/req.pem, subject
// /C=GB/O=Company Name/CN=three.example.com). Returns the private key of certificate 02, the last
// one issued.
QByteArray makeCa(const TestFolder& folder);
// Copies everything in the folder `from` into the folder `to`, as it is (cp -a).
void copyFolder(const QString& from, const QString& to);

// TESSARO_FAULT_STEP: every how many points of each kind a fault is injected; 8 when unset.
int step();

// The strace options that record the write, openat and rename calls of a run into the file `trace`,
// and how many calls of each kind the trace holds.
QStringList tracingOptions(const QString& trace);
QMap<QString, int> callsIn(const QString& trace);

// The strace options that inject the fault of a `syscall`: SIGKILL at its `when`th call for a rename,
// ENOSPC at its `when`th call for any other. The last option names the fault.
QStringList faultOptions(const QString& syscall, int when);
bool kills(const QString& syscall);
// The calls a fault is injected at, of `count` calls of `syscall`: every `step`th, the last one, and
// every rename.
QList<int> points(const QString& syscall, int count, int step);

// The bytes of a file, "<absent>" when it cannot be read.
QByteArray readFile(const QString& path);
// Whether `file` of `folder` is not empty and OpenSSL's `command` (x509, crl, pkey, pkcs12) reads it,
// with `password` when one is given.
bool reads(const QString& folder, const char* command, const QString& file, const QString& password = {});
// The serial numbers of index.txt's lines; all are lost when it cannot be read.
QSet<QByteArray> serialsOf(const QString& folder);

// What a failed operation must leave as it found it: the CA's files, the certificates, the current list.
struct State {
    QMap<QString, QByteArray>
        files; // index.txt, its attributes, serial.txt, the CA key and certificate, certificates/*
    QByteArray currentList;
    QSet<QByteArray> serials;

    static State of(const QString& folder);
};

// Index lines that were there before and are gone, and certificates in certificates/ without a line.
int recordsLost(const State& before, const QString& folder);
// Whether the CA stands as before. The current list may have moved to the archive, as a refused list
// leaves it; with `listRenewed` (a new list was issued since), it may also have been replaced.
bool asBefore(const State& before, const QString& folder, bool listRenewed = false);
// What a run that ended left behind: a backup, OpenSSL's new versions, work files, an operation lock.
QStringList leftovers(const QString& folder);

// What was found over the points of one operation.
struct Tally {
    int points = 0;
    QMap<QString, int> perKind;
    int killedWithProgram = 0; // kills that also stopped the program that ran OpenSSL
    int lost = 0;
    int successOnBadOutput = 0;
    int changedAfterFailure = 0;
    int leftBehind = 0;
    int repairsAfterAnEnd = 0;
    int unrepairedCrashes = 0;
    int caughtAfterOpenSslSuccess = 0; // OpenSSL ended with 0, yet its work was not whole
    int journalProblems = 0; // a journal that does not verify, or whose last entry is not the outcome

    QStringList examples; // the first faults found, for the failure message

    // Counts a fault found at the point `where`.
    void note(int& counter, const QString& where, const QString& what);

    // An operation ran with the fault `where` of `syscall` and ended: `success` whether it said so,
    // `whole` whether what a success must have made is whole, `openSslStatus` the faulted run's exit
    // status, `said` its message. `kept` holds the records that must still be there.
    void judgeEnd(const QString& where, const QString& syscall, const State& before, const State& kept,
        const QString& folder, bool success, bool whole, int openSslStatus, const QString& said);
    // The journal of `folder` verifies and its last entry has `outcome` ("done", or "failed" and
    // "refused" for a failure); when `outcome` is empty, only that it verifies.
    void judgeJournal(const QString& where, const QString& folder, const QString& outcome);
    // A next start ran on the folder that operation left; `repaired` whether it repaired anything.
    void judgeNextStart(const QString& where, const State& kept, const QString& folder, bool repaired);
    // A next start ran on the copy of the folder as a crash of the whole program at the kill left it;
    // `repaired` whether it said so, `said` what it said. Everything must be as before.
    void judgeCrash(const QString& where, const State& before, const QString& copy, bool repaired, const QString& said,
        bool listRenewed = false);

    // One line of the figures for `operation`; `program` ran OpenSSL, `nextStart` names a next start.
    QString summary(const QString& operation, int step, const QString& program, const QString& nextStart) const;
};

} // namespace FaultCampaign
