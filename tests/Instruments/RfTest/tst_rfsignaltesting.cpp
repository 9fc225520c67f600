// The radio signal test window against a simulated radio modem on a
// pseudo-terminal, with an instrument in its range that answers FF 87, FF 86
// and FF 8B with scripted readings: what the window shows, how every test
// ends, and that the window, its threads and its port go away cleanly.
#include "../../Discovery/discoverytestsupport.h"
#include "Communications/deviceconnection.h"
#include "Instruments/RfTest/rfsignaltesting.h"
#include "scriptedprompt.h"
#include "simmodem.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QSerialPort>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

using testsupport::hex;
using namespace tevsim;

Q_DECLARE_METATYPE(QList<tevsim::SimSignalReading>)

namespace {

const QByteArray kAddress = hex("0A 0B 0C 01");
const QByteArray kLinkCode = hex("FF 87");
const QByteArray kLinkStateCode = hex("FF 86");
const QByteArray kSignalTestCode = hex("FF 8B");
// Long enough for every reply of the simulator, short enough to keep the
// failure cases quick; stretched for runs under a sanitizer.
const int kReplyMs = 300 * testsupport::timeScale();
// The longest wait for something that does happen: waits end as soon as it
// does, so only a busy machine ever comes near it.
const int kEndMs = 30000 * testsupport::timeScale();

SimRadioDevice instrumentInRange()
{
    SimRadioDevice device;
    device.address = kAddress;
    device.modelCode = "0005";
    device.name = "Psychrometer one";
    device.unitSerial = "TZP00042";
    return device;
}

RfTestTimings fastTimings()
{
    RfTestTimings timings;
    timings.replyMs = kReplyMs;
    timings.reportPauseMs = 5;
    timings.portSettleMs = 3000 * testsupport::timeScale();
    timings.linkUpLimitMs = 5000 * testsupport::timeScale();
    return timings;
}

QList<SimSignalReading> readings(int count, quint8 remote, quint8 local)
{
    QList<SimSignalReading> script;
    for (int i = 0; i < count; ++i)
        script.append(SimSignalReading{remote, local});
    return script;
}

// One test window as the device chooser opens it: it deletes the window in
// its slot for sig_dialogClosed.
class RfTestRun
{
public:
    explicit RfTestRun(const QString& portPath, const RfTestTimings& timings = fastTimings(),
                       const QString& unitSerial = "TZP00042  ", const QString& addressText = " 0A0B0C01 ")
    {
        connection.portName = portPath;
        connection.connectionKind = CONNECTION_RADIO_MODEM;
        connection.deviceClass = DEVICE_CLASS_INSTRUMENT;
        connection.address = kAddress;
        connection.addressText = addressText;
        connection.unitSerial = unitSerial;
        connection.modelCode = "0005";
        connection.found = true;
        window = new rfSignalTesting(nullptr, &connection, timings);
        QObject::connect(window.data(), &rfSignalTesting::sig_dialogClosed, window.data(),
                         [this](QMainWindow* sender, DeviceConnection* closed) {
                             ++closedCount;
                             closedConnection = closed;
                             delete sender;
                         });
        window->show();
    }
    ~RfTestRun() { delete window.data(); }

    template <typename Widget>
    Widget* child(const char* name) const
    {
        return window ? window->findChild<Widget*>(name) : nullptr;
    }
    QString text(const char* label) const { return child<QLabel>(label)->text(); }
    int received() const { return text("label_PacketsReceived").toInt(); }
    bool showsConnectedPage() const
    {
        return child<QStackedWidget>("stackedWidget")->currentWidget() == child<QWidget>("pageConnected");
    }
    bool waitUntilClosed(int timeoutMs = kEndMs)
    {
        return QTest::qWaitFor([this] { return closedCount > 0; }, timeoutMs);
    }

    ScriptedPrompt prompt;
    DeviceConnection connection;
    QPointer<rfSignalTesting> window;
    int closedCount = 0;
    DeviceConnection* closedConnection = nullptr;
};

int framesWithCode(const SimDevice& device, const QByteArray& code)
{
    return device.receivedCodes().count(code);
}

// The window has shown the last scripted reading: the worker announced it
// before asking for the next, which the modem no longer answers.
bool waitForLastReading(const SimDevice& modem, int scriptedReadings)
{
    if (!QTest::qWaitFor([&] { return framesWithCode(modem, kSignalTestCode) > scriptedReadings; }, kEndMs))
        return false;
    QTest::qWait(20);
    return true;
}

// A code the modem has no command for: it records the frame and answers
// nothing.
const QByteArray kLineMarkerCode = hex("7A 7A");

// The modem has taken in every frame the program wrote before it let go of
// the port. The simulator reads its line in order on a thread of its own,
// which a loaded machine may keep waiting well after the program's last
// write; a frame the test writes behind the program's is recorded only once
// all of them are.
bool modemHasReadTheLine(const SimDevice& modem)
{
    QSerialPort port(modem.portPath());
    port.setBaudRate(modem.baud());
    if (!port.open(QIODevice::ReadWrite))
        return false;
    const int markers = framesWithCode(modem, kLineMarkerCode);
    port.write(simcodec::encode(SimFrame::reply(kLineMarkerCode, QByteArray())));
    // The port stays open at the modem's rate until the marker is read, or
    // the simulator would take it for noise.
    return port.flush()
        && QTest::qWaitFor([&] { return framesWithCode(modem, kLineMarkerCode) > markers; }, kEndMs);
}

// Nothing more reaches the modem once the test has ended.
bool modemHearsNothingMore(const SimDevice& device)
{
    if (!modemHasReadTheLine(device))
        return false;
    const int before = device.receivedCount();
    QTest::qWait(3 * kReplyMs);
    return device.receivedCount() == before;
}

} // namespace

class tst_RfSignalTesting : public QObject
{
    Q_OBJECT

private slots:
    void showsReadingsAndCounts_data();
    void showsReadingsAndCounts();
    void waitsForTheLinkBeforeMeasuring();
    void linkThatNeverComesUpEndsTheTest();
    void silentModemEndsTheTestAfterItsTries();
    void modemVanishingMidTestEndsTheTest();
    void portThatCannotOpenEndsTheTest();
    void closingMidTestStopsTheWorkerFirst_data();
    void closingMidTestStopsTheWorkerFirst();
    void deletingTheWindowMidTestEndsItsThreads();
    void theInstrumentsTextsShowAsWritten_data();
    void theInstrumentsTextsShowAsWritten();
};

// Each row scripts the instrument's readings (remote, local); once they are
// used up the instrument stops answering FF 8B, so the window keeps showing
// the state after the last one.
void tst_RfSignalTesting::showsReadingsAndCounts_data()
{
    QTest::addColumn<QList<SimSignalReading>>("script");
    QTest::addColumn<int>("droppedReplies");
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("received");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("difference");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<int>("localBar");
    QTest::addColumn<int>("remoteBar");

    // Sent: FF 87, one FF 86 and every FF 8B answered or lost. The window
    // reads the count when it shows the reading, by which time the next
    // FF 8B may have gone out.
    QTest::newRow("equal means") << readings(3, 50, 50) << 0 << 5 << 3 << "50" << "50" << ">0<" << "green" << 58
                                 << 58;
    QTest::newRow("remote weaker by 2") << readings(2, 50, 52) << 0 << 4 << 2 << "52" << "50" << "2<" << "green"
                                        << 55 << 58;
    QTest::newRow("local 55, remote 60") << readings(3, 60, 55) << 0 << 5 << 3 << "55" << "60" << ">5" << "orange"
                                         << 50 << 43;
    QTest::newRow("local weaker by 3") << readings(1, 53, 50) << 0 << 3 << 1 << "50" << "53" << ">3" << "orange"
                                       << 58 << 53;
    QTest::newRow("remote weaker by 9") << readings(1, 50, 59) << 0 << 3 << 1 << "59" << "50" << "9<" << "orange"
                                        << 45 << 58;
    QTest::newRow("local weaker by 10") << readings(1, 60, 50) << 0 << 3 << 1 << "50" << "60" << ">10" << "red"
                                        << 58 << 43;
    QTest::newRow("local 70, remote 58") << readings(2, 58, 70) << 0 << 4 << 2 << "70" << "58" << "12<" << "red"
                                         << 29 << 46;
    QTest::newRow("20 fills the bar, 90 empties it")
        << readings(2, 90, 20) << 0 << 4 << 2 << "20" << "90" << ">70" << "red" << 100 << 0;
    QTest::newRow("bars stay within 0..100") << readings(1, 95, 10) << 0 << 3 << 1 << "10" << "95" << ">85" << "red"
                                             << 100 << 0;

    // Five strong readings, then fifteen whose mean is 40.53: only the last
    // fifteen count, rounded to the nearest.
    QList<SimSignalReading> history = readings(5, 50, 99) + readings(14, 50, 40);
    history.append({50, 48});
    QTest::newRow("mean of the last 15, rounded") << history << 0 << 22 << 20 << "41" << "50" << ">9" << "orange" << 70
                                                  << 58;

    // 5 and 120 are out of range, 200 arrives as -56: all three are kept as
    // 100 and weigh on the mean, (50 + 3 x 100) / 4 = 87.5, but are not
    // received.
    const QList<SimSignalReading> outOfRange = {{50, 50}, {50, 5}, {50, 120}, {50, 200}};
    QTest::newRow("local readings outside 6..99") << outOfRange << 0 << 6 << 1 << "88" << "50" << "38<" << "red" << 3
                                                  << 58;
    QTest::newRow("every local reading invalid") << readings(2, 50, 3) << 0 << 4 << 0 << "100" << "50" << "50<"
                                                 << "red" << 0 << 58;
    QTest::newRow("remote reading invalid") << readings(1, 4, 50) << 0 << 3 << 1 << "50" << "100" << ">50" << "red"
                                            << 58 << 0;

    // The first two replies are lost; each lost one is asked for again.
    QTest::newRow("lost replies are sent again") << readings(4, 60, 55) << 2 << 6 << 2 << "55" << "60" << ">5"
                                                 << "orange" << 50 << 43;
}

void tst_RfSignalTesting::showsReadingsAndCounts()
{
    QFETCH(QList<SimSignalReading>, script);
    QFETCH(int, droppedReplies);
    QFETCH(int, sent);
    QFETCH(int, received);

    SimRadioModem modem;
    modem.setRadioDevices({instrumentInRange()});
    modem.setSignalReadings(script, false);
    if (droppedReplies > 0)
        modem.dropReplies(droppedReplies, kSignalTestCode);
    QVERIFY(modem.start());
    RfTestRun run(modem.portPath());

    QVERIFY(waitForLastReading(modem, script.size()));
    const int shownSent = run.text("label_PacketsSent").toInt();
    QVERIFY2(shownSent == sent || shownSent == sent + 1, qPrintable(QString::number(shownSent)));
    QVERIFY(run.showsConnectedPage());
    QCOMPARE(run.text("label_PacketsReceived"), QString::number(received));
    QTEST(run.text("label_LocalRSSI"), "local");
    QTEST(run.text("label_RemoteRSSI"), "remote");
    QTEST(run.text("label_RSSIDifference"), "difference");
    QFETCH(QString, colour);
    QVERIFY2(run.child<QLabel>("label_RSSIDifference")->styleSheet().contains("background-color : " + colour + ";"),
             qPrintable(run.child<QLabel>("label_RSSIDifference")->styleSheet()));
    QTEST(run.child<QProgressBar>("pBarLocalRSSI")->value(), "localBar");
    QTEST(run.child<QProgressBar>("pBarRemoteRSSI")->value(), "remoteBar");
    QCOMPARE(run.text("label_UnitSerialNumber"), QString("TZP00042"));
    QCOMPARE(run.text("label_UnitAddress"), QString("0A0B0C01"));
    QCOMPARE(run.connection.messagesSent, shownSent);
    QCOMPARE(run.connection.baudRate, 115200);
    QCOMPARE(run.connection.deviceTypeText, QString("TEV Instrument"));
    QVERIFY(!run.connection.found);

    run.window->close();
    QVERIFY(run.waitUntilClosed());
    QVERIFY(run.prompt.messages.isEmpty());
    // The simulator's thread may still be reading the program's last frames.
    QTRY_COMPARE_WITH_TIMEOUT(run.connection.messagesSent, modem.receivedCount(), kEndMs);
    QVERIFY(discoverytest::portIsFree(modem.portPath()));
}

void tst_RfSignalTesting::waitsForTheLinkBeforeMeasuring()
{
    SimRadioModem modem;
    modem.setRadioDevices({instrumentInRange()});
    modem.setLinkDownPolls(4);
    modem.setSignalReadings(readings(2, 60, 55), false);
    QVERIFY(modem.start());
    RfTestRun run(modem.portPath());

    QVERIFY(!run.showsConnectedPage());
    QCOMPARE(run.text("label_ConnectionMessage"), QString("Please wait, connecting to:\r\n\r\n 0A0B0C01 "));
    QVERIFY(waitForLastReading(modem, 2));
    QVERIFY(run.showsConnectedPage());
    QCOMPARE(run.received(), 2);
    QVERIFY(run.text("label_PacketsSent") == "8" || run.text("label_PacketsSent") == "9");
    // Connect, poll until the fifth answer says "TRUE", then measure.
    const QList<QByteArray> codes = modem.receivedCodes();
    QCOMPARE(codes.mid(0, 6), QList<QByteArray>({kLinkCode, kLinkStateCode, kLinkStateCode, kLinkStateCode,
                                                  kLinkStateCode, kLinkStateCode}));
    QCOMPARE(codes.at(6), kSignalTestCode);
    for (const SimReceived& frame : modem.received()) {
        QCOMPARE(frame.frame.destination, kAddress);
        QCOMPARE(int(frame.frame.type), 0);
    }
}

void tst_RfSignalTesting::linkThatNeverComesUpEndsTheTest()
{
    SimRadioModem modem;
    modem.setRadioDevices({instrumentInRange()});
    modem.setLinkDownPolls(-1);
    QVERIFY(modem.start());
    RfTestTimings timings = fastTimings();
    timings.linkUpLimitMs = 300;
    QElapsedTimer clock;
    clock.start();
    RfTestRun run(modem.portPath(), timings);

    QVERIFY(run.waitUntilClosed());
    QVERIFY(clock.elapsed() < 3000 * testsupport::timeScale());
    QCOMPARE(run.closedCount, 1);
    QCOMPARE(run.closedConnection, &run.connection);
    QVERIFY(!run.window);
    QCOMPARE(run.prompt.messages.size(), 1);
    QCOMPARE(run.prompt.messages.first().title, QString("RSSI Signal Strength Test"));
    QVERIFY2(run.prompt.lastMessageText().contains("did not come up"), qPrintable(run.prompt.lastMessageText()));
    QVERIFY(framesWithCode(modem, kLinkStateCode) > 1);
    QCOMPARE(framesWithCode(modem, kSignalTestCode), 0);
    QVERIFY(modemHearsNothingMore(modem));
    QVERIFY(discoverytest::portIsFree(modem.portPath()));
}

void tst_RfSignalTesting::silentModemEndsTheTestAfterItsTries()
{
    SimRadioModem modem;
    modem.setRadioDevices({instrumentInRange()});
    modem.setSilent(true);
    QVERIFY(modem.start());
    RfTestTimings timings = fastTimings();
    timings.connectTries = 3;
    RfTestRun run(modem.portPath(), timings);

    QVERIFY(run.waitUntilClosed());
    QCOMPARE(modem.receivedCodes(), QList<QByteArray>({kLinkCode, kLinkCode, kLinkCode}));
    QVERIFY2(run.prompt.lastMessageText().contains("No reply from the device 0A0B0C01"),
             qPrintable(run.prompt.lastMessageText()));
    QCOMPARE(run.connection.messagesSent, 3);
    QVERIFY(discoverytest::portIsFree(modem.portPath()));
}

void tst_RfSignalTesting::modemVanishingMidTestEndsTheTest()
{
    SimRadioModem modem;
    modem.setRadioDevices({instrumentInRange()});
    modem.setSignalReadings(readings(1, 60, 55), true);
    // The line goes as the fourth reading is asked for.
    modem.onFrame(kSignalTestCode, [&modem] { modem.closeLine(); }, 4);
    QVERIFY(modem.start());
    RfTestRun run(modem.portPath());

    QVERIFY(run.waitUntilClosed());
    QCOMPARE(framesWithCode(modem, kSignalTestCode), 4);
    QCOMPARE(run.prompt.messages.size(), 1);
    QVERIFY2(run.prompt.lastMessageText().contains("can no longer be reached"),
             qPrintable(run.prompt.lastMessageText()));
}

void tst_RfSignalTesting::portThatCannotOpenEndsTheTest()
{
    RfTestRun run(testsupport::testHome() + "/no-such-port");

    QVERIFY(run.waitUntilClosed());
    QVERIFY2(run.prompt.lastMessageText().contains("could not be opened"), qPrintable(run.prompt.lastMessageText()));
    QCOMPARE(run.connection.messagesSent, 0);
}

void tst_RfSignalTesting::closingMidTestStopsTheWorkerFirst_data()
{
    QTest::addColumn<bool>("linkUp");
    QTest::newRow("while connecting") << false;
    QTest::newRow("while measuring") << true;
}

void tst_RfSignalTesting::closingMidTestStopsTheWorkerFirst()
{
    QFETCH(bool, linkUp);
    SimRadioModem modem;
    modem.setRadioDevices({instrumentInRange()});
    modem.setLinkDownPolls(linkUp ? 0 : -1);
    modem.setSignalReadings(readings(1, 60, 55), true);
    QVERIFY(modem.start());
    RfTestTimings timings = fastTimings();
    timings.linkUpLimitMs = 60000;
    RfTestRun run(modem.portPath(), timings);
    if (linkUp)
        QTRY_VERIFY_WITH_TIMEOUT(run.received() >= 2, kEndMs);
    else
        QTRY_VERIFY_WITH_TIMEOUT(framesWithCode(modem, kLinkStateCode) >= 3, kEndMs);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(!run.window->close());
    // The window stays until the worker has finished.
    QVERIFY(run.window);
    QVERIFY(run.window->isVisible());
    QCOMPARE(run.closedCount, 0);
    QVERIFY(run.waitUntilClosed());
    QVERIFY(clock.elapsed() < 2000 * testsupport::timeScale());
    QCOMPARE(run.closedCount, 1);
    QVERIFY(!run.window);
    QVERIFY(run.prompt.messages.isEmpty());
    QVERIFY(modemHearsNothingMore(modem));
    QVERIFY(discoverytest::portIsFree(modem.portPath()));
    QCOMPARE(run.closedCount, 1);
}

void tst_RfSignalTesting::deletingTheWindowMidTestEndsItsThreads()
{
    SimRadioModem modem;
    modem.setRadioDevices({instrumentInRange()});
    modem.setSignalReadings(readings(1, 60, 55), true);
    QVERIFY(modem.start());
    auto run = std::make_unique<RfTestRun>(modem.portPath());
    QTRY_VERIFY_WITH_TIMEOUT(run->received() >= 2, kEndMs);

    delete run->window.data();
    QCOMPARE(run->closedCount, 0);
    QVERIFY(modemHearsNothingMore(modem));
    QVERIFY(discoverytest::portIsFree(modem.portPath()));
    run.reset();
    // Whatever the threads left queued finds nothing deleted.
    QTest::qWait(50);
}

void tst_RfSignalTesting::theInstrumentsTextsShowAsWritten_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("address");
    QTest::newRow("an image as the serial") << R"(<img src="/dev/zero">)" << "0A0B0C01";
    QTest::newRow("bold as the address") << "TZP00042" << "<b>x</b>";
}

// The window names the instrument by the serial and the address that the
// radio network reported.
void tst_RfSignalTesting::theInstrumentsTextsShowAsWritten()
{
    QFETCH(QString, serial);
    QFETCH(QString, address);
    RfTestRun run(testsupport::testHome() + "/no-such-port", fastTimings(), serial, address);
    const QList<QPair<const char*, QString>> shown = {{"label_UnitSerialNumber", serial},
                                                      {"label_UnitAddress", address},
                                                      {"label_ConnectionMessage",
                                                       "Please wait, connecting to:\r\n\r\n" + address}};
    for (const auto& expected : shown) {
        auto* label = run.child<QLabel>(expected.first);
        QCOMPARE(label->text(), expected.second);
        QVERIFY2(testsupport::drawsTextAsIs(label), expected.first);
    }
    QVERIFY(run.waitUntilClosed());
}

QTEST_MAIN(tst_RfSignalTesting)
#include "tst_rfsignaltesting.moc"
