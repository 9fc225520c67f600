/*
 * Qt Test cases that drive the handshake handler (chConnect) and the common instrument handler
 * (chTevInstrumentCommon) through their load, continuous and request step functions against a
 * scripted instrument. SimulatedInstrument answers each Exchange a handler asks to send.
 * StepDriver runs a step function to its end, records every sent Exchange in sent, and lets tests
 * compare codes, addresses, payloads and emitted progress. Other tests call a step function by
 * hand with a chosen reply status to pin down the state machine: STEP_CALL_AGAIN, then STEP_SEND,
 * then the outcome of the reply. Handler position persists between calls on one handler object, so
 * the order of calls inside each test matters.
 */
#include "Communications/chconnect.h"
#include "Communications/chtevinstrumentcommon.h"
#include "Communications/deviceconnection.h"
#include "Communications/familyhandlerregistry.h"
#include "Communications/instrument.h"
#include "Communications/requestobject.h"
#include "simulatedreplies.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QtTest>

using namespace commstest;
using testsupport::hex;

namespace {
// Four zero bytes: the handshake tests expect this as the address of each first command to a side,
// sent before that side's address is known.
const QByteArray ZERO_ADDRESS(4, '\0');
// Address the simulated COM side answers from, and the address makeConnection gives every
// non-radio connection record.
const QByteArray COM_ADDRESS = hex("00C0FFEE");
// Address the simulated app side answers from; tests that skip the handshake put it in
// information.appAddress themselves.
const QByteArray APP_ADDRESS = hex("00A99A00");
// Radio modem connections use this address; after the first FF87 packet, all radio traffic is
// expected to go here.
const QByteArray MODEM_ADDRESS = hex("12345678");

// Answers the common commands as an instrument (and its radio modem) would.
struct SimulatedInstrument
{
    // Returned to AG on packet type 1; the flag tests swap it between R1-4-5 and R1-4-6 to change
    // the feature flags the handshake sets.
    QByteArray comFirmware = "R1-4-6";
    // Appended to the AH reply; the USB handshake test expects it back in information.appModelCode
    // and deviceType 2 for "0005".
    QByteArray appModelCode = "0005";
    // Example: with 2, polls one and two get FALSE and poll three gets TRUE, which gives the three
    // FF860 codes in the radio handshake test.
    int linkDownPolls = 0;  // FF 86 polls answered "FALSE" before "TRUE"
    QByteArray silentCode;  // never answered
    QByteArray wrongCode;   // answered with "zz"
    // Pre-incremented before the comparison with linkDownPolls, so the first poll counts as 1.
    int ff86Polls = 0;

    // Silent and wrong codes are checked before all others, so they override the normal answer for
    // any command. A default commsMessage stands for no reply. Radio modem commands (FF86, FF88,
    // FF87) are answered with a trailing 0, and every other command echoes its packet type and the
    // replying side's address.
    commsMessage operator()(const Exchange& e)
    {
        // No reply at all; the handlers under test are expected to return STEP_START_OVER.
        if (e.code == silentCode)
            return commsMessage();
        // "zz" matches no expected reply code, which gives the wrong-reply paths.
        if (e.code == wrongCode)
            return reply("zz", "");
        // Packet type 1 is treated as the COM side and any other type as the app side.
        const bool com = e.packetType == 1;
        const QByteArray source = com ? COM_ADDRESS : APP_ADDRESS;
        // Link poll: FF05 carries FALSE until ff86Polls exceeds linkDownPolls, then TRUE.
        if (e.code == hex("FF86"))
            return reply(hex("FF05"), ++ff86Polls > linkDownPolls ? "TRUE" : "FALSE", 0);
        // Signal query: the continuous radio pass is expected to turn "0071" into
        // radioSignalNumber 71.
        if (e.code == hex("FF88"))
            return reply(hex("FF03"), "0071", 0);
        // The modem's opening FF87 is acknowledged with "aa", the reply code the radio test
        // expects on that packet.
        if (e.code == hex("FF87"))
            return reply("aa", "", 0);
        // Serial number: COM and app sides give different text, so tests can tell which side's
        // value was stored.
        if (e.code == "AB")
            return reply("ab", com ? "COMSERIAL" : "APPSERIAL", quint8(e.packetType), source);
        // Firmware: only the COM side's text varies; the app side always reports R2-0-0.
        if (e.code == "AG")
            return reply("ag", com ? comFirmware : "R2-0-0", quint8(e.packetType), source);
        // Fixed prefix followed by appModelCode; the handshake is expected to take the model code
        // from the tail.
        if (e.code == "AH")
            return reply("ah", "R2-0-0  01022021" + appModelCode, quint8(e.packetType), source);
        // Plain reads answered with the lowercase code, e.g. AL gets "al" with UNIT1. loadSequence
        // expects aoText "OPTIONS!" from "OPTIONS!xy".
        const QMap<QByteArray, QByteArray> reads{{"AL", "UNIT1"},    {"SF", "Name"},          {"SD", "Comment"},
                                                 {"AO", "OPTIONS!xy"}, {"AS", "SD OK"},        {"AQ", "202103051407"},
                                                 {"AW", "41000000"},   {"AY", "1200000000000000" "0001"}};
        if (reads.contains(e.code))
            return reply(e.code.toLower(), reads.value(e.code), quint8(e.packetType), source);
        // Any other code, including the write commands SE, SC, AX, AP and AN, is acknowledged with
        // "aa".
        return reply("aa", "", quint8(e.packetType), source);
    }
};

// The connection is a Qt child of parent, so it is deleted together with the instrument each test
// passes in.
DeviceConnection* makeConnection(QObject* parent, int kind)
{
    auto* connection = new DeviceConnection(parent);
    connection->connectionKind = kind;
    // Radio modem records carry the modem address and every other kind carries the COM address,
    // which loadSequence and continuousPass rely on for their expected addresses.
    connection->address = kind == CONNECTION_RADIO_MODEM ? MODEM_ADDRESS : COM_ADDRESS;
    return connection;
}

// Reads argument 1, the progress number, from each recorded emission in emission order; argument
// 0, the message text, is checked separately.
QList<double> progressValues(const QSignalSpy& spy)
{
    QList<double> values;
    for (const QList<QVariant>& arguments : spy)
        values << arguments.at(1).toDouble();
    return values;
}
} // namespace

// Private slots are grouped as base and registry, handshake, and common handler. Each _data slot
// feeds rows to the slot of the same name without the suffix.
class tst_CommonHandlers : public QObject
{
    Q_OBJECT

private slots:
    void loadProgressIsBounded_data();
    void loadProgressIsBounded();
    void baseStepsAskToBeCalledAgain();
    void familyHandlersAreRegisteredByType();

    void handshakeOverUsb();
    void handshakeOverRadioModem();
    void radioLinkThatNeverComesUpIsBounded();
    void handshakeFlagsComeFromComFirmware_data();
    void handshakeFlagsComeFromComFirmware();
    void handshakeWithoutReplyStartsOver();
    void handshakeWithWrongReplyIsNotDone();
    void handshakeOutputsAreAlwaysSet();
    void handshakeForOtherConnectionKinds();

    void loadSequence_data();
    void loadSequence();
    void continuousPass_data();
    void continuousPass();
    void requests_data();
    void requests();
    void requestEndings_data();
    void requestEndings();
    void failedContinuousAndLoad();
    void requestBetweenContinuousSteps();
    void restartStatusResetsTheSequence();
};

// --- base and registry -------------------------------------------------------

void tst_CommonHandlers::loadProgressIsBounded_data()
{
    // The rows fit 20 + 80 × (value − first) / (last − first), clamped to 20..100. For example, 5
    // in 0..10 gives 20 + 40 = 60, and 12 clamps to 100. With first equal to last, a value at or
    // past last gives 100 and anything below gives 20, so there is no division by zero.
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<double>("progress");
    QTest::newRow("middle") << 5 << 0 << 10 << 60.0;
    QTest::newRow("first") << 0 << 0 << 10 << 20.0;
    QTest::newRow("past last") << 12 << 0 << 10 << 100.0;
    QTest::newRow("below first") << -3 << 0 << 10 << 20.0;
    QTest::newRow("single step done") << 5 << 5 << 5 << 100.0;
    QTest::newRow("single step not done") << 4 << 5 << 5 << 20.0;
}

void tst_CommonHandlers::loadProgressIsBounded()
{
    QFETCH(int, value);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(double, progress);
    QCOMPARE(InstrumentHandler::loadProgress(value, first, last), progress);
}

// The bare InstrumentHandler serves no request type (-1), does not run during requests, and takes
// no QObject parent from the instrument. It answers -1 from all three step kinds; reset() is only
// checked to be callable on a fresh handler.
void tst_CommonHandlers::baseStepsAskToBeCalledAgain()
{
    c_Instrument instrument;
    InstrumentHandler handler(&instrument);
    QCOMPARE(handler.servedRequestType(), -1);
    QVERIFY(!handler.runsDuringRequests());
    QVERIFY(handler.parent() == nullptr);
    Exchange e;
    QCOMPARE(loadStep(&handler)(1, &e), -1);
    QCOMPARE(continuousStep(&handler)(1, &e), -1);
    QCOMPARE(requestStep(&handler, 2)(1, &e), -1);
    handler.reset();
}

// 42 is a type the test expects to be unregistered at first. It is registered, used and
// unregistered again, so later tests still see it as absent.
void tst_CommonHandlers::familyHandlersAreRegisteredByType()
{
    constexpr int testType = 42;
    QCOMPARE(createFamilyHandler(testType, nullptr), nullptr);
    QVERIFY(!familyHandlerEntry(testType).isValid());

    FamilyHandlerEntry entry;
    // The create callback decides the handler's class; here it builds a common handler for the
    // instrument passed to createFamilyHandler.
    entry.create = [](c_Instrument* instrument) { return new chTevInstrumentCommon(instrument); };
    entry.relayRequestProgress = false;
    registerFamilyHandler(testType, entry);
    c_Instrument instrument;
    // createFamilyHandler hands back the object the callback made with new, so QScopedPointer
    // deletes it at the end of the test.
    QScopedPointer<InstrumentHandler> handler(createFamilyHandler(testType, &instrument));
    QVERIFY(handler);
    QCOMPARE(handler->instrument(), &instrument);
    QVERIFY(!familyHandlerEntry(testType).relayRequestProgress);
    // Fields the entry never sets, such as replacesCommonHandlers, are expected to read false.
    QVERIFY(!familyHandlerEntry(testType).replacesCommonHandlers);

    unregisterFamilyHandler(testType);
    QCOMPARE(createFamilyHandler(testType, &instrument), nullptr);
}

// --- handshake ---------------------------------------------------------------

void tst_CommonHandlers::handshakeOverUsb()
{
    // Direct USB handshake: no radio stage, so progress starts at 2.
    c_Instrument instrument;
    instrument.connection = makeConnection(&instrument, CONNECTION_DIRECT_USB);
    chConnect handshake(&instrument);
    QSignalSpy progress(&handshake, &InstrumentHandler::sig_LoadConfigurationProgressChanged);
    StepDriver driver(&instrument, SimulatedInstrument());

    // The COM side (packet type 1) gets AB then AG, then the app side (type 2) gets AB, AG and AH;
    // sentCodes joins each code with its packet type.
    QCOMPARE(driver.run(loadStep(&handshake)), int(STEP_FINISHED));
    QCOMPARE(driver.sentCodes(), (QStringList{"AB1", "AG1", "AB2", "AG2", "AH2"}));
    // Each side's first command goes to the zero address, and later ones go to the address taken
    // from that side's AB reply.
    const QVector<QByteArray> addresses{ZERO_ADDRESS, COM_ADDRESS, ZERO_ADDRESS, APP_ADDRESS, APP_ADDRESS};
    for (int i = 0; i < addresses.size(); ++i)
        QCOMPARE(driver.sent.at(i).address, addresses.at(i));
    // One progress emission per command, 2 through 6, with the first carrying the connecting
    // message.
    QCOMPARE(progressValues(progress), (QList<double>{2.0, 3.0, 4.0, 5.0, 6.0}));
    QCOMPARE(progress.first().at(0).toString(), QString("Connecting to instrument"));

    QCOMPARE(instrument.information.comSerial, QString("COMSERIAL"));
    QCOMPARE(instrument.information.appAddress, APP_ADDRESS);
    QCOMPARE(instrument.information.appModelCode, QString("0005"));
    QCOMPARE(instrument.deviceType, 2);

    // Back at the start: a reconnection runs the same handshake again.
    driver.sent.clear();
    // A finished handshake is back at its first step, so a second run sends all five commands
    // again.
    QCOMPARE(driver.run(loadStep(&handshake)), int(STEP_FINISHED));
    QCOMPARE(driver.sent.size(), 5);
}

// Radio handshake: FF87 to the zero address, then FF86 polls to the modem until the link reports
// TRUE, then the same five commands as over USB.
void tst_CommonHandlers::handshakeOverRadioModem()
{
    c_Instrument instrument;
    instrument.connection = makeConnection(&instrument, CONNECTION_RADIO_MODEM);
    chConnect handshake(&instrument);
    QSignalSpy progress(&handshake, &InstrumentHandler::sig_LoadConfigurationProgressChanged);
    SimulatedInstrument device;
    device.linkDownPolls = 2;
    StepDriver driver(&instrument, device);

    QCOMPARE(driver.run(loadStep(&handshake)), int(STEP_FINISHED));
    QCOMPARE(driver.sentCodes(),
             (QStringList{"FF870", "FF860", "FF860", "FF860", "AB1", "AG1", "AB2", "AG2", "AH2"}));
    QCOMPARE(driver.sent.at(0).address, ZERO_ADDRESS);
    for (int i = 1; i < driver.sent.size(); ++i)
        QCOMPARE(driver.sent.at(i).address, MODEM_ADDRESS); // the APP address learned is not used
    // FF87 expects "aa" and FF86 expects FF05, which is why SimulatedInstrument answers them with
    // those codes.
    QCOMPARE(driver.sent.at(0).expectedReply, QByteArray("aa"));
    QCOMPARE(driver.sent.at(1).expectedReply, hex("FF05"));
    // The RF stage adds progress 1 ahead of the 2..6 of the USB handshake.
    QCOMPARE(progressValues(progress), (QList<double>{1.0, 2.0, 3.0, 4.0, 5.0, 6.0}));
    QCOMPARE(progress.first().at(0).toString(), QString("Establishing RF Connection"));
    QVERIFY(instrument.rfLinkUp);
}

void tst_CommonHandlers::radioLinkThatNeverComesUpIsBounded()
{
    c_Instrument instrument;
    instrument.connection = makeConnection(&instrument, CONNECTION_RADIO_MODEM);
    chConnect handshake(&instrument);
    // A zero timeout lets the first FALSE poll end the attempt with STEP_START_OVER, so only FF87
    // and one FF86 are sent.
    handshake.setRadioLinkTimeoutMs(0);
    SimulatedInstrument device;
    device.linkDownPolls = 1000000;
    StepDriver driver(&instrument, device);
    QCOMPARE(driver.run(loadStep(&handshake), 100000), int(STEP_START_OVER));
    QCOMPARE(driver.sentCodes(), (QStringList{"FF870", "FF860"}));
    QVERIFY(!instrument.rfLinkUp);

    // With 150 ms the handshake keeps polling until the time is spent, so the run lasts at least
    // 150 ms and sends more than two packets.
    handshake.setRadioLinkTimeoutMs(150);
    driver.sent.clear();
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(driver.run(loadStep(&handshake), 100000000), int(STEP_START_OVER));
    QVERIFY(timer.elapsed() >= 150);
    QVERIFY(driver.sent.size() > 2);
}

void tst_CommonHandlers::handshakeFlagsComeFromComFirmware_data()
{
    QTest::addColumn<QByteArray>("comFirmware");
    QTest::addColumn<bool>("allFlags");
    QTest::newRow("145") << QByteArray("R1-4-5") << false;
    QTest::newRow("146") << QByteArray("R1-4-6") << true;
}

// Firmware R1-4-6 is expected to set all seven feature flags, while R1-4-5 sets only flags 1 and
// 6.
void tst_CommonHandlers::handshakeFlagsComeFromComFirmware()
{
    QFETCH(QByteArray, comFirmware);
    QFETCH(bool, allFlags);
    c_Instrument instrument;
    instrument.connection = makeConnection(&instrument, CONNECTION_DIRECT_USB);
    chConnect handshake(&instrument);
    SimulatedInstrument device;
    device.comFirmware = comFirmware;
    QVector<bool> flagsAtAppSerial;
    StepDriver driver(&instrument, device);
    // The wrapper snapshots featureFlags when the app-side AB is about to go out, after the COM
    // firmware has been read and before the handshake ends.
    auto step = [&](int status, Exchange* e) {
        const int result = loadStep(&handshake)(status, e);
        if (result == STEP_SEND && e->code == "AB" && e->packetType == 2) {
            for (bool flag : instrument.featureFlags)
                flagsAtAppSerial << flag;
        }
        return result;
    };
    QCOMPARE(driver.run(step), int(STEP_FINISHED));
    QCOMPARE(flagsAtAppSerial.size(), 7);
    for (int i = 0; i < 7; ++i)
        QCOMPARE(flagsAtAppSerial.at(i), allFlags || i == 1 || i == 6);
}

// A missing AG reply ends the handshake with STEP_START_OVER after AB1 and AG1.
void tst_CommonHandlers::handshakeWithoutReplyStartsOver()
{
    c_Instrument instrument;
    instrument.connection = makeConnection(&instrument, CONNECTION_DIRECT_USB);
    chConnect handshake(&instrument);
    SimulatedInstrument device;
    device.silentCode = "AG";
    StepDriver driver(&instrument, device);
    QCOMPARE(driver.run(loadStep(&handshake)), int(STEP_START_OVER));
    QCOMPARE(driver.sentCodes(), (QStringList{"AB1", "AG1"}));

    // The next load starts from the first command again.
    driver.sent.clear();
    driver.status = REPLY_RECEIVED;
    // The failed attempt does not keep its position: the next run again begins with AB1.
    QCOMPARE(driver.run(loadStep(&handshake)), int(STEP_START_OVER));
    QCOMPARE(driver.sentCodes().first(), QString("AB1"));
}

// Calls the step by hand: the first call prepares and asks to be called again, and the second
// fills e with a command to send.
void tst_CommonHandlers::handshakeWithWrongReplyIsNotDone()
{
    c_Instrument instrument;
    instrument.connection = makeConnection(&instrument, CONNECTION_DIRECT_USB);
    chConnect handshake(&instrument);
    Exchange e;
    QCOMPARE(loadStep(&handshake)(REPLY_RECEIVED, &e), int(STEP_CALL_AGAIN));
    QCOMPARE(loadStep(&handshake)(REPLY_RECEIVED, &e), int(STEP_SEND));
    // An accepted wrong reply stops the attempt, stores nothing from it and rewinds the handshake.
    QCOMPARE(loadStep(&handshake)(REPLY_WRONG_ACCEPTED, &e), int(STEP_START_OVER));
    QVERIFY(instrument.information.comSerial.isEmpty());
    QCOMPARE(loadStep(&handshake)(REPLY_RECEIVED, &e), int(STEP_CALL_AGAIN)); // back at the start
    QCOMPARE(loadStep(&handshake)(REPLY_RECEIVED, &e), int(STEP_SEND));
    QCOMPARE(e.code, QByteArray("AB"));
    // 1u because packetType is compared as an unsigned value.
    QCOMPARE(e.packetType, 1u);
}

// The handshake is expected to write timeoutMs, retries and acceptWrongReply on each Exchange it
// sends, rather than leaving them as an earlier step set them.
void tst_CommonHandlers::handshakeOutputsAreAlwaysSet()
{
    c_Instrument instrument;
    instrument.connection = makeConnection(&instrument, CONNECTION_DIRECT_USB);
    chConnect handshake(&instrument);
    StepDriver driver(&instrument, SimulatedInstrument());
    QCOMPARE(driver.run(loadStep(&handshake)), int(STEP_FINISHED));
    for (const Exchange& e : qAsConst(driver.sent)) {
        QCOMPARE(e.timeoutMs, -1);
        QCOMPARE(e.retries, -1);
        QCOMPARE(e.acceptWrongReply, 0); // never left over from another handler
    }
}

// One handler is reused across three cases, which shows that STEP_GIVE_UP leaves it usable.
// Without a connection record, or with CONNECTION_NONE, it gives up; for a remote connection it
// finishes at once without sending anything.
void tst_CommonHandlers::handshakeForOtherConnectionKinds()
{
    c_Instrument instrument;
    chConnect handshake(&instrument);
    Exchange e;
    QCOMPARE(loadStep(&handshake)(REPLY_RECEIVED, &e), int(STEP_GIVE_UP)); // no connection record
    instrument.connection = makeConnection(&instrument, CONNECTION_NONE);
    QCOMPARE(loadStep(&handshake)(REPLY_RECEIVED, &e), int(STEP_GIVE_UP));
    instrument.connection->connectionKind = CONNECTION_REMOTE;
    QCOMPARE(loadStep(&handshake)(REPLY_RECEIVED, &e), int(STEP_FINISHED));
}

// --- common handler ----------------------------------------------------------

void tst_CommonHandlers::loadSequence_data()
{
    // Only the USB row with COM firmware 146 adds AH1 and progress step 10 ahead of the five app
    // reads. Radio traffic is addressed to the modem, while USB and remote traffic go to the app
    // address.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("comFirmware");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QList<double>>("progress");
    QTest::addColumn<QByteArray>("address");
    const QStringList app{"AH2", "AL2", "SF2", "SD2", "AO2"};
    const QList<double> appProgress{11.0, 12.0, 13.0, 14.0, 15.0};
    QTest::newRow("USB, new COM") << int(CONNECTION_DIRECT_USB) << 146 << QStringList("AH1") + app
                                  << QList<double>{10.0} + appProgress << APP_ADDRESS;
    QTest::newRow("USB, old COM") << int(CONNECTION_DIRECT_USB) << 145 << app << appProgress << APP_ADDRESS;
    QTest::newRow("radio") << int(CONNECTION_RADIO_MODEM) << 145 << app << appProgress << MODEM_ADDRESS;
    QTest::newRow("remote") << int(CONNECTION_REMOTE) << 145 << app << appProgress << APP_ADDRESS;
}

// Fills in what a handshake would have stored, then checks the common load sequence, its progress
// and that every Exchange has the expected address and reset fields.
void tst_CommonHandlers::loadSequence()
{
    QFETCH(int, kind);
    QFETCH(int, comFirmware);
    QFETCH(QStringList, codes);
    QFETCH(QList<double>, progress);
    QFETCH(QByteArray, address);
    c_Instrument instrument;
    instrument.connection = makeConnection(&instrument, kind);
    instrument.information.appAddress = APP_ADDRESS;
    instrument.information.comFirmwareNumber = comFirmware;
    // Must follow setting comFirmwareNumber, since the handler is expected to read flags derived
    // from it.
    instrument.updateFeatureFlags();
    chTevInstrumentCommon handler(&instrument);
    QSignalSpy progressSpy(&handler, &InstrumentHandler::sig_LoadConfigurationProgressChanged);
    StepDriver driver(&instrument, SimulatedInstrument());

    QCOMPARE(driver.run(loadStep(&handler)), int(STEP_FINISHED));
    QCOMPARE(driver.sentCodes(), codes);
    QCOMPARE(progressValues(progressSpy), progress);
    // Only the firmware-146 sequence, which starts with AH1, carries a message text; otherwise the
    // first emission's text is empty.
    QCOMPARE(progressSpy.first().at(0).toString(),
             QString(comFirmware > 145 ? "Getting Instrument Information" : ""));
    for (const Exchange& e : qAsConst(driver.sent)) {
        QCOMPARE(e.address, address);
        QCOMPARE(e.timeoutMs, -1);
        QCOMPARE(e.retries, -1);
        QCOMPARE(e.acceptWrongReply, 0);
    }
    QCOMPARE(instrument.information.unitSerial, QString("UNIT1"));
    QCOMPARE(instrument.information.aoText, QString("OPTIONS!"));
}

// One continuous pass: AS2 and AQ2, then AW1 and AY1. Radio adds the FF880 signal query, remote
// addresses everything to COM_ADDRESS, and a running file transfer leaves out AS.
void tst_CommonHandlers::continuousPass_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("fileTransfer");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QByteArray>("address");
    QTest::newRow("USB") << int(CONNECTION_DIRECT_USB) << false << QStringList{"AS2", "AQ2", "AW1", "AY1"}
                         << APP_ADDRESS;
    QTest::newRow("radio") << int(CONNECTION_RADIO_MODEM) << false
                           << QStringList{"AS2", "AQ2", "AW1", "AY1", "FF880"} << MODEM_ADDRESS;
    QTest::newRow("remote") << int(CONNECTION_REMOTE) << false << QStringList{"AS2", "AQ2", "AW1", "AY1"}
                            << COM_ADDRESS;
    QTest::newRow("during download") << int(CONNECTION_DIRECT_USB) << true << QStringList{"AQ2", "AW1", "AY1"}
                                     << APP_ADDRESS;
}

void tst_CommonHandlers::continuousPass()
{
    QFETCH(int, kind);
    QFETCH(bool, fileTransfer);
    QFETCH(QStringList, codes);
    QFETCH(QByteArray, address);
    c_Instrument instrument;
    instrument.connection = makeConnection(&instrument, kind);
    instrument.information.appAddress = APP_ADDRESS;
    instrument.information.comSerial = "COMSERIAL";
    instrument.fileTransfer.busy = fileTransfer;
    chTevInstrumentCommon handler(&instrument);
    // The common handler reports that it runs during requests, unlike the bare base handler.
    QVERIFY(handler.runsDuringRequests());
    QSignalSpy complete(&handler, &InstrumentHandler::sig_RunContinuousComplete);
    StepDriver driver(&instrument, SimulatedInstrument());

    QCOMPARE(driver.run(continuousStep(&handler)), int(STEP_FINISHED));
    QCOMPARE(driver.sentCodes(), codes);
    // Exactly one completion signal per finished pass.
    QCOMPARE(complete.count(), 1);
    for (const Exchange& e : qAsConst(driver.sent))
        QCOMPARE(e.address, address);
    if (kind == CONNECTION_RADIO_MODEM) {
        // The radio signal query carries the COM serial as its payload.
        QCOMPARE(driver.sent.last().payload, QByteArray("COMSERIAL"));
        QCOMPARE(instrument.radioSignalNumber, 71);
    }
    // The AQ reply "202103051407" is expected to set the instrument clock to 2021-03-05 14:07.
    QCOMPARE(instrument.information.instrumentClock, QDateTime(QDate(2021, 3, 5), QTime(14, 7)));
    QCOMPARE(instrument.information.supplyKind, 1);
}

// Request types: 2 writes name and comment, then AX, then reads both back; 3 sets and reads the
// clock; 4 writes regional settings then reads AF; 5 runs the radio query; 7 is unserved and
// finishes without sending.
void tst_CommonHandlers::requests_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QList<QByteArray>>("payloads");
    // The name is expected space-padded to 28 bytes.
    const QByteArray name = QByteArray("Plot 7").leftJustified(28, ' ');
    // The comment is expected cut to its first 28 bytes.
    const QByteArray comment = QByteArray("123456789012345678901234567890").left(28);
    QTest::newRow("name and comment") << 2 << QStringList{"SE2", "SC2", "AX2", "SF2", "SD2"}
                                      << QList<QByteArray>{name, comment, "", "", ""};
    QTest::newRow("clock") << 3 << QStringList{"AP2", "AQ2"}
                           << QList<QByteArray>{"2021030514070009", ""};
    QTest::newRow("regional settings") << 4 << QStringList{"AN2", "AF2"}
                                       << QList<QByteArray>{"00003081.,", ""};
    QTest::newRow("radio query") << 5 << QStringList{"FF880"} << QList<QByteArray>{"COMSERIAL"};
    QTest::newRow("other") << 7 << QStringList() << QList<QByteArray>();
}

void tst_CommonHandlers::requests()
{
    QFETCH(int, request);
    QFETCH(QStringList, codes);
    QFETCH(QList<QByteArray>, payloads);
    // The regional-settings payload depends on the default locale, so the test fixes it. It
    // restores the default before any QCOMPARE, because a failing compare returns early and would
    // leave the locale changed for later tests.
    const QLocale original;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::Australia));
    c_Instrument instrument;
    instrument.connection = makeConnection(&instrument, CONNECTION_DIRECT_USB);
    instrument.information.appAddress = APP_ADDRESS;
    instrument.information.comSerial = "COMSERIAL";
    instrument.information.nameToWrite = "Plot 7";
    instrument.information.commentToWrite = "123456789012345678901234567890";
    instrument.information.dateTimeToSet = QDateTime(QDate(2021, 3, 5), QTime(14, 7, 9));
    chTevInstrumentCommon handler(&instrument);
    // The common handler serves request type 0.
    QCOMPARE(handler.servedRequestType(), 0);
    StepDriver driver(&instrument, SimulatedInstrument());

    const int result = driver.run(requestStep(&handler, request));
    QLocale::setDefault(original);
    QCOMPARE(result, int(STEP_FINISHED));
    QCOMPARE(driver.sentCodes(), codes);
    // Payloads are compared only for the entries listed; the read commands carry empty payloads.
    for (int i = 0; i < payloads.size(); ++i)
        QCOMPARE(driver.sent.at(i).payload, payloads.at(i));
    if (request == 2)
        QCOMPARE(instrument.information.instrumentName, QString("Name")); // read back
}

void tst_CommonHandlers::requestEndings_data()
{
    QTest::addColumn<QByteArray>("silentCode");
    QTest::addColumn<QByteArray>("wrongCode");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("codes");
    // No reply to SC rewinds the request with STEP_START_OVER, while an accepted wrong reply fails
    // it with STEP_FAILED; both stop right after SC2.
    QTest::newRow("no reply") << QByteArray("SC") << QByteArray() << int(STEP_START_OVER)
                              << QStringList{"SE2", "SC2"};
    QTest::newRow("wrong reply accepted") << QByteArray() << QByteArray("SC") << int(STEP_FAILED)
                                          << QStringList{"SE2", "SC2"};
}

void tst_CommonHandlers::requestEndings()
{
    QFETCH(QByteArray, silentCode);
    QFETCH(QByteArray, wrongCode);
    QFETCH(int, result);
    QFETCH(QStringList, codes);
    c_Instrument instrument;
    instrument.connection = makeConnection(&instrument, CONNECTION_DIRECT_USB);
    chTevInstrumentCommon handler(&instrument);
    SimulatedInstrument device;
    device.silentCode = silentCode;
    device.wrongCode = wrongCode;
    StepDriver driver(&instrument, device);
    // The worker reports a wrong reply with status 3 when the step allowed it.
    auto step = [&](int status, Exchange* e) {
        const int r = requestStep(&handler, 2)(status, e);
        // Set after the step returns, so the Exchange just prepared goes out with acceptWrongReply
        // already 1.
        e->acceptWrongReply = 1;
        return r;
    };
    QCOMPARE(driver.run(step), result);
    QCOMPARE(driver.sentCodes(), codes);

    // The next request starts from its first command.
    device.silentCode.clear();
    device.wrongCode.clear();
    // A new driver built from the cleared device, so its sent list starts empty.
    StepDriver fresh(&instrument, device);
    QCOMPARE(fresh.run(requestStep(&handler, 3)), int(STEP_FINISHED));
    QCOMPARE(fresh.sentCodes(), (QStringList{"AP2", "AQ2"}));
}

// A missing reply rewinds the continuous pass with no completion signal, while an accepted wrong
// reply to AS ends the pass as finished and signals completion. A load that got no reply starts
// over, and an accepted wrong reply finishes it.
void tst_CommonHandlers::failedContinuousAndLoad()
{
    c_Instrument instrument;
    instrument.connection = makeConnection(&instrument, CONNECTION_DIRECT_USB);
    chTevInstrumentCommon handler(&instrument);
    QSignalSpy complete(&handler, &InstrumentHandler::sig_RunContinuousComplete);
    Exchange e;

    QCOMPARE(continuousStep(&handler)(REPLY_RECEIVED, &e), int(STEP_CALL_AGAIN));
    QCOMPARE(continuousStep(&handler)(REPLY_RECEIVED, &e), int(STEP_SEND));
    QCOMPARE(continuousStep(&handler)(REPLY_NONE, &e), int(STEP_START_OVER));
    QCOMPARE(complete.count(), 0);

    QCOMPARE(continuousStep(&handler)(REPLY_RECEIVED, &e), int(STEP_CALL_AGAIN));
    QCOMPARE(continuousStep(&handler)(REPLY_RECEIVED, &e), int(STEP_SEND));
    QCOMPARE(e.code, QByteArray("AS"));
    QCOMPARE(continuousStep(&handler)(REPLY_WRONG_ACCEPTED, &e), int(STEP_FINISHED));
    QCOMPARE(complete.count(), 1);

    QCOMPARE(loadStep(&handler)(REPLY_RECEIVED, &e), int(STEP_CALL_AGAIN));
    QCOMPARE(loadStep(&handler)(REPLY_RECEIVED, &e), int(STEP_SEND));
    QCOMPARE(loadStep(&handler)(REPLY_NONE, &e), int(STEP_START_OVER));
    QCOMPARE(loadStep(&handler)(REPLY_RECEIVED, &e), int(STEP_CALL_AGAIN));
    QCOMPARE(loadStep(&handler)(REPLY_RECEIVED, &e), int(STEP_SEND));
    QCOMPARE(loadStep(&handler)(REPLY_WRONG_ACCEPTED, &e), int(STEP_FINISHED));
}

// A continuous pass and a request on one handler keep separate positions. The pass stops after AS,
// a whole request type 4 runs, and the next continuous calls go on with AQ.
void tst_CommonHandlers::requestBetweenContinuousSteps()
{
    c_Instrument instrument;
    instrument.connection = makeConnection(&instrument, CONNECTION_DIRECT_USB);
    chTevInstrumentCommon handler(&instrument);
    SimulatedInstrument device;
    StepDriver driver(&instrument, device);
    Exchange e;

    // The pass sends "AS" and gets its reply...
    QCOMPARE(continuousStep(&handler)(REPLY_RECEIVED, &e), int(STEP_CALL_AGAIN));
    QCOMPARE(continuousStep(&handler)(REPLY_RECEIVED, &e), int(STEP_SEND));
    QCOMPARE(e.code, QByteArray("AS"));
    // Delivers AS's reply through the driver, so the pass has its answer before the request
    // starts.
    driver.exchangeOnce(e);
    // ...then a whole request runs...
    QCOMPARE(driver.run(requestStep(&handler, 4)), int(STEP_FINISHED));
    // ...and the pass goes on where it stood.
    QCOMPARE(continuousStep(&handler)(REPLY_RECEIVED, &e), int(STEP_CALL_AGAIN));
    QCOMPARE(continuousStep(&handler)(REPLY_RECEIVED, &e), int(STEP_SEND));
    QCOMPARE(e.code, QByteArray("AQ"));
}

// REPLY_RESTART rewinds the continuous pass to AS, and reset() does the same from any point.
void tst_CommonHandlers::restartStatusResetsTheSequence()
{
    c_Instrument instrument;
    instrument.connection = makeConnection(&instrument, CONNECTION_DIRECT_USB);
    chTevInstrumentCommon handler(&instrument);
    Exchange e;
    QCOMPARE(continuousStep(&handler)(REPLY_RECEIVED, &e), int(STEP_CALL_AGAIN));
    QCOMPARE(continuousStep(&handler)(REPLY_RECEIVED, &e), int(STEP_SEND));
    QCOMPARE(continuousStep(&handler)(REPLY_RECEIVED, &e), int(STEP_CALL_AGAIN));
    QCOMPARE(continuousStep(&handler)(REPLY_RECEIVED, &e), int(STEP_SEND));
    QCOMPARE(e.code, QByteArray("AQ"));
    QCOMPARE(continuousStep(&handler)(REPLY_RESTART, &e), int(STEP_CALL_AGAIN));
    QCOMPARE(continuousStep(&handler)(REPLY_RECEIVED, &e), int(STEP_CALL_AGAIN));
    QCOMPARE(continuousStep(&handler)(REPLY_RECEIVED, &e), int(STEP_SEND));
    QCOMPARE(e.code, QByteArray("AS"));

    handler.reset();
    QCOMPARE(continuousStep(&handler)(REPLY_RECEIVED, &e), int(STEP_CALL_AGAIN));
    QCOMPARE(continuousStep(&handler)(REPLY_RECEIVED, &e), int(STEP_SEND));
    QCOMPARE(e.code, QByteArray("AS"));
}

// Runs all slots under a QCoreApplication with no GUI; the .moc include is needed because the
// Q_OBJECT test class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_CommonHandlers)
#include "tst_commonhandlers.moc"
