/*
 * Checks the two helpers that turn a float into locale text and back. Text written from a float
 * must read back to the identical float, using the fewest digits that do so, and a failed read
 * must leave its target untouched. Most slots set the default QLocale themselves, and cleanup puts
 * the system locale back after each slot so no slot inherits another's locale. The comma-locale
 * checks run twice: under a German default locale, and in a child process whose system locale
 * comes from its environment.
 */
#include "Helper/utility.h"

#include "commalocale.h"

#include <QLocale>
#include <QtTest>

#include <limits>

namespace {
// When this variable is set, the process is the child started by systemCommaLocale, and it runs
// the comma checks itself instead of starting another child.
const char* const LocaleChildVariable = "TEV_EXACT_NUMBER_LOCALE_CHILD";
} // namespace

class tst_ExactNumberText : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void readsBackTheSameFloat_data();
    void readsBackTheSameFloat();
    void fewestDigits_data();
    void fewestDigits();
    void notANumber_data();
    void notANumber();
    void defaultCommaLocale();
    void systemCommaLocale();

private:
    void commaLocaleChecks();
};

void tst_ExactNumberText::cleanup()
{
    QLocale::setDefault(QLocale::system());
}

void tst_ExactNumberText::readsBackTheSameFloat_data()
{
    QTest::addColumn<float>("value");
    QTest::newRow("a third") << 1.0f / 3.0f;
    QTest::newRow("0.1") << 0.1f;
    QTest::newRow("negative") << -1234.5678f;
    QTest::newRow("tiny") << 1.17549435e-38f;
    QTest::newRow("huge") << 3.4028235e38f;
    QTest::newRow("zero") << 0.0f;
    QTest::newRow("an ET factor") << 0.0864f;
    QTest::newRow("above a thousand") << 101325.5f;
}

void tst_ExactNumberText::readsBackTheSameFloat()
{
    QFETCH(float, value);
    const QString text = GetLocaleStringFromFloatExact(value, "---");
    // -99 matches no row, so the comparison below can only pass if the read wrote the value.
    float read = -99.0f;
    QVERIFY2(GetFloatFromLocaleStringExact(text, &read), qPrintable(text));
    QCOMPARE(read, value);
}

void tst_ExactNumberText::fewestDigits_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0.5") << 0.5f << "0.5";
    QTest::newRow("0.1") << 0.1f << "0.1";
    QTest::newRow("2") << 2.0f << "2";
    QTest::newRow("1013.25") << 1013.25f << "1013.25";
    // 0.33333334 is the shortest text that reads back as this float; the shorter 0.3333333 lies
    // more than half a float step away and reads as a different float.
    QTest::newRow("a third") << 1.0f / 3.0f << "0.33333334";
    QTest::newRow("900 without an exponent") << 900.0f << "900";
    QTest::newRow("tiny with an exponent") << 1.25e-5f << "1.25e-05";
}

void tst_ExactNumberText::fewestDigits()
{
    QFETCH(float, value);
    QFETCH(QString, text);
    QLocale::setDefault(QLocale::c());
    QCOMPARE(GetLocaleStringFromFloatExact(value, "---"), text);
}

void tst_ExactNumberText::notANumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("blank") << "   ";
    QTest::newRow("letters") << "abc";
    QTest::newRow("number and letters") << "12abc";
    QTest::newRow("misplaced group separator") << "1,00.5";
    QTest::newRow("two points") << "1.2.3";
    // 1e39 is above the largest float, about 3.4e38, so the read must fail.
    QTest::newRow("beyond the float range") << "1e39";
}

void tst_ExactNumberText::notANumber()
{
    QFETCH(QString, text);
    QLocale::setDefault(QLocale::c());
    float value = 7.0f;
    QVERIFY(!GetFloatFromLocaleStringExact(text, &value));
    // A failed read must leave the target at its old value, here 7.
    QCOMPARE(value, 7.0f);
}

void tst_ExactNumberText::commaLocaleChecks()
{
    QCOMPARE(GetLocaleStringFromFloatExact(0.5f, "---"), QString("0,5"));
    // In this locale the point groups thousands and the comma is the decimal sign, so 1013.25
    // takes one grouping point and a decimal comma.
    QCOMPARE(GetLocaleStringFromFloatExact(1013.25f, "---"), QString("1.013,25"));
    const float third = 1.0f / 3.0f;
    float read = 0;
    QVERIFY(GetFloatFromLocaleStringExact(GetLocaleStringFromFloatExact(third, "---"), &read));
    QCOMPARE(read, third);
    QVERIFY(GetFloatFromLocaleStringExact(" 2,25 ", &read));
    QCOMPARE(read, 2.25f);
    // A point groups thousands here; it is never a decimal sign.
    QVERIFY(GetFloatFromLocaleStringExact("1.000,5", &read));
    QCOMPARE(read, 1000.5f);
    read = 7.0f;
    // Here the point can only group thousands, and it has just two digits after it, so this is not
    // a number and read stays 7.
    QVERIFY(!GetFloatFromLocaleStringExact("2.25", &read));
    QCOMPARE(read, 7.0f);
}

void tst_ExactNumberText::defaultCommaLocale()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    commaLocaleChecks();
}

// The system locale comes from the environment, so the check runs in a
// child process of this test with LC_ALL set.
void tst_ExactNumberText::systemCommaLocale()
{
    if (qEnvironmentVariableIsSet(LocaleChildVariable)) {
        commaLocaleChecks();
        return;
    }
    QByteArray output;
    // Passes the slot name and the variable so the child runs this slot and takes the branch
    // above; output carries what the child printed into the failure message.
    QVERIFY2(testsupport::passesInCommaLocale("systemCommaLocale", LocaleChildVariable, &output), output.constData());
}

QTEST_GUILESS_MAIN(tst_ExactNumberText)
#include "tst_exactnumbertext.moc"
