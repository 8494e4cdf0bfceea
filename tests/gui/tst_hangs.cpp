// An OpenSSL that never ends: one that sleeps, one that reads its standard input forever, taking no
// notice of its end. Each is stopped at the time limit with every process it started; the operation
// reports its failure, saying that OpenSSL was stopped, and the CA's files stand as before.
#include "support/Controls.h"
#include "LifecycleSteps.h"
#include "gui/RevokeDialog.h"
#include "support/OpenSslStub.h"
#include "support/TestCa.h"

#include <QDir>
#include <QDirIterator>

#include <csignal>

using namespace LifecycleSteps;

namespace {

const QString stopped = QStringLiteral("OpenSSL did not finish in time and was stopped.");
const QString exportPassword = QStringLiteral("export secret");

// Every file below the working folder with its content, but OpenSSL's own side files (its previous
// database versions, its random seed), which a run that went through may leave changed.
QMap<QString, QByteArray> snapshot(const TestFolder& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder.root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(folder.root()).relativeFilePath(it.next());
        if (!relative.endsWith(QLatin1String(".old")) && relative != QLatin1String("private/.rand"))
            files.insert(relative, folder.read(relative));
    }
    return files;
}

QStringList differences(const QMap<QString, QByteArray>& before, const QMap<QString, QByteArray>& after)
{
    QStringList names;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (after.value(it.key(), "<absent>") != it.value())
            names.append(it.key());
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (!before.contains(it.key()))
            names.append(it.key());
    return names;
}

// Whether the process runs: it exists and is not a zombie waiting for a parent to collect it.
bool isRunning(int pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return false;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    return !status.open(QIODevice::ReadOnly) || !status.readAll().contains("State:\tZ");
}

enum Operation { Creation, Issuance, Revocation, NewList, Export };

} // namespace

class TestHangs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void stoppedAtTheTimeLimit_data();
    void stoppedAtTheTimeLimit();

private:
    // A CA with a certificate (01) and a current list.
    TestFolder m_template { TestFolder::Content::Supplied };
};

void TestHangs::initTestCase()
{
    TestCa::create(m_template);
    TestCa::issue(m_template, QStringLiteral("one.example.com"));
    TestCa::makeCrl(m_template, QStringLiteral("revocationslist.crl"));
}

void TestHangs::stoppedAtTheTimeLimit_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("call"); // the run that hangs
    QTest::addColumn<QString>("failure");

    const QString creation = QStringLiteral("An error has occurred, CA key pair not created .");
    const QString issuance = QStringLiteral(
        "An error has occurred, perhaps the password isn't correct or the CA country is different from User country.");
    const QString revocation = QStringLiteral("Error, certificate n. 01 not revoked.");
    const QString newList = QStringLiteral("An error has occurred, perhaps the CA key password isn't correct.");
    const QString pkcs12 = QStringLiteral("Errore, Email pkcs12 non generato!");
    QTest::newRow("creation: the key") << int(Creation) << 0 << creation;
    QTest::newRow("creation: the certificate") << int(Creation) << 1 << creation;
    QTest::newRow("creation: the check of the new key") << int(Creation) << 2 << creation;
    // Run 0 reads the request, for the client rules and the issuance.
    QTest::newRow("issuance") << int(Issuance) << 1 << issuance;
    QTest::newRow("revocation") << int(Revocation) << 0 << revocation;
    QTest::newRow("new list") << int(NewList) << 0 << newList;
    QTest::newRow("PKCS#12 export") << int(Export) << 0 << pkcs12;
    QTest::newRow("PKCS#12 export: the check after it") << int(Export) << 1 << pkcs12;
}

void TestHangs::stoppedAtTheTimeLimit()
{
    QFETCH(int, operation);
    QFETCH(int, call);
    QFETCH(QString, failure);
    // Two ways to never end; each leaves a child process behind that must go too.
    const QList<QByteArray> hangs = {
        "sleep 600 &\necho $! > \"$(dirname \"$0\")/child\"\nwait\n",
        "sleep 600 &\necho $! > \"$(dirname \"$0\")/child\"\nwhile :; do cat > /dev/null; sleep 0.1; done\n",
    };
    for (const QByteArray& hang : hangs) {
        OpenSslStub stub;
        GuiFixture f(TestFolder::Content::Empty);
        int copied = -1;
        runProgram(QStringLiteral("cp"),
            { QStringLiteral("-a"), m_template.root() + QStringLiteral("/."), f.folder.root() }, {}, &copied);
        QCOMPARE(copied, 0);
        // A small new CA key, made well within the time limit when the machine is busy.
        const QString caConf = QStringLiteral("configurations/openssl_ca.conf");
        f.folder.write(caConf, f.folder.read(caConf).replace("default_bits = 2048", "default_bits = 1024"));
        if (operation == Issuance) { // a new request, pending
            const QStringList request { QStringLiteral("req"), QStringLiteral("-batch"), QStringLiteral("-config"),
                QStringLiteral("configurations/openssl_base.conf"), QStringLiteral("-new"), QStringLiteral("-nodes"),
                QStringLiteral("-subj"), QStringLiteral("/C=GB/O=Company Name/CN=two.example.com"),
                QStringLiteral("-keyout"), QStringLiteral("temporary/key.pem"), QStringLiteral("-out"),
                QStringLiteral("temporary/req.pem") };
            runProgram(systemOpenSsl(), request, f.folder.root());
        }
        f.startWithPassword();
        f.session.openSslProgram = stub.program();
        f.session.openSslTimeLimit = std::chrono::milliseconds(1500);
        stub.replaceCall(call, hang);
        const auto before = snapshot(f.folder);

        switch (Operation(operation)) {
        case Creation:
            QVERIFY(createCa(f));
            break;
        case Issuance:
            issue(f, QStringLiteral("Server"));
            break;
        case Revocation:
            f.clickRow(0);
            QTest::mouseClick(control<QPushButton>(f.main, "revokeButton"), Qt::LeftButton);
            QTest::mouseClick(control<QPushButton>(shownWindow<RevokeDialog>(), "revokeButton"), Qt::LeftButton);
            break;
        case NewList:
            QTest::mouseClick(control<QPushButton>(f.main, "newCrlButton"), Qt::LeftButton);
            break;
        case Export:
            control<QComboBox>(f.main, "typeBox")->setCurrentText(QStringLiteral("E-mail"));
            f.toolkit.answerButton(MsgBox::Ok);
            f.toolkit.answerButton(MsgBox::No); // the file in today's protection
            f.toolkit.answerPassword(exportPassword);
            f.toolkit.answerPassword(exportPassword);
            QTest::mouseClick(control<QPushButton>(f.main, "pkcs12Button"), Qt::LeftButton);
            break;
        }

        QCOMPARE(f.toolkit.last().text, failure);
        QCOMPARE(f.toolkit.last().style, int(MsgBox::Error));
        QVERIFY2(f.toolkit.last().details.contains(stopped), qPrintable(f.toolkit.last().details));
        QVERIFY(!f.toolkit.busy());
        QVERIFY(f.toolkit.unscripted().isEmpty());
        QStringList changed = differences(before, snapshot(f.folder));
        if (operation == Issuance) // the profile of the type is written before the run, and stays
            changed.removeOne(QStringLiteral("configurations/openssl_base.conf"));
        // The journal records the failed operation, and only that changes.
        QVERIFY(changed.removeOne(QStringLiteral("journal.jsonl")));
        changed.removeOne(QStringLiteral("journal.head"));
        QCOMPARE(changed, QStringList());
        // The program the hanging run started is gone too.
        QFile childFile(stub.root() + QStringLiteral("/plan/%1/child").arg(call));
        QVERIFY(childFile.open(QIODevice::ReadOnly));
        const QByteArray child = childFile.readAll().trimmed();
        QVERIFY(!child.isEmpty());
        // SIGKILL takes effect when the process is next scheduled: a moment after the run has ended.
        QTRY_VERIFY2_WITH_TIMEOUT(!isRunning(child.toInt()), child.constData(), 10000);
    }
}

QTEST_MAIN(TestHangs)
#include "tst_hangs.moc"
