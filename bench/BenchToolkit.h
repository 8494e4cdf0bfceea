#pragma once

#include "support/ScriptedToolkit.h"

#include <functional>

// The scripted toolkit that answers Tessaro's boxes during the benchmark; it can also tell the
// benchmark the moment a message box appears (to time the step from one search find to the next).
class BenchToolkit : public ScriptedToolkit {
public:
    std::function<void(const QString& text)> onMessage;

    int messageBox(const QString& text, int style = MsgBox::OkOnly, const QString& title = {},
        const QString& details = {}) override
    {
        if (onMessage)
            onMessage(text);
        return ScriptedToolkit::messageBox(text, style, title, details);
    }
};
