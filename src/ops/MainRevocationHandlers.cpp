// The main window's handlers of revocation and revocation lists.
#include "app/Main.h"

void Main::Command8_Click() { }

void Main::Command5_Click() { }

void Main::Command4_Click() { }
