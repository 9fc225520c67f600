// The factory handler end to end: the communications worker on its own
// thread, the real serial transport and the simulated boards of a unit on
// the bench on a pseudo-terminal. Connection, live values, serial numbers
// and clock, a two-point calibration of the GWN channels, the boards'
// faults, and the wire values under a decimal-comma system locale.
#include "factorytestsupport.h"

#include "../../Communications/workerrig.h"

#include <QtTest>

#include <clocale>
#include <cmath>

using factorytest::FactoryRecord;
using workertest::WorkerRig;
using workertest::scaled;

namespace {

// Set only in the child process that the locale test starts. It tells that test function to run
// its checks instead of starting another child.
const char* const LocaleChildVariable = "TEV_FACTORY_LOCALE_CHILD";
// The last load-progress line of a connection. Tests wait for it to know the load has run through,
// even after an error.
const QString CLOSING = QString("-----------------------------------\r\n");

// Waits for replies that come: long, so a busy machine does not lose them.
FactoryTiming answeredTiming()
{
    FactoryTiming timing;
    timing.replyTimeoutMs = scaled(1000);
    timing.retries = 3;
    timing.calibrationStoreTimeoutMs = scaled(1000);
    timing.wakePauseMs = 20;
    return timing;
}

// Waits for replies that never come: short, the test waits them out.
FactoryTiming silentTiming()
{
    FactoryTiming timing;
    timing.replyTimeoutMs = 30;
    timing.retries = 2;
    timing.wakePauseMs = 5;
    return timing;
}

// The worker of the factory window with a unit on the bench.
struct BenchRig
{
    tevsim::SimFactoryBoard* board = nullptr; // owned by the rig's simulator
    WorkerRig rig;
    // The record is the instrument's edited configuration, with an application board attached, as
    // the window sets it up. Tests touch it only through edit and read, which hold the
    // instrument's data lock.
    deviceConfiguration* record;

    // rig is declared before record, so it is built first and record can take its instrument.
    // makeBoard stores the board pointer before the rig takes the simulator.
    BenchRig() : rig(makeBoard(&board)), record(new deviceConfiguration(&rig.instrument))
    {
        rig.instrument.editedConfiguration = record;
        record->appBoardAttached = true;
    }

    static std::unique_ptr<tevsim::SimInstrument> makeBoard(tevsim::SimFactoryBoard** board)
    {
        auto made = std::make_unique<tevsim::SimFactoryBoard>();
        *board = made.get();
        return made;
    }

    void start(const FactoryTiming& timing = answeredTiming())
    {
        // Registers the factory handler with this timing, and only then starts the worker for the
        // factory device type.
        registerDeviceSetupHandler(timing);
        rig.start(DEVICE_TYPE_FACTORY, workertest::fastTiming());
    }

    bool connect(const FactoryTiming& timing = answeredTiming())
    {
        start(timing);
        return rig.waitConnected();
    }

    // Queues a factory request and waits for its end; whether it was
    // reported completed.
    bool request(int kind) { return rig.runRequest(FACTORY_REQUEST_TYPE, kind, 0, 20000); }

    void edit(const std::function<void(deviceConfiguration&)>& change)
    {
        QMutexLocker locker(rig.instrument.dataMutex());
        change(*record);
    }

    template <typename T>
    T read(const std::function<T(const deviceConfiguration&)>& get)
    {
        QMutexLocker locker(rig.instrument.dataMutex());
        return get(*record);
    }

    void changeBoard(const std::function<void(tevsim::SimFactoryState&)>& change)
    {
        tevsim::SimFactoryState state = board->state();
        change(state);
        board->setState(state);
    }

    // Only the text of each load line is kept, without the number that comes with it.
    QStringList loadLines() const
    {
        QStringList lines;
        for (const auto& line : rig.watcher.loadProgress)
            lines << line.first;
        return lines;
    }

    bool waitLoadLine(const QString& line)
    {
        // Polls until the line appears, since the load runs on the worker's thread.
        return QTest::qWaitFor([this, &line] { return loadLines().contains(line); }, scaled(20000));
    }

    // The payloads of the frames of that code the board received, without
    // the padding to whole words.
    QStringList receivedPayloads(const QByteArray& code) const
    {
        QStringList payloads;
        for (const tevsim::SimReceived& received : board->received()) {
            if (received.frame.code == code)
                payloads << QString::fromLatin1(tevsim::simfield::withoutWordPadding(received.frame.payload));
        }
        return payloads;
    }

    // Polls under the data lock, because the worker updates channel values on its own thread. The
    // exact comparison is used because the test chooses short decimal texts.
    bool waitChannelValue(int channel, float value)
    {
        return QTest::qWaitFor([this, channel, value] {
            return read<bool>([channel, value](const deviceConfiguration& r) {
                return r.gwnChannelValues[size_t(channel)] == value;
            });
        }, scaled(10000));
    }
};

} // namespace

class tst_FactoryBoard : public QObject
{
    Q_OBJECT

private slots:
    void connectsAndReadsBothBoards();
    void liveValuesFollowTheBoards();
    void serialNumbersAndClockAreWritten();
    void twoPointCalibrationIsWrittenAndReadBack();
    void requestThatFailsIsReportedNotCompleted();

    void silentBoardsAreNeverConnected();
    void wrongReplyCodeCountsAsNoReply();
    void channelCountOnTheLine_data();
    void channelCountOnTheLine();
    void calibrationForAnotherChannelChangesNothing();
    void firmwareDecidesTheTemperatureRead_data();
    void firmwareDecidesTheTemperatureRead();
    void boardConfigurationOnTheLine_data();
    void boardConfigurationOnTheLine();

    void wireValuesUnderADecimalCommaSystemLocale();
};

void tst_FactoryBoard::connectsAndReadsBothBoards()
{
    BenchRig t;
    QVERIFY(t.connect());
    const QStringList lines = t.loadLines();
    QVERIFY(lines.contains("COMPLETE: Connection to GCB OK"));
    QVERIFY(lines.contains("COMPLETE: Connection to APP OK"));
    QVERIFY(lines.contains("COMPLETE: Getting GWN Board Calibration Data"));
    QCOMPARE(lines.last(), CLOSING);
    // The first four commands the simulator sees are AB, XA, AB and AH, in that order.
    QCOMPARE(t.rig.sim.receivedCodes().mid(0, 4), (QList<QByteArray>{"AB", "XA", "AB", "AH"}));
    QMutexLocker locker(t.rig.instrument.dataMutex());
    QVERIFY(t.record->gcbConnected && t.record->appConnected);
    QCOMPARE(t.record->boardConfiguration, quint16(0x00AF));
    QCOMPARE(t.record->gwnChannelCount, 10);
    QCOMPARE(t.record->switchmodeMaxVoltage, 12.34);
    QCOMPARE(t.record->rfCalibrationValue, 12.0);
    QCOMPARE(t.rig.instrument.information.comSerial, QString("GCB00001"));
    // After a factory connection, the instrument's device type reads as unknown rather than
    // factory.
    QCOMPARE(t.rig.instrument.deviceType, int(DEVICE_TYPE_UNKNOWN));
}

void tst_FactoryBoard::liveValuesFollowTheBoards()
{
    BenchRig t;
    QVERIFY(t.connect());
    // "- -" on channel 2 is no reading, so its live value must become NaN. Channel 5's padded text
    // reads as -3.25.
    t.changeBoard([](tevsim::SimFactoryState& state) {
        state.channelValues[2] = "- -";
        state.channelValues[5] = "  -3.2500";
    });
    // Sets calibration mode, then waits for the changed values to arrive through the live passes.
    t.edit([](deviceConfiguration& r) { r.gwnCalibrationMode = true; });
    QVERIFY(t.waitChannelValue(5, -3.25f));
    // 9.5 is the simulated board's own value for channel 9, which the test leaves unchanged.
    QVERIFY(t.waitChannelValue(9, 9.5f));
    QVERIFY(t.read<bool>([](const deviceConfiguration& r) { return std::isnan(r.gwnChannelValues[2]); }));
    QVERIFY(QTest::qWaitFor([&t] { return t.rig.watcher.continuousUpdates > 0; }, scaled(10000)));
    tevsim::SimStatus status = t.board->status();
    // 4100 millivolts must appear as 4.1 volts in the instrument's information.
    status.batteryMillivolts = 4100;
    t.board->setStatus(status);
    QVERIFY(QTest::qWaitFor([&t] {
        QMutexLocker locker(t.rig.instrument.dataMutex());
        return t.rig.instrument.information.batteryVoltage == 4.1f;
    }, scaled(10000)));
}

void tst_FactoryBoard::serialNumbersAndClockAreWritten()
{
    BenchRig t;
    QVERIFY(t.connect());
    t.edit([](deviceConfiguration& r) {
        r.newGcbSerial = "GCB00077";
        r.newAppSerial = "APP00077";
        r.newUnitSerial = "UNIT0077";
        // The unit serial goes to both boards, and the board's AD text takes it as well.
        r.unitSerialToApp = r.unitSerialToGcb = true;
    });
    QVERIFY(t.request(FACTORY_GCB_SERIAL_WRITE));
    QVERIFY(t.request(FACTORY_APP_SERIAL_WRITE));
    QVERIFY(t.request(FACTORY_UNIT_SERIAL_WRITE));
    const tevsim::SimIdentity identity = t.board->identity();
    QCOMPARE(identity.com.serial, QByteArray("GCB00077"));
    QCOMPARE(identity.app.serial, QByteArray("APP00077"));
    QCOMPARE(identity.unitSerial, QByteArray("UNIT0077"));
    QCOMPARE(identity.adText, QByteArray("UNIT0077"));
    {
        QMutexLocker locker(t.rig.instrument.dataMutex());
        QCOMPARE(t.rig.instrument.information.unitSerial, QString("UNIT0077"));
        QCOMPARE(t.rig.instrument.information.adText, QString("UNIT0077"));
        t.rig.instrument.information.dateTimeToSet = QDateTime(QDate(2031, 5, 6), QTime(7, 8, 9));
    }
    QVERIFY(t.request(FACTORY_DATE_TIME_WRITE));
    // The board's clock keeps running after the write, so it only has to land within thirty
    // seconds of the time set.
    QVERIFY(qAbs(t.board->clock().secsTo(QDateTime(QDate(2031, 5, 6), QTime(7, 8, 9)))) < 30);
    // The time goes as one run of digits: 2031 05 06 07 08, then 00, then the seconds 09.
    QCOMPARE(t.receivedPayloads("AP"), QStringList{"20310506070800" "09"});
    QMutexLocker locker(t.rig.instrument.dataMutex());
    QCOMPARE(t.rig.instrument.information.instrumentClock.date(), QDate(2031, 5, 6));
    QVERIFY(t.rig.watcher.requestLines.contains("COMPLETE: Sending New Date and Time Ok"));
    QVERIFY(t.rig.watcher.requestLines.contains("COMPLETE: Sending APP Serial Number Ok"));
}

// Two points per channel, captured from the live values, fitted, written
// to the board and read back from it.
void tst_FactoryBoard::twoPointCalibrationIsWrittenAndReadBack()
{
    BenchRig t;
    // Five channels, so five TA writes carrying the DE names are expected.
    t.changeBoard([](tevsim::SimFactoryState& state) { state.channelCountText = "0005"; });
    QVERIFY(t.connect());
    // Starting calibration puts the simulated board into its calibrating state.
    QVERIFY(t.request(FACTORY_GWN_CALIBRATION_START));
    QVERIFY(t.board->state().calibrating);
    t.edit([](deviceConfiguration& r) { r.gwnCalibrationMode = true; });
    for (int point = 0; point < 2; ++point) {
        // Channel i reads 1 + i at the reference 0 and 3 + 2i at the reference 10.
        t.changeBoard([point](tevsim::SimFactoryState& state) {
            for (int i = 0; i < 5; ++i)
                state.channelValues[size_t(i)] = tevsim::simfield::real(point == 0 ? 1 + i : 3 + 2 * i, 3, 8);
        });
        // Waits for channels 4 and 0 to change, so that each point is captured only after the new
        // values have arrived.
        QVERIFY(t.waitChannelValue(4, point == 0 ? 5.0f : 11.0f));
        QVERIFY(t.waitChannelValue(0, point == 0 ? 1.0f : 3.0f));
        t.edit([point](deviceConfiguration& r) { QVERIFY(r.addCalibrationPoint(point == 0 ? "0" : "10")); });
    }
    t.edit([](deviceConfiguration& r) { r.calculateCalibration(); });
    QVERIFY(t.request(FACTORY_GWN_CALIBRATION_SAVE));
    QCOMPARE(t.receivedPayloads("TA").size(), 5);
    QCOMPARE(t.receivedPayloads("TA").at(1).left(4), QString("DE01"));
    const tevsim::SimFactoryState board = t.board->state();
    QCOMPARE(board.calibrationSaves, 1);
    QMutexLocker locker(t.rig.instrument.dataMutex());
    for (int i = 0; i < 5; ++i) {
        // Channel i rises by 2 + i raw over 10 of reference, so its gain is 10/(2+i) and its
        // offset is -gain(1+i). For channel 0 that is gain 5 and offset -5.
        const float gain = 10.0f / float(2 + i);
        const float offset = -gain * float(1 + i);
        QVERIFY(qAbs(t.record->gwnComputedCalibration[size_t(i)].gain - gain) < 1e-5f);
        // The board's stored values may differ from the fit by up to 0.0005, the third decimal of
        // the text written. The record's board calibration must equal the board's exactly, because
        // it is read back from the board.
        QVERIFY(qAbs(board.gains[size_t(i)] - gain) <= 0.0005f);
        QVERIFY(qAbs(board.offsets[size_t(i)] - offset) <= 0.0005f);
        QCOMPARE(t.record->gwnBoardCalibration[size_t(i)].gain, board.gains[size_t(i)]);
        QCOMPARE(t.record->gwnBoardCalibration[size_t(i)].offset, board.offsets[size_t(i)]);
    }
}

void tst_FactoryBoard::requestThatFailsIsReportedNotCompleted()
{
    BenchRig t;
    QVERIFY(t.connect());
    t.edit([](deviceConfiguration& r) { r.newGcbSerial = "GCB00077"; });
    // The simulated board now refuses serial writes, so the request must be reported as not
    // completed.
    t.changeBoard([](tevsim::SimFactoryState& state) { state.serialWritesTaken = false; });
    QVERIFY(!t.request(FACTORY_GCB_SERIAL_WRITE));
    QVERIFY(t.rig.watcher.requestLines.contains("ERROR: Sending GCB Serial Number Failed"));
    // A value never set is not sent at all.
    const int before = t.board->receivedCount();
    QVERIFY(!t.request(FACTORY_BATTERY_SEND));
    // No XL is sent, because the value for that request was never set.
    QVERIFY(!t.rig.receivedCodesSince(before).contains("XL"));
}

void tst_FactoryBoard::silentBoardsAreNeverConnected()
{
    BenchRig t;
    t.board->setSilent(true);
    t.start(silentTiming());
    // With the board silent, the worker gives up and finishes, and the connection status never
    // reports true.
    QVERIFY(t.rig.waitFinished(scaled(30000)));
    QVERIFY(!t.rig.watcher.connectionStatus.contains(true));
    QVERIFY(t.loadLines().contains("ERROR: Could not get all information from GCB"));
    QVERIFY(t.loadLines().contains("Disconnecting"));
    QVERIFY(!t.read<bool>([](const deviceConfiguration& r) { return r.gcbConnected; }));
}

void tst_FactoryBoard::wrongReplyCodeCountsAsNoReply()
{
    BenchRig t;
    // Replies to OB carry the code "zz". The handler logs an incorrect message, reports no board
    // configuration and skips the channel calibration, yet still counts the APP board connected.
    t.board->answerWithCode("zz", -1, "OB");
    QVERIFY(t.connect(silentTiming()));
    QVERIFY(t.waitLoadLine(CLOSING));
    QVERIFY(t.loadLines().contains("ERROR: Couldn't get GWN Board Configuration"));
    QVERIFY(!t.loadLines().contains("Getting GWN Channel Calibration..."));
    QVERIFY(t.rig.logCountStartingWith("Incorrect Message Received") > 0);
    QVERIFY(t.read<bool>([](const deviceConfiguration& r) { return r.appConnected; }));
}

void tst_FactoryBoard::channelCountOnTheLine_data()
{
    factorytest::addChannelCountRows();
}

void tst_FactoryBoard::channelCountOnTheLine()
{
    QFETCH(QByteArray, count);
    QFETCH(QStringList, reads);
    QFETCH(QString, line);
    BenchRig t;
    t.changeBoard([&count](tevsim::SimFactoryState& state) { state.channelCountText = count; });
    QVERIFY(t.connect());
    // The TB payloads received must match the expected channel names, and there are none for a
    // count that is not a number.
    QCOMPARE(t.receivedPayloads("TB"), reads);
    QVERIFY(t.loadLines().contains(line));
}

void tst_FactoryBoard::calibrationForAnotherChannelChangesNothing()
{
    BenchRig t;
    t.changeBoard([](tevsim::SimFactoryState& state) {
        // Every calibration reply names channel 12, past the ten channels. Although the board
        // holds offsets of 2.5, none is stored and every line stays NaN.
        state.calibrationIndexOverride = 12;
        state.offsets.fill(2.5f);
    });
    QVERIFY(t.connect());
    QCOMPARE(t.receivedPayloads("TB").size(), 10);
    QMutexLocker locker(t.rig.instrument.dataMutex());
    for (const ChannelCalibration& line : t.record->gwnBoardCalibration)
        QVERIFY(std::isnan(line.offset) && std::isnan(line.gain));
}

void tst_FactoryBoard::firmwareDecidesTheTemperatureRead_data()
{
    QTest::addColumn<QByteArray>("firmware");
    QTest::addColumn<bool>("asked");
    // Firmware R2-5-9 gets no XN and R2-6-0 does. Without XN, the temperature calibration value
    // stays NaN.
    QTest::newRow("259") << QByteArray("R2-5-9") << false;
    QTest::newRow("260") << QByteArray("R2-6-0") << true;
}

void tst_FactoryBoard::firmwareDecidesTheTemperatureRead()
{
    QFETCH(QByteArray, firmware);
    QFETCH(bool, asked);
    BenchRig t;
    tevsim::SimIdentity identity = t.board->identity();
    identity.com.firmware = firmware;
    t.board->setIdentity(identity);
    t.changeBoard([](tevsim::SimFactoryState& state) { state.temperatureOffset = -0.75f; });
    QVERIFY(t.connect());
    QCOMPARE(t.rig.sim.receivedCodes().contains("XN"), asked);
    const float read = t.read<float>([](const deviceConfiguration& r) { return r.batteryTemperatureCalibrationValue; });
    QCOMPARE(std::isnan(read), !asked);
    if (asked)
        QCOMPARE(read, -0.75f);
}

void tst_FactoryBoard::boardConfigurationOnTheLine_data()
{
    factorytest::addBoardConfigurationRows();
}

void tst_FactoryBoard::boardConfigurationOnTheLine()
{
    QFETCH(QByteArray, text);
    QFETCH(int, word);
    BenchRig t;
    t.changeBoard([&text](tevsim::SimFactoryState& state) { state.boardConfigurationText = text; });
    QVERIFY(t.connect());
    QCOMPARE(t.read<int>([](const deviceConfiguration& r) { return int(r.boardConfiguration); }), word);
}

// The system locale comes from the environment, so the check runs in a child
// process of this test with LC_ALL set: the board's "1.250" reads as 1.25,
// and the numbers written carry a point, never a comma.
void tst_FactoryBoard::wireValuesUnderADecimalCommaSystemLocale()
{
    // The parent starts only this test in a child with LC_ALL set to de_DE.UTF-8 and the marker
    // variable. It passes or fails on the child's result and shows the child's output on failure.
    if (!qEnvironmentVariableIsSet(LocaleChildVariable)) {
        const testsupport::ChildRun child = testsupport::runTestFunctionInChild(
            "wireValuesUnderADecimalCommaSystemLocale", {{"LC_ALL", "de_DE.UTF-8"}, {LocaleChildVariable, "1"}},
            scaled(120000));
        QVERIFY2(child.passed, child.output.constData());
        return;
    }
    // In the child, both Qt's locale and the C library's numeric locale must use a comma, or the
    // checks below would prove nothing.
    QCOMPARE(QLocale().decimalPoint(), QChar(','));
    // The C library's too: the install script makes the locale.
    QVERIFY2(QByteArray(std::setlocale(LC_NUMERIC, nullptr)).startsWith("de_DE"), std::setlocale(LC_NUMERIC, nullptr));
    BenchRig t;
    // An offset of 1.25 on channel 3, which the connection must read back as 1.25 and not as 1250.
    t.changeBoard([](tevsim::SimFactoryState& state) { state.offsets[3] = 1.25f; });
    QVERIFY(t.connect());
    QCOMPARE(t.receivedPayloads("TB").value(3).left(4), QString("SE03"));
    QCOMPARE(t.read<float>([](const deviceConfiguration& r) { return r.gwnBoardCalibration[3].offset; }), 1.25f);
    t.edit([](deviceConfiguration& r) {
        r.switchmodeMicroampSetting = 12.5;
        r.switchmodeMeasuredVoltage = 3.3;
        r.switchmodeOutputVoltage = 4.75f;
        // Each line is offset 1.25, gain 0.5 and r squared 1, in the order the record's lines
        // take.
        for (ChannelCalibration& line : r.gwnComputedCalibration)
            line = {1.25f, 0.5f, 1.0f};
    });
    for (int kind : {FACTORY_SWITCHMODE_MICROAMPS, FACTORY_SWITCHMODE_SAVE, FACTORY_SWITCHMODE_OUTPUT_VOLTAGE,
                     FACTORY_GWN_CALIBRATION_SAVE})
        QVERIFY(t.request(kind));
    // The switchmode requests send XB, XD and XC, with XD carrying the measured voltage and then
    // the microamp setting. Every field uses a point.
    QCOMPARE(t.receivedPayloads("XB"), QStringList{"000000012.50"});
    QCOMPARE(t.receivedPayloads("XD"), QStringList{"000000003.30000000012.50"});
    QCOMPARE(t.receivedPayloads("XC"), QStringList{"000000004.75PWON"});
    // TA for channel 9 carries the name SE09, then the offset 1.25 and the gain 0.5 in twelve
    // characters each, with three decimals.
    QCOMPARE(t.receivedPayloads("TA").value(9), QString("SE0900000001.25000000000.500"));
    // The board stored the offset, and the record's board calibration read it back unchanged.
    QCOMPARE(t.board->state().offsets[9], 1.25f);
    QCOMPARE(t.read<float>([](const deviceConfiguration& r) { return r.gwnBoardCalibration[9].offset; }), 1.25f);
}

QTEST_GUILESS_MAIN(tst_FactoryBoard)
#include "tst_factoryboard.moc"
