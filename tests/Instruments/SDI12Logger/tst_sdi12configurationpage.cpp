// The SDI-12 logger's configuration page offscreen, through its form and the
// prompt interface: the tabs a connection gets, the channel update with and
// without configuration mode, the duplicate-name guard, the channel editors
// (subType bits, removal with compaction, manual and virtual channels), the
// adjustment for older firmware, finished requests, the logger options, the
// cache question, the administrator tab's conversion objects and ".cfg"
// files.
#include "sdi12testsupport.h"

#include "../sdi12familypagerig.h"

#include "Instruments/SDI12Logger/Comms/chsdi12.h"
#include "Instruments/SDI12Logger/Comms/sdi12devicedatabase.h"
#include "Instruments/SDI12Logger/Widgets/w_sdi12channelsetup.h"
#include "Instruments/SDI12Logger/Widgets/w_sdi12loggerconfigurationui.h"
#include "Instruments/SDI12Logger/Widgets/w_sdi12loggervirtualchanneleditor.h"
#include "Widgets/UserScripting/w_scripting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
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
#include <QToolBox>
#include <QtTest>

using sdi12test::Sdi12Record;
using testsupport::child;
using testsupport::click;

namespace {

// Page fixes the family rig's widget type and record type for this page. Tests reach the
// instrument record through r, the scripted answers through prompt and the widget through page;
// page stays empty until open() or a test builds it itself.
struct Page : sdi12family::ConfigurationPageRig<w_SDI12LoggerConfigurationUi, Sdi12Record>
{
    // By default the rig is a direct USB connection with an administrator on firmware 124. The
    // older-firmware and logger-option tests pass 114, 115 or 109 instead.
    explicit Page(int connectionKind = CONNECTION_DIRECT_USB, bool administrator = true, int firmware = 124)
        : ConfigurationPageRig(connectionKind, administrator, firmware)
    {
    }

    // Builds the page and shows the loaded configuration.
    void open()
    {
        // The page is built over the rig's instrument and reads its data from there.
        // configurationLoaded() then fills the tabs, table and status from that data.
        page = std::make_unique<w_SDI12LoggerConfigurationUi>(nullptr, &r.instrument);
        page->configurationLoaded();
        // Events posted while loading are handled here, so the test inspects the page after they
        // have run.
        QCoreApplication::processEvents();
    }

    // The table is looked up by object name on each call, so a page rebuilt by a test is still
    // found.
    QTableWidget* table() const { return get<QTableWidget>("tbl_ConfiguredChannels"); }
    // Selection goes through the rig's helper, which acts on this page's table.
    void selectRows(const QList<int>& rows) { ConfigurationPageRig::selectRows(table(), rows); }

    // Returns column 0 of a row, for example "1. <model> - Channel 2 (u)": the position in the
    // table, the model, the channel name and the unit in parentheses.
    QString rowText(int row) const { return table()->item(row, 0)->text(); }

    // Flattens every recorded box into "title: text", so a whole sequence of boxes can be compared
    // in one QStringList; DUPLICATES_BEFORE_UPDATE is written in this form.
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const ScriptedPrompt::Message& m : prompt.messages)
            texts << m.title + ": " + m.text;
        return texts;
    }
};

// Configured channels of both lists at these indexes, named "Channel <index>".
void configureBoth(Sdi12Record& r, const QList<int>& indexes)
{
    // Both lists are written under the instrument's data mutex, as every test here does when it
    // touches them directly.
    QMutexLocker locker(r.instrument.dataMutex());
    for (int i : indexes) {
        // The address character is '0' plus the last digit of the index: index 12 gets '2', and
        // indexes 0 to 9 get '0' to '9'.
        sdi12test::configureChannel(r.channel(i), QString("Channel %1").arg(i), "u", 201, char('0' + i % 10));
        sdi12test::configureChannel(r.working(i), QString("Channel %1").arg(i), "u", 201, char('0' + i % 10));
    }
}

// The index in the edited record of the first object not of a virtual channel.
int firstSensorObject(SDI12LoggerConfiguration& record)
{
    // Walks the edited record's objects in order. It returns -1 when every object belongs to a
    // virtual channel or the list is empty.
    for (int i = 0; i < record.conversionObjects.size(); ++i) {
        if (record.conversionObjects.at(i)->channelType != SDI12_CATEGORY_VIRTUAL)
            return i;
    }
    return -1;
}

// Written in boxTexts() form: the box title, ": ", then the text the page shows when a save is
// refused.
const QString DUPLICATES_BEFORE_UPDATE =
    "Duplicate Channel Names: Duplicate channel names have been detected. CSV files with duplicate channel names "
    "will not be readable by software. Please correct duplicate channel names before updating configuration.";

} // namespace

// Qt Test runs each private slot below as a test. A slot ending in _data supplies the rows for the
// slot with the same name without the suffix.
class tst_sdi12configurationpage : public QObject
{
    Q_OBJECT

private slots:
    // The C locale is set so any number formatting in the page does not depend on the machine
    // running the tests.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void tabsOfTheConnection_data();
    void tabsOfTheConnection();
    void statusStates();
    void updateWithConfigurationMode_data();
    void updateWithConfigurationMode();
    void duplicateNamesQueueNothing_data();
    void duplicateNamesQueueNothing();
    void duplicateNamesAfterLoadAreReported();
    void removeCompactsTheList();
    void subTypeBits_data();
    void subTypeBits();
    void detailsShown();
    void olderFirmwareAdjustsMeasurementTypes_data();
    void olderFirmwareAdjustsMeasurementTypes();
    void manualAndVirtualChannels();
    void noVirtualChannelLeft();
    void moveAndUndo();
    void channelWriteOutcome();
    void progressOnlyForTheChannelWrite();
    void loggerOptions();
    void loggerOptionsFailureIsShown();
    void cacheMismatch_data();
    void cacheMismatch();
    void administratorObjectList();
    void conversionObjectEditsAndClear();
    void saveThenLoadSendsTheLoadedConfiguration();
    void savedNameEndsInCfg_data();
    void savedNameEndsInCfg();
    void unreadableFileSendsNothing();
    void adminWriteOutcome();
    void virtualChannelEditor();
    void conversionEditWithoutObjectOpensNothing();
};

// Only the administrator rows on direct and radio connections expect the Administrator tab. Not
// being an administrator drops it, and so does a remote connection.
void tst_sdi12configurationpage::tabsOfTheConnection_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("administrator");
    QTest::addColumn<bool>("tabShown");
    QTest::newRow("administrator, direct") << int(CONNECTION_DIRECT_USB) << true << true;
    QTest::newRow("administrator, radio") << int(CONNECTION_RADIO_MODEM) << true << true;
    QTest::newRow("not administrator") << int(CONNECTION_DIRECT_USB) << false << false;
    QTest::newRow("administrator, remote") << int(CONNECTION_REMOTE) << true << false;
}

// Checks the order of the tab texts and that Channel Setup is the current tab after loading. Also
// checks the up-to-date status and that the discovery widget is a child of the page.
void tst_sdi12configurationpage::tabsOfTheConnection()
{
    QFETCH(int, kind);
    QFETCH(bool, administrator);
    QFETCH(bool, tabShown);
    // The firmware is left at the default of 124.
    Page p(kind, administrator);
    p.open();
    auto* tabs = child<QTabWidget>(p.page.get(), "tabCtrl_Configuration");
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    QStringList expected{"SDI-12 Logger Options", "Channel Setup", "SDI-12 Device Configuration"};
    if (tabShown)
        expected << "Administrator";
    // The comparison covers order as well as names, so the Administrator tab must come last when
    // shown.
    QCOMPARE(texts, expected);
    QCOMPARE(tabs->currentWidget()->objectName(), QString("tab_ChannelSetup"));
    QCOMPARE(p.status(), QString("Channel configuration is up to date."));
    QVERIFY(p.page->findChild<QWidget*>("w_sdi12discovery"));
}

// The first block uses a direct connection; its Page goes out of scope before the remote one is
// built.
void tst_sdi12configurationpage::statusStates()
{
    {
        // A manual channel is the simplest edit that marks the configuration as modified.
        Page p;
        p.open();
        click(p.page.get(), "btn_AddManualChannel");
        QCOMPARE(p.status(), QString("Channel configuration has been modified. When you are done with channel "
                                     "configuration, press the Save button"));
        // On a direct connection the modified state shows both Save and Undo.
        QVERIFY(!child<QPushButton>(p.page.get(), "btn_SaveChannelConfiguration")->isHidden());
        QVERIFY(!child<QPushButton>(p.page.get(), "btn_UndoChannelConfigurationChanges")->isHidden());
    }
    // A remote logger's channels are shown modified by the colour alone.
    Page remote(CONNECTION_REMOTE);
    // With a remote connection the same edit leaves the status text empty and hides Save and Undo.
    remote.open();
    click(remote.page.get(), "btn_AddManualChannel");
    QCOMPARE(remote.status(), QString());
    QVERIFY(child<QPushButton>(remote.page.get(), "btn_SaveChannelConfiguration")->isHidden());
    QVERIFY(child<QPushButton>(remote.page.get(), "btn_UndoChannelConfigurationChanges")->isHidden());
    // The status frame's window colour is then the only sign of the change.
    QCOMPARE(child<QFrame>(remote.page.get(), "frame_ChannelConfiguration_Status")
                 ->palette()
                 .color(QPalette::Window),
             QColor("orange"));
}

// Each row gives a read-back configuration-mode state, the answer to the mode question, the
// requests Save should queue and how many boxes appear.
void tst_sdi12configurationpage::updateWithConfigurationMode_data()
{
    QTest::addColumn<quint8>("mode");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QList<int>>("queued");
    QTest::addColumn<int>("questions");
    // With the mode off, Save queues only 0, the value every channel save in these tests queues,
    // and asks nothing.
    QTest::newRow("mode off") << quint8(0) << int(QMessageBox::Ok) << QList<int>{0} << 0;
    // Turning the mode off queues 4 ahead of the 0 and sets the requested state to 0.
    QTest::newRow("mode on, turned off") << quint8(1) << int(QMessageBox::Ok) << QList<int>{4, 0} << 1;
    // Leaving the mode on still queues the 0 and leaves the requested state untouched.
    QTest::newRow("mode on, left on") << quint8(1) << int(QMessageBox::Cancel) << QList<int>{0} << 1;
}

// Two configured channels give Save something to send, and their distinct names keep the duplicate
// guard out of the way.
void tst_sdi12configurationpage::updateWithConfigurationMode()
{
    QFETCH(quint8, mode);
    QFETCH(int, answer);
    QFETCH(QList<int>, queued);
    QFETCH(int, questions);
    Page p;
    configureBoth(p.r, {0, 1});
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        p.r.readBack().configurationModeState = mode;
        // The requested state is preset to 7, so the test can tell an untouched value (7) from one
        // the page reset (0).
        p.r.readBack().requestedConfigurationModeState = 7;
    }
    p.open();
    // The answer is queued before Save is pressed. In the mode-off row no question is asked, so
    // the queued answer is never used.
    p.prompt.buttons.enqueue(QMessageBox::StandardButton(answer));
    click(p.page.get(), "btn_SaveChannelConfiguration");
    QCOMPARE(p.requests(), queued);
    QCOMPARE(p.prompt.messages.size(), questions);
    if (questions) {
        QCOMPARE(p.prompt.messages.first().title, QString("SDI Configuration Mode"));
        // Ok must reset the requested state to 0; Cancel must leave the preset 7.
        QCOMPARE(p.r.readBack().requestedConfigurationModeState, quint8(answer == QMessageBox::Ok ? 0 : 7));
    }
    // In every row Save moves the page into its waiting state and disables the tab control until
    // the request is handled.
    QCOMPARE(p.status(), QString("Please wait, updating configuration..."));
    QVERIFY(!child<QTabWidget>(p.page.get(), "tabCtrl_Configuration")->isEnabled());
    // The read-back list waits for the write's read-back; the working list
    // keeps what is sent.
    QCOMPARE(p.r.channel(0).type, quint8(CHANNEL_TYPE_NONE));
    QCOMPARE(p.r.working(1).name, QString("Channel 1"));
}

// Both rows are treated as duplicates: names that differ only by surrounding spaces, and an empty
// name, which matches the empty names of the unconfigured entries.
void tst_sdi12configurationpage::duplicateNamesQueueNothing_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("same once trimmed") << "Soil " << " Soil";
    QTest::newRow("an empty name, like the unconfigured entries'") << "" << "Other";
}

// The names are changed in the working list after open(), so the page only meets them when Save
// checks the list.
void tst_sdi12configurationpage::duplicateNamesQueueNothing()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    Page p;
    configureBoth(p.r, {0, 1});
    p.open();
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        p.r.working(0).name = first;
        p.r.working(1).name = second;
    }
    click(p.page.get(), "btn_SaveChannelConfiguration");
    // No request is queued and exactly one box is shown with the refusal text.
    QCOMPARE(p.requests(), QList<int>());
    QCOMPARE(p.boxTexts(), QStringList{DUPLICATES_BEFORE_UPDATE});
    // The read-back list keeps its name and the tabs stay enabled, so the user can correct the
    // names and try again.
    QCOMPARE(p.r.channel(0).name, QString("Channel 0"));
    QVERIFY(child<QTabWidget>(p.page.get(), "tabCtrl_Configuration")->isEnabled());
}

// The page is built by hand here instead of with open(), so the tab signal is connected before
// configurationLoaded() runs and can emit it.
void tst_sdi12configurationpage::duplicateNamesAfterLoadAreReported()
{
    Page p;
    configureBoth(p.r, {0, 1});
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        // The duplicate sits in the read-back list, so it is found while loading rather than at
        // Save.
        p.r.channel(1).name = "Channel 0";
    }
    QList<int> tabs;
    p.page = std::make_unique<w_SDI12LoggerConfigurationUi>(nullptr, &p.r.instrument);
    connect(p.page.get(), &w_SDI12LoggerConfigurationUi::sig_ChangeMainWindowTab, [&tabs](int tab) { tabs << tab; });
    p.page->configurationLoaded();
    // Loading reports the duplicate with one box, whose text ends with a request to fix the names
    // and update the configuration.
    QCOMPARE(p.prompt.messages.size(), 1);
    QVERIFY(p.prompt.messages.first().text.endsWith("and update configuration."));
    // The report also asks the main window to switch to tab 2.
    QCOMPARE(tabs, QList<int>{2});
}

// Channels at the scattered indexes 5, 2 and 9 appear in index order, so table row 0 is index 2,
// row 1 is index 5 and row 2 is index 9.
void tst_sdi12configurationpage::removeCompactsTheList()
{
    Page p;
    configureBoth(p.r, {5, 2, 9});
    p.open();
    QCOMPARE(p.table()->rowCount(), 3);
    // The model text comes from the working entry, so the expected string swaps it in instead of
    // assuming a value.
    QCOMPARE(p.rowText(0), QString("1. SDI12 - Channel 2 (u)").replace("SDI12", p.r.working(2).model));
    // Selecting a row shows the removal frame; the row chosen here is index 5.
    p.selectRows({1}); // index 5
    QVERIFY(!child<QWidget>(p.page.get(), "frame_ChannelConfiguration_RemoveChannel")->isHidden());
    // Removing index 5 moves the remaining configured entries down in the working list. Index 2
    // becomes entry 0 and index 9 becomes entry 1.
    click(p.page.get(), "btn_RemoveChannel");
    QCOMPARE(p.r.working(0).name, QString("Channel 2"));
    QCOMPARE(p.r.working(1).name, QString("Channel 9"));
    // Every entry from 2 to 254 must be unconfigured after compaction, and the list keeps all 255
    // entries.
    for (int i = 2; i < 255; ++i)
        QCOMPARE(p.r.working(i).type, quint8(CHANNEL_TYPE_NONE));
    QCOMPARE(p.r.instrument.deviceChannels.size(), 255);
    // The table is rebuilt: rows are renumbered from "1. " and the header count drops to 2.
    QCOMPARE(p.table()->rowCount(), 2);
    QVERIFY(p.rowText(0).startsWith("1. "));
    QVERIFY(p.rowText(1).startsWith("2. "));
    QCOMPARE(p.table()->horizontalHeaderItem(0)->text(), QString("Configured Channels (2)"));
    QVERIFY(p.status().startsWith("Channel configuration has been modified."));
    // Removing a channel only edits the page; nothing is sent until Save.
    QCOMPARE(p.requests(), QList<int>());
    // The read-back list is the instrument's until a write.
    QCOMPARE(p.r.channel(5).name, QString("Channel 5"));
}

// The rows bear out subType as a sum of a type value and a polling value. The type values are
// result 1, concurrent 2 and standard 3. The polling values are continuous 0, 1 second 8, 5
// seconds 32, 10 seconds 40, 15 seconds 48 and 30 seconds 64; for example, concurrent at 10
// seconds is 2 + 40 = 42.
void tst_sdi12configurationpage::subTypeBits_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("polling");
    QTest::addColumn<int>("subType");
    QTest::newRow("result, continuous") << "rdb_SDI_optRes" << "Continuous" << 1;
    QTest::newRow("result, 1 second") << "rdb_SDI_optRes" << "1 second" << 9;
    QTest::newRow("concurrent, 5 seconds") << "rdb_SDI_optConcurrent" << "5 seconds" << 34;
    QTest::newRow("concurrent, 10 seconds") << "rdb_SDI_optConcurrent" << "10 seconds" << 42;
    QTest::newRow("standard, 15 seconds") << "rdb_SDI_optStandard" << "15 seconds" << 51;
    QTest::newRow("standard, 30 seconds") << "rdb_SDI_optStandard" << "30 seconds" << 67;
}

// A manual channel is added, selected and edited through the SDI-12 fields. The Edit button then
// writes the fields into working entry 0.
void tst_sdi12configurationpage::subTypeBits()
{
    QFETCH(QString, type);
    QFETCH(QString, polling);
    QFETCH(int, subType);
    Page p;
    p.open();
    click(p.page.get(), "btn_AddManualChannel");
    p.selectRows({0});
    QVERIFY(!child<QWidget>(p.page.get(), "frame_ChanelSDI_Configuration")->isHidden());
    // The address, measurement and result are typed as text and checked later as single stored
    // characters.
    child<QLineEdit>(p.page.get(), "txt_ChannelSDIAddress")->setText("B");
    child<QLineEdit>(p.page.get(), "txt_ChannelSDI_Measurement")->setText("3");
    child<QLineEdit>(p.page.get(), "txt_ChannelSDI_Result")->setText("12");
    // The row's radio-button object name picks the measurement type.
    child<QRadioButton>(p.page.get(), type.toLatin1().constData())->setChecked(true);
    auto* box = child<QComboBox>(p.page.get(), "cmb_ChannelSDI_MaximumPollingInterval");
    box->setCurrentIndex(box->findText(polling));
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        // The alarm flag is set directly in the working entry, so the test can see Edit clear it
        // to 0.
        p.r.working(0).alarmEnabled = 1;
    }
    click(p.page.get(), "btn_EditChannel");
    const InstrumentChannel& c = p.r.working(0);
    QCOMPARE(int(c.subType), subType);
    QCOMPARE(c.phyChan, quint8('B'));
    QCOMPARE(c.deviceChan, quint8('3'));
    // The result "12" is stored as '0' + 12, which is 60, not as two characters.
    QCOMPARE(c.resultNumber, quint8('0' + 12));
    QCOMPARE(c.alarmEnabled, quint8(0));
    QCOMPARE(c.lookupTable, quint16(0));
    // The default name, "SDI-12 Channel 1", survives the edit because no name field is set here.
    QCOMPARE(c.name, QString("SDI-12 Channel 1"));
}

// The read-back entry is altered after configureBoth(), and the page then shows it when the row is
// selected.
void tst_sdi12configurationpage::detailsShown()
{
    Page p;
    configureBoth(p.r, {0});
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        // An address of '#' in the read-back entry appears in the address field as "0".
        p.r.channel(0).phyChan = '#';
        // subType 34 is concurrent at 5 seconds in subTypeBits' table, and the radio button and
        // combo box show exactly that.
        p.r.channel(0).subType = 34;
        p.r.channel(0).deviceChan = '4';
        p.r.channel(0).resultNumber = '2';
    }
    p.open();
    p.selectRows({0});
    QCOMPARE(child<QLineEdit>(p.page.get(), "txt_ChannelSDIAddress")->text(), QString("0"));
    QVERIFY(child<QRadioButton>(p.page.get(), "rdb_SDI_optConcurrent")->isChecked());
    QCOMPARE(child<QComboBox>(p.page.get(), "cmb_ChannelSDI_MaximumPollingInterval")->currentText(),
             QString("5 seconds"));
    QCOMPARE(child<QLineEdit>(p.page.get(), "txt_ChannelSDI_Measurement")->text(), QString("4"));
    QCOMPARE(child<QLineEdit>(p.page.get(), "txt_ChannelSDI_Result")->text(), QString("2"));
}

// In each row, channels 0 and 1 share address '1': one is concurrent at 1 second (2 + 8), the
// other standard (3). Channel 2 is concurrent (2) on address '2'. At firmware 114 the concurrent
// one becomes standard, keeping its polling bits (3 + 8). At 115 nothing changes, and the channel
// alone on its address keeps 2 in both rows.
void tst_sdi12configurationpage::olderFirmwareAdjustsMeasurementTypes_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("otherAddress");
    QTest::newRow("114") << 114 << (3 + 8) << 3 << 2;
    QTest::newRow("115") << 115 << (2 + 8) << 3 << 2;
}

// The adjustment is only visible in the working list after Save, which still queues its single
// request.
void tst_sdi12configurationpage::olderFirmwareAdjustsMeasurementTypes()
{
    QFETCH(int, firmware);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, otherAddress);
    // The administrator flag is kept at true so only the firmware varies between rows.
    Page p(CONNECTION_DIRECT_USB, true, firmware);
    configureBoth(p.r, {0, 1, 2});
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        for (InstrumentChannel* c : {&p.r.channel(0), &p.r.channel(1), &p.r.channel(2)})
            c->phyChan = '1';
        p.r.channel(0).subType = 2 + 8; // concurrent, polling 1 second
        // The two channels on address '1' use different measurement numbers, '0' and '1'.
        p.r.channel(0).deviceChan = '0';
        p.r.channel(1).subType = 3;
        p.r.channel(1).deviceChan = '1';
        p.r.channel(2).phyChan = '2';
        p.r.channel(2).subType = 2;
    }
    p.open();
    click(p.page.get(), "btn_SaveChannelConfiguration");
    QCOMPARE(p.requests(), QList<int>{0});
    QCOMPARE(int(p.r.working(0).subType), first);
    QCOMPARE(int(p.r.working(1).subType), second);
    QCOMPARE(int(p.r.working(2).subType), otherAddress);
}

// Four configured channels fill indexes 0 to 3, so the manual channel lands at index 4 and the
// virtual one at index 5.
void tst_sdi12configurationpage::manualAndVirtualChannels()
{
    Page p;
    configureBoth(p.r, {0, 1, 2, 3});
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        // Device ids 10 and 11 are placed in the read-back list before loading; with them in use,
        // the virtual channel added below gets id 12.
        p.r.channel(0).deviceID = 10;
        p.r.channel(1).deviceID = 11;
    }
    p.open();
    click(p.page.get(), "btn_AddManualChannel");
    const InstrumentChannel& manual = p.r.working(4);
    // The manual channel's default name counts from one, so index 4 is "SDI-12 Channel 5". It uses
    // the generic device id and address '0'.
    QCOMPARE(manual.name, QString("SDI-12 Channel 5"));
    QCOMPARE(manual.type, quint8(SDI12_CATEGORY_SDI12));
    QCOMPARE(manual.deviceID, quint16(SDI12_GENERIC_DEVICE_ID));
    QCOMPARE(manual.phyChan, quint8('0'));
    click(p.page.get(), "btn_AddVirtualChannel");
    const InstrumentChannel& virtualChannel = p.r.working(5);
    QCOMPARE(virtualChannel.type, quint8(SDI12_CATEGORY_VIRTUAL));
    QCOMPARE(virtualChannel.deviceID, quint16(12));
    // The virtual channel's name is the device id table's name for id 12 and result 0.
    QCOMPARE(virtualChannel.name, p.r.readBack().deviceIdTable()->channelName(12, 0));
    // Its lookup table is the id of its own script object.
    const int object = p.r.edited().findConversionObject(virtualChannel.lookupTable);
    // findConversionObject must find the script object; a negative index would mean the virtual
    // channel has none.
    QVERIFY(object >= 0);
    QCOMPARE(p.r.edited().conversionObjects.at(object)->deviceID, quint16(12));
    // Both additions appear as table rows, making six.
    QCOMPARE(p.table()->rowCount(), 6);
    p.selectRows({5});
    // Selecting the virtual row shows the virtual-channel editor frame and hides the SDI-12
    // address fields.
    QVERIFY(!child<QWidget>(p.page.get(), "frame_ChannelConfiguration_EditVirtualChannel")->isHidden());
    QVERIFY(child<QWidget>(p.page.get(), "frame_ChanelSDI_Configuration")->isHidden());
}

// Every index from 0 up to SDI12_VIRTUAL_CHANNEL_COUNT gets a consecutive virtual device id, so
// adding one more has no id left.
void tst_sdi12configurationpage::noVirtualChannelLeft()
{
    Page p;
    QList<int> indexes;
    for (int i = 0; i < SDI12_VIRTUAL_CHANNEL_COUNT; ++i)
        indexes << i;
    configureBoth(p.r, indexes);
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        for (int i : indexes)
            p.r.channel(i).deviceID = quint16(SDI12_FIRST_VIRTUAL_DEVICE_ID + i);
    }
    p.open();
    click(p.page.get(), "btn_AddVirtualChannel");
    // The refusal is the only box shown.
    QCOMPARE(p.boxTexts(), QStringList{"Error: No virtual channels left"});
    // Nothing is added: index 20 stays unconfigured and the status still reads up to date.
    QCOMPARE(p.r.working(20).type, quint8(CHANNEL_TYPE_NONE));
    QCOMPARE(p.status(), QString("Channel configuration is up to date."));
}

// Moving changes only the working list, and Undo brings it back to the read-back list.
void tst_sdi12configurationpage::moveAndUndo()
{
    Page p;
    configureBoth(p.r, {0, 1, 2});
    p.open();
    p.selectRows({1});
    // Moving row 1 up swaps entries 0 and 1, and the selection follows to row 0.
    click(p.page.get(), "btn_MoveConfiguredChannelUp");
    QCOMPARE(p.r.working(0).name, QString("Channel 1"));
    QCOMPARE(p.r.working(1).name, QString("Channel 0"));
    QCOMPARE(p.table()->selectionModel()->selectedRows().first().row(), 0);
    // The first cannot go up and the last configured one cannot go down;
    // the neighbouring row is selected all the same.
    click(p.page.get(), "btn_MoveConfiguredChannelUp");
    // A second Up on row 0 changes nothing.
    QCOMPARE(p.r.working(0).name, QString("Channel 1"));
    p.selectRows({2});
    // Down on the last configured row (2) swaps nothing, because entry 3 is unconfigured. The
    // selection moves to a fourth row that does not exist, so it ends up empty.
    click(p.page.get(), "btn_MoveConfiguredChannelDown");
    QCOMPARE(p.r.working(2).name, QString("Channel 2"));
    QCOMPARE(p.r.working(3).type, quint8(CHANNEL_TYPE_NONE));
    QVERIFY(p.table()->selectionModel()->selectedRows().isEmpty()); // there is no fourth row
    QVERIFY(p.status().startsWith("Channel configuration has been modified."));
    click(p.page.get(), "btn_UndoChannelConfigurationChanges");
    // Undo restores the original order and the up-to-date status.
    QCOMPARE(p.r.working(0).name, QString("Channel 0"));
    QCOMPARE(p.status(), QString("Channel configuration is up to date."));
}

// One configured channel plus a manual one gives a write with two channels. The failed and
// successful outcomes are then driven by calling sl_RequestHandled directly.
void tst_sdi12configurationpage::channelWriteOutcome()
{
    Page p;
    configureBoth(p.r, {0});
    p.open();
    click(p.page.get(), "btn_AddManualChannel");
    click(p.page.get(), "btn_SaveChannelConfiguration");
    QCOMPARE(p.requests(), QList<int>{0});
    auto* tabs = child<QTabWidget>(p.page.get(), "tabCtrl_Configuration");
    QVERIFY(!tabs->isEnabled());
    // A failed write keeps the edits to be sent again, and says so.
    p.page->sl_RequestHandled(false, SDI12_REQUEST_WRITE_CHANNELS);
    QVERIFY(tabs->isEnabled());
    QCOMPARE(p.r.working(1).name, QString("SDI-12 Channel 2"));
    // QTRY_COMPARE runs the event loop until the box is recorded, so the error box may appear
    // after sl_RequestHandled has returned.
    QTRY_COMPARE(p.boxTexts(), QStringList{"Error: Channel configuration has not been updated OK. Please check "
                                           "settings and try again."});
    // A write that succeeds shows the list read back.
    click(p.page.get(), "btn_SaveChannelConfiguration");
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        // The read-back entry is changed before success is reported, to prove the page then takes
        // the working list from the read-back list.
        sdi12test::configureChannel(p.r.channel(0), "Read back", "mm");
    }
    p.page->sl_RequestHandled(true, SDI12_REQUEST_WRITE_CHANNELS);
    QVERIFY(tabs->isEnabled());
    QCOMPARE(p.r.working(0).name, QString("Read back"));
    // After success, the manual channel is gone because the read-back list has only one configured
    // entry; the table has one row and the status is up to date.
    QCOMPARE(p.r.working(1).type, quint8(CHANNEL_TYPE_NONE));
    QCOMPARE(p.table()->rowCount(), 1);
    QCOMPARE(p.status(), QString("Channel configuration is up to date."));
}

// The progress bar follows only the channel write: 37.9 is shown as 37, and a progress report for
// the options write leaves it at 37.
void tst_sdi12configurationpage::progressOnlyForTheChannelWrite()
{
    Page p;
    p.open();
    auto* bar = child<QProgressBar>(p.page.get(), "pBar_ChannelConfigurationUpdate");
    p.page->sl_RequestProgressChanged(SDI12_REQUEST_WRITE_CHANNELS, "", 37.9);
    QCOMPARE(bar->value(), 37);
    p.page->sl_RequestProgressChanged(SDI12_REQUEST_WRITE_OPTIONS_AND_SCHEDULE, "", 80.0);
    QCOMPARE(bar->value(), 37);
}

// Firmware 109 is used. The read-back options are set before loading so the check boxes start from
// known values.
void tst_sdi12configurationpage::loggerOptions()
{
    Page p(CONNECTION_DIRECT_USB, true, 109);
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        p.r.readBack().alwaysOn = 1;
        p.r.readBack().dataWithCrc = 0;
        p.r.readBack().measurementInterval = 900;
    }
    p.open();
    auto* alwaysOn = child<QCheckBox>(p.page.get(), "chk_AlwaysOn");
    auto* crc = child<QCheckBox>(p.page.get(), "chk_sdi12UseCrc");
    QVERIFY(alwaysOn->isChecked());
    QVERIFY(!crc->isChecked());
    // The CRC frame is visible after loading at this firmware.
    QVERIFY(!child<QWidget>(p.page.get(), "frame_dataWithCrc")->isHidden());
    alwaysOn->setChecked(false);
    crc->setChecked(true);
    click(p.page.get(), "btn_SaveLoggerOptions");
    // Saving the options queues exactly the options-and-schedule write and copies the box states
    // into the edited record; the interval of 900 is kept as loaded.
    QCOMPARE(p.requests(), QList<int>{SDI12_REQUEST_WRITE_OPTIONS_AND_SCHEDULE});
    QCOMPARE(p.r.edited().alwaysOn, quint8(0));
    QCOMPARE(p.r.edited().dataWithCrc, quint8(1));
    QCOMPARE(p.r.edited().measurementInterval, quint32(900));
    // Below firmware 110 the logger has no CRC option.
    QVERIFY(child<QWidget>(p.page.get(), "frame_dataWithCrc")->isHidden());
    auto* optionsTab = child<QWidget>(p.page.get(), "tab_LoggerOptions");
    // The options tab stays disabled until the options write is reported handled.
    QVERIFY(!optionsTab->isEnabled());
    p.page->sl_RequestHandled(true, SDI12_REQUEST_WRITE_OPTIONS_AND_SCHEDULE);
    QVERIFY(optionsTab->isEnabled());
    // The write says that it was done, as the other writes do.
    QTRY_COMPARE(p.prompt.messages.size(), 1);
    QCOMPARE(p.prompt.messages.first().title, QString("Logger Options"));
    QCOMPARE(p.prompt.messages.first().text, QString("Logger options have been updated OK."));
}

// A failed options write re-enables the tab and shows an Error box whose text starts with the
// failure sentence.
void tst_sdi12configurationpage::loggerOptionsFailureIsShown()
{
    Page p;
    p.open();
    click(p.page.get(), "btn_SaveLoggerOptions");
    p.page->sl_RequestHandled(false, SDI12_REQUEST_WRITE_OPTIONS_AND_SCHEDULE);
    QVERIFY(child<QWidget>(p.page.get(), "tab_LoggerOptions")->isEnabled());
    QTRY_COMPARE(p.prompt.messages.size(), 1);
    QCOMPARE(p.prompt.messages.first().title, QString("Error"));
    QVERIFY(p.prompt.messages.first().text.startsWith("Logger options have not been updated OK."));
}

// Each row gives the answer to the cache question and the requests it should queue. Only Yes
// queues a write, 0, the channel write queued in the other tests.
void tst_sdi12configurationpage::cacheMismatch_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QList<int>>("queued");
    QTest::newRow("yes restores and sends") << int(QMessageBox::Yes) << QList<int>{0};
    QTest::newRow("no rewrites the cache") << int(QMessageBox::No) << QList<int>();
    QTest::newRow("cancel does nothing") << int(QMessageBox::Cancel) << QList<int>();
    // No answer is queued in this row, so the prompt falls back on whatever it returns with an
    // empty queue; the page must then change nothing.
    QTest::newRow("Return does nothing") << int(QMessageBox::NoButton) << QList<int>();
}

// The cache holds a channel "Cached" and a table object with two points;
// the logger holds "Logger" and nothing in its objects.
void tst_sdi12configurationpage::cacheMismatch()
{
    // The cache file is written from the edited record while it holds "Cached" and a two-point
    // table. Both lists are then renamed "Logger", so the loaded page disagrees with its cache.
    QFETCH(int, answer);
    QFETCH(QList<int>, queued);
    Page p;
    configureBoth(p.r, {0});
    // The object is chosen among sensor objects, skipping those of virtual channels.
    const int object = firstSensorObject(p.r.edited());
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        p.r.working(0).name = "Cached";
        ConversionObject* o = p.r.edited().conversionObjects.at(object);
        o->kind = CONVERSION_TABLE;
        o->addTablePoint(0, 1);
        o->addTablePoint(10, 2);
    }
    // writeConfigurationFile(true) must produce the file at defaultCachePath(), which the next
    // lines check.
    QVERIFY(p.r.edited().writeConfigurationFile(true));
    const QString cache = p.r.readBack().defaultCachePath();
    QVERIFY(QFile::exists(cache));
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        p.r.working(0).name = "Logger";
        p.r.channel(0).name = "Logger";
    }
    p.open();
    // Loading raises one box, titled Error with the question icon, before the answer is queued.
    QTRY_COMPARE(p.prompt.messages.size(), 1); // the comparison found the difference
    QCOMPARE(p.prompt.messages.first().title, QString("Error"));
    QCOMPARE(p.prompt.messages.first().icon, QMessageBox::Question);
    // The requests recorded so far are discarded here, so the later comparison sees only what the
    // answer queues.
    p.requests();
    if (answer != QMessageBox::NoButton)
        p.prompt.buttons.enqueue(QMessageBox::StandardButton(answer));
    QList<int> tabs;
    connect(p.page.get(), &w_SDI12LoggerConfigurationUi::sig_ChangeMainWindowTab, [&tabs](int tab) { tabs << tab; });
    // The completion slot is called with a failed comparison, and it asks the question answered by
    // the queued button.
    p.page->sl_CheckConfiguredChannelConfigurationComplete(false, "differs");
    QTRY_COMPARE(p.prompt.messages.size(), 2);
    QCOMPARE(p.requests(), queued);
    // Yes switches to tab 2 and restores the cached channel name and the two-point table. The
    // table is marked modified so it is written with the channels.
    if (answer == QMessageBox::Yes) {
        QCOMPARE(tabs, QList<int>{2});
        QCOMPARE(p.r.working(0).name, QString("Cached"));
        // The restored objects are written with the channels.
        const ConversionObject* restored = p.r.edited().conversionObjects.at(object);
        QCOMPARE(restored->itemCount(), 2);
        QCOMPARE(restored->modified, quint8(1));
    } else if (answer == QMessageBox::No) {
        QVERIFY(QString::fromUtf8(testsupport::readFile(cache)).contains("Logger"));
        QCOMPARE(p.r.working(0).name, QString("Logger"));
    } else {
        QVERIFY(QString::fromUtf8(testsupport::readFile(cache)).contains("Cached"));
        QCOMPARE(p.r.working(0).name, QString("Logger"));
    }
}

// A three-point table is put in the read-back record before loading; the administrator list then
// shows it from the edited record.
void tst_sdi12configurationpage::administratorObjectList()
{
    Page p;
    const int object = firstSensorObject(p.r.edited());
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        ConversionObject* o = p.r.readBack().conversionObjects.at(object);
        o->kind = CONVERSION_TABLE;
        for (int i = 0; i < 3; ++i)
            o->addTablePoint(i, i);
    }
    p.open();
    auto* list = child<QListWidget>(p.page.get(), "list_ConversionObjects");
    int sensorObjects = 0;
    for (const ConversionObject* o : p.r.edited().conversionObjects)
        sensorObjects += o->channelType != SDI12_CATEGORY_VIRTUAL;
    QVERIFY(sensorObjects < p.r.edited().conversionObjects.size());
    QCOMPARE(list->count(), sensorObjects);
    const ConversionObject* o = p.r.edited().conversionObjects.at(object);
    // Items follow the record's order, so item 0 is the first sensor object: model, name, kind and
    // point count. Its UserRole data is the object's index in the record.
    QCOMPARE(list->item(0)->text(), o->model + " - " + o->name + " (TABLE, 3)");
    QCOMPARE(list->item(0)->data(Qt::UserRole).toInt(), object);
    // An object with no kind and no items is listed as "(NONE, empty)".
    QVERIFY(list->item(1)->text().endsWith(" (NONE, empty)"));
    QCOMPARE(child<QComboBox>(p.page.get(), "cmb_ConversionType")->currentText(), QString("None Selected"));
    QVERIFY(!child<QPushButton>(p.page.get(), "btn_ClearConversionObject")->isHidden());
}

// A script object holding one all-zero instruction is placed in the read-back record before
// loading.
void tst_sdi12configurationpage::conversionObjectEditsAndClear()
{
    Page p;
    const int object = firstSensorObject(p.r.edited());
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        ConversionObject* o = p.r.readBack().conversionObjects.at(object);
        o->kind = CONVERSION_SCRIPT;
        o->addScriptInstruction(QByteArray(SCRIPT_INSTRUCTION_SIZE, '\0'));
    }
    p.open();
    auto* list = child<QListWidget>(p.page.get(), "list_ConversionObjects");
    auto* types = child<QComboBox>(p.page.get(), "cmb_ConversionType");
    // Clear with nothing selected asks nothing and changes nothing.
    click(p.page.get(), "btn_ClearConversionObject");
    QCOMPARE(p.prompt.messages.size(), 0);
    // Selecting the script object sets the type combo to "Conversion Script" and hides the Clear
    // button.
    list->item(0)->setSelected(true);
    QCOMPARE(types->currentText(), QString("Conversion Script"));
    QVERIFY(child<QPushButton>(p.page.get(), "btn_ClearConversionObject")->isHidden());
    // Another kind is only a copy until its editor confirms.
    types->setCurrentIndex(1);
    QCOMPARE(p.r.edited().conversionObjects.at(object)->kind, quint8(CONVERSION_SCRIPT));
    // Delete while the list has focus asks the clearing question.
    types->setCurrentIndex(2);
    // The Ok answer is queued before the Delete key, so the clearing question is confirmed.
    p.prompt.buttons.enqueue(QMessageBox::Ok);
    // Focus is set before and after show(), because a hidden widget may not take focus.
    list->setFocus();
    p.page->show();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    if (p.prompt.messages.isEmpty()) // without a window manager the focus may not arrive
        click(p.page.get(), "btn_ClearConversionObject");
    QCOMPARE(p.prompt.messages.size(), 1);
    QCOMPARE(p.prompt.messages.first().title, QString("Delete Conversion Object"));
    QCOMPARE(p.prompt.messages.first().text, QString("Do you wish to delete this conversion object?"));
    const ConversionObject* cleared = p.r.edited().conversionObjects.at(object);
    // Clearing sets kind 255, marks the object modified and removes its items. The list entry then
    // reads "(NONE, empty)".
    QCOMPARE(cleared->kind, quint8(255));
    QCOMPARE(cleared->modified, quint8(1));
    QVERIFY(cleared->itemCount() < 1);
    QVERIFY(list->item(0)->text().endsWith(" (NONE, empty)"));
    // Clearing queues no request; it only edits the page.
    QCOMPARE(p.requests(), QList<int>());
    // Undo brings back the logger's objects, none modified.
    click(p.page.get(), "btn_AdminConfigurationUndo");
    // Undo reloads the logger's objects, so the script kind returns and every modified flag is 0.
    QCOMPARE(p.r.edited().conversionObjects.at(object)->kind, quint8(CONVERSION_SCRIPT));
    for (const ConversionObject* o : p.r.edited().conversionObjects)
        QCOMPARE(o->modified, quint8(0));
}

// A saved configuration is loaded back after the logger has changed. The load must send the file's
// channels, objects and options, not the logger's current ones.
void tst_sdi12configurationpage::saveThenLoadSendsTheLoadedConfiguration()
{
    Page p;
    configureBoth(p.r, {0, 1});
    const int object = firstSensorObject(p.r.edited());
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        p.r.working(1).name = "Saved";
        // The options are set in both the read-back and edited records, so the saved file holds
        // alwaysOn 1 and an interval of 600.
        p.r.readBack().alwaysOn = 1;
        p.r.readBack().measurementInterval = 600;
        p.r.edited().alwaysOn = 1;
        p.r.edited().measurementInterval = 600;
    }
    p.open();
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        // The name is set again after open(), so the working list holds "Saved" when the file is
        // written, whatever loading put there.
        p.r.working(1).name = "Saved";
        ConversionObject* o = p.r.edited().conversionObjects.at(object);
        o->kind = CONVERSION_TABLE;
        o->addTablePoint(1, 5);
    }
    const QString path = QDir(testsupport::testHome()).filePath("logger one.cfg");
    p.prompt.fileNames.enqueue(path);
    // Saving asks for a file name with the "Save Configuration" caption, the home folder and the
    // .cfg filter. The file is then written and logged in the output window.
    click(p.page.get(), "btn_admin_SaveCurrentConfiguration");
    QCOMPARE(p.prompt.fileCaptions, QStringList{"Save Configuration"});
    QCOMPARE(p.prompt.fileFolders, QStringList{QDir::homePath()});
    QCOMPARE(p.prompt.fileFilters, QStringList{"Configuration files (*.cfg)"});
    QVERIFY(QFile::exists(path));
    auto* output = child<QTextBrowser>(p.page.get(), "txt_admin_OutputWindow");
    QCOMPARE(output->toPlainText(), "Writing config file to: " + path + "\nConfiguration file written");

    // The logger changes meanwhile; loading the file sends the file's.
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        p.r.edited().alwaysOn = 0;
        p.r.edited().measurementInterval = 60;
        p.r.channel(1).name = "Changed";
    }
    // The page is reloaded after the logger's values change, and the requests queued so far are
    // drained before loading the file.
    p.page->configurationLoaded();
    p.requests();
    p.prompt.fileNames.enqueue(path);
    click(p.page.get(), "btn_admin_LoadConfigurationFromFile_2");
    // One write in two parts: whole only when both are.
    using Queued = QPair<int, WritePart>;
    // The load queues the options write as the first part and the channel write as the last part
    // of one write.
    QCOMPARE(p.requestsInWrites(), (QList<Queued>{{SDI12_REQUEST_WRITE_OPTIONS_AND_SCHEDULE, WritePart::First},
                                                  {SDI12_REQUEST_WRITE_CHANNELS, WritePart::Last}}));
    // The working name, the one-point table and the options come from the file. The table is
    // marked modified so it is sent.
    QCOMPARE(p.r.working(1).name, QString("Saved"));
    const ConversionObject* loaded = p.r.edited().conversionObjects.at(object);
    QCOMPARE(loaded->itemCount(), 1);
    QCOMPARE(loaded->modified, quint8(1));
    QCOMPARE(p.r.edited().alwaysOn, quint8(1));
    QCOMPARE(p.r.edited().measurementInterval, quint32(600));
    // While the write runs, the output window ends with "Please Wait...." and the admin tool box
    // is disabled.
    QVERIFY(output->toPlainText().endsWith("Please Wait....\n"));
    QVERIFY(!child<QToolBox>(p.page.get(), "tBox_AdminOptions")->isEnabled());

    // Both parts reported handled produce the two success lines and "Operation COMPLETED", and
    // re-enable the page.
    p.page->sl_RequestHandled(true, SDI12_REQUEST_WRITE_OPTIONS_AND_SCHEDULE);
    p.page->sl_RequestHandled(true, SDI12_REQUEST_WRITE_CHANNELS);
    QVERIFY(output->toPlainText().endsWith("Logger options updated OK.\nChannel configuration has been updated "
                                           "OK.\n\nOperation COMPLETED\n"));
    QVERIFY(child<QToolBox>(p.page.get(), "tBox_AdminOptions")->isEnabled());
    QVERIFY(child<QTabWidget>(p.page.get(), "tabCtrl_Configuration")->isEnabled());
    QCoreApplication::processEvents();
    // The admin load reports only in the output window: after the event loop runs, no box has been
    // shown.
    QCOMPARE(p.prompt.messages.size(), 0);
}

void tst_sdi12configurationpage::savedNameEndsInCfg_data()
{
    // The rows come from the family helper shared with the other loggers' pages.
    sdi12family::addSaveNameRows();
}

void tst_sdi12configurationpage::savedNameEndsInCfg()
{
    Page p;
    p.open();
    // The family helper types each row's name into the save dialog and checks the name the page
    // writes, which must end in .cfg.
    sdi12family::saveUnderTypedName(p);
}

// A file name that does not exist is handed to the open dialog.
void tst_sdi12configurationpage::unreadableFileSendsNothing()
{
    Page p;
    p.open();
    const QString path = QDir(testsupport::testHome()).filePath("missing.cfg");
    p.prompt.fileNames.enqueue(path);
    click(p.page.get(), "btn_admin_LoadConfigurationFromFile_2");
    // Nothing is queued. The output window states twice that the file could not be read, and the
    // tool box stays enabled.
    QCOMPARE(p.requests(), QList<int>());
    // The refusal says why, as the weather station's does.
    QVERIFY(child<QTextBrowser>(p.page.get(), "txt_admin_OutputWindow")
                ->toPlainText()
                .endsWith("Error: Could not read file " + path + "\nThe configuration file " + path
                          + " could not be read.\n"));
    QVERIFY(child<QToolBox>(p.page.get(), "tBox_AdminOptions")->isEnabled());
    // A cancelled dialog does nothing at all.
    click(p.page.get(), "btn_admin_LoadConfigurationFromFile_2");
    QCOMPARE(p.requests(), QList<int>());
    QCOMPARE(p.prompt.fileCaptions, (QStringList{"Open Document", "Open Document"}));
    QCOMPARE(p.prompt.fileFolders, (QStringList{QDir::homePath(), QDir::homePath()}));
}

// The administrator Save queues the power-and-conversions write and disables the tool box until
// the write is handled.
void tst_sdi12configurationpage::adminWriteOutcome()
{
    Page p;
    p.open();
    click(p.page.get(), "btn_AdminConfigurationSave");
    QCOMPARE(p.requests(), QList<int>{SDI12_REQUEST_WRITE_POWER_AND_CONVERSIONS});
    auto* tools = child<QToolBox>(p.page.get(), "tBox_AdminOptions");
    QVERIFY(!tools->isEnabled());
    // A failure re-enables the tool box. The second Save then succeeds, and both boxes are
    // expected in order: the error first, then the success.
    p.page->sl_RequestHandled(false, SDI12_REQUEST_WRITE_POWER_AND_CONVERSIONS);
    QVERIFY(tools->isEnabled());
    click(p.page.get(), "btn_AdminConfigurationSave");
    p.page->sl_RequestHandled(true, SDI12_REQUEST_WRITE_POWER_AND_CONVERSIONS);
    QTRY_COMPARE(p.boxTexts(), (QStringList{"Error: There was an error while updating admin options. Please check "
                                            "settings and try again.",
                                            "Admin Options: Admin options have been updated OK."}));
}

// A virtual channel is added to an empty page, so it sits at working index 0 with its script
// object's id in lookupTable.
void tst_sdi12configurationpage::virtualChannelEditor()
{
    Page p;
    p.open();
    click(p.page.get(), "btn_AddVirtualChannel");
    const quint16 scriptId = p.r.working(0).lookupTable;
    const int object = p.r.edited().findConversionObject(scriptId);
    QVERIFY(object >= 0);
    p.selectRows({0});
    // Cancel stores nothing.
    p.prompt.dialogs.enqueue([](QDialog* dialog) {
        dialog->findChild<QLineEdit*>("txt_ChannelName")->setText("Ignored");
        QMetaObject::invokeMethod(dialog, "on_btn_Cancel_clicked");
        return dialog->result();
    });
    click(p.page.get(), "btn_EditVirtualChannel");
    // After Cancel, the name is still the device id table's default, not the typed "Ignored".
    QCOMPARE(p.r.working(0).name, p.r.readBack().deviceIdTable()->channelName(p.r.working(0).deviceID, 0));
    // OK compiles the script and stores it in both lists, with the name and
    // unit as typed.
    p.selectRows({0});
    // On OK, the name keeps its trailing space and the unit is stored as typed. The one-line
    // script becomes one item of the script object.
    p.prompt.dialogs.enqueue([](QDialog* dialog) {
        auto* editor = static_cast<w_SDI12LoggerVirtualChannelEditor*>(dialog);
        dialog->findChild<QLineEdit*>("txt_ChannelName")->setText("Pump rate ");
        dialog->findChild<QLineEdit*>("txt_ChannelUnit")->setText("L/h");
        editor->scripting()->setScriptText("r1 = 1.5");
        editor->on_btn_OK_clicked();
        return dialog->result();
    });
    click(p.page.get(), "btn_EditVirtualChannel");
    // Both clicks opened the editor.
    QCOMPARE(p.prompt.dialogCount, 2);
    QCOMPARE(p.r.working(0).name, QString("Pump rate "));
    QCOMPARE(p.r.working(0).unit, QString("L/h"));
    const ConversionObject* edited = p.r.edited().conversionObjects.at(object);
    QCOMPARE(edited->kind, quint8(CONVERSION_SCRIPT));
    QCOMPARE(edited->itemCount(), 1);
    QCOMPARE(edited->modified, quint8(1));
    // The compiled script appears in the read-back record's object as well as in the edited one.
    QCOMPARE(p.r.readBack().conversionObjects.at(object)->itemCount(), 1);
    QVERIFY(p.status().startsWith("Channel configuration has been modified."));
}

// A sensor's first output conversion has no object to edit: nothing opens.
void tst_sdi12configurationpage::conversionEditWithoutObjectOpensNothing()
{
    Page p;
    p.open();
    // The device database is searched for a sensor whose first measurement offers more than one
    // conversion.
    sdi12DeviceDatabase database(nullptr);
    // A sensor whose first value converts to water content, and its device id.
    const sdi12SensorRecord* sensor = database.findSensor("DECAGON", "5TE");
    QVERIFY(sensor);
    const sdi12Measurement& first = sensor->measurements.first();
    QVERIFY(first.conversions.size() > 1);
    int deviceId = -1;
    // The search scans every 16-bit device id and stops at the first id whose table index is the
    // sensor's id.
    for (int id = 0; id < 0x10000 && deviceId < 0; ++id) {
        if (p.r.readBack().deviceIdTable()->indexForDeviceId(id) == sensor->sensorId)
            deviceId = id;
    }
    QVERIFY(deviceId >= 0);
    configureBoth(p.r, {0});
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        // The read-back channel takes that device id and the first measurement's numbers, so
        // loading matches it to the sensor.
        p.r.channel(0).deviceID = quint16(deviceId);
        p.r.channel(0).deviceChan = quint8(first.measurementNumber);
        p.r.channel(0).resultNumber = quint8(first.resultNumber);
    }
    // configurationLoaded() is called again, because the page was opened before the channel was
    // configured.
    p.page->configurationLoaded();
    p.selectRows({0});
    QVERIFY(!child<QWidget>(p.page.get(), "frame_ChannelOutputConversion")->isHidden());
    // The conversion frame is shown with index 0 selected. Edit then opens no dialog, so
    // dialogCount stays 0.
    QCOMPARE(child<QComboBox>(p.page.get(), "cmb_ChannelOutputConversion")->currentIndex(), 0);
    click(p.page.get(), "btn_EditChannelConversion");
    QCOMPARE(p.prompt.dialogCount, 0);
}

// QTEST_MAIN creates the application object the widgets need and runs the test slots in the order
// they are declared.
QTEST_MAIN(tst_sdi12configurationpage)
#include "tst_sdi12configurationpage.moc"
