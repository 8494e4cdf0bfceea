/*
 * Gives a message box its title, falling back to the product name when the title is empty.
 */
#include "gui/Toolkit.h"

#include "core/AppInfo.h"

QString Toolkit::titleOrDefault(const QString& title)
{
    return title.isEmpty() ? AppInfo::productName() : title;
}
