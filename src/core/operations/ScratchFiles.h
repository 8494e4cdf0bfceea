#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

struct Session;

// The work files of one operation in temporary/ (a copy of a configuration, a request read from
// elsewhere, OpenSSL's outputs before they are judged): made owner-only, removed on every way out.
class ScratchFiles final {
public:
    explicit ScratchFiles(const Session& session);
    ~ScratchFiles();
    ScratchFiles(const ScratchFiles&) = delete;
    ScratchFiles& operator=(const ScratchFiles&) = delete;

    // A new empty work file, relative to the working folder. Fails (Failure) when it cannot be made.
    QString make();
    // A new work file holding `content`, relative to the working folder. Fails (Failure) as make() and
    // write() do, naming the file.
    QString make(const QByteArray& content);
    // The same, failing (Failure) with words that name the folder alone.
    QString holding(const QByteArray& content);

    // Fills a work file (absolute) that lives only as long as the operation: not flushed to the disk,
    // as nothing of it has to outlive a crash. Fails (Failure) when it cannot be written.
    static void write(const QString& path, const QByteArray& content);

private:
    const Session& m_session;
    QStringList m_files;
};
