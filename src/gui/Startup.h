#pragma once

class QApplication;

namespace Startup {

// Runs Tessaro on the command line of `app`: picks the working folder and lays it out where needed,
// opens the main window and waits for the program's end. Returns the exit code.
int run(QApplication& app);

} // namespace Startup
