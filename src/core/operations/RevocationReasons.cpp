/*
 * Builds the window's list, OpenSSL's words and the ACME lookup from the one reason table, each
 * walking it in the table's order.
 */
#include "core/operations/RevocationReasons.h"

namespace RevocationReasons
{

QStringList listItems()
{
    QStringList items;
    for (const Reason& reason : table)
        items << QStringLiteral("%1  (%2)").arg(QLatin1String(reason.name)).arg(reason.code);
    return items;
}

QStringList openSslWords()
{
    QStringList words;
    for (const Reason& reason : table)
        words << QLatin1String(reason.openSslWord);
    return words;
}

std::optional<QString> acmeWord(int code)
{
    for (const Reason& reason : table) {
        // A code in the table that ACME may not give, such as 2, gives nothing, as does a code the
        // table lacks, such as 7.
        if (reason.code == code && reason.acmeAccepted)
            return QLatin1String(reason.openSslWord);
    }
    return std::nullopt;
}

} // namespace RevocationReasons
