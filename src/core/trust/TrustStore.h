#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct TrustAnchor;

// The trust stores of a computer that Tessaro can put its CA into, and what one holds of the CA.
namespace TrustStore
{

enum class Kind {
    System, // /usr/local/share/ca-certificates, made effective by update-ca-certificates
    Nss, // an NSS database of the user: Chromium's ~/.pki/nssdb, a Firefox profile
    Java, // the cacerts of a JDK
};

// One store found on this computer.
struct Store {
    Kind kind = Kind::System;
    QString location; // the local certificates folder, the NSS database's folder, the cacerts file
    QString tool; // the program that changes it: update-ca-certificates, certutil, the JDK's keytool
    QStringList users; // Java: the JDKs whose trust store it is
};

// What a store holds of the CA.
struct Holding {
    bool entry = false; // an entry of Tessaro's name for this CA is there
    bool entryIsAnchor = false; // and it is the anchor, in effect
    bool elsewhere = false; // the anchor is there under another name, put there by someone else
};

enum class State {
    Installed, // Tessaro's entry holds the anchor
    Present, // the anchor is there, not put there by Tessaro
    Outdated, // Tessaro's entry holds another certificate of this CA (before a renewal)
    Absent,
};

inline State stateOf(const Holding& holding)
{
    if (holding.entry && holding.entryIsAnchor)
        return State::Installed;
    if (holding.elsewhere)
        return State::Present;
    return holding.entry ? State::Outdated : State::Absent;
}

// The word the command line prints for a state, and the words of a window.
QString stateWord(State state);
QString stateText(State state);
// The store as a sentence names it: "the NSS database /home/jane/.pki/nssdb".
QString describe(const Store& store);

// Where a computer keeps its trust stores, and who asks to change them.
struct Places {
    QString home; // the user's home folder: the NSS databases below it
    QString javaHome; // $JAVA_HOME, "" when not set
    QString jvmFolder; // the folder of the installed JDKs
    unsigned userId = 0; // the user the stores are changed as: only root changes the system store

    // This computer and the user running Tessaro.
    static Places ofThisMachine();
};

// The stores of `kind` that `places` hold.
QList<Store> find(Kind kind, const Places& places);

// Runs a store's tool (a program and its arguments, never a shell; `input` on its standard input).
// Returns its standard output; fails (Failure) with a sentence, then the tool's own words after a line
// break, when it cannot start or ends with another status than 0.
QByteArray runTool(const QString& program, const QStringList& arguments, const QByteArray& input = {});

} // namespace TrustStore
