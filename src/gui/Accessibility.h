#pragma once

#include <QList>
#include <QString>

class QPushButton;
class QWidget;

// Keyboard use and screen-reader names, the same in every window. A window calls these at the end of
// its constructor, once its controls, captions and label buddies (QLabel::setBuddy) are made.
namespace Accessibility {

// A caption as a screen reader should say it: the "&" that marks a shortcut key removed ("&&" stays
// one "&"), and a closing ":" of a label dropped.
QString spokenCaption(const QString& caption);

// Gives every control below `window` that has no accessible name of its own the caption the user reads:
// a button or check box its own caption, a control that a label stands for (the label's buddy) the
// label's caption. Labels themselves need nothing: their name is their text and follows its changes.
// A button whose caption changes later keeps the name given here; set its accessible name again then.
void nameControls(QWidget* window);

// Tab moves through `controls` in the order given, which should follow the rows of the window, top to
// bottom and left to right; Shift+Tab goes back the same way.
void setTabOrder(const QList<QWidget*>& controls);

// Enter presses the push button that has the focus, as Space does. (Qt does this by itself only in
// QDialog windows.)
void enterPressesFocusedButton(QWidget* window);

// Enter pressed where no control takes it (in a text box or a drop-down list) presses the window's
// main action: the first of `actions` that is shown and enabled at that moment. A window whose two
// openings show one or the other of two buttons in the same place passes both.
void enterPressesMainAction(QWidget* window, const QList<QPushButton*>& actions);

// Escape does what closing the window does: the window's closeEvent() decides.
void escapeCloses(QWidget* window);

} // namespace Accessibility
