// Discovery on one USB port: simulated instruments, modems and hubs on
// pseudo-terminals, reached through the serial-port worker.
#include "Communications/deviceconnection.h"
#include "Discovery/discovereddevices.h"
#include "Discovery/discovery_usb.h"
#include "discoverytestsupport.h"
#include "siminstrument.h"
#include "simmodem.h"
#include "testsupport.h"

#include <QtTest>

#include <memory>

using discoverytest::fastTimings;
using testsupport::hex;
using namespace tevsim;

namespace {

// The simulated devices the data rows choose among; the last two are instruments that never answer
// or, as their data row names it, answer with a wrong code.
enum SimKind { INSTRUMENT, MODEM, HUB, SILENT_INSTRUMENT, WRONG_CODE_INSTRUMENT };

// Each kind gives a SimDevice of its own type; any value not listed falls through to a plain
// instrument.
std::unique_ptr<SimDevice> makeSim(SimKind kind)
{
    switch (kind) {
    case MODEM:
        return std::make_unique<SimRadioModem>();
    case HUB:
        return std::make_unique<SimHub>();
    case SILENT_INSTRUMENT: {
        auto instrument = std::make_unique<SimInstrument>();
        instrument->setSilent(true);
        return instrument;
    }
    case WRONG_CODE_INSTRUMENT: {
        auto instrument = std::make_unique<SimInstrument>();
        instrument->answerWithCode("zz", -1, "AB");
        return instrument;
    }
    default:
        return std::make_unique<SimInstrument>();
    }
}

// True when the device heard the program at the instrument speed.
bool heardAtInstrumentSpeed(const SimDevice& device)
{
    // A device running at 57600 shows the probe by receiving frames; at any other speed, bytes
    // sent at 57600 cannot be decoded, so garbled bytes stand for the probe instead.
    return device.baud() == 57600 ? device.receivedCount() > 0 : device.garbledByteCount() > 0;
}

// One USB discovery with the list it fills and what it signalled.
class UsbRun
{
public:
    // By default: vendor 0x0403, product 0x6001, every kind of device probed, and fastTimings.
    UsbRun(const QString& path, quint16 vendorId = 0x0403, int mode = Discovery_USB::PROBE_ALL,
           const DiscoveryTimings& timings = fastTimings())
    {
        SerialPortDescription port{path, vendorId, 0x6001};
        auto* handler = new SerialPortHandler(QString(), new QThread);
        // Kept so the finished slot can read whether the port is still open.
        m_handler = handler;
        worker = std::make_unique<Discovery_USB>(handler, port, new QThread, &list, mode);
        worker->setTimings(timings);
        QObject::connect(worker.get(), &DiscoveryWorker::DiscoveryComplete, &m_context,
                         [this](int size) { listSizes.append(size); }, Qt::QueuedConnection);
        QObject::connect(worker.get(), &Discovery_USB::finished, &m_context,
                         [this] { openStateAtFinish = m_handler->openState(); }, Qt::QueuedConnection);
    }

    bool run(int timeoutMs = 20000) { return discoverytest::runToEnd(worker.get(), timeoutMs, &elapsedMs); }

    // The one record the run listed.
    DeviceConnection* record()
    {
        list.lock();
        // Null unless exactly one record was listed, so a check on the record also checks the
        // count.
        DeviceConnection* connection = list.devices().size() == 1 ? list.devices().first() : nullptr;
        list.unlock();
        return connection;
    }

    discoveredDevices list;
    std::unique_ptr<Discovery_USB> worker;
    QList<int> listSizes;
    int openStateAtFinish = -2;
    qint64 elapsedMs = 0;

private:
    QObject m_context;
    SerialPortHandler* m_handler;
};

} // namespace

class tst_DiscoveryUsb : public QObject
{
    Q_OBJECT

private slots:
    void classifiesWhatAnswersOnThePort_data();
    void classifiesWhatAnswersOnThePort();
    void recordsTheInstrumentsIdentity();
    void findsAnInstrumentThatAnswersOnTheThirdTry();
    void strayFramesDoNotDisturbTheProbe();
    void deviceVanishingMidExchangeEndsTheRun();
    void stopEndsTheProbe();
};

void tst_DiscoveryUsb::classifiesWhatAnswersOnThePort_data()
{
    QTest::addColumn<int>("sim");
    QTest::addColumn<int>("vendorId");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("typeText");
    QTest::addColumn<int>("deviceClass");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("modelCode");
    QTest::addColumn<QString>("addressText");
    QTest::addColumn<bool>("probedAsInstrument");

    // In this mode no instrument probe runs, so an instrument on the port goes unrecognised.
    const int all = Discovery_USB::PROBE_ALL;
    const int console = Discovery_USB::PROBE_MODEMS_AND_HUBS;
    // In each row the device class (2, 1, 4 or 0) and the kind (1 when found, 0 when not) are the
    // raw numbers the record holds; an unknown device reports 115200 and no model or address.
    QTest::newRow("instrument") << int(INSTRUMENT) << 0x0403 << all << "TEV Instrument" << 2 << 1 << 57600 << "0005"
                                << "10203040" << true;
    QTest::newRow("modem") << int(MODEM) << 0x0403 << all << "RF Modem" << 1 << 1 << 115200 << "D001"
                           << "0D0E0A0D" << true;
    QTest::newRow("hub") << int(HUB) << 0x0403 << all << "KWD Hub" << 4 << 1 << 115200 << "D005" << "0B0A0B0E"
                         << true;
    QTest::newRow("silent port") << int(SILENT_INSTRUMENT) << 0x0403 << all << "Unknown device" << 0 << 0 << 115200
                                 << "" << "" << true;
    QTest::newRow("instrument answering with a wrong code")
        << int(WRONG_CODE_INSTRUMENT) << 0x0403 << all << "Unknown device" << 0 << 0 << 115200 << "" << "" << true;
    // Other vendor ids change which probes run: the modem is still found without any probe at
    // 57600, and the instrument goes unfound because nothing asks it at its speed.
    QTest::newRow("modem behind a Cypress bridge") << int(MODEM) << 0x04B4 << all << "RF Modem" << 1 << 1 << 115200
                                                   << "D001" << "0D0E0A0D" << false;
    QTest::newRow("instrument behind a TI bridge") << int(INSTRUMENT) << 0x2047 << all << "Unknown device" << 0 << 0
                                                   << 115200 << "" << "" << false;
    QTest::newRow("console search, instrument") << int(INSTRUMENT) << 0x0403 << console << "Unknown device" << 0 << 0
                                                << 115200 << "" << "" << false;
    QTest::newRow("console search, hub") << int(HUB) << 0x0403 << console << "KWD Hub" << 4 << 1 << 115200 << "D005"
                                         << "0B0A0B0E" << false;
}

void tst_DiscoveryUsb::classifiesWhatAnswersOnThePort()
{
    QFETCH(int, sim);
    QFETCH(int, vendorId);
    QFETCH(int, mode);
    QFETCH(QString, typeText);
    QFETCH(int, deviceClass);
    QFETCH(int, kind);
    QFETCH(int, baud);
    QFETCH(QString, modelCode);
    QFETCH(QString, addressText);
    QFETCH(bool, probedAsInstrument);

    // A fresh simulated device for each row, kept alive until the run has been checked.
    const std::unique_ptr<SimDevice> device = makeSim(SimKind(sim));
    QVERIFY(device->start());
    UsbRun run(device->portPath(), quint16(vendorId), mode);
    QVERIFY(run.run());

    DeviceConnection* record = run.record();
    QVERIFY(record);
    QCOMPARE(record->deviceTypeText, typeText);
    QCOMPARE(record->deviceClass, deviceClass);
    QCOMPARE(record->connectionKind, kind);
    QCOMPARE(record->baudRate, baud);
    QCOMPARE(record->modelCode, modelCode);
    QCOMPARE(record->addressText, addressText);
    // A record counts as found exactly when it has an address.
    QCOMPARE(record->found, !addressText.isEmpty());
    QVERIFY(record->listed);
    QVERIFY(record->discoveryDone);
    QCOMPARE(record->portName, device->portPath());
    QCOMPARE(record->usbVendorId, vendorId);
    // Whether the instrument-speed probe ran, as the row expects.
    QCOMPARE(heardAtInstrumentSpeed(*device), probedAsInstrument);
    // Exactly one listing signal per run, even for an unknown device.
    QCOMPARE(run.listSizes, QList<int>{1});
}

void tst_DiscoveryUsb::recordsTheInstrumentsIdentity()
{
    SimInstrument instrument;
    QVERIFY(instrument.start());
    UsbRun run(instrument.portPath());
    QVERIFY(run.run());

    DeviceConnection* record = run.record();
    QVERIFY(record);
    const SimIdentity identity = instrument.identity();
    QCOMPARE(record->address, identity.com.address);
    QCOMPARE(record->unitSerial, QString::fromLatin1(identity.unitSerial));
    QCOMPARE(record->instrumentName, QString::fromLatin1(identity.name));
    QCOMPARE(record->instrumentComment, QString::fromLatin1(identity.comment));
    // The record's firmware texts carry padding, so they are trimmed before comparing.
    QCOMPARE(record->appFirmware.trimmed(), QString::fromLatin1(identity.app.firmware));
    QCOMPARE(record->comFirmware.trimmed(), QString::fromLatin1(identity.com.firmware));
    // Ten questions and ten answers, matching the ten codes below.
    QCOMPARE(record->messagesReceived, 10);
    QCOMPARE(record->messagesSent, 10);
    // AB and AG are asked twice, the first AG going to the com processor's address, before the six
    // identity questions.
    QCOMPARE(instrument.receivedCodes(),
             QList<QByteArray>({"AB", "AG", "AB", "AG", "AH", "AL", "SF", "SD", "AW", "AY"}));
    // The identity commands go to the processor that answered "AB".
    QCOMPARE(instrument.received().at(3).frame.destination, identity.app.address);
    QCOMPARE(instrument.received().at(1).frame.destination, identity.com.address);

    // Closed before the run said it finished, so the next user can open it.
    QCOMPARE(run.openStateAtFinish, int(SerialPortHandler::PORT_NOT_OPEN));
    // Another program could open the port right after the run.
    QVERIFY(discoverytest::portIsFree(instrument.portPath()));
}

void tst_DiscoveryUsb::findsAnInstrumentThatAnswersOnTheThirdTry()
{
    SimInstrument instrument;
    // The first two AB questions go unanswered.
    instrument.dropReplies(2, "AB");
    QVERIFY(instrument.start());
    UsbRun run(instrument.portPath());
    QVERIFY(run.run());
    QCOMPARE(run.record()->deviceTypeText, QString("TEV Instrument"));
    QVERIFY(run.record()->found);
    // Three AB questions, then the probe moves on to AG.
    QCOMPARE(instrument.receivedCodes().mid(0, 4), QList<QByteArray>({"AB", "AB", "AB", "AG"}));
}

void tst_DiscoveryUsb::strayFramesDoNotDisturbTheProbe()
{
    // Frames nobody asked for, of codes whose parsers expect a family record
    // or a longer payload, arrive in the middle of the probe.
    QByteArray strays;
    // Codes in text and in binary form, each framed as a reply with type 2 and a one-byte payload.
    const QList<QByteArray> codes = {"sz", "ds", "ce", "ah", "yb", hex("FF 08"), hex("F2 01"), hex("FE 10"), hex("F1 04")};
    for (const QByteArray& code : codes) {
        SimFrame frame = SimFrame::reply(code, QByteArray("\x01", 1));
        frame.type = 2;
        strays += simcodec::encode(frame);
    }
    SimInstrument instrument;
    QVERIFY(instrument.start());
    QObject context;
    // Queued, so the strays are written from the test thread soon after the AG frame is reported.
    connect(&instrument, &SimDevice::frameReceived, &context, [&instrument, strays](const QByteArray& code) {
        if (code == "AG")
            instrument.sendRaw(strays);
    }, Qt::QueuedConnection);

    UsbRun run(instrument.portPath());
    QVERIFY(run.run());
    DeviceConnection* record = run.record();
    QVERIFY(record);
    QVERIFY(record->found);
    QCOMPARE(record->modelCode, QString("0005"));
    QCOMPARE(record->unitSerial, QString::fromLatin1(instrument.identity().unitSerial));
}

void tst_DiscoveryUsb::deviceVanishingMidExchangeEndsTheRun()
{
    SimInstrument instrument;
    QVERIFY(instrument.start());
    QObject context;
    connect(&instrument, &SimDevice::frameReceived, &context, [&instrument](const QByteArray& code) {
        // Closing the line when AH arrives cuts the exchange after the device has already
        // answered.
        if (code == "AH")
            instrument.closeLine();
    }, Qt::QueuedConnection);

    UsbRun run(instrument.portPath());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(run.run(10000));
    // Far below the 10 s wait: the lost line ends the run rather than letting it run down every
    // retry.
    QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(run.record());
    // The unfinished exchange leaves a record of an unknown device.
    QCOMPARE(run.record()->deviceTypeText, QString("Unknown device"));
    // The port is closed on this path too.
    QCOMPARE(run.openStateAtFinish, int(SerialPortHandler::PORT_NOT_OPEN));
}

void tst_DiscoveryUsb::stopEndsTheProbe()
{
    SimInstrument instrument;
    instrument.setSilent(true);
    QVERIFY(instrument.start());
    DiscoveryTimings slow = fastTimings();
    // With 20 tries at 300 ms, the first probe alone could last about 6 s.
    slow.usbReplyMs = 300;
    slow.firstProbeTries = 20;
    UsbRun run(instrument.portPath(), 0x0403, Discovery_USB::PROBE_ALL, slow);
    // stop() comes from another thread, as from the owner of the discovery.
    QObject context;
    QTimer::singleShot(300, &context, [&run] { run.worker->stop(); });
    QVERIFY(run.run(5000));
    // Ended within 2 s of launch, though the probe had seconds of tries left.
    QVERIFY2(run.elapsedMs < 2000, qPrintable(QString::number(run.elapsedMs)));
    QCOMPARE(run.record()->deviceTypeText, QString("Unknown device"));
    // A stopped probe records an unknown device with no class.
    QCOMPARE(run.record()->deviceClass, int(DEVICE_CLASS_NONE));
}

QTEST_GUILESS_MAIN(tst_DiscoveryUsb)
#include "tst_discoveryusb.moc"
