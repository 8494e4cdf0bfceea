// The main window's handlers of the CA life cycle: creation, destruction, request, issuance.
#include "app/Main.h"

void Main::Command1_Click() { }

void Main::destroy_Click() { }

void Main::Command2_Click() { }

void Main::Command3_Click() { }
