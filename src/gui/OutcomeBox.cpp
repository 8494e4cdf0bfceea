/*
 * Turns an Outcome's tone into a message-box icon and shows the outcome's warning and message as
 * separate boxes.
 */
#include "gui/OutcomeBox.h"

#include "core/Outcome.h"
#include "gui/Toolkit.h"

namespace {
int iconOf(Outcome::Tone tone)
{
    switch (tone) {
    case Outcome::Tone::Information:
        return MsgBox::Information;
    case Outcome::Tone::Warning:
        return MsgBox::Warning;
    case Outcome::Tone::Error:
        return MsgBox::Error;
    // Plain breaks out to OkOnly, which names no icon, so the box shows none.
    case Outcome::Tone::Plain:
        break;
    }
    return MsgBox::OkOnly;
}
} // namespace

void showOutcome(Toolkit& toolkit, const Outcome& outcome)
{
    // The warning uses the default style and title, before the main message.
    if (!outcome.warning.isEmpty())
        toolkit.messageBox(outcome.warning);
    if (!outcome.message.isEmpty())
        toolkit.messageBox(outcome.message, iconOf(outcome.tone), outcome.title, outcome.details);
}
