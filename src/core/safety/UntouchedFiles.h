#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct Session;

// Files of the working folder that an operation may change on its way (a profile written into
// openssl_base.conf, OpenSSL's random seed file) but that must be as they were when the operation is
// refused or fails. The content of each is taken when the guard is made; unless kept, the guard puts
// back, when it goes, every file whose content changed, and removes a file that was not there.
class UntouchedFiles {
public:
    // `relativePaths` are relative to the working folder.
    UntouchedFiles(const Session& session, const QStringList& relativePaths);
    ~UntouchedFiles();
    UntouchedFiles(const UntouchedFiles&) = delete;
    UntouchedFiles& operator=(const UntouchedFiles&) = delete;

    // The operation went through: its changes stay.
    void keep() { m_kept = true; }

    // The files an operation that runs OpenSSL with the CA's configuration may change on its way.
    static QStringList ofIssuance();

private:
    struct Taken {
        QString path;
        std::optional<QByteArray> content; // nullopt: the file was not there
    };
    QList<Taken> m_taken;
    bool m_kept = false;
};
