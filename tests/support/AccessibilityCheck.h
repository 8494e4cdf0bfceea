#pragma once

#include <QAccessible>
#include <QStringList>
#include <QWidget>

// What a screen reader and a keyboard user meet in a window, for the tests of every window.
namespace AccessibilityCheck {

// The name a screen reader is given for `widget`: its own accessible name, else what Qt derives
// (a label's text, a button's caption).
inline QString nameOf(QWidget* widget)
{
    if (!widget->accessibleName().isEmpty())
        return widget->accessibleName();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// The controls of `window` (its widgets with a system name) that would be read out without a name.
inline QStringList unnamedControls(QWidget* window)
{
    QStringList unnamed;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || widget->isWindow())
            continue;
        if (nameOf(widget).isEmpty())
            unnamed.append(name);
    }
    return unnamed;
}

// The system names of the controls that Tab visits from `first` (included) round to `first` again.
inline QStringList tabChain(QWidget* first)
{
    QStringList chain { first->objectName() };
    for (QWidget* widget = first->nextInFocusChain(); widget && widget != first; widget = widget->nextInFocusChain()) {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->window() == first->window())
            chain.append(widget->objectName());
    }
    return chain;
}

} // namespace AccessibilityCheck
