// The main window's handlers that open the two data windows and the OpenSSL location setting.
#include "app/Main.h"

void Main::Command12_Click() { }

void Main::Command9_Click() { }

void Main::config_Click() { }
