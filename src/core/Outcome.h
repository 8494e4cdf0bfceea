#pragma once

#include <QString>

#include <optional>

// What an operation of the CA came to: the one result that crosses from the core to the window and
// to the command line. The window shows `message` in a box (with `details` as its detailed text), the
// command line prints it on standard error with the details indented below it.
struct Outcome {
    enum class Status {
        Done, // the operation did what it was asked
        Failed, // it ran and failed; the CA's files are as they were before
        Refused, // refused before anything changed
    };
    // How a window presents the message: the icon of its box.
    enum class Tone { Plain, Information, Warning, Error };

    Status status = Status::Failed;
    QString message; // one sentence for the user: the text the window shows
    QString details; // OpenSSL's words, the check that failed, whether the files were put back
    Tone tone = Tone::Plain;
    QString title; // the box's title; "" for the default one
    // What the operation made or proposes, where it says so: the faces read these, never the message.
    QString serial = {}; // a certificate it issued, as index.txt stores its serial
    QString path = {}; // a file or folder it wrote (absolute)
    std::optional<int> days = std::nullopt; // a validity it proposes
    // A problem met on the way that did not stop the operation; shown before the message.
    QString warning = {};
    // Its journal entry was written already (by the commit of its transaction).
    bool journaled = false;

    bool done() const { return status == Status::Done; }

    Outcome withTone(Tone newTone) const
    {
        Outcome changed = *this;
        changed.tone = newTone;
        return changed;
    }
    Outcome withSerial(QString madeSerial) const
    {
        Outcome changed = *this;
        changed.serial = std::move(madeSerial);
        return changed;
    }
    Outcome withPath(QString madePath) const
    {
        Outcome changed = *this;
        changed.path = std::move(madePath);
        return changed;
    }
    Outcome withDays(int proposedDays) const
    {
        Outcome changed = *this;
        changed.days = proposedDays;
        return changed;
    }

    static Outcome success(QString message) { return { Status::Done, std::move(message), {}, Tone::Information, {} }; }
    static Outcome failure(QString message, QString details = {})
    {
        return { Status::Failed, std::move(message), std::move(details), Tone::Error, {} };
    }
    static Outcome refusal(QString message, Tone tone = Tone::Plain, QString title = {}, QString details = {})
    {
        return { Status::Refused, std::move(message), std::move(details), tone, std::move(title) };
    }
};
