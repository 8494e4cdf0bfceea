/*
 * Answers the toolkit's dialogs from a queue of scripted answers and records every dialog shown.
 * Each box is added to m_shown before it is answered. A box that needs an answer takes the front
 * of m_answers only when that answer is of the same kind; otherwise the box goes to m_unscripted
 * and gets a refusing default. The queue is strict first in, first out across kinds: an answer of
 * the wrong kind at the front blocks later ones and is never skipped.
 */
#include "ScriptedToolkit.h"

void ScriptedToolkit::answerButton(int answer) { m_answers.append({ Kind::Message, answer }); }

void ScriptedToolkit::answerInput(const QString& text) { m_answers.append({ Kind::Input, text }); }

void ScriptedToolkit::answerPassword(const std::optional<QString>& password)
{
    // A null QVariant records a cancelled password box.
    m_answers.append({ Kind::Password, password ? QVariant(*password) : QVariant() });
}

bool ScriptedToolkit::takeAnswer(Kind kind, QVariant& value)
{
    // On a mismatch the queue is left untouched.
    if (m_answers.isEmpty() || m_answers.constFirst().kind != kind)
        return false;
    value = m_answers.takeFirst().value;
    return true;
}

int ScriptedToolkit::messageBox(const QString& text, int style, const QString& title, const QString& details)
{
    const Box box { Kind::Message, text, style, titleOrDefault(title), details, {} };
    m_shown.append(box);
    // An OK-only box returns Ok without consuming an answer.
    if (MsgBox::buttons(style) == MsgBox::OkOnly)
        return MsgBox::Ok;
    QVariant answer;
    if (takeAnswer(Kind::Message, answer))
        return answer.toInt();
    m_unscripted.append(box);
    // Yes/No defaults to No; every other choice of buttons to Cancel.
    return MsgBox::buttons(style) == MsgBox::YesNo ? MsgBox::No : MsgBox::Cancel;
}

QString ScriptedToolkit::inputBox(const QString& prompt, const QString& title, const QString& defaultText)
{
    const Box box { Kind::Input, prompt, 0, titleOrDefault(title), {}, defaultText };
    m_shown.append(box);
    QVariant answer;
    if (takeAnswer(Kind::Input, answer))
        return answer.toString();
    m_unscripted.append(box);
    return {};
}

std::optional<QString> ScriptedToolkit::passwordBox(const QString& prompt, const QString& title)
{
    const Box box { Kind::Password, prompt, 0, titleOrDefault(title), {}, {} };
    m_shown.append(box);
    QVariant answer;
    if (takeAnswer(Kind::Password, answer))
        return answer.isNull() ? std::nullopt : std::optional<QString>(answer.toString());
    m_unscripted.append(box);
    return std::nullopt;
}

void ScriptedToolkit::answerFile(const QString& path) { m_answers.append({ Kind::File, path }); }

QString ScriptedToolkit::chooseFile(FileChoice, const QString& title, const QString& proposed, const QString&)
{
    const Box box { Kind::File, title, 0, titleOrDefault(title), {}, proposed };
    m_shown.append(box);
    QVariant answer;
    if (takeAnswer(Kind::File, answer))
        return answer.toString();
    m_unscripted.append(box);
    return {};
}

void ScriptedToolkit::setBusy(bool busy)
{
    if (busy) {
        // Nested busy calls are counted; the depth never drops below zero on surplus false calls,
        // and busyCount counts every start.
        ++m_busyDepth;
        ++m_busyCount;
    } else if (m_busyDepth > 0) {
        --m_busyDepth;
    }
}

void ScriptedToolkit::openUrl(const QUrl& url) { m_openedUrls.append(url); }

void ScriptedToolkit::endProgram() { m_programEnded = true; }

QStringList ScriptedToolkit::texts() const
{
    QStringList result;
    for (const Box& box : m_shown)
        result.append(box.text);
    return result;
}

ScriptedToolkit::Box ScriptedToolkit::last() const { return m_shown.isEmpty() ? Box {} : m_shown.constLast(); }

void ScriptedToolkit::clearShown() { m_shown.clear(); }
