#pragma once

#include "gui/ClickableLabel.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>

// The windows keep their controls to themselves: a test reaches a control by its objectName, as a
// screen reader or Qt's own tools would. A control that is not there ends the test run at once.
template<class Control>
Control* control(const QObject& window, const char* name)
{
    auto* found = window.findChild<Control*>(QString::fromLatin1(name));
    if (!found)
        qFatal("%s has no control named %s of the kind asked", qPrintable(window.objectName()), name);
    return found;
}

template<class Control>
Control* control(const QObject* window, const char* name)
{
    if (!window)
        qFatal("no window to look for the control %s in", name);
    return control<Control>(*window, name);
}
