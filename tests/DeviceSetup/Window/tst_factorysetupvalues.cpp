// The rules of the device setup pages apart from the widgets: the unit serial
// number, board serial numbers, the radio frequency adjustment and numbers
// typed in the user's locale.
#include "DeviceSetup/factorysetupvalues.h"
#include "Helper/utility.h"

#include <QLocale>
#include <QtTest>

#include <cmath>

// Checks the rules of the device setup pages through the free functions alone, with no window
// built. Most checks are data-driven pairs: each *_data slot lists named rows, and its partner
// slot runs once per row.
class tst_FactorySetupValues : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every row. It resets the default locale to C so a German row in typedNumbers
    // cannot change how later rows read numbers.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // The prefix is upper-cased, trimmed, cut to four characters and filled with '-' up to four.
    // For example "  klv1 " becomes "KLV1", "ab" becomes "AB--", and an empty text becomes "----".
    void unitSerialPrefix_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("short") << "ab" << "AB--";
        QTest::newRow("long") << "abcdef" << "ABCD";
        QTest::newRow("blanks") << "  klv1 " << "KLV1";
        QTest::newRow("empty") << "" << "----";
    }

    void unitSerialPrefix()
    {
        QFETCH(QString, typed);
        QFETCH(QString, prefix);
        QCOMPARE(unitSerialPrefixText(typed), prefix);
    }

    // Each value is one base-36 digit (0-9 then A-Z). Year 24 is 'O' (A is 10, so O is 24), month
    // 7 is '7', and number 100 = 2*36 + 28 gives "2S" (S is 28). The number always fills two
    // digits, so 0 gives "00" and 36 gives "10"; 1295 = 35*36 + 35 is "ZZ", the largest.
    void unitSerialDigits_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("serial");
        QTest::newRow("example") << 24 << 7 << 100 << "KLV1O72S";
        QTest::newRow("largest") << 35 << 12 << 1295 << "KLV1ZCZZ";
        QTest::newRow("smallest") << 0 << 1 << 0 << "KLV10100";
        QTest::newRow("month ten") << 9 << 10 << 36 << "KLV19A10";
    }

    void unitSerialDigits()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, number);
        QFETCH(QString, serial);
        QCOMPARE(composeUnitSerial("KLV1", base36Digit(year), base36Digit(month), GetBase36String(number)), serial);
    }

    // The '-' filler that pads a short prefix counts as an illegal character. A serial built from
    // a two-letter prefix can therefore never be sent.
    void shortPrefixIsFilledAndRefused()
    {
        const QString serial = composeUnitSerial(unitSerialPrefixText("ab"), "O", "7", "2S");
        QCOMPARE(serial, QString("AB--O72S"));
        QVERIFY(hasIllegalUnitSerialCharacters(serial));
    }

    // The filler '-' is in this list too. A blank inside the serial and an empty serial are not
    // reported here, so emptiness must be checked elsewhere.
    void illegalCharacters_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("illegal");
        QTest::newRow("plain") << "KLV1O72S" << false;
        QTest::newRow("blank inside") << "KLV1 72S" << false;
        QTest::newRow("empty") << "" << false;
        // Each character becomes its own row, named after the character, placed at the fifth
        // position of an otherwise legal serial.
        for (const QChar c : QString("-_<>+*&@#$%^()/\\[]{}?="))
            QTest::newRow(qPrintable(QString("with ") + c)) << QString("KLV1%172S").arg(c) << true;
    }

    void illegalCharacters()
    {
        QFETCH(QString, serial);
        QFETCH(bool, illegal);
        QCOMPARE(hasIllegalUnitSerialCharacters(serial), illegal);
    }

    // The lookup ignores surrounding blanks and letter case (" tzp ", "Mrx"), and it also accepts
    // "KLV100" for the KLV list. QStringList comparison is exact, so the lower-case lists are
    // returned in lower case. Unknown or unlisted types give an empty list.
    void prefixTable_data()
    {
        QTest::addColumn<QString>("unitType");
        QTest::addColumn<QStringList>("prefixes");
        QTest::newRow("klv") << "KLV100" << QStringList{"KLV1", "BRT1"};
        QTest::newRow("tzp") << " tzp " << QStringList{"TZP1"};
        QTest::newRow("gwn") << "GWN" << QStringList{"GWN1", "PRK1", "JEF1", "WEK1", "PUX1"};
        QTest::newRow("mrx") << "Mrx" << QStringList{"MRX1"};
        QTest::newRow("yrl") << "YRL" << QStringList{"yrl1", "hux1"};
        QTest::newRow("dendrometer") << "DENDROMETER" << QStringList{"zol1"};
        QTest::newRow("dyn") << "DYN" << QStringList{"cav1"};
        QTest::newRow("inclinometer") << "INCLINOMETER" << QStringList{};
        QTest::newRow("none") << "-" << QStringList{};
    }

    void prefixTable()
    {
        QFETCH(QString, unitType);
        QFETCH(QStringList, prefixes);
        QCOMPARE(unitSerialPrefixesFor(unitType), prefixes);
    }

    // The result codes are: 1 for eight hexadecimal characters in either case, 0 for too short, -1
    // for a non-hexadecimal character, and -2 for empty or blank-only text.
    void boardSerial_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("check");
        QTest::newRow("valid") << "1234ABCD" << 1;
        QTest::newRow("lower case") << "1234abcd" << 1;
        QTest::newRow("not hexadecimal") << "12345G78" << -1;
        QTest::newRow("short") << "123" << 0;
        QTest::newRow("empty") << "" << -2;
        QTest::newRow("blanks") << "   " << -2;
    }

    void boardSerial()
    {
        QFETCH(QString, text);
        QFETCH(int, check);
        QCOMPARE(checkBoardSerial(text), check);
    }

    // Halves round toward positive infinity, like floor(x + 0.5). So 2.5 becomes 3, -2.5 becomes
    // -2, -0.5 becomes 0, and -2.6 becomes floor(-2.1) = -3.
    void rounding_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("rounded");
        QTest::newRow("2.5") << 2.5f << 3;
        QTest::newRow("-2.5") << -2.5f << -2;
        QTest::newRow("-2.6") << -2.6f << -3;
        QTest::newRow("-2.4") << -2.4f << -2;
        QTest::newRow("23.98") << 23.98f << 24;
        QTest::newRow("0") << 0.0f << 0;
        QTest::newRow("-0.5") << -0.5f << 0;
        QTest::newRow("126.5") << 126.5f << 127;
    }

    void rounding()
    {
        QFETCH(float, value);
        QFETCH(int, rounded);
        QCOMPARE(roundHalfUp(value), rounded);
    }

    // A difference of -1 marks a row whose difference is not compared. The new offset is compared
    // only for ADJUSTED rows. A measured value below the desired 2.43313775 GHz raises the offset
    // (0 becomes 24 for 37632 Hz). A value above it lowers the offset. A measured value of 0, as
    // from an empty field, is too far.
    void rfAdjustment_data()
    {
        QTest::addColumn<float>("measured");
        QTest::addColumn<float>("offset");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("newOffset");
        QTest::addColumn<float>("difference");
        QTest::newRow("below by 37632 Hz") << 2.4331f << 0.0f << int(RfAdjustment::ADJUSTED) << 24 << 37632.0f;
        QTest::newRow("equal") << 2.43313775f << 5.0f << int(RfAdjustment::UNCHANGED) << 0 << 0.0f;
        QTest::newRow("too far above") << 2.4334f << 0.0f << int(RfAdjustment::TOO_FAR) << 0 << -1.0f;
        // The offset of 120 plus the step this 19712 Hz difference adds passes the offset range,
        // so the outcome is OUT_OF_RANGE rather than ADJUSTED.
        QTest::newRow("over the range") << 2.43311775f << 120.0f << int(RfAdjustment::OUT_OF_RANGE) << 0 << 19712.0f;
        QTest::newRow("empty measured field") << 0.0f << 0.0f << int(RfAdjustment::TOO_FAR) << 0 << -1.0f;
        QTest::newRow("above, lowers the offset") << 2.4331777f << 0.0f << int(RfAdjustment::ADJUSTED) << -25 << -1.0f;
    }

    void rfAdjustment()
    {
        QFETCH(float, measured);
        QFETCH(float, offset);
        QFETCH(int, outcome);
        QFETCH(int, newOffset);
        QFETCH(float, difference);
        // The desired frequency is fixed at the window's 2.43313775 GHz for every row.
        const RfAdjustment result = calculateRfAdjustment(measured, 2.43313775f, offset);
        QCOMPARE(int(result.outcome), outcome);
        if (outcome == RfAdjustment::ADJUSTED)
            QCOMPARE(result.offset, newOffset);
        if (difference >= 0)
            QCOMPARE(result.differenceHz, difference);
    }

    // The 200 kHz limit itself is accepted; a step past it is not.
    void rfLimit()
    {
        const float desired = 2.43313775f;
        const float desiredHz = desired * 1000000000.0f;
        // Find a measured value whose float32 difference is exactly at and
        // just past the limit, in the board's 256 Hz float32 steps.
        float atLimit = std::nextafter(desired, 0.0f);
        // Near 2.4e9 a float32 holds multiples of 256 Hz, so each nextafter step toward zero moves
        // the difference by about one such step. The loop stops at the first value whose
        // difference is at least the limit.
        while ((desiredHz - atLimit * 1000000000.0f) < RF_MAX_DIFFERENCE_HZ)
            atLimit = std::nextafter(atLimit, 0.0f);
        const float difference = desiredHz - atLimit * 1000000000.0f;
        const RfAdjustment result = calculateRfAdjustment(atLimit, desired, 0.0f);
        // The first value reached may land exactly on the limit or just past it. The expected
        // outcome follows whichever happened.
        if (difference == RF_MAX_DIFFERENCE_HZ)
            QCOMPARE(int(result.outcome), int(RfAdjustment::ADJUSTED));
        else
            QCOMPARE(int(result.outcome), int(RfAdjustment::TOO_FAR));
        QVERIFY(difference >= RF_MAX_DIFFERENCE_HZ);
        // One more float step down is certainly past the limit and must be refused.
        const float past = std::nextafter(atLimit, 0.0f);
        QCOMPARE(int(calculateRfAdjustment(past, desired, 0.0f).outcome), int(RfAdjustment::TOO_FAR));
        // 127 steps below the carrier is the last offset accepted.
        QCOMPARE(calculateRfAdjustment(desired, desired, 127.0f).outcome, RfAdjustment::UNCHANGED);
    }

    // C rows accept only a decimal point and refuse "inf". de_DE rows accept a comma and also a
    // point, but refuse a group separator as in "1.234,5".
    void typedNumbers_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<float>("value");
        QTest::newRow("C point") << "C" << "4.5" << 4.5f;
        QTest::newRow("C blanks") << "C" << " 12.34 " << 12.34f;
        QTest::newRow("C comma") << "C" << "4,5" << GetNaN();
        QTest::newRow("C letters") << "C" << "abc" << GetNaN();
        QTest::newRow("C empty") << "C" << "" << GetNaN();
        QTest::newRow("C infinite") << "C" << "inf" << GetNaN();
        QTest::newRow("de comma") << "de_DE" << "4,5" << 4.5f;
        QTest::newRow("de point") << "de_DE" << "2.4331" << 2.4331f;
        QTest::newRow("de grouping refused") << "de_DE" << "1.234,5" << GetNaN();
        QTest::newRow("de negative") << "de_DE" << "-2,5" << -2.5f;
    }

    void typedNumbers()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(float, value);
        QLocale::setDefault(QLocale(locale));
        const float read = GetFloatFromTypedString(text);
        // NaN never equals NaN, so NaN rows are checked with isnan, and the value read is printed
        // if the check fails.
        if (std::isnan(value))
            QVERIFY2(std::isnan(read), qPrintable(QString::number(double(read))));
        else
            QCOMPARE(read, value);
    }
};

QTEST_MAIN(tst_FactorySetupValues)
#include "tst_factorysetupvalues.moc"
