// One Tessaro per working folder.
#include "core/safety/InstanceLock.h"
#include "support/TestFolder.h"

#include <QProcess>
#include <QTest>

class TestInstanceLock : public QObject {
    Q_OBJECT

private slots:
    void secondLockOnTheSameFolderIsRefused();
    void lockLeftByAFinishedProgramIsTakenOver();
    void missingFolderIsRefusedWithItsName();
};

// Both locks live in this process, so the refusal names the test's own pid as the holder.
void TestInstanceLock::secondLockOnTheSameFolderIsRefused()
{
    TestFolder folder(TestFolder::Content::Empty);
    {
        InstanceLock first(folder.root());
        QVERIFY(first.acquire());
        InstanceLock second(folder.root());
        QVERIFY(!second.acquire());
        QCOMPARE(second.refusal(),
            QStringLiteral("Tessaro is already running on the working folder %1 (process %2). Use that window, or close it first.")
                .arg(folder.root())
                .arg(QCoreApplication::applicationPid()));
    }
    // first and second were destroyed at the closing brace above, so the folder can be locked
    // again.
    InstanceLock afterwards(folder.root());
    QVERIFY(afterwards.acquire());
}

// Runs `true`, waits for it to exit, and writes its pid to the lock file as a holder that is no
// longer running. The lock must be taken over.
void TestInstanceLock::lockLeftByAFinishedProgramIsTakenOver()
{
    TestFolder folder(TestFolder::Content::Empty);
    QProcess finished;
    finished.start(QStringLiteral("true"));
    QVERIFY(finished.waitForFinished());
    // If no pid can be read after the exit, a fixed large number is used instead.
    const qint64 deadPid = finished.processId() ? finished.processId() : 999999;
    // Writes the lock file as this test lays it out: the pid, the program name, then an empty
    // line.
    folder.write(InstanceLock::fileName(), QByteArray::number(deadPid) + "\ntessaro\n\n");
    InstanceLock lock(folder.root());
    QVERIFY(lock.acquire());
}

// A folder that does not exist is refused, and the message starts with the folder's path.
void TestInstanceLock::missingFolderIsRefusedWithItsName()
{
    TestFolder folder(TestFolder::Content::Empty);
    const QString missing = folder.path(QStringLiteral("missing"));
    InstanceLock lock(missing);
    QVERIFY(!lock.acquire());
    QVERIFY(lock.refusal().startsWith(QStringLiteral("Cannot use the working folder ") + missing));
}

QTEST_GUILESS_MAIN(TestInstanceLock)
#include "tst_instancelock.moc"
