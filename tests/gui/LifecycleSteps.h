#pragma once

// Steps of the CA life cycle as a user takes them in the windows, for the window tests.
#include "support/Controls.h"
#include "gui/CaDataDialog.h"
#include "gui/CertificateDataDialog.h"
#include "gui/CustomerRequestDialog.h"
#include "support/GuiFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace LifecycleSteps {

struct OpenSslAnswer {
    int exitCode = -1;
    QString output; // standard output, then standard error
};

inline OpenSslAnswer openssl(const TestFolder& folder, const QStringList& arguments, const QByteArray& input = {})
{
    OpenSslAnswer answer;
    QString errors;
    answer.output
        = QString::fromUtf8(runProgram(systemOpenSsl(), arguments, folder.root(), &answer.exitCode, input, &errors));
    answer.output += errors;
    return answer;
}

// The subject of a certificate (x509) or request (req) file, e.g. "C=GB,O=Example,CN=Example Root CA".
inline QString subjectOf(const TestFolder& folder, const QString& kind, const QString& file)
{
    QString subject = openssl(folder,
        { kind, QStringLiteral("-in"), file, QStringLiteral("-noout"), QStringLiteral("-subject"),
            QStringLiteral("-nameopt"), QStringLiteral("utf8,sep_comma_plus") })
                          .output.trimmed();
    return subject.mid(subject.indexOf(QLatin1Char('=')) + 1);
}

// "Create CA certificate >>", Yes, then "Issue certificate" with `days`; the CA settings window is
// left open, as the program leaves it.
inline CaDataDialog* createCa(GuiFixture& f, const QString& days = QStringLiteral("3650"))
{
    f.toolkit.answerButton(MsgBox::Yes);
    QTest::mouseClick(control<QPushButton>(f.main, "createCaButton"), Qt::LeftButton);
    CaDataDialog* w = shownWindow<CaDataDialog>();
    if (!w)
        return nullptr;
    control<QLineEdit>(w, "daysBox")->setText(days);
    QTest::mouseClick(control<QPushButton>(w, "issueButton"), Qt::LeftButton);
    return w;
}

// "Configure certificate data >>" for `type`: the data typed and saved, then "Exit".
inline void saveCertificateData(
    GuiFixture& f, const QString& type, const QString& commonName, const QString& country = QStringLiteral("GB"))
{
    control<QComboBox>(f.main, "typeBox")->setCurrentText(type);
    QTest::mouseClick(control<QPushButton>(f.main, "certificateDataButton"), Qt::LeftButton);
    CertificateDataDialog* w = shownWindow<CertificateDataDialog>();
    QVERIFY(w);
    control<QLineEdit>(w, "commonNameBox")->setText(commonName);
    control<QLineEdit>(w, "countryBox")->setText(country);
    QTest::mouseClick(control<QPushButton>(w, "saveButton"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(w, "exitButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.last().text, QStringLiteral("Configuration saved !"));
}

// "New certificate request >>" answered No: the certificate data window opened read-only. Its
// "Create request" is left for the test to press.
inline CertificateDataDialog* openForNewRequest(GuiFixture& f)
{
    f.toolkit.answerButton(MsgBox::No);
    QTest::mouseClick(control<QPushButton>(f.main, "requestButton"), Qt::LeftButton);
    return shownWindow<CertificateDataDialog>();
}

// "New certificate request >>" answered No, "Create request", "Exit".
inline void createRequest(GuiFixture& f)
{
    CertificateDataDialog* w = openForNewRequest(f);
    QVERIFY(w);
    QTest::mouseClick(control<QPushButton>(w, "createRequestButton"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(w, "exitButton"), Qt::LeftButton);
    QCOMPARE(f.toolkit.last().text, QStringLiteral("A new request has been created."));
}

// "New certificate request >>" answered Yes: the customer request window.
inline CustomerRequestDialog* openCustomerRequest(GuiFixture& f)
{
    f.toolkit.answerButton(MsgBox::Yes);
    QTest::mouseClick(control<QPushButton>(f.main, "requestButton"), Qt::LeftButton);
    return shownWindow<CustomerRequestDialog>();
}

// A customer's PEM request made elsewhere (by the system's openssl) for `subject`.
inline QByteArray customerRequest(const TestFolder& folder, const QString& subject)
{
    QString errors;
    const QByteArray pem = runProgram(systemOpenSsl(),
        { QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
            QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("/dev/null"), QStringLiteral("-utf8"),
            QStringLiteral("-subj"), subject, QStringLiteral("-batch") },
        folder.root(), nullptr, {}, &errors);
    if (!pem.startsWith("-----BEGIN CERTIFICATE REQUEST-----"))
        qFatal("cannot make a customer request: %s", qPrintable(errors));
    return pem;
}

// "Issue the certificate >>" for `type`, the validity box answered with `days`.
inline void issue(GuiFixture& f, const QString& type, const QString& days = QStringLiteral("365"))
{
    control<QComboBox>(f.main, "typeBox")->setCurrentText(type);
    f.toolkit.answerInput(days);
    QTest::mouseClick(control<QPushButton>(f.main, "issueButton"), Qt::LeftButton);
}

} // namespace LifecycleSteps
