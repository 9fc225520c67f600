// The weather station's configuration page offscreen, through its form and
// the prompt interface: the form's limits, the tabs a connection gets, the
// channel tables and their row texts, the option panel and its SDI-12
// coding, the channel edits with the requests they queue, the save, the
// request results and the virtual-channel editor.
#include "yrlpagetestsupport.h"

#include "scriptedprompt.h"
#include "testsupport.h"

#include "Communications/conversionobject.h"
#include "Instruments/SDI12Logger/Comms/sdi12devicedatabase.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerdeviceiddefinitions.h"
#include "Instruments/YRL/Comms/chyrl.h"
#include "Instruments/YRL/Comms/yrldeviceiddefinitions.h"
#include "Instruments/YRL/Widgets/w_yrlconfigurationui.h"
#include "Instruments/YRL/Widgets/w_yrlvirtualchanneleditor.h"
#include "Widgets/UserScripting/w_scripting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBox>
#include <QTextDocument>
#include <QtTest>

using testsupport::child;
using testsupport::click;
using yrltest::YrlRecord;
using namespace yrlpagetest;

namespace {

// Available channels offered by the devices, at positions 0, 1, ...
void offerChannels(YrlRecord& r, const QList<QPair<quint16, quint8>>& offered)
{
    // Changes are made under the instrument's data mutex, as every change to the record in these
    // tests is, because the page reads the same lists under it.
    QMutexLocker locker(r.instrument.dataMutex());
    for (int p = 0; p < offered.size(); ++p) {
        InstrumentChannel* c = r.readBack().availableChannels.at(p);
        // Position p becomes channel "Offered p" with the given device id and the second value of
        // the pair. Its model reads "D<id>" in the row text.
        yrltest::configureChannel(*c, QString("Offered %1").arg(p), "v", offered.at(p).first, CHANNEL_TYPE_ANALOG,
                                  offered.at(p).second);
        c->model = QString("D%1").arg(offered.at(p).first);
        // Two factors labelled Gain and Offset, so the panel shows the factor 2 frame labelled
        // Offset and hides factor 3.
        c->numFactors = 2;
        c->pageTexts = {"Gain", "Offset", "", ""};
    }
}

void sdi12Channel(InstrumentChannel& c, quint8 address, quint8 type, quint8 measurement)
{
    // The name is "S" plus the address and the measurement digit, with device id 46, the SDI-12
    // category, and the measurement passed as the character '0' + measurement.
    yrltest::configureChannel(c, QString("S%1%2").arg(QChar(address)).arg(measurement), "", 46,
                              SDI12_CATEGORY_SDI12, quint8('0' + measurement));
    // phyChan holds the address character. subType packs the polling code above the low three bits
    // and the measurement kind within them, as the panel rows below show.
    c.phyChan = address;
    c.subType = type;
    c.resultNumber = '1';
}

// The status line's texts: after an edit, with nothing pending, and while a write runs.
const QString MODIFIED =
    "Channel configuration has been modified. When you are done with channel configuration, press the Save button";
const QString UP_TO_DATE = "Channel configuration is up to date.";
const QString UPDATING = "Please wait, updating configuration...";

} // namespace

class tst_yrlconfigurationpage : public QObject
{
    Q_OBJECT

private slots:
    // The C locale makes numbers in the entries read and print with '.', whatever the host's
    // locale.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void formLimits();
    void tabsOfTheConnection_data();
    void tabsOfTheConnection();
    void configuredRowTexts_data();
    void configuredRowTexts();
    void availableChannelsAreFiltered();
    void panelOfAnAvailableChannel();
    void panelOfSeveralChannels();
    void lowAlarmGroupByFirmware_data();
    void lowAlarmGroupByFirmware();
    void sdi12FieldsIntoThePanel_data();
    void sdi12FieldsIntoThePanel();
    void sdi12FieldsFromThePanel();
    void intervalCombos();
    void addFillsFreeSlotsInSelectionOrder();
    void addOneChannelTakesThePanel();
    void alarmThresholdsAreChecked_data();
    void alarmThresholdsAreChecked();
    void selectedChannelDescriptionIsText();
    void editAppliesThePanel();
    void removeCompactsTheList();
    void reorder_data();
    void reorder();
    void renameThroughTheDialog();
    void undoRestoresTheReadBackList();
    void sdi12ChannelFromTheSelector();
    void saveWritesTheCacheThenRequestZero();
    void saveWithConfigurationMode_data();
    void saveWithConfigurationMode();
    void duplicateNamesBlockTheSave();
    void duplicateNamesAfterLoadAreReported();
    void measurementTypesAdjustedOnOlderFirmware_data();
    void measurementTypesAdjustedOnOlderFirmware();
    void resendFromAction();
    void requestResults_data();
    void requestResults();
    void failedChannelWriteLeavesTheChannelsEditable();
    void adminToolBoxEnabledWhateverTheTab();
    void progressOfTheChannelWrite();
    void conversionEditWithoutObjectOpensNothing();
    void virtualChannelEditor();
    void virtualChannelEditorWithoutChannel();
    void boxesOpenWithoutTheDataLock();
    void customScheduleEditedOnACopy();
    void outputConversionOfAnSdi12Channel();
    void layoutRetriesDoNotPileUp();
};

void tst_yrlconfigurationpage::formLimits()
{
    Page p;
    {
        // Both supplies on, so that their limits are the form's own.
        QMutexLocker locker(p.r.instrument.dataMutex());
        p.r.readBack().psMain = 12.0f;
        p.r.readBack().psSecondary = 5.0f;
    }
    p.open();
    // Maximum lengths: one character for each SDI-12 address, two for the measurement and result
    // numbers, and eight for the alarm address.
    const QList<QPair<const char*, int>> lengths{{"txt_ChannelSDIAddress", 1},
                                                 {"txt_SDI_DeviceQueryNewAddres", 1},
                                                 {"txt_SDI12_AddressChange_OldAddress", 1},
                                                 {"txt_SDI12_AddressChange_NewAddress", 1},
                                                 {"txt_ChannelSDI_Measurement", 2},
                                                 {"txt_ChannelSDI_Result", 2},
                                                 {"txt_AlarmAddress", 8}};
    for (const auto& length : lengths)
        QCOMPARE(p.get<QLineEdit>(length.first)->maxLength(), length.second);
    // The switch-mode supply runs from 4.5 to 15 V in 0.1 V steps, shown with one decimal.
    auto* switchMode = p.get<QDoubleSpinBox>("spin_SwitchModeSupplyVoltage");
    QCOMPARE(switchMode->minimum(), 4.5);
    QCOMPARE(switchMode->maximum(), 15.0);
    QCOMPARE(switchMode->decimals(), 1);
    QCOMPARE(switchMode->singleStep(), 0.1);
    auto* regulated = p.get<QDoubleSpinBox>("spin_RegulatedSupplyVoltage");
    // With psMain set to 12.0 above, the maximum works out to 12.0 - 0.5 = 11.5.
    QCOMPARE(regulated->minimum(), 1.8);
    QCOMPARE(regulated->maximum(), 11.5); // half a volt below the switch-mode supply
    QCOMPARE(p.get<QListWidget>("list_DeviceWhiteList_Available")->selectionMode(),
             QAbstractItemView::MultiSelection);
    QCOMPARE(p.get<QListWidget>("list_DeviceWhiteList_Configured")->movement(), QListView::Static);
    // The address entries take one letter or digit, the numbers digits only.
    QLineEdit* address = p.get<QLineEdit>("txt_ChannelSDIAddress");
    // The address validator drops "-" and keeps "b". In the measurement entry, "x" is dropped and
    // "4" kept.
    QTest::keyClicks(address, "-");
    QCOMPARE(address->text(), QString());
    QTest::keyClicks(address, "b");
    QCOMPARE(address->text(), QString("b"));
    QLineEdit* measurement = p.get<QLineEdit>("txt_ChannelSDI_Measurement");
    QTest::keyClicks(measurement, "x4");
    QCOMPARE(measurement->text(), QString("4"));
    // Texts and icons of the buttons the slots are connected to by name.
    const QList<QPair<const char*, QString>> buttons{
        {"btn_SaveChannelConfiguration", "Save Channel Configuration"},
        {"btn_UndoChannelConfigurationChanges", "Cancel"},
        {"btn_ViewEditCustomSchedule", "View / Edit Custom Schedule"},
        {"btn_EditChannelConversion", "Edit "},
        {"btn_EditChannel", "Save Changes"},
        {"btn_AddChannel", "Add Channel"},
        {"btn_EditVirtualChannel", "Edit Virtual Chanel"},
        {"btn_RemoveChannel", "Remove Channel"},
        {"btn_SDI12_ToggleConfigurationMode", "SDI Configuration Mode: Enable"}, // labelled by the load
        {"btn_SDI_ChangeAddress", "Address Change"},
        {"btn_UserVariablesSave", "Save User Variables"},
        {"btn_AdminConfigurationSave", "Save Configuration"},
        {"btn_ClearConversionObject", "Clear Conversion"}};
    // Each listed button must have exactly this text and an icon that is not null.
    for (const auto& button : buttons) {
        QCOMPARE(p.get<QPushButton>(button.first)->text(), button.second);
        QVERIFY(!p.get<QPushButton>(button.first)->icon().isNull());
    }
    QVERIFY(p.get<QPushButton>("btn_SDI_DeviceQueryChangeAddressActivate")->font().underline());
    auto* userOptions = p.get<QToolBox>("tBox_UserVariables");
    // The user tool box has four pages: page 1 is titled User Values, and page 3 has an icon.
    QCOMPARE(userOptions->count(), 4);
    QCOMPARE(userOptions->itemText(1), QString("User Values"));
    QVERIFY(!userOptions->itemIcon(3).isNull());
    // The admin page and the SDI-12 tab are checked by index, so reordering the pages in the form
    // changes these results.
    QCOMPARE(p.get<QToolBox>("tBox_AdminOptions")->itemText(3), QString("Save and Import Configuration"));
    QCOMPARE(p.get<QTabWidget>("tabSDI12ConfigurationActions")->tabText(2), QString("Device Address Change"));
    QCOMPARE(p.page->minimumWidth(), 530);
    // The page starts on the channel tab with the other pages chosen.
    QCOMPARE(p.get<QTabWidget>("tabCtrl_Configuration")->currentWidget()->objectName(), QString("tab_ChannelSetup"));
    QCOMPARE(p.get<QToolBox>("tBox_UserVariables")->currentWidget()->objectName(), QString("page_userValues"));
    QCOMPARE(p.get<QToolBox>("tBox_AdminOptions")->currentWidget()->objectName(),
             QString("page_admin_conversionObjects"));
    QCOMPARE(p.get<QTabWidget>("tabSDI12ConfigurationActions")->currentWidget()->objectName(),
             QString("tab_SDI_DeviceQuery"));
}

void tst_yrlconfigurationpage::tabsOfTheConnection_data()
{
    // A direct USB administrator gets a fourth, admin tab. A user or a remote administrator gets
    // three tabs.
    QTest::addColumn<int>("connectionKind");
    QTest::addColumn<bool>("administrator");
    QTest::addColumn<int>("tabs");
    QTest::newRow("administrator") << int(CONNECTION_DIRECT_USB) << true << 4;
    QTest::newRow("user") << int(CONNECTION_DIRECT_USB) << false << 3;
    QTest::newRow("remote administrator") << int(CONNECTION_REMOTE) << true << 3;
}

void tst_yrlconfigurationpage::tabsOfTheConnection()
{
    QFETCH(int, connectionKind);
    QFETCH(bool, administrator);
    QFETCH(int, tabs);
    Page p(connectionKind, administrator);
    p.open();
    auto* tabWidget = p.get<QTabWidget>("tabCtrl_Configuration");
    QCOMPARE(tabWidget->count(), tabs);
    QCOMPARE(tabWidget->tabText(0), QString("Channel Setup"));
    QCOMPARE(tabWidget->tabText(2), QString("User Options"));
    if (tabs == 4)
        QCOMPARE(tabWidget->tabText(3), QString("Weather Station Setup (Admin)"));
}

void tst_yrlconfigurationpage::configuredRowTexts_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("power");
    QTest::addColumn<QString>("text");
    // Mode 2 with 600 s reads "10 minutes", and power 1 adds "(High Power)". Mode 1 with 15 reads
    // "15 seconds". Mode 3 with interval 1 names Custom Schedule 2, one more than the interval.
    // Mode 0, a Normal value with no label (61) and the unknown mode 9 all read Disabled.
    QTest::newRow("ten minutes, high power") << 2 << 600 << 1 << "3. M2 - Channel 2 (10 minutes) (High Power)";
    QTest::newRow("sub minute") << 1 << 15 << 0 << "3. M2 - Channel 2 (15 seconds)";
    QTest::newRow("custom") << 3 << 1 << 0 << "3. M2 - Channel 2 (Custom Schedule 2)";
    QTest::newRow("disabled") << 0 << 0 << 0 << "3. M2 - Channel 2 (Disabled)";
    QTest::newRow("value without label") << 2 << 61 << 0 << "3. M2 - Channel 2 (Disabled)";
    QTest::newRow("unknown mode") << 9 << 60 << 0 << "3. M2 - Channel 2 (Disabled)";
}

void tst_yrlconfigurationpage::configuredRowTexts()
{
    QFETCH(int, mode);
    QFETCH(int, interval);
    QFETCH(int, power);
    QFETCH(QString, text);
    Page p;
    // configureBoth fills slots 0 to 2. Slot 2 is then changed only through channel(), and the row
    // built when the page opens shows that change.
    configureBoth(p.r, {0, 1, 2});
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        p.r.channel(2).measurementIntervalType = quint8(mode);
        p.r.channel(2).measurementInterval = quint32(interval);
        p.r.channel(2).powerSupply = quint8(power);
    }
    p.open();
    QCOMPARE(p.configured()->rowCount(), 3);
    QCOMPARE(p.rowTexts(p.configured()).at(0), QString("1. M0 - Channel 0 (10 minutes)"));
    QCOMPARE(p.rowTexts(p.configured()).at(2), text);
    // Each configured row keeps its slot index in Qt::UserRole.
    QCOMPARE(p.configured()->item(2, 0)->data(Qt::UserRole).toInt(), 2);
    // The column header counts the configured rows.
    QCOMPARE(p.configured()->horizontalHeaderItem(0)->text(), QString("Configured Channels (3)"));
    // The data tab reads the same interval texts.
    QMutexLocker locker(p.r.instrument.dataMutex());
    // channelIntervalText, called directly on a working channel, gives the same text. It reads the
    // record, so the lock is held.
    QCOMPARE(p.page->channelIntervalText(p.r.working(0)), QString("10 minutes"));
}

// Not whitelisted, or a non-SDI-12 device channel already in use: not
// offered. SDI-12 records are always offered.
void tst_yrlconfigurationpage::availableChannelsAreFiltered()
{
    Page p;
    configureBoth(p.r, {0});
    // Positions 0 and 2 are filtered out, leaving rows for positions 1 and 3 and the SDI-12 record
    // at 4, in position order.
    offerChannels(p.r, {{WHITELISTED_ID, 0}, {WHITELISTED_ID, 1}, {UNLISTED_ID, 0}, {OTHER_ID, 4}});
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        InstrumentChannel* sdi = p.r.readBack().availableChannels.at(4);
        sdi12Channel(*sdi, '1', 3, 0);
        sdi->model = "SDI12";
        p.r.readBack().whitelist << 46;
    }
    p.open();
    QCOMPARE(p.rowTexts(p.available()),
             (QStringList{"D2 - Offered 1", "D3 - Offered 3", "SDI12 - S10"}));
    // An available row keeps its position (3) in Qt::UserRole, not its row number (1).
    QCOMPARE(p.available()->item(1, 0)->data(Qt::UserRole).toInt(), 3);
    QCOMPARE(p.available()->horizontalHeaderItem(0)->text(), QString("Available Channels (3)"));
    // A row's colour is the device table's colour for the channel's category.
    QCOMPARE(p.available()->item(0, 0)->background().color(),
             p.r.readBack().deviceDefinitions->categoryColour(CHANNEL_TYPE_ANALOG));
}

void tst_yrlconfigurationpage::panelOfAnAvailableChannel()
{
    Page p;
    offerChannels(p.r, {{WHITELISTED_ID, 0}});
    p.open();
    // Before any selection, the interval frame is hidden.
    QVERIFY(p.get<QFrame>("frame_SelectedChannelMeasurementInterval")->isHidden());
    // Selecting an available row shows only Add, and factor frames up to numFactors. It shows an
    // empty factor 1, the default Normal with 10 minutes, no high alarm and power at measurement
    // time.
    Page::selectRows(p.available(), {0});
    QVERIFY(!p.get<QFrame>("frame_ChannelConfiguration_AddChannel")->isHidden());
    QVERIFY(p.get<QFrame>("frame_ChannelConfiguration_EditChannel")->isHidden());
    QVERIFY(p.get<QFrame>("frame_ChannelConfiguration_RemoveChannel")->isHidden());
    QVERIFY(!p.get<QFrame>("frame_ChanelConfiguration_Factor2")->isHidden());
    QVERIFY(p.get<QFrame>("frame_ChanelConfiguration_Factor3")->isHidden());
    QCOMPARE(p.get<QLabel>("lbl_Factor2_Description")->text(), QString("Offset"));
    QCOMPARE(p.get<QLineEdit>("txt_ChannelFactor1")->text(), QString());
    QCOMPARE(p.get<QComboBox>("cmb_MeasurementIntervalType")->currentText(), QString("Normal"));
    QCOMPARE(p.get<QComboBox>("cmb_MeasurementIntervalValue")->currentText(), QString("10 minutes"));
    QVERIFY(p.get<QPushButton>("btn_ViewEditCustomSchedule")->isHidden());
    QVERIFY(!p.get<QCheckBox>("chk_AlarmHiEnabled")->isChecked());
    QCOMPARE(p.get<QLabel>("lbl_SelectedChannelInformation")->text(),
             QString("Selected channel is Offered 0, model number D2, type Analog. This channel is "));
    QVERIFY(p.get<QRadioButton>("rdb_DevicePower_Measurement")->isChecked());
}

void tst_yrlconfigurationpage::panelOfSeveralChannels()
{
    Page p;
    configureBoth(p.r, {0, 1});
    p.open();
    // Selecting several configured rows hides the single-channel panes (information, high alarm
    // and power) and leaves Edit and Remove.
    Page::selectRows(p.configured(), {0, 1});
    QVERIFY(!p.get<QLabel>("lbl_MultipleChannelsSelected")->isHidden());
    QVERIFY(p.get<QFrame>("frame_SelectedChannelInformationPane")->isHidden());
    QVERIFY(p.get<QFrame>("frame_ChanelConfiguration_AlarmHi")->isHidden());
    QVERIFY(p.get<QFrame>("frame_DevicePowerConfiguration")->isHidden());
    QVERIFY(!p.get<QFrame>("frame_ChannelConfiguration_EditChannel")->isHidden());
    QVERIFY(!p.get<QFrame>("frame_ChannelConfiguration_RemoveChannel")->isHidden());
    QVERIFY(p.get<QFrame>("frame_ChannelConfiguration_AddChannel")->isHidden());
    QCOMPARE(p.get<QComboBox>("cmb_MeasurementIntervalValue")->currentText(), QString("10 minutes"));
    // Selecting in one table clears the other.
    offerChannels(p.r, {{WHITELISTED_ID, 7}});
    p.page->fillAvailableChannels();
    Page::selectRows(p.available(), {0});
    QVERIFY(p.configured()->selectionModel()->selectedRows().isEmpty());
}

void tst_yrlconfigurationpage::lowAlarmGroupByFirmware_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<bool>("shown");
    // Firmware 222 hides the low-alarm group, and 223 shows it.
    QTest::newRow("222") << 222 << false;
    QTest::newRow("223") << 223 << true;
}

void tst_yrlconfigurationpage::lowAlarmGroupByFirmware()
{
    QFETCH(int, firmware);
    QFETCH(bool, shown);
    Page p(CONNECTION_DIRECT_USB, true, firmware);
    configureBoth(p.r, {0});
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        p.r.channel(0).alarmEnabled = 3;
        p.r.channel(0).alarmHiThresholdHi = 30.5f;
        p.r.channel(0).alarmHiThresholdLo = 0.1234567f;
        p.r.channel(0).alarmLoThresholdHi = 2.0f;
        p.r.channel(0).alarmLoThresholdLo = -1.25f;
    }
    p.open();
    Page::selectRows(p.configured(), {0});
    QVERIFY(p.get<QCheckBox>("chk_AlarmHiEnabled")->isChecked());
    QCOMPARE(p.get<QLineEdit>("txt_AlarmHiThreshold_High")->text(), QString("30.5"));
    QCOMPARE(p.get<QLineEdit>("txt_AlarmHiThreshold_Low")->text(), QString("0.1234567"));
    // Shown at full precision, so an edit keeps the value.
    QCOMPARE(p.get<QLineEdit>("txt_AlarmHiThreshold_High")->text(), QString("30.5"));
    QCOMPARE(!p.get<QFrame>("frame_ChanelConfiguration_AlarmLo")->isHidden(), shown);
    if (shown)
        QCOMPARE(p.get<QLineEdit>("txt_AlarmLoThreshold_Low")->text(), QString("-1.25"));
    // Saved unchanged, the thresholds keep their values.
    click(p.page.get(), "btn_EditChannel");
    QMutexLocker locker(p.r.instrument.dataMutex());
    QCOMPARE(p.r.working(0).alarmHiThresholdLo, 0.1234567f);
    // Where the low group is shown, alarmEnabled 3 comes back as 3. Where it is hidden, the saved
    // value keeps only the 1 bit.
    QCOMPARE(p.r.working(0).alarmEnabled, quint8(shown ? 3 : 1));
}

void tst_yrlconfigurationpage::sdi12FieldsIntoThePanel_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("subType");
    QTest::addColumn<QString>("shownAddress");
    QTest::addColumn<QString>("radio");
    QTest::addColumn<QString>("polling");
    // subType packs the polling code above three bits and the measurement kind in the low three.
    // Per these rows, low bits 2 mean concurrent and 1 mean result. Polling codes 0, 5 and 8 read
    // Continuous, 10 seconds and 30 seconds, and 20 matches no item.
    QTest::newRow("concurrent, 10 s") << int('a') << (5 << 3 | 2) << "a" << "rdb_SDI_optConcurrent" << "10 seconds";
    QTest::newRow("result, continuous") << int('7') << 1 << "7" << "rdb_SDI_optRes" << "Continuous";
    // "#" is not an address and shows as "0". Low bits 3 and 6 both select the standard button.
    QTest::newRow("not an address") << int('#') << (8 << 3 | 3) << "0" << "rdb_SDI_optStandard" << "30 seconds";
    QTest::newRow("unknown polling code") << int('Z') << (20 << 3 | 6) << "Z" << "rdb_SDI_optStandard" << "UNKNOWN";
}

void tst_yrlconfigurationpage::sdi12FieldsIntoThePanel()
{
    QFETCH(int, address);
    QFETCH(int, subType);
    QFETCH(QString, shownAddress);
    QFETCH(QString, radio);
    QFETCH(QString, polling);
    Page p;
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        for (InstrumentChannel* c : {&p.r.channel(0), &p.r.working(0)})
            sdi12Channel(*c, quint8(address), quint8(subType), 2);
    }
    p.open();
    Page::selectRows(p.configured(), {0});
    QVERIFY(!p.get<QFrame>("frame_ChanelSDI_Configuration")->isHidden());
    QCOMPARE(p.get<QLineEdit>("txt_ChannelSDIAddress")->text(), shownAddress);
    QVERIFY(p.get<QRadioButton>(radio.toLatin1().constData())->isChecked());
    auto* pollingCombo = p.get<QComboBox>("cmb_ChannelSDI_MaximumPollingInterval");
    if (polling == "UNKNOWN")
        QCOMPARE(pollingCombo->currentIndex(), 0); // nothing selected beyond the first item
    else
        QCOMPARE(pollingCombo->currentText(), polling);
    QCOMPARE(p.get<QLineEdit>("txt_ChannelSDI_Measurement")->text(), QString("2"));
    QCOMPARE(p.get<QLineEdit>("txt_ChannelSDI_Result")->text(), QString("1"));
    // Factor groups are not shown for an SDI-12 channel.
    QVERIFY(p.get<QFrame>("frame_ChanelConfiguration_Factor1")->isHidden());
}

void tst_yrlconfigurationpage::sdi12FieldsFromThePanel()
{
    Page p;
    p.open();
    // With the entries cleared, the address, measurement and result each read as '0'. Concurrent
    // with 5 seconds packs to 4 << 3 | 2 = 34.
    p.get<QLineEdit>("txt_ChannelSDIAddress")->clear();
    p.get<QLineEdit>("txt_ChannelSDI_Measurement")->clear();
    p.get<QLineEdit>("txt_ChannelSDI_Result")->clear();
    p.get<QRadioButton>("rdb_SDI_optConcurrent")->setChecked(true);
    p.get<QComboBox>("cmb_ChannelSDI_MaximumPollingInterval")->setCurrentText("5 seconds");
    YrlSdi12ChannelFields fields = p.page->readSdi12ChannelFields();
    QCOMPARE(fields.phyChan, quint8('0'));
    QCOMPARE(fields.deviceChan, quint8('0'));
    QCOMPARE(fields.resultNumber, quint8('0'));
    QCOMPARE(fields.subType, quint8(4 << 3 | 2));
    p.get<QLineEdit>("txt_ChannelSDIAddress")->setText("Q");
    p.get<QLineEdit>("txt_ChannelSDI_Measurement")->setText("9");
    // A result of 12 is stored as the single byte '0' + 12 (60), not as two characters.
    p.get<QLineEdit>("txt_ChannelSDI_Result")->setText("12");
    p.get<QRadioButton>("rdb_SDI_optRes")->setChecked(true);
    fields = p.page->readSdi12ChannelFields();
    QCOMPARE(fields.phyChan, quint8('Q'));
    QCOMPARE(fields.deviceChan, quint8('9'));
    QCOMPARE(fields.resultNumber, quint8('0' + 12));
    // The result button gives low bits 1, and the polling code 4 stays from before.
    QCOMPARE(fields.subType, quint8(4 << 3 | 1));
}

void tst_yrlconfigurationpage::intervalCombos()
{
    Page p;
    p.open();
    auto* type = p.get<QComboBox>("cmb_MeasurementIntervalType");
    auto* value = p.get<QComboBox>("cmb_MeasurementIntervalValue");
    // There are four interval types. Sub 1 Minute offers 16 values and picks 30 seconds. Custom
    // offers three schedules, picks the first and shows the schedule button. Disabled offers no
    // values and hides the button. Going back to Normal picks 30 minutes.
    QCOMPARE(type->count(), 4);
    type->setCurrentText("Sub 1 Minute");
    QCOMPARE(value->count(), 16);
    QCOMPARE(value->currentText(), QString("30 seconds"));
    type->setCurrentText("Custom");
    QCOMPARE(value->count(), 3);
    QCOMPARE(value->currentText(), QString("Custom Schedule 1"));
    QVERIFY(!p.get<QPushButton>("btn_ViewEditCustomSchedule")->isHidden());
    type->setCurrentText("Disabled");
    QCOMPARE(value->count(), 0);
    QVERIFY(p.get<QPushButton>("btn_ViewEditCustomSchedule")->isHidden());
    type->setCurrentText("Normal");
    QCOMPARE(value->currentText(), QString("30 minutes"));
}

// Five selected with three free slots: the first three in selection order.
void tst_yrlconfigurationpage::addFillsFreeSlotsInSelectionOrder()
{
    Page p;
    QList<int> configuredSlots;
    // Every slot but the last three is taken by another device id, so exactly three are free.
    for (int i = 0; i < YRL_CHANNEL_COUNT - 3; ++i)
        configuredSlots << i;
    configureBoth(p.r, configuredSlots, OTHER_ID);
    offerChannels(p.r, {{WHITELISTED_ID, 0}, {WHITELISTED_ID, 1}, {WHITELISTED_ID, 2}, {WHITELISTED_ID, 3},
                        {WHITELISTED_ID, 4}});
    p.open();
    QCOMPARE(p.available()->rowCount(), 5);
    // The rows are picked in the order 4, 1, 2, 0, 3. The three free slots take 4, 1 and 2 in that
    // order, and rows 0 and 3 stay on offer.
    Page::selectRows(p.available(), {4, 1, 2, 0, 3});
    p.get<QComboBox>("cmb_MeasurementIntervalType")->setCurrentText("Sub 1 Minute");
    p.get<QComboBox>("cmb_MeasurementIntervalValue")->setCurrentText("5 seconds");
    click(p.page.get(), "btn_AddChannel");
    const QStringList names = p.workingNames();
    QCOMPARE(names.mid(YRL_CHANNEL_COUNT - 3), (QStringList{"Offered 4", "Offered 1", "Offered 2"}));
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        const InstrumentChannel& added = p.r.working(YRL_CHANNEL_COUNT - 3);
        QCOMPARE(added.measurementIntervalType, quint8(1));
        QCOMPARE(added.measurementInterval, quint32(5));
        // Empty factor and threshold entries give NaN, and the high alarm stays off.
        QVERIFY(qIsNaN(added.factor1));
        QVERIFY(qIsNaN(added.alarmHiThresholdHi));
        QCOMPARE(added.alarmEnabled, quint8(0));
    }
    QCOMPARE(p.available()->rowCount(), 2);
    QCOMPARE(p.status(), MODIFIED);
    // Adding changes only the working list: no request is queued until Save.
    QVERIFY(p.requests().isEmpty());
}

void tst_yrlconfigurationpage::addOneChannelTakesThePanel()
{
    Page p;
    configureBoth(p.r, {0});
    offerChannels(p.r, {{WHITELISTED_ID, 3}});
    p.open();
    Page::selectRows(p.available(), {0});
    // "not a number" in factor 2 is stored as NaN rather than refused.
    p.get<QLineEdit>("txt_ChannelFactor1")->setText("2.5");
    p.get<QLineEdit>("txt_ChannelFactor2")->setText("not a number");
    p.get<QCheckBox>("chk_AlarmHiEnabled")->setChecked(true);
    p.get<QLineEdit>("txt_AlarmHiThreshold_High")->setText("40");
    p.get<QLineEdit>("txt_AlarmHiThreshold_Low")->setText("35");
    // The permanent power button stores powerSupply 1. The interval is the panel's default of 10
    // minutes, 600 s.
    p.get<QRadioButton>("rdb_DevicePower_Permanent")->setChecked(true);
    click(p.page.get(), "btn_AddChannel");
    QMutexLocker locker(p.r.instrument.dataMutex());
    const InstrumentChannel& added = p.r.working(1);
    QCOMPARE(added.name, QString("Offered 0"));
    QCOMPARE(added.factor1, 2.5f);
    QVERIFY(qIsNaN(added.factor2));
    QCOMPARE(added.alarmEnabled, quint8(1));
    QCOMPARE(added.alarmHiThresholdHi, 40.0f);
    QCOMPARE(added.alarmHiThresholdLo, 35.0f);
    QCOMPARE(added.powerSupply, quint8(1));
    QCOMPARE(added.measurementInterval, quint32(600));
    // The read-back record's offer is a separate record.
    QVERIFY(&added != p.r.readBack().availableChannels.at(0));
}

void tst_yrlconfigurationpage::alarmThresholdsAreChecked_data()
{
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("alarm");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // Each row gives add or edit, the alarm box to tick, the entry to spoil, its text and the
    // start of the message. Empty text and "inf" are refused just like letters.
    QTest::newRow("add, high activate letters") << true << "chk_AlarmHiEnabled" << "txt_AlarmHiThreshold_High"
                                                << "abc" << "The high alarm's Activate threshold \"abc\"";
    QTest::newRow("add, high deactivate empty") << true << "chk_AlarmHiEnabled" << "txt_AlarmHiThreshold_Low"
                                                << "" << "The high alarm's Deactivate threshold \"\"";
    QTest::newRow("edit, high activate letters") << false << "chk_AlarmHiEnabled" << "txt_AlarmHiThreshold_High"
                                                 << "abc" << "The high alarm's Activate threshold \"abc\"";
    QTest::newRow("edit, low activate half typed") << false << "chk_AlarmLoEnabled" << "txt_AlarmLoThreshold_Low"
                                                   << "1.5x" << "The low alarm's Activate threshold \"1.5x\"";
    QTest::newRow("edit, low deactivate infinite") << false << "chk_AlarmLoEnabled" << "txt_AlarmLoThreshold_High"
                                                   << "inf" << "The low alarm's Deactivate threshold \"inf\"";
}

// An enabled alarm whose threshold is not a number is refused with a
// message naming the entry: the channel is neither added nor changed, and
// nothing waits to be sent.
void tst_yrlconfigurationpage::alarmThresholdsAreChecked()
{
    QFETCH(bool, adding);
    QFETCH(QString, alarm);
    QFETCH(QString, entry);
    QFETCH(QString, text);
    QFETCH(QString, message);
    // Firmware 241 shows the low-alarm group, which the low rows need.
    Page p(CONNECTION_DIRECT_USB, true, 241);
    configureBoth(p.r, {0});
    offerChannels(p.r, {{WHITELISTED_ID, 3}});
    p.open();
    Page::selectRows(adding ? p.available() : p.configured(), {0});
    // All four thresholds start as a valid 25, so only the spoilt entry can fail.
    for (const char* threshold : {"txt_AlarmHiThreshold_High", "txt_AlarmHiThreshold_Low", "txt_AlarmLoThreshold_Low",
                                  "txt_AlarmLoThreshold_High"})
        p.get<QLineEdit>(threshold)->setText("25");
    p.get<QCheckBox>(alarm.toLatin1().constData())->setChecked(true);
    p.get<QLineEdit>(entry.toLatin1().constData())->setText(text);
    const QStringList before = p.workingNames();
    // Taking the boxes raised so far means the read after the click holds only the click's own
    // boxes.
    p.boxTexts();
    click(p.page.get(), adding ? "btn_AddChannel" : "btn_EditChannel");
    const QStringList boxes = p.boxTexts();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().startsWith("Channel Alarms: " + message), qPrintable(boxes.first()));
    QCOMPARE(p.workingNames(), before);
    QCOMPARE(p.status(), UP_TO_DATE);
    QVERIFY(p.requests().isEmpty());
    QMutexLocker locker(p.r.instrument.dataMutex());
    // The refused click leaves slot 0's alarm off.
    QCOMPARE(p.r.working(0).alarmEnabled, quint8(0));
    // Corrected, the same edit goes through.
    locker.unlock();
    p.get<QLineEdit>(entry.toLatin1().constData())->setText("30.5");
    click(p.page.get(), adding ? "btn_AddChannel" : "btn_EditChannel");
    QVERIFY(p.boxTexts().isEmpty());
    QCOMPARE(p.status(), MODIFIED);
    locker.relock();
    // An added channel goes to slot 1, the first free slot; an edited one stays in slot 0.
    QVERIFY(p.r.working(adding ? 1 : 0).alarmEnabled != 0);
}

// A channel's name and model from the station, a file or a service are
// drawn as the text they are, never as markup.
void tst_yrlconfigurationpage::selectedChannelDescriptionIsText()
{
    Page p;
    configureBoth(p.r, {0});
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        for (InstrumentChannel* c : {&p.r.channel(0), &p.r.working(0)}) {
            c->name = testsupport::MARKUP_NAME;
            c->model = testsupport::MARKUP_NAME;
        }
    }
    p.open();
    Page::selectRows(p.configured(), {0});
    auto* description = p.get<QLabel>("lbl_SelectedChannelInformation");
    // MARKUP_NAME looks like rich text, so the label has to draw it as the plain characters it is.
    QVERIFY(description->text().startsWith(QString("Selected channel is ") + testsupport::MARKUP_NAME));
    QVERIFY(Qt::mightBeRichText(description->text()));
    QVERIFY(testsupport::drawsTextAsIs(description));
}

void tst_yrlconfigurationpage::editAppliesThePanel()
{
    Page p;
    configureBoth(p.r, {0, 1});
    p.open();
    Page::selectRows(p.configured(), {1});
    // A single selected row takes the whole panel, interval and power alike, shown as "(1 minute)
    // (High Power)".
    p.get<QComboBox>("cmb_MeasurementIntervalType")->setCurrentText("Normal");
    p.get<QComboBox>("cmb_MeasurementIntervalValue")->setCurrentText("1 minute");
    p.get<QRadioButton>("rdb_DevicePower_Permanent")->setChecked(true);
    click(p.page.get(), "btn_EditChannel");
    QCOMPARE(p.rowTexts(p.configured()).at(1), QString("2. M1 - Channel 1 (1 minute) (High Power)"));
    QCOMPARE(p.status(), MODIFIED);
    // Several channels take only the interval.
    Page::selectRows(p.configured(), {0, 1});
    // With two rows selected only the interval is applied: channel 1 keeps its High Power, and
    // Disabled stores type 0 with interval 0.
    p.get<QComboBox>("cmb_MeasurementIntervalType")->setCurrentText("Disabled");
    click(p.page.get(), "btn_EditChannel");
    QCOMPARE(p.rowTexts(p.configured()),
             (QStringList{"1. M0 - Channel 0 (Disabled)", "2. M1 - Channel 1 (Disabled) (High Power)"}));
    QMutexLocker locker(p.r.instrument.dataMutex());
    QCOMPARE(p.r.working(1).measurementIntervalType, quint8(0));
    QCOMPARE(p.r.working(1).measurementInterval, quint32(0));
}

// The second of three removed: the first and the third close up, the list
// keeps its length, and the removed channel is offered again.
void tst_yrlconfigurationpage::removeCompactsTheList()
{
    Page p;
    configureBoth(p.r, {0, 1, 2});
    offerChannels(p.r, {{WHITELISTED_ID, 1}});
    p.open();
    // Nothing is offered before the removal. The one row offered afterwards is the removed
    // channel's.
    QCOMPARE(p.available()->rowCount(), 0);
    Page::selectRows(p.configured(), {1});
    click(p.page.get(), "btn_RemoveChannel");
    const QStringList names = p.workingNames();
    QCOMPARE(names.size(), YRL_CHANNEL_COUNT);
    // Channel 2 moves up into slot 1, and slot 2 shows "-", while the list keeps its full length.
    QCOMPARE(names.mid(0, 3), (QStringList{"Channel 0", "Channel 2", "-"}));
    QCOMPARE(p.rowTexts(p.configured()), (QStringList{"1. M0 - Channel 0 (10 minutes)", "2. M2 - Channel 2 (10 minutes)"}));
    QCOMPARE(p.available()->rowCount(), 1);
    QCOMPARE(p.status(), MODIFIED);
    QVERIFY(p.requests().isEmpty());
}

void tst_yrlconfigurationpage::reorder_data()
{
    QTest::addColumn<int>("configured");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("swappedWith");
    // Each row gives how many slots are configured, the row selected, the button, and the row it
    // should swap with, or -1 for no move. The last row cannot go down, and the first cannot go
    // up.
    QTest::newRow("down") << 3 << 0 << "btn_MoveConfiguredChannelDown" << 1;
    QTest::newRow("down the last") << 3 << 2 << "btn_MoveConfiguredChannelDown" << -1;
    // In a full list, the second-to-last row still swaps with the last slot.
    QTest::newRow("down the second-to-last of a full list") << YRL_CHANNEL_COUNT << YRL_CHANNEL_COUNT - 2
                                                            << "btn_MoveConfiguredChannelDown" << YRL_CHANNEL_COUNT - 1;
    QTest::newRow("up") << 3 << 2 << "btn_MoveConfiguredChannelUp" << 1;
    QTest::newRow("up the first") << 3 << 0 << "btn_MoveConfiguredChannelUp" << -1;
}

void tst_yrlconfigurationpage::reorder()
{
    QFETCH(int, configured);
    QFETCH(int, row);
    QFETCH(QString, button);
    QFETCH(int, swappedWith);
    Page p;
    QList<int> slots_;
    for (int i = 0; i < configured; ++i)
        slots_ << i;
    configureBoth(p.r, slots_);
    p.open();
    const QStringList before = p.workingNames();
    Page::selectRows(p.configured(), {row});
    click(p.page.get(), button.toLatin1().constData());
    QStringList expected = before;
    if (swappedWith >= 0)
        expected.swapItemsAt(row, swappedWith);
    QCOMPARE(p.workingNames(), expected);
    QCOMPARE(p.status(), MODIFIED);
    QVERIFY(p.requests().isEmpty());
    if (swappedWith >= 0) {
        // The moved channel stays selected, the panel is not refilled.
        QCOMPARE(p.configured()->selectionModel()->selectedRows().value(0).row(), swappedWith);
    }
}

void tst_yrlconfigurationpage::renameThroughTheDialog()
{
    Page p;
    configureBoth(p.r, {0, 1});
    p.open();
    Page::selectRows(p.configured(), {1});
    // The dialog script fills in the name and unit, presses OK and returns the dialog's result as
    // the prompt's answer.
    p.prompt.dialogs.enqueue([](QDialog* dialog) {
        dialog->findChild<QLineEdit*>("txt_NewChannelName")->setText("Soil 1");
        dialog->findChild<QLineEdit*>("txt_NewChannelUnit")->setText("%");
        QMetaObject::invokeMethod(dialog, "on_btn_OK_clicked");
        return dialog->result();
    });
    click(p.page.get(), "btn_EditConfiguredChannelName");
    QCOMPARE(p.prompt.dialogCount, 1);
    QCOMPARE(p.rowTexts(p.configured()).at(1), QString("2. M1 - Soil 1 (10 minutes)"));
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        QCOMPARE(p.r.working(1).unit, QString("%"));
        // The rename reaches only the working list; the read-back channel keeps its old name.
        QCOMPARE(p.r.channel(1).name, QString("Channel 1"));
    }
    QCOMPARE(p.status(), MODIFIED);
    // Nothing opens for several rows.
    Page::selectRows(p.configured(), {0, 1});
    // With two rows selected no dialog opens, so the count stays at 1.
    click(p.page.get(), "btn_EditConfiguredChannelName");
    QCOMPARE(p.prompt.dialogCount, 1);
}

void tst_yrlconfigurationpage::undoRestoresTheReadBackList()
{
    Page p;
    configureBoth(p.r, {0, 1});
    p.open();
    Page::selectRows(p.configured(), {0});
    click(p.page.get(), "btn_RemoveChannel");
    // Undo appears once the working list differs. Pressing it brings back both channels and the
    // up-to-date status, and hides Save.
    QVERIFY(!p.get<QPushButton>("btn_UndoChannelConfigurationChanges")->isHidden());
    click(p.page.get(), "btn_UndoChannelConfigurationChanges");
    QCOMPARE(p.workingNames().mid(0, 3), (QStringList{"Channel 0", "Channel 1", "-"}));
    QCOMPARE(p.status(), UP_TO_DATE);
    QVERIFY(p.get<QPushButton>("btn_SaveChannelConfiguration")->isHidden());
    QVERIFY(p.requests().isEmpty());
}

// A channel chosen in the SDI-12 selector goes into the first free slot,
// once.
void tst_yrlconfigurationpage::sdi12ChannelFromTheSelector()
{
    Page p;
    configureBoth(p.r, {0});
    p.open();
    // The arguments are the name, the unit, address 'C', subType 2, '1' and '2' as the measurement
    // and result characters, and a final 0.
    const bool invoked = QMetaObject::invokeMethod(
        p.page.get(), "addSDI12Channel", Q_ARG(QString, "Soil water"), Q_ARG(QString, "%"), Q_ARG(uchar, 'C'),
        Q_ARG(uchar, 2), Q_ARG(uchar, '1'), Q_ARG(uchar, '2'), Q_ARG(uint, 0));
    QVERIFY(invoked);
    // The same address, measurement and result again are not added a second time, so slot 2 stays
    // empty.
    QMetaObject::invokeMethod(p.page.get(), "addSDI12Channel", Q_ARG(QString, "Again"), Q_ARG(QString, "%"),
                              Q_ARG(uchar, 'C'), Q_ARG(uchar, 2), Q_ARG(uchar, '1'), Q_ARG(uchar, '2'),
                              Q_ARG(uint, 0));
    QCOMPARE(p.workingNames().mid(0, 3), (QStringList{"Channel 0", "Soil water", "-"}));
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        const InstrumentChannel& added = p.r.working(1);
        QCOMPARE(added.type, quint8(SDI12_CATEGORY_SDI12));
        QCOMPARE(added.model, QString("SDI12"));
        // The device id is the table's first, deviceIdForIndex(0), and the interval type is 0,
        // which is Disabled.
        QCOMPARE(added.deviceID, quint16(p.r.readBack().deviceDefinitions->deviceIdForIndex(0)));
        QCOMPARE(added.phyChan, quint8('C'));
        QCOMPARE(added.deviceChan, quint8('1'));
        QCOMPARE(added.resultNumber, quint8('2'));
        QCOMPARE(added.subType, quint8(2));
        QCOMPARE(added.measurementIntervalType, quint8(0));
        QVERIFY(qIsNaN(added.factor4));
    }
    QCOMPARE(p.status(), MODIFIED);
}

void tst_yrlconfigurationpage::saveWritesTheCacheThenRequestZero()
{
    Page p;
    configureBoth(p.r, {0, 1});
    p.open();
    Page::selectRows(p.configured(), {0});
    click(p.page.get(), "btn_RemoveChannel");
    // Removing slot 0 first gives the save a change to carry. The cache must not exist before the
    // click.
    const QString cache = p.r.readBack().defaultCachePath();
    QVERIFY(!QFile::exists(cache));
    // Save writes the cache file and then queues the channel write, disabling the channel frame
    // while the progress bar shows.
    click(p.page.get(), "btn_SaveChannelConfiguration");
    QVERIFY(QFile::exists(cache));
    QCOMPARE(p.requests(), QList<int>{YRL_REQUEST_WRITE_CHANNELS});
    QCOMPARE(p.status(), UPDATING);
    QVERIFY(!p.get<QFrame>("frame_ChannelConfiguration_Channels")->isEnabled());
    QVERIFY(!p.get<QProgressBar>("pBar_ChannelConfigurationUpdate")->isHidden());
    {
        // The write reads the channels back into emptied lists.
        QMutexLocker locker(p.r.instrument.dataMutex());
        QCOMPARE(p.r.channel(0).type, quint8(CHANNEL_TYPE_NONE));
        QCOMPARE(p.r.working(0).name, QString("Channel 1"));
    }
    // The cache holds the working list as saved.
    YrlRecord other;
    // Reading the cache into a fresh record shows what was saved: Channel 1 in slot 0 and slot 1
    // empty.
    QVERIFY(other.readBack().readConfigurationFile(true, cache));
    QMutexLocker locker(other.instrument.dataMutex());
    QCOMPARE(other.channel(0).name, QString("Channel 1"));
    QCOMPARE(other.channel(1).type, quint8(CHANNEL_TYPE_NONE));
}

void tst_yrlconfigurationpage::saveWithConfigurationMode_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QList<int>>("requests");
    // With SDI-12 configuration mode on, Save asks first. Ok queues turning the mode off ahead of
    // the write and disables the tab widget. Cancel queues only the write.
    QTest::newRow("Ok") << int(QMessageBox::Ok)
                        << QList<int>{YRL_REQUEST_CONFIGURATION_MODE, YRL_REQUEST_WRITE_CHANNELS};
    QTest::newRow("Cancel") << int(QMessageBox::Cancel) << QList<int>{YRL_REQUEST_WRITE_CHANNELS};
}

void tst_yrlconfigurationpage::saveWithConfigurationMode()
{
    QFETCH(int, answer);
    QFETCH(QList<int>, requests);
    Page p;
    configureBoth(p.r, {0});
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        p.r.readBack().sdi12ModeState = 1;
        p.r.readBack().sdi12ModeRequest = 1;
    }
    p.open();
    p.prompt.buttons.enqueue(QMessageBox::StandardButton(answer));
    click(p.page.get(), "btn_SaveChannelConfiguration");
    QCOMPARE(p.boxTexts(), QStringList{"SDI Configuration Mode: Measurements from SDI sensors will not be available "
                                       "until SDI configuration mode is turned off. Would you like to turn it off now?"});
    QCOMPARE(p.requests(), requests);
    const bool ok = answer == QMessageBox::Ok;
    QCOMPARE(p.get<QTabWidget>("tabCtrl_Configuration")->isEnabled(), !ok);
    QMutexLocker locker(p.r.instrument.dataMutex());
    // Ok also clears the stored mode request to 0, while Cancel leaves it at 1.
    QCOMPARE(p.r.readBack().sdi12ModeRequest, quint8(ok ? 0 : 1));
}

void tst_yrlconfigurationpage::duplicateNamesBlockTheSave()
{
    Page p;
    configureBoth(p.r, {0, 1});
    p.open();
    QVERIFY(p.boxTexts().isEmpty());
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        // A trailing space does not make a name distinct: "Channel 0 " counts as a duplicate of
        // "Channel 0".
        p.r.working(1).name = "Channel 0 ";
    }
    click(p.page.get(), "btn_SaveChannelConfiguration");
    QCOMPARE(p.boxTexts(), QStringList{"Duplicate Channel Names: Duplicate channel names have been detected. CSV "
                                       "files with duplicate channel names will not be readable by software. Please "
                                       "correct duplicate channel names before updating configuration."});
    QVERIFY(p.requests().isEmpty());
    // The refused save writes no cache and queues nothing.
    QVERIFY(!QFile::exists(p.r.readBack().defaultCachePath()));
}

void tst_yrlconfigurationpage::duplicateNamesAfterLoadAreReported()
{
    Page p;
    configureBoth(p.r, {0, 1});
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        p.r.channel(1).name = "Channel 0";
    }
    // The page is built by hand, and the load slot is called directly, so the spy is in place
    // before sl_configurationLoaded runs.
    p.page = std::make_unique<w_YRLConfigurationUi>(nullptr, &p.r.instrument);
    QSignalSpy tabChanges(p.page.get(), &w_YRLConfigurationUi::sig_ChangeMainWindowTab);
    p.page->sl_configurationLoaded();
    QCOMPARE(p.boxTexts(), QStringList{"Duplicate Channel Names: Duplicate channel names have been detected. CSV "
                                       "files with duplicate channel names will not be readable by software. Please "
                                       "correct duplicate channel names and update configuration."});
    QCOMPARE(tabChanges.size(), 1);
    // The load asks the main window to switch to tab 2.
    QCOMPARE(tabChanges.at(0).at(0).toInt(), 2);
}

void tst_yrlconfigurationpage::measurementTypesAdjustedOnOlderFirmware_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("firstType");
    // On 242, the concurrent measurement at address '1' becomes kind 3 and keeps its polling code
    // 5. On 243 it keeps kind 2. The lone concurrent measurement at address '2' stays at 2 on
    // both.
    QTest::newRow("242") << 242 << 3;
    QTest::newRow("243") << 243 << 2;
}

// A concurrent measurement beside another measurement of the same sensor
// becomes a standard one before older firmware gets it.
void tst_yrlconfigurationpage::measurementTypesAdjustedOnOlderFirmware()
{
    QFETCH(int, firmware);
    QFETCH(int, firstType);
    Page p(CONNECTION_DIRECT_USB, true, firmware);
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        // Both instrument lists get the same three SDI-12 channels, so the working list starts as
        // a copy of what was read.
        for (QList<InstrumentChannel*>* list : {&p.r.instrument.channels, &p.r.instrument.deviceChannels}) {
            sdi12Channel(*list->at(0), '1', 5 << 3 | 2, 0);
            sdi12Channel(*list->at(1), '1', 3, 1);
            sdi12Channel(*list->at(2), '2', 2, 0);
        }
    }
    p.open();
    // The save applies the adjustment to the working list.
    click(p.page.get(), "btn_SaveChannelConfiguration");
    QMutexLocker locker(p.r.instrument.dataMutex());
    QCOMPARE(int(p.r.working(0).subType), 5 << 3 | firstType);
    QCOMPARE(int(p.r.working(1).subType), 3);
    QCOMPARE(int(p.r.working(2).subType), 2);
}

void tst_yrlconfigurationpage::resendFromAction()
{
    Page p;
    configureBoth(p.r, {0});
    p.open();
    // Action 2 queues nothing. Action 1 resends the channels and brings the channel tab back to
    // the front.
    p.get<QTabWidget>("tabCtrl_Configuration")->setCurrentIndex(2);
    p.page->sl_Action(2, QString());
    QVERIFY(p.requests().isEmpty());
    p.page->sl_Action(1, QString());
    QCOMPARE(p.requests(), QList<int>{YRL_REQUEST_WRITE_CHANNELS});
    QCOMPARE(p.get<QTabWidget>("tabCtrl_Configuration")->currentIndex(), 0);
    QCOMPARE(p.status(), UPDATING);
}

void tst_yrlconfigurationpage::requestResults_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("boxes");
    // Each row gives the request number, the success flag and the expected boxes. Request 0 uses
    // the channel-configuration texts, with no box on success. Requests 1 and 6 share the
    // user-variable texts, 2 is admin options, 3 and 9 raise nothing, and 4 reports only a
    // failure.
    QTest::newRow("0 ok") << 0 << true << QStringList();
    QTest::newRow("0 failed") << 0 << false
                              << QStringList{"Error: Channel configuration has not been updated OK. Please check "
                                             "settings and try again."};
    QTest::newRow("1 ok") << 1 << true << QStringList{"User Variables: User variables have been updated OK."};
    QTest::newRow("1 failed") << 1 << false
                              << QStringList{"Error: There was an error while updating user variables. Please check "
                                             "settings and try again."};
    QTest::newRow("2 ok") << 2 << true << QStringList{"Admin Options: Admin options have been updated OK."};
    QTest::newRow("2 failed") << 2 << false
                              << QStringList{"Error: There was an error while updating admin options. Please check "
                                             "settings and try again."};
    QTest::newRow("3") << 3 << false << QStringList();
    QTest::newRow("4 failed") << 4 << false
                              << QStringList{"Error: There was an error while configuring SDI configuration mode. "
                                             "Please try again."};
    QTest::newRow("6 ok") << 6 << true << QStringList{"User Variables: User variables have been updated OK."};
    QTest::newRow("6 failed") << 6 << false
                              << QStringList{"Error: There was an error while updating user variables. Please check "
                                             "settings and try again."};
    QTest::newRow("9") << 9 << true << QStringList();
}

void tst_yrlconfigurationpage::requestResults()
{
    QFETCH(int, request);
    QFETCH(bool, ok);
    QFETCH(QStringList, boxes);
    Page p;
    configureBoth(p.r, {0});
    p.open();
    p.boxTexts();
    // The user tool box is disabled, and for request 4 the tab widget too, so the checks show
    // which results enable them again.
    p.get<QToolBox>("tBox_UserVariables")->setEnabled(false);
    p.get<QTabWidget>("tabCtrl_Configuration")->setEnabled(request != 4);
    p.page->sl_RequestHandled(ok, request);
    QCOMPARE(p.boxTexts(), boxes);
    if (request == 1 || request == 6)
        QVERIFY(p.get<QToolBox>("tBox_UserVariables")->isEnabled());
    // Every result leaves the tab widget enabled and queues no new request.
    QVERIFY(p.get<QTabWidget>("tabCtrl_Configuration")->isEnabled());
    QVERIFY(p.requests().isEmpty());
}

// After a failed channel write the edits are kept and can be sent again.
void tst_yrlconfigurationpage::failedChannelWriteLeavesTheChannelsEditable()
{
    Page p;
    configureBoth(p.r, {0, 1});
    p.open();
    Page::selectRows(p.configured(), {0});
    click(p.page.get(), "btn_RemoveChannel");
    click(p.page.get(), "btn_SaveChannelConfiguration");
    QVERIFY(!p.get<QFrame>("frame_ChannelConfiguration_Channels")->isEnabled());
    // A failed write re-enables the channel frame, sets the status back to modified and shows
    // Save. The working list still has slot 0 removed.
    p.page->sl_RequestHandled(false, YRL_REQUEST_WRITE_CHANNELS);
    QVERIFY(p.get<QFrame>("frame_ChannelConfiguration_Channels")->isEnabled());
    QCOMPARE(p.status(), MODIFIED);
    QVERIFY(!p.get<QPushButton>("btn_SaveChannelConfiguration")->isHidden());
    QCOMPARE(p.workingNames().mid(0, 2), (QStringList{"Channel 1", "-"}));
    // The pending request is taken off, so the resend's request is seen on its own.
    p.requests();
    click(p.page.get(), "btn_SaveChannelConfiguration");
    QCOMPARE(p.requests(), QList<int>{YRL_REQUEST_WRITE_CHANNELS});
}

// The tool box comes back whether or not its tab is shown at the time.
void tst_yrlconfigurationpage::adminToolBoxEnabledWhateverTheTab()
{
    Page p;
    p.open();
    p.get<QTabWidget>("tabCtrl_Configuration")->setCurrentIndex(0);
    for (bool ok : {true, false}) {
        p.get<QToolBox>("tBox_AdminOptions")->setEnabled(false);
        p.page->sl_RequestHandled(ok, YRL_REQUEST_WRITE_ADMINISTRATOR_SETTINGS);
        QVERIFY(p.get<QToolBox>("tBox_AdminOptions")->isEnabled());
    }
    // The output window reports the admin request as completed.
    QVERIFY(p.get<QTextBrowser>("txt_admin_OutputWindow")->toPlainText().contains("Operation COMPLETED"));
}

void tst_yrlconfigurationpage::progressOfTheChannelWrite()
{
    Page p;
    configureBoth(p.r, {0});
    p.open();
    Page::selectRows(p.configured(), {0});
    QVERIFY(!p.get<QFrame>("frame_ChannelConfiguration_EditChannel")->isHidden());
    click(p.page.get(), "btn_SaveChannelConfiguration");
    auto* bar = p.get<QProgressBar>("pBar_ChannelConfigurationUpdate");
    // The bar shows 42.7 as 42. Progress reported for another request leaves it unchanged.
    p.page->sl_RequestProgressChanged(YRL_REQUEST_WRITE_CHANNELS, "Writing", 42.7);
    QCOMPARE(bar->value(), 42);
    p.page->sl_RequestProgressChanged(YRL_REQUEST_WRITE_USER_OPTIONS, "Writing", 80);
    QCOMPARE(bar->value(), 42);
    // Success hides the bar and sets the status to up to date.
    p.page->sl_RequestHandled(true, YRL_REQUEST_WRITE_CHANNELS);
    QCOMPARE(p.status(), UP_TO_DATE);
    QVERIFY(bar->isHidden());
    // The channels read back replace the ones the panel showed.
    QVERIFY(p.get<QFrame>("frame_ChannelConfiguration_EditChannel")->isHidden());
    QVERIFY(p.get<QFrame>("frame_ChannelConfiguration_Channels")->isEnabled());
}

// An output conversion whose option maps to no conversion object has no
// script: nothing opens and the user is told why.
void tst_yrlconfigurationpage::conversionEditWithoutObjectOpensNothing()
{
    Page p;
    p.open();
    p.get<QComboBox>("cmb_ChannelOutputConversion")->addItems({"first", "second"});
    p.get<QComboBox>("cmb_ChannelOutputConversion")->setCurrentIndex(0);
    click(p.page.get(), "btn_EditChannelConversion");
    QCOMPARE(p.prompt.dialogCount, 0);
    QCOMPARE(p.boxTexts(), QStringList{"Channel Output Conversion: This output conversion has no conversion script "
                                       "that can be edited."});
}

void tst_yrlconfigurationpage::virtualChannelEditor()
{
    Page p;
    int object = -1;
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        // Finds the first conversion object of the virtual channel type. The virtual channel in
        // slot 0 takes that object's device id and device channel.
        for (int i = 0; i < p.r.edited().conversionObjects.size() && object < 0; ++i) {
            if (p.r.edited().conversionObjects.at(i)->channelType == CHANNEL_TYPE_VIRTUAL)
                object = i;
        }
        QVERIFY(object >= 0);
        const ConversionObject* o = p.r.edited().conversionObjects.at(object);
        for (InstrumentChannel* c : {&p.r.channel(0), &p.r.working(0)}) {
            yrltest::configureChannel(*c, "Virtual", "x", o->deviceID, CHANNEL_TYPE_VIRTUAL, o->deviceChannel);
            c->model = "VC";
        }
    }
    p.open();
    Page::selectRows(p.configured(), {0});
    // Selecting a virtual channel shows its edit frame.
    QVERIFY(!p.get<QFrame>("frame_ChannelConfiguration_EditVirtualChannel")->isHidden());
    // Cancel stores nothing.
    p.prompt.dialogs.enqueue([](QDialog* dialog) {
        dialog->findChild<QLineEdit*>("txt_ChannelName")->setText("Ignored");
        QMetaObject::invokeMethod(dialog, "on_btn_Cancel_clicked");
        return dialog->result();
    });
    click(p.page.get(), "btn_EditVirtualChannel");
    QCOMPARE(p.workingNames().at(0), QString("Virtual"));
    p.prompt.dialogs.enqueue([](QDialog* dialog) {
        auto* editor = static_cast<w_YRLVirtualChannelEditor*>(dialog);
        // If some other dialog opens first, the script answers -1 without touching it, and the
        // name checks below show the miss.
        if (dialog->objectName() != "w_YRLVirtualChannelEditor")
            return -1;
        dialog->findChild<QLineEdit*>("txt_ChannelName")->setText("Dew point");
        dialog->findChild<QLineEdit*>("txt_ChannelUnit")->setText("C");
        // The script is a single assignment, so the object stores one item of script kind.
        editor->scripting()->setScriptText("r1 = 1.5");
        editor->on_btn_OK_clicked();
        return dialog->result();
    });
    click(p.page.get(), "btn_EditVirtualChannel");
    QCOMPARE(p.prompt.dialogCount, 2);
    QCOMPARE(p.workingNames().at(0), QString("Dew point"));
    // Virtual rows show the model and name without a leading number.
    QCOMPARE(p.rowTexts(p.configured()).at(0), QString("VC - Dew point (10 minutes)"));
    QMutexLocker locker(p.r.instrument.dataMutex());
    const ConversionObject* edited = p.r.edited().conversionObjects.at(object);
    QCOMPARE(edited->kind, quint8(CONVERSION_SCRIPT));
    QCOMPARE(edited->itemCount(), 1);
    // The read-back record holds an independent copy.
    QVERIFY(p.r.readBack().conversionObjects.at(object) != edited);
    QCOMPARE(p.r.readBack().conversionObjects.at(object)->itemCount(), 1);
}

void tst_yrlconfigurationpage::virtualChannelEditorWithoutChannel()
{
    YrlRecord r;
    int conversionIndex = -1;
    {
        QMutexLocker locker(r.instrument.dataMutex());
        conversionIndex = r.edited().conversionObjects.at(0)->conversionIndex;
    }
    // No channel is passed, so the details group is hidden. A valid conversion index still finds
    // its object, and the title is "Edit".
    w_YRLVirtualChannelEditor editor(nullptr, &r.instrument, nullptr, conversionIndex, false);
    QVERIFY(editor.findChild<QGroupBox*>("groupVirtualChannelDetails")->isHidden());
    QVERIFY(editor.hasConversionObject());
    QCOMPARE(editor.windowTitle(), QString("Edit"));
    // Index -1 finds no object.
    w_YRLVirtualChannelEditor none(nullptr, &r.instrument, nullptr, -1, false);
    QVERIFY(!none.hasConversionObject());
}

// Every box and dialog of the channel tab opens with the data lock free, so
// the communications thread is never held up by a question.
void tst_yrlconfigurationpage::boxesOpenWithoutTheDataLock()
{
    Page p;
    configureBoth(p.r, {0, 1});
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        p.r.channel(1).name = "Channel 0";
        p.r.readBack().sdi12ModeState = 1;
    }
    QList<bool> lockFree;
    // Each probe runs while a box or dialog is shown and records whether the mutex could be taken
    // at that moment. If taken, it is released at once.
    auto probe = [&p, &lockFree] {
        const bool free = p.r.instrument.dataMutex()->tryLock();
        if (free)
            p.r.instrument.dataMutex()->unlock();
        lockFree << free;
    };
    // Six probes cover six boxes: duplicates after the load, the rename dialog, the no-script
    // notice, duplicates before saving, the configuration-mode question and the failed-write
    // error.
    for (int i = 0; i < 6; ++i)
        p.prompt.whileShown.enqueue(probe);
    p.open(); // duplicate names after the load
    Page::selectRows(p.configured(), {1});
    click(p.page.get(), "btn_EditConfiguredChannelName"); // the rename dialog, rejected
    click(p.page.get(), "btn_EditChannelConversion");     // no script to edit
    click(p.page.get(), "btn_SaveChannelConfiguration"); // duplicate names before the save
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        p.r.working(1).name = "Channel 1";
    }
    click(p.page.get(), "btn_SaveChannelConfiguration"); // configuration mode question
    p.page->sl_RequestHandled(false, YRL_REQUEST_WRITE_CHANNELS);
    // Events are processed so that anything the result handler posted runs before the probes are
    // counted.
    QCoreApplication::processEvents();
    QCOMPARE(lockFree, (QList<bool>{true, true, true, true, true, true}));
}

// The schedule is edited on a copy; accepted, it goes into the read-back
// record, from which the channel write sends it.
void tst_yrlconfigurationpage::customScheduleEditedOnACopy()
{
    Page p;
    configureBoth(p.r, {0});
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        // Interval type 3 with interval 1 selects schedule index 1, shown as Custom Schedule 2,
        // which holds 3600 at place 0.
        p.r.channel(0).measurementIntervalType = 3;
        p.r.channel(0).measurementInterval = 1;
        p.r.readBack().customSchedules[1].setEntry(0, 3600);
    }
    p.open();
    Page::selectRows(p.configured(), {0});
    QCOMPARE(p.get<QComboBox>("cmb_MeasurementIntervalValue")->currentText(), QString("Custom Schedule 2"));
    QVERIFY(!p.get<QPushButton>("btn_ViewEditCustomSchedule")->isHidden());
    // Cleared, then cancelled: nothing changes.
    p.prompt.dialogs.enqueue([](QDialog* dialog) {
        QMetaObject::invokeMethod(dialog, "on_btn_ClearCustomSchedule_clicked");
        QMetaObject::invokeMethod(dialog, "on_btn_Cancel_clicked");
        return dialog->result();
    });
    click(p.page.get(), "btn_ViewEditCustomSchedule");
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        QCOMPARE(p.r.readBack().customSchedules[1].entry(0), 3600);
    }
    QCOMPARE(p.status(), UP_TO_DATE);
    // Cleared and accepted: the read-back schedule is empty, the strip shows the edit.
    p.prompt.dialogs.enqueue([](QDialog* dialog) {
        QMetaObject::invokeMethod(dialog, "on_btn_ClearCustomSchedule_clicked");
        QMetaObject::invokeMethod(dialog, "on_btn_OK_clicked");
        return dialog->result();
    });
    click(p.page.get(), "btn_ViewEditCustomSchedule");
    QCOMPARE(p.prompt.dialogCount, 2);
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        QCOMPARE(p.r.readBack().customSchedules[1].usedCount(), 0);
        // Schedule 0 was empty from the start and stays so; only schedule 1 was edited.
        QCOMPARE(p.r.readBack().customSchedules[0].usedCount(), 0);
    }
    QCOMPARE(p.status(), MODIFIED);
}

// An SDI-12 channel of a sensor the database knows: its output conversions
// are offered, the one in factor 4 is chosen, and saving another choice
// stores its number, name and unit.
void tst_yrlconfigurationpage::outputConversionOfAnSdi12Channel()
{
    Page p;
    sdi12DeviceDatabase database(nullptr);
    const YRLDeviceIDDefinitions& table = *p.r.readBack().deviceDefinitions;
    const sdi12SensorRecord* sensor = nullptr;
    const sdi12Measurement* measurement = nullptr;
    int deviceId = -1;
    // Looks for a sensor that the device table places in one of the SDI-12 slots and that has a
    // measurement with at least two output conversions. The first such measurement found is used,
    // with its slot's device id.
    for (const sdi12SensorRecord& s : database.sensors()) {
        for (int slot = 0; slot < YRL_SDI12_SLOT_COUNT && !sensor; ++slot) {
            const int id = YRL_FIRST_SDI12_SLOT_DEVICE_ID + slot;
            if (table.indexForDeviceId(id) != s.sensorId)
                continue;
            for (const sdi12Measurement& m : s.measurements) {
                if (m.conversions.size() > 1 && !measurement) {
                    sensor = &s;
                    measurement = &m;
                    deviceId = id;
                }
            }
        }
    }
    QVERIFY(measurement);
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        for (InstrumentChannel* c : {&p.r.channel(0), &p.r.working(0)}) {
            sdi12Channel(*c, 'b', 2, 0);
            c->deviceID = quint16(deviceId);
            c->deviceChan = quint8(measurement->measurementNumber);
            c->resultNumber = quint8(measurement->resultNumber);
            // Factor 4 holds conversion 1's option number, so the combo should open on index 1.
            c->factor4 = float(measurement->conversions.at(1).optionNumber);
        }
    }
    p.open();
    Page::selectRows(p.configured(), {0});
    auto* combo = p.get<QComboBox>("cmb_ChannelOutputConversion");
    QVERIFY(!p.get<QFrame>("frame_ChannelOutputConversion")->isHidden());
    QCOMPARE(combo->count(), measurement->conversions.size());
    QCOMPARE(combo->currentIndex(), 1);
    QCOMPARE(combo->itemText(0), measurement->conversions.at(0).displayName);
    const QList<sdi12OutputConversion>& options = measurement->conversions;
    auto choose = [&p](int option) {
        Page::selectRows(p.configured(), {0});
        p.get<QComboBox>("cmb_ChannelOutputConversion")->setCurrentIndex(option);
        click(p.page.get(), "btn_EditChannel");
        QMutexLocker locker(p.r.instrument.dataMutex());
        // Selects the row, picks an option and saves it, then returns factor 4, the name and the
        // unit as stored.
        return QStringList{QString::number(p.r.working(0).factor4), p.r.working(0).name, p.r.working(0).unit};
    };
    auto stored = [](const sdi12OutputConversion& option) {
        // A stored option's form: its number, its name cut to 26 characters plus "_b" for address
        // 'b', and its unit.
        return QStringList{QString::number(option.optionNumber), option.displayName.left(26) + "_b", option.unit};
    };
    // The first option converts nothing: no object, the channel stays.
    QCOMPARE(table.deviceIdForFunction(options.at(0).functionIndex), -1);
    // Choosing 0 after 1 changes nothing, because option 0 has no object to convert with.
    const QStringList before = choose(1);
    QCOMPARE(choose(0), before);
    // An option with a conversion object: while the object is empty the
    // first option is stored, once it holds points the chosen one.
    int mapped = -1;
    int object = -1;
    // Finds the first option after 0 whose function maps to a conversion object present in the
    // edited record.
    for (int i = 1; i < options.size() && mapped < 0; ++i) {
        const int conversionIndex = table.deviceIdForFunction(options.at(i).functionIndex);
        QMutexLocker locker(p.r.instrument.dataMutex());
        object = conversionIndex < 0 ? -1 : p.r.edited().findConversionObject(quint16(conversionIndex));
        if (object >= 0)
            mapped = i;
    }
    QVERIFY(mapped > 0);
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        // Once emptied, the object converts nothing, so the save falls back to option 0's number,
        // name and unit.
        p.r.edited().conversionObjects.at(object)->clearItems();
    }
    QCOMPARE(choose(mapped), stored(options.at(0)));
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        p.r.edited().conversionObjects.at(object)->kind = CONVERSION_TABLE;
        // With one table point in the object, the chosen option itself is stored.
        p.r.edited().conversionObjects.at(object)->addTablePoint(1.0f, 2.0f);
    }
    QCOMPARE(choose(mapped), stored(options.at(mapped)));
    QMutexLocker locker(p.r.instrument.dataMutex());
    // The address stays 'b' through every choice.
    QCOMPARE(p.r.working(0).phyChan, quint8('b'));
}

void tst_yrlconfigurationpage::layoutRetriesDoNotPileUp()
{
    Page p;
    p.open();
    // Fifty loads and fifty write results, each able to start a layout retry, must still leave
    // only one direct child timer running.
    for (int i = 0; i < 50; ++i) {
        p.page->sl_configurationLoaded();
        p.page->sl_RequestHandled(true, YRL_REQUEST_WRITE_CHANNELS);
    }
    int running = 0;
    for (const QTimer* timer : p.page->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
        running += timer->isActive() ? 1 : 0;
    QCOMPARE(running, 1);
}

QTEST_MAIN(tst_yrlconfigurationpage)
#include "tst_yrlconfigurationpage.moc"
