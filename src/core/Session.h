#pragma once

#include "core/WorkFolder.h"
#include "core/config/ConfTable.h"

#include <QString>

#include <chrono>

// What Tessaro keeps in memory for one run. Nothing here is ever written to disk.
struct Session {
    explicit Session(const QString& workFolderRoot = {})
        : folder(workFolderRoot)
    {
    }

    // The working folder: every file of the CA lies below it.
    WorkFolder folder;
    // The OpenSSL program: openssl_root + "/bin/openssl". Empty until start-up reads the settings.
    QString openSslProgram;
    // The CA key password, trimmed, possibly empty. Set only by the password window.
    QString caPassword;
    // Validity in days of the certificate being issued.
    int validityDays = 0;
    // The configuration file loaded last.
    ConfTable confTable;
    // An OpenSSL run that takes longer than this is stopped and counts as failed.
    std::chrono::milliseconds openSslTimeLimit { std::chrono::minutes(2) };

    // Who runs the operations, as the journal names it: "window", "command line", "ACME account ... from
    // ADDRESS". Set by each face at its start.
    QString face = QStringLiteral("core");
    // When OpenSSL's files reach the disk after a commit whose journal entry, flushed first, holds what
    // finishes the change after a crash: before the operation returns; on a worker thread (the window,
    // the ACME server); or, for a program that ends with its command (tessaro-cli), in a process of its
    // own once the program has reported and exits (CaTransaction::flushAfterExit).
    enum class LateFlush { BeforeReturn, OnThread, AfterExit };
    LateFlush lateFlush = LateFlush::BeforeReturn;

    QString path(const QString& relative) const { return folder.path(relative); }
};
