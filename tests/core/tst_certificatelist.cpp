// The certificate list read from OpenSSL's CA database.
#include "core/Failure.h"
#include "core/database/CertificateListModel.h"
#include "support/TestFolder.h"

#include <QTest>

#include <algorithm>

namespace {
QByteArray line(const char* status, const char* serial, const char* subject)
{
    return QByteArray(status) + "\t271111000000Z\t\t" + serial + "\tunknown\t" + subject + "\n";
}

QStringList rows(const CertificateListModel& model)
{
    QStringList result;
    for (int i = 0; i < model.count(); ++i)
        result.append(model.rowText(i));
    return result;
}
} // namespace

class TestCertificateList : public QObject {
    Q_OBJECT

private slots:
    void rowTexts_data();
    void rowTexts();
    void malformedLineKeepsTheRowsBeforeIt();
    void missingFileLeavesTheListAsItWas();
    void manyLinesHaveNoLimit();
    void rowsWhoseTextIsNotTheirBytes();
};

void TestCertificateList::rowTexts_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("valid and revoked")
        << line("V", "01", "/C=GB/O=Example/CN=Example Root CA") + line("R", "0A", "/CN=b")
        << QStringList { QStringLiteral("Serial N.:  01  Status: Valid....   Subject: /C=GB/O=Example/CN=Example Root CA"),
               QStringLiteral("Serial N.:  0A  Status: Revoked..   Subject: /CN=b") };
    QTest::newRow("expired and suspended") << line("E", "0100", "/CN=e") + line("S", "10000", "/CN=s")
                                           << QStringList { QStringLiteral("Serial N.:  0100  Status: Expired..   Subject: /CN=e"),
                                                  QStringLiteral("Serial N.:  10000  Status: Suspend..   Subject: /CN=s") };
    QTest::newRow("other letters as themselves") << line("v", "01", "/CN=a") + line("X", "02", "/CN=b")
                                                 << QStringList { QStringLiteral("Serial N.:  01  Status: v   Subject: /CN=a"),
                                                        QStringLiteral("Serial N.:  02  Status: X   Subject: /CN=b") };
    QTest::newRow("last line without LF is not a row")
        << line("V", "01", "/CN=a") + QByteArray("V\t27\t\t02\tunknown\t/CN=b")
        << QStringList { QStringLiteral("Serial N.:  01  Status: Valid....   Subject: /CN=a") };
    QTest::newRow("CR LF line ends: only the text before the first CR")
        << QByteArray("V\t27\t\t01\tunknown\t/CN=a\r\nV\t27\t\t02\tunknown\t/CN=b\r\n") << QStringList();
    QTest::newRow("UTF-8 subject written with escapes")
        << line("V", "03", "/CN=Societ\\xC3\\xA0 \\xE2\\x82\\xAC \\xF0\\x9F\\x94\\x91")
        << QStringList { QStringLiteral("Serial N.:  03  Status: Valid....   Subject: /CN=Società € 🔑") };
    QTest::newRow("revocation date and reason field") << QByteArray("R\t27\t261212000000Z,keyCompromise\t05\tunknown\t/CN=r\n")
                                                      << QStringList { QStringLiteral("Serial N.:  05  Status: Revoked..   Subject: /CN=r") };
}

void TestCertificateList::rowTexts()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("index.txt"), content);
    CertificateListModel model;
    model.load(folder.path(QStringLiteral("index.txt")));
    QCOMPARE(rows(model), expected);
    QCOMPARE(model.rowCount(), expected.size());
}

void TestCertificateList::malformedLineKeepsTheRowsBeforeIt()
{
    TestFolder folder(TestFolder::Content::Empty);
    for (const QByteArray& bad : { QByteArray("V\t27\t\t02\tunknown\n"), QByteArray("\n") }) {
        folder.write(QStringLiteral("index.txt"), line("V", "01", "/CN=a") + bad + line("V", "03", "/CN=c"));
        CertificateListModel model;
        try {
            model.load(folder.path(QStringLiteral("index.txt")));
            QFAIL("a line with fewer than six fields must fail");
        } catch (const Failure& failure) {
            QVERIFY2(failure.description().startsWith(QStringLiteral("Line 2 of ")), qPrintable(failure.description()));
        }
        QCOMPARE(rows(model), QStringList { QStringLiteral("Serial N.:  01  Status: Valid....   Subject: /CN=a") });
    }
}

void TestCertificateList::missingFileLeavesTheListAsItWas()
{
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("index.txt"), line("V", "01", "/CN=a"));
    CertificateListModel model;
    model.load(folder.path(QStringLiteral("index.txt")));
    folder.remove(QStringLiteral("index.txt"));
    QVERIFY_THROWS_EXCEPTION(Failure, model.load(folder.path(QStringLiteral("index.txt"))));
    QCOMPARE(model.count(), 1);
}

void TestCertificateList::manyLinesHaveNoLimit()
{
    TestFolder folder(TestFolder::Content::Empty);
    QByteArray content;
    for (int i = 0; i < 40000; ++i)
        content += line("V", QByteArray::number(i + 1, 16).toUpper().rightJustified(2, '0').constData(), "/CN=x");
    folder.write(QStringLiteral("index.txt"), content);
    CertificateListModel model;
    model.load(folder.path(QStringLiteral("index.txt")));
    QCOMPARE(model.count(), 40000);
    QCOMPARE(model.rowText(39999), QStringLiteral("Serial N.:  9C40  Status: Valid....   Subject: /CN=x"));
}

// The search compares the bytes of plain rows directly; every other row must be noted, wherever
// the byte that makes it so lies.
void TestCertificateList::rowsWhoseTextIsNotTheirBytes()
{
    QByteArray content;
    std::vector<quint32> expected;
    auto add = [&](const QByteArray& line, bool plain) {
        if (!plain)
            expected.push_back(quint32(std::count(content.cbegin(), content.cend(), '\n')));
        content += line;
    };
    for (int position = 0; position < 19; ++position) {
        for (char odd : { '\\', '\xC3', '\x80', '\xFF' }) {
            QByteArray subject(19, 'a');
            subject[position] = odd;
            add(line("V", "01", subject.constData()), false);
        }
        add(line("V", "01", QByteArray(position, 'a').constData()), true);
    }
    add(line("\xC3\xA9", "02", "/CN=a"), false);
    add(line("V", "0\xC3\xA9", "/CN=a"), false);
    add(line("V", "0\\", "/CN=a"), false);
    add(QByteArray("V\t27\xC3\xA9\t\t03\tunknown \xC3\xA9\t/CN=a\t\\x41 after the subject\n"), true);
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("index.txt"), content);
    CertificateListModel model;
    model.load(folder.path(QStringLiteral("index.txt")));
    QCOMPARE(model.rowsNotPlain(), expected);
}

QTEST_GUILESS_MAIN(TestCertificateList)
#include "tst_certificatelist.moc"
