#pragma once

class CaTransaction;
class MainWindow;
class Toolkit;

namespace CaDestruction {

// Destroys the CA of the working folder (CaReset::deleteCaFiles), resets its database
// (CaReset::resetDatabase) and refills the main list, as one transaction: a run cut short (a crash,
// a power cut) is undone at the next start-up. A failure to reset or to refill is shown to the user
// here, with an OK button, and ends the routine; nothing is passed to the caller. Returns false,
// having shown why, when the CA's files could not be backed up first: nothing was destroyed then.
bool destroy(MainWindow& main);

// The same within a larger transaction (CA creation), which commits or undoes it.
void destroy(MainWindow& main, CaTransaction& transaction);

// Asks whether every certificate issued may be deleted (title "CA initialization", Yes and No,
// warning icon); true on Yes.
bool confirm(Toolkit& toolkit);

} // namespace CaDestruction
