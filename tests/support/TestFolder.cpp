/*
 * Gives each test its own temporary working folder, optionally seeded with the installation's
 * supplied files, and helpers that read, write, copy and change the modes of files named relative
 * to it. Every name goes through path(), which joins the temporary root and the relative name.
 * Setup failures stop the run with qFatal, except read(), which returns an empty array. runProgram
 * and systemOpenSsl let tests run openssl and other programs synchronously.
 */
#include "TestFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>

namespace {
void copyFile(const QString& from, const QString& to)
{
    // The target's parent folders are made first because QFile::copy does not create them.
    QDir().mkpath(QFileInfo(to).path());
    // QFile::copy does not overwrite an existing file, so any old copy is removed first.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        qFatal("cannot copy %s to %s", qPrintable(from), qPrintable(to));
    // Sets exactly owner read and write, so a read-only installed file becomes writable in the
    // test folder.
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}
} // namespace

TestFolder::TestFolder(Content content)
{
    if (!m_dir.isValid())
        qFatal("cannot make a temporary folder");
    if (content == Content::Supplied) {
        for (const char* file : { "configurations/openssl.conf", "configurations/openssl_base.conf",
                 "configurations/openssl_ca.conf", "index.txt", "images/logotessaro.gif" })
            copySupplied(QString::fromLatin1(file));
    }
}

QString TestFolder::path(const QString& relative) const { return m_dir.path() + QLatin1Char('/') + relative; }

bool TestFolder::exists(const QString& relative) const { return QFileInfo::exists(path(relative)); }

void TestFolder::write(const QString& relative, const QByteArray& content) const
{
    QDir().mkpath(QFileInfo(path(relative)).path());
    QFile file(path(relative));
    // A short write fails the run just as a failed open does.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path(relative)));
}

QByteArray TestFolder::read(const QString& relative) const
{
    QFile file(path(relative));
    // A missing or unreadable file gives an empty array, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void TestFolder::remove(const QString& relative) const { QFile::remove(path(relative)); }

void TestFolder::copySupplied(const QString& relative) const
{
    copyFile(QStringLiteral(TESSARO_SOURCE_DATA "/") + relative, path(relative));
}

void TestFolder::copyFixture(const QString& fixture, const QString& relative) const
{
    copyFile(QStringLiteral(TESSARO_TEST_DATA "/") + fixture, path(relative));
}

int TestFolder::mode(const QString& relative) const
{
    struct stat info {};
    if (::stat(QFile::encodeName(path(relative)).constData(), &info) != 0)
        return -1;
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type bits;
    // -1 means stat failed.
    return int(info.st_mode & 07777);
}

void TestFolder::setMode(const QString& relative, int mode) const
{
    if (::chmod(QFile::encodeName(path(relative)).constData(), mode_t(mode)) != 0)
        qFatal("cannot change the mode of %s", qPrintable(path(relative)));
}

QByteArray runProgram(const QString& program, const QStringList& arguments, const QString& workingDirectory,
    int* exitCode, const QByteArray& input, QString* errorOutput)
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    process.write(input);
    // Closing the write channel lets the program see the end of its input.
    process.closeWriteChannel();
    process.waitForFinished(120000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (errorOutput)
        *errorOutput += QString::fromLocal8Bit(process.readAllStandardError());
    return process.readAllStandardOutput();
}

QString systemOpenSsl()
{
    // Searched for in PATH on the first call only and kept for later calls.
    static const QString program = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    return program;
}
