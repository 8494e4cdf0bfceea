#pragma once

#include "BenchToolkit.h"
#include "gui/MainWindow.h"
#include "core/Session.h"

class SyntheticCa;

// Tessaro's main window on a synthetic CA, in the state after start-up and the password window:
// the OpenSSL program and the CA key password set, the list filled, the window shown.
struct BenchWindow {
    explicit BenchWindow(const SyntheticCa& ca);

    // Stops the benchmark when the last message box is not `text` or a box went unanswered.
    void expectMessage(const QString& text) const;

    Session session;
    BenchToolkit toolkit;
    MainWindow main;
};
