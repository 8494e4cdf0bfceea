/*
 * Reads and rewrites the unique_subject line of index.txt.attr. uniqueSubjectValue picks out that
 * line's value; allowed() uses it to read the setting, and allowing() uses it to drop every such
 * line and append one saying no. allow() joins the two on the session's file and writes only when
 * the setting is not already no.
 */
#include "core/operations/SharedSubjects.h"

#include "core/Session.h"
#include "core/WorkFolder.h"
#include "core/config/TextFile.h"

#include <QFileInfo>

namespace SharedSubjects {

namespace {
const QByteArray name = QByteArrayLiteral("unique_subject");

// The value of a "name = value" line when its name is unique_subject.
std::optional<QByteArray> uniqueSubjectValue(const QByteArray& line)
{
    const qsizetype equals = line.indexOf('=');
    // Blanks around the name are ignored; a line with no '=' or with another name gives nothing.
    if (equals < 0 || line.left(equals).trimmed() != name)
        return std::nullopt;
    return line.mid(equals + 1).trimmed();
}
} // namespace

bool allowed(const QByteArray& content)
{
    // The last non-empty unique_subject value wins: "unique_subject = yes" followed by
    // "unique_subject = no" reads as allowed. An empty value leaves the earlier reading as it was.
    bool shared = false; // OpenSSL's default: unique subjects
    for (const QByteArray& line : content.split('\n')) {
        if (const std::optional<QByteArray> value = uniqueSubjectValue(line); value && !value->isEmpty())
            shared = QByteArrayView("nNfF0").contains(value->at(0));
    }
    return shared;
}

QByteArray allowing(const QByteArray& content)
{
    QByteArray result;
    for (const QByteArray& line : content.split('\n')) {
        // Empty lines are dropped as well, anywhere in the file, so the result ends with exactly
        // one unique_subject line and no blank line before it.
        if (line.isEmpty() || uniqueSubjectValue(line))
            continue;
        result += line + '\n';
    }
    return result + name + " = no\n";
}

bool allow(const Session& session)
{
    const QString path = session.path(QString::fromLatin1(WorkFiles::attributes));
    // A missing file reads as empty, which allowed() takes as not allowed, so allow() then writes
    // the file with the single line.
    const QByteArray content = QFileInfo::exists(path) ? TextFile::readAll(path) : QByteArray();
    if (allowed(content))
        return false;
    TextFile::replaceContent(path, allowing(content));
    return true;
}

QString note()
{
    return QStringLiteral("index.txt.attr now says unique_subject = no: a subject may hold more than one valid "
                          "certificate, so that a certificate can be renewed before it ends.");
}

} // namespace SharedSubjects
