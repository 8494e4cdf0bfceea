#pragma once

#include "core/Outcome.h"

#include <QString>

// What tessaro-cli prints and the status it ends with. Standard output carries only results, so that
// a script can read them; every message goes to standard error.
namespace Cli {

enum ExitStatus : int {
    Done = 0, // the command did what it was asked
    Failed = 1, // it ran and failed; the CA's files are as they were before
    UsageError = 2, // an unknown command or option, a missing or malformed value, no password
    Refused = 3, // refused before anything changed
    NoDesktop = 4, // notify-expiring: no session bus or notification service; the notice was printed
};

// A result on standard output; a line end is added when `text` has none.
void printResult(const QString& text);

// A message on standard error: `message` on one line, then each line of `details` indented by two
// blanks.
void printMessage(const QString& message, const QString& details = {});

// The exit status of an operation's outcome.
ExitStatus exitStatusOf(Outcome::Status status);

// Prints the outcome's message and details and returns its exit status.
ExitStatus report(const Outcome& outcome);

// Prints `message` and returns `status`: for the command line's own refusals and usage errors.
ExitStatus stop(ExitStatus status, const QString& message, const QString& details = {});

} // namespace Cli
