// The main window's handlers that export the private key, the request and PKCS#12 files.
#include "app/Main.h"

void Main::Command7_Click() { }

void Main::Command13_Click() { }
