// The SDI-12 logger in a real instrument window, connected to the simulated
// logger on a pseudo-terminal: the family's row of the window's table, the
// tiles and status texts from live passes, the bus status item, starting a
// measurement, and closing, also in the middle of a configuration write.
#include "../../InstrumentWindow/windowrig.h"
#include "../configurationfileloads.h"
#include "sdi12testsupport.h"

#include "Instruments/SDI12Logger/Comms/chsdi12.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerconfiguration.h"
#include "Communications/instrumentchannel.h"
#include "Communications/unfinishedwrite.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerdeviceiddefinitions.h"
#include "Instruments/SDI12Logger/Comms/sdi12sensor.h"
#include "Instruments/SDI12Logger/Widgets/w_datatabui_sdi12logger.h"
#include "Instruments/SDI12Logger/Widgets/w_sdi12discovery.h"
#include "Instruments/SDI12Logger/Widgets/w_sdi12loggerconfigurationui.h"
#include "Instruments/SDI12Logger/sdi12loggerfamily.h"
#include "Widgets/customstatusbarcontrol.h"
#include "Widgets/wchannel.h"
#include "simsdi12logger.h"

#include <QCheckBox>
#include <QFile>
#include <QLocale>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextBrowser>

using windowtest::WindowRig;
using windowtest::scaled;

namespace {

std::unique_ptr<tevsim::SimInstrument> logger()
{
    tevsim::SimIdentity identity;
    identity.app.modelCode = tevsim::SimSdi12Logger::kModelCode;
    identity.app.firmware = "R1-2-4";
    identity.unitSerial = "SDI00007";
    return std::make_unique<tevsim::SimInstrument>(identity);
}

struct Sdi12Window
{
    tevsim::SimSdi12Logger sdi12{tevsim::SimSdi12Logger::sampleRecord()};
    WindowRig rig{logger()};
    instrumentWindow* window = nullptr;

    explicit Sdi12Window(const std::function<void(tevsim::SimSdi12LoggerRecord&)>& prepare = nullptr,
                         bool administrator = false,
                         const InstrumentWindowTiming& timing = windowtest::fastTiming())
    {
        rig.connection.administrator = administrator;
        registerSdi12LoggerFamily();
        // No configuration cached by an earlier test: the logger matches;
        // nor a write an earlier test cut short, which would be told.
        QFile::remove(sdi12CachePath("SDI00007"));
        QFile::remove(deviceFilePath("SDI00007", ".unfinished"));
        sdi12.update([&prepare](tevsim::SimSdi12LoggerRecord& s) {
            s.statusFlags = SDI12_STATUS_MEASUREMENT_STARTED | SDI12_STATUS_MEASUREMENT_RUNNING;
            s.nextMeasurementWord = 45296;
            if (prepare)
                prepare(s);
        });
        rig.sim.setFamilyPart(&sdi12);
        // At the line's own pace every window's load alone takes a second or
        // more, and nothing these tests check hangs on it.
        rig.sim.setPacing(false);
        window = rig.open(timing);
    }

    w_SDI12LoggerConfigurationUi* page() const
    {
        return rig.child<w_SDI12LoggerConfigurationUi>("w_SDI12LoggerConfigurationUi");
    }
    QString output() const { return rig.child<QTextBrowser>("txt_admin_OutputWindow")->toPlainText(); }
    QString status() const { return rig.child<QLabel>("lbl_ChannelConfiguration_Status")->text(); }

    // The logger has served a few live passes: a write queued before them
    // would have reached it.
    bool waitLivePasses()
    {
        const int asked = sdi12.record().blocksAsked.size();
        return QTest::qWaitFor([&] { return sdi12.record().blocksAsked.size() >= asked + 4; }, scaled(8000));
    }

    bool nothingWritten() const
    {
        const tevsim::SimSdi12LoggerRecord s = sdi12.record();
        return s.writeBrackets.isEmpty() && s.channelsWritten.isEmpty() && s.saves == 0;
    }

    // Connects again, as the user would; true once the new window has
    // compared the logger with the cache.
    bool reconnect()
    {
        if (!rig.reopen())
            return false;
        window = rig.window;
        std::unique_ptr<QSignalSpy> compared;
        return rig.waitCacheCompared<SDI12LoggerConfiguration>(&compared);
    }

    w_datatabui_SDI12Logger* dataTab() const
    {
        return rig.child<w_datatabui_SDI12Logger>("w_datatabui_SDI12Logger");
    }

    QString busText() const
    {
        for (StatusBarItem* item : window->statusBarControl()->items()) {
            if (item->name == "BusStatus")
                return item->added ? item->textLabel->text() : QString();
        }
        return QString();
    }
};

} // namespace

class tst_sdi12window : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void showsTheTilesAndTheStatus();
    void actionButtonStartsAMeasurement();
    void closes();
    void busScanAddsAChannelToTheLogger();
    void closesDuringABusScan();
    void addedChannelsAreNoDifferenceAtTheNextConnection_data();
    void addedChannelsAreNoDifferenceAtTheNextConnection();
    void loadingACutFile_data();
    void loadingACutFile();
    void writesKeepThePowerSettings_data();
    void writesKeepThePowerSettings();
    void closingDuringAWriteClosesTheWrite_data();
    void closingDuringAWriteClosesTheWrite();

private:
    void saveTheSourceLogger();
    QByteArray m_saved; // a configuration the page saved from the source logger
};

void tst_sdi12window::showsTheTilesAndTheStatus()
{
    Sdi12Window t;
    QVERIFY(t.rig.waitMainScreen());
    w_datatabui_SDI12Logger* tab = t.dataTab();
    QVERIFY(tab);
    QVERIFY(t.rig.child<w_SDI12LoggerConfigurationUi>("w_SDI12LoggerConfigurationUi"));
    {
        c_Instrument* instrument = t.window->instrument();
        QMutexLocker locker(instrument->dataMutex());
        QCOMPARE(instrument->channels.size(), 255);
        QCOMPARE(instrument->deviceChannels.size(), 255);
        QVERIFY(instrument->configurationAs<SDI12LoggerConfiguration>());
        QVERIFY(instrument->editedConfigurationAs<SDI12LoggerConfiguration>());
    }
    QTRY_COMPARE_WITH_TIMEOUT(tab->tiles().size(), 8, scaled(5000));
    QCOMPARE(tab->tiles().at(0).second->channelName, QString("Dielectric_1"));
    QCOMPARE(tab->tiles().at(7).second->channelName, QString("Dew Point"));
    QTRY_COMPARE_WITH_TIMEOUT(tab->tiles().at(5).second->value, double(22.6f), scaled(5000));
    QVERIFY(tab->tiles().at(5).second->isValid);
    QTRY_COMPARE_WITH_TIMEOUT(t.rig.child<QLabel>("labelMeasurementStatus")->text(),
                              QString("Measurement Running"), scaled(5000));
    QCOMPARE(t.rig.child<QLabel>("labelInstrumentNextMeasurementTime")->text(), QString("12:34:56"));
    QTRY_COMPARE_WITH_TIMEOUT(t.busText(), QString("SDI-12 Bus: 12.1V, 35mA"), scaled(5000));
    QCOMPARE(t.rig.child<QPushButton>("buttonInstrumentAction")->text(), QString("Start"));
    QVERIFY(t.rig.child<QPushButton>("buttonInstrumentAction")->isEnabled());
    // One block of live values for the eight tiles.
    QVERIFY(t.sdi12.record().blocksAsked.contains(0));
    QVERIFY(!t.sdi12.record().blocksAsked.contains(8));
}

void tst_sdi12window::actionButtonStartsAMeasurement()
{
    Sdi12Window t;
    QVERIFY(t.rig.waitMainScreen());
    QTRY_VERIFY_WITH_TIMEOUT(t.rig.child<QPushButton>("buttonInstrumentAction")->isEnabled(), scaled(5000));
    t.rig.child<QPushButton>("buttonInstrumentAction")->click();
    QTRY_COMPARE_WITH_TIMEOUT(t.sdi12.record().measurementsStarted, 1, scaled(5000));
}

void tst_sdi12window::closes()
{
    Sdi12Window t;
    QVERIFY(t.rig.waitMainScreen());
    t.window->close();
    QVERIFY(t.rig.waitClosed());
    QCOMPARE(t.rig.closedReports, 1);
    QCOMPARE(t.rig.messagesTitled("Warning"), 0);
}

namespace {

// One sensor, at '5'; bus operations finish at the first poll.
void oneSensorAtFive(tevsim::SimSdi12LoggerRecord& s)
{
    s.bus.clear();
    s.bus['5'] = {"13", "DECAGON", "5TE", "410", "S5TE0042", false};
    s.pollsBeforeComplete = 0;
}

// The load leaves configuration mode off; the bus tools turn it on.
bool turnConfigurationModeOn(WindowRig& rig)
{
    auto* tools = rig.child<w_SDI12Discovery>("w_sdi12discovery");
    auto* toggle = tools->findChild<QPushButton*>("btn_SDI12_ToggleConfigurationMode");
    if (!QTest::qWaitFor([&] { return toggle->text() == "SDI Configuration Mode: Enable"; }, scaled(5000)))
        return false;
    toggle->click();
    auto* actions = tools->findChild<QTabWidget*>("tabSDI12ConfigurationActions");
    return QTest::qWaitFor([&] { return actions->isEnabled(); }, scaled(5000));
}

} // namespace

void tst_sdi12window::busScanAddsAChannelToTheLogger()
{
    Sdi12BusPolling polling;
    polling.pauseMs = 0;
    chSDI12::setBusPolling(polling);
    Sdi12Window t(oneSensorAtFive);
    QVERIFY(t.rig.waitMainScreen());
    auto* page = t.rig.child<w_SDI12LoggerConfigurationUi>("w_SDI12LoggerConfigurationUi");
    w_SDI12Discovery* tools = page->busTools();
    QVERIFY(turnConfigurationModeOn(t.rig));
    QCOMPARE(t.sdi12.record().configurationMode, quint8(1));
    c_Instrument* instrument = t.window->instrument();
    sdi12Sensor* inquiry = instrument->configurationAs<SDI12LoggerConfiguration>()->busInquiry();

    // The scan finds the sensor at '5'; Stop ends it there.
    tools->findChild<QPushButton*>("btn_SDI12_BeginScan")->click();
    QTRY_COMPARE_WITH_TIMEOUT(inquiry->deviceCount(), 1, scaled(10000));
    tools->findChild<QPushButton*>("btn_SDI12_StopScan")->click();
    auto* table = tools->findChild<QTableView*>("table_SDI_BusScan");
    QCOMPARE(table->model()->rowCount(), 1);
    QVERIFY(t.sdi12.record().busRequests.contains(QByteArray::fromHex("020135")));

    // Its first two measurements become channels of the working list.
    t.rig.prompt.dialogs.enqueue([](QDialog* dialog) { return sdi12test::addSelectorRows(dialog, {0, 1}); });
    tools->table_BusScan_DoubleClicked(table->model()->index(0, 0));
    {
        QMutexLocker locker(instrument->dataMutex());
        QCOMPARE(instrument->deviceChannels.at(8)->phyChan, quint8('5'));
        QCOMPARE(instrument->deviceChannels.at(9)->resultNumber, quint8('1'));
    }

    // Saving turns configuration mode off (the user agrees) and writes them.
    t.rig.prompt.buttons.enqueue(QMessageBox::Ok);
    page->findChild<QPushButton*>("btn_SaveChannelConfiguration")->click();
    QTRY_COMPARE_WITH_TIMEOUT(t.sdi12.record().channels.at(9).physicalChannel, quint8('5'), scaled(10000));
    QTRY_COMPARE_WITH_TIMEOUT(page->findChild<QLabel*>("lbl_ChannelConfiguration_Status")->text(),
                              QString("Channel configuration is up to date."), scaled(10000));
    const tevsim::SimSdi12LoggerRecord logger = t.sdi12.record();
    QCOMPARE(logger.configurationMode, quint8(0));
    QCOMPARE(logger.channels.at(8).type, quint8(SDI12_CATEGORY_SDI12));
    QCOMPARE(logger.channels.at(8).deviceChannel, quint8('0'));
    QCOMPARE(logger.channels.at(8).resultNumber, quint8('0'));
    QCOMPARE(logger.channels.at(9).resultNumber, quint8('1'));
    QVERIFY(page->findChild<QTabWidget*>("tabCtrl_Configuration")->isEnabled());
    {
        QMutexLocker locker(instrument->dataMutex());
        QCOMPARE(instrument->channels.at(9)->phyChan, quint8('5'));
    }
    QCOMPARE(t.rig.messagesTitled("Error"), 0);
    chSDI12::setBusPolling(Sdi12BusPolling());
    QFile::remove(sdi12CachePath("SDI00007"));
}

void tst_sdi12window::closesDuringABusScan()
{
    Sdi12Window t(oneSensorAtFive);
    QVERIFY(t.rig.waitMainScreen());
    auto* page = t.rig.child<w_SDI12LoggerConfigurationUi>("w_SDI12LoggerConfigurationUi");
    QVERIFY(turnConfigurationModeOn(t.rig));
    page->findChild<QPushButton*>("btn_SDI12_BeginScan")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!t.sdi12.record().busRequests.isEmpty(), scaled(5000));
    t.window->close();
    QVERIFY(t.rig.waitClosed());
    QCOMPARE(t.rig.closedReports, 1);
}

namespace {

// The logger the saved file comes from: the sample with a table object
// besides its virtual channel's script.
void sourceLogger(tevsim::SimSdi12LoggerRecord& s)
{
    s.conversions[263].kind = 1;
    s.conversions[263].points = {{1.0f, 10.0f}, {2.0f, 25.0f}};
}

// The logger a file is loaded into: the sample without its last two
// channels and its conversion objects.
void loadTarget(tevsim::SimSdi12LoggerRecord& s)
{
    s.channels[6] = tevsim::SimSdi12Channel();
    s.channels[7] = tevsim::SimSdi12Channel();
    s.conversions.clear();
}

// What of a logger a configuration load writes, as one text to compare.
QByteArray heldConfiguration(const tevsim::SimSdi12LoggerRecord& s)
{
    QByteArray held;
    for (int i = 0; i < int(s.channels.size()); ++i) {
        const tevsim::SimSdi12Channel& c = s.channels[size_t(i)];
        held += tevsim::SimSdi12Logger::channelRecord(c, i) + c.name + '|' + c.unit + '\n';
    }
    held += cuttest::conversionsText(s.conversions);
    for (qint32 time : s.schedule)
        held += QByteArray::number(time) + ' ';
    return held + QByteArray::number(s.measurementInterval) + ' ' + QByteArray::number(s.alwaysOn) + ' '
           + QByteArray::number(s.dataWithCrc);
}

using namespace cuttest;

} // namespace

void tst_sdi12window::addedChannelsAreNoDifferenceAtTheNextConnection_data()
{
    QTest::addColumn<bool>("fromTheSensorList");
    QTest::newRow("channels of a bus sensor") << true;
    QTest::newRow("a manual channel") << false;
}

// The cache the save leaves holds what the logger reads back (its model
// names among them), so the next connection finds no difference to ask
// about.
void tst_sdi12window::addedChannelsAreNoDifferenceAtTheNextConnection()
{
    QFETCH(bool, fromTheSensorList);
    Sdi12Window t;
    QVERIFY(t.rig.waitTableRows("tbl_ConfiguredChannels", 8));
    if (fromTheSensorList) {
        w_SDI12Discovery* tools = t.page()->busTools();
        {
            QMutexLocker locker(t.window->instrument()->dataMutex());
            t.window->instrument()->configurationAs<SDI12LoggerConfiguration>()->busInquiry()->currentDevice =
                busDevice{1, 1, 0, '5', "13", "DECAGON", "5TE", "410", "S5TE0042"};
        }
        t.rig.prompt.dialogs.enqueue([](QDialog* dialog) { return sdi12test::addSelectorRows(dialog, {0, 1}); });
        QVERIFY(QMetaObject::invokeMethod(tools, "on_btn_SDI_DeviceQuery_ViewAvailableChannels_clicked"));
    } else {
        t.rig.child<QPushButton>("btn_AddManualChannel")->click();
    }
    const int channels = fromTheSensorList ? 10 : 9;
    QCOMPARE(t.rig.child<QTableWidget>("tbl_ConfiguredChannels")->rowCount(), channels);
    t.rig.child<QPushButton>("btn_SaveChannelConfiguration")->click();
    QTRY_COMPARE_WITH_TIMEOUT(t.status(), QString("Channel configuration is up to date."), scaled(20000));
    QCOMPARE(t.sdi12.record().channels.at(8).type, quint8(SDI12_CATEGORY_SDI12));
    QVERIFY(t.reconnect());
    QVERIFY(t.rig.waitTableRows("tbl_ConfiguredChannels", channels));
    QCoreApplication::processEvents();
    QCOMPARE(t.rig.messagesTitled("Error"), 0);
}

void tst_sdi12window::saveTheSourceLogger()
{
    if (!m_saved.isEmpty())
        return;
    Sdi12Window t(sourceLogger, true);
    QVERIFY(t.rig.waitTableRows("tbl_ConfiguredChannels", 8));
    const QString path = testsupport::testHome() + "/saved logger.cfg";
    t.rig.prompt.fileNames.enqueue(path);
    t.rig.child<QPushButton>("btn_admin_SaveCurrentConfiguration")->click();
    QVERIFY2(t.output().endsWith("Configuration file written"), qPrintable(t.output()));
    m_saved = cuttest::readBytes(path);
    QVERIFY(m_saved.contains("-section:endOfFile"));
}

void tst_sdi12window::loadingACutFile_data()
{
    addCutColumns();
    const QByteArray end = "END";
    QTest::newRow("the first 3000 bytes") << false << QByteArray() << 0 << 3000 << int(Refused)
                                          << "of the 8 channels the file declares";
    QTest::newRow("before the options") << false << QByteArray("# section loggerOptions") << 1 << 0 << int(Refused)
                                        << "the \"loggerOptions\" section";
    QTest::newRow("inside a channel") << false << QByteArray("-section:channel") << 5 << 90 << int(Refused)
                                      << "channel 5 lacks";
    QTest::newRow("between the conversion objects") << false << QByteArray("# section conversionObject") << 2 << 0
                                                    << int(Refused) << "1 of the 2 conversion objects the file declares";
    QTest::newRow("inside the closing line") << false << end << 0 << -5 << int(Refused)
                                             << "a closing section that ends the file and counts its";
    QTest::newRow("without its last line ends") << false << end << 0 << -4 << int(Sent) << QString();
    QTest::newRow("whole") << false << end << 0 << 0 << int(Sent) << QString();
    QTest::newRow("earlier form, between the conversion objects")
        << true << QByteArray("# section conversionObject") << 2 << 0 << int(Declined)
        << "Afterwards the SDI-12 Logger will have 8 channels and 1 conversion object; it has 6 and 0 now.";
    QTest::newRow("earlier form, whole, agreed")
        << true << end << 0 << 0 << int(SentWhenAsked)
        << "Afterwards the SDI-12 Logger will have 8 channels and 2 conversion objects; it has 6 and 0 now.";
    QTest::newRow("earlier form, a channel short") << true << QByteArray("# section channel") << 8 << 0
                                                   << int(Refused) << "1 of the 8 channels the file declares";
}

// A configuration file the page saved, cut short, loaded into the
// simulated logger: every cut is refused with what it lacks and sends
// nothing, or is asked about, or sends what the whole file sends: the
// source logger's configuration.
void tst_sdi12window::loadingACutFile()
{
    const CutRow row = fetchCutRow();
    saveTheSourceLogger();
    if (QTest::currentTestFailed())
        return;
    Sdi12Window t(loadTarget, true);
    QVERIFY(t.rig.waitTableRows("tbl_ConfiguredChannels", 6));
    loadCutFile(t, m_saved, row, "btn_admin_LoadConfigurationFromFile_2", "SDI-12 Logger", 6);
    if (QTest::currentTestFailed() || row.outcome == Refused || row.outcome == Declined)
        return;
    tevsim::SimSdi12LoggerRecord source = tevsim::SimSdi12Logger::sampleRecord();
    sourceLogger(source);
    QCOMPARE(heldConfiguration(t.sdi12.record()), heldConfiguration(source));
}

void tst_sdi12window::writesKeepThePowerSettings_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("reportTitle");
    QTest::newRow("logger options") << "btn_SaveLoggerOptions" << "Logger Options";
    QTest::newRow("administrator save") << "btn_AdminConfigurationSave" << "Admin Options";
}

// Both writes that send the power settings send the logger's own back: its
// supply values and always-on mode are as they were afterwards.
void tst_sdi12window::writesKeepThePowerSettings()
{
    QFETCH(QString, button);
    QFETCH(QString, reportTitle);
    const std::array<float, 5> power{{13.5f, 11.0f, 0.25f, 45.0f, 3.5f}};
    Sdi12Window t(
        [&power](tevsim::SimSdi12LoggerRecord& s) {
            s.powerValues = power;
            s.alwaysOn = 1;
        },
        true);
    QVERIFY(t.rig.waitMainScreen());
    auto* page = t.rig.child<w_SDI12LoggerConfigurationUi>("w_SDI12LoggerConfigurationUi");
    QTRY_VERIFY_WITH_TIMEOUT(page->findChild<QCheckBox*>("chk_AlwaysOn")->isChecked(), scaled(5000));
    page->findChild<QPushButton*>(button)->click();
    QTRY_COMPARE_WITH_TIMEOUT(t.rig.messagesTitled(reportTitle), 1, scaled(10000));
    QVERIFY(t.rig.sim.receivedCodes().contains("DT"));
    const tevsim::SimSdi12LoggerRecord logger = t.sdi12.record();
    QVERIFY(logger.powerValues == power);
    QCOMPARE(logger.alwaysOn, quint8(1));
    QCOMPARE(t.rig.messagesTitled("Error"), 0);
    QFile::remove(sdi12CachePath("SDI00007"));
}

void tst_sdi12window::closingDuringAWriteClosesTheWrite_data()
{
    QTest::addColumn<QByteArray>("saveButton");
    QTest::addColumn<QByteArray>("missedCommand");
    QTest::newRow("channel save") << QByteArray("btn_SaveChannelConfiguration") << QByteArray("DJ");
    QTest::newRow("administrator save") << QByteArray("btn_AdminConfigurationSave") << QByteArray("DT");
}

// A close while the logger's configuration is being written asks first;
// "Close Anyway" closes the window within the worker's wind-up limit and
// leaves the logger out of its configuration write (the closing "ZE 1"),
// the rest of the write unsent, and the logger kept as one whose last write
// did not finish.
void tst_sdi12window::closingDuringAWriteClosesTheWrite()
{
    QFETCH(QByteArray, saveButton);
    QFETCH(QByteArray, missedCommand);
    constexpr int windUpMs = 1500;
    InstrumentWindowTiming timing = windowtest::fastTiming();
    // Attempts that outlast the command the logger misses until the close.
    timing.comms.defaultTimeoutMs = scaled(500);
    timing.comms.defaultRetries = 5;
    timing.comms.windUpLimitMs = scaled(windUpMs);
    Sdi12Window t(nullptr, true, timing);
    QVERIFY(t.rig.waitMainScreen());
    auto* page = t.rig.child<w_SDI12LoggerConfigurationUi>("w_SDI12LoggerConfigurationUi");
    QTRY_VERIFY_WITH_TIMEOUT(page->findChild<QTableWidget*>("tbl_ConfiguredChannels")->rowCount() > 0,
                             scaled(5000));
    // A channel added makes the list one to save.
    page->findChild<QPushButton*>("btn_AddManualChannel")->click();
    // The logger misses the command, so the write is still open when the
    // window is closed; it answers again once the worker is being stopped,
    // so the wind-up sees the command through.
    t.rig.missFirst(missedCommand);
    page->findChild<QPushButton*>(QString::fromLatin1(saveButton))->click();
    QTRY_VERIFY_WITH_TIMEOUT(t.rig.sim.isSilent(), scaled(10000));
    QVERIFY(t.sdi12.record().writeBrackets.contains(0));
    t.rig.prompt.buttons.enqueue(QMessageBox::Yes);
    QObject::connect(t.window, &instrumentWindow::sig_workerStopping, t.rig.answerAgain());
    t.window->close();
    QVERIFY(t.rig.waitClosed(2 * windUpMs + 3000));
    QCOMPARE(t.rig.messagesTitled("Closing Connection"), 1);
    QCOMPARE(t.rig.firstTitled("Closing Connection").buttonTexts, QStringList({"Close Anyway", "Keep Writing"}));
    QCOMPARE(t.sdi12.record().writeBrackets, QList<quint8>({0, 1}));
    QCOMPARE(t.sdi12.record().channelWritesClosed, 0);
    QCOMPARE(t.sdi12.record().conversionWritesClosed, 0);
    QCOMPARE(t.rig.closedReports, 1);
    // The write the user cut short is not reported as failed.
    QCOMPARE(t.rig.prompt.messages.size(), 1);
    QVERIFY(lastWriteUnfinished("SDI00007"));
}

QTEST_MAIN(tst_sdi12window)
#include "tst_sdi12window.moc"
