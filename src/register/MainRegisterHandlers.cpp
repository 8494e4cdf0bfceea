// The main window's handlers of the certificate list: selection, viewing and search.
#include "app/Main.h"

void Main::certificati_Click() { }

void Main::certificati_DblClick() { }

void Main::Command0_Click() { }

void Main::trova_Click() { }
