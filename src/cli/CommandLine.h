#pragma once

#include <QStringList>

// tessaro-cli [--workdir DIR] [--password-file FILE | --password-stdin] COMMAND [ARGUMENTS]
namespace Cli {

// Reads the command line (`arguments` as the program got them, its name first), runs the command on
// the working folder and returns the exit status.
int run(const QStringList& arguments);

} // namespace Cli
