#pragma once

#include "gui/Toolkit.h"

#include <QList>
#include <QStringList>
#include <QVariant>

// A toolkit for tests: it records every box shown and answers from a script instead of a person.
// Message boxes with an OK button alone need no answer. Yes/No and OK/Cancel boxes, input boxes and
// password boxes take the next scripted answer of their kind; a box that finds none is recorded in
// unscripted() and answered No, Cancel or "" so the test can fail on it.
class ScriptedToolkit : public Toolkit {
public:
    enum class Kind { Message, Input, Password, File };

    struct Box {
        Kind kind = Kind::Message;
        QString text; // the message, or the prompt
        int style = 0;
        QString title; // as shown: the default title filled in
        QString details;
        QString defaultText;
    };

    // Script the next answers, in order.
    void answerButton(int answer);
    void answerInput(const QString& text);
    void answerPassword(const std::optional<QString>& password);
    // The path the next file window gives ("" as Cancel).
    void answerFile(const QString& path);

    int messageBox(const QString& text, int style = MsgBox::OkOnly, const QString& title = {},
        const QString& details = {}) override;
    QString inputBox(const QString& prompt, const QString& title, const QString& defaultText = {}) override;
    std::optional<QString> passwordBox(const QString& prompt, const QString& title) override;
    // Recorded as a box of Kind::File: the title as its text, the proposed path as its default text.
    QString chooseFile(FileChoice choice, const QString& title, const QString& proposed,
        const QString& filter = {}) override;
    void setBusy(bool busy) override;
    void openUrl(const QUrl& url) override;
    void endProgram() override;

    const QList<Box>& shown() const { return m_shown; }
    // The texts of the boxes shown, in order.
    QStringList texts() const;
    // The last box shown; a default Box when none was.
    Box last() const;
    const QList<Box>& unscripted() const { return m_unscripted; }
    int pendingAnswers() const { return int(m_answers.size()); }
    bool busy() const { return m_busyDepth > 0; }
    int busyCount() const { return m_busyCount; }
    bool programEnded() const { return m_programEnded; }
    const QList<QUrl>& openedUrls() const { return m_openedUrls; }
    // Forgets what was shown (the script stays).
    void clearShown();

private:
    struct Answer {
        Kind kind;
        QVariant value;
    };
    bool takeAnswer(Kind kind, QVariant& value);

    QList<Answer> m_answers;
    QList<Box> m_shown;
    QList<Box> m_unscripted;
    QList<QUrl> m_openedUrls;
    int m_busyDepth = 0;
    int m_busyCount = 0;
    bool m_programEnded = false;
};
