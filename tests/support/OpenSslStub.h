#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// An OpenSSL installation for tests, in a temporary folder of its own (never inside a working folder):
// root()/bin/openssl is a script that records the arguments, the environment and the working folder of
// each call, then becomes the system's openssl (exec) with the same arguments and standard input.
// Standard input is not recorded: that is where the passwords go. Point Tessaro at it with
// session.comando_openssl = program(), or with openssl_root = root() in the settings file.
class OpenSslStub {
public:
    OpenSslStub();

    QString root() const { return m_dir.path(); }
    QString program() const { return m_dir.path() + QStringLiteral("/bin/openssl"); }

    struct Call {
        QStringList arguments;
        QByteArrayList environment; // NAME=value, as the child had it
        QString workingDirectory; // the physical path, links resolved
    };
    // Every call so far, in order.
    QList<Call> calls() const;

    // Every byte the stub has written (its records), for searching.
    QByteArray records() const;

private:
    QTemporaryDir m_dir;
};
