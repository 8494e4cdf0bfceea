// Tessaro: a small X.509 certificate authority on the OpenSSL command-line program.
#include "gui/Startup.h"

#include <QApplication>

#include <sys/stat.h>

int main(int argc, char* argv[])
{
    // Every file Tessaro or OpenSSL creates is the owner's alone unless made otherwise.
    ::umask(077);
    QApplication app(argc, argv);
    return Startup::run(app);
}
