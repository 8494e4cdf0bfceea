// Export file names made from a common name: never a "/" or a NUL, never a control character, never
// starting with "." (so never "." or ".."), and each file name at most 255 bytes, made of its prefix,
// a beginning of the export name and its suffix.
#include "FuzzSupport.h"
#include "core/operations/ExportFiles.h"

using FuzzSupport::require;

namespace {
void check(const QString& commonName)
{
    const QString name = ExportFiles::exportName(commonName);
    require(name.size() == commonName.size(), "one character for each character");
    require(!name.startsWith(QLatin1Char('.')), "no leading dot");
    for (const QChar c : name)
        require(c != QLatin1Char('/') && c.category() != QChar::Other_Control, "no slash, NUL or control character");

    const std::pair<const char*, const char*> files[]
        = { { "private_key_", ".pem" }, { "request_", ".pem" }, { "email_keys_", ".p12" } };
    for (const auto& [prefix, suffix] : files) {
        const QString fileName = ExportFiles::fileName(QLatin1String(prefix), name, QLatin1String(suffix));
        require(fileName.toUtf8().size() <= 255, "at most 255 bytes");
        require(fileName.startsWith(QLatin1String(prefix)) && fileName.endsWith(QLatin1String(suffix)),
            "prefix and suffix kept");
        const QString kept = fileName.mid(qsizetype(qstrlen(prefix)),
            fileName.size() - qsizetype(qstrlen(prefix)) - qsizetype(qstrlen(suffix)));
        require(name.startsWith(kept), "a beginning of the export name");
        require(name.toUtf8().size() + qstrlen(prefix) + qstrlen(suffix) > 255 || kept == name,
            "the whole name when it fits");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    check(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    check(QString(reinterpret_cast<const QChar*>(data), qsizetype(size / 2)));
    return 0;
}
