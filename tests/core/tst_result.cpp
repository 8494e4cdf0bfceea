// The core's result type: a value or why there is none, and "done or why not".
#include "core/Outcome.h"
#include "core/Result.h"

#include <QTest>

class TestResult : public QObject {
    Q_OBJECT

private slots:
    void valueOrFault();
    void doneOrFault();
    void refusalAsError();
};

namespace {

// Odd numbers give a Fault with a message and details, even ones their half; both convert
// implicitly to Result<int>.
Result<int> half(int number)
{
    if (number % 2 != 0)
        return Fault { QStringLiteral("%1 is odd.").arg(number), QStringLiteral("only even numbers halve") };
    return number / 2;
}

// A thrown Failure becomes a Fault through Fault::of; the test expects the failure's text as
// message and empty details.
Result<void> written(bool fails)
{
    try {
        if (fails)
            throw Failure(QStringLiteral("The disk is full."));
    } catch (const Failure& failure) {
        return Fault::of(failure);
    }
    // An empty brace list is the success value of Result<void>.
    return {};
}

} // namespace

void TestResult::valueOrFault()
{
    const Result<int> even = half(8);
    QVERIFY(even.ok());
    QCOMPARE(*even, 4);
    // valueOr returns the held value when there is one and the fallback (-1) otherwise.
    QCOMPARE(even.valueOr(-1), 4);
    const Result<int> odd = half(7);
    QVERIFY(!odd);
    QCOMPARE(odd.error().message, QStringLiteral("7 is odd."));
    QCOMPARE(odd.error().details, QStringLiteral("only even numbers halve"));
    QCOMPARE(odd.valueOr(-1), -1);
}

void TestResult::doneOrFault()
{
    QVERIFY(written(false).ok());
    const Result<void> failed = written(true);
    QVERIFY(!failed);
    QCOMPARE(failed.error().message, QStringLiteral("The disk is full."));
    QCOMPARE(failed.error().details, QString());
}

void TestResult::refusalAsError()
{
    // An Outcome converts into the error side of Result<QString, Outcome>, and a QString into its
    // value side, read through ->.
    const Result<QString, Outcome> refused = Outcome::refusal(QStringLiteral("No CA."), Outcome::Tone::Error);
    QVERIFY(!refused);
    QCOMPARE(refused.error().status, Outcome::Status::Refused);
    QCOMPARE(refused.error().tone, Outcome::Tone::Error);
    const Result<QString, Outcome> name = QStringLiteral("www_example_org");
    // 15 is the length of "www_example_org".
    QCOMPARE(name->size(), 15);
}

QTEST_GUILESS_MAIN(TestResult)
#include "tst_result.moc"
