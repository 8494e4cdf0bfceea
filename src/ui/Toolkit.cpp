/*
 * Gives a window title, using the product name when the given title is empty.
 */
#include "Toolkit.h"

#include "app/AppInfo.h"

QString Toolkit::titleOrDefault(const QString& title)
{
    return title.isEmpty() ? AppInfo::productName() : title;
}
