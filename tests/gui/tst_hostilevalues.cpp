// Hostile text typed into the data windows: each value is refused with a clear message or reaches
// the certificate byte for byte, and nothing typed can add a line, a section or a variable to an
// OpenSSL configuration file.
#include "support/Controls.h"
#include "gui/CaDataDialog.h"
#include "gui/CertificateDataDialog.h"
#include "support/GuiFixture.h"
#include "support/TestCa.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

const QString baseConf = QStringLiteral("configurations/openssl_base.conf");
const QString caConf = QStringLiteral("configurations/openssl_ca.conf");
const QString saved = QStringLiteral("Configuration saved !");
const QString lineBreak = QStringLiteral("A field holds a line break, which a configuration file cannot take: please "
                                         "remove it. Nothing was saved.");
const QString controlCharacter = QStringLiteral("A field holds a tab or another control character, which a certificate "
                                                "cannot take as typed: please remove it. Nothing was saved.");
const QString injection = QStringLiteral("Acme\n[ section ]\nbasicConstraints = critical,CA:TRUE");

QString commonNameTooLong(int bytes)
{
    return QStringLiteral("The common name takes %1 bytes, more than the 64 that OpenSSL takes (a letter with an "
                          "accent or another character beyond ASCII takes two to four bytes). Please shorten it. "
                          "Nothing was saved.")
        .arg(bytes);
}

// One attribute of a certificate's subject: its short name and its value's bytes.
struct Attribute {
    QByteArray name;
    QByteArray value;
};

QByteArray opensslOutput(const TestFolder& folder, const QStringList& arguments)
{
    int exitCode = -1;
    QString errors;
    const QByteArray output = runProgram(systemOpenSsl(), arguments, folder.root(), &exitCode, {}, &errors);
    if (exitCode != 0)
        qWarning("openssl %s: %s", qPrintable(arguments.join(QLatin1Char(' '))), qPrintable(errors));
    return output;
}

// The subject of a certificate, attribute by attribute, with every byte as the certificate holds it:
// one attribute a line, nothing escaped. A value can hold no line break (the windows refuse them), so
// the lines part the attributes exactly.
QList<Attribute> subjectOf(const TestFolder& folder, const QString& certificate)
{
    const QByteArray output = opensslOutput(folder,
        { QStringLiteral("x509"), QStringLiteral("-in"), certificate, QStringLiteral("-noout"),
            QStringLiteral("-subject"), QStringLiteral("-nameopt"), QStringLiteral("sep_multiline,utf8,sname") });
    QList<Attribute> attributes;
    for (const QByteArray& line : output.split('\n')) {
        if (!line.startsWith("    "))
            continue;
        const qsizetype equal = line.indexOf('=');
        attributes.append({ line.mid(4, equal - 4), line.mid(equal + 1) });
    }
    return attributes;
}

QByteArray valueOf(const QList<Attribute>& subject, const char* name)
{
    for (const Attribute& attribute : subject) {
        if (attribute.name == name)
            return attribute.value;
    }
    return "<missing>";
}

// A value as `openssl x509 -nameopt RFC2253,utf8` writes it: the special characters of RFC 2253 after
// a backslash ("#" and a blank only at the start, a blank at the end too), control characters and
// every byte beyond ASCII as a backslash and two capital hexadecimal digits.
QByteArray rfc2253(const QByteArray& value)
{
    QByteArray written;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const auto byte = static_cast<unsigned char>(value.at(i));
        const bool first = i == 0;
        const bool last = i == value.size() - 1;
        if (byte < 0x20 || byte >= 0x7f)
            written += '\\' + QByteArray::number(byte, 16).toUpper().rightJustified(2, '0');
        else if (QByteArrayView(",+\"\\<>;").contains(char(byte)) || (first && byte == '#')
            || ((first || last) && byte == ' '))
            written += '\\' + QByteArray(1, char(byte));
        else
            written += char(byte);
    }
    return written;
}

// The subject line of `openssl x509 -noout -subject -nameopt RFC2253,utf8`, as the attributes make it:
// last attribute first, joined by commas.
QByteArray rfc2253Subject(const QList<Attribute>& subject)
{
    QByteArrayList parts;
    for (auto it = subject.crbegin(); it != subject.crend(); ++it)
        parts.append(it->name + '=' + rfc2253(it->value));
    return "subject=" + parts.join(',') + '\n';
}

QByteArray rfc2253Output(const TestFolder& folder, const QString& certificate)
{
    return opensslOutput(folder,
        { QStringLiteral("x509"), QStringLiteral("-in"), certificate, QStringLiteral("-noout"),
            QStringLiteral("-subject"), QStringLiteral("-nameopt"), QStringLiteral("RFC2253,utf8") });
}

// What the certificate says of being a CA: OpenSSL's text of its basic constraints.
QByteArray basicConstraints(const TestFolder& folder, const QString& certificate)
{
    return opensslOutput(folder,
        { QStringLiteral("x509"), QStringLiteral("-in"), certificate, QStringLiteral("-noout"), QStringLiteral("-ext"),
            QStringLiteral("basicConstraints") })
        .simplified();
}

// Types `text` into the company, department and common name boxes (the five-box windows name their
// boxes alike) and the country GB, the CA's, so that issuance takes the request.
template<class W> void typeSubject(W* window, const QString& text)
{
    for (QLineEdit* box : { control<QLineEdit>(window, "commonNameBox"), control<QLineEdit>(window, "companyBox"), control<QLineEdit>(window, "departmentBox") })
        box->setText(text);
    control<QLineEdit>(window, "countryBox")->setText(QStringLiteral("GB"));
}

} // namespace

class TestHostileValues : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void certificateData_data();
    void certificateData();
    void caData_data();
    void caData();
    void lineBreakNeverMakesACa();

private:
    void hostileRows();
    // A folder holding a copy of the CA made once for all rows.
    void copyCa(const TestFolder& folder) const;

    TestFolder m_ca;
};

void TestHostileValues::initTestCase()
{
    QVERIFY(!systemOpenSsl().isEmpty());
    TestCa::create(m_ca);
}

void TestHostileValues::copyCa(const TestFolder& folder) const
{
    for (const char* file : { "private/cakey.pem", "cacert.pem", "index.txt", "serial.txt" })
        folder.write(QLatin1String(file), m_ca.read(QLatin1String(file)));
    folder.setMode(QStringLiteral("private/cakey.pem"), 0600);
    for (const char* sub : { "certificates", "revocations", "temporary" })
        QDir().mkpath(folder.path(QLatin1String(sub)));
}

// Each value goes into the common name, the company and the department at once.
void TestHostileValues::hostileRows()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal"); // empty: the value must reach the certificate
    QTest::newRow("quotes") << QStringLiteral("Acme's \"Best\"") << QString();
    QTest::newRow("path with backslashes") << QStringLiteral("C:\\temp\\") << QString();
    QTest::newRow("number sign") << QStringLiteral("Acme # 1") << QString();
    QTest::newRow("number sign first") << QStringLiteral("#1 Acme") << QString();
    QTest::newRow("environment variable") << QStringLiteral("$ENV::HOME") << QString();
    QTest::newRow("variable") << QStringLiteral("Acme $bar") << QString();
    QTest::newRow("variable in braces") << QStringLiteral("${dir} $(dir)") << QString();
    QTest::newRow("trailing backslash") << QStringLiteral("Acme\\") << QString();
    QTest::newRow("backslash and n, no line break") << QStringLiteral("Acme\\n[ section ]") << QString();
    QTest::newRow("section header as text") << QStringLiteral("[ req ]") << QString();
    QTest::newRow("key and value as text") << QStringLiteral("basicConstraints = critical,CA:TRUE") << QString();
    QTest::newRow("RFC 2253 specials") << QStringLiteral("a,b+c;d<e>f=g") << QString();
    QTest::newRow("blanks inside") << QStringLiteral("A  B   C") << QString();
    QTest::newRow("two-byte letters") << QStringLiteral("Zoë Müller Ærø") << QString();
    QTest::newRow("three-byte characters") << QStringLiteral("€ 東京 ☃") << QString();
    QTest::newRow("four-byte characters") << QString::fromUtf8("\xF0\x9F\x94\x91 \xF0\x9D\x84\x9E") << QString();
    QTest::newRow("64 characters") << QString(64, QLatin1Char('x')) << QString();
    QTest::newRow("32 two-byte letters (64 bytes)") << QStringLiteral("é").repeated(32) << QString();
    QTest::newRow("65 characters") << QString(65, QLatin1Char('x')) << commonNameTooLong(65);
    QTest::newRow("33 two-byte letters (66 bytes)") << QStringLiteral("é").repeated(33) << commonNameTooLong(66);
    QTest::newRow("line break with a section") << injection << lineBreak;
    QTest::newRow("carriage return") << QStringLiteral("Acme\r") << lineBreak;
    QTest::newRow("tab") << QStringLiteral("Acme\tBest") << controlCharacter;
    QTest::newRow("NUL") << QStringLiteral("Acme") + QChar(0) + QStringLiteral("Best") << controlCharacter;
}

void TestHostileValues::certificateData_data() { hostileRows(); }

void TestHostileValues::certificateData()
{
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    GuiFixture f;
    copyCa(f.folder);
    const QByteArray before = f.folder.read(baseConf);
    control<QComboBox>(f.main, "typeBox")->setCurrentText(QStringLiteral("Server"));
    f.main.show();
    QTest::mouseClick(control<QPushButton>(f.main, "certificateDataButton"), Qt::LeftButton);
    CertificateDataDialog* window = shownWindow<CertificateDataDialog>();
    QVERIFY(window);
    typeSubject(window, typed);
    QTest::mouseClick(control<QPushButton>(window, "saveButton"), Qt::LeftButton);

    if (!refusal.isEmpty()) {
        QCOMPARE(f.toolkit.texts(), QStringList { refusal });
        QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
        QCOMPARE(f.toolkit.last().title, QStringLiteral("Input Data"));
        QCOMPARE(f.folder.read(baseConf), before);
        return;
    }
    QCOMPARE(f.toolkit.texts(), QStringList { saved });
    // Opened again, the window shows the text as typed.
    QTest::mouseClick(control<QPushButton>(window, "exitButton"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(f.main, "certificateDataButton"), Qt::LeftButton);
    window = shownWindow<CertificateDataDialog>();
    QVERIFY(window);
    for (QLineEdit* box : { control<QLineEdit>(window, "commonNameBox"), control<QLineEdit>(window, "companyBox"), control<QLineEdit>(window, "departmentBox") })
        QCOMPARE(box->text(), typed);

    TestCa::issueSaved(f.folder);
    const QString certificate = QStringLiteral("temporary/cert.cer");
    const QList<Attribute> subject = subjectOf(f.folder, certificate);
    for (const char* name : { "CN", "O", "OU" })
        QCOMPARE(valueOf(subject, name), typed.toUtf8());
    QCOMPARE(valueOf(subject, "C"), QByteArray("GB"));
    QCOMPARE(rfc2253Output(f.folder, certificate), rfc2253Subject(subject));
    QCOMPARE(basicConstraints(f.folder, certificate), QByteArray("X509v3 Basic Constraints: CA:FALSE"));
}

void TestHostileValues::caData_data() { hostileRows(); }

void TestHostileValues::caData()
{
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    GuiFixture f;
    const QByteArray caBefore = f.folder.read(caConf);
    const QByteArray baseBefore = f.folder.read(baseConf);
    f.main.show();
    QTest::mouseClick(control<QPushButton>(f.main, "caDataButton"), Qt::LeftButton);
    CaDataDialog* window = shownWindow<CaDataDialog>();
    QVERIFY(window);
    typeSubject(window, typed);
    QTest::mouseClick(control<QPushButton>(window, "saveButton"), Qt::LeftButton);

    if (!refusal.isEmpty()) {
        QCOMPARE(f.toolkit.texts(), QStringList { refusal });
        QCOMPARE(f.toolkit.last().title, QStringLiteral("Input Data"));
        QCOMPARE(f.folder.read(caConf), caBefore);
        QCOMPARE(f.folder.read(baseConf), baseBefore);
        return;
    }
    QCOMPARE(f.toolkit.texts(), QStringList { saved });
    TestCa::create(f.folder);
    const QList<Attribute> subject = subjectOf(f.folder, QStringLiteral("cacert.pem"));
    for (const char* name : { "CN", "O", "OU" })
        QCOMPARE(valueOf(subject, name), typed.toUtf8());
    QCOMPARE(rfc2253Output(f.folder, QStringLiteral("cacert.pem")), rfc2253Subject(subject));
}

// The injected lines would make every certificate a CA; refused, they leave the file as it was, and a
// certificate made from it is no CA.
void TestHostileValues::lineBreakNeverMakesACa()
{
    GuiFixture f;
    copyCa(f.folder);
    TestCa::chooseData(f.folder);
    const QByteArray before = f.folder.read(baseConf);
    control<QComboBox>(f.main, "typeBox")->setCurrentText(QStringLiteral("Server"));
    f.main.show();
    QTest::mouseClick(control<QPushButton>(f.main, "certificateDataButton"), Qt::LeftButton);
    CertificateDataDialog* window = shownWindow<CertificateDataDialog>();
    QVERIFY(window);
    for (QLineEdit* box : { control<QLineEdit>(window, "commonNameBox"), control<QLineEdit>(window, "companyBox"), control<QLineEdit>(window, "departmentBox"), control<QLineEdit>(window, "emailBox") }) {
        f.toolkit.clearShown();
        const QString kept = box->text();
        box->setText(injection);
        QTest::mouseClick(control<QPushButton>(window, "saveButton"), Qt::LeftButton);
        QCOMPARE(f.toolkit.texts(), QStringList { lineBreak });
        QCOMPARE(f.folder.read(baseConf), before);
        box->setText(kept);
    }
    control<QLineEdit>(window, "countryBox")->setText(QStringLiteral("GB"));
    f.toolkit.clearShown();
    QTest::mouseClick(control<QPushButton>(window, "saveButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.texts(), QStringList { saved });
    QVERIFY(!f.folder.read(baseConf).contains("[ section ]"));
    TestCa::issueSaved(f.folder);
    QCOMPARE(basicConstraints(f.folder, QStringLiteral("temporary/cert.cer")),
        QByteArray("X509v3 Basic Constraints: CA:FALSE"));
    QVERIFY(f.toolkit.unscripted().isEmpty());
}

QTEST_MAIN(TestHostileValues)
#include "tst_hostilevalues.moc"
