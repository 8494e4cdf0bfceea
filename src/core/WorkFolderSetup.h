#pragma once

#include <QString>
#include <QStringList>

// Which folder Tessaro works in, and how a new working folder gets the supplied files.
namespace WorkFolderSetup {

// What start-up knows before it picks the working folder.
struct Situation {
    QString workdirOption; // --workdir DIR; empty when not given
    QString dataOption; // --data DIR; empty when not given
    QString programFolder; // the folder of the executable
    bool programFolderIsWorkFolder = false; // it holds the supplied files or a CA (a portable folder)
    bool programFolderWritable = false;
    QString installedData; // the supplied files of an installation; empty when there are none
    QString homeFolder;
};

struct Choice {
    QString workFolder;
    // The supplied files to copy into the working folder where they are missing; empty: copy nothing.
    QString layOutFrom;
    bool operator==(const Choice&) const = default;
};

// The folder a working folder gets when Tessaro is installed: ~/Tessaro.
QString homeWorkFolder(const QString& homeFolder);

// Picks the working folder:
// - `--workdir DIR` wins;
// - a program folder that already is a working folder (portable: the executable beside its data) stays one;
// - an installed program (its folder not writable, or installed data beside it) works in ~/Tessaro;
// - otherwise the program folder, as before.
// The folder is laid out from --data when given, else from the installed data, except a portable folder,
// whose own files are the CA's.
Choice choose(const Situation& situation);

// Looks at the file system for what choose() needs. `dataFromProgram` is the installed data folder
// relative to the executable's folder (e.g. "../share/tessaro").
Situation survey(const QString& workdirOption, const QString& dataOption, const QString& programFolder,
    const QString& dataFromProgram, const QString& homeFolder);

// Whether `folder` holds any of the supplied files or a CA.
bool isWorkFolder(const QString& folder);

// Whether `folder` holds a CA (its key or its certificate).
bool holdsCa(const QString& folder);

// Copies every file below `dataFolder` to the same place below `workFolder` where nothing is there yet,
// and makes private/ and temporary/ (owner-only) where missing. Nothing that exists is ever changed or
// overwritten. In a folder that holds a CA, a missing CA database (index.txt) is not replaced by an empty
// one: that loss is for start-up to report. Each file appears whole or not at all. Returns the files
// copied, relative to `workFolder`; throws a Failure saying what could not be done.
QStringList layOut(const QString& dataFolder, const QString& workFolder);

} // namespace WorkFolderSetup
