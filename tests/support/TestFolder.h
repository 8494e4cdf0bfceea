#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A fresh working folder in a temporary directory, removed when the test ends.
class TestFolder {
public:
    enum class Content {
        Empty, // nothing at all
        Supplied, // the files the installation supplies: settings, the two OpenSSL configurations,
                  // an empty index.txt and the logo
    };

    explicit TestFolder(Content content = Content::Supplied);

    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const;
    bool exists(const QString& relative) const;

    void write(const QString& relative, const QByteArray& content) const;
    QByteArray read(const QString& relative) const;
    void remove(const QString& relative) const;
    // Copies a file of the installation's data/ folder (e.g. "configurations/openssl_base.conf").
    void copySupplied(const QString& relative) const;
    // Copies a fixture of tests/data/ to `relative`.
    void copyFixture(const QString& fixture, const QString& relative) const;

    // Mode bits of a file (e.g. 0600).
    int mode(const QString& relative) const;
    void setMode(const QString& relative, int mode) const;

private:
    QTemporaryDir m_dir;
};

// Runs a program synchronously (tests only) and returns its standard output; `exitCode` receives the
// exit code. Standard error is appended to `errorOutput` when given.
QByteArray runProgram(const QString& program, const QStringList& arguments, const QString& workingDirectory = {},
    int* exitCode = nullptr, const QByteArray& input = {}, QString* errorOutput = nullptr);

// The system's openssl, as the tests use it to make fixtures and to check results.
QString systemOpenSsl();
