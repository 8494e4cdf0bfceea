#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A failure that ends a routine and passes to the handler that started it; the handler shows
// description() to the user, so it is written as a sentence a user can act on.
class Failure : public std::exception {
public:
    explicit Failure(QString description)
        : m_description(std::move(description))
        , m_utf8(m_description.toUtf8())
    {
    }
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_description;
    QByteArray m_utf8;
};
