// The heat-field sensor's command builders, reply parsers and option lists,
// as tables of the binary blocks the sensor speaks. Replies go through the
// reply dispatcher, as they do on the line.
#include "mrxtestsupport.h"

#include "../../Communications/commstestsupport.h"
#include "testsupport.h"

#include "Communications/instrumentcommands.h"
#include "Communications/processcommsmessage.h"
#include "Communications/tevcommon.h"
#include "Instruments/MRX/Comms/mrxcommands.h"

#include <QLocale>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>

using testsupport::hex;
using Build = std::function<void(QByteArray*, QByteArray*, QByteArray*, const mrxconfiguration&)>;
// Registers Build with Qt's meta-type system, so it can serve as a QTest data column and be read
// back with QFETCH.
Q_DECLARE_METATYPE(Build)

namespace {

// Wraps a builder that takes only the three out arrays as a Build, ignoring the configuration
// argument.
template <void (*F)(QByteArray*, QByteArray*, QByteArray*)>
Build plain()
{
    return [](QByteArray* c, QByteArray* p, QByteArray* e, const mrxconfiguration&) { F(c, p, e); };
}

// Runs a reply frame through ProcessCommsMessage for the record's instrument. This is the entry
// point that replies from the line take, so the registered parsers and their length checks all
// apply.
void dispatch(mrxtest::MrxRecord& r, const QByteArray& code, const QByteArray& payload)
{
    const commsMessage message = commstest::reply(code, payload);
    ProcessCommsMessage(&message, &r.instrument);
}

// A "ca" block: mode 2, 5 samples 60 s apart, every log flag, 3600 s
// logging, 420 s heating, 9.0 V, heater length, 8 points, spare 7, two
// unread bytes, then 110.5 ohm.
QByteArray caBlock(const char* lengthBytes = "00 00 00 41")
{
    // Integers are big-endian and floats little-endian: 0E 10 is 3600, 01 A4 is 420, 00 00 10 41
    // is 9.0, the default length bytes are 8.0 and 00 00 DD 42 is 110.5. The offsets are: mode 0,
    // samples 1, seconds 2, flags 3, interval 4-7, heating 8-11, voltage 12-15, length 16-19,
    // points 20, spare 21, unread 22-23, resistance 24-27.
    return hex("02 05 3C 1F 00 00 0E 10 00 00 01 A4 00 00 10 41") + hex(lengthBytes) + hex("08 07 FF FF")
           + hex("00 00 DD 42");
}

// Every field of the record the parsers write, for "nothing changed" checks.
QString snapshot(mrxtest::MrxRecord& r)
{
    const mrxconfiguration& c = r.readBack();
    QStringList fields;
    fields << QString::number(c.measurementMode) << QString::number(c.averagedSampleCount)
           << QString::number(c.averagedSecondsApart) << QString::number(c.measurementPointCount)
           << QString::number(c.spareByte) << QString::number(c.sdLoggingFlags) << QString::number(c.loggingInterval)
           << QString::number(c.heatingDuration) << QString::number(double(c.heaterLength))
           << QString::number(double(c.heaterVoltage)) << QString::number(double(c.heaterResistance))
           << QString::number(c.nextMeasurementStart) << QString::number(c.zcSecondWord)
           << QString::number(c.loggingCountdown) << QString::number(double(c.cdValue)) << c.cdText << c.cdCode;
    // The status values are included, so changes made by the status reply show in the snapshot.
    for (int i = 0; i < 4; ++i)
        fields << QString::number(c.statusWords[size_t(i)]) << QString::number(c.statusValues[size_t(i)]);
    for (double value : c.resultValues)
        fields << QString::number(value);
    for (int i = 0; i < MRX_CHANNEL_COUNT; ++i)
        fields << QString::number(double(r.channel(i).latestValue)) << QString::number(r.channel(i).latestValueValid);
    return fields.join(' ');
}

// Sets every written field to a value no reply gives.
void fillWithMarkers(mrxtest::MrxRecord& r)
{
    mrxconfiguration& c = r.readBack();
    // Sets 99 in each field listed here. Fields not listed (spare byte, flags, resistance, status
    // values, second word) keep the values of the fresh record.
    c.measurementMode = c.averagedSampleCount = c.averagedSecondsApart = c.measurementPointCount = 99;
    c.loggingInterval = c.heatingDuration = c.nextMeasurementStart = c.loggingCountdown = 99;
    c.heaterLength = c.heaterVoltage = c.cdValue = 99;
    c.cdText = c.cdCode = "marker";
    c.statusWords.fill(99);
    c.resultValues.fill(99);
    for (int i = 0; i < MRX_CHANNEL_COUNT; ++i) {
        // The channels are also marked valid, so a parser that clears the flag changes the
        // snapshot too.
        r.channel(i).latestValue = 99;
        r.channel(i).latestValueValid = true;
    }
}

int logCount(c_Instrument& instrument, const QString& part)
{
    ApplicationMessageHandler* log = instrument.communicationsLog();
    int count = 0;
    // Locks the log while walking it, and unlocks it before returning the count of messages whose
    // text contains part.
    log->lock();
    for (int i = 0; i < log->messageCount(); ++i)
        count += log->messageAt(i)->text.contains(part) ? 1 : 0;
    log->unlock();
    return count;
}

} // namespace

class tst_mrxcommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale::c());
        // Registers the parsers once for the whole run, so that dispatch reaches the heat-field
        // sensor's parsers in every test.
        registerMrxReplyParsers();
    }

    void builders_data();
    void builders();
    void configurationBlockLengths_data();
    void configurationBlockLengths();
    void heaterLengthCorrection_data();
    void heaterLengthCorrection();
    void descriptionReply();
    void countdownReply();
    void statusReply();
    void resultReply();
    void temperatureReplies();
    void shortRepliesChangeNothing_data();
    void shortRepliesChangeNothing();
    void repliesWithoutARecordAreIgnored();
    void optionListHelpers();
    void heaterPowerText();
};

void tst_mrxcommands::builders_data()
{
    QTest::addColumn<Build>("build");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("expected");
    // Each row gives the code and payload the builder must write and the reply code it expects
    // back. ZA, AX and CB expect "aa" rather than the lowercase of their own code.
    QTest::newRow("CA") << plain<mInstrument_BuildCACommand>() << QByteArray("CA") << QByteArray() << QByteArray("ca");
    QTest::newRow("CD") << plain<mInstrument_BuildCDCommand>() << QByteArray("CD") << QByteArray() << QByteArray("cd");
    QTest::newRow("SZ") << plain<mInstrument_BuildSZCommand>() << QByteArray("SZ") << QByteArray() << QByteArray("sz");
    QTest::newRow("ZC") << plain<mInstrument_BuildZCCommand>() << QByteArray("ZC") << QByteArray() << QByteArray("zc");
    QTest::newRow("ZA") << plain<mInstrument_BuildZACommand>() << QByteArray("ZA") << QByteArray() << QByteArray("aa");
    QTest::newRow("RE") << plain<mMRX_BuildRECommand>() << QByteArray("RE") << QByteArray() << QByteArray("re");
    QTest::newRow("AX") << plain<mTevCommon_BuildAXCommand>() << QByteArray("AX") << QByteArray() << QByteArray("aa");
    // The RB payload is one byte holding twice the pair number: pair 3 sends 06 and pair 0 sends
    // 00.
    const Build pair3 = [](QByteArray* c, QByteArray* p, QByteArray* e, const mrxconfiguration&) {
        mMRX_BuildRBCommand(c, p, e, 3);
    };
    const Build pair0 = [](QByteArray* c, QByteArray* p, QByteArray* e, const mrxconfiguration&) {
        mMRX_BuildRBCommand(c, p, e, 0);
    };
    QTest::newRow("RB pair 3") << pair3 << QByteArray("RB") << hex("06") << QByteArray("rb");
    QTest::newRow("RB pair 0") << pair0 << QByteArray("RB") << hex("00") << QByteArray("rb");
    const Build cb = [](QByteArray* c, QByteArray* p, QByteArray* e, const mrxconfiguration& r) {
        mMRX_BuildCBCommand(c, p, e, r);
    };
    // Averaged, 5 samples 60 s apart, all log flags, 3600 s, 420 s, 9.0 V.
    QTest::newRow("CB") << cb << QByteArray("CB") << hex("02 05 3C 1F 00 00 0E 10 00 00 01 A4 00 00 10 41")
                        << QByteArray("aa");
}

void tst_mrxcommands::builders()
{
    QFETCH(Build, build);
    // A record with no instrument, holding the values that the CB row expects to find in its
    // payload.
    mrxconfiguration edited(nullptr);
    edited.measurementMode = 2;
    edited.averagedSampleCount = 5;
    edited.averagedSecondsApart = 60;
    edited.sdLoggingFlags = 0x1F;
    edited.loggingInterval = 3600;
    edited.heatingDuration = 420;
    edited.heaterVoltage = 9.0f;
    // The read-only fields never go out.
    edited.heaterLength = 11;
    edited.heaterResistance = 1;
    edited.measurementPointCount = 8;
    // Seeding "old" in each out array checks that every builder replaces all three rather than
    // appending, including emptying the payload.
    QByteArray code = "old";
    QByteArray payload = "old";
    QByteArray expected = "old";
    build(&code, &payload, &expected, edited);
    QTEST(code, "code");
    QTEST(payload, "payload");
    QTEST(expected, "expected");
}

void tst_mrxcommands::configurationBlockLengths_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<float>("resistance");
    // The rows cut the block at 22, 24, 27 and 28 bytes. Every field up to the spare byte is read
    // from 22 bytes on. The resistance is taken only from the full 28 bytes; shorter blocks leave
    // it at the fresh record's 122.0.
    QTest::newRow("22 bytes") << 22 << 122.0f;
    QTest::newRow("24 bytes") << 24 << 122.0f;
    QTest::newRow("27 bytes") << 27 << 122.0f;
    QTest::newRow("28 bytes") << 28 << 110.5f;
}

void tst_mrxcommands::configurationBlockLengths()
{
    QFETCH(int, length);
    mrxtest::MrxRecord r;
    dispatch(r, "ca", caBlock().left(length));
    const mrxconfiguration& c = r.readBack();
    QCOMPARE(int(c.measurementMode), 2);
    QCOMPARE(int(c.averagedSampleCount), 5);
    QCOMPARE(int(c.averagedSecondsApart), 60);
    QCOMPARE(int(c.sdLoggingFlags), 0x1F);
    QCOMPARE(c.loggingInterval, 3600);
    QCOMPARE(c.heatingDuration, 420);
    QCOMPARE(c.heaterVoltage, 9.0f);
    QCOMPARE(c.heaterLength, 8.0f);
    QCOMPARE(int(c.measurementPointCount), 8);
    QCOMPARE(int(c.spareByte), 7);
    QTEST(c.heaterResistance, "resistance");
}

void tst_mrxcommands::heaterLengthCorrection_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<QByteArray>("reported");
    QTest::addColumn<float>("stored");
    // 00 00 C0 40 is the float 6.0. 04 00 C0 40 is 6.0 plus four ulps, about 6.000002. EC 51 C0 40
    // is about 6.01.
    const QByteArray six = "00 00 C0 40";
    // Only firmware 121 turns a reported 6.0 into a stored 8.0, even when the report is off by a
    // few ulps. The values 6.01 and 11.0 pass unchanged, and firmware 120 and 122 keep 6.0.
    QTest::newRow("121, 6.0") << 121 << six << 8.0f;
    QTest::newRow("121, 6.000002") << 121 << QByteArray("04 00 C0 40") << 8.0f;
    QTest::newRow("121, 6.01") << 121 << QByteArray("EC 51 C0 40") << 6.01f;
    QTest::newRow("121, 11.0") << 121 << QByteArray("00 00 30 41") << 11.0f;
    QTest::newRow("120, 6.0") << 120 << six << 6.0f;
    QTest::newRow("122, 6.0") << 122 << six << 6.0f;
}

void tst_mrxcommands::heaterLengthCorrection()
{
    QFETCH(int, firmware);
    QFETCH(QByteArray, reported);
    mrxtest::MrxRecord r(CONNECTION_DIRECT_USB, firmware);
    dispatch(r, "ca", caBlock(reported.constData()));
    QTEST(r.readBack().heaterLength, "stored");
}

void tst_mrxcommands::descriptionReply()
{
    mrxtest::MrxRecord r;
    // The cd block is a float, then a 24-byte text, then an 8-byte code, 36 bytes in all. 00 00 C0
    // 3F is 1.5, and zero padding ends each text.
    const QByteArray text = QByteArray("Probe A").leftJustified(24, '\0');
    const QByteArray code = QByteArray("HFD8").leftJustified(8, '\0');
    dispatch(r, "cd", hex("00 00 C0 3F") + text + code);
    QCOMPARE(r.readBack().cdValue, 1.5f);
    QCOMPARE(r.readBack().cdText, QString("Probe A"));
    QCOMPARE(r.readBack().cdCode, QString("HFD8"));
    // Texts that fill their fields have no zero byte to end at.
    dispatch(r, "cd", hex("00 00 00 00") + QByteArray(24, 'x') + QByteArray(8, 'y'));
    QCOMPARE(r.readBack().cdText, QString(24, 'x'));
    QCOMPARE(r.readBack().cdCode, QString(8, 'y'));
}

void tst_mrxcommands::countdownReply()
{
    mrxtest::MrxRecord r;
    // The zc block is three big-endian 32-bit words: the countdown, a second word and the next
    // measurement start. FF FF FF FF reads as -1, and 00 00 A8 C0 reads as 43200.
    dispatch(r, "zc", hex("40 00 00 3C 00 00 00 05 FF FF FF FF"));
    QCOMPARE(r.readBack().loggingCountdown, 0x4000003C);
    QCOMPARE(r.readBack().zcSecondWord, 5);
    QCOMPARE(r.readBack().nextMeasurementStart, -1);
    dispatch(r, "zc", hex("FF FF FF FF 00 00 00 00 00 00 A8 C0"));
    QCOMPARE(r.readBack().loggingCountdown, -1);
    QCOMPARE(r.readBack().nextMeasurementStart, 43200);
}

void tst_mrxcommands::statusReply()
{
    mrxtest::MrxRecord r;
    // Four little-endian 32-bit status words come first, so 00 00 00 06 is 0x06000000. Then come
    // four 16-bit values read big-endian, so 00 64 is 100 and 01 00 is 256.
    dispatch(r, "sz", hex("00 00 00 06 01 00 00 00 00 00 00 80 FF FF FF FF 00 64 01 00 FF FF 00 01"));
    const mrxconfiguration& c = r.readBack();
    QCOMPARE(c.statusWords[0], 0x06000000);
    QCOMPARE(c.statusWords[1], 1);
    // As a literal, 0x80000000 is unsigned. The cast gives it the signed type that the stored word
    // has.
    QCOMPARE(c.statusWords[2], qint32(0x80000000));
    QCOMPARE(c.statusWords[3], -1);
    QCOMPARE(c.statusValues[0], 100u);
    QCOMPARE(c.statusValues[1], 256u);
    QCOMPARE(c.statusValues[2], 65535u);
    QCOMPARE(c.statusValues[3], 1u);
}

void tst_mrxcommands::resultReply()
{
    mrxtest::MrxRecord r;
    QByteArray block;
    // Eight little-endian floats; for example, 00 A0 0C 46 is 9000.0 and 9A 99 93 42 is 73.8f.
    for (const char* value : {"00 00 80 3F", "00 00 00 40", "00 A0 0C 46", "9A 99 93 42", "00 00 80 BF",
                              "00 00 00 00", "00 00 20 41", "00 00 C8 42"})
        block += hex(value);
    dispatch(r, "re", block);
    // Results are stored as doubles widened from the floats, hence double(73.8f) rather than 73.8.
    const std::array<double, 8> expected{{1.0, 2.0, 9000.0, double(73.8f), -1.0, 0.0, 10.0, 100.0}};
    QCOMPARE(r.readBack().resultValues, expected);
}

void tst_mrxcommands::temperatureReplies()
{
    mrxtest::MrxRecord r;
    QByteArray values;
    for (const char* value : {"00 00 A0 41", "00 00 98 41", "00 00 9C 41", "00 00 A4 41", "00 00 A8 41", "00 00 AC 41"})
        values += hex(value);
    // Point 6 of 8: channels 18 to 23.
    dispatch(r, "rb", hex("06 01 00 00") + values);
    const float expected[] = {20.0f, 19.0f, 19.5f, 20.5f, 21.0f, 21.5f};
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(r.channel(18 + i).latestValue, expected[i]);
        QVERIFY(r.channel(18 + i).latestValueValid);
    }
    // Channels outside the six are left untouched and stay not valid.
    QVERIFY(!r.channel(17).latestValueValid);
    // Point 8 lies beyond the 24 channels: nothing changes.
    const QString before = snapshot(r);
    dispatch(r, "rb", hex("08 01 00 00") + values);
    QCOMPARE(snapshot(r), before);
    // Exactly one log line records the refusal, naming the point and the channel count.
    QCOMPARE(logCount(r.instrument, "Reply (rb) refused: point 8 lies beyond the instrument's 24 channels"), 1);
    // Flag 0 marks the six channels not valid and keeps their values.
    dispatch(r, "rb", hex("06 00 00 00") + QByteArray(24, '\0'));
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(r.channel(18 + i).latestValue, expected[i]);
        QVERIFY(!r.channel(18 + i).latestValueValid);
    }
}

void tst_mrxcommands::shortRepliesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("whole");
    QTest::newRow("ca") << QByteArray("ca") << caBlock();
    // Each row is the shortest reply its parser accepts, except ca. The full ca block is longer
    // than its minimum, because the resistance is optional.
    QTest::newRow("cd") << QByteArray("cd") << QByteArray(36, 'a');
    QTest::newRow("zc") << QByteArray("zc") << hex("00 00 00 01 00 00 00 02 00 00 00 03");
    QTest::newRow("sz") << QByteArray("sz") << QByteArray(24, '\x01');
    QTest::newRow("re") << QByteArray("re") << QByteArray(32, '\x01');
    QTest::newRow("rb") << QByteArray("rb") << hex("00 01 00 00") + QByteArray(24, '\x01');
}

void tst_mrxcommands::shortRepliesChangeNothing()
{
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, whole);
    const int needed = code == "ca" ? MRX_CA_MINIMUM_LENGTH : whole.size();
    // Every shorter prefix, down to empty, must leave the marked record as it was and log one
    // refusal naming the length and the minimum. Each length gets a fresh record, so the log count
    // starts from zero.
    for (int length = 0; length < needed; ++length) {
        mrxtest::MrxRecord r;
        fillWithMarkers(r);
        const QString before = snapshot(r);
        dispatch(r, code, whole.left(length));
        QVERIFY2(snapshot(r) == before, qPrintable(QString("%1 bytes").arg(length)));
        QCOMPARE(logCount(r.instrument, QString("Reply (%1) refused: %2 bytes, at least %3 expected")
                                            .arg(QString::fromLatin1(code))
                                            .arg(length)
                                            .arg(needed)),
                 1);
    }
    mrxtest::MrxRecord r;
    fillWithMarkers(r);
    const QString before = snapshot(r);
    // At exactly the minimum the record does change, so the refusals above come from the length
    // alone.
    dispatch(r, code, whole.left(needed));
    QVERIFY(snapshot(r) != before);
}

void tst_mrxcommands::repliesWithoutARecordAreIgnored()
{
    // A stray frame for an instrument whose pages are not built.
    c_Instrument instrument;
    instrument.deviceType = DEVICE_TYPE_MRX;
    for (const QByteArray& code : mrxReplyCodes()) {
        // Forty bytes is enough for every code's length check, so only the missing record can stop
        // them.
        const commsMessage message = commstest::reply(code, QByteArray(40, '\x01'));
        ProcessCommsMessage(&message, &instrument);
    }
    QCOMPARE(mrxReplyCodes().size(), 6);
    // Five parsers refuse because the configuration is missing. The rb parser instead checks its
    // point against the channels: byte 01 gives point 1 against 0 channels.
    QCOMPARE(logCount(instrument, "refused: no heat-field sensor configuration"), 5);
    QCOMPARE(logCount(instrument, "Reply (rb) refused: point 1 lies beyond the instrument's 0 channels"), 1);
}

void tst_mrxcommands::optionListHelpers()
{
    mrxconfiguration c(nullptr);
    c.fillOptionLists();
    // Entries take the form "value;;label". entryPart takes one side, and an index past the last
    // part gives an empty string.
    QCOMPARE(mrxconfiguration::entryPart("60;;1 Minute", 0), QString("60"));
    QCOMPARE(mrxconfiguration::entryPart("60;;1 Minute", 1), QString("1 Minute"));
    QCOMPARE(mrxconfiguration::entryPart("60", 1), QString());
    // valueForLabel trims the label before matching. An unknown label gives the text "Error in
    // Processing", not an empty value.
    QCOMPARE(mrxconfiguration::valueForLabel(c.continuousIntervalList, "  5 Minutes "), QString("300"));
    QCOMPARE(mrxconfiguration::valueForLabel(c.continuousIntervalList, "7 Minutes"), QString("Error in Processing"));
    QCOMPARE(c.continuousIntervalLabel(3600), QString("60 Minutes"));
    QCOMPARE(c.continuousIntervalLabel(120), QString("Error in Processing"));
    QCOMPARE(c.priorIntervalLabel(10), QString("Error in Processing"));
    // priorIntervalValue gives seconds, and 0 for a label that is not in the prior-heating list.
    QCOMPARE(c.priorIntervalValue("15 Minutes"), 900);
    QCOMPARE(c.priorIntervalValue("10 Seconds"), 0);
    QCOMPARE(c.heatingModeLabelAt(1), QString("Heating Prior To Measurement"));
    QCOMPARE(c.heatingModeLabelAt(2), QString());
    QCOMPARE(c.heatingModeValue("Continuous Heating"), 1);
    QCOMPARE(c.measurementModeLabel(2), QString("Averaged Mode"));
    QCOMPARE(c.measurementModeValue("Instantaneous Mode"), 1);
    QCOMPARE(c.continuousIntervalLabelAt(12), QString("60 Minutes"));
    QCOMPARE(c.priorIntervalLabelAt(0), QString("Disabled"));
    QCOMPARE(c.measurementModeLabelAt(0), QString("Instantaneous Mode"));
    QCOMPARE(c.continuousIntervalList.size(), 13);
    QCOMPARE(c.priorIntervalList.size(), 5);
    // The constructor leaves the lists empty, so the lookups above depend on fillOptionLists
    // having run.
    QVERIFY(mrxconfiguration(nullptr).continuousIntervalList.isEmpty());
}

void tst_mrxcommands::heaterPowerText()
{
    // The text has three decimals and a " W/cm" suffix; infinity and NaN both give "--".
    QCOMPARE(mrxHeaterPowerText(0.0833), QString("0.083 W/cm"));
    QCOMPARE(mrxHeaterPowerText(0.0), QString("0.000 W/cm"));
    QCOMPARE(mrxHeaterPowerText(std::numeric_limits<double>::infinity()), QString("-- W/cm"));
    QCOMPARE(mrxHeaterPowerText(std::nan("")), QString("-- W/cm"));
    // The number follows the default QLocale, so German gives a decimal comma. The default is then
    // set back to C.
    QLocale::setDefault(QLocale(QLocale::German));
    QCOMPARE(mrxHeaterPowerText(0.0833), QString("0,083 W/cm"));
    QLocale::setDefault(QLocale::c());
}

QTEST_GUILESS_MAIN(tst_mrxcommands)
#include "tst_mrxcommands.moc"
