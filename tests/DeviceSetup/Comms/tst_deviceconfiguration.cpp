// The factory board record: its reply parsers, calibration points and fit,
// and the payloads of the factory commands, which carry a decimal point in
// any locale.
#include "Communications/tevcommon.h"
#include "DeviceSetup/Comms/deviceconfiguration.h"
#include "testsupport.h"

#include <QLocale>
#include <QtTest>

#include <cmath>

using testsupport::hex;

// Tests deviceConfiguration on its own, with no handler or line. Each test builds its own record,
// and several tests switch the default locale to German, which cleanup undoes.
class tst_DeviceConfiguration : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this after every test function, so a German default locale set by one test
    // cannot change how the next one parses or formats numbers.
    void cleanup();

    void startsUnsetAndNeutral();
    void boardConfigurationReply_data();
    void boardConfigurationReply();
    void channelCountReply_data();
    void channelCountReply();
    void channelCalibrationReply_data();
    void channelCalibrationReply();
    void channelCalibrationIgnoresTheLocale();
    void channelValueReply_data();
    void channelValueReply();
    void statusWordAndMeasurementState_data();
    void statusWordAndMeasurementState();
    void channelNames_data();
    void channelNames();
    void pointsStaySortedInCaptureOrder();
    void pointCaptureStaysWithinTheChannels();
    void pointWithTextThatIsNotANumberIsRefused();
    void fitOnKnownPoints();
    void fitOfTooFewPointsIsNotFinite();
    void fitStaysWithinTheChannels();

    void factoryPayloads_data();
    void factoryPayloads();
};

namespace {

using BuilderCall = std::function<void(QByteArray*, QByteArray*, QByteArray*)>;

// Runs one command builder and joins its code and payload with a blank, for example "XL 1024". The
// payload starts as "stale", so a builder that appended to it or left it untouched would show that
// text in the result. The expected-reply argument is filled in but not returned.
QByteArray payloadOf(const BuilderCall& build)
{
    QByteArray code;
    QByteArray payload = "stale";
    QByteArray expected;
    build(&code, &payload, &expected);
    return code + " " + payload;
}

// A "tb" reply: two unused characters, the index, offset and gain.
QByteArray calibrationReply(const QByteArray& index, const QByteArray& offset, const QByteArray& gain)
{
    // Offset and gain are each right-justified to twelve characters, so a reply for index "03" is
    // 2 + 2 + 12 + 12 = 28 characters. The index goes in as given, which lets rows pass "-1" or
    // "x3" in its place.
    return "  " + index + offset.rightJustified(12, ' ') + gain.rightJustified(12, ' ');
}

// Writes the values into the live channel values from channel 0 upward, then captures a point at
// the reference, typed as text as the window would. Channels not listed keep whatever value they
// had, which is unset (NaN) on a new record.
void capture(deviceConfiguration& record, float reference, std::initializer_list<float> values)
{
    int channel = 0;
    for (float value : values)
        record.gwnChannelValues[size_t(channel++)] = value;
    QVERIFY(record.addCalibrationPoint(QString::number(double(reference))));
}

} // namespace

void tst_DeviceConfiguration::cleanup()
{
    QLocale::setDefault(QLocale::c());
}

void tst_DeviceConfiguration::startsUnsetAndNeutral()
{
    // A record built without an instrument, showing only the defaults of a fresh record.
    const deviceConfiguration record;
    QVERIFY(!record.appBoardAttached && !record.gcbConnected && !record.appConnected);
    QVERIFY(record.newUnitSerial.isEmpty());
    // Values to send are unset until the window fills them...
    QVERIFY(std::isnan(record.switchmodeMicroampSetting));
    QVERIFY(std::isnan(record.rfOffset));
    QVERIFY(std::isnan(record.batteryCalibrationToSend));
    QVERIFY(std::isnan(record.batteryTemperatureOffset));
    QVERIFY(std::isnan(record.gwnComputedCalibration[0].gain));
    // ...except the temperature gain, which no page sets: it stays neutral.
    QCOMPARE(record.batteryTemperatureGain, 1.0f);
    // No channels until a count reply arrives, and channel values stay NaN up to the last of the
    // ten.
    QCOMPARE(record.gwnChannelCount, 0);
    QVERIFY(std::isnan(record.gwnChannelValues[9]));
    QVERIFY(record.calibrationPoints.isEmpty());
}

void tst_DeviceConfiguration::boardConfigurationReply_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("word");
    QTest::newRow("1A2F") << QByteArray("1A2F") << 0x1A2F;
    QTest::newRow("lower case") << QByteArray("00af") << 0x00AF;
    // Only the first four characters count, so "03FF0000" gives 0x03FF.
    QTest::newRow("longer") << QByteArray("03FF0000") << 0x03FF;
    QTest::newRow("not hexadecimal") << QByteArray("zzzz") << 0;
    // A "0x" prefix is refused like any other non-hexadecimal text.
    QTest::newRow("prefix") << QByteArray("0x1F") << 0;
    QTest::newRow("empty") << QByteArray() << 0;
}

void tst_DeviceConfiguration::boardConfigurationReply()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, word);
    deviceConfiguration record;
    // Seeded with 0x5555 so that rows expecting 0 show a refused reply clears the word rather than
    // leaving it as it was.
    record.boardConfiguration = 0x5555;
    record.parseBoardConfigurationReply(payload);
    QCOMPARE(int(record.boardConfiguration), word);
}

void tst_DeviceConfiguration::channelCountReply_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("readable");
    QTest::newRow("five") << QByteArray("0005") << 5 << true;
    QTest::newRow("ten") << QByteArray("0010") << 10 << true;
    // Counts above ten are capped at ten, the most channels the record holds.
    QTest::newRow("eleven is ten") << QByteArray("0011") << 10 << true;
    // A negative count is readable but is clamped to zero channels.
    QTest::newRow("negative is none") << QByteArray("-003") << 0 << true;
    // The count is decimal, so hex digits are refused. Even an unreadable reply resets the count
    // from the seeded 7 to 0.
    QTest::newRow("not a number") << QByteArray("00AB") << 0 << false;
    QTest::newRow("empty") << QByteArray() << 0 << false;
}

void tst_DeviceConfiguration::channelCountReply()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, count);
    QFETCH(bool, readable);
    deviceConfiguration record;
    record.gwnChannelCount = 7;
    QCOMPARE(record.parseChannelCountReply(payload), readable);
    QCOMPARE(record.gwnChannelCount, count);
    // channelLoopCount must agree with the stored count, including the capped and zeroed rows.
    QCOMPARE(record.channelLoopCount(), count);
}

void tst_DeviceConfiguration::channelCalibrationReply_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("channel");
    QTest::addColumn<float>("offset");
    QTest::addColumn<float>("gain");
    QTest::newRow("channel 3") << calibrationReply("03", "1.25", "0.998") << 3 << 1.25f << 0.998f;
    QTest::newRow("negative, zero padded") << calibrationReply("09", "-0000001.500", "00000002.000") << 9 << -1.5f
                                           << 2.0f;
    // An index outside 0..9, or one that is not a number, writes nothing. Channel -1 makes the
    // test compare every line with the seeded values.
    QTest::newRow("index 12") << calibrationReply("12", "1.25", "0.998") << -1 << 0.0f << 0.0f;
    QTest::newRow("index -1") << calibrationReply("-1", "1.25", "0.998") << -1 << 0.0f << 0.0f;
    QTest::newRow("index not a number") << calibrationReply("x3", "1.25", "0.998") << -1 << 0.0f << 0.0f;
    // A reply too short to hold offset and gain still selects channel 3, but sets both of them to
    // NaN.
    QTest::newRow("short") << QByteArray("  03") << 3 << std::nanf("") << std::nanf("");
}

void tst_DeviceConfiguration::channelCalibrationReply()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, channel);
    QFETCH(float, offset);
    QFETCH(float, gain);
    deviceConfiguration record;
    // Every line is seeded with 7, 8 and 9 so that any write shows. rSquared must stay 9, because
    // a calibration reply never carries it.
    for (ChannelCalibration& line : record.gwnBoardCalibration)
        line = {7.0f, 8.0f, 9.0f};
    record.parseChannelCalibrationReply(payload);
    for (int i = 0; i < GWN_CHANNEL_LIMIT; ++i) {
        const ChannelCalibration& line = record.gwnBoardCalibration[size_t(i)];
        QCOMPARE(line.rSquared, 9.0f);
        if (i != channel) {
            QCOMPARE(line.offset, 7.0f);
            QCOMPARE(line.gain, 8.0f);
        } else if (std::isnan(offset)) {
            QVERIFY(std::isnan(line.offset) && std::isnan(line.gain));
        } else {
            QCOMPARE(line.offset, offset);
            QCOMPARE(line.gain, gain);
        }
    }
}

// A computer set to a decimal comma reads the board's "1.250" as one and a
// quarter, not as 1250.
void tst_DeviceConfiguration::channelCalibrationIgnoresTheLocale()
{
    // Under a German default locale the offset "1.250" still reads as 1.25, while the gain "1,250"
    // is refused and becomes NaN. Parsing therefore uses a fixed decimal point.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    deviceConfiguration record;
    record.parseChannelCalibrationReply(calibrationReply("03", "1.250", "1,250"));
    QCOMPARE(record.gwnBoardCalibration[3].offset, 1.25f);
    QVERIFY(std::isnan(record.gwnBoardCalibration[3].gain));
    // A value reply is stored at gwnChannelIndex, here channel 2.
    record.gwnChannelIndex = 2;
    record.parseChannelValueReply("   2.500");
    QCOMPARE(record.gwnChannelValues[2], 2.5f);
}

void tst_DeviceConfiguration::channelValueReply_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<float>("value");
    QTest::newRow("number") << QByteArray("  12.345") << 12.345f;
    QTest::newRow("negative") << QByteArray("-0.5") << -0.5f;
    // The value ends at the zero byte, so the "99" after it is ignored and the result is 1.5.
    QTest::newRow("up to the zero byte") << QByteArray("1.5\0" "99", 6) << 1.5f;
    // The board's "- -" means no reading. It gives NaN, even when padded, rather than keeping the
    // old value.
    QTest::newRow("no reading") << QByteArray("- -") << std::nanf("");
    QTest::newRow("no reading inside") << QByteArray("  - -  ") << std::nanf("");
    QTest::newRow("not a number") << QByteArray("n/a") << std::nanf("");
    // A comma is accepted neither as a decimal point nor as a group separator.
    QTest::newRow("group separator") << QByteArray("1,250") << std::nanf("");
}

void tst_DeviceConfiguration::channelValueReply()
{
    QFETCH(QByteArray, payload);
    QFETCH(float, value);
    deviceConfiguration record;
    // Every channel starts at 3, so neighbours 3 and 5 prove that only channel 4 was written.
    record.gwnChannelValues.fill(3.0f);
    record.gwnChannelIndex = 4;
    record.parseChannelValueReply(payload);
    if (std::isnan(value))
        QVERIFY(std::isnan(record.gwnChannelValues[4]));
    else
        QCOMPARE(record.gwnChannelValues[4], value);
    QCOMPARE(record.gwnChannelValues[3], 3.0f);
    QCOMPARE(record.gwnChannelValues[5], 3.0f);
    record.gwnChannelIndex = 10; // past the channels: nothing is written
    record.parseChannelValueReply("1");
    QCOMPARE(record.gwnChannelValues[9], 3.0f);
}

void tst_DeviceConfiguration::statusWordAndMeasurementState_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<uint>("word");
    QTest::addColumn<int>("state");
    // The four bytes are little-endian, so "08 00 00 04" is 0x04000008. In these rows, bit 3 alone
    // reads as initialising, bit 3 together with bit 26 reads as running, and a word with both
    // bits clear reads as idle.
    QTest::newRow("running and initialising") << hex("08 00 00 04") << 0x04000008u << int(GWN_RUNNING);
    QTest::newRow("initialising") << hex("08 00 00 00") << 0x8u << int(GWN_INITIALISING);
    QTest::newRow("idle") << hex("F7 FF FF FB") << 0xFBFFFFF7u << int(GWN_IDLE);
    // A payload shorter than four bytes leaves the word at 0, which reads as idle.
    QTest::newRow("short") << hex("08 00") << 0u << int(GWN_IDLE);
}

void tst_DeviceConfiguration::statusWordAndMeasurementState()
{
    QFETCH(QByteArray, payload);
    QFETCH(uint, word);
    QFETCH(int, state);
    deviceConfiguration record;
    record.parseStatusReply(payload);
    QCOMPARE(uint(record.gwnStatusWord), word);
    QCOMPARE(record.gwnMeasurementState(), state);
}

void tst_DeviceConfiguration::channelNames_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("names");
    // Five channels get the DE names and ten get the SE names, numbered from 00 with two digits.
    QTest::newRow("five differential pairs") << 5 << QStringList{"DE00", "DE01", "DE02", "DE03", "DE04"};
    QTest::newRow("ten single-ended") << 10
                                      << QStringList{"SE00", "SE01", "SE02", "SE03", "SE04",
                                                     "SE05", "SE06", "SE07", "SE08", "SE09"};
}

void tst_DeviceConfiguration::channelNames()
{
    QFETCH(int, count);
    QFETCH(QStringList, names);
    deviceConfiguration record;
    record.gwnChannelCount = count;
    QStringList made;
    for (int channel = 0; channel < record.channelLoopCount(); ++channel)
        made << QString::fromLatin1(record.channelName(channel));
    QCOMPARE(made, names);
}

void tst_DeviceConfiguration::pointsStaySortedInCaptureOrder()
{
    deviceConfiguration record;
    record.gwnChannelCount = 1;
    // Points sort by reference, and equal references keep their capture order, so the two points
    // at 5 hold 50 and then 51.
    capture(record, 5, {50});
    capture(record, 1, {10});
    capture(record, 5, {51});
    QCOMPARE(record.calibrationPoints.size(), 3);
    QCOMPARE(record.calibrationPoints.at(0).reference, 1.0f);
    QCOMPARE(record.calibrationPoints.at(1).channelValues[0], 50.0f);
    QCOMPARE(record.calibrationPoints.at(2).channelValues[0], 51.0f);
    record.clearCalibrationPoints();
    QVERIFY(record.calibrationPoints.isEmpty());
}

void tst_DeviceConfiguration::pointCaptureStaysWithinTheChannels()
{
    deviceConfiguration record;
    record.gwnChannelValues.fill(4.0f);
    record.gwnChannelCount = 5;
    // Blanks around the reference are accepted. With a count of 5, channels 0..4 are copied and
    // channel 5 stays NaN.
    QVERIFY(record.addCalibrationPoint(" 2.5 "));
    const CalibrationPoint& point = record.calibrationPoints.first();
    QCOMPARE(point.reference, 2.5f);
    QCOMPARE(point.channelValues[4], 4.0f);
    QVERIFY(std::isnan(point.channelValues[5]));
    // A count no board reports still captures ten channels at most.
    record.gwnChannelCount = 2147483647;
    QVERIFY(record.addCalibrationPoint("3"));
    QCOMPARE(record.calibrationPoints.last().channelValues[9], 4.0f);
}

void tst_DeviceConfiguration::pointWithTextThatIsNotANumberIsRefused()
{
    deviceConfiguration record;
    record.gwnChannelCount = 10;
    QVERIFY(!record.addCalibrationPoint("abc"));
    // Empty text is refused too, and no refusal adds a point.
    QVERIFY(!record.addCalibrationPoint(""));
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QVERIFY(!record.addCalibrationPoint("1,5")); // references are typed with a point
    QVERIFY(record.calibrationPoints.isEmpty());
}

void tst_DeviceConfiguration::fitOnKnownPoints()
{
    deviceConfiguration record;
    record.gwnChannelCount = 5;
    // Channel 0: reference = 2 * raw + 1; channel 1: reference = -0.5 * raw + 4.
    capture(record, 1, {0, 6});
    capture(record, 5, {2, -2});
    capture(record, 9, {4, -10});
    // Fits reference against raw value for each channel as gain times raw plus offset. Points 0→1,
    // 2→5 and 4→9 lie exactly on a line, so the fit gives gain 2, offset 1 and r squared 1.
    record.calculateCalibration();
    const ChannelCalibration& first = record.gwnComputedCalibration[0];
    QCOMPARE(first.gain, 2.0f);
    QCOMPARE(first.offset, 1.0f);
    QCOMPARE(first.rSquared, 1.0f);
    QCOMPARE(record.gwnComputedCalibration[1].gain, -0.5f);
    QCOMPARE(record.gwnComputedCalibration[1].offset, 4.0f);
    QCOMPARE(record.calibrationPoints.size(), 3); // the points stay
}

void tst_DeviceConfiguration::fitOfTooFewPointsIsNotFinite()
{
    deviceConfiguration record;
    record.gwnChannelCount = 1;
    // With no points the gain is not finite. Two points at the same raw value 3 have no spread in
    // x, so the slope is still not finite.
    record.calculateCalibration();
    QVERIFY(!std::isfinite(record.gwnComputedCalibration[0].gain));
    capture(record, 1, {3});
    capture(record, 2, {3});
    record.calculateCalibration();
    QVERIFY(!std::isfinite(record.gwnComputedCalibration[0].gain));
}

void tst_DeviceConfiguration::fitStaysWithinTheChannels()
{
    deviceConfiguration record;
    record.gwnChannelCount = 5;
    // Six values are given but the count is five, so the sixth reaches the live values yet is
    // neither captured nor fitted.
    capture(record, 1, {1, 1, 1, 1, 1, 1});
    capture(record, 2, {2, 2, 2, 2, 2, 2});
    record.calculateCalibration();
    QCOMPARE(record.gwnComputedCalibration[4].gain, 1.0f);
    QVERIFY(std::isnan(record.gwnComputedCalibration[5].gain)); // not computed

    // A count no board reports captures and fits the ten channels, none past them.
    deviceConfiguration wide;
    wide.gwnChannelCount = 2147483647;
    // Channels 0..8 go from raw 1 at reference 1 to raw 2 at reference 3, which gives gain 2.
    // Channel 9 goes from 1 to 3 over the same references, which gives gain 1.
    capture(wide, 1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    capture(wide, 3, {2, 2, 2, 2, 2, 2, 2, 2, 2, 3});
    wide.calculateCalibration();
    QCOMPARE(wide.gwnComputedCalibration[8].gain, 2.0f);
    QCOMPARE(wide.gwnComputedCalibration[9].gain, 1.0f);
}

void tst_DeviceConfiguration::factoryPayloads_data()
{
    QTest::addColumn<QLocale>("locale");
    // One row in the C locale and one in a German locale that writes a decimal comma.
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)})
        QTest::newRow(qPrintable(locale.name())) << locale;
}

// Byte-exact payloads of the commands that carry numbers, the same under a
// decimal-comma locale.
void tst_DeviceConfiguration::factoryPayloads()
{
    QFETCH(QLocale, locale);
    QLocale::setDefault(locale);
    // XF drops the fraction and writes an explicit sign: -5.7 becomes "-005" and 127.9 becomes
    // "+127", after eight zeros.
    QCOMPARE(payloadOf([](auto c, auto p, auto e) { mTevCommon_BuildXFCommand(c, p, e, -5.7); }),
             QByteArray("XF 00000000-005"));
    QCOMPARE(payloadOf([](auto c, auto p, auto e) { mTevCommon_BuildXFCommand(c, p, e, 127.9); }),
             QByteArray("XF 00000000+127"));
    // XL sends the value times a thousand, rounded: 1.0237 becomes 1023.7, which rounds to 1024.
    QCOMPARE(payloadOf([](auto c, auto p, auto e) { mTevCommon_BuildXLCommand(c, p, e, 1.0237f); }),
             QByteArray("XL 1024"));
    // XO carries its two floats as raw bytes, four each, so it needs no decimal point at all. The
    // last four bytes of the explicit call match those of the default, since both carry 1.0f
    // there.
    QCOMPARE(payloadOf(mTevCommon_BuildXODefaultCommand), QByteArray("XO ") + hex("00 00 00 00 00 00 80 3F"));
    QCOMPARE(payloadOf([](auto c, auto p, auto e) { mTevCommon_BuildXOCommand(c, p, e, -1.5f, 1.0f); }),
             QByteArray("XO ") + hex("00 00 C0 BF 00 00 80 3F"));
    // XB, XC and XD use zero-padded twelve-character fields with two decimals, so 12.5 becomes
    // "000000012.50". XC appends "PWON", and XD writes 3.3 and then 250.
    QCOMPARE(payloadOf([](auto c, auto p, auto e) { mTevCommon_BuildXBCommand(c, p, e, 12.5); }),
             QByteArray("XB 000000012.50"));
    QCOMPARE(payloadOf([](auto c, auto p, auto e) { mTevCommon_BuildXCCommand(c, p, e, 4.75f); }),
             QByteArray("XC 000000004.75PWON"));
    QCOMPARE(payloadOf([](auto c, auto p, auto e) { mTevCommon_BuildXDCommand(c, p, e, 3.3, 250); }),
             QByteArray("XD 000000003.30000000250.00"));
}

QTEST_GUILESS_MAIN(tst_DeviceConfiguration)
#include "tst_deviceconfiguration.moc"
