#pragma once

#include <QString>

struct Session;

namespace SerialFile {

// The serial number OpenSSL gives the next certificate: the first line of serial.txt without its
// line end (LF or CR LF), e.g. "01" or "1A". Fails (Failure) when the file is missing or unreadable,
// or when its first line is empty.
QString read(const Session& session);

} // namespace SerialFile
