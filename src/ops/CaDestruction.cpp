// Destroying the CA data: the routine and the main window's menu item "Destroy CA data".
#include "CaDestruction.h"

#include "CaReset.h"
#include "CaTransaction.h"
#include "OpenSslRun.h"
#include "app/Failure.h"
#include "app/Main.h"
#include "app/Session.h"
#include "ui/Toolkit.h"

#include <optional>

namespace Module1 {

void cancella_dati_ca(Main& main, CaTransaction& transaction)
{
    CaReset::deleteCaFiles(main.session(), transaction);
    try {
        CaReset::resetDatabase(main.session());
        main.popola_lista_certificati();
    } catch (const Failure& failure) {
        main.toolkit().messageBox(failure.description());
    }
}

bool cancella_dati_ca(Main& main)
{
    std::optional<CaTransaction> transaction;
    try {
        transaction.emplace(main.session(), QStringLiteral("destruction of the CA data"),
            CaReset::destructionFiles(main.session()));
    } catch (const Failure& failure) {
        main.toolkit().messageBox(failure.description());
        return false;
    }
    cancella_dati_ca(main, *transaction);
    transaction->commit();
    return true;
}

} // namespace Module1

namespace CaDestruction {

bool confirm(Toolkit& toolkit)
{
    return toolkit.messageBox(
               QStringLiteral("Attention. All existing certificates issued with Tessaro will be deleted, confirm ?"),
               MsgBox::YesNo | MsgBox::Warning, QStringLiteral("CA initialization"))
        == MsgBox::Yes;
}

} // namespace CaDestruction

void Main::destroy_Click()
{
    // The CA's files are not changed under a pending OpenSSL run.
    if (OpenSslRun::busy())
        return;
    if (!CaDestruction::confirm(m_toolkit))
        return;
    // Shown also after a failure to reset the database, but not when nothing could be destroyed.
    if (Module1::cancella_dati_ca(*this))
        m_toolkit.messageBox(QStringLiteral("CA data destroyed."), MsgBox::Information);
}
