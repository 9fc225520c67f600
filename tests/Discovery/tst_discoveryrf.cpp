// Radio discovery through a simulated modem on a pseudo-terminal: what the
// modem lists becomes device records, and every run ends.
#include "Communications/deviceconnection.h"
#include "Discovery/discovereddevices.h"
#include "Discovery/discovery_rf.h"
#include "Helper/timercontrolhandler.h"
#include "discoverytestsupport.h"
#include "simmodem.h"
#include "testsupport.h"

#include <QtTest>

#include <memory>

using discoverytest::fastTimings;
using testsupport::hex;
using namespace tevsim;

namespace {

// The countdown ticks ten times a second here, so the quiet period of five
// ticks lasts half a second.
constexpr int kTickMs = 100;
// Five ticks of 100 ms: 500 ms.
constexpr int kQuietMs = 5 * kTickMs;
// A run limit long enough for the listings to be answered on a busy machine.
constexpr int kRunLimitMs = 3000;
// How late a run may end before it counts as not ending by itself.
constexpr int kLateEndMs = 5000;
// Handed to the discovery and read back from the modem to show the search command carried it.
constexpr int kSearchNumber = 4321;

// The addresses 0A0B0C01, 0A0B0C02 and 0B0B0B01 fix the order the list keeps, whatever order the
// modem lists them in.
const SimRadioDevice kPsychrometer = radioDevice(hex("0A 0B 0C 01"), "0005", "Psychrometer one", "TZP00042");
const SimRadioDevice kSapFlowMeter = radioDevice(hex("0A 0B 0C 02"), "0002", "Sap flow two", "KLV00007");
// The hub also carries serial bytes and a hub id, which come back as the serial text "00001234"
// and the name suffix "hub Id: 2A".
const SimRadioDevice kHub = radioDevice(hex("0B 0B 0B 01"), "D005", "North hub", hex("00 00 12 34"), 0x2A);

// One radio discovery with the list it fills and when it signalled.
class RfRun
{
public:
    // The handler and both threads are created here and handed to the discovery; the list and the
    // timer handler it is given are members, built before this body runs.
    explicit RfRun(const QString& path, const DiscoveryTimings& timings = fastTimings())
    {
        auto* handler = new SerialPortHandler(QString(), new QThread);
        worker = std::make_unique<Discovery_RF>(handler, path, new QThread, m_timers.handler(), kSearchNumber,
                                                &list);
        worker->setTimings(timings);
        // Started before launch, so every time recorded below counts from construction, a little
        // before the run starts.
        m_clock.start();
        QObject::connect(worker.get(), &DiscoveryWorker::DiscoveryComplete, &m_context,
                         [this](int size) {
                             listSizes.append(size);
                             // Each listing signal overwrites this, leaving the time of the last
                             // one.
                             lastListedAtMs = m_clock.elapsed();
                         },
                         Qt::QueuedConnection);
        QObject::connect(worker.get(), &Discovery_RF::finished, &m_context,
                         [this] { finishedAtMs = m_clock.elapsed(); }, Qt::QueuedConnection);
    }

    // False when finished did not arrive within timeoutMs; elapsedMs is set either way.
    bool run(int timeoutMs = 20000) { return discoverytest::runToEnd(worker.get(), timeoutMs, &elapsedMs); }

    // A copy of the record pointers, taken under the list's lock.
    QList<DeviceConnection*> records()
    {
        list.lock();
        const QList<DeviceConnection*> records = list.devices();
        list.unlock();
        return records;
    }

private:
    // Declared first, so it exists before the constructor body hands its handler to the worker,
    // and it is destroyed after the worker that holds that handler.
    TimerControlThread m_timers{nullptr, kTickMs};

public:
    // Declared before worker, so the worker, which keeps this list's address, is destroyed first.
    discoveredDevices list;
    std::unique_ptr<Discovery_RF> worker;
    QList<int> listSizes;
    // Stays -1 until the matching signal is delivered.
    qint64 lastListedAtMs = -1;
    qint64 finishedAtMs = -1;
    qint64 elapsedMs = 0;

private:
    QElapsedTimer m_clock;
    // Declared last and so destroyed first, cutting the connections whose lambdas capture this
    // before the fields they write go away.
    QObject m_context;
};

// Counts the frames of one code that the modem received about one device, matched by the address
// text at the start of the payload.
int questionsAbout(const SimRadioModem& modem, const QByteArray& code, const QByteArray& addressText)
{
    int count = 0;
    for (const SimReceived& received : modem.received()) {
        if (received.frame.code == code && received.frame.payload.startsWith(addressText))
            ++count;
    }
    return count;
}

} // namespace

class tst_DiscoveryRf : public QObject
{
    Q_OBJECT

private slots:
    void listsTheInstrumentsAndHubsInRange();
    void asksAgainWhileTheModemAnswersBlanks();
    void handlesAnAddressListedTwiceOnce();
    void endsAQuietPeriodAfterTheLastListing();
    void modemThatKeepsSearchingEndsAtTheTimeLimit();
    void modemThatKeepsListingEndsAtTheTimeLimit();
    void silentModemEndsTheRun();
    void stopEndsTheRun();
    void portThatCannotBeOpenedIsReportedWithTheReason();
};

void tst_DiscoveryRf::listsTheInstrumentsAndHubsInRange()
{
    SimRadioModem modem;
    SimRadioDevice unknownModel = radioDevice(hex("0C 00 00 01"), "ZZZZ", "Something else", "XX000001");
    // Four devices in range, one of them with the model code ZZZZ, which the test expects to be
    // left out of the list.
    modem.setRadioDevices({kPsychrometer, kHub, unknownModel, kSapFlowMeter});
    QVERIFY(modem.start());
    RfRun run(modem.portPath());
    QVERIFY(run.run());

    const QList<DeviceConnection*> records = run.records();
    QCOMPARE(records.size(), 3);
    // One DiscoveryComplete per record added, each carrying the list size after that record.
    QCOMPARE(run.listSizes, QList<int>({1, 2, 3}));

    const DeviceConnection* psychrometer = records.at(0);
    QCOMPARE(psychrometer->deviceTypeText, QString("TEV Instrument"));
    QCOMPARE(psychrometer->modelCode, QString("0005"));
    // The name comes back padded with spaces to 28 characters.
    QCOMPARE(psychrometer->instrumentName, QString("Psychrometer one").leftJustified(28));
    QCOMPARE(psychrometer->unitSerial, QString("TZP00042"));
    QCOMPARE(psychrometer->address, kPsychrometer.address);
    QCOMPARE(psychrometer->addressText, QString("0A0B0C01"));

    // The list keeps its records by bus address, not in the order listed.
    QCOMPARE(records.at(1)->modelCode, QString("0002"));
    const DeviceConnection* hub = records.at(2);
    QCOMPARE(hub->deviceTypeText, QString("Hub"));
    QCOMPARE(hub->modelCode, QString("D005"));
    QCOMPARE(hub->instrumentName, QString("North hub, hub Id: 2A"));
    QCOMPARE(hub->unitSerial, QString("00001234"));
    QCOMPARE(hub->addressText, QString("0B0B0B01"));

    for (const DeviceConnection* record : records) {
        QCOMPARE(record->connectionKind, int(CONNECTION_RADIO_MODEM));
        // Hubs reached by radio are recorded with the instrument class as well.
        QCOMPARE(record->deviceClass, int(DEVICE_CLASS_INSTRUMENT));
        QCOMPARE(record->baudRate, 115200);
        QCOMPARE(record->portName, modem.portPath());
        QVERIFY(record->found);
        QVERIFY(record->listed);
    }
    QCOMPARE(modem.lastSearchNumber(), kSearchNumber);
    // Every byte the discovery sent decoded as a frame on the modem's side.
    QVERIFY(modem.garbledByteCount() == 0);
    // The run released the port when it ended.
    QVERIFY(discoverytest::portIsFree(modem.portPath()));
}

void tst_DiscoveryRf::asksAgainWhileTheModemAnswersBlanks()
{
    SimRadioModem modem;
    SimRadioDevice late = kPsychrometer;
    // Two blank answers, so the third question about this device is answered.
    late.blankAnswers = 2;
    SimRadioDevice never = kSapFlowMeter;
    // More blanks than the discovery is willing to ask through, so this device is never recorded.
    never.blankAnswers = 10;
    modem.setRadioDevices({late, never});
    QVERIFY(modem.start());
    RfRun run(modem.portPath());
    QVERIFY(run.run());

    const QList<DeviceConnection*> records = run.records();
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first()->unitSerial, QString("TZP00042"));
    // One question and two repeats, for each of the two codes.
    QCOMPARE(questionsAbout(modem, hex("FF 84"), "0A0B0C01"), 3);
    QCOMPARE(questionsAbout(modem, hex("FF 85"), "0A0B0C01"), 3);
    // Asked once and three more times, then given up.
    QCOMPARE(questionsAbout(modem, hex("FF 84"), "0A0B0C02"), 4);
}

void tst_DiscoveryRf::handlesAnAddressListedTwiceOnce()
{
    SimRadioModem modem;
    modem.setRadioDevices({kPsychrometer, kSapFlowMeter});
    // The psychrometer appears in all three listings and the sap flow meter in two; each must
    // still be asked only once.
    modem.setListings({{kPsychrometer.address}, {kPsychrometer.address, kSapFlowMeter.address},
                       {kSapFlowMeter.address, kPsychrometer.address}});
    QVERIFY(modem.start());
    RfRun run(modem.portPath());
    QVERIFY(run.run());

    QCOMPARE(run.records().size(), 2);
    QCOMPARE(questionsAbout(modem, hex("FF 84"), "0A0B0C01"), 1);
    QCOMPARE(questionsAbout(modem, hex("FF 84"), "0A0B0C02"), 1);
}

void tst_DiscoveryRf::endsAQuietPeriodAfterTheLastListing()
{
    SimRadioModem modem;
    modem.setRadioDevices({kPsychrometer});
    // Two empty listings come before the one device, so the quiet period starts late in the run.
    modem.setListings({{}, {}, {kPsychrometer.address}});
    QVERIFY(modem.start());
    RfRun run(modem.portPath());
    QVERIFY(run.run());

    QCOMPARE(run.records().size(), 1);
    // Time from the last listing signal to the finished signal.
    const qint64 quietMs = run.finishedAtMs - run.lastListedAtMs;
    // The upper bounds only tell an ended run from an endless one: a loaded
    // machine (or the thread sanitizer) can delay the end by seconds.
    QVERIFY2(quietMs >= kQuietMs - 2 * kTickMs && quietMs < kQuietMs + kLateEndMs, qPrintable(QString::number(quietMs)));

    // A modem with nothing in range: the run ends one quiet period after it
    // began.
    SimRadioModem empty;
    // With nothing listed, the quiet period counts from the start, so the whole run lasts about
    // 500 ms: at least 300 and under 5500.
    QVERIFY(empty.start());
    RfRun emptyRun(empty.portPath());
    QVERIFY(emptyRun.run());
    QVERIFY(emptyRun.records().isEmpty());
    QVERIFY2(emptyRun.elapsedMs >= kQuietMs - 2 * kTickMs && emptyRun.elapsedMs < kQuietMs + kLateEndMs,
             qPrintable(QString::number(emptyRun.elapsedMs)));
}

void tst_DiscoveryRf::modemThatKeepsSearchingEndsAtTheTimeLimit()
{
    SimRadioModem modem;
    modem.setRadioDevices({kPsychrometer});
    // -1 keeps the modem answering that it is still searching, so only the run limit can end this
    // run.
    modem.setSearchingAnswers(-1);
    QVERIFY(modem.start());
    DiscoveryTimings timings = fastTimings();
    timings.rfRunLimitMs = kRunLimitMs;
    RfRun run(modem.portPath(), timings);
    // The wait is four late margins past the limit, 23 s in all, so a run that ends late still
    // counts as ended.
    QVERIFY(run.run(kRunLimitMs + 4 * kLateEndMs));
    // The limit is 3000 ms; one tick early is allowed for the countdown's grain and up to 5000 ms
    // late for a loaded machine.
    QVERIFY2(run.finishedAtMs >= kRunLimitMs - kTickMs && run.finishedAtMs < kRunLimitMs + kLateEndMs,
             qPrintable(QString::number(run.finishedAtMs)));
    QVERIFY(run.records().isEmpty());
    // More than five FF 82 questions show the discovery kept polling until the limit.
    QVERIFY(modem.receivedCodes().count(hex("FF 82")) > 5);
}

void tst_DiscoveryRf::modemThatKeepsListingEndsAtTheTimeLimit()
{
    SimRadioModem modem;
    modem.setRadioDevices({kPsychrometer, kHub});
    // The modem never stops listing, so again only the limit ends the run.
    modem.setEndlessListing(true);
    QVERIFY(modem.start());
    DiscoveryTimings timings = fastTimings();
    timings.rfRunLimitMs = kRunLimitMs;
    RfRun run(modem.portPath(), timings);
    QVERIFY(run.run(kRunLimitMs + 4 * kLateEndMs));
    QVERIFY2(run.finishedAtMs >= kRunLimitMs - kTickMs && run.finishedAtMs < kRunLimitMs + kLateEndMs,
             qPrintable(QString::number(run.finishedAtMs)));
    // What was found before the limit stays found.
    QCOMPARE(run.records().size(), 2);
    QVERIFY(modem.receivedCodes().count(hex("FF 83")) > 5);
}

void tst_DiscoveryRf::silentModemEndsTheRun()
{
    SimRadioModem modem;
    // The modem answers nothing at all.
    modem.setSilent(true);
    QVERIFY(modem.start());
    RfRun run(modem.portPath());
    QVERIFY(run.run(10000));
    QVERIFY(run.records().isEmpty());
    const QList<QByteArray> codes = modem.receivedCodes();
    // The first step is tried stepTries times, five with fastTimings, and then the run gives up,
    // so every frame sent has the code FF 80.
    QCOMPARE(codes.size(), fastTimings().stepTries);
    QCOMPARE(codes.count(hex("FF 80")), codes.size());
    // The modem record counts the five sends and no replies.
    QCOMPARE(run.worker->modemRecord().messagesSent, fastTimings().stepTries);
    QCOMPARE(run.worker->modemRecord().messagesReceived, 0);
}

void tst_DiscoveryRf::stopEndsTheRun()
{
    SimRadioModem modem;
    // Left alone, this run would last until rfRunLimitMs, 20 s with fastTimings.
    modem.setSearchingAnswers(-1);
    QVERIFY(modem.start());
    RfRun run(modem.portPath());
    QObject context;
    // Fires on the test thread 300 ms in, while runToEnd waits in qWaitFor.
    QTimer::singleShot(300, &context, [&run] { run.worker->stop(); });
    QVERIFY(run.run(5000));
    // Far below the run limit, so the stop cut the run short.
    QVERIFY2(run.finishedAtMs < 1500, qPrintable(QString::number(run.finishedAtMs)));
    // A stopped run still closes its port.
    QVERIFY(discoverytest::portIsFree(modem.portPath()));
}

// Another program holds the modem's line: the run ends at once, having sent
// nothing, and says why the port would not open, as the port itself says it.
// A run that opened its port reports no failure.
void tst_DiscoveryRf::portThatCannotBeOpenedIsReportedWithTheReason()
{
    SimRadioModem modem;
    modem.setRadioDevices({kPsychrometer});
    QVERIFY(modem.start());
    // holder keeps the line open; the failed second open gives the error text the held run must
    // report.
    QSerialPort holder(modem.portPath());
    QVERIFY(holder.open(QIODevice::ReadWrite));
    QSerialPort second(modem.portPath());
    QVERIFY(!second.open(QIODevice::ReadWrite));

    RfRun held(modem.portPath());
    // The run still signals finished, so the owner is not left waiting.
    QVERIFY(held.run(10000));
    QCOMPARE(held.worker->openFailure(), second.errorString());
    QVERIFY(held.records().isEmpty());
    // Nothing reached the modem.
    QVERIFY(modem.receivedCodes().isEmpty());

    // Once freed, the same line opens and the discovery finds the one device.
    holder.close();
    RfRun free(modem.portPath());
    QVERIFY(free.run());
    QCOMPARE(free.worker->openFailure(), QString());
    QCOMPARE(free.records().size(), 1);
}

QTEST_GUILESS_MAIN(tst_DiscoveryRf)
#include "tst_discoveryrf.moc"
