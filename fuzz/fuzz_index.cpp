// The reader of OpenSSL's CA database (index.txt): any bytes either load or fail with a Failure
// (never a crash), a file that loads gives one row for each line ended by LF before the first CR, and
// every row reads back through the row readers.
#include "FuzzSupport.h"
#include "core/Failure.h"
#include "core/database/CertificateListModel.h"
#include "core/database/RowText.h"

using FuzzSupport::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = FuzzSupport::scratchPath("index.txt");
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    FuzzSupport::writeFile(path, content);

    CertificateListModel model;
    bool loaded = true;
    try {
        model.load(path);
    } catch (const Failure&) {
        loaded = false;
    }
    const qsizetype cr = content.indexOf('\r');
    const qsizetype lines = (cr < 0 ? content : content.left(cr)).count('\n');
    require(loaded ? model.count() == lines : model.count() < lines, "one row for each line");
    require(model.rowCount() == model.count(), "row count");

    QString reused;
    for (int row = 0; row < model.count(); ++row) {
        const QString text = model.rowText(row);
        model.rowText(row, reused);
        require(reused == text, "row text into a reused string");
        require(model.data(model.index(row)).toString() == text, "row text as the view shows it");
        require(text.startsWith(QLatin1String("Serial N.:  ")), "row text begins with the serial label");
        require(text.contains(QLatin1String("  Status: ")) && text.contains(QLatin1String("   Subject: ")),
            "row text holds the status and subject labels");
        RowText::serial(text);
        RowText::status(text);
    }
    return 0;
}
