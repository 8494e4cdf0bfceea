/*
 * Destroys the CA: its files are set aside in a transaction and deleted, the database is reset,
 * and the transaction commits even when the reset fails.
 */
#include "core/operations/CaDestruction.h"

#include "core/Failure.h"
#include "core/operations/CaReset.h"
#include "core/safety/CaTransaction.h"

namespace CaDestruction
{

Outcome destroy(const Session& session)
{
    CaTransaction transaction(session, QStringLiteral("destruction of the CA data"), CaReset::destructionFiles(session));
    CaReset::deleteCaFiles(session, transaction);
    QString warning;
    try {
        CaReset::resetDatabase(session);
    } catch (const Failure& failure) {
        warning = failure.description();
    }
    // Committed after a failed reset too; that failure reaches the user only as the outcome's
    // warning.
    transaction.commit();
    Outcome destroyed = Outcome::success(QStringLiteral("CA data destroyed."));
    destroyed.warning = warning;
    return destroyed;
}

} // namespace CaDestruction
