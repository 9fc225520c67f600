// A configuration request of an instrument behind a hub: the family's
// handler run without a link, its commands wrapped for the hub.
#include "../../Communications/familysimreplies.h"
#include "../../Instruments/TZP/tzptestsupport.h"

#include "Communications/familyhandlerregistry.h"
#include "Instruments/TZP/Comms/chtzp.h"
#include "RemoteDevice/addinstrumentrequest.h"
#include "wrappedcommands.h"
#include "simtzp.h"

#include <QtTest>

using commstest::StepDriver;
using commstest::familyAnswer;
using wrapped::padded;

namespace {
// A handler that prepares the given number of "RO" commands, then ends with
// the given result.
class ScriptedHandler : public InstrumentHandler
{
public:
    // Even-numbered calls return STEP_CALL_AGAIN. Each odd call either prepares the next "RO"
    // command or, once commands have been sent, returns end. With 3 commands, calls 1, 3 and 5
    // send, calls 2, 4 and 6 call again, and call 7 ends.
    ScriptedHandler(c_Instrument* instrument, int commands, int end)
        : InstrumentHandler(instrument), m_commands(commands), m_end(end)
    {
    }
    // Counts every handleRequest call, call-again ones included, so a test can see how far the
    // runner drove the handler.
    int calls = 0;

    int handleRequest(int, int, QByteArray* code, QByteArray* payload, QByteArray*, QByteArray* expectedReply,
                      unsigned int*, int*, int*, int*) override
    {
        ++calls;
        if (calls % 2 == 0)
            return STEP_CALL_AGAIN; // between two commands, as work steps do
        // Checked only on odd calls, so the end result follows a call-again step, or comes on the
        // very first call when commands is 0.
        if (m_sent == m_commands)
            return m_end;
        ++m_sent;
        *code = "RO";
        payload->clear();
        *expectedReply = "ro";
        return STEP_SEND;
    }

private:
    int m_commands;
    int m_end;
    int m_sent = 0;
};

} // namespace

class tst_addinstrumentrequest : public QObject
{
    Q_OBJECT
private slots:
    // Sets the C locale as the default so that any locale-dependent text produced by the code
    // under test is the same on every machine.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void wrapsCommands_data();
    void wrapsCommands();
    void refusesAPayloadTheLengthByteCannotCount_data();
    void refusesAPayloadTheLengthByteCannotCount();
    void controlByte();
    void collectsEveryCommandInOrder();
    void handlerFinishedAtOnceGivesAnEmptyUpload();
    void failingHandlerGivesNoUpload_data();
    void failingHandlerGivesNoUpload();
    void deviceTypeWithoutARemoteHandlerFails_data();
    void deviceTypeWithoutARemoteHandlerFails();
    void remoteRunSendsTheSerialRunsCommands_data();
    void remoteRunSendsTheSerialRunsCommands();
};

// Each row lays out a wrapped command. It holds a length byte counting the whole command, the
// code, a length character of 0x30 plus the padded payload size in four-byte words, the payload
// padded with zero bytes to a multiple of four, the control byte 0x72 and the expected reply. An
// empty payload gives 7 bytes.
void tst_addinstrumentrequest::wrapsCommands_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("wrapped");
    QTest::addColumn<QByteArray>("paddedPayload");
    QTest::newRow("read command without payload")
        << QByteArray("RO") << QByteArray() << QByteArray("ro") << QByteArray::fromHex("07524f3072726f") << QByteArray();
    // "12345" pads to 8 bytes, so the length byte is 8 + 7 = 15 (0x0f) and the length character is
    // 0x30 + 2 = '2'.
    QTest::newRow("5 bytes padded to 8")
        << QByteArray("CT") << QByteArray("12345") << QByteArray("aa")
        << (QByteArray::fromHex("0f435432") + "12345" + QByteArray(3, '\0') + "\x72" "aa")
        << (QByteArray("12345") + QByteArray(3, '\0'));
    // Sizes 1 to 4 all pad to 4 and give length byte 11 with length character '1'; size 12 gives
    // 19 and '3'.
    for (int size : {1, 2, 3, 4, 8, 12}) {
        const QByteArray payload(size, 'x');
        const QByteArray withPadding = padded(payload);
        QTest::addRow("%d bytes", size)
            << QByteArray("SN") << payload << QByteArray("aa")
            << (char(withPadding.size() + 7) + QByteArray("SN") + char(0x30 + withPadding.size() / 4) + withPadding
                + "\x72" "aa")
            << withPadding;
    }
    // Bytes 0x00 and 0x80 to 0xff pass through unchanged: length 0x0b, length character '1'.
    QTest::newRow("binary payload kept as bytes")
        << QByteArray("XO") << QByteArray::fromHex("007f80ff") << QByteArray("aa")
        << QByteArray::fromHex("0b584f31007f80ff726161") << QByteArray::fromHex("007f80ff");
    // 248 is already a multiple of four, and 248 + 7 = 255 is the largest count one length byte
    // holds; 248 / 4 = 62 gives the length character.
    QTest::newRow("largest payload: 248 bytes, length byte 255")
        << QByteArray("CT") << QByteArray(248, 'y') << QByteArray("aa")
        << (QByteArray("\xff" "CT") + char(0x30 + 62) + QByteArray(248, 'y') + "\x72" "aa") << QByteArray(248, 'y');
}

void tst_addinstrumentrequest::wrapsCommands()
{
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, expected);
    // The payload goes by pointer because wrapCommand pads it in place, so both the returned bytes
    // and the payload are checked.
    const QByteArray wrapped = remoteupload::wrapCommand(code, &payload, expected, remoteupload::UPLOAD_FLAG,
                                                         remoteupload::UPLOAD_CONTROL_HIGH,
                                                         remoteupload::UPLOAD_CONTROL_LOW);
    QTEST(wrapped, "wrapped");
    QTEST(payload, "paddedPayload");
    QCOMPARE(quint8(wrapped.at(0)), quint8(wrapped.size()));
}

// Each size, once padded, needs a length above 255; for example, 249 pads to 252, which gives 259.
void tst_addinstrumentrequest::refusesAPayloadTheLengthByteCannotCount_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("249 bytes, padded to 252") << 249;
    QTest::newRow("252 bytes") << 252;
    QTest::newRow("256 bytes: its low 8 bits would count 7") << 256;
}

void tst_addinstrumentrequest::refusesAPayloadTheLengthByteCannotCount()
{
    QFETCH(int, size);
    QByteArray payload(size, 'z');
    const QByteArray wrapped = remoteupload::wrapCommand("CT", &payload, "aa", false, 7, 2);
    QVERIFY(wrapped.isEmpty());
    // A refused payload is left untouched, not padded.
    QCOMPARE(payload, QByteArray(size, 'z'));
}

// The two cases show the control byte as 0x80 for the flag, the high value in the upper four bits
// and the low value in the lower four: true, 7, 2 gives 0xF2 and false, 1, 5 gives 0x15.
void tst_addinstrumentrequest::controlByte()
{
    QByteArray payload;
    QCOMPARE(quint8(remoteupload::wrapCommand("RO", &payload, "ro", true, 7, 2).at(4)), quint8(0xF2));
    QCOMPARE(quint8(remoteupload::wrapCommand("RO", &payload, "ro", false, 1, 5).at(4)), quint8(0x15));
}

// Three 7-byte commands are concatenated in the order prepared, 21 bytes in all; the call-again
// steps between them add nothing.
void tst_addinstrumentrequest::collectsEveryCommandInOrder()
{
    c_Instrument instrument;
    ScriptedHandler handler(&instrument, 3, STEP_FINISHED);
    const remoteupload::Upload upload = remoteupload::runWithoutLink(&handler, 6);
    QVERIFY(upload.ok);
    QCOMPARE(upload.commandCount, 3);
    QCOMPARE(upload.bytes, QByteArray::fromHex("07524f3072726f07524f3072726f07524f3072726f"));
}

void tst_addinstrumentrequest::handlerFinishedAtOnceGivesAnEmptyUpload()
{
    c_Instrument instrument;
    ScriptedHandler handler(&instrument, 0, STEP_FINISHED);
    const remoteupload::Upload upload = remoteupload::runWithoutLink(&handler, 6);
    QVERIFY(upload.ok);
    QCOMPARE(upload.commandCount, 0);
    QVERIFY(upload.bytes.isEmpty());
    // A single call shows the runner stopped at the first STEP_FINISHED without calling again.
    QCOMPARE(handler.calls, 1);
}

void tst_addinstrumentrequest::failingHandlerGivesNoUpload_data()
{
    QTest::addColumn<int>("end");
    QTest::newRow("failed") << int(STEP_FAILED);
    QTest::newRow("start over") << int(STEP_START_OVER);
    QTest::newRow("give up") << int(STEP_GIVE_UP);
    QTest::newRow("not served") << int(STEP_NOT_HANDLED);
}

// Each of the four end results, even after two commands were prepared, must drop the upload and
// give an error text.
void tst_addinstrumentrequest::failingHandlerGivesNoUpload()
{
    QFETCH(int, end);
    c_Instrument instrument;
    ScriptedHandler handler(&instrument, 2, end);
    const remoteupload::Upload upload = remoteupload::runWithoutLink(&handler, 6);
    QVERIFY(!upload.ok);
    QVERIFY(!upload.error.isEmpty());
}

void tst_addinstrumentrequest::deviceTypeWithoutARemoteHandlerFails_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::newRow("unknown") << int(DEVICE_TYPE_UNKNOWN);
    QTest::newRow("factory board") << int(DEVICE_TYPE_FACTORY);
    QTest::newRow("hub") << int(DEVICE_TYPE_HUB);
    QTest::newRow("MRX") << int(DEVICE_TYPE_MRX);
}

void tst_addinstrumentrequest::deviceTypeWithoutARemoteHandlerFails()
{
    QFETCH(int, deviceType);
    // Even a registered handler does not make a family remote.
    registerFamilyHandler(deviceType, FamilyHandlerEntry{[](c_Instrument* instrument) {
        return new ScriptedHandler(instrument, 1, STEP_FINISHED);
    }});
    c_Instrument instrument;
    instrument.deviceType = deviceType;
    const remoteupload::Upload upload = remoteupload::prepare(&instrument, 6);
    // Unregistered before the checks, because a failing QVERIFY returns at once and would leave
    // the handler registered for later tests.
    unregisterFamilyHandler(deviceType);
    QVERIFY(!upload.ok);
    QVERIFY(upload.bytes.isEmpty());
    // The error names the refused device type by its number.
    QVERIFY(upload.error.contains(QString::number(deviceType)));
}

// Row 6 holds every code of rows 2, 4 and 5, with AX only once, at the end.
void tst_addinstrumentrequest::remoteRunSendsTheSerialRunsCommands_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<QStringList>("remoteCodes");
    // The read-backs of a write are left to the hub's next extract.
    QTest::newRow("measurement") << 2 << familytest::split("CZ CT CS SN AX");
    QTest::newRow("diagnostics") << 4 << familytest::split("CJ SL AX");
    QTest::newRow("logging") << 5 << familytest::split("SJ AX");
    QTest::newRow("all") << 6 << familytest::split("CZ CT CS SN SJ CJ SL AX");
}

void tst_addinstrumentrequest::remoteRunSendsTheSerialRunsCommands()
{
    QFETCH(int, request);
    QFETCH(QStringList, remoteCodes);
    registerFamilyHandler(DEVICE_TYPE_TZP,
                          FamilyHandlerEntry{[](c_Instrument* instrument) { return new chTZP(instrument); }});
    // The same edit goes to the serial and the remote record so that both runs start from equal
    // configurations.
    auto change = [](TZPConfiguration& edited) {
        edited.coolingTime = 40000;
        edited.measurementInterval = 1200;
    };
    tzptest::TzpRecord serial(CONNECTION_DIRECT_USB, 158);
    change(serial.edited());
    tevsim::SimTzp sim;
    chTZP serialHandler(&serial.instrument);
    StepDriver driver(&serial.instrument, familyAnswer(sim));
    // The serial run against the simulated instrument records each exchange in driver.sent, which
    // the uploaded commands are compared with below.
    QCOMPARE(driver.run(commstest::requestStep(&serialHandler, request)), int(STEP_FINISHED));

    tzptest::TzpRecord remote(CONNECTION_REMOTE, 158);
    change(remote.edited());
    const remoteupload::Upload upload = remoteupload::prepare(&remote.instrument, request);
    // Unregistered before QVERIFY2 so that a failed check cannot leave chTZP registered.
    unregisterFamilyHandler(DEVICE_TYPE_TZP);
    QVERIFY2(upload.ok, qPrintable(upload.error));

    // unwrap stops at the first malformed command, so a broken upload shows up as missing codes in
    // the next comparison.
    const QList<wrapped::Command> uploaded = wrapped::unwrap(upload.bytes);
    QCOMPARE(wrapped::codesOf(uploaded), remoteCodes);
    // Each uploaded command is the serial run's command of that code, byte
    // for byte, with the control byte of an upload.
    for (const wrapped::Command& command : uploaded) {
        bool found = false;
        // Every serial exchange with the same code must match, so a code sent twice with different
        // payloads fails here.
        for (const commstest::Exchange& sent : driver.sent) {
            if (sent.code != command.code)
                continue;
            found = true;
            QCOMPARE(command.payload, padded(sent.payload));
            QCOMPARE(command.expected, sent.expectedReply);
        }
        QVERIFY2(found, command.code.constData());
        // Every uploaded command carries 0x72, whatever the serial run used.
        QCOMPARE(command.control, quint8(0x72));
    }
}

QTEST_MAIN(tst_addinstrumentrequest)
#include "tst_addinstrumentrequest.moc"
