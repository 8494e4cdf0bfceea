// Destroying the CA data: the routine and the main window's menu item "Destroy CA data".
#include "gui/CaDestructionPrompt.h"

#include "core/operations/CaReset.h"
#include "core/safety/CaTransaction.h"
#include "gui/OpenSslRun.h"
#include "core/Failure.h"
#include "gui/MainWindow.h"
#include "core/Session.h"
#include "gui/Toolkit.h"

#include <optional>

namespace CaDestruction {

void destroy(MainWindow& main, CaTransaction& transaction)
{
    CaReset::deleteCaFiles(main.session(), transaction);
    try {
        CaReset::resetDatabase(main.session());
        main.reloadCertificateList();
    } catch (const Failure& failure) {
        main.toolkit().messageBox(failure.description());
    }
}

bool destroy(MainWindow& main)
{
    std::optional<CaTransaction> transaction;
    try {
        transaction.emplace(main.session(), QStringLiteral("destruction of the CA data"),
            CaReset::destructionFiles(main.session()));
    } catch (const Failure& failure) {
        main.toolkit().messageBox(failure.description());
        return false;
    }
    destroy(main, *transaction);
    transaction->commit();
    return true;
}

bool confirm(Toolkit& toolkit)
{
    return toolkit.messageBox(
               QStringLiteral("Attention. All existing certificates issued with Tessaro will be deleted, confirm ?"),
               MsgBox::YesNo | MsgBox::Warning, QStringLiteral("CA initialization"))
        == MsgBox::Yes;
}

} // namespace CaDestruction

void MainWindow::destroyCa()
{
    // The CA's files are not changed under a pending OpenSSL run.
    if (OpenSslRun::busy())
        return;
    if (!CaDestruction::confirm(m_toolkit))
        return;
    // Shown also after a failure to reset the database, but not when nothing could be destroyed.
    if (CaDestruction::destroy(*this))
        m_toolkit.messageBox(QStringLiteral("CA data destroyed."), MsgBox::Information);
}
