#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

struct Session;

// Whether one subject may hold more than one valid certificate: OpenSSL's `unique_subject` of
// index.txt.attr, which OpenSSL takes as "yes" when the file or the line is missing. A certificate
// can be renewed before it ends only when it is "no".
namespace SharedSubjects {

// Whether the attributes `content` say unique_subject = no (OpenSSL's reading: a value starting with
// n, f or 0, in either case).
bool allowed(const QByteArray& content);

// The attributes with unique_subject = no, their other lines kept.
QByteArray allowing(const QByteArray& content);

// Writes unique_subject = no into index.txt.attr unless it already says so; true when it was
// written. Fails (Failure) when the file cannot be read or written.
bool allow(const Session& session);

// What an operation's details say when it wrote unique_subject = no.
QString note();

} // namespace SharedSubjects
