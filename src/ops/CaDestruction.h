#pragma once

class Main;
class Toolkit;

namespace Module1 {

// Destroys the CA of the working folder (CaReset::deleteCaFiles), resets its database
// (CaReset::resetDatabase) and refills the main list. A failure to reset or to refill is shown to
// the user here, with an OK button, and ends the routine; nothing is passed to the caller.
void cancella_dati_ca(Main& main);

} // namespace Module1

namespace CaDestruction {

// Asks whether every certificate issued may be deleted (title "CA initialization", Yes and No,
// warning icon); true on Yes.
bool confirm(Toolkit& toolkit);

} // namespace CaDestruction
