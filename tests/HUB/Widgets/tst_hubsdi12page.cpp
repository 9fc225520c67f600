// The hub's SDI-12 configuration page and the attached-sensors container,
// offscreen through their forms. The records are filled by the hub's SDI-12
// handler from the simulated module (a supply-voltage channel in slot 0, an
// inbuilt channel in slot 1, then sensor and virtual channels), and the
// requests the pages queue are run by the same handler against it.
#include "../Comms/hubsimloop.h"

#include "Communications/instrumentchannel.h"
#include "Communications/requestobject.h"
#include "HUB/Comms/chhubchannel.h"
#include "HUB/Widgets/w_attachedsensorcontainer.h"
#include "HUB/Widgets/w_attachedsensorintervalwidget.h"
#include "HUB/Widgets/w_hubsdi12configuration.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerconfiguration.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerdeviceiddefinitions.h"
#include "Instruments/SDI12Logger/Widgets/w_sdi12channelsetup.h"
#include "scriptedprompt.h"
#include "simsdi12logger.h"

#include <QComboBox>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QSignalSpy>
#include <QtTest>

using familytest::Queued;
using familytest::takeRequests;
using hubtest::HubRecord;

namespace {

// Slots 0 and 1 (supply voltage and inbuilt) are not listed. Together with these eight, they make
// the ten slots the module holds in these tests.
constexpr int LISTED_CHANNELS = 8; // seven sensor channels and the virtual one

// Bundles a "D005" hub record, the simulated hub and an SDI-12 handler. The handler fills the
// record's read-back configuration and takes its edits from the edited configuration. The firmware
// number decides which always-on controls the container shows.
struct Hub
{
    explicit Hub(int firmware = 240)
        : r("D005", firmware)
        , handler(&r.instrument, chHubChannel::readBackRecord(&r.instrument), chHubChannel::editedRecord(&r.instrument))
    {
    }

    // Runs the whole load against the simulated module and returns the sequence's final result,
    // which is STEP_FINISHED on success.
    int load()
    {
        return hubtest::runSequence(r.instrument, sim, [this](int status, const StepOutputs& o) {
                   return handler.loadConfiguration(status, o.code, o.payload, o.address, o.expectedReply,
                                                    o.packetType, o.timeoutMs, o.acceptWrongReply, o.retries);
               }).result;
    }

    // Runs what the pages queued, as the worker would, and returns it.
    QList<Queued> serveQueued(const std::function<void(bool, int)>& finished)
    {
        // takeRequests empties the instrument's queue, so each call serves only what was queued
        // since the previous call. The requests run one after another, in queue order.
        const QList<Queued> queued = takeRequests(r.instrument);
        for (const Queued& q : queued) {
            const int result = hubtest::runSequence(r.instrument, sim, [this, q](int status, const StepOutputs& o) {
                                   return handler.handleRequest(status, q.request, o.code, o.payload, o.address,
                                                                o.expectedReply, o.packetType, o.timeoutMs,
                                                                o.acceptWrongReply, o.retries);
                               }).result;
            // The page hears the outcome as it would from the worker: done only if the sequence
            // reached STEP_FINISHED.
            finished(result == STEP_FINISHED, q.request);
        }
        return queued;
    }

    SDI12LoggerConfiguration& readBack() { return *chHubChannel::readBackRecord(&r.instrument); }
    SDI12LoggerConfiguration& edited() { return *chHubChannel::editedRecord(&r.instrument); }
    // Returns a copy of the simulated module's record. Take a fresh copy after each save to see
    // what was written.
    tevsim::SimSdi12LoggerRecord module() { return sim.sdi12Module().record(); }

    // r must stay declared before handler, because members are built in declaration order and the
    // handler's constructor uses r.instrument.
    HubRecord r;
    tevsim::SimHubMessages sim;
    chHubChannel handler;
};

// Applies the optional change to the simulated module, loads the hub, then builds and shows the
// page on the read-back and edited records. It calls configurationLoaded just as the end of a real
// load would.
struct Page
{
    // change: the simulated module before the load.
    explicit Page(const std::function<void(tevsim::SimSdi12LoggerRecord&)>& change = nullptr)
    {
        if (change)
            hub.sim.sdi12Module().update(change);
        hub.load();
        page = std::make_unique<w_HubSdi12Configuration>(nullptr, &hub.r.instrument, &hub.readBack(), &hub.edited());
        page->resize(1000, 700);
        page->show();
        page->configurationLoaded();
    }

    QTableWidget* table() { return page->findChild<QTableWidget*>("tbl_ConfiguredChannels"); }
    QPushButton* button(const char* name) { return page->findChild<QPushButton*>(name); }
    QString status() { return page->findChild<QLabel*>("lbl_ChannelConfiguration_Status")->text(); }
    // Collects the column-0 text of every table row, in order.
    QStringList rowTexts()
    {
        QStringList texts;
        for (int row = 0; row < table()->rowCount(); ++row)
            texts << table()->item(row, 0)->text();
        return texts;
    }
    void selectRow(int row) { table()->selectRow(row); }
    // Clicks Save, then runs each request that click queued and reports every outcome to the
    // page's sl_RequestHandled.
    QList<Queued> save()
    {
        button("btn_SaveChannelConfiguration")->click();
        return hub.serveQueued([this](bool ok, int request) { page->sl_RequestHandled(ok, request); });
    }
    // Reads the slot from a fresh copy of the module, so it shows what the last save wrote.
    QByteArray moduleName(int slot) { return hub.module().channels[size_t(slot)].name; }
    int moduleType(int slot) { return hub.module().channels[size_t(slot)].type; }

    // prompt is declared first, so it exists before the page is built and outlives it. Its
    // messages and buttons are the ones used throughout these tests.
    ScriptedPrompt prompt;
    Hub hub;
    std::unique_ptr<w_HubSdi12Configuration> page;
};

// The container is built before any load. load() then checks that the load finished and tells the
// container, and save() reports outcomes to configurationUpdated.
struct Container
{
    explicit Container(int firmware = 240) : hub(firmware)
    {
        container = std::make_unique<AttachedSensorContainer>(&hub.r.instrument, nullptr);
    }

    void load()
    {
        QCOMPARE(hub.load(), int(STEP_FINISHED));
        container->configurationLoaded();
    }

    QComboBox* box(const char* name) { return container->findChild<QComboBox*>(name); }
    QPushButton* button(const char* name) { return container->findChild<QPushButton*>(name); }
    QStackedWidget* stack() { return container->findChild<QStackedWidget*>("stackedWidget"); }
    QList<Queued> save()
    {
        button("btnSave")->click();
        return hub.serveQueued([this](bool ok, int request) { container->configurationUpdated(ok, request); });
    }

    ScriptedPrompt prompt;
    Hub hub;
    std::unique_ptr<AttachedSensorContainer> container;
};

} // namespace

class tst_hubsdi12page : public QObject
{
    Q_OBJECT

private slots:
    // The configuration page.
    void supplyAndInbuiltChannelsAreNotListed();
    void channelWriteKeepsSupplyAndInbuiltInTheirSlots();
    void removedChannelClosesUpWithoutMovingTheUnlisted();
    void unlistedChannelAfterARemovedOneIsWrittenWhole();
    void movesSkipUnlistedChannels();
    void addedVirtualChannelTakesTheHubsScript();
    void configurationModeOnAsksFirst_data();
    void configurationModeOnAsksFirst();
    void duplicateNamesSendNothing();
    void duplicateNamesAfterTheLoadAreShown();
    void powerAndConversionWriteOutcome_data();
    void powerAndConversionWriteOutcome();
    void failedWriteKeepsTheEditsAndSaysSo();
    void undoRestoresTheHubsChannels();
    void progressOfTheChannelWrite();

    // The container.
    void scheduleShownAfterTheLoad_data();
    void scheduleShownAfterTheLoad();
    void nothingToSaveBeforeTheLoad();
    void intervalAndWarmupSavedTogether();
    void unlistedIntervalIsKeptWhenTheWarmupIsSaved();
    void alwaysOnControlsByFirmware_data();
    void alwaysOnControlsByFirmware();
    void updatesAbove6AreNotTheContainers();
    void failedScheduleWriteIsShown();
    void switchButtonTogglesThePages();
    void measurementStatusColours();
    void actionButtonStartsAMeasurement();
    void actionButtonTextAndTip_data();
    void actionButtonTextAndTip();
};

// Row 0 stands for hub slot 2: its user data holds the slot number, and its text is numbered from
// 1. The header counts only the listed rows.
void tst_hubsdi12page::supplyAndInbuiltChannelsAreNotListed()
{
    Page p;
    QCOMPARE(p.table()->rowCount(), LISTED_CHANNELS);
    QCOMPARE(p.table()->horizontalHeaderItem(0)->text(), QString("Configured Channels (8)"));
    QVERIFY(p.table()->item(0, 0)->text().startsWith("1. "));
    QVERIFY(p.table()->item(0, 0)->text().contains("Dielectric_1"));
    QCOMPARE(p.table()->item(0, 0)->data(Qt::UserRole).toInt(), 2);
    for (const QString& row : p.rowTexts()) {
        QVERIFY(!row.contains("Supply Voltage"));
        QVERIFY(!row.contains("Module Temperature"));
    }
    // The working list keeps them where the hub holds them.
    QMutexLocker locker(p.hub.r.instrument.dataMutex());
    const QList<InstrumentChannel*>& working = p.hub.r.instrument.deviceChannels;
    QCOMPARE(int(working.at(0)->type), int(CHANNEL_TYPE_POWER));
    QCOMPARE(int(working.at(1)->type), int(CHANNEL_TYPE_INBUILT));
    QCOMPARE(working.at(2)->name, QString("Dielectric_1"));
    QCOMPARE(working.size(), SDI12_CHANNEL_COUNT);
}

// A round trip through the hub: every channel goes back to its own slot.
void tst_hubsdi12page::channelWriteKeepsSupplyAndInbuiltInTheirSlots()
{
    // Renames the channel in slot 3 directly in the working list, then saves once.
    Page p;
    const tevsim::SimSdi12LoggerRecord before = p.hub.module();
    {
        QMutexLocker locker(p.hub.r.instrument.dataMutex());
        p.hub.r.instrument.deviceChannels.at(3)->name = "EC_1";
    }
    const QList<Queued> queued = p.save();
    QCOMPARE(queued.size(), 1);
    QCOMPARE(queued.first().type, int(REQUEST_TYPE_HUB_SDI12));
    QCOMPARE(queued.first().request, int(SDI12_REQUEST_WRITE_CHANNELS));
    QCOMPARE(queued.first().signal, int(REQUEST_SIGNAL_CONFIGURATION_PAGES));
    const tevsim::SimSdi12LoggerRecord after = p.hub.module();
    // All ten slots are written back. Types, device ids and physical channels stay unchanged, and
    // only the name in slot 3 differs.
    QCOMPARE(after.channelsWritten, QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    for (int slot = 0; slot < 10; ++slot) {
        QCOMPARE(int(after.channels[size_t(slot)].type), int(before.channels[size_t(slot)].type));
        QCOMPARE(after.channels[size_t(slot)].deviceId, before.channels[size_t(slot)].deviceId);
        QCOMPARE(after.channels[size_t(slot)].physicalChannel, before.channels[size_t(slot)].physicalChannel);
        if (slot != 3)
            QCOMPARE(after.channels[size_t(slot)].name, before.channels[size_t(slot)].name);
    }
    QCOMPARE(after.channels[3].name, QByteArray("EC_1"));
    QCOMPARE(p.status(), QString("Channel configuration is up to date."));
    QCOMPARE(p.table()->rowCount(), LISTED_CHANNELS);
    // Table row 1 is slot 3, so the new name appears there after the save.
    QVERIFY(p.table()->item(1, 0)->text().contains("EC_1"));
    QVERIFY(p.page->findChild<QTabWidget*>("tabCtrl_Configuration")->isEnabled());
    QVERIFY(p.prompt.messages.isEmpty());
}

void tst_hubsdi12page::removedChannelClosesUpWithoutMovingTheUnlisted()
{
    Page p;
    p.selectRow(0); // Dielectric_1, slot 2
    p.button("btn_RemoveChannel")->click();
    // Removing Dielectric_1 marks the configuration as modified until Save is pressed.
    QCOMPARE(p.table()->rowCount(), LISTED_CHANNELS - 1);
    QCOMPARE(p.status(),
             QString("Channel configuration has been modified. When you are done with channel configuration, press "
                     "the Save button"));
    p.save();
    QCOMPARE(p.moduleName(0), QByteArray("Supply Voltage"));
    QCOMPARE(p.moduleType(0), int(CHANNEL_TYPE_POWER));
    QCOMPARE(p.moduleName(1), QByteArray("Module Temperature"));
    QCOMPARE(p.moduleType(1), int(CHANNEL_TYPE_INBUILT));
    // After the save, slots 0 and 1 are unchanged and later channels move up one slot: slot 3 goes
    // to slot 2, and slot 9 goes to slot 8.
    QCOMPARE(p.moduleName(2), QByteArray("Electrical Conductivity_1"));
    QCOMPARE(p.moduleName(8), QByteArray("Dew Point"));
}

// The list closes up as on the logger: an inbuilt channel after the removed
// one moves up a slot with everything after it, and goes back whole.
void tst_hubsdi12page::unlistedChannelAfterARemovedOneIsWrittenWhole()
{
    // Slot 5 is made inbuilt before the load, so only seven rows are listed.
    Page p([](tevsim::SimSdi12LoggerRecord& m) {
        m.channels[5].type = CHANNEL_TYPE_INBUILT;
        m.channels[5].name = "Board Humidity";
    });
    QCOMPARE(p.table()->rowCount(), LISTED_CHANNELS - 1);
    p.selectRow(0); // Dielectric_1, slot 2
    p.button("btn_RemoveChannel")->click();
    p.save();
    // After removing slot 2, every later slot moves up by one: slot 4 goes to 3, and the inbuilt
    // channel goes from slot 5 to slot 4. Nine slots are written instead of ten.
    QCOMPARE(p.moduleName(4), QByteArray("Board Humidity"));
    QCOMPARE(p.moduleType(4), int(CHANNEL_TYPE_INBUILT));
    QCOMPARE(p.moduleName(0), QByteArray("Supply Voltage"));
    QCOMPARE(p.moduleName(3), QByteArray("Soil Temperature_1"));
    QCOMPARE(p.hub.module().channelsWritten.size(), 9);
}

void tst_hubsdi12page::movesSkipUnlistedChannels()
{
    Page p;
    // The first listed channel has only unlisted ones above it: it stays.
    p.selectRow(0);
    p.button("btn_MoveConfiguredChannelUp")->click();
    {
        QMutexLocker locker(p.hub.r.instrument.dataMutex());
        const QList<InstrumentChannel*>& working = p.hub.r.instrument.deviceChannels;
        QCOMPARE(int(working.at(0)->type), int(CHANNEL_TYPE_POWER));
        QCOMPARE(int(working.at(1)->type), int(CHANNEL_TYPE_INBUILT));
        QCOMPARE(working.at(2)->name, QString("Dielectric_1"));
    }
    // Down, it changes places with the next listed channel.
    p.selectRow(0);
    p.button("btn_MoveConfiguredChannelDown")->click();
    QVERIFY(p.table()->item(0, 0)->text().contains("Electrical Conductivity_1"));
    QVERIFY(p.table()->item(1, 0)->text().contains("Dielectric_1"));
    // The selection follows the moved channel down to row 1.
    QCOMPARE(p.table()->selectionModel()->selectedRows().value(0).row(), 1);
    p.save();
    // The swap reaches the hub as slots 2 and 3 trading places, while slot 0 keeps the supply
    // channel.
    QCOMPARE(p.moduleName(2), QByteArray("Electrical Conductivity_1"));
    QCOMPARE(p.moduleName(3), QByteArray("Dielectric_1"));
    QCOMPARE(p.moduleType(0), int(CHANNEL_TYPE_POWER));
}

// The hub's second virtual channel is converted by its script 408.
void tst_hubsdi12page::addedVirtualChannelTakesTheHubsScript()
{
    Page p;
    p.button("btn_AddVirtualChannel")->click();
    QCOMPARE(p.table()->rowCount(), LISTED_CHANNELS + 1);
    p.save();
    // The new channel takes slot 10, after the ten existing slots. Its device id is 11, and it is
    // named as the second virtual channel because one is already listed.
    const tevsim::SimSdi12Channel added = p.hub.module().channels[10];
    QCOMPARE(int(added.type), int(SDI12_CATEGORY_VIRTUAL));
    QCOMPARE(added.deviceId, quint16(11));
    QCOMPARE(added.lookupTable, quint16(408));
    QCOMPARE(added.name, QByteArray("Virtual Channel 2"));
}

void tst_hubsdi12page::configurationModeOnAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QList<int>>("requests");
    // Ok queues the configuration-mode request and then request 0. Cancel queues only request 0.
    QTest::newRow("Ok") << int(QMessageBox::Ok) << QList<int>({SDI12_REQUEST_CONFIGURATION_MODE, 0});
    QTest::newRow("Cancel") << int(QMessageBox::Cancel) << QList<int>({0});
}

void tst_hubsdi12page::configurationModeOnAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(QList<int>, requests);
    Page p;
    {
        QMutexLocker locker(p.hub.r.instrument.dataMutex());
        // With configuration mode reported on, Save asks first. The answer is taken from the
        // scripted prompt's button queue.
        p.hub.readBack().configurationModeState = 1;
        p.hub.readBack().requestedConfigurationModeState = 1;
    }
    p.prompt.buttons.enqueue(QMessageBox::StandardButton(answer));
    p.button("btn_SaveChannelConfiguration")->click();
    QCOMPARE(p.prompt.messages.size(), 1);
    QCOMPARE(p.prompt.messages.first().title, QString("SDI Configuration Mode"));
    QList<int> queued;
    for (const Queued& q : takeRequests(p.hub.r.instrument)) {
        QCOMPARE(q.type, int(REQUEST_TYPE_HUB_SDI12));
        queued << q.request;
    }
    QCOMPARE(queued, requests);
    QMutexLocker locker(p.hub.r.instrument.dataMutex());
    // Answering Ok sets the requested mode state to 0. Cancel leaves it at 1.
    QCOMPARE(int(p.hub.readBack().requestedConfigurationModeState), answer == QMessageBox::Ok ? 0 : 1);
}

void tst_hubsdi12page::duplicateNamesSendNothing()
{
    Page p;
    {
        QMutexLocker locker(p.hub.r.instrument.dataMutex());
        // The added spaces still count as a clash with Dielectric_1. Save then queues nothing and
        // shows one prompt.
        p.hub.r.instrument.deviceChannels.at(4)->name = " Dielectric_1 ";
    }
    p.button("btn_SaveChannelConfiguration")->click();
    QVERIFY(takeRequests(p.hub.r.instrument).isEmpty());
    QCOMPARE(p.prompt.messages.size(), 1);
    QCOMPARE(p.prompt.messages.first().title, QString("Duplicate Channel Names"));
}

void tst_hubsdi12page::duplicateNamesAfterTheLoadAreShown()
{
    ScriptedPrompt prompt;
    // Built by hand, without Page, so the spy is attached before configurationLoaded runs.
    Hub hub;
    hub.sim.sdi12Module().update([](tevsim::SimSdi12LoggerRecord& m) { m.channels[3].name = "Dielectric_1"; });
    QCOMPARE(hub.load(), int(STEP_FINISHED));
    w_HubSdi12Configuration page(nullptr, &hub.r.instrument, &hub.readBack(), &hub.edited());
    QSignalSpy tab(&page, &w_HubSdi12Configuration::sig_ChangeMainWindowTab);
    page.configurationLoaded();
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(prompt.messages.first().title, QString("Duplicate Channel Names"));
    QVERIFY(prompt.messages.first().text.endsWith("Please correct duplicate channel names and update configuration."));
    QCOMPARE(tab.size(), 1);
    // A clash found at load switches the main window to tab 2.
    QCOMPARE(tab.first().first().toInt(), 2);
}

void tst_hubsdi12page::powerAndConversionWriteOutcome_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("done") << true << "Admin Options" << "Admin options have been updated OK.";
    QTest::newRow("failed") << false << "Error"
                            << "There was an error while updating admin options. Please check settings and try again.";
}

void tst_hubsdi12page::powerAndConversionWriteOutcome()
{
    QFETCH(bool, ok);
    QFETCH(QString, title);
    QFETCH(QString, text);
    Page p;
    p.selectRow(0);
    p.button("btn_RemoveChannel")->click();
    // The outcome of the power-and-conversions write is given straight to the page; no request
    // runs.
    p.page->sl_RequestHandled(ok, SDI12_REQUEST_WRITE_POWER_AND_CONVERSIONS);
    // QTRY_COMPARE keeps the event loop running while it waits, so a message shown later still
    // counts.
    QTRY_COMPARE(p.prompt.messages.size(), 1);
    QCOMPARE(p.prompt.messages.first().title, title);
    QCOMPARE(p.prompt.messages.first().text, text);
    // Done, the list is the hub's again; failed, the edit stays.
    QCOMPARE(p.table()->rowCount(), ok ? LISTED_CHANNELS : LISTED_CHANNELS - 1);
}

void tst_hubsdi12page::failedWriteKeepsTheEditsAndSaysSo()
{
    Page p;
    // The module answers "DP" with a wrong reply, so the channel write does not finish.
    p.hub.sim.sdi12Module().update([](tevsim::SimSdi12LoggerRecord& m) { m.wrongReplies.insert("DP", "zz"); });
    p.selectRow(0);
    p.button("btn_RemoveChannel")->click();
    p.save();
    QTRY_COMPARE(p.prompt.messages.size(), 1);
    QCOMPARE(p.prompt.messages.first().title, QString("Error"));
    QCOMPARE(p.prompt.messages.first().text,
             QString("Channel configuration has not been updated OK. Please check settings and try again."));
    // The removed row stays removed, and the tab is enabled again for another try.
    QCOMPARE(p.table()->rowCount(), LISTED_CHANNELS - 1);
    QVERIFY(p.page->findChild<QTabWidget*>("tabCtrl_Configuration")->isEnabled());
}

void tst_hubsdi12page::undoRestoresTheHubsChannels()
{
    Page p;
    p.selectRow(0);
    p.button("btn_RemoveChannel")->click();
    // Undo restores the working list from what the hub holds: slot 2 is Dielectric_1 again, and
    // the status is up to date.
    p.button("btn_UndoChannelConfigurationChanges")->click();
    QCOMPARE(p.table()->rowCount(), LISTED_CHANNELS);
    QCOMPARE(p.status(), QString("Channel configuration is up to date."));
    QMutexLocker locker(p.hub.r.instrument.dataMutex());
    QCOMPARE(p.hub.r.instrument.deviceChannels.at(2)->name, QString("Dielectric_1"));
}

void tst_hubsdi12page::progressOfTheChannelWrite()
{
    Page p;
    QObject::connect(&p.hub.handler, &InstrumentHandler::sig_HandleRequestProgressChanged, p.page.get(),
                     &w_HubSdi12Configuration::sl_RequestProgressChanged);
    QList<int> shown;
    auto* bar = p.page->findChild<QProgressBar*>("pBar_ChannelConfigurationUpdate");
    // Records every value the progress bar takes during the save.
    QObject::connect(bar, &QProgressBar::valueChanged, [&shown](int value) { shown << value; });
    p.save();
    QVERIFY(shown.contains(5));
    QVERIFY(shown.contains(40));
    // This progress report is for request 6, and the bar does not take its value.
    p.page->sl_RequestProgressChanged(6, QString(), 77.0);
    QVERIFY(!shown.contains(77));
}

// --- the container ---

void tst_hubsdi12page::scheduleShownAfterTheLoad_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("shown");
    // The combo box shows seconds as minutes: 900 / 60 = 15, 1200 / 60 = 20, 420 / 60 = 7 even
    // when 7 is not offered, and 0 shows "Disabled".
    QTest::newRow("900 s") << 900 << "15";
    QTest::newRow("1200 s") << 1200 << "20";
    QTest::newRow("0 s") << 0 << "Disabled";
    QTest::newRow("420 s, not offered") << 420 << "7";
}

void tst_hubsdi12page::scheduleShownAfterTheLoad()
{
    QFETCH(int, seconds);
    QFETCH(QString, shown);
    Container c;
    c.hub.sim.sdi12Module().update([seconds](tevsim::SimSdi12LoggerRecord& m) {
        m.measurementInterval = quint32(seconds);
        m.warmupSeconds = 30;
        m.alwaysOn = 1;
    });
    // Before the load, the interval box has no selection.
    QCOMPARE(c.box("cboxMeasurementInterval")->currentIndex(), -1);
    c.load();
    QCOMPARE(c.box("cboxMeasurementInterval")->currentText(), shown);
    QCOMPARE(c.box("cboxWarmupTime")->currentText(), QString("30"));
    QVERIFY(c.container->findChild<QCheckBox*>("chk_AlwaysOn")->isChecked());
}

void tst_hubsdi12page::nothingToSaveBeforeTheLoad()
{
    Container c;
    QVERIFY(!c.button("btnSave")->isEnabled());
    c.load();
    QVERIFY(c.button("btnSave")->isEnabled());
}

// "DT" with the power settings the hub reported, then "CO" with 600 s and 30 s.
void tst_hubsdi12page::intervalAndWarmupSavedTogether()
{
    Container c;
    c.load();
    c.box("cboxMeasurementInterval")->setCurrentText("10");
    c.box("cboxWarmupTime")->setCurrentText("30");
    c.container->findChild<QCheckBox*>("chk_AlwaysOn")->setChecked(true);
    c.button("btnSave")->click();
    // The stack is disabled while the write is pending.
    QVERIFY(!c.stack()->isEnabled());
    {
        QMutexLocker locker(c.hub.r.instrument.dataMutex());
        // The edited record keeps the interval in minutes (10) and the warm-up in
        // secondIntervalValue. The power values are copied unchanged from the read-back.
        QCOMPARE(c.hub.edited().measurementInterval, quint32(10));
        QCOMPARE(c.hub.edited().secondIntervalValue, 30);
        QCOMPARE(int(c.hub.edited().alwaysOn), 1);
        QCOMPARE(c.hub.edited().powerValues, c.hub.readBack().powerValues);
    }
    const QList<Queued> queued =
        c.hub.serveQueued([&c](bool ok, int request) { c.container->configurationUpdated(ok, request); });
    QCOMPARE(queued.size(), 1);
    QCOMPARE(queued.first().type, int(REQUEST_TYPE_HUB_SDI12));
    QCOMPARE(queued.first().request, int(HUB_SDI12_REQUEST_WRITE_POWER_AND_INTERVAL));
    const tevsim::SimSdi12LoggerRecord module = c.hub.module();
    // The module receives the interval in seconds: 10 × 60 = 600.
    QCOMPARE(module.measurementInterval, quint32(600));
    QCOMPARE(module.warmupSeconds, quint16(30));
    QCOMPARE(int(module.alwaysOn), 1);
    QCOMPARE(module.powerValues, (std::array<float, 5>{{12.0f, 11.5f, 0.5f, 30.0f, 2.0f}}));
    // configurationUpdated has re-enabled the stack.
    QVERIFY(c.stack()->isEnabled());
    // The write says that it was done.
    QTRY_COMPARE(c.prompt.messages.size(), 1);
    QCOMPARE(c.prompt.messages.first().title, QString("Measurement Schedule"));
    QCOMPARE(c.prompt.messages.first().text, QString("Measurement schedule has been updated OK."));
}

// Only the warm-up is changed: the 7-minute interval goes back as it was.
void tst_hubsdi12page::unlistedIntervalIsKeptWhenTheWarmupIsSaved()
{
    // A 420 s interval shows as 7, and saving only the warm-up writes 420 back unchanged.
    Container c;
    c.hub.sim.sdi12Module().update([](tevsim::SimSdi12LoggerRecord& m) {
        m.measurementInterval = 420;
        m.warmupSeconds = 45;
    });
    c.load();
    QCOMPARE(c.box("cboxWarmupTime")->currentText(), QString("45"));
    c.box("cboxWarmupTime")->setCurrentText("60");
    c.save();
    QCOMPARE(c.hub.module().measurementInterval, quint32(420));
    QCOMPARE(c.hub.module().warmupSeconds, quint16(60));
}

void tst_hubsdi12page::alwaysOnControlsByFirmware_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<bool>("shown");
    // Firmware 239 hides the always-on controls, and 240 shows them.
    QTest::newRow("239") << 239 << false;
    QTest::newRow("240") << 240 << true;
}

void tst_hubsdi12page::alwaysOnControlsByFirmware()
{
    QFETCH(int, firmware);
    QFETCH(bool, shown);
    Container c(firmware);
    c.hub.sim.sdi12Module().update([](tevsim::SimSdi12LoggerRecord& m) { m.alwaysOn = 1; });
    c.load();
    for (const char* name : {"label_47", "label_48"})
        QCOMPARE(c.container->findChild<QLabel*>(name)->isHidden(), !shown);
    QCOMPARE(c.container->findChild<QCheckBox*>("chk_AlwaysOn")->isHidden(), !shown);
    // Hidden or not, the loaded mode goes back.
    c.save();
    // Even with the controls hidden, the always-on value loaded from the module is written back.
    QCOMPARE(int(c.hub.module().alwaysOn), 1);
}

void tst_hubsdi12page::updatesAbove6AreNotTheContainers()
{
    Container c;
    c.load();
    c.button("btnSave")->click();
    // Throws away the queued write, so only the direct calls below act on the container.
    takeRequests(c.hub.r.instrument);
    // An outcome for request 7 leaves the stack disabled. Only the container's own request enables
    // it again.
    c.container->configurationUpdated(true, 7);
    QVERIFY(!c.stack()->isEnabled());
    c.container->configurationUpdated(true, HUB_SDI12_REQUEST_WRITE_POWER_AND_INTERVAL);
    QVERIFY(c.stack()->isEnabled());
}

void tst_hubsdi12page::failedScheduleWriteIsShown()
{
    Container c;
    c.load();
    // The module answers "CO" with a wrong reply, so the schedule write fails.
    c.hub.sim.sdi12Module().update([](tevsim::SimSdi12LoggerRecord& m) { m.wrongReplies.insert("CO", "zz"); });
    c.save();
    // The stack is enabled again even though the write failed.
    QVERIFY(c.stack()->isEnabled());
    QTRY_COMPARE(c.prompt.messages.size(), 1);
    QCOMPARE(c.prompt.messages.first().title, QString("Error"));
    QCOMPARE(c.prompt.messages.first().text,
             QString("Measurement schedule has not been updated OK. Please check settings and try again."));
}

void tst_hubsdi12page::switchButtonTogglesThePages()
{
    Container c;
    QPushButton* toggle = c.button("btnSwitch");
    // The button's text names the page it switches to, and the click also sets an icon.
    QCOMPARE(toggle->text(), QString("Configuration"));
    toggle->click();
    QCOMPARE(c.stack()->currentIndex(), 1);
    QCOMPARE(toggle->text(), QString("Channels"));
    QCOMPARE(toggle->icon().cacheKey() != 0, true);
    toggle->click();
    QCOMPARE(c.stack()->currentIndex(), 0);
    QCOMPARE(toggle->text(), QString("Configuration"));
}

void tst_hubsdi12page::measurementStatusColours()
{
    Container c;
    c.container->sl_measurementProgressUpdated("Measuring", "red", "12:30:00", "#20304050");
    auto* status = c.container->findChild<QLabel*>("labelMeasurementStatus");
    auto* next = c.container->findChild<QLabel*>("labelInstrumentNextMeasurementTime");
    QCOMPARE(status->text(), QString("Measuring"));
    // A colour name gives full alpha.
    QCOMPARE(status->styleSheet(), QString("QLabel {background-color: rgba(255,0,0,255) }"));
    QCOMPARE(next->text(), QString("12:30:00"));
    // "#20304050" is read as #AARRGGBB: alpha 0x20 = 32, red 0x30 = 48, green 0x40 = 64, blue 0x50
    // = 80.
    QCOMPARE(next->styleSheet(), QString("QLabel {background-color: rgba(48,64,80,32) }"));
}

void tst_hubsdi12page::actionButtonStartsAMeasurement()
{
    Container c;
    c.load();
    // The second argument enables the button.
    c.container->sl_UpdateInstrumentActionButton("Measure Now", true);
    QPushButton* action = c.button("buttonInstrumentAction");
    QCOMPARE(action->text(), QString("Measure Now"));
    QVERIFY(action->isEnabled());
    // Empties the queue first, so only the request from the click is counted.
    takeRequests(c.hub.r.instrument);
    action->click();
    const QList<Queued> queued = takeRequests(c.hub.r.instrument);
    QCOMPARE(queued.size(), 1);
    QCOMPARE(queued.first().type, int(REQUEST_TYPE_HUB_SDI12));
    QCOMPARE(queued.first().request, int(SDI12_REQUEST_START_MEASUREMENT));
}

void tst_hubsdi12page::actionButtonTextAndTip_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tip");
    const QString tip = "Manual measurements cannot be run while configuration mode is enabled";
    // The text before ":::" becomes the label and the rest becomes the tool tip. A text with no
    // ":::" is trimmed and clears the tip.
    QTest::newRow("label and tip") << "Start:::" + tip << "Start" << tip;
    QTest::newRow("label alone") << " Start " << "Start" << "";
}

// The data tab's text carries a tip behind ":::": the button shows the
// label alone (a long text would widen the window) and the tip as its tool
// tip.
void tst_hubsdi12page::actionButtonTextAndTip()
{
    QFETCH(QString, asked);
    Container c;
    QPushButton* action = c.button("buttonInstrumentAction");
    // An earlier tip is set first, so the test can show that a text with no tip clears it.
    action->setToolTip("an earlier tip");
    c.container->sl_UpdateInstrumentActionButton(asked, false);
    QTEST(action->text(), "text");
    QTEST(action->toolTip(), "tip");
    // Passing false leaves the button disabled.
    QVERIFY(!action->isEnabled());
}

// QTEST_MAIN runs every private slot of tst_hubsdi12page as a test. The moc include is needed for
// the Q_OBJECT class declared in this file.
QTEST_MAIN(tst_hubsdi12page)
#include "tst_hubsdi12page.moc"
