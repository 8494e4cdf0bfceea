/*
 * Gives every window the same keyboard and screen-reader behaviour through small helpers that a
 * window calls once its controls exist. Names come from captions cleaned by spokenCaption. Enter
 * either presses the focused button or, through an event filter on the window, the first shown and
 * enabled main action. Escape goes through the window's own close, so its closeEvent still
 * decides.
 */
#include "gui/Accessibility.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QWidget>

namespace {

// Sees the Enter key presses that reach the window because the focused control left them.
class MainActionOnEnter : public QObject {
public:
    // Parented to the window, so the filter is deleted along with it.
    MainActionOnEnter(QWidget* window, const QList<QPushButton*>& actions)
        : QObject(window)
        , m_actions(actions)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Events other than key presses go on to the base class untouched.
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto* press = static_cast<QKeyEvent*>(event);
        const bool plainEnter = (press->key() == Qt::Key_Return || press->key() == Qt::Key_Enter)
            && (press->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (!plainEnter)
            return false;
        // Only the first shown and enabled button is clicked and the press consumed. With none,
        // the press goes on as usual.
        for (QPushButton* action : m_actions) {
            if (action->isVisible() && action->isEnabled()) {
                action->click();
                return true;
            }
        }
        return false;
    }

private:
    QList<QPushButton*> m_actions;
};

} // namespace

namespace Accessibility {

QString spokenCaption(const QString& caption)
{
    QString spoken;
    spoken.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&')) {
            // A double ampersand yields one '&' and skips the second, while a single one is
            // dropped, even at the end. For example, "&Save && quit :" becomes "Save & quit" after
            // the colon is chopped and the text trimmed twice.
            if (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char('&'))
                spoken += caption.at(++i);
            continue;
        }
        spoken += caption.at(i);
    }
    spoken = spoken.trimmed();
    if (spoken.endsWith(QLatin1Char(':')))
        spoken.chop(1);
    return spoken.trimmed();
}

void nameControls(QWidget* window)
{
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        // Only empty names are filled, so a name set by hand before the call is kept.
        if (button->accessibleName().isEmpty() && !button->text().isEmpty())
            button->setAccessibleName(spokenCaption(button->text()));
    }
    for (QLabel* label : window->findChildren<QLabel*>()) {
        QWidget* control = label->buddy();
        if (control && control->accessibleName().isEmpty() && !label->text().isEmpty())
            control->setAccessibleName(spokenCaption(label->text()));
    }
}

void setTabOrder(const QList<QWidget*>& controls)
{
    for (qsizetype i = 1; i < controls.size(); ++i)
        QWidget::setTabOrder(controls.at(i - 1), controls.at(i));
}

void enterPressesFocusedButton(QWidget* window)
{
    // Only the buttons that exist at the time of the call are changed.
    for (QPushButton* button : window->findChildren<QPushButton*>())
        button->setAutoDefault(true);
}

void enterPressesMainAction(QWidget* window, const QList<QPushButton*>& actions)
{
    window->installEventFilter(new MainActionOnEnter(window, actions));
}

void escapeCloses(QWidget* window)
{
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setObjectName(QStringLiteral("escapeCloses"));
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

} // namespace Accessibility
