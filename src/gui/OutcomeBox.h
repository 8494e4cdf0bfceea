#pragma once

struct Outcome;
class Toolkit;

// Shows what an operation came to: a warning met on the way first (OK button, no icon), then the
// outcome's message with the icon of its tone, its title, and its details as the box's detailed text
// (OpenSSL's words, the check that failed). An outcome without a message shows nothing of its own.
void showOutcome(Toolkit& toolkit, const Outcome& outcome);
