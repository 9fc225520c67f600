// Tests of the utility module: each function's edge cases (empty and blank
// texts, limits of the ranges, signs, separators, lengths beyond 255 bytes)
// as fixtures, table-driven where the cases share a shape.

#include "Helper/utility.h"
#include "Helper/windowgeometry.h"
#include "testsupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLocale>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

using testsupport::hex;

// Each slot is a QtTest case; a slot with a _data twin runs once for each row that twin adds and
// fetches the columns with QFETCH. Many cases change the default locale, and cleanup puts it back
// after every case, so a German default set by one case does not reach the next.
class tst_Utility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    // Windows restored fitted to their screen
    void fittedFrame_data();
    void fittedFrame();
    void restoredWindowFitsItsScreen_data();
    void restoredWindowFitsItsScreen();

    // Text and number conversions
    void intFromString_data();
    void intFromString();
    void intFromCharAndByteArrays();
    void floatFromCText();
    void exactFloatTexts_data();
    void exactFloatTexts();
    void floatFromLocaleText_data();
    void floatFromLocaleText();
    void doubleFromLocaleText();
    void uintFromHexText_data();
    void uintFromHexText();
    void zeroPaddedString_data();
    void zeroPaddedString();
    void signedZeroPaddedString_data();
    void signedZeroPaddedString();
    void zeroPaddedFloatString_data();
    void zeroPaddedFloatString();
    void zeroPaddedFloatStringSpecialValues();
    void zeroPaddedFloatStringDecimalComma_data();
    void zeroPaddedFloatStringDecimalComma();
    void floatAndDoubleTexts();
    void localeTexts();
    void removeTrailingZeros_data();
    void removeTrailingZeros();
    void fileSizeString_data();
    void fileSizeString();
    void nan();
    void floatEqual_data();
    void floatEqual();
    void regionalSettings_data();
    void regionalSettings();

    // Bytes, hexadecimal texts, dates and versions
    void intAndShortFromBytes();
    void floatBytes();
    void intAndShortToBytes();
    void byteCopies();
    void compareByteArrays_data();
    void compareByteArrays();
    void boundsCheckedReads();
    void hexStrings();
    void byteArrayFromHexString_data();
    void byteArrayFromHexString();
    void byteArrayFromHexAddress();
    void hexStringCheck_data();
    void hexStringCheck();
    void deviceAddressCheck_data();
    void deviceAddressCheck();
    void hash_data();
    void hash();
    void hashMatchesEightBitCounterUpTo255Bytes();
    void hashEndsForLongInputs();
    void fatTimestamp_data();
    void fatTimestamp();
    void dateTimeFromDigits_data();
    void dateTimeFromDigits();
    void dateAndTimeTexts();
    void versionNumber_data();
    void versionNumber();
    void base36_data();
    void base36();
    void replaceDelimiters_data();
    void replaceDelimiters();

    // Combo boxes, settings and checks
    void comboBoxEntryPart_data();
    void comboBoxEntryPart();
    void fillComboBox();
    void comboBoxEntryValueAndText();
    void comboBoxSelectionData();
    void generalSettings();
    void treeWidgets();
    void uniqueTreeTextWhenAllTaken();
    void widgetHelpers();
    void textWidths();
    void linearRegression();
    void linearRegressionDegenerate_data();
    void linearRegressionDegenerate();
    void minMax();
    void supportedUsbDevice_data();
    void supportedUsbDevice();
    void administratorMode_data();
    void administratorMode();

private:
    // The default locale at the start of the run, taken in initTestCase before any case changes
    // it.
    QLocale m_savedLocale;
};

namespace {
// German uses a decimal comma and a full stop to group thousands, US English the reverse, so a
// text such as 1,5 or 1.234,5 parses differently in each; the cases use this pair to tell
// locale-aware conversions from those fixed on the C decimal point.
const QLocale german(QLocale::German, QLocale::Germany);
const QLocale english(QLocale::English, QLocale::UnitedStates);

// The hash computed the straightforward way, with a loop counter of the
// given type. An 8-bit counter (quint8) only ends for inputs of up to 255
// bytes, so it gives the expected values only there; an int counter gives
// them for any length.
template <typename Counter>
quint16 referenceHash(const QByteArray& bytes)
{
    // The start value; an input shorter than two bytes never enters the loop and returns it
    // unchanged.
    quint16 h = 0x5ACD;
    // The counter starts at 1 so that each step combines a byte with the one before it; the loop
    // runs size minus 1 times.
    for (Counter i = 1; i < bytes.size(); i++) {
        // qint8 makes bytes from 0x80 up negative, so widening sign-extends them: 0x80 becomes
        // 0xFF80, while 0x7F stays 0x007F.
        const qint16 a = qint8(bytes[i - 1]);
        const qint16 c = qint8(bytes[i]);
        // The shift is done in int and the cast keeps the low 16 bits, so bits pushed past bit 15
        // are lost; with a negative current byte, its sign-extended high byte covers the previous
        // byte in the OR.
        quint16 t = quint16(((quint16(a) << 8) | quint16(c)) << (c & 7));
        t ^= quint16(quint16(c) << 5);
        // The sum wraps modulo 65536 through the quint16 cast.
        h = quint16(h + t);
    }
    return h;
}

// Repeatable bytes from a linear congruential generator: each step multiplies the 32-bit state and
// adds a constant, wrapping modulo 2^32 as unsigned arithmetic does, and char(seed >> 16) keeps
// bits 16 to 23 of the new state. The same count and seed always give the same bytes, so the hash
// cases repeat exactly from run to run.
QByteArray pseudoRandomBytes(int count, quint32 seed)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes.append(char(seed >> 16));
    }
    return bytes;
}
} // namespace

// Runs once before all cases. It saves the default locale and points user-scope QSettings, native
// and INI format alike, at a config folder in the test home, so the settings cases read and write
// files there and generalSettings can find its file under that folder.
void tst_Utility::initTestCase()
{
    m_savedLocale = QLocale();
    // Keep the user settings in this test's own folder also when run by hand.
    const QString config = testsupport::testHome() + "/config";
    QDir().mkpath(config);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
    // The parent folder for the temporary folders that administratorMode creates.
    QDir().mkpath(testsupport::testHome() + "/tmp");
}

// Runs after every case, whether it passed or failed, so a case that sets QLocale::setDefault and
// then fails a check still leaves the next case with the saved locale.
void tst_Utility::cleanup()
{
    QLocale::setDefault(m_savedLocale);
}

// ---------------------------------------------------------------------------
// text and number conversions

void tst_Utility::intFromString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    // Only a whole decimal int converts, with an optional sign and white space around it; the rows
    // from 42.0 on show that a fraction, trailing letters, empty or blank text, a value outside
    // the int range, a 0x prefix or a group separator each give INVALID_INT_VALUE.
    QTest::newRow("blanks around") << " 42 " << 42;
    QTest::newRow("tab and newline") << "\t7\n" << 7;
    QTest::newRow("negative") << "-17" << -17;
    QTest::newRow("plus sign") << "+5" << 5;
    QTest::newRow("largest") << "2147483647" << 2147483647;
    QTest::newRow("smallest") << "-2147483648" << std::numeric_limits<int>::min();
    QTest::newRow("42.0") << "42.0" << INVALID_INT_VALUE;
    QTest::newRow("1.5") << "1.5" << INVALID_INT_VALUE;
    QTest::newRow("12a") << "12a" << INVALID_INT_VALUE;
    QTest::newRow("empty") << "" << INVALID_INT_VALUE;
    QTest::newRow("blank") << "   " << INVALID_INT_VALUE;
    QTest::newRow("above range") << "2147483648" << INVALID_INT_VALUE;
    QTest::newRow("below range") << "-2147483649" << INVALID_INT_VALUE;
    QTest::newRow("hex prefix") << "0x10" << INVALID_INT_VALUE;
    QTest::newRow("group separator") << "1,000" << INVALID_INT_VALUE;
}

void tst_Utility::intFromString()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    // INVALID_INT_VALUE is INT_MAX, so the text 2147483647 and a failed conversion give the same
    // number, and callers cannot tell them apart by the result alone.
    QCOMPARE(INVALID_INT_VALUE, 2147483647);
    QCOMPARE(GetIntFromString(text), value);
    // Every row goes through all three entry points; the texts are ASCII, so the UTF-8 and Latin-1
    // encodings carry the same bytes.
    QCOMPARE(GetIntFromByteArray(text.toUtf8()), value);
    QCOMPARE(GetIntFromCharArray(text.toLatin1().constData()), value);
}

// A null pointer and texts holding non-ASCII bytes, alone or as a UTF-8 sequence, give
// INVALID_INT_VALUE; blanks around a byte array are trimmed just as for strings.
void tst_Utility::intFromCharAndByteArrays()
{
    QCOMPARE(GetIntFromCharArray(nullptr), INVALID_INT_VALUE);
    QCOMPARE(GetIntFromCharArray("13"), 13);
    QCOMPARE(GetIntFromCharArray("\xB5"), INVALID_INT_VALUE);
    QCOMPARE(GetIntFromByteArray(QByteArray(" 8 ")), 8);
    QCOMPARE(GetIntFromByteArray(QByteArray()), INVALID_INT_VALUE);
    QCOMPARE(GetIntFromByteArray(QByteArray("\xC2\xB5")), INVALID_INT_VALUE);
}

// Both functions parse with the C decimal point and accept an exponent; on failure
// GetFloatFromString returns its second argument and GetFloatFromByteArray returns 0.
void tst_Utility::floatFromCText()
{
    QCOMPARE(GetFloatFromString("abc", 3.5f), 3.5f);
    QCOMPARE(GetFloatFromString(" 2.25 ", 0.0f), 2.25f);
    QCOMPARE(GetFloatFromString("", -1.0f), -1.0f);
    QCOMPARE(GetFloatFromByteArray("abc"), 0.0f);
    QCOMPARE(GetFloatFromByteArray(" -0.5 "), -0.5f);
    QCOMPARE(GetFloatFromByteArray("1e3"), 1000.0f);

    // The C decimal point whatever the locale.
    QLocale::setDefault(german);
    // With a German default, 1,5 still fails and falls back to 9 while 1.5 converts, so neither
    // function follows the locale.
    QCOMPARE(GetFloatFromString("1,5", 9.0f), 9.0f);
    QCOMPARE(GetFloatFromString("1.5", 9.0f), 1.5f);
    QCOMPARE(GetFloatFromByteArray("1,5"), 0.0f);
    QCOMPARE(GetFloatFromByteArray("1.5"), 1.5f);
}

// Each row pairs a locale with a text. Grouped texts convert only with that locale's group
// separator and decimal sign, and a comma is no decimal sign under US English, so 1,5 fails there.
void tst_Utility::floatFromLocaleText_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<float>("value");
    QTest::addColumn<bool>("converts");
    QTest::newRow("comma, decimal comma") << german << "1,5" << 1.5f << true;
    QTest::newRow("comma, decimal point") << english << "1,5" << 0.0f << false;
    QTest::newRow("point, decimal point") << english << "1.5" << 1.5f << true;
    QTest::newRow("grouped, decimal comma") << german << "1.234,5" << 1234.5f << true;
    QTest::newRow("grouped, decimal point") << english << "1,234.5" << 1234.5f << true;
    QTest::newRow("negative") << german << "-0,25" << -0.25f << true;
    QTest::newRow("letters") << german << "x" << 0.0f << false;
    QTest::newRow("empty") << english << "" << 0.0f << false;
}

void tst_Utility::floatFromLocaleText()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(float, value);
    QFETCH(bool, converts);
    QLocale::setDefault(locale);
    // GetFloatFromLocaleString gives 0 on failure, which is why the failing rows carry the value
    // 0.
    QCOMPARE(GetFloatFromLocaleString(text), value);
    // The default of 7 comes back exactly for the rows marked as not converting.
    QCOMPARE(GetFloatFromLocaleStringOrDefault(text, 7.0f), converts ? value : 7.0f);
}

// The ok flag reports success, and the result is 0 on failure; a null flag pointer is accepted, as
// the third call shows. 1234.125 and 2.5 are exact in binary, so comparing them exactly is sound.
void tst_Utility::doubleFromLocaleText()
{
    QLocale::setDefault(german);
    bool ok = false;
    QCOMPARE(GetDoubleFromLocaleString("2,5", &ok), 2.5);
    QVERIFY(ok);
    QCOMPARE(GetDoubleFromLocaleString("zz", &ok), 0.0);
    QVERIFY(!ok);
    QCOMPARE(GetDoubleFromLocaleString("1.234,125", nullptr), 1234.125);

    QLocale::setDefault(english);
    QCOMPARE(GetDoubleFromLocaleString("2.5", &ok), 2.5);
    QVERIFY(ok);
    QCOMPARE(GetDoubleFromLocaleString("2,5", &ok), 0.0);
    QVERIFY(!ok);
}

// Hexadecimal digits in either case, at most eight and with no prefix, convert; a non-hex digit,
// empty text or a ninth digit (0x100000000 is past quint32) give 0, the same result as the text 0.
void tst_Utility::uintFromHexText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("value");
    QTest::newRow("FF") << "FF" << quint32(255);
    QTest::newRow("lower case") << "ff" << quint32(255);
    QTest::newRow("eight digits") << "DEADBEEF" << quint32(0xDEADBEEF);
    QTest::newRow("1a") << "1a" << quint32(26);
    QTest::newRow("not hexadecimal") << "G1" << quint32(0);
    QTest::newRow("empty") << "" << quint32(0);
    QTest::newRow("too large") << "100000000" << quint32(0);
}

void tst_Utility::uintFromHexText()
{
    QFETCH(QString, text);
    QFETCH(quint32, value);
    QCOMPARE(GetUIntFromHexString(text), value);
    QCOMPARE(GetUIntFromHexCharArray(text.toLatin1().constData()), value);
    // A null char pointer gives 0 as well.
    QCOMPARE(GetUIntFromHexCharArray(nullptr), quint32(0));
}

// The width is a minimum: shorter values get leading zeros, longer ones such as 123456 in 4 are
// kept whole, and width 0 adds nothing.
void tst_Utility::zeroPaddedString_data()
{
    QTest::addColumn<quint32>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
    QTest::newRow("7 in 4") << quint32(7) << 4 << "0007";
    QTest::newRow("123456 in 4") << quint32(123456) << 4 << "123456";
    QTest::newRow("5 in 0") << quint32(5) << 0 << "5";
    QTest::newRow("99999 in 4") << quint32(99999) << 4 << "99999";
    QTest::newRow("0 in 2") << quint32(0) << 2 << "00";
    QTest::newRow("0 in 1") << quint32(0) << 1 << "0";
    QTest::newRow("1 in 8") << quint32(1) << 8 << "00000001";
    QTest::newRow("42 in 12") << quint32(42) << 12 << "000000000042";
    // quint32(-1) wraps to 4294967295, the largest quint32, which takes ten digits.
    QTest::newRow("minus one") << quint32(-1) << 0 << "4294967295";
    QTest::newRow("largest in 12") << quint32(4294967295u) << 12 << "004294967295";
}

void tst_Utility::zeroPaddedString()
{
    QFETCH(quint32, value);
    QFETCH(int, width);
    QFETCH(QString, text);
    QCOMPARE(GetZeroPaddedString(value, width), text);
}

// A sign is always written, + for zero and for positive values, and the width counts it: -42 in 5
// is the sign plus 0042.
void tst_Utility::signedZeroPaddedString_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
    QTest::newRow("-42 in 5") << -42 << 5 << "-0042";
    QTest::newRow("42 in 5") << 42 << 5 << "+0042";
    QTest::newRow("0 in 5") << 0 << 5 << "+0000";
    QTest::newRow("0 in 3") << 0 << 3 << "+00";
    QTest::newRow("7 in 1") << 7 << 1 << "+7";
    QTest::newRow("longer than width") << -12345 << 3 << "-12345";
    // INT_MIN, whose magnitude exceeds INT_MAX, still comes out as -2147483648.
    QTest::newRow("smallest") << std::numeric_limits<int>::min() << 0 << "-2147483648";
    QTest::newRow("largest") << std::numeric_limits<int>::max() << 12 << "+02147483647";
}

void tst_Utility::signedZeroPaddedString()
{
    QFETCH(int, value);
    QFETCH(int, width);
    QFETCH(QString, text);
    QCOMPARE(GetSignedZeroPaddedString(value, width), text);
}

// The width counts the sign, the digits and the decimal point. With two decimals 1.5 is 1.50, four
// characters, so width 6 adds two zeros to give 001.50; for -1.5 the sign takes one place and
// 01.50 fills the other five.
void tst_Utility::zeroPaddedFloatString_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::newRow("1.5 in 6.2") << 1.5f << 6 << 2 << "001.50";
    QTest::newRow("-1.5 in 6.2") << -1.5f << 6 << 2 << "-01.50";
    // With 0 decimals no decimal point is written.
    QTest::newRow("-3 in 4.0") << -3.0f << 4 << 0 << "-003";
    QTest::newRow("5 in 4.0") << 5.0f << 4 << 0 << "0005";
    QTest::newRow("123.5 in 4.1, longer") << 123.5f << 4 << 1 << "123.5";
    // The sign is added in front of the digits; it never takes the place of
    // the leading digit (which would give -2.5).
    QTest::newRow("-12.5 in 4.1, sign added") << -12.5f << 4 << 1 << "-12.5";
    QTest::newRow("-123.5 in 4.1, sign added") << -123.5f << 4 << 1 << "-123.5";
    QTest::newRow("-1.5 in 0.1") << -1.5f << 0 << 1 << "-1.5";
    // -0.5 fills width 4 exactly and gets no padding.
    QTest::newRow("-0.5 in 4.1") << -0.5f << 4 << 1 << "-0.5";
    QTest::newRow("-0.5 in 3.1, integer zero kept") << -0.5f << 3 << 1 << "-0.5";
    QTest::newRow("-9.5 in 5.1") << -9.5f << 5 << 1 << "-09.5";
    QTest::newRow("zero") << 0.0f << 4 << 0 << "0000";
    // Negative zero is written without its sign.
    QTest::newRow("negative zero") << -0.0f << 4 << 0 << "0000";
    QTest::newRow("width 12, 2 decimals") << 1.5f << 12 << 2 << "000000001.50";
    QTest::newRow("width 12, 3 decimals") << -273.15f << 12 << 3 << "-0000273.150";
    QTest::newRow("width 12, 4 decimals") << 0.25f << 12 << 4 << "0000000.2500";
    // Decimals of -1 means six decimals.
    QTest::newRow("six decimals by default") << 1.5f << 12 << -1 << "00001.500000";
    // Rounding to the decimals comes before padding: 2.345 with one decimal is 2.3, padded to six
    // characters as 0002.3.
    QTest::newRow("rounded") << 2.345f << 6 << 1 << "0002.3";
}

void tst_Utility::zeroPaddedFloatString()
{
    QFETCH(float, value);
    QFETCH(int, width);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QLocale::setDefault(english);
    QCOMPARE(GetZeroPaddedFloatString(value, width, decimals), text);
    // The sign is never at the cost of a significant digit: the text reads
    // back as the value rounded to the decimals.
    const double rounded = QString::number(double(value), 'f', decimals < 0 ? 6 : decimals).toDouble();
    QCOMPARE(GetZeroPaddedFloatString(value, width, decimals).toDouble(), rounded);
}

void tst_Utility::zeroPaddedFloatStringSpecialValues()
{
    QLocale::setDefault(english);
    // Infinity is written as INF and padded like a number: width 6 gives 000INF, and -INF, longer
    // than width 3, is kept whole. For NaN the case checks only that the text ends in NAN, has no
    // minus sign and fills the width.
    const float infinity = std::numeric_limits<float>::infinity();
    QCOMPARE(GetZeroPaddedFloatString(infinity, 6, 2), QString("000INF"));
    QCOMPARE(GetZeroPaddedFloatString(-infinity, 6, 2), QString("-00INF"));
    QCOMPARE(GetZeroPaddedFloatString(-infinity, 3, 2), QString("-INF"));
    const QString nanText = GetZeroPaddedFloatString(GetNaN(), 6, 2);
    QVERIFY2(nanText.endsWith("NAN") && !nanText.contains('-'), qPrintable(nanText));
    QCOMPARE(nanText.size(), 6);
}

// Under a German default the decimal sign becomes a comma while the layout stays the same, and no
// group separators are inserted, as 12345.5 shows.
void tst_Utility::zeroPaddedFloatStringDecimalComma_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::newRow("1.5 in 12.2") << 1.5f << 12 << 2 << "000000001,50";
    QTest::newRow("-1.5 in 12.2") << -1.5f << 12 << 2 << "-00000001,50";
    QTest::newRow("-1.5 in 4.1") << -1.5f << 4 << 1 << "-1,5";
    QTest::newRow("-0.5 in 3.1") << -0.5f << 3 << 1 << "-0,5";
    QTest::newRow("-12.5 in 4.1") << -12.5f << 4 << 1 << "-12,5";
    QTest::newRow("no decimals") << -3.0f << 4 << 0 << "-003";
    QTest::newRow("no group separators") << 12345.5f << 12 << 1 << "0000012345,5";
}

void tst_Utility::zeroPaddedFloatStringDecimalComma()
{
    QFETCH(float, value);
    QFETCH(int, width);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QLocale::setDefault(german);
    QCOMPARE(GetZeroPaddedFloatString(value, width, decimals), text);
    // The instruments' form keeps the point.
    QCOMPARE(GetZeroPaddedFloatStringWithPoint(value, width, decimals), QString(text).replace(',', '.'));
}

void tst_Utility::floatAndDoubleTexts()
{
    // GetStringFromFloat and GetStringFromFloatFormat ignore the German default: they always write
    // a point and never group. Decimals of -1 means six.
    QLocale::setDefault(german);
    QCOMPARE(GetStringFromFloat(1.5f, 2), QString("1.50"));
    QCOMPARE(GetStringFromFloat(1.5f, -1), QString("1.500000"));
    QCOMPARE(GetStringFromFloat(-2.0f, 0), QString("-2"));
    QCOMPARE(GetStringFromFloat(1234.5f, 1), QString("1234.5"));
    QCOMPARE(GetStringFromFloatFormat(1234.5f, 1, 'f'), QString("1234.5"));
    // The 'e' and 'g' formats follow QString::number. Two decimals in exponent form give 1.23e+03,
    // and 'g' with 3 significant digits gives the same text for 1234.5 but drops trailing zeros
    // for 0.5.
    QCOMPARE(GetStringFromFloatFormat(1234.5f, 2, 'e'), QString("1.23e+03"));
    QCOMPARE(GetStringFromFloatFormat(1234.5f, 3, 'g'), QString("1.23e+03"));
    QCOMPARE(GetStringFromFloatFormat(0.5f, 3, 'g'), QString("0.5"));
    QCOMPARE(GetStringFromFloatFormat(0.5f, -1, 'f'), QString("0.500000"));
    // The bool of GetStringFromDouble selects locale formatting: off gives a plain point form, on
    // gives the default locale's grouping and decimal sign.
    QCOMPARE(GetStringFromDouble(1234.5, 2, false), QString("1234.50"));
    QCOMPARE(GetStringFromDouble(1234.5, 2, true), QString("1.234,50"));
    QCOMPARE(GetStringFromDouble(0.125, -1, false), QString("0.125000"));
    // NaN is replaced by the given text; other values are formatted as by GetStringFromFloat.
    QCOMPARE(GetStringFromFloatOrText(GetNaN(), 2, "---"), QString("---"));
    QCOMPARE(GetStringFromFloatOrText(2.5f, 1, "---"), QString("2.5"));

    QLocale::setDefault(english);
    QCOMPARE(GetStringFromDouble(1234.5, 2, true), QString("1,234.50"));
}

void tst_Utility::localeTexts()
{
    // The GetLocale functions use the default locale's decimal sign and group separator, and
    // decimals of -1 give six.
    QLocale::setDefault(german);
    QCOMPARE(GetLocaleStringFromDouble(1234.5, 2), QString("1.234,50"));
    QCOMPARE(GetLocaleStringFromDouble(0.5, -1), QString("0,500000"));
    QCOMPARE(GetLocaleStringFromFloatOrText(1.5f, 2, "---"), QString("1,50"));
    QCOMPARE(GetLocaleStringFromFloatOrText(GetNaN(), 2, "---"), QString("---"));
    // An empty fallback text is returned as it is for NaN.
    QCOMPARE(GetLocaleStringFromFloatOrText(GetNaN(), 2, QString()), QString());

    QLocale::setDefault(english);
    QCOMPARE(GetLocaleStringFromDouble(1234.5, 2), QString("1,234.50"));
    QCOMPARE(GetLocaleStringFromDouble(-0.25, 2), QString("-0.25"));
    // Zero decimals round 1.5 to 2.
    QCOMPARE(GetLocaleStringFromFloatOrText(1.5f, 0, "---"), QString("2"));
}

// The rows show the shortest text that reads back to the same float. 0.1f prints as 0.1 although
// its binary value is not exactly a tenth, 0.1234567f keeps seven digits, very small values use
// exponent form, and US English groups 1234567.
void tst_Utility::exactFloatTexts_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("half") << german << 30.5f << "30,5";
    QTest::newRow("whole") << english << 28.0f << "28";
    QTest::newRow("a tenth") << english << 0.1f << "0.1";
    QTest::newRow("seven digits") << german << 0.1234567f << "0,1234567";
    QTest::newRow("small") << english << 1.25e-5f << "1.25e-05";
    QTest::newRow("negative") << german << -1.25f << "-1,25";
    QTest::newRow("grouped") << english << 1234567.0f << "1,234,567";
}

// Read back in the same locale, the text gives the very float shown.
void tst_Utility::exactFloatTexts()
{
    QFETCH(QLocale, locale);
    QFETCH(float, value);
    QFETCH(QString, text);
    QLocale::setDefault(locale);
    QCOMPARE(GetLocaleStringFromFloatExact(value, "---"), text);
    QCOMPARE(GetFloatFromLocaleStringOrDefault(text, GetNaN()), value);
    // NaN gives the fallback text instead of a number.
    QCOMPARE(GetLocaleStringFromFloatExact(GetNaN(), "---"), QString("---"));
}

// Zeros after the last digit are removed only when the text has a decimal point or comma, and the
// separator goes too when nothing follows it. A separator at index 0 stays, so .000 becomes a lone
// point, and 100, which has no separator, keeps its zeros.
void tst_Utility::removeTrailingZeros_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::newRow("1.500000") << "1.500000" << "1.5";
    QTest::newRow("100.000000") << "100.000000" << "100";
    QTest::newRow("0.000000") << "0.000000" << "0";
    QTest::newRow("-0.000000") << "-0.000000" << "-0";
    QTest::newRow("decimal comma") << "1,500000" << "1,5";
    QTest::newRow("nothing to remove") << "12.345" << "12.345";
    QTest::newRow("index 0 kept") << ".000" << ".";
    QTest::newRow("zero alone") << "0" << "0";
    QTest::newRow("no separator unchanged") << "100" << "100";
    QTest::newRow("empty") << "" << "";
}

void tst_Utility::removeTrailingZeros()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    const QString original = text;
    // The text is passed in and left unchanged; the result is a new string.
    QCOMPARE(RemoveTrailingZeros(text), result);
    QCOMPARE(text, original);
}

// Units step by 1024 and always show two decimals with a point: B below 1024, kB below 1048576, MB
// below 1073741824. From 1 GiB up the result is empty.
void tst_Utility::fileSizeString_data()
{
    QTest::addColumn<quint32>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << quint32(0) << "0.00 B";
    QTest::newRow("512") << quint32(512) << "512.00 B";
    QTest::newRow("1023") << quint32(1023) << "1023.00 B";
    QTest::newRow("1024") << quint32(1024) << "1.00 kB";
    QTest::newRow("1536") << quint32(1536) << "1.50 kB";
    QTest::newRow("1 MiB") << quint32(1048576) << "1.00 MB";
    QTest::newRow("1.5 MiB") << quint32(1572864) << "1.50 MB";
    // 1073741823 / 1048576 is 1023.999999..., which rounds to 1024.00 while staying in the MB
    // band.
    QTest::newRow("below 1 GiB") << quint32(1073741823) << "1024.00 MB";
    QTest::newRow("1 GiB") << quint32(1073741824) << "";
    QTest::newRow("largest") << quint32(4294967295u) << "";
}

void tst_Utility::fileSizeString()
{
    QFETCH(quint32, size);
    QFETCH(QString, text);
    QCOMPARE(GetFileSizeString(size), text);
    // Under a German default the text is the same, so the point is fixed.
    QLocale::setDefault(german);
    QCOMPARE(GetFileSizeString(size), text);
}

void tst_Utility::nan()
{
    const float value = GetNaN();
    QVERIFY(std::isnan(value));
    QVERIFY(value != value);
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    // 0x7FC00000 covers the eight exponent bits and the top mantissa bit; all of them set marks a
    // quiet NaN, and the sign bit is not checked.
    QCOMPARE(bits & 0x7FC00000u, 0x7FC00000u); // quiet NaN
}

void tst_Utility::floatEqual_data()
{
    QTest::addColumn<float>("a");
    QTest::addColumn<float>("b");
    QTest::addColumn<bool>("equal");
    const float nanValue = std::numeric_limits<float>::quiet_NaN();
    QTest::newRow("NaN, NaN") << nanValue << nanValue << true;
    QTest::newRow("NaN, 1") << nanValue << 1.0f << false;
    QTest::newRow("1, NaN") << 1.0f << nanValue << false;
    QTest::newRow("1.0, 1.000001") << 1.0f << 1.000001f << true;
    QTest::newRow("0, 0.0000001") << 0.0f << 0.0000001f << false;
    QTest::newRow("0, 0") << 0.0f << 0.0f << true;
    QTest::newRow("0, -0") << 0.0f << -0.0f << true;
    QTest::newRow("1, 1.0001") << 1.0f << 1.0001f << false;
    QTest::newRow("-1, -1.000001") << -1.0f << -1.000001f << true;
    QTest::newRow("-1, 1") << -1.0f << 1.0f << false;
    QTest::newRow("100000, 100001 at the limit") << 100000.0f << 100001.0f << true;
    QTest::newRow("100000, 100002") << 100000.0f << 100002.0f << false;
}

void tst_Utility::floatEqual()
{
    QFETCH(float, a);
    QFETCH(float, b);
    QFETCH(bool, equal);
    QCOMPARE(IsFloatEqual(a, b), equal);
    // Each pair is checked in both orders, so the result must not depend on which value sets the
    // scale.
    QCOMPARE(IsFloatEqual(b, a), equal);
}

// The decimal sign and the list separator come from the default locale; the key is language and
// country in lower case joined by an underscore, or just c for the C locale.
void tst_Utility::regionalSettings_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QChar>("decimalPoint");
    QTest::addColumn<QChar>("listSeparator");
    QTest::addColumn<QString>("key");
    QTest::newRow("German") << german << QChar(',') << QChar(';') << "de_de";
    QTest::newRow("English") << english << QChar('.') << QChar(',') << "en_us";
    QTest::newRow("French") << QLocale(QLocale::French, QLocale::France) << QChar(',') << QChar(';') << "fr_fr";
    QTest::newRow("Australian")
        << QLocale(QLocale::English, QLocale::Australia) << QChar('.') << QChar(',') << "en_au";
    QTest::newRow("C") << QLocale::c() << QChar('.') << QChar(',') << "c";
}

void tst_Utility::regionalSettings()
{
    QFETCH(QLocale, locale);
    QFETCH(QChar, decimalPoint);
    QFETCH(QChar, listSeparator);
    QFETCH(QString, key);
    QLocale::setDefault(locale);
    QCOMPARE(GetDecimalPointFromLocale(), decimalPoint);
    QCOMPARE(GetListSeparatorFromLocale(), listSeparator);
    QCOMPARE(GetLocaleKeyFromDefaultLocale(), key);
}

// ---------------------------------------------------------------------------
// bytes, hexadecimal texts, dates and versions

void tst_Utility::intAndShortFromBytes()
{
    // The bool selects the byte order: true reads 12 34 56 78 big-endian as 0x12345678, false
    // reads it little-endian as 0x78563412. The result is signed, so FF FF FF FE big-endian and FE
    // FF FF FF little-endian are both -2. GetShortFromBytes reads two bytes big-endian.
    const QByteArray bytes = hex("12 34 56 78");
    QCOMPARE(GetIntFromBytes(bytes.constData(), true), qint32(0x12345678));
    QCOMPARE(GetIntFromBytes(bytes.constData(), false), qint32(0x78563412));
    QCOMPARE(GetIntFromBytes(hex("FF FF FF FE").constData(), true), qint32(-2));
    QCOMPARE(GetIntFromBytes(hex("FE FF FF FF").constData(), false), qint32(-2));
    QCOMPARE(GetShortFromBytes(bytes.constData()), quint16(0x1234));
    QCOMPARE(GetShortFromBytes(hex("FF 01").constData()), quint16(0xFF01));
}

// GetByteArrayFromFloat replaces the whole output with the four IEEE 754 bytes in little-endian
// order: 1.0f is 0x3F800000, written 00 00 80 3F.
void tst_Utility::floatBytes()
{
    QByteArray out("junk");
    GetByteArrayFromFloat(1.0f, out);
    QCOMPARE(out, hex("00 00 80 3F"));
    QCOMPARE(GetFloatFromBytes(out), 1.0f);
    QCOMPARE(GetFloatFromConstBytes(out), 1.0f);

    GetByteArrayFromFloat(-2.5f, out);
    QCOMPARE(out, hex("00 00 20 C0"));
    // The fifth byte is ignored, since only the first four are read.
    QByteArray minusTwoAndAHalf = hex("00 00 20 C0 99");
    QCOMPARE(GetFloatFromBytes(minusTwoAndAHalf), -2.5f);

    GetByteArrayFromFloat(GetNaN(), out);
    // The bit pattern 0x7FC00000 from GetNaN survives the round trip.
    QCOMPARE(out, hex("00 00 C0 7F"));
    QVERIFY(std::isnan(GetFloatFromConstBytes(out)));

    // Shorter than 4 bytes: 0, never a read past the end.
    QCOMPARE(GetFloatFromConstBytes(hex("00 00 80")), 0.0f);
}

// Ints are written big-endian. The short writers keep only the low 16 bits, so 0x12345 gives 23 45
// and -1 gives FF FF. The bool of GetByteArrayFromShortSwap switches to little-endian: 0xABCDEF
// keeps 0xCDEF and writes EF CD.
void tst_Utility::intAndShortToBytes()
{
    QCOMPARE(GetByteArrayFromInt(0x12345678), hex("12 34 56 78"));
    QCOMPARE(GetByteArrayFromInt(-2), hex("FF FF FF FE"));
    QCOMPARE(GetByteArrayFromShort(0x1234), hex("12 34"));
    QCOMPARE(GetByteArrayFromShort(0x12345), hex("23 45"));
    QCOMPARE(GetByteArrayFromShort(-1), hex("FF FF"));
    QCOMPARE(GetByteArrayFromShortSwap(0x1234, false), hex("12 34"));
    QCOMPARE(GetByteArrayFromShortSwap(0x1234, true), hex("34 12"));
    QCOMPARE(GetByteArrayFromShortSwap(0xABCDEF, true), hex("EF CD"));
}

void tst_Utility::byteCopies()
{
    const QByteArray source = hex("01 02 03 04 05 06");

    QByteArray out("junk");
    // GetByteArrayFromCharArray replaces the output with length bytes; a length of zero or below
    // means four bytes.
    GetByteArrayFromCharArray(source.constData(), out, 0);
    QCOMPARE(out, hex("01 02 03 04"));
    GetByteArrayFromCharArray(source.constData(), out, -3);
    QCOMPARE(out, hex("01 02 03 04"));
    GetByteArrayFromCharArray(source.constData(), out, 6);
    QCOMPARE(out, source);
    GetByteArrayFromCharArray(source.constData(), out, 2);
    QCOMPARE(out, hex("01 02"));

    char destination[6] = {9, 9, 9, 9, 9, 9};
    // CopyBytes with a count of zero or less writes nothing, so the destination keeps its nines.
    CopyBytes(source.constData(), destination, 0);
    CopyBytes(source.constData(), destination, -1);
    QCOMPARE(QByteArray(destination, 6), hex("09 09 09 09 09 09"));
    CopyBytes(source.constData(), destination, 3);
    QCOMPARE(QByteArray(destination, 6), hex("01 02 03 09 09 09"));

    out = "junk";
    // CopyByteArray replaces the output; copying an array onto itself keeps it, and an empty
    // source empties the output.
    CopyByteArray(source, out);
    QCOMPARE(out, source);
    CopyByteArray(out, out);
    QCOMPARE(out, source);
    CopyByteArray(QByteArray(), out);
    QVERIFY(out.isEmpty());

    out = "junk";
    // A length of 0, or one past the end of the source, copies the whole source; copying onto
    // itself with length 3 cuts the array to three bytes.
    CopyByteArrayLength(source, out, 0);
    QCOMPARE(out, source);
    CopyByteArrayLength(source, out, 2);
    QCOMPARE(out, hex("01 02"));
    CopyByteArrayLength(source, out, 100);
    QCOMPARE(out, source);
    out = source;
    CopyByteArrayLength(out, out, 3);
    QCOMPARE(out, hex("01 02 03"));

    char target[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    // No more than the asked count is copied, and never more than the source holds; the target
    // bytes after those copied are left as they were.
    CopyByteArrayToCharArray(source, target, 4);
    QCOMPARE(QByteArray(target, 8), hex("01 02 03 04 09 09 09 09"));
    std::memset(target, 9, sizeof target);
    CopyByteArrayToCharArray(hex("0A 0B"), target, 8); // shorter than asked
    QCOMPARE(QByteArray(target, 8), hex("0A 0B 09 09 09 09 09 09"));
}

// The first length bytes are compared. If either array is shorter than length the result is false,
// while length 0 gives true even for two empty arrays.
void tst_Utility::compareByteArrays_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("equal");
    QTest::newRow("first two equal") << hex("AB CD EF") << hex("AB CD 00") << 2 << true;
    QTest::newRow("third differs") << hex("AB CD EF") << hex("AB CD 00") << 3 << false;
    QTest::newRow("length 0") << hex("01") << hex("02") << 0 << true;
    QTest::newRow("length 0, empty") << QByteArray() << QByteArray() << 0 << true;
    QTest::newRow("a too short") << hex("AB CD") << hex("AB CD EF") << 3 << false;
    QTest::newRow("b too short") << hex("AB CD EF") << hex("AB CD") << 3 << false;
    QTest::newRow("both too short") << hex("AB CD EF") << hex("AB CD EF") << 4 << false;
    QTest::newRow("longer arrays") << hex("01 02 03 04 05") << hex("01 02 03 04 FF") << 4 << true;
}

void tst_Utility::compareByteArrays()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(int, length);
    QFETCH(bool, equal);
    QCOMPARE(CompareByteArrays(a, b, length), equal);
}

void tst_Utility::boundsCheckedReads()
{
    // Bytes 1 to 4 hold 12 34 56 78 and bytes 5 to 8 hold 00 00 80 3F, the little-endian form of
    // 1.0f; the array has nine bytes.
    const QByteArray bytes = hex("00 12 34 56 78 00 00 80 3F");
    QCOMPARE(GetIntFromBytes(bytes, 1, true, -7), qint32(0x12345678));
    QCOMPARE(GetIntFromBytes(bytes, 1, false), qint32(0x78563412));
    // Offset 5 reads bytes 5 to 8, the last four, big-endian as 0x0000803F. Offset 6 would need a
    // tenth byte, so the default comes back: -7 when it is given, 0 when it is left out.
    QCOMPARE(GetIntFromBytes(bytes, 5, true, -7), qint32(0x0000803F));
    QCOMPARE(GetIntFromBytes(bytes, 6, true, -7), qint32(-7));
    QCOMPARE(GetIntFromBytes(bytes, 6, true), qint32(0));
    QCOMPARE(GetIntFromBytes(bytes, -1, true, -7), qint32(-7));
    QCOMPARE(GetIntFromBytes(QByteArray(), 0, false, 3), qint32(3));
    // The largest int offset also gives the default, so the bound check holds even where offset
    // plus four passes the int range.
    QCOMPARE(GetIntFromBytes(bytes, std::numeric_limits<int>::max(), true, -7), qint32(-7));

    QCOMPARE(GetShortFromBytes(bytes, 1), quint16(0x1234));
    // Offsets 7 and 8 still fit two bytes; at 8 only one byte is left, and the default is
    // returned.
    QCOMPARE(GetShortFromBytes(bytes, 7), quint16(0x803F));
    QCOMPARE(GetShortFromBytes(bytes, 8), quint16(0));
    QCOMPARE(GetShortFromBytes(bytes, 8, 0xBEEF), quint16(0xBEEF));
    QCOMPARE(GetShortFromBytes(bytes, -2, 0xBEEF), quint16(0xBEEF));

    // The float reads are little-endian, so offset 5 gives 1.0f; out-of-range offsets give the
    // default, NaN included.
    QCOMPARE(GetFloatFromBytes(bytes, 5, 9.0f), 1.0f);
    QCOMPARE(GetFloatFromBytes(bytes, 6, 9.0f), 9.0f);
    QCOMPARE(GetFloatFromBytes(bytes, -1, 9.0f), 9.0f);
    QVERIFY(std::isnan(GetFloatFromBytes(QByteArray(), 0, GetNaN())));
}

// GetHexStringFromBytes writes lower case and gives empty text for a count of zero or less. The
// byte array, byte and short forms write upper case, with two or four digits and leading zeros
// kept.
void tst_Utility::hexStrings()
{
    const QByteArray bytes = hex("0A FF");
    QCOMPARE(GetHexStringFromBytes(bytes.constData(), 2), QString("0aff"));
    QCOMPARE(GetHexStringFromBytes(bytes.constData(), 1), QString("0a"));
    QCOMPARE(GetHexStringFromBytes(bytes.constData(), 0), QString());
    QCOMPARE(GetHexStringFromBytes(bytes.constData(), -1), QString());
    QCOMPARE(GetHexStringFromByteArray(bytes), QString("0AFF"));
    QCOMPARE(ByteArrayToHexString(bytes), QString("0AFF"));
    QCOMPARE(GetHexStringFromByteArray(QByteArray()), QString());
    QCOMPARE(GetHexStringFromByte(0x0A), QString("0A"));
    QCOMPARE(GetHexStringFromByte(0xFF), QString("FF"));
    QCOMPARE(GetHexStringFromByte(0), QString("00"));
    QCOMPARE(GetHexStringFromShort(0x0A1B), QString("0A1B"));
    QCOMPARE(GetHexStringFromShort(0), QString("0000"));
    QCOMPARE(GetHexStringFromShort(0xFFFF), QString("FFFF"));
}

// Pairs of hexadecimal digits in either case become bytes. An odd length, a sign, a blank or a bad
// pair anywhere gives an empty array, never the bytes read before the bad pair.
void tst_Utility::byteArrayFromHexString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("odd ABC") << "ABC" << QByteArray();
    QTest::newRow("0G") << "0G" << QByteArray();
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("0a0B") << "0a0B" << hex("0A 0B");
    QTest::newRow("FFFF") << "FFFF" << hex("FF FF");
    QTest::newRow("bad pair after good ones") << "0102G3" << QByteArray();
    QTest::newRow("sign") << "+1" << QByteArray();
    QTest::newRow("blank") << " A" << QByteArray();
    QTest::newRow("address") << "0A0B0C0D" << hex("0A 0B 0C 0D");
}

void tst_Utility::byteArrayFromHexString()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(GetByteArrayFromHexString(text), bytes);
}

// An address is exactly eight hexadecimal digits. The debug messages are part of what is checked,
// because QTest::ignoreMessage fails the case when the named message is not emitted: a wrong
// length must log wrong length, and a bad digit at either end must log error in converting.
void tst_Utility::byteArrayFromHexAddress()
{
    QTest::ignoreMessage(QtDebugMsg, "wrong length");
    QVERIFY(GetByteArrayFromHexAddress("0000001").isEmpty());
    QTest::ignoreMessage(QtDebugMsg, "wrong length");
    QVERIFY(GetByteArrayFromHexAddress("").isEmpty());
    QTest::ignoreMessage(QtDebugMsg, "wrong length");
    QVERIFY(GetByteArrayFromHexAddress("000000001").isEmpty());
    QTest::ignoreMessage(QtDebugMsg, "error in converting");
    QVERIFY(GetByteArrayFromHexAddress("0000001Z").isEmpty());
    QTest::ignoreMessage(QtDebugMsg, "error in converting");
    QVERIFY(GetByteArrayFromHexAddress("Z0000001").isEmpty());
    QCOMPARE(GetByteArrayFromHexAddress("0A0b0C0D"), hex("0A 0B 0C 0D"));
    QCOMPARE(GetByteArrayFromHexAddress("FFFFFFFE"), hex("FF FF FF FE"));
}

// Every character must be a hexadecimal digit of either case; empty text passes, while a blank or
// a 0x prefix does not.
void tst_Utility::hexStringCheck_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isHex");
    QTest::newRow("empty") << "" << true;
    QTest::newRow("all digits") << "0123456789abcdefABCDEF" << true;
    QTest::newRow("G") << "0G" << false;
    QTest::newRow("blank") << " 1" << false;
    QTest::newRow("prefix") << "0x1" << false;
}

void tst_Utility::hexStringCheck()
{
    QFETCH(QString, text);
    QFETCH(bool, isHex);
    QCOMPARE(IsHexString(text), isHex);
}

// An address must have exactly four bytes and must not be the broadcast FF FF FF FF; all zeros and
// FF FF FF FE pass.
void tst_Utility::deviceAddressCheck_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<bool>("valid");
    QTest::newRow("broadcast") << hex("FF FF FF FF") << false;
    QTest::newRow("3 bytes") << hex("01 02 03") << false;
    QTest::newRow("5 bytes") << hex("01 02 03 04 05") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("FF FF FF FE") << hex("FF FF FF FE") << true;
    QTest::newRow("zeros") << hex("00 00 00 00") << true;
}

void tst_Utility::deviceAddressCheck()
{
    QFETCH(QByteArray, address);
    QFETCH(bool, valid);
    QCOMPARE(IsValidDeviceAddress(address), valid);
}

// A single byte has no pair to combine, so it gives the start value 0x5ACD, just as empty input
// does.
void tst_Utility::hash_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint16>("hash");
    QTest::newRow("empty") << QByteArray() << quint16(0x5ACD);
    QTest::newRow("one byte") << hex("7F") << quint16(0x5ACD);
    // 0x0102 << 2 = 0x0408, ^ (2 << 5) = 0x0448, + 0x5ACD = 0x5F15.
    QTest::newRow("01 02") << hex("01 02") << quint16(0x5F15);
    // Sign-extended: (0x8000 | 0xFFFF) << 7 = 0xFF80, ^ 0xFFE0 = 0x0060.
    QTest::newRow("80 FF") << hex("80 FF") << quint16(0x5B2D);
}

void tst_Utility::hash()
{
    QFETCH(QByteArray, bytes);
    QFETCH(quint16, hash);
    QCOMPARE(GetHashFromByteArray(bytes), hash);
}

void tst_Utility::hashMatchesEightBitCounterUpTo255Bytes()
{
    for (int size = 0; size <= 255; ++size) {
        // Every length from 0 to 255, each with its own seed, is checked against the 8-bit counter
        // reference, which ends for all of these lengths.
        const QByteArray bytes = pseudoRandomBytes(size, quint32(size) + 17u);
        QCOMPARE(GetHashFromByteArray(bytes), referenceHash<quint8>(bytes));
    }
}

void tst_Utility::hashEndsForLongInputs()
{
    // Past 255 bytes an 8-bit counter would wrap before the end of the input.
    const QByteArray bytes = pseudoRandomBytes(1000, 99u);
    const quint16 whole = GetHashFromByteArray(bytes);
    // Hashing the same bytes a second time must give the same value.
    QCOMPARE(GetHashFromByteArray(bytes), whole);
    // Every byte counts, also beyond the 255th.
    QByteArray changed = bytes;
    // Only the last byte, index 999, changes, with its lowest bit flipped.
    changed[999] = char(changed.at(999) ^ 0x01);
    QVERIFY(GetHashFromByteArray(changed) != whole);
    // The int counter reference covers all 1000 bytes.
    QCOMPARE(whole, referenceHash<int>(bytes));
}

// Four bytes: a big-endian FAT date word, then a big-endian FAT time word. In the first row, 4F 9F
// holds year 39 after 1980, month 12 and day 31; 7B D6 holds hour 15, minute 30 and 22 two-second
// units, which make 44 seconds.
void tst_Utility::fatTimestamp_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QDateTime>("dateTime");
    QTest::newRow("2019-12-31 15:30:44")
        << hex("4F 9F 7B D6") << QDateTime(QDate(2019, 12, 31), QTime(15, 30, 44), Qt::LocalTime);
    // The seconds field is 30 here, meaning 60 seconds, which is out of range. Each later invalid
    // row breaks one field the same way and must give an invalid QDateTime, not a clamped one.
    QTest::newRow("60 seconds") << hex("4F 9F 7B DE") << QDateTime();
    // The date word 00 21 is year 0, month 1, day 1, the earliest FAT date.
    QTest::newRow("1980-01-01 00:00:00")
        << hex("00 21 00 00") << QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0), Qt::LocalTime);
    QTest::newRow("month 0") << hex("00 01 00 00") << QDateTime();
    QTest::newRow("day 0") << hex("00 20 00 00") << QDateTime();
    QTest::newRow("hour 24") << hex("00 21 C0 00") << QDateTime();
    QTest::newRow("minute 60") << hex("00 21 07 80") << QDateTime();
}

void tst_Utility::fatTimestamp()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QDateTime, dateTime);
    const QDateTime result = GetDateTimeFromFatTimestamp(bytes.constData());
    QCOMPARE(result.isValid(), dateTime.isValid());
    if (dateTime.isValid()) {
        QCOMPARE(result, dateTime);
        QCOMPARE(result.timeSpec(), Qt::LocalTime);
    }
}

void tst_Utility::dateTimeFromDigits_data()
{
    QTest::addColumn<QByteArray>("digits");
    QTest::addColumn<QDateTime>("dateTime");
    const QDate day(2019, 12, 31);
    QTest::newRow("12 digits") << QByteArray("201912311530") << QDateTime(day, QTime(15, 30, 0), Qt::LocalTime);
    QTest::newRow("14 digits") << QByteArray("20191231153044") << QDateTime(day, QTime(15, 30, 44), Qt::LocalTime);
    // The 15-byte array has a zero byte after the 12 digits; the digits after it are not read, so
    // it gives the same time as the 12-digit row.
    QTest::newRow("zero byte ends the text")
        << QByteArray("201912311530\0" "99", 15) << QDateTime(day, QTime(15, 30, 0), Qt::LocalTime);
    QTest::newRow("month 13") << QByteArray("201913311530") << QDateTime();
    QTest::newRow("13 digits") << QByteArray("2019123115304") << QDateTime();
    QTest::newRow("letters") << QByteArray("2019123115xx") << QDateTime();
    QTest::newRow("empty") << QByteArray() << QDateTime();
}

void tst_Utility::dateTimeFromDigits()
{
    QFETCH(QByteArray, digits);
    QFETCH(QDateTime, dateTime);
    const QDateTime result = GetDateTimeFromByteArray(digits);
    QCOMPARE(result.isValid(), dateTime.isValid());
    if (dateTime.isValid()) {
        QCOMPARE(result, dateTime);
        QCOMPARE(result.timeSpec(), Qt::LocalTime);
    }
}

void tst_Utility::dateAndTimeTexts()
{
    // The text is day, month and year as eight digits, and it comes back with slashes between
    // them.
    QCOMPARE(GetDateStringWithSlashes("31122019"), QString("31/12/2019"));
    QCOMPARE(GetDateStringWithSlashes("01012000"), QString("01/01/2000"));

    struct Case
    {
        quint32 seconds;
        int hours, minutes, secs;
    };
    // Hours are not cut at 24: 90061 is 25 h 1 min 1 s (90000 + 60 + 1). For the largest quint32,
    // 4294967295 / 3600 is 1193046 h with 1695 s left, which is 28 min 15 s.
    const Case cases[] = {{90061, 25, 1, 1}, {0, 0, 0, 0}, {3599, 0, 59, 59}, {86399, 23, 59, 59},
                          {4294967295u, 1193046, 28, 15}};
    for (const Case& c : cases) {
        int hours = -1, minutes = -1, secs = -1;
        GetTimeFromSeconds(c.seconds, &hours, &minutes, &secs);
        QCOMPARE(hours, c.hours);
        QCOMPARE(minutes, c.minutes);
        QCOMPARE(secs, c.secs);
        // Only the small cases make the round trip, since 4294967295 exceeds the int that
        // GetSecondsFromTime returns.
        if (c.seconds < 100000)
            QCOMPARE(GetSecondsFromTime(hours, minutes, secs), int(c.seconds));
    }
    QCOMPARE(GetSecondsFromTime(25, 1, 1), 90061);
    QCOMPARE(GetSecondsFromTime(0, 0, 0), 0);
    // Minutes past 59 are accepted: 90 minutes are 5400 seconds.
    QCOMPARE(GetSecondsFromTime(0, 90, 0), 5400);
}

// A leading R or r and the blanks around the text are dropped, and the numeric parts are joined as
// digits: R1-2-5 gives 125, R10-2-5 gives 1025. A text with a hyphen is split at hyphens only, so
// in 1.2-3 the part 1.2 is no whole number and, like x in 1-x-5, adds a 0; that gives 03, which is
// 3. An empty part adds nothing.
void tst_Utility::versionNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number");
    QTest::newRow("R1-2-5") << "R1-2-5" << 125;
    QTest::newRow("1.0.6.8") << "1.0.6.8" << 1068;
    QTest::newRow("R10-2-5") << "R10-2-5" << 1025;
    QTest::newRow("125") << "125" << 125;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("lower-case r") << "r1.2.3" << 123;
    QTest::newRow("blanks around") << " R1-2-5 " << 125;
    QTest::newRow("part not a number") << "1-x-5" << 105;
    QTest::newRow("empty part dropped") << "1--5" << 15;
    QTest::newRow("hyphen before full stop") << "1.2-3" << 3;
    QTest::newRow("only R") << "R" << 0;
}

void tst_Utility::versionNumber()
{
    QFETCH(QString, text);
    QFETCH(int, number);
    QCOMPARE(GetVersionNumber(text), number);
}

// The code is two upper-case base-36 digits, 0 to 9 then A to Z, for values 0 to 1295 (36 × 36 −
// 1); 100 is 2 × 36 + 28, written 2S. Values outside that range give empty text.
void tst_Utility::base36_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("code");
    QTest::newRow("0") << 0 << "00";
    QTest::newRow("35") << 35 << "0Z";
    QTest::newRow("36") << 36 << "10";
    QTest::newRow("100") << 100 << "2S";
    QTest::newRow("1295") << 1295 << "ZZ";
    QTest::newRow("1296") << 1296 << "";
    QTest::newRow("negative") << -1 << "";
}

void tst_Utility::base36()
{
    QFETCH(int, value);
    QFETCH(QString, code);
    QCOMPARE(GetBase36String(value), code);
}

// Each comma and semicolon becomes a blank, and the text is then trimmed in place. The result
// tells whether any delimiter was found, so a text with only blanks around it gives false but is
// still trimmed.
void tst_Utility::replaceDelimiters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("found");
    QTest::newRow("comma and semicolon") << "a,b;c" << "a b c" << true;
    QTest::newRow("none, trimmed") << " a b " << "a b" << false;
    QTest::newRow("at the ends") << ",x;" << "x" << true;
    QTest::newRow("empty") << "" << "" << false;
    QTest::newRow("only delimiters") << ";;" << "" << true;
}

void tst_Utility::replaceDelimiters()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    QFETCH(bool, found);
    QCOMPARE(ReplaceDelimitersWithSpaces(text), found);
    QCOMPARE(text, result);
}

// ---------------------------------------------------------------------------
// combo boxes, user settings and device checks

void tst_Utility::comboBoxEntryPart_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("part");
    QTest::addColumn<QString>("text");
    // An entry is a set of parts joined by a double semicolon, with the value first and the label
    // second. A part index past the end or below 0 gives empty text, an empty part keeps its
    // place, and a single semicolon does not split.
    QTest::newRow("label") << "5;;Five;;x" << 1 << "Five";
    QTest::newRow("third part") << "5;;Five;;x" << 2 << "x";
    QTest::newRow("value") << "5;;Five" << 0 << "5";
    QTest::newRow("no label") << "5" << 1 << "";
    QTest::newRow("empty part kept") << "5;;;;x" << 2 << "x";
    QTest::newRow("empty label") << "5;;;;x" << 1 << "";
    QTest::newRow("negative part") << "5;;Five" << -1 << "";
    QTest::newRow("empty entry") << "" << 0 << "";
    QTest::newRow("single semicolon") << "5;Five" << 0 << "5;Five";
}

void tst_Utility::comboBoxEntryPart()
{
    QFETCH(QString, entry);
    QFETCH(int, part);
    QFETCH(QString, text);
    QCOMPARE(getComboBoxEntryPart(entry, part), text);
}

void tst_Utility::fillComboBox()
{
    QComboBox box;
    box.addItem("old", 3);
    // Filling replaces what the box held, and the null calls at the end must neither crash nor add
    // items.
    const QStringList options{"0;;Off", "1;;On", "7;;Seven"};
    ::fillComboBox(&box, &options);
    // The earlier item is gone, and each entry gives one item with only its label part: no user
    // data and no icon.
    QCOMPARE(box.count(), 3);
    QCOMPARE(box.itemText(0), QString("Off"));
    QCOMPARE(box.itemText(1), QString("On"));
    QCOMPARE(box.itemText(2), QString("Seven"));
    for (int i = 0; i < box.count(); ++i) {
        QVERIFY(!box.itemData(i).isValid());
        QVERIFY(box.itemIcon(i).isNull());
    }
    ::fillComboBox(&box, nullptr);
    // A null list leaves the box empty.
    QCOMPARE(box.count(), 0);
    ::fillComboBox(nullptr, &options);
}

// getComboBoxEntryValue returns the value part of the first entry whose label matches exactly,
// case included: Same gives 2, not 3, an empty label matches 4;;, and the value x reads as 0. No
// match, or a null list, gives the default.
void tst_Utility::comboBoxEntryValueAndText()
{
    const QStringList options{"x;;Text", "1;;One", "2;;Same", "3;;Same", "4;;"};
    QCOMPARE(getComboBoxEntryValue(&options, "One", -1), 1);
    QCOMPARE(getComboBoxEntryValue(&options, "Same", -1), 2);
    QCOMPARE(getComboBoxEntryValue(&options, "same", -1), -1);
    QCOMPARE(getComboBoxEntryValue(&options, "Missing", -1), -1);
    QCOMPARE(getComboBoxEntryValue(&options, "", -1), 4);
    QCOMPARE(getComboBoxEntryValue(&options, "Text", -1), 0);
    QCOMPARE(getComboBoxEntryValue(nullptr, "One", -5), -5);

    // getComboBoxEntryText gives the label for a number, or the fallback when nothing matches or
    // the list is null.
    QCOMPARE(getComboBoxEntryText(&options, 0, "Unknown"), QString("Text"));
    QCOMPARE(getComboBoxEntryText(&options, 1, "Unknown"), QString("One"));
    QCOMPARE(getComboBoxEntryText(&options, 3, "Unknown"), QString("Same"));
    QCOMPARE(getComboBoxEntryText(&options, 9, "Unknown"), QString("Unknown"));
    QCOMPARE(getComboBoxEntryText(nullptr, 1, "Unknown"), QString("Unknown"));
}

// setComboBoxSelectionData selects the first item whose user data as an int equals the value; when
// none does, it selects the item whose text is the given fallback, here Unknown at index 3.
void tst_Utility::comboBoxSelectionData()
{
    QComboBox box;
    box.addItem("Ten", 10);
    box.addItem("Twenty", 20);
    box.addItem("Thirty", 30);
    box.addItem("Unknown", 99);
    box.addItem("Text data", QString("abc"));
    box.addItem("No data");

    setComboBoxSelectionData(&box, 20, "Unknown");
    QCOMPARE(box.currentIndex(), 1);
    setComboBoxSelectionData(&box, 55, "Unknown");
    QCOMPARE(box.currentIndex(), 3);
    // An item without user data counts as value 0.
    setComboBoxSelectionData(&box, 0, "Unknown");
    // The string data abc converts to 0, so index 4 matches before the data-less index 5.
    QCOMPARE(box.currentIndex(), 4);

    // getComboBoxSelectionData logs the current index at debug level, which ignoreMessage
    // requires, and returns the current item's data as an int: 0 for text data or for none.
    QTest::ignoreMessage(QtDebugMsg, "current index 4");
    QCOMPARE(getComboBoxSelectionData(&box, -1), 0);
    box.setCurrentIndex(5);
    QTest::ignoreMessage(QtDebugMsg, "current index 5");
    QCOMPARE(getComboBoxSelectionData(&box, -1), 0);
    box.setCurrentIndex(2);
    QTest::ignoreMessage(QtDebugMsg, "current index 2");
    QCOMPARE(getComboBoxSelectionData(&box, -1), 30);

    QComboBox plain;
    plain.addItem("A", 1);
    plain.addItem("B", 2);
    plain.addItem("C", 3);
    plain.setCurrentIndex(2);
    // Without an item named by the fallback, or with an empty fallback, an unmatched value leaves
    // the selection alone.
    setComboBoxSelectionData(&plain, 55, "Unknown");
    QCOMPARE(plain.currentIndex(), 2);
    setComboBoxSelectionData(&plain, 55, "");
    QCOMPARE(plain.currentIndex(), 2);
    setComboBoxSelectionData(&plain, 1, "Unknown");
    QCOMPARE(plain.currentIndex(), 0);

    QComboBox editable;
    editable.setEditable(true);
    editable.addItem("A", 1);
    // An editable box with no match takes the fallback as its edit text.
    setComboBoxSelectionData(&editable, 7, "Unknown");
    QCOMPARE(editable.currentText(), QString("Unknown"));

    QComboBox empty;
    QTest::ignoreMessage(QtDebugMsg, "current index -1");
    // An empty box has current index -1 and returns the default.
    QCOMPARE(getComboBoxSelectionData(&empty, -3), -3);
}

void tst_Utility::generalSettings()
{
    const QString key = "openDialogLastScriptLocation";
    // Clears the organisation and application file that getGeneralSetting reads, so a value from
    // an earlier run cannot reach the first check.
    QSettings("TEV", "TEVInstrument").clear();
    QCOMPARE(getGeneralSetting("saveDialogLastTableLocation", "/default"), QString("/default"));
    setGeneralSetting(key, "/home/user/scripts");
    QCOMPARE(getGeneralSetting(key, "/default"), QString("/home/user/scripts"));
    setGeneralSetting(key, "/other");
    QCOMPARE(getGeneralSetting(key, "/default"), QString("/other"));

    // Organisation TEV, application TEVInstrument, group general.
    QSettings direct("TEV", "TEVInstrument");
    // The value lies under the general group, not at the top level.
    QCOMPARE(direct.value("general/" + key).toString(), QString("/other"));
    QVERIFY(!direct.contains(key));

    // The file as the program wrote it, read by the next start: QSettings
    // names the group "[%General]" there and reads it back as "General".
    // The group as the README shows it, written by hand, reads too (QSettings
    // takes its keys as keys outside any group).
    direct.sync();
    const QString path = direct.fileName();
    // Each form of the group header is written over the file and must read back through
    // getGeneralSetting.
    for (const QByteArray& section : {QByteArray("[%General]"), QByteArray("[general]")}) {
        QVERIFY(testsupport::writeFile(path, section + "\n" + key.toLatin1() + "=/from-file\n"));
        // QSettings::sync also reloads, so direct takes in the file just written instead of later
        // writing its older cache back over it.
        direct.sync();
        QCOMPARE(getGeneralSetting(key, "/default"), QString("/from-file"));
    }
    // Empties the file again; the check after it shows that the file lives under the config folder
    // set in initTestCase.
    direct.clear();
    QVERIFY2(QFile::exists(testsupport::testHome() + "/config/TEV/TEVInstrument.conf"),
             qPrintable(direct.fileName()));
}

void tst_Utility::treeWidgets()
{
    // Two columns: column 0 holds col0 plus the text, column 1 the text alone, and one child sits
    // under Other.
    QTreeWidget tree;
    tree.setColumnCount(2);
    auto addTop = [&tree](const QString& text) {
        auto* item = new QTreeWidgetItem(&tree);
        item->setText(0, "col0 " + text);
        item->setText(1, text);
        return item;
    };
    QTreeWidgetItem* probe = addTop("Probe");
    addTop("Probe_1");
    QTreeWidgetItem* other = addTop("Other");
    auto* child = new QTreeWidgetItem(other);
    child->setText(1, "Child");

    // Only top-level items in the given column count, and matches are case-sensitive; a null tree
    // gives false.
    QVERIFY(isTextInTreeWidget("Probe", &tree, 1));
    QVERIFY(!isTextInTreeWidget("probe", &tree, 1));
    QVERIFY(!isTextInTreeWidget("Child", &tree, 1));
    QVERIFY(!isTextInTreeWidget("Probe", &tree, 0));
    QVERIFY(isTextInTreeWidget("col0 Probe", &tree, 0));
    QVERIFY(!isTextInTreeWidget("Probe", nullptr, 1));

    // An item is a duplicate only when another top-level item has its text: Probe alone is no
    // duplicate of itself, a free item with the text Probe is one, and the child's text does not
    // count.
    QVERIFY(!isTreeWidgetItemTextDuplicate(probe, &tree, 1));
    QTreeWidgetItem fresh;
    fresh.setText(1, "Probe");
    QVERIFY(isTreeWidgetItemTextDuplicate(&fresh, &tree, 1));
    QTreeWidgetItem unique;
    unique.setText(1, "Nothing");
    QVERIFY(!isTreeWidgetItemTextDuplicate(&unique, &tree, 1));
    QTreeWidgetItem childName;
    childName.setText(1, "Child");
    QVERIFY(!isTreeWidgetItemTextDuplicate(&childName, &tree, 1));

    // The first free suffix is used: Probe_1 is taken, so the free item gets Probe_2. A text that
    // is no duplicate comes back unchanged.
    QCOMPARE(getUniqueTreeWidgetItemText(&fresh, &tree, 1), QString("Probe_2"));
    QCOMPARE(getUniqueTreeWidgetItemText(probe, &tree, 1), QString("Probe"));
    QCOMPARE(getUniqueTreeWidgetItemText(&unique, &tree, 1), QString("Nothing"));

    QTreeWidgetItem* secondOther = addTop("Other");
    // Two top-level items named Other are duplicates of each other, and the second gets Other_1.
    QVERIFY(isTreeWidgetItemTextDuplicate(other, &tree, 1));
    QVERIFY(isTreeWidgetItemTextDuplicate(secondOther, &tree, 1));
    QCOMPARE(getUniqueTreeWidgetItemText(secondOther, &tree, 1), QString("Other_1"));
}

void tst_Utility::uniqueTreeTextWhenAllTaken()
{
    QTreeWidget tree;
    QList<QTreeWidgetItem*> items;
    // Probe and every suffix from _1 to _9999 are taken.
    items.append(new QTreeWidgetItem(QStringList{"Probe"}));
    for (int n = 1; n <= 9999; ++n)
        items.append(new QTreeWidgetItem(QStringList{"Probe_" + QString::number(n)}));
    tree.addTopLevelItems(items);
    QTreeWidgetItem fresh(QStringList{"Probe"});
    // With no free suffix up to 9999 the text comes back unchanged, so the search goes no further
    // than _9999.
    QCOMPARE(getUniqueTreeWidgetItemText(&fresh, &tree, 0), QString("Probe"));

    // Index n holds Probe_n, so taking index 5000 frees that suffix, now the lowest free one,
    // which the next call returns; takeTopLevelItem hands over the item, hence the delete.
    delete tree.takeTopLevelItem(5000); // Probe_5000
    QCOMPARE(getUniqueTreeWidgetItemText(&fresh, &tree, 0), QString("Probe_5000"));
}

void tst_Utility::widgetHelpers()
{
    QWidget widget;
    QVERIFY(!widget.autoFillBackground());
    // The colour goes to the Window role of all three colour groups as a solid brush, and
    // background filling is switched on so that the colour shows.
    setWidgetBackgroundColor(&widget, QColor(Qt::red));
    QVERIFY(widget.autoFillBackground());
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QBrush brush = widget.palette().brush(group, QPalette::Window);
        QCOMPARE(brush.color(), QColor(Qt::red));
        QCOMPARE(brush.style(), Qt::SolidPattern);
    }

    QTabWidget tabs;
    auto* first = new QWidget;
    auto* second = new QWidget;
    QWidget stranger;
    tabs.addTab(first, "First");
    tabs.addTab(second, "Second");
    // Only the tab holding the given page goes: a page that is not in the tabs, or null, changes
    // nothing, and removing the same page twice removes only one tab.
    removeTabWidget(&tabs, &stranger);
    QCOMPARE(tabs.count(), 2);
    removeTabWidget(&tabs, nullptr);
    QCOMPARE(tabs.count(), 2);
    removeTabWidget(&tabs, first);
    QCOMPARE(tabs.count(), 1);
    QCOMPARE(tabs.widget(0), second);
    removeTabWidget(&tabs, first);
    QCOMPARE(tabs.count(), 1);
    // The removal does not delete the page, so it is still alive here to be deleted.
    delete first;
}

void tst_Utility::textWidths()
{
    QFont font;
    font.setPointSizeF(12.0);
    const QString text = "Hello, world";
    // GetTextWidth must match QFontMetrics::horizontalAdvance, and it gives 0 for empty text.
    const int width = QFontMetrics(font).horizontalAdvance(text);
    QCOMPARE(GetTextWidth(font, text), width);
    QCOMPARE(GetTextWidth(font, QString()), 0);
    QVERIFY(GetTextWidth(font, "WWW") > GetTextWidth(font, "W"));

    QVERIFY(width > 0);
    // The expected size takes 20 off the width of 300 and divides by the text's width per point at
    // 12 pt; a text 84 wide would give 280 / 7 = 40 points.
    const float expected = float((300.0 - 20.0) / (double(width) / 12.0));
    QVERIFY(qFuzzyCompare(GetFontPointSizeToFitWidth(font, 300, text), expected));
}

void tst_Utility::linearRegression()
{
    const float x[] = {1, 2, 3};
    const float y[] = {2, 4, 6};
    float slope = -1, intercept = -1, rSquared = -1;
    // The points lie on y = 2x: slope 2, intercept 0 and a perfect fit.
    CalculateLinearRegression(x, y, 3, &slope, &intercept, &rSquared);
    QCOMPARE(slope, 2.0f);
    QCOMPARE(intercept, 0.0f);
    QCOMPARE(rSquared, 1.0f);

    // Sx 6, Sy 9, Sxx 14, Sxy 18: slope 0.9, intercept 0.9, SStot 4.75, SSres 0.7.
    const float x2[] = {0, 1, 2, 3};
    const float y2[] = {1, 2, 2, 4};
    CalculateLinearRegression(x2, y2, 4, &slope, &intercept, &rSquared);
    QVERIFY(qFuzzyCompare(slope, 0.9f));
    QVERIFY(qFuzzyCompare(intercept, 0.9f));
    // R squared is 1 − SSres / SStot.
    QVERIFY(qFuzzyCompare(rSquared, float(1.0 - 0.7 / 4.75)));
}

void tst_Utility::linearRegressionDegenerate_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("equalX");
    QTest::newRow("all x equal") << 3 << true;
    QTest::newRow("count 0") << 0 << false;
    QTest::newRow("count 1") << 1 << false;
}

void tst_Utility::linearRegressionDegenerate()
{
    QFETCH(int, count);
    QFETCH(bool, equalX);
    const float spread[] = {1, 2, 3};
    const float equal[] = {2, 2, 2};
    const float y[] = {1, 5, 3};
    float slope = 0, intercept = 0, rSquared = 0;
    // With every x equal there is no spread to divide by, and with 0 or 1 points no line is
    // defined; all three outputs must then be non-finite rather than keep their zeros.
    CalculateLinearRegression(equalX ? equal : spread, y, count, &slope, &intercept, &rSquared);
    QVERIFY(!std::isfinite(slope));
    QVERIFY(!std::isfinite(intercept));
    QVERIFY(!std::isfinite(rSquared));
}

void tst_Utility::minMax()
{
    // The empty vector leaves both outputs as they were, and a single value is both the maximum
    // and the minimum.
    double maximum = 1234.0, minimum = -1234.0;
    GetMinMaxFromVector(QVector<double>(), &maximum, &minimum);
    QCOMPARE(maximum, 1234.0);
    QCOMPARE(minimum, -1234.0);
    GetMinMaxFromVector({3.0, -1.0, 7.5, 2.0}, &maximum, &minimum);
    QCOMPARE(maximum, 7.5);
    QCOMPARE(minimum, -1.0);
    GetMinMaxFromVector({5.0}, &maximum, &minimum);
    QCOMPARE(maximum, 5.0);
    QCOMPARE(minimum, 5.0);
}

void tst_Utility::supportedUsbDevice_data()
{
    QTest::addColumn<quint16>("vendor");
    QTest::addColumn<quint16>("product");
    QTest::addColumn<bool>("supported");
    // Only the listed vendor and product pairs pass; the same numbers exchanged, a product of
    // another vendor, or zeros do not.
    QTest::newRow("0403:6001") << quint16(0x0403) << quint16(0x6001) << true;
    QTest::newRow("04B4:F232") << quint16(0x04B4) << quint16(0xF232) << true;
    QTest::newRow("2047:0300") << quint16(0x2047) << quint16(0x0300) << true;
    QTest::newRow("exchanged") << quint16(0x6001) << quint16(0x0403) << false;
    QTest::newRow("other product") << quint16(0x0403) << quint16(0x6002) << false;
    QTest::newRow("mixed pair") << quint16(0x0403) << quint16(0xF232) << false;
    QTest::newRow("zero") << quint16(0) << quint16(0) << false;
}

void tst_Utility::supportedUsbDevice()
{
    QFETCH(quint16, vendor);
    QFETCH(quint16, product);
    QFETCH(bool, supported);
    QCOMPARE(IsSupportedUsbDevice(vendor, product), supported);
}

void tst_Utility::administratorMode_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("on");
    // Key and value are read without regard to case, and blanks around each are dropped. Text
    // after a further equals sign is ignored, line ends may be missing or CRLF, and blank lines
    // are skipped. A colon does not separate, and only true switches the mode on.
    QTest::newRow("plain") << QByteArray("tevadministratormode=true\n") << true;
    QTest::newRow("mixed case and blanks")
        << QByteArray("  TevAdministratorMode  =  TRUE  \n") << true;
    QTest::newRow("further equals sign") << QByteArray("tevadministratormode=true=extra\n") << true;
    QTest::newRow("no line end") << QByteArray("tevadministratormode=true") << true;
    QTest::newRow("among other lines")
        << QByteArray("language=en\r\n\r\nother=1\r\n TEVADMINISTRATORMODE = True\r\n") << true;
    QTest::newRow("colon") << QByteArray("tevadministratormode:true\n") << false;
    QTest::newRow("false") << QByteArray("tevadministratormode=false\n") << false;
    QTest::newRow("value missing") << QByteArray("tevadministratormode=\n") << false;
    QTest::newRow("other key") << QByteArray("administratormode=true\n") << false;
    QTest::newRow("empty file") << QByteArray() << false;
}

void tst_Utility::administratorMode()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, on);
    // The folder lies under the test home and is removed with everything in it when dir goes out
    // of scope.
    QTemporaryDir dir(testsupport::testHome() + "/tmp/adminXXXXXX");
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("TEVInstrumentConfiguration.txt");
    QVERIFY(testsupport::writeFile(path, content));
    QCOMPARE(IsAdministratorModeSet(path), on);
    // A missing file, or a folder in place of the file, reads as not set.
    QVERIFY(!IsAdministratorModeSet(dir.filePath("missing.txt")));
    QVERIFY(!IsAdministratorModeSet(dir.path())); // a folder cannot be read as the file
}

void tst_Utility::fittedFrame_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("expected");
    // A frame that is too large is first cut to the room and then moved inside it: 900 + 300 =
    // 1200 passes 1024, so x becomes 1024 − 300 = 724. A frame above or to the left of the room
    // moves to its edge.
    const QRect room(0, 0, 1024, 600);
    QTest::newRow("inside stays") << QRect(10, 20, 500, 400) << QRect(10, 20, 500, 400);
    QTest::newRow("too big shrinks") << QRect(0, 0, 1366, 768) << room;
    QTest::newRow("off to the right moves") << QRect(900, 100, 300, 200) << QRect(724, 100, 300, 200);
    QTest::newRow("above and left moves") << QRect(-50, -30, 300, 200) << QRect(0, 0, 300, 200);
    // Width 1366 is cut to 1024, which leaves x = 0 as the only place.
    QTest::newRow("wide and placed right") << QRect(400, 10, 1366, 300) << QRect(0, 10, 1024, 300);
}

void tst_Utility::fittedFrame()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, expected);
    QCOMPARE(windowgeometry::fitted(frame, QRect(0, 0, 1024, 600)), expected);
}

void tst_Utility::restoredWindowFitsItsScreen_data()
{
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<QSize>("size");
    // The rows are a window saved at 1366 × 768, one placed where no screen is, and one that fits.
    QTest::newRow("saved on a larger screen") << QPoint(0, 0) << QSize(1366, 768);
    QTest::newRow("on a screen since gone") << QPoint(2500, 1400) << QSize(400, 300);
    QTest::newRow("fits as saved") << QPoint(40, 50) << QSize(300, 200);
}

// Closed at a size or a place this screen has no room for, a window comes
// back whole on the screen it opens on; one that fits comes back as it was.
void tst_Utility::restoredWindowFitsItsScreen()
{
    QFETCH(QPoint, place);
    QFETCH(QSize, size);
    {
        // The geometry is saved from a window that is destroyed at the end of this block, so
        // restore works from the saved settings alone.
        QMainWindow closed;
        closed.move(place);
        closed.resize(size);
        windowgeometry::save(&closed, "fitTest");
    }
    QMainWindow window;
    // Restore and show follow, and the case waits for exposure so that frameGeometry includes the
    // frame the window system adds.
    window.setMinimumSize(100, 80);
    windowgeometry::restore(&window, "fitTest");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Available geometry, which leaves out the panels and docks of the screen the window opened
    // on.
    const QRect room = window.screen()->availableGeometry();
    QVERIFY2(room.contains(window.frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                  .arg(window.frameGeometry().x())
                                                                  .arg(window.frameGeometry().y())
                                                                  .arg(window.frameGeometry().width())
                                                                  .arg(window.frameGeometry().height())));
    // Room for it and a title bar: as it was.
    if (room.contains(QRect(place, size + QSize(0, 40)))) {
        QCOMPARE(window.size(), size);
        QCOMPARE(window.pos(), place);
    }
}

QTEST_MAIN(tst_Utility)
#include "tst_utility.moc"
