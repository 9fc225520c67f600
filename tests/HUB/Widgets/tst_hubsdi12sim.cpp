// The hub's SDI-12 side end to end: the hub worker on its own thread talks
// through the real serial transport to a simulated hub with the SDI-12
// module, and the attached-sensors container is wired to it as the hub
// window wires it. A sensor found by the bus tools' scan becomes a channel
// of the module; the schedule saved reaches the module with its warm-up. A
// write made while the hub is silent waits for the load that follows, then
// sends the user's edit, and the page shows what the module then holds.
#include "../Comms/hubworkerrig.h"

#include "HUB/Comms/chhubchannel.h"
#include "HUB/Widgets/w_attachedsensorcontainer.h"
#include "HUB/Widgets/w_hubsdi12configuration.h"
#include "Instruments/SDI12Logger/Comms/chsdi12.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerconfiguration.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerdeviceiddefinitions.h"
#include "Instruments/SDI12Logger/Comms/sdi12sensor.h"
#include "Instruments/SDI12Logger/Widgets/w_datatabui_sdi12logger.h"
#include "Instruments/SDI12Logger/Widgets/w_sdi12discovery.h"
#include "scriptedprompt.h"
#include "simsdi12logger.h"
#include "testsupport.h"

#include "../../Instruments/SDI12Logger/sdi12testsupport.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

using hubtest::HubWorkerRig;

namespace {

int scaled(int ms)
{
    return ms * testsupport::timeScale();
}

// Computed once, when the file's statics are initialised, and used as the limit for a whole
// connection, load or held write to end.
const int LOAD_MS = scaled(30000);

// Members are destroyed in reverse order after the destructor body, so the container, with its
// connections to the worker, goes before the prompt and the hub rig.
struct SensorsRig
{
    HubWorkerRig hub;
    ScriptedPrompt prompt;
    std::unique_ptr<AttachedSensorContainer> container;

    // Returns false if the hub rig fails to start or does not connect within LOAD_MS; the
    // container is built only after that, so it never sees an unconnected instrument.
    bool start()
    {
        // Bus polling is process-wide state of chSDI12: a zero pause lets scans run without waits,
        // and the destructor puts the default back for the next test.
        Sdi12BusPolling polling;
        polling.pauseMs = 0;
        chSDI12::setBusPolling(polling);
        // The simulated bus is set before the rig starts, so the very first load sees exactly one
        // sensor, at address '5', which completes its measurement at once.
        hub.hub.sdi12Module().update([](tevsim::SimSdi12LoggerRecord& m) {
            m.bus.clear();
            m.bus['5'] = {"13", "DECAGON", "5TE", "410", "S5TE0042", false};
            m.pollsBeforeComplete = 0;
        });
        if (!hub.start() || !QTest::qWaitFor([this] { return hub.connected(); }, LOAD_MS))
            return false;
        container = std::make_unique<AttachedSensorContainer>(&hub.instrument, nullptr);
        container->resize(1200, 700);
        container->show();
        // The queued connections carry the worker's signals into the test's thread; only requests
        // raised for the configuration pages are passed on, as configurationUpdated.
        QObject::connect(hub.worker->mainMachine(), &HubMainStateMachine::requestHandled, container.get(),
                         [this](int, int request, bool completed, int signal, QString) {
                             if (signal == REQUEST_SIGNAL_CONFIGURATION_PAGES)
                                 container->configurationUpdated(completed, request);
                         }, Qt::QueuedConnection);
        QObject::connect(hub.worker->mainMachine(), &HubMainStateMachine::sig_requestProgressChanged,
                         container.get(), &AttachedSensorContainer::sl_RequestProgressChanged, Qt::QueuedConnection);
        QObject::connect(hub.worker, &HubUsbComms::deviceContinuousValuesUpdated, container.get(),
                         &AttachedSensorContainer::sl_ContinuousUpdated, Qt::QueuedConnection);
        // As the window delivers them after a load: the connection, then the load.
        container->sl_InstrumentConnectionStatusChanged(true);
        container->configurationLoaded();
        return true;
    }

    ~SensorsRig() { chSDI12::setBusPolling(Sdi12BusPolling()); }

    w_SDI12Discovery* tools() { return container->configurationPage()->busTools(); }
    // The record comes back by value, so each call is a snapshot of the module at that moment.
    tevsim::SimSdi12LoggerRecord module() { return hub.hub.sdi12Module().record(); }
};

// False if the toggle never offers to enable the mode within 5 s, or if, after the click, the
// action tabs are not enabled with the module reporting mode 1 within 10 s.
bool turnConfigurationModeOn(SensorsRig& rig)
{
    auto* toggle = rig.tools()->findChild<QPushButton*>("btn_SDI12_ToggleConfigurationMode");
    if (!QTest::qWaitFor([&] { return toggle->text() == "SDI Configuration Mode: Enable"; }, scaled(5000)))
        return false;
    toggle->click();
    auto* actions = rig.tools()->findChild<QTabWidget*>("tabSDI12ConfigurationActions");
    return QTest::qWaitFor([&] { return actions->isEnabled() && rig.module().configurationMode == 1; },
                           scaled(10000));
}

} // namespace

class tst_hubsdi12sim : public QObject
{
    Q_OBJECT

private slots:
    void hubWithTheModuleLoadsItsChannels();
    void hubWithoutTheModuleHasNoSdi12Handler();
    void busScanAddsAChannelToTheModule();
    void scheduleReachesTheModule();
    void writeHeldDuringSilenceShowsWhatTheModuleHolds_data();
    void writeHeldDuringSilenceShowsWhatTheModuleHolds();
};

void tst_hubsdi12sim::hubWithTheModuleLoadsItsChannels()
{
    SensorsRig rig;
    QVERIFY(rig.start());
    {
        // The data mutex is held while reading, because the worker fills the instrument from its
        // own thread.
        QMutexLocker locker(rig.hub.instrument.dataMutex());
        const SDI12LoggerConfiguration* record = chHubChannel::readBackRecord(&rig.hub.instrument);
        QCOMPARE(record->measurementInterval, quint32(15));
        QCOMPARE(rig.hub.instrument.channels.at(0)->name, QString("Supply Voltage"));
        QCOMPARE(rig.hub.instrument.channels.at(9)->name, QString("Dew Point"));
    }
    auto* table = rig.container->findChild<QTableWidget*>("tbl_ConfiguredChannels");
    // Eight rows, though the instrument has at least ten channels (0 to 9 are read above).
    QCOMPARE(table->rowCount(), 8);
    // The live pass reaches the tiles.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.module().blocksAsked.isEmpty(), scaled(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!rig.container->dataTab()->tiles().isEmpty(), scaled(10000));
}

void tst_hubsdi12sim::hubWithoutTheModuleHasNoSdi12Handler()
{
    tevsim::SimHubRecord record = tevsim::SimHubRecord::sampleNetwork();
    // A module list without the SDI-12 module, so the worker must not talk to it at all.
    record.modules = {{1, 0, 0, 0}};
    HubWorkerRig rig(tevsim::SimHub::hubIdentity(), record);
    QVERIFY(rig.start());
    QTRY_VERIFY_WITH_TIMEOUT(rig.connected(), LOAD_MS);
    // A short pause gives the worker time to poll before checking that the module was never asked
    // for blocks.
    QTest::qWait(scaled(300));
    QVERIFY(rig.hub.sdi12Module().record().blocksAsked.isEmpty());
    QMutexLocker locker(rig.instrument.dataMutex());
    QCOMPARE(int(rig.instrument.channels.at(0)->type), int(CHANNEL_TYPE_NONE));
}

void tst_hubsdi12sim::busScanAddsAChannelToTheModule()
{
    SensorsRig rig;
    QVERIFY(rig.start());
    QVERIFY(turnConfigurationModeOn(rig));
    // The bus inquiry lives in the read-back record; its device count rises as the scan finds
    // sensors.
    sdi12Sensor* inquiry = chHubChannel::readBackRecord(&rig.hub.instrument)->busInquiry();

    // The scan finds the sensor at '5'; Stop ends it there.
    rig.tools()->findChild<QPushButton*>("btn_SDI12_BeginScan")->click();
    QTRY_COMPARE_WITH_TIMEOUT(inquiry->deviceCount(), 1, scaled(10000));
    rig.tools()->findChild<QPushButton*>("btn_SDI12_StopScan")->click();
    auto* table = rig.tools()->findChild<QTableView*>("table_SDI_BusScan");
    QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 1, scaled(5000));
    // The module's log of bus requests must hold this exact frame from the scan.
    QVERIFY(rig.module().busRequests.contains(QByteArray::fromHex("020135")));

    // Its first measurement becomes the next channel of the working list.
    rig.prompt.dialogs.enqueue([](QDialog* dialog) { return sdi12test::addSelectorRows(dialog, {0}); });
    rig.tools()->table_BusScan_DoubleClicked(table->model()->index(0, 0));
    {
        QMutexLocker locker(rig.hub.instrument.dataMutex());
        // The new channel is appended to the working list at index 10, after channels 0 to 9 read
        // at load, with the sensor's address as its physical channel.
        QCOMPARE(rig.hub.instrument.deviceChannels.at(10)->phyChan, quint8('5'));
    }

    // Saving turns configuration mode off (the user agrees) and writes it.
    rig.prompt.buttons.enqueue(QMessageBox::Ok);
    rig.container->findChild<QPushButton*>("btn_SaveChannelConfiguration")->click();
    QTRY_COMPARE_WITH_TIMEOUT(rig.module().channels.at(10).physicalChannel, quint8('5'), scaled(15000));
    QTRY_COMPARE_WITH_TIMEOUT(rig.container->findChild<QLabel*>("lbl_ChannelConfiguration_Status")->text(),
                              QString("Channel configuration is up to date."), scaled(15000));
    const tevsim::SimSdi12LoggerRecord module = rig.module();
    QCOMPARE(module.configurationMode, quint8(0));
    QCOMPARE(module.channels.at(10).type, quint8(SDI12_CATEGORY_SDI12));
    QCOMPARE(module.channels.at(10).deviceChannel, quint8('0'));
    // Channels written earlier in the list keep their names and types through the save.
    QCOMPARE(module.channels.at(0).name, QByteArray("Supply Voltage"));
    QCOMPARE(module.channels.at(0).type, quint8(CHANNEL_TYPE_POWER));
    QCOMPARE(module.channels.at(1).type, quint8(CHANNEL_TYPE_INBUILT));
    QCOMPARE(module.channels.at(2).name, QByteArray("Dielectric_1"));
    QVERIFY(module.writeBrackets.isEmpty());
    {
        QMutexLocker locker(rig.hub.instrument.dataMutex());
        QCOMPARE(rig.hub.instrument.channels.at(10)->phyChan, quint8('5'));
    }
    auto* channels = rig.container->findChild<QTableWidget*>("tbl_ConfiguredChannels");
    // The configured-channels table grows from the 8 rows seen at load to 9.
    QCOMPARE(channels->rowCount(), 9);
    // Any message titled "Error" fails the test with its text.
    for (const ScriptedPrompt::Message& message : rig.prompt.messages)
        QVERIFY2(message.title != "Error", qPrintable(message.text));
}

void tst_hubsdi12sim::scheduleReachesTheModule()
{
    SensorsRig rig;
    QVERIFY(rig.start());
    rig.container->findChild<QComboBox*>("cboxWarmupTime")->setCurrentText("30");
    rig.container->findChild<QPushButton*>("btnSave")->click();
    QTRY_COMPARE_WITH_TIMEOUT(rig.module().warmupSeconds, quint16(30), scaled(10000));
    // The interval stays as the module held it; only the warm-up changes.
    QCOMPARE(rig.module().measurementInterval, quint32(900));
    QTRY_VERIFY_WITH_TIMEOUT(rig.container->findChild<QStackedWidget*>("stackedWidget")->isEnabled(), scaled(10000));
    QTRY_COMPARE_WITH_TIMEOUT(rig.prompt.lastMessageText(), QString("Measurement schedule has been updated OK."),
                              scaled(5000));
    // Exactly one message: the save reports success once and nothing else.
    QCOMPARE(rig.prompt.messages.size(), 1);
}

void tst_hubsdi12sim::writeHeldDuringSilenceShowsWhatTheModuleHolds_data()
{
    QTest::addColumn<int>("request");
    // Each row picks the request whose completion the test waits for: the channel write or the
    // power-and-interval write.
    QTest::newRow("channels") << int(SDI12_REQUEST_WRITE_CHANNELS);
    QTest::newRow("measurement schedule") << int(HUB_SDI12_REQUEST_WRITE_POWER_AND_INTERVAL);
}

// The hub falls silent at a poll and the user saves meanwhile: the write
// waits for the load that follows, which the window passes to the pages as
// it does every load. The write sends the user's edit all the same, and once
// it has ended the page shows what the module holds.
void tst_hubsdi12sim::writeHeldDuringSilenceShowsWhatTheModuleHolds()
{
    QFETCH(int, request);
    const bool channels = request == SDI12_REQUEST_WRITE_CHANNELS;
    SensorsRig rig;
    QVERIFY(rig.start());
    AttachedSensorContainer* container = rig.container.get();
    // Loads are passed to the container as the window passes them, so the held write meets a
    // reload before it runs.
    rig.hub.passLoadsTo(container);
    QVERIFY(rig.hub.silentFromTheNextPoll());
    auto* warmup = container->findChild<QComboBox*>("cboxWarmupTime");
    if (channels) {
        {
            QMutexLocker locker(rig.hub.instrument.dataMutex());
            // The edit goes straight into the working list under the data mutex, as the channel
            // page would store it.
            rig.hub.instrument.deviceChannels.at(2)->name = "Moisture_1";
        }
        container->findChild<QPushButton*>("btn_SaveChannelConfiguration")->click();
    } else {
        warmup->setCurrentText("30");
        container->findChild<QPushButton*>("btnSave")->click();
    }
    // Must succeed before the write can end: the hub answers only once the reload starts.
    QVERIFY(rig.hub.answersAgainOnceReloading());
    // Finds the first handled entry for this request and reports whether it completed; false while
    // none has arrived.
    const auto ended = [&rig, request] {
        for (const hubtest::Handled& h : rig.hub.handled) {
            if (h.request == request)
                return h.completed;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(ended(), LOAD_MS);
    // The stacked widget is enabled again once the page is no longer busy with the write.
    QTRY_VERIFY_WITH_TIMEOUT(container->findChild<QStackedWidget*>("stackedWidget")->isEnabled(), scaled(5000));
    if (channels) {
        QCOMPARE(rig.module().channels.at(2).name, QByteArray("Moisture_1"));
        auto* table = container->findChild<QTableWidget*>("tbl_ConfiguredChannels");
        // Row 0 of the table carries channel 2, so the new name shows there after the reload.
        QVERIFY(table->item(0, 0)->text().contains("Moisture_1"));
        return;
    }
    QCOMPARE(rig.module().warmupSeconds, quint16(30));
    // The combo box, refilled from the reload, shows the warm-up the module now holds.
    QCOMPARE(warmup->currentText(), QString("30"));
}

QTEST_MAIN(tst_hubsdi12sim)
#include "tst_hubsdi12sim.moc"
