/*
 * Runs the easy-rsa script as a second, separate CA for the tests. The constructor must come
 * first: it makes the PKI under `folder`/pki with init-pki, then copies easy-rsa's x509-types and
 * patches those copies and openssl-easyrsa.cnf so that CA certificates get critical basic
 * constraints. Each later run() call points the script at that PKI through its environment and
 * keeps what it printed in m_said. path() turns a relative name into a file of the PKI, and
 * concatenate() joins the PEM certificates of several files into one.
 */
#include "EasyRsa.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace
{
// A fixed path to the packaged script; installed() only checks that this file is executable.
const QString program = QStringLiteral("/usr/share/easy-rsa/easyrsa");
}

EasyRsa::EasyRsa(const QString& folder, const QString& commonName)
    : m_folder(folder)
    , m_commonName(commonName)
{
    // Runs before the copies are made, so they land in the pki folder that init-pki has just made.
    run({ QStringLiteral("init-pki") });
    // easy-rsa marks a CA's basic constraints non-critical, which RFC 5280 (and -x509_strict) refuse:
    // its CAs here get them critical, from copies of its files in the PKI, which take precedence.
    QDir().mkpath(path(QStringLiteral("x509-types")));
    for (const QString& type : QDir(QStringLiteral("/usr/share/easy-rsa/x509-types")).entryList(QDir::Files)) {
        QFile::copy(QStringLiteral("/usr/share/easy-rsa/x509-types/") + type,
                    path(QStringLiteral("x509-types/") + type));
    }
    // Replaces every occurrence of `from`. If the text is not there, the file is left as it was
    // and no error is raised; qFatal ends the run only when the file cannot be read or written.
    const auto edit = [](const QString& file, const QByteArray& from, const QByteArray& to) {
        QFile text(file);
        if (!text.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(file));
        QByteArray content = text.readAll();
        text.close();
        content.replace(from, to);
        // Reopened with Truncate and checked for a full write, so a partial write ends the run
        // instead of leaving a cut-off file.
        if (!text.open(QIODevice::WriteOnly | QIODevice::Truncate) || text.write(content) != content.size())
            qFatal("cannot write %s", qPrintable(file));
    };
    // The patterns start and end with a newline, so only a whole line matches and not a longer
    // value that begins the same way.
    edit(path(QStringLiteral("x509-types/ca")), "\nbasicConstraints = CA:TRUE\n",
         "\nbasicConstraints = critical, CA:TRUE\n");
    edit(path(QStringLiteral("openssl-easyrsa.cnf")), "\nbasicConstraints = CA:true\n",
         "\nbasicConstraints = critical, CA:true\n");
}

bool EasyRsa::installed()
{
    return QFileInfo(program).isExecutable();
}

bool EasyRsa::run(const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Batch mode stops easy-rsa from asking questions; closeWriteChannel below also gives it
    // end-of-file on standard input.
    environment.insert(QStringLiteral("EASYRSA_BATCH"), QStringLiteral("1"));
    environment.insert(QStringLiteral("EASYRSA_PKI"), path({}));
    environment.insert(QStringLiteral("EASYRSA_ALGO"), QStringLiteral("ec"));
    environment.insert(QStringLiteral("EASYRSA_CURVE"), QStringLiteral("prime256v1"));
    // The other commands take the common name from their arguments and refuse one from outside.
    if (arguments.contains(QStringLiteral("build-ca")))
        environment.insert(QStringLiteral("EASYRSA_REQ_CN"), m_commonName);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_folder);
    // Merged channels, so m_said holds standard output and standard error in the order they were
    // written.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.closeWriteChannel();
    process.waitForFinished(120000);
    m_said = QString::fromLocal8Bit(process.readAll());
    // A crash or a non-zero exit code both return false.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString EasyRsa::path(const QString& relative) const
{
    // An empty `relative` gives the PKI folder itself, e.g. "/t/pki"; "issued/server.crt" gives
    // "/t/pki/issued/server.crt".
    return m_folder + QStringLiteral("/pki") + (relative.isEmpty() ? QString() : QLatin1Char('/') + relative);
}

void concatenate(const QStringList& files, const QString& target)
{
    QByteArray content;
    for (const QString& file : files) {
        QFile source(file);
        if (source.open(QIODevice::ReadOnly)) {
            const QByteArray text = source.readAll();
            // Only the text before the first BEGIN CERTIFICATE marker is dropped. A file without
            // that marker is copied whole, and a file that cannot be opened is skipped.
            const qsizetype begin = text.indexOf("-----BEGIN CERTIFICATE-----");
            content += begin < 0 ? text : text.mid(begin);
        }
    }
    // If the target cannot be opened, nothing is written and no error is reported.
    QFile out(target);
    if (out.open(QIODevice::WriteOnly))
        out.write(content);
}
