/*
 * Turns store states and kinds into words, chooses where to look for stores, and runs the stores'
 * tools. find hands each Kind to its own store namespace: NssStore gets the home folder, and
 * JavaStore gets the JDK places that Places::ofThisMachine gathers. runTool is the one way a store
 * tool is started here, and it turns every unsuccessful run into a Failure.
 */
#include "core/trust/TrustStore.h"

#include "core/Failure.h"
#include "core/openssl/Process.h"
#include "core/trust/JavaStore.h"
#include "core/trust/NssStore.h"
#include "core/trust/SystemStore.h"

#include <QDir>
#include <QFileInfo>
#include <unistd.h>

namespace TrustStore
{

QString stateWord(State state)
{
    switch (state) {
    case State::Installed:
        return QStringLiteral("installed");
    case State::Present:
        return QStringLiteral("present");
    case State::Outdated:
        return QStringLiteral("outdated");
    case State::Absent:
        // Absent breaks out so that the return after the switch serves it and any value outside
        // the enum, and the function always returns a word.
        break;
    }
    return QStringLiteral("absent");
}

QString stateText(State state)
{
    switch (state) {
    case State::Installed:
        return QStringLiteral("installed");
    case State::Present:
        return QStringLiteral("present, put there by someone else");
    case State::Outdated:
        return QStringLiteral("an older certificate of this CA, put there by Tessaro");
    case State::Absent:
        break;
    }
    return QStringLiteral("not installed");
}

QString describe(const Store& store)
{
    const QString location = QDir::toNativeSeparators(store.location);
    switch (store.kind) {
    case Kind::System:
        return QStringLiteral("the system store (%1)").arg(location);
    case Kind::Nss:
        return QStringLiteral("the NSS database %1").arg(location);
    case Kind::Java:
        break;
    }
    return QStringLiteral("the Java trust store %1").arg(location);
}

Places Places::ofThisMachine()
{
    // geteuid gives the effective user, so a run as root carries 0 here whatever the login user
    // is.
    return { QDir::homePath(), qEnvironmentVariable("JAVA_HOME"), QStringLiteral("/usr/lib/jvm"),
             unsigned(::geteuid()) };
}

QList<Store> find(Kind kind, const Places& places)
{
    switch (kind) {
    case Kind::System:
        return SystemStore::find();
    case Kind::Nss:
        return NssStore::find(places.home);
    case Kind::Java:
        break;
    }
    return JavaStore::find(places.javaHome, places.jvmFolder);
}

QByteArray runTool(const QString& program, const QStringList& arguments, const QByteArray& input)
{
    ProcessRequest request;
    request.program = program;
    request.arguments = arguments;
    // The root folder as working directory keeps the tool from running in whatever folder the
    // program was started from.
    request.workingDirectory = QDir::rootPath();
    request.input = input;
    const ProcessResult result = Process::run(request);
    if (result.succeeded())
        return result.output;
    const QString name = QFileInfo(program).fileName();
    // The tool's error output is quoted when it wrote any, otherwise its standard output, so a
    // tool that reports on standard output still shows its words.
    QString words = result.errorOutput.trimmed();
    if (words.isEmpty())
        words = QString::fromUtf8(result.output).trimmed();
    // Checked in this order because a tool that never started, or was stopped for time, has no
    // exit status worth reporting.
    if (!result.started)
        throw Failure(QStringLiteral("%1 could not be started.\n%2").arg(name, words));
    if (result.timedOut)
        throw Failure(QStringLiteral("%1 did not finish in time and was stopped.\n%2").arg(name, words));
    throw Failure(QStringLiteral("%1 failed (exit status %2).\n%3").arg(name).arg(result.exitCode).arg(words));
}

} // namespace TrustStore
