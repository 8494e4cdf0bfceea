#pragma once

#include <QString>

// Program information shown in the main window and the about box.
namespace AppInfo {
inline constexpr int versionMajor = TESSARO_VERSION_MAJOR;
inline constexpr int versionMinor = TESSARO_VERSION_MINOR;
inline QString productName() { return QStringLiteral("Tessaro"); }
inline QString makerName() { return QStringLiteral("The Tessaro developers"); }
inline QString version() { return QStringLiteral("%1.%2").arg(versionMajor).arg(versionMinor); }
// Home page of the program and a page where OpenSSL for this platform can be had.
inline QString homePage() { return QStringLiteral("https://tessaro.example.org/"); }
inline QString openSslDownloadPage() { return QStringLiteral("https://packages.debian.org/stable/openssl"); }
} // namespace AppInfo
