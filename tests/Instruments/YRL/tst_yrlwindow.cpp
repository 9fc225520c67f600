// The weather station in a real instrument window, connected to the
// simulated station on a pseudo-terminal: the family's row of the window's
// table, the tiles and status texts from live passes, the action button in
// and out of configuration mode, and closing, also in the middle of a
// configuration write.
#include "../../InstrumentWindow/windowrig.h"
#include "../configurationfileloads.h"

#include "Helper/globals.h"
#include "Communications/instrumentchannel.h"
#include "Instruments/YRL/Comms/yrlconfiguration.h"
#include "Instruments/YRL/Comms/yrldeviceiddefinitions.h"
#include "Instruments/YRL/Widgets/w_datatabui_yrl.h"
#include "Instruments/YRL/Widgets/w_yrlconfigurationui.h"
#include "Instruments/YRL/yrlfamily.h"
#include "Widgets/wchannel.h"
#include "simyrl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QToolBox>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>


using windowtest::WindowRig;
using windowtest::scaled;

namespace {

std::unique_ptr<tevsim::SimInstrument> station()
{
    tevsim::SimIdentity identity;
    identity.app.modelCode = tevsim::SimYrl::kModelCode;
    identity.app.firmware = "R2-4-1";
    identity.unitSerial = "YRL00007";
    return std::make_unique<tevsim::SimInstrument>(identity);
}

struct YrlWindow
{
    tevsim::SimYrl yrl{tevsim::SimYrl::sampleRecord()};
    WindowRig rig{station()};
    instrumentWindow* window = nullptr;

    explicit YrlWindow(bool administrator = false,
                       const std::function<void(tevsim::SimYrlRecord&)>& prepare = nullptr,
                       const InstrumentWindowTiming& timing = windowtest::fastTiming())
    {
        rig.connection.administrator = administrator;
        registerYrlFamily();
        yrl.update([&prepare](tevsim::SimYrlRecord& s) {
            s.statusFlags = YRL_STATUS_MEASUREMENT_STARTED | YRL_STATUS_MEASUREMENT_RUNNING;
            s.nextMeasurementWord = 45296;
            if (prepare)
                prepare(s);
        });
        rig.sim.setFamilyPart(&yrl);
        // At the line's own pace every window's load alone takes some two
        // seconds, and nothing these tests check hangs on it.
        rig.sim.setPacing(false);
        window = rig.open(timing);
    }

    w_datatabui_YRL* dataTab() const { return rig.child<w_datatabui_YRL>("w_datatabui_YRL"); }
    QPushButton* actionButton() const { return rig.child<QPushButton>("buttonInstrumentAction"); }
    w_YRLConfigurationUi* page() const { return rig.child<w_YRLConfigurationUi>("w_YRLConfigurationUi"); }
    QString output() const { return rig.child<QTextBrowser>("txt_admin_OutputWindow")->toPlainText(); }

    // The station has served a few live passes: a write queued before them
    // would have reached it.
    bool waitLivePasses()
    {
        const int asked = yrl.record().blocksAsked.size();
        return QTest::qWaitFor([&] { return yrl.record().blocksAsked.size() >= asked + 6; }, scaled(8000));
    }

    bool nothingWritten() const
    {
        const tevsim::SimYrlRecord s = yrl.record();
        return s.writeBrackets.isEmpty() && s.channelsWritten.isEmpty() && s.saves == 0;
    }

    // Connects again, as the user would; true once the new window has
    // compared the station with the cache.
    bool reconnect(std::unique_ptr<QSignalSpy>* compared)
    {
        if (!rig.reopen())
            return false;
        window = rig.window;
        return rig.waitCacheCompared<YRLConfiguration>(compared);
    }
    void click(const char* button) const { rig.child<QPushButton>(button)->click(); }
};

// What of a station a configuration load writes, as one text to compare.
QByteArray heldConfiguration(const tevsim::SimYrlRecord& s)
{
    QByteArray held;
    for (int i = 0; i < int(s.channels.size()); ++i) {
        const tevsim::SimYrlChannel& c = s.channels[size_t(i)];
        held += tevsim::SimYrl::channelRecord(c, i) + c.name + '|' + c.unit + '|' + char(c.alarmEnabled) + '\n';
    }
    held += cuttest::conversionsText(s.conversions);
    for (const auto& schedule : s.schedules) {
        for (qint32 time : schedule)
            held += QByteArray::number(time) + ' ';
    }
    for (float value : s.factors)
        held += QByteArray::number(value) + ' ';
    for (float value : s.power)
        held += QByteArray::number(value) + ' ';
    for (float value : s.inbuiltValues)
        held += QByteArray::number(value) + ' ';
    for (quint16 id : s.whitelist)
        held += QByteArray::number(id) + ',';
    return held + QByteArray::number(s.alwaysOn) + s.alarmReceiver.toHex() + QByteArray::number(s.refreshTime);
}

// The station a file is loaded into: the sample without its last two
// channels and its conversion objects.
void loadTarget(tevsim::SimYrlRecord& s)
{
    s.channels[9] = tevsim::SimYrlChannel();
    s.channels[10] = tevsim::SimYrlChannel();
    s.conversions.clear();
}

using namespace cuttest;


// The writes a user starts from the configuration page.
enum Write { CHANNEL_SAVE, ADMINISTRATOR_SAVE, FILE_LOAD };

const QString CLOSING_TITLE = QStringLiteral("Closing Connection");
const QString UNFINISHED_TITLE = QStringLiteral("Configuration Write Not Finished");
// How long a stopped worker may spend closing a write in the tests.
const int WIND_UP_MS = 1500;
// How long the worker waits for each attempt's reply in the write tests.
const int ATTEMPT_MS = 500;

// Replies that come in time, and a worker that winds a write up within
// WIND_UP_MS. The attempts outlast a station that misses a command until
// the test lets it answer again (WindowRig::missFirst).
InstrumentWindowTiming writeTiming(int retries = 5)
{
    InstrumentWindowTiming timing = windowtest::fastTiming();
    timing.comms.defaultTimeoutMs = scaled(ATTEMPT_MS);
    timing.comms.defaultRetries = retries;
    timing.comms.windUpLimitMs = scaled(WIND_UP_MS);
    return timing;
}

// Loaded, with the channel list and the administrator settings filled.
bool waitPageLoaded(YrlWindow& t)
{
    return t.rig.waitMainScreen()
           && QTest::qWaitFor([&t] { return t.rig.child<QTableWidget>("tbl_ConfiguredChannels")->rowCount() == 11; },
                              scaled(5000))
           && QTest::qWaitFor(
               [&t] { return t.rig.child<QDoubleSpinBox>("spin_SwitchModeSupplyVoltage")->value() == 13.8; },
               scaled(5000));
}

// Starts the write through the page, as a user does; each one opens the
// station's configuration ("ZE 0") first.
void startWrite(YrlWindow& t, Write write)
{
    switch (write) {
    case CHANNEL_SAVE:
        t.rig.child<QTableWidget>("tbl_ConfiguredChannels")->selectRow(0);
        t.rig.child<QComboBox>("cmb_MeasurementIntervalType")->setCurrentText("Normal");
        t.rig.child<QComboBox>("cmb_MeasurementIntervalValue")->setCurrentText("2 minutes");
        t.click("btn_EditChannel");
        t.click("btn_SaveChannelConfiguration");
        break;
    case ADMINISTRATOR_SAVE:
        t.rig.child<QDoubleSpinBox>("spin_SwitchModeSupplyVoltage")->setValue(12.5);
        t.click("btn_AdminConfigurationSave");
        break;
    case FILE_LOAD: {
        const QString path = testsupport::testHome() + "/station.cfg";
        t.rig.prompt.fileNames.enqueue(path);
        t.click("btn_admin_SaveCurrentConfiguration");
        t.rig.prompt.fileNames.enqueue(path);
        t.click("btn_admin_LoadConfigurationFromFile");
        break;
    }
    }
}

// Whether the station has been sent the closing "ZE 1" since the index of
// its received list.
bool closingSentSince(const tevsim::SimDevice& device, int index)
{
    const QList<tevsim::SimReceived> received = device.received();
    for (int i = index; i < received.size(); ++i) {
        if (received.at(i).frame.code == "ZE" && received.at(i).frame.payload.startsWith('\x01'))
            return true;
    }
    return false;
}

// The close question comes up as the real message box, and act answers it
// as a user would; the scripted prompt answers everything after it.
std::unique_ptr<QTimer> onRealCloseQuestion(YrlWindow& t, const std::function<void(QMessageBox*)>& act)
{
    Prompt::install(nullptr);
    return testsupport::whenMessageBoxOpens([&t, act](QMessageBox* box) {
        Prompt::install(&t.rig.prompt);
        act(box);
    });
}

} // namespace

class tst_yrlwindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    // A cache written by an earlier test would differ from the fresh station,
    // and a write an earlier test cut short would be told.
    void init()
    {
        QFile::remove(dataFolderPath() + "YRL00007.cfg");
        QFile::remove(dataFolderPath() + "YRL00007.unfinished");
    }
    void showsTheTilesAndTheStatus();
    void actionButtonStartsAMeasurement();
    void configurationModeDisablesTheButton();
    void channelSaveWritesTheStation();
    void userOptionsWriteTheStation();
    void sdi12OptionWritesTheStation();
    void administratorSettingsWriteTheStation();
    void loadingACutFile_data();
    void loadingACutFile();
    void addedSdi12ChannelIsNoDifference();
    void aRestoreThatSucceededIsNotAskedAgain();
    void closes();
    void closingDuringAWrite_data();
    void closingDuringAWrite();
    void closingDuringAWriteToASilentStation();
    void closeQuestionAnsweredWithAKey_data();
    void closeQuestionAnsweredWithAKey();
    void writeEndingTakesTheCloseQuestionAway_data();
    void writeEndingTakesTheCloseQuestionAway();
    void cutWriteIsToldAtTheNextConnection_data();
    void cutWriteIsToldAtTheNextConnection();

private:
    void saveTheSampleStation();
    QByteArray m_saved; // a configuration the page saved from the sample station
};

void tst_yrlwindow::showsTheTilesAndTheStatus()
{
    YrlWindow t;
    QVERIFY(t.rig.waitMainScreen());
    w_datatabui_YRL* tab = t.dataTab();
    QVERIFY(tab);
    QVERIFY(t.rig.child<w_YRLConfigurationUi>("w_YRLConfigurationUi"));
    {
        c_Instrument* instrument = t.window->instrument();
        QMutexLocker locker(instrument->dataMutex());
        QCOMPARE(instrument->channels.size(), 64);
        QCOMPARE(instrument->deviceChannels.size(), 64);
        QVERIFY(instrument->configurationAs<YRLConfiguration>());
        QVERIFY(instrument->editedConfigurationAs<YRLConfiguration>());
    }
    QTRY_COMPARE_WITH_TIMEOUT(tab->tiles().size(), 11, scaled(5000));
    QCOMPARE(tab->tiles().at(0).second->channelName, QString("Air Temperature"));
    QCOMPARE(tab->tiles().at(10).second->channelName, QString("Soil Moisture"));
    QTRY_COMPARE_WITH_TIMEOUT(tab->tiles().at(2).second->value, double(3.4f), scaled(5000));
    QVERIFY(tab->tiles().at(2).second->isValid);
    QTRY_COMPARE_WITH_TIMEOUT(t.rig.child<QLabel>("labelMeasurementStatus")->text(),
                              QString("Measurement Running"), scaled(5000));
    QCOMPARE(t.rig.child<QLabel>("labelInstrumentNextMeasurementTime")->text(), QString("12:34:56"));
    QCOMPARE(t.actionButton()->text(), QString("Start"));
    QVERIFY(t.actionButton()->isEnabled());
    // Three blocks of live values for the eleven tiles.
    QTRY_VERIFY_WITH_TIMEOUT(t.yrl.record().blocksAsked.contains(8), scaled(5000));
    QVERIFY(!t.yrl.record().blocksAsked.contains(12));
}

void tst_yrlwindow::actionButtonStartsAMeasurement()
{
    YrlWindow t;
    QVERIFY(t.rig.waitMainScreen());
    QTRY_VERIFY_WITH_TIMEOUT(t.actionButton()->isEnabled(), scaled(5000));
    t.actionButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(t.yrl.record().measurementsStarted, 1, scaled(5000));
}

void tst_yrlwindow::configurationModeDisablesTheButton()
{
    YrlWindow t;
    QVERIFY(t.rig.waitMainScreen());
    QTRY_VERIFY_WITH_TIMEOUT(t.actionButton()->isEnabled(), scaled(5000));
    {
        c_Instrument* instrument = t.window->instrument();
        QMutexLocker locker(instrument->dataMutex());
        instrument->configurationAs<YRLConfiguration>()->sdi12ModeState = 1;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!t.actionButton()->isEnabled(), scaled(5000));
    QCOMPARE(t.actionButton()->text(), QString("Start"));
    QCOMPARE(t.actionButton()->toolTip(),
             QString("Manual measurements cannot be run while configuration mode is enabled"));
    QCOMPARE(t.rig.child<QLabel>("labelMeasurementStatus")->text(), QString("Config Mode Running"));
}

// Through the configuration page: a channel's interval edited and the list
// saved reaches the station, and the page shows what the station reads back.
void tst_yrlwindow::channelSaveWritesTheStation()
{
    YrlWindow t;
    QVERIFY(t.rig.waitMainScreen());
    auto* table = t.rig.child<QTableWidget>("tbl_ConfiguredChannels");
    auto* status = t.rig.child<QLabel>("lbl_ChannelConfiguration_Status");
    QTRY_COMPARE_WITH_TIMEOUT(table->rowCount(), 11, scaled(5000));
    const QByteArray first = t.yrl.record().channels.at(0).name;
    table->selectRow(0);
    t.rig.child<QComboBox>("cmb_MeasurementIntervalType")->setCurrentText("Normal");
    t.rig.child<QComboBox>("cmb_MeasurementIntervalValue")->setCurrentText("2 minutes");
    t.rig.child<QPushButton>("btn_EditChannel")->click();
    t.rig.child<QPushButton>("btn_SaveChannelConfiguration")->click();
    QCOMPARE(status->text(), QString("Please wait, updating configuration..."));
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QString("Channel configuration is up to date."), scaled(20000));
    QCOMPARE(t.yrl.record().channelWritesClosed, 1);
    QCOMPARE(t.yrl.record().channelsWritten.size(), 11);
    QCOMPARE(t.yrl.record().channels.at(0).name, first);
    QCOMPARE(t.yrl.record().channels.at(0).intervalType, quint8(2));
    QCOMPARE(t.yrl.record().channels.at(0).interval, quint32(120));
    QCOMPARE(table->rowCount(), 11);
    QVERIFY(table->item(0, 0)->text().endsWith(QString::fromLatin1(first) + " (2 minutes)"));
    QVERIFY(t.rig.child<QFrame>("frame_ChannelConfiguration_Channels")->isEnabled());
    QCOMPARE(t.rig.messagesTitled("Error"), 0);
}

// Through the configuration page: an evapotranspiration factor typed and
// saved reaches the station; the others go back as the station reported them.
void tst_yrlwindow::userOptionsWriteTheStation()
{
    YrlWindow t;
    QVERIFY(t.rig.waitMainScreen());
    auto* mw = t.rig.child<QLineEdit>("txt_userValues_Mw");
    QTRY_COMPARE_WITH_TIMEOUT(mw->text(), QString("0.408"), scaled(5000));
    t.rig.child<QLineEdit>("txt_userValues_CP")->setText("901.25");
    t.rig.child<QPushButton>("btn_UserVariablesSave")->click();
    QTRY_COMPARE_WITH_TIMEOUT(t.rig.messagesTitled("User Variables"), 1, scaled(20000));
    QCOMPARE(t.yrl.record().userOptionWritesClosed, 1);
    QCOMPARE(t.yrl.record().factors[1], 901.25f);
    QCOMPARE(t.yrl.record().factors[0], 0.408f);
    QCOMPARE(t.yrl.record().factors[6], 0.2f);
    QVERIFY(t.rig.child<QToolBox>("tBox_UserVariables")->isEnabled());
    QCOMPARE(t.rig.messagesTitled("Error"), 0);
}

void tst_yrlwindow::sdi12OptionWritesTheStation()
{
    YrlWindow t;
    QVERIFY(t.rig.waitMainScreen());
    auto* pages = t.rig.child<QToolBox>("tBox_UserVariables");
    QTRY_VERIFY_WITH_TIMEOUT(t.rig.child<QLineEdit>("txt_userValues_Mw")->text() == "0.408", scaled(5000));
    pages->setCurrentWidget(t.rig.child<QWidget>("page_SDI12Options"));
    t.rig.child<QCheckBox>("chk_opt_SDI12RetainValue")->setChecked(true);
    t.rig.child<QPushButton>("btn_UserVariablesSave")->click();
    QTRY_COMPARE_WITH_TIMEOUT(t.rig.messagesTitled("User Variables"), 1, scaled(20000));
    QCOMPARE(t.yrl.record().sdi12Option2, quint8(1));
    QCOMPARE(t.yrl.record().userOptionWritesClosed, 0);
    QVERIFY(t.rig.child<QCheckBox>("chk_opt_SDI12RetainValue")->isChecked());
    QCOMPARE(t.rig.messagesTitled("Error"), 0);
}

void tst_yrlwindow::administratorSettingsWriteTheStation()
{
    YrlWindow t(true);
    QVERIFY(t.rig.waitMainScreen());
    auto* switchMode = t.rig.child<QDoubleSpinBox>("spin_SwitchModeSupplyVoltage");
    QTRY_COMPARE_WITH_TIMEOUT(switchMode->value(), 13.8, scaled(5000));
    switchMode->setValue(12.5);
    t.rig.child<QDoubleSpinBox>("spin_RegulatedSupplyVoltage")->setValue(5.0);
    t.rig.child<QPushButton>("btn_AdminConfigurationSave")->click();
    QTRY_COMPARE_WITH_TIMEOUT(t.rig.messagesTitled("Admin Options"), 1, scaled(30000));
    QCOMPARE(t.yrl.record().power[0], 12.5f);
    QCOMPARE(t.yrl.record().power[1], 5.0f);
    QCOMPARE(t.yrl.record().whitelistWritesClosed, 1);
    QCOMPARE(switchMode->value(), 12.5);
    QVERIFY(t.rig.child<QToolBox>("tBox_AdminOptions")->isEnabled());
    QCOMPARE(t.rig.messagesTitled("Error"), 0);
}

void tst_yrlwindow::saveTheSampleStation()
{
    if (!m_saved.isEmpty())
        return;
    YrlWindow t(true);
    QVERIFY(t.rig.waitTableRows("tbl_ConfiguredChannels", 11));
    const QString path = testsupport::testHome() + "/saved station.cfg";
    t.rig.prompt.fileNames.enqueue(path);
    t.rig.child<QPushButton>("btn_admin_SaveCurrentConfiguration")->click();
    QVERIFY2(t.output().endsWith("Configuration file written"), qPrintable(t.output()));
    m_saved = cuttest::readBytes(path);
    QVERIFY(m_saved.contains("-section:endOfFile"));
}

void tst_yrlwindow::loadingACutFile_data()
{
    addCutColumns();
    const QByteArray end = "END";
    QTest::newRow("the first 3000 bytes") << false << QByteArray() << 0 << 3000 << int(Refused)
                                          << "of the 11 channels the file declares";
    QTest::newRow("after the header") << false << QByteArray("# section configuration\r\n") << 1 << 0
                                      << int(Refused) << "the \"configuration\" section";
    QTest::newRow("between two channels") << false << QByteArray("# section channel") << 4 << 0 << int(Refused)
                                          << "8 of the 11 channels the file declares";
    QTest::newRow("inside a conversion object") << false << QByteArray("-section:conversionObject") << 2 << 40
                                                << int(Refused) << "conversion object 2 lacks";
    QTest::newRow("before the whitelist") << false << QByteArray("# section wl") << 1 << 0 << int(Refused)
                                          << "the \"wl\" section";
    QTest::newRow("inside the closing line") << false << end << 0 << -5 << int(Refused)
                                             << "a closing section that ends the file and counts its";
    QTest::newRow("without its last line ends") << false << end << 0 << -4 << int(Sent) << QString();
    QTest::newRow("whole") << false << end << 0 << 0 << int(Sent) << QString();
    const QString counts = "Afterwards the HUX will have 11 channels and 2 conversion objects; it has 9 and 0 now.";
    QTest::newRow("earlier form, whole, declined") << true << end << 0 << 0 << int(Declined) << counts;
    QTest::newRow("earlier form, whole, agreed") << true << end << 0 << 0 << int(SentWhenAsked) << counts;
    QTest::newRow("earlier form, inside the whitelist") << true << end << 0 << -6 << int(Refused)
                                                        << "the \"wl\" section lacks";
    QTest::newRow("earlier form, between two channels") << true << QByteArray("# section channel") << 11 << 0
                                                        << int(Refused) << "1 of the 11 channels the file declares";
}

// A configuration file the page saved, cut short, loaded into the
// simulated station: every cut is refused with what it lacks and sends
// nothing, or is asked about, or sends what the whole file sends: the
// sample station's configuration.
void tst_yrlwindow::loadingACutFile()
{
    const CutRow row = fetchCutRow();
    saveTheSampleStation();
    if (QTest::currentTestFailed())
        return;
    YrlWindow t(true, loadTarget);
    QVERIFY(t.rig.waitTableRows("tbl_ConfiguredChannels", 9));
    loadCutFile(t, m_saved, row, "btn_admin_LoadConfigurationFromFile", "HUX", 9);
    if (QTest::currentTestFailed() || row.outcome == Refused || row.outcome == Declined)
        return;
    QCOMPARE(heldConfiguration(t.yrl.record()), heldConfiguration(tevsim::SimYrl::sampleRecord()));
}

// The page names an added SDI-12 channel's model otherwise than the station
// reads it back; the cache after the save holds what the station reads
// back, so neither the comparison after the save nor the next connection
// finds a difference.
void tst_yrlwindow::addedSdi12ChannelIsNoDifference()
{
    YrlWindow t;
    std::unique_ptr<QSignalSpy> compared;
    QVERIFY(t.rig.waitCacheCompared<YRLConfiguration>(&compared));
    QVERIFY(t.rig.waitTableRows("tbl_ConfiguredChannels", 11));
    c_Instrument* instrument = t.window->instrument();
    const uint soilMoisture = uint(instrument->configurationAs<YRLConfiguration>()->deviceDefinitions->indexForDeviceId(46));
    QVERIFY(QMetaObject::invokeMethod(t.page(), "addSDI12Channel", Q_ARG(QString, "Probe"), Q_ARG(QString, "%"),
                                      Q_ARG(uchar, '2'), Q_ARG(uchar, 2), Q_ARG(uchar, '0'), Q_ARG(uchar, '0'),
                                      Q_ARG(uint, soilMoisture)));
    QCOMPARE(t.rig.child<QTableWidget>("tbl_ConfiguredChannels")->rowCount(), 12);
    compared->clear();
    t.rig.prompt.buttons.enqueue(QMessageBox::Cancel);
    t.rig.child<QPushButton>("btn_SaveChannelConfiguration")->click();
    QTRY_COMPARE_WITH_TIMEOUT(compared->size(), 1, scaled(30000));
    QCOMPARE(t.yrl.record().channels.at(11).physicalChannel, quint8('2'));
    QCoreApplication::processEvents();
    QCOMPARE(t.rig.messagesTitled("Error"), 0);
    QVERIFY(t.reconnect(&compared));
    QCoreApplication::processEvents();
    QCOMPARE(t.rig.messagesTitled("Error"), 0);
}

// A cache that differs from the station only in what the station does not
// store (the model name the page gave an added SDI-12 channel): Yes
// restores it, and once that succeeded the question does not come back,
// neither after the write nor at the next connection.
void tst_yrlwindow::aRestoreThatSucceededIsNotAskedAgain()
{
    YrlWindow t;
    QVERIFY(t.rig.waitTableRows("tbl_ConfiguredChannels", 11));
    c_Instrument* instrument = t.window->instrument();
    {
        QMutexLocker locker(instrument->dataMutex());
        instrument->deviceChannels.at(10)->model = "SDI12";
    }
    QVERIFY(instrument->editedConfigurationAs<YRLConfiguration>()->writeConfigurationFile(true));
    t.rig.prompt.buttons.enqueue(QMessageBox::Yes);
    t.rig.prompt.buttons.enqueue(QMessageBox::Cancel);
    std::unique_ptr<QSignalSpy> compared;
    QVERIFY(t.reconnect(&compared));
    QTRY_COMPARE_WITH_TIMEOUT(t.rig.messagesTitled("Error"), 1, scaled(5000));
    QVERIFY(t.rig.prompt.lastMessageText().contains("Would you like to replace this HUX's configuration"));
    // The comparison after the restore's write.
    QTRY_COMPARE_WITH_TIMEOUT(compared->size(), 2, scaled(30000));
    QCOMPARE(t.yrl.record().channelWritesClosed, 1);
    QCoreApplication::processEvents();
    QCOMPARE(t.rig.messagesTitled("Error"), 1);
    QVERIFY(t.reconnect(&compared));
    QCoreApplication::processEvents();
    QCOMPARE(t.rig.messagesTitled("Error"), 1);
}

void tst_yrlwindow::closes()
{
    YrlWindow t;
    QVERIFY(t.rig.waitMainScreen());
    t.window->close();
    QVERIFY(t.rig.waitClosed());
    QCOMPARE(t.rig.closedReports, 1);
    QCOMPARE(t.rig.messagesTitled("Warning"), 0);
}

void tst_yrlwindow::closingDuringAWrite_data()
{
    QTest::addColumn<int>("write");
    QTest::addColumn<QByteArray>("missedCommand");
    QTest::addColumn<bool>("closeAnyway");
    QTest::newRow("channel save, close anyway") << int(CHANNEL_SAVE) << QByteArray("DJ") << true;
    QTest::newRow("channel save, keep writing") << int(CHANNEL_SAVE) << QByteArray("DJ") << false;
    QTest::newRow("administrator save, close anyway") << int(ADMINISTRATOR_SAVE) << QByteArray("DT") << true;
    QTest::newRow("administrator save, keep writing") << int(ADMINISTRATOR_SAVE) << QByteArray("DT") << false;
    QTest::newRow("file load, close anyway") << int(FILE_LOAD) << QByteArray("DJ") << true;
    QTest::newRow("file load, keep writing") << int(FILE_LOAD) << QByteArray("DJ") << false;
}

// A close while the station's configuration is being written asks first.
// "Close Anyway" closes the window within the worker's wind-up limit and
// leaves the station out of its configuration write (the closing "ZE 1"),
// the rest of the write unsent; "Keep Writing" keeps the window and the
// write runs to its end.
void tst_yrlwindow::closingDuringAWrite()
{
    QFETCH(int, write);
    QFETCH(QByteArray, missedCommand);
    QFETCH(bool, closeAnyway);
    YrlWindow t(true, nullptr, writeTiming());
    QVERIFY(waitPageLoaded(t));
    // The station misses the command, so the write is still open when the
    // window is closed. It answers again once the worker is being stopped,
    // so the wind-up sees the command through; or, when the write goes on,
    // while the question is shown.
    t.rig.missFirst(missedCommand);
    startWrite(t, Write(write));
    QTRY_VERIFY_WITH_TIMEOUT(t.rig.sim.isSilent(), scaled(10000));
    QVERIFY(t.yrl.record().writeBrackets.contains(0));
    t.rig.prompt.buttons.enqueue(closeAnyway ? QMessageBox::Yes : QMessageBox::No);
    if (closeAnyway)
        QObject::connect(t.window, &instrumentWindow::sig_workerStopping, t.rig.answerAgain());
    else
        t.rig.prompt.whileShown.enqueue(t.rig.answerAgain());
    QElapsedTimer clock;
    clock.start();
    t.window->close();
    QTRY_COMPARE_WITH_TIMEOUT(t.rig.messagesTitled(CLOSING_TITLE), 1, scaled(5000));
    const ScriptedPrompt::Message question = t.rig.firstTitled(CLOSING_TITLE);
    QCOMPARE(question.buttonTexts, QStringList({"Close Anyway", "Keep Writing"}));
    QVERIFY(question.text.contains("configuration is being written"));
    if (closeAnyway) {
        QVERIFY(t.rig.waitClosed(2 * WIND_UP_MS + 3000));
        QVERIFY(clock.elapsed() < scaled(2 * WIND_UP_MS + 3000));
        QCOMPARE(t.yrl.record().writeBrackets, QList<quint8>({0, 1}));
        // The write went no further: neither the channel list nor the
        // whitelist was closed.
        QCOMPARE(t.yrl.record().channelWritesClosed, 0);
        QCOMPARE(t.yrl.record().whitelistWritesClosed, 0);
        QCOMPARE(t.rig.closedReports, 1);
        // The write the user cut short is not reported as failed.
        QCOMPARE(t.rig.prompt.messages.size(), 1);
        return;
    }
    // The write runs to its end in the open window (a file load goes on to
    // the administrator settings), and the page says so.
    const bool administrator = write != CHANNEL_SAVE;
    if (administrator) {
        auto* output = t.rig.child<QTextBrowser>("txt_admin_OutputWindow");
        QTRY_VERIFY_WITH_TIMEOUT(output->toPlainText().contains("Operation COMPLETED"), scaled(30000));
        QCOMPARE(t.yrl.record().whitelistWritesClosed, 1);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(t.rig.child<QLabel>("lbl_ChannelConfiguration_Status")->text(),
                                  QString("Channel configuration is up to date."), scaled(30000));
    }
    QCOMPARE(t.yrl.record().channelWritesClosed, write == ADMINISTRATOR_SAVE ? 0 : 1);
    QCOMPARE(t.yrl.record().writeBrackets.last(), quint8(1));
    QVERIFY(t.window);
    QCOMPARE(t.rig.closedReports, 0);
    // Once it has ended, a close asks nothing more.
    t.window->close();
    QVERIFY(t.rig.waitClosed());
    QCOMPARE(t.rig.messagesTitled(CLOSING_TITLE), 1);
}

// A station that stops answering in the middle of a write holds the close
// no longer than the command in hand and the wind-up limit; the closing
// "ZE 1" is still sent.
void tst_yrlwindow::closingDuringAWriteToASilentStation()
{
    // Enough attempts that the write does not fail by itself before the close.
    YrlWindow t(false, nullptr, writeTiming(10));
    QVERIFY(waitPageLoaded(t));
    // Silent from the write's first channel on, for good.
    tevsim::SimDevice& sim = t.rig.sim;
    t.rig.missFirst("DJ");
    startWrite(t, CHANNEL_SAVE);
    QTRY_VERIFY_WITH_TIMEOUT(t.yrl.record().writeBrackets.contains(0), scaled(10000));
    const int before = t.rig.sim.receivedCount();
    QTRY_VERIFY_WITH_TIMEOUT(sim.isSilent(), scaled(10000));
    t.rig.prompt.buttons.enqueue(QMessageBox::Yes);
    QElapsedTimer clock;
    clock.start();
    t.window->close();
    // One attempt's wait, the wind-up limit, and the thread's end.
    const int bound = scaled(ATTEMPT_MS + WIND_UP_MS + 2000);
    QVERIFY(t.rig.waitClosed(bound));
    QVERIFY(clock.elapsed() < bound);
    QCOMPARE(t.rig.messagesTitled(CLOSING_TITLE), 1);
    QVERIFY(closingSentSince(t.rig.sim, before));
}

void tst_yrlwindow::closeQuestionAnsweredWithAKey_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
}

// Neither Return nor Escape on the close question cuts the write short: the
// window stays and the write runs to its end.
void tst_yrlwindow::closeQuestionAnsweredWithAKey()
{
    QFETCH(int, key);
    YrlWindow t(true, nullptr, writeTiming());
    QVERIFY(waitPageLoaded(t));
    t.rig.missFirst("DJ");
    startWrite(t, CHANNEL_SAVE);
    QTRY_VERIFY_WITH_TIMEOUT(t.rig.sim.isSilent(), scaled(10000));
    QString asked;
    const auto watch = onRealCloseQuestion(t, [&t, &asked, key](QMessageBox* box) {
        asked = box->windowTitle();
        t.rig.sim.setSilent(false);
        QVERIFY(testsupport::pressKey(box, Qt::Key(key)));
    });
    t.window->close();
    QTRY_COMPARE_WITH_TIMEOUT(asked, CLOSING_TITLE, scaled(5000));
    QVERIFY(QTest::qWaitFor([&t] { return !t.window || t.yrl.record().channelWritesClosed == 1; }, scaled(30000)));
    QVERIFY(t.window);
    QCOMPARE(t.rig.closedReports, 0);
    QTRY_COMPARE_WITH_TIMEOUT(t.rig.child<QLabel>("lbl_ChannelConfiguration_Status")->text(),
                              QString("Channel configuration is up to date."), scaled(5000));
}

void tst_yrlwindow::writeEndingTakesTheCloseQuestionAway_data()
{
    QTest::addColumn<int>("write");
    QTest::newRow("channel save") << int(CHANNEL_SAVE);
    QTest::newRow("file load") << int(FILE_LOAD);
}

// A write that ends while the close question is open takes the question
// away, and the window closes as the user asked, the write whole; a file
// load, written in parts, only once its last part is written.
void tst_yrlwindow::writeEndingTakesTheCloseQuestionAway()
{
    QFETCH(int, write);
    YrlWindow t(true, nullptr, writeTiming());
    QVERIFY(waitPageLoaded(t));
    // The write is held at its first channel until the question is open.
    t.rig.missFirst("DJ");
    startWrite(t, Write(write));
    QTRY_VERIFY_WITH_TIMEOUT(t.rig.sim.isSilent(), scaled(10000));
    QPointer<QMessageBox> question;
    bool asked = false;
    const auto watch = onRealCloseQuestion(t, [&t, &question, &asked](QMessageBox* box) {
        question = box;
        asked = box->windowTitle() == CLOSING_TITLE;
        t.rig.sim.setSilent(false);
        // A question that stays is answered "Keep Writing" in the end, and
        // the window stays.
        QTimer::singleShot(scaled(20000), box, &QMessageBox::close);
    });
    t.window->close();
    QVERIFY(t.rig.waitClosed(30000));
    QVERIFY(asked);
    QVERIFY(question.isNull());
    QCOMPARE(t.rig.closedReports, 1);
    const tevsim::SimYrlRecord station = t.yrl.record();
    QCOMPARE(station.writeBrackets.last(), quint8(1));
    QCOMPARE(station.channelWritesClosed, 1);
    QCOMPARE(station.whitelistWritesClosed, write == FILE_LOAD ? 1 : 0);
}

namespace {

// How a file load is cut short after its channels.
enum Cut { CLOSED_ANYWAY, STATION_FALLS_SILENT };

} // namespace

void tst_yrlwindow::cutWriteIsToldAtTheNextConnection_data()
{
    QTest::addColumn<int>("cut");
    QTest::newRow("window closed anyway") << int(CLOSED_ANYWAY);
    QTest::newRow("station falls silent") << int(STATION_FALLS_SILENT);
}

// A file load cut short after its channels, at the first command of the
// user options: the station holds the file's channels with its earlier
// settings, which the comparison of the channels cannot see. The next
// connection says that the last configuration write did not finish, and so
// does every one until a write runs to its end; after that, none does.
void tst_yrlwindow::cutWriteIsToldAtTheNextConnection()
{
    QFETCH(int, cut);
    // A station that falls silent fails the write after two attempts.
    const InstrumentWindowTiming timing = writeTiming(cut == STATION_FALLS_SILENT ? 2 : 5);
    YrlWindow t(true, nullptr, timing);
    QVERIFY(waitPageLoaded(t));
    QCOMPARE(t.rig.messagesTitled(UNFINISHED_TITLE), 0);
    // The user options' first command finds the station silent: the write is
    // still in hand when the window is closed, or fails on its own.
    t.rig.missFirst("EA");
    startWrite(t, FILE_LOAD);
    QTRY_VERIFY_WITH_TIMEOUT(t.rig.sim.receivedCodes().contains("EA"), scaled(30000));
    QCOMPARE(t.yrl.record().channelWritesClosed, 1);
    if (cut == CLOSED_ANYWAY) {
        t.rig.prompt.buttons.enqueue(QMessageBox::Yes);
        t.window->close();
        QVERIFY(t.rig.waitClosed(2 * WIND_UP_MS + 3000));
        QCOMPARE(t.rig.messagesTitled(CLOSING_TITLE), 1);
        QVERIFY(t.rig.firstTitled(CLOSING_TITLE).text.contains("will say that its last configuration write did not "
                                                                "finish"));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(t.output().contains("Configuration file upload FAILED"), scaled(20000));
        t.window->close();
        QVERIFY(t.rig.waitClosed());
    }
    t.rig.sim.setSilent(false);
    t.window = t.rig.open(timing);
    QVERIFY(waitPageLoaded(t));
    QTRY_COMPARE_WITH_TIMEOUT(t.rig.messagesTitled(UNFINISHED_TITLE), 1, scaled(10000));
    const QString told = t.rig.firstTitled(UNFINISHED_TITLE).text;
    QVERIFY2(told.contains("The last configuration write to this instrument (YRL00007) did not finish"),
             qPrintable(told));
    QCOMPARE(t.yrl.record().whitelistWritesClosed, 0);
    // The channel comparison finds nothing amiss.
    QTRY_COMPARE_WITH_TIMEOUT(t.rig.child<QLabel>("lbl_ChannelConfiguration_Status")->text(),
                              QString("Channel configuration is up to date."), scaled(5000));

    // Written again to its end.
    QFile::remove(testsupport::testHome() + "/station.cfg");
    startWrite(t, FILE_LOAD);
    QTRY_VERIFY_WITH_TIMEOUT(t.output().contains("Operation COMPLETED"), scaled(30000));
    QCOMPARE(t.yrl.record().whitelistWritesClosed, 1);
    std::unique_ptr<QSignalSpy> compared;
    QVERIFY(t.reconnect(&compared));
    QCOMPARE(t.rig.messagesTitled(UNFINISHED_TITLE), 1);
    QCOMPARE(t.rig.messagesTitled(CLOSING_TITLE), cut == CLOSED_ANYWAY ? 1 : 0);
}

QTEST_MAIN(tst_yrlwindow)
#include "tst_yrlwindow.moc"
