// Reading list rows back, and the search over the list.
#include "register/CertificateListModel.h"
#include "register/CertificateSearch.h"
#include "register/RowText.h"
#include "support/TestFolder.h"

#include <QTest>

namespace {
QByteArray line(const char* status, const char* serial, const char* subject)
{
    return QByteArray(status) + "\t271111000000Z\t\t" + serial + "\tunknown\t" + subject + "\n";
}
} // namespace

class TestRegister : public QObject {
    Q_OBJECT

private slots:
    void serialOfRow_data();
    void serialOfRow();
    void statusOfRow_data();
    void statusOfRow();
    void search_data();
    void search();
    void searchBounds();
};

void TestRegister::serialOfRow_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("serial");
    const QString tail = QStringLiteral("  Status: Valid....   Subject: /CN=a");
    for (const char* serial : { "01", "0A", "0100", "FFFF", "10000", "0123456789ABCDEF0123" })
        QTest::newRow(serial) << QStringLiteral("Serial N.:  ") + QLatin1String(serial) + tail << QString::fromLatin1(serial);
    QTest::newRow("no row selected") << QString() << QString();
    QTest::newRow("empty serial field") << QStringLiteral("Serial N.:  ") + tail << QString();
    QTest::newRow("subject holding the labels")
        << QStringLiteral("Serial N.:  0B  Status: Valid....   Subject: /CN=x  Status: 1234") << QStringLiteral("0B");
}

void TestRegister::serialOfRow()
{
    QFETCH(QString, row);
    QFETCH(QString, serial);
    QCOMPARE(RowText::serial(row), serial);
}

void TestRegister::statusOfRow_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("status");
    QTest::newRow("valid") << QStringLiteral("Serial N.:  01  Status: Valid....   Subject: /CN=Revoked..") << QStringLiteral("Valid....");
    QTest::newRow("revoked, long serial") << QStringLiteral("Serial N.:  10000  Status: Revoked..   Subject: /CN=a")
                                          << QStringLiteral("Revoked..");
    QTest::newRow("other letter") << QStringLiteral("Serial N.:  01  Status: X   Subject: /CN=a") << QStringLiteral("X");
    QTest::newRow("no row") << QString() << QString();
}

void TestRegister::statusOfRow()
{
    QFETCH(QString, row);
    QFETCH(QString, status);
    QCOMPARE(RowText::status(row), status);
}

void TestRegister::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("rows"); // every row found, walking from the first
    QTest::newRow("subject, any case") << QStringLiteral("example") << QList<int> { 0, 2 };
    QTest::newRow("status word") << QStringLiteral("valid") << QList<int> { 0, 1, 3 };
    QTest::newRow("label of every row") << QStringLiteral("Serial") << QList<int> { 0, 1, 2, 3 };
    QTest::newRow("serial") << QStringLiteral("n.:  0a ") << QList<int> { 1 };
    QTest::newRow("accented letters, any case") << QStringLiteral("ZOË") << QList<int> { 3 };
    QTest::newRow("across the labels") << QStringLiteral("valid....   subject: /c=gb") << QList<int> { 0 };
    QTest::newRow("empty text finds every row") << QString() << QList<int> { 0, 1, 2, 3 };
    QTest::newRow("nowhere") << QStringLiteral("nowhere") << QList<int> {};
    QTest::newRow("blanks count") << QStringLiteral(" root ca") << QList<int> { 0 };
    QTest::newRow("trailing blank counts") << QStringLiteral("zoë ") << QList<int> {};
}

void TestRegister::search()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, rows);
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("index.txt"),
        line("V", "01", "/C=GB/O=Example/CN=Example Root CA") + line("V", "0A", "/CN=server.test")
            + line("R", "0100", "/CN=www.EXAMPLE.com") + line("V", "10000", "/CN=Zo\\xC3\\xAB"));
    CertificateListModel model;
    model.load(folder.path(QStringLiteral("index.txt")));
    QList<int> found;
    for (int row = CertificateSearch::findRow(model, text, 0, model.count()); row >= 0;
         row = CertificateSearch::findRow(model, text, row + 1, model.count()))
        found.append(row);
    QCOMPARE(found, rows);
}

void TestRegister::searchBounds()
{
    TestFolder folder(TestFolder::Content::Empty);
    folder.write(QStringLiteral("index.txt"), line("V", "01", "/CN=a") + line("V", "02", "/CN=b"));
    CertificateListModel model;
    model.load(folder.path(QStringLiteral("index.txt")));
    QCOMPARE(CertificateSearch::findRow(model, u"cn=", 1, 2), 1);
    QCOMPARE(CertificateSearch::findRow(model, u"cn=", 2, 2), -1);
    QCOMPARE(CertificateSearch::findRow(model, u"cn=b", 0, 1), -1); // the end row is not searched
    QCOMPARE(CertificateSearch::findRow(model, u"cn=b", 0, 50), 1);
    QCOMPARE(CertificateSearch::findRow(model, u"", 5, 50), -1);
    CertificateListModel empty;
    QCOMPARE(CertificateSearch::findRow(empty, u"", 0, 0), -1);
}

QTEST_GUILESS_MAIN(TestRegister)
#include "tst_register.moc"
