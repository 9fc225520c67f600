// The logger's configuration page through its form: the tool box by
// administrator mode and connection, the option pages, Update and its
// requests, the answers to them, and the channel and conversion pages.
#include "loggertestsupport.h"

#include "scriptedprompt.h"
#include "testsupport.h"

#include "Communications/conversionobject.h"
#include "Communications/requestobject.h"
#include "Instruments/GWN/Comms/chgwn.h"
#include "Instruments/GWN/Widgets/w_gwnchannelconfiguration.h"
#include "Instruments/GWN/Widgets/w_gwnconfigurationui.h"
#include "Widgets/w_tableeditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolBox>
#include <QtTest>

using loggertest::GwnRig;
using loggertest::Queued;
using loggertest::takeRequests;
using testsupport::child;
using testsupport::click;

namespace {


// Collects the title of every tool box page in order, so a whole layout can be compared in one
// step.
QStringList pageTitles(QToolBox* box)
{
    QStringList titles;
    for (int i = 0; i < box->count(); ++i)
        titles << box->itemText(i);
    return titles;
}

// Collects the list's row texts in row order.
QStringList itemTexts(QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Collects a combo box's entries in index order. The tests use it both to compare whole menus and
// to check whether one entry is offered.
QStringList comboTexts(QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// A logger as loaded: its objects, channels and options.
void fillLoaded(GwnRig& r, int interval = 0)
{
    // Sets up the read-back record as if a logger had just been read. Both the read-back and
    // edited records get five tables and five scripts. Objects 0 to 4 are tables and 5 to 9 are
    // scripts, so index 5 is "Script 1". Only the read-back record gets names, points and options.
    // An interval of 0 also sets manual mode, which the conversion-upload tests rely on.
    GWNConfiguration& c = r.readBack();
    for (GWNConfiguration* record : {&r.readBack(), &r.edited()}) {
        record->tableCount = 5;
        record->scriptCount = 5;
        record->resetConversionObjects();
    }
    c.conversionObjects[0]->name = "Flow";
    c.conversionObjects[0]->unit = "l/h";
    c.conversionObjects[0]->addTablePoint(0, 0);
    c.conversionObjects[5]->name = "Doubled";
    c.measurementInterval = interval;
    c.manualMode = interval == 0;
    c.liveMeasurementTiming = 201;
    c.settlingTime = 150;
    c.averagePoints = 0;
    c.pointSpacing = 200;
    c.channelCount = 10;
    c.inputConfiguration = 0x3;
    c.sdLoggingOptions = 0xF5;
    c.negativeBuffering = true;
    for (int i = 0; i < 3; ++i) {
        r.channel(i).type = CHANNEL_TYPE_ANALOG;
        // Channel 2 uses conversion 0, the "Flow" table. Channels 1 and 3 use 251, which the
        // channel tests expect to show as "No Conversion", labelled "(mV)".
        r.channel(i).conversionIndex = quint16(i == 1 ? 0 : 251);
        // Builds each channel's description from the record as it stands. This is why the
        // conversion names above must be set before the loop.
        c.setChannelDescription(&r.channel(i), i);
    }
}

} // namespace

// Each slot builds its own rig and page. The page reads the rig's records through the instrument
// pointer, so the rig must outlive the page. Declaring the rig first gives that order.
class tst_gwnconfigurationpage : public QObject
{
    Q_OBJECT

private slots:
    // The C locale keeps number and unit text the same on every machine, so string comparisons of
    // menus and labels hold.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    // Routes the page's message boxes and dialogs to the scripted prompt, which records them and
    // answers from its queues, so no test blocks on a real box.
    void init() { Prompt::install(&m_prompt); }
    void cleanup()
    {
        Prompt::install(nullptr);
        // Resets the prompt so recorded messages and unused queued answers do not carry into the
        // next test.
        m_prompt = ScriptedPrompt();
    }

    void toolBoxFollowsAdministratorAndConnection_data();
    void toolBoxFollowsAdministratorAndConnection();
    void measurementOptionsShowTheReadBackRecord();
    void updateQueuesTheOpenPage_data();
    void updateQueuesTheOpenPage();
    void advancedOptionsByFirmware_data();
    void advancedOptionsByFirmware();
    void conversionUploadOnlyWhenIdleInManualMode_data();
    void conversionUploadOnlyWhenIdleInManualMode();
    void answersToWrites();
    void remoteUpdateSendsTheOpenPage_data();
    void remoteUpdateSendsTheOpenPage();
    void channelPage();
    void aChannelsNameShowsAsWritten_data();
    void aChannelsNameShowsAsWritten();
    void channelApplyStoresTheChoice_data();
    void channelApplyStoresTheChoice();
    void conversionObjectsList();
    void conversionEditorOkStoresTheWorkingCopy();
    void conversionEditorCancelAndReselectDiscardEdits();
    void deleteKeyEmptiesAnObject();
    void delayedStartDialogGoesWithItsWindow();

private:
    // Holds the messages and dialog calls of the running test, for the checks after each step.
    ScriptedPrompt m_prompt;
};

void tst_gwnconfigurationpage::toolBoxFollowsAdministratorAndConnection_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("administrator");
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<QString>("update");
    // The five pages in their tool box order.
    const QStringList all = {"Measurement Options", "Channel Configuration", "Conversion Configuration",
                             "Advanced Configuration", "SD Card Logging Options"};
    QStringList noAdmin = all;
    // Drops index 3, "Advanced Configuration", which only an administrator on a direct connection
    // is expected to see.
    noAdmin.removeAt(3);
    // On a remote connection the page is expected to offer just these two pages, whatever the
    // administrator flag, and its Update button reads "OK".
    const QStringList remote = {"Measurement Options", "SD Card Logging Options"};
    QTest::newRow("direct") << int(CONNECTION_DIRECT_USB) << false << noAdmin << "Update";
    QTest::newRow("direct, administrator") << int(CONNECTION_DIRECT_USB) << true << all << "Update";
    QTest::newRow("remote") << int(CONNECTION_REMOTE) << false << remote << "OK";
    QTest::newRow("remote, administrator") << int(CONNECTION_REMOTE) << true << remote << "OK";
}

void tst_gwnconfigurationpage::toolBoxFollowsAdministratorAndConnection()
{
    QFETCH(int, kind);
    QFETCH(bool, administrator);
    // The rig's firmware defaults to 156.
    GwnRig r(kind);
    r.connection.administrator = administrator;
    w_GWNConfigurationUI page(nullptr, &r.instrument);
    auto* toolBox = child<QToolBox>(&page, "toolBox");
    QTEST(pageTitles(toolBox), "pages");
    QVERIFY(familytest::showsUndoIcon(&page));
    QCOMPARE(toolBox->currentIndex(), 0);
    QTEST(child<QPushButton>(&page, "btnUpdate")->text(), "update");
    // Load Defaults is expected to be hidden only on a remote connection.
    QCOMPARE(child<QPushButton>(&page, "btnLoadDefaults")->isHidden(), kind == CONNECTION_REMOTE);
    fillLoaded(r);
    page.configurationLoaded();
    // The "Live" measurement mode is expected to appear only on a direct connection. It is checked
    // after loading because the menu is filled by configurationLoaded.
    QCOMPARE(comboTexts(child<QComboBox>(&page, "cmb_MeasurementMode")).contains("Live"), kind != CONNECTION_REMOTE);
}

void tst_gwnconfigurationpage::measurementOptionsShowTheReadBackRecord()
{
    GwnRig r;
    fillLoaded(r, 45);
    w_GWNConfigurationUI page(nullptr, &r.instrument);
    page.configurationLoaded();
    auto* mode = child<QComboBox>(&page, "cmb_MeasurementMode");
    // Eleven fixed entries run from "Manual" through "60 minutes", then "Live". Index n for n from
    // 1 to 5 is n minutes.
    QCOMPARE(comboTexts(mode), QString("Manual;1 minute;2 minutes;3 minutes;4 minutes;5 minutes;10 minutes;15 minutes;"
                                       "20 minutes;30 minutes;60 minutes;Live")
                                   .split(';'));
    // 45 has no entry: "Manual" stays.
    QCOMPARE(mode->currentText(), QString("Manual"));
    // The stored values 201, 150 and 0 from fillLoaded are expected to show as "500 ms", 99 and 1.
    // This shows that the page maps or bounds what it reads rather than copying it.
    QCOMPARE(child<QComboBox>(&page, "cmb_LiveMeasurementTiming")->currentText(), QString("500 ms"));
    QVERIFY(child<QSpinBox>(&page, "nud_LiveLoggingInterval")->isHidden());
    QVERIFY(child<QCheckBox>(&page, "chk_LiveLoggingDisabled")->isHidden());
    QCOMPARE(child<QSpinBox>(&page, "nud_SettlingTime")->value(), 99);
    QCOMPARE(child<QSpinBox>(&page, "nud_AveragePoints")->value(), 1);
    QCOMPARE(child<QSpinBox>(&page, "nud_AveragePointTiming")->value(), 200);
    QVERIFY(child<QCheckBox>(&page, "chk_LogRawMilivoltData")->isChecked());
    QVERIFY(!child<QCheckBox>(&page, "chk_LogInternalBatteryInformation")->isChecked());
    QVERIFY(child<QCheckBox>(&page, "chk_LogExternalSupplyInformation")->isChecked());
    // Reloading after the record changes updates the same widgets. An interval of 255 is expected
    // to select "Live".
    r.readBack().measurementInterval = 255;
    page.configurationLoaded();
    QCOMPARE(mode->currentText(), QString("Live"));
}

void tst_gwnconfigurationpage::updateQueuesTheOpenPage_data()
{
    // The request number sent by Update for each tool box page, 2 to 6, in page order.
    QTest::addColumn<QString>("pageName");
    QTest::addColumn<int>("request");
    QTest::newRow("measurement") << "page_MeasurementOptions" << 2;
    QTest::newRow("channels") << "page_ChannelConfiguration" << 3;
    QTest::newRow("conversions") << "page_ConversionConfiguration" << 4;
    QTest::newRow("advanced") << "page_AdvancedConfiguration" << 5;
    QTest::newRow("logging") << "page_SDLoggingConfiguration" << 6;
}

void tst_gwnconfigurationpage::updateQueuesTheOpenPage()
{
    QFETCH(QString, pageName);
    QFETCH(int, request);
    GwnRig r;
    // Administrator mode makes all five pages exist, so each row can open its own page.
    r.connection.administrator = true;
    fillLoaded(r);
    w_GWNConfigurationUI page(nullptr, &r.instrument);
    page.configurationLoaded();
    auto* toolBox = child<QToolBox>(&page, "toolBox");
    // Widgets are found by object name, which needs a C string, hence the Latin-1 conversion.
    toolBox->setCurrentWidget(child<QWidget>(&page, pageName.toLatin1().constData()));
    // Index 3 is "3 minutes", so the edited interval becomes 3, but only when the measurement page
    // is the one sent.
    child<QComboBox>(&page, "cmb_MeasurementMode")->setCurrentIndex(3);
    child<QSpinBox>(&page, "nud_SettlingTime")->setValue(95);
    child<QCheckBox>(&page, "chk_LogInternalBatteryInformation")->setChecked(true);
    click(&page, "btnUpdate");
    const QList<Queued> queued = takeRequests(r.instrument);
    QCOMPARE(queued.size(), 1);
    QCOMPARE(queued.first().type, int(REQUEST_TYPE_FAMILY));
    QCOMPARE(queued.first().request, request);
    QCOMPARE(queued.first().signal, int(REQUEST_SIGNAL_CONFIGURATION_PAGES));
    // The tool box stays disabled until the answer to the write arrives.
    QVERIFY(!toolBox->isEnabled());
    // A second press while the write runs sends nothing.
    QVERIFY(!child<QPushButton>(&page, "btnUpdate")->isEnabled());
    // Only the open page is copied into the edited record.
    QCOMPARE(r.edited().measurementInterval, request == 2 ? 3 : 0);
    QCOMPARE(r.edited().settlingTime, request == 2 ? 95 : 0);
    // The logging word holds the three options only.
    QCOMPARE(r.edited().sdLoggingOptions, request == 6 ? 0x7u : 0u);
    // An answer carrying the same request number re-enables the tool box and Update.
    page.configurationUpdated(true, request);
    QVERIFY(toolBox->isEnabled());
    QVERIFY(child<QPushButton>(&page, "btnUpdate")->isEnabled());
}

void tst_gwnconfigurationpage::advancedOptionsByFirmware_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("singleEnded");
    // On firmware 155 the simple frame picks single-ended for a count of 10 and differential
    // otherwise, including a count of 0.
    QTest::newRow("155, ten channels") << 155 << 10 << true;
    QTest::newRow("155, five channels") << 155 << 5 << false;
    QTest::newRow("155, no count") << 155 << 0 << false;
    QTest::newRow("156, by pairs") << 156 << 10 << false;
}

void tst_gwnconfigurationpage::advancedOptionsByFirmware()
{
    QFETCH(int, firmware);
    QFETCH(int, count);
    QFETCH(bool, singleEnded);
    GwnRig r(CONNECTION_DIRECT_USB, firmware);
    r.connection.administrator = true;
    fillLoaded(r);
    r.readBack().channelCount = count;
    w_GWNConfigurationUI page(nullptr, &r.instrument);
    page.configurationLoaded();
    page.show();
    auto* panel = page.findChild<w_gwnChannelConfiguration*>();
    // From firmware 156 the per-pair panel replaces the simple frame.
    const bool byPairs = firmware >= 156;
    QCOMPARE(panel->isHidden(), !byPairs);
    QCOMPARE(child<QWidget>(&page, "frame_GWNADCConfigurationSimple")->isHidden(), byPairs);
    QVERIFY(child<QCheckBox>(&page, "chk_NegativeBufferingEnabled")->isChecked());
    child<QToolBox>(&page, "toolBox")->setCurrentWidget(child<QWidget>(&page, "page_AdvancedConfiguration"));
    if (byPairs) {
        // The panel shows the loaded word 0x3. Clicking the "34 DE" pair is then expected to give
        // 0xF in the edited record.
        QCOMPARE(panel->inputConfiguration(), quint16(0x3));
        panel->findChild<QRadioButton*>("rdb_34_DE")->click();
    } else {
        QCOMPARE(child<QRadioButton>(&page, "rdb_SingleEnded")->isChecked(), singleEnded);
        QCOMPARE(child<QRadioButton>(&page, "rdb_Differential")->isChecked(), !singleEnded);
    }
    click(&page, "btnUpdate");
    // Worked through the rows: firmware 156 writes a count of 0. Firmware 155 writes 10 when
    // single-ended is chosen and 5 otherwise, so the "no count" row also writes 5.
    QCOMPARE(r.edited().channelCount, byPairs ? 0 : (singleEnded ? 10 : 5));
    QCOMPARE(r.edited().inputConfiguration, quint16(byPairs ? 0xF : 0));
    QVERIFY(r.edited().negativeBuffering);
}

void tst_gwnconfigurationpage::conversionUploadOnlyWhenIdleInManualMode_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("inProgress");
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<bool>("allowed");
    // Conversion tables and scripts are expected to upload only in manual mode with no measurement
    // in progress and no continuous conversion. Each other row breaks one of these three
    // conditions.
    QTest::newRow("idle, manual") << 0 << false << false << true;
    QTest::newRow("measuring") << 0 << true << false << false;
    QTest::newRow("converting") << 0 << false << true << false;
    QTest::newRow("not manual") << 15 << false << false << false;
}

void tst_gwnconfigurationpage::conversionUploadOnlyWhenIdleInManualMode()
{
    QFETCH(int, interval);
    QFETCH(bool, inProgress);
    QFETCH(bool, continuous);
    QFETCH(bool, allowed);
    GwnRig r;
    fillLoaded(r, interval);
    r.readBack().measurementInProgress = inProgress;
    r.readBack().continuousConversion = continuous;
    w_GWNConfigurationUI page(nullptr, &r.instrument);
    page.configurationLoaded();
    child<QToolBox>(&page, "toolBox")->setCurrentWidget(child<QWidget>(&page, "page_ConversionConfiguration"));
    click(&page, "btnUpdate");
    QCOMPARE(takeRequests(r.instrument).size(), allowed ? 1 : 0);
    // The refusal box is opened from the event loop, so events must run before the prompt's record
    // is checked.
    QCoreApplication::processEvents();
    QCOMPARE(m_prompt.messages.size(), allowed ? 0 : 1);
    if (!allowed) {
        QCOMPARE(m_prompt.messages.first().title, QString("Error"));
        QVERIFY(m_prompt.lastMessageText().startsWith("Conversion Tables / Scripts cannot be updated"));
        // A refused upload leaves the tool box enabled, since no write is outstanding.
        QVERIFY(child<QToolBox>(&page, "toolBox")->isEnabled());
    }
}

void tst_gwnconfigurationpage::answersToWrites()
{
    GwnRig r;
    fillLoaded(r);
    w_GWNConfigurationUI page(nullptr, &r.instrument);
    page.configurationLoaded();
    auto* toolBox = child<QToolBox>(&page, "toolBox");
    // Disabled by hand to stand for a write in flight, so the test can check that an answer
    // re-enables it.
    toolBox->setEnabled(false);
    // A failed answer to request 6, the logging page, re-enables the tool box and queues an error
    // box naming that page.
    page.configurationUpdated(false, 6);
    QVERIFY(toolBox->isEnabled());
    QVERIFY(m_prompt.messages.isEmpty()); // the box opens from the event loop
    QCoreApplication::processEvents();
    QCOMPARE(m_prompt.messages.size(), 1);
    QCOMPARE(m_prompt.messages.first().title, QString("Error"));
    QCOMPARE(m_prompt.lastMessageText(), QString("Logging options not been updated OK. Please check settings and try again."));
    toolBox->setEnabled(false);
    // A success for request 0 and a failure for request 7 are expected to add no box, because the
    // count stays at one. The tool box is still re-enabled.
    page.configurationUpdated(true, 0);
    page.configurationUpdated(false, 7);
    QCoreApplication::processEvents();
    QVERIFY(toolBox->isEnabled());
    QCOMPARE(m_prompt.messages.size(), 1);
    // A successful write shows what was read back.
    r.readBack().settlingTime = 33;
    // A successful answer reloads the widgets from the read-back record, so the 33 set just before
    // appears.
    page.configurationUpdated(true, 2);
    QCOMPARE(child<QSpinBox>(&page, "nud_SettlingTime")->value(), 33);
}

void tst_gwnconfigurationpage::remoteUpdateSendsTheOpenPage_data()
{
    QTest::addColumn<QString>("pageName");
    QTest::addColumn<int>("request");
    QTest::newRow("measurement") << "page_MeasurementOptions" << 2;
    QTest::newRow("logging") << "page_SDLoggingConfiguration" << 6;
}

void tst_gwnconfigurationpage::remoteUpdateSendsTheOpenPage()
{
    QFETCH(QString, pageName);
    QFETCH(int, request);
    // A remote rig hides Load Defaults and offers just the measurement and logging pages.
    GwnRig r(CONNECTION_REMOTE);
    fillLoaded(r);
    w_GWNConfigurationUI page(nullptr, &r.instrument);
    page.configurationLoaded();
    // A remote Update is expected to emit this signal once besides queuing the request.
    QSignalSpy netMap(&page, &w_GWNConfigurationUI::sig_netMapUpdate);
    auto* toolBox = child<QToolBox>(&page, "toolBox");
    toolBox->setCurrentWidget(child<QWidget>(&page, pageName.toLatin1().constData()));
    // Index 2 is "2 minutes".
    child<QComboBox>(&page, "cmb_MeasurementMode")->setCurrentIndex(2);
    child<QCheckBox>(&page, "chk_LogInternalBatteryInformation")->setChecked(true);
    click(&page, "btnUpdate");
    QCOMPARE(netMap.count(), 1);
    const QList<Queued> queued = takeRequests(r.instrument);
    QCOMPARE(queued.size(), 1);
    QCOMPARE(queued.first().type, int(REQUEST_TYPE_FAMILY));
    QCOMPARE(queued.first().request, request);
    QCOMPARE(queued.first().signal, int(REQUEST_SIGNAL_CONFIGURATION_PAGES));
    // Unlike a direct Update, the remote test expects both the interval and the logging word to be
    // written, whichever page is open.
    QCOMPARE(r.edited().measurementInterval, 2);
    QCOMPARE(r.edited().sdLoggingOptions, 0x7u);
    QVERIFY(!toolBox->isEnabled());

    // On a remote connection both answers open a box, "Update Failed" or "Update Successful", so
    // two messages are recorded in all.
    page.configurationUpdated(false, request);
    QCoreApplication::processEvents();
    QVERIFY(toolBox->isEnabled());
    QCOMPARE(m_prompt.messages.last().title, QString("Update Failed"));
    page.configurationUpdated(true, request);
    QCoreApplication::processEvents();
    QCOMPARE(m_prompt.messages.last().title, QString("Update Successful"));
    QCOMPARE(m_prompt.messages.size(), 2);
}

void tst_gwnconfigurationpage::channelPage()
{
    GwnRig r;
    fillLoaded(r);
    w_GWNConfigurationUI page(nullptr, &r.instrument);
    page.configurationLoaded();
    page.show();
    auto* list = child<QListWidget>(&page, "list_Channels");
    // Just the three channels that fillLoaded typed as analog are listed, although the instrument
    // holds twenty and the record says ten. Unconverted channels read "(mV)".
    QCOMPARE(itemTexts(list), QString("Channel 1 (mV);Channel 2 (Flow);Channel 3 (mV)").split(';'));
    QCOMPARE(r.instrument.deviceChannels.size(), 20);
    QCOMPARE(r.edited().channelCount, 10);
    auto* combo = child<QComboBox>(&page, "cmb_SelectedChannelConfiguration");
    // Five tables plus five scripts plus four fixed entries make 14, and the fixed entries start
    // at index 10.
    QCOMPARE(combo->count(), 14);
    QCOMPARE(combo->itemText(0), QString("Flow"));
    QCOMPARE(comboTexts(combo).mid(10), QString("Internal Temperature;10K3MCD13.3;No Conversion;Disabled").split(';'));
    auto* frame = child<QWidget>(&page, "frame_ChannelConfiguration");
    QVERIFY(frame->isHidden());
    // Selecting a row opens the frame and puts that channel's conversion, table 0 "Flow", in the
    // combo box.
    list->item(1)->setSelected(true);
    QVERIFY(!frame->isHidden());
    QCOMPARE(child<QLabel>(&page, "lbl_SelectedChannelName")->text(), QString("Channel 2 (Flow)"));
    QCOMPARE(combo->currentText(), QString("Flow"));
    // With two rows selected the label switches to the multiple text, and the combo box is
    // expected to sit at index 0.
    list->item(0)->setSelected(true);
    QCOMPARE(child<QLabel>(&page, "lbl_SelectedChannelName")->text(), QString("Multiple channels selected"));
    QCOMPARE(combo->currentIndex(), 0);
    list->clearSelection();
    QVERIFY(frame->isHidden());
    // A conversion with no entry leaves the box where it was.
    combo->setCurrentIndex(12);
    r.instrument.deviceChannels.at(2)->conversionIndex = 77;
    list->item(2)->setSelected(true);
    QCOMPARE(combo->currentIndex(), 12);
}

void tst_gwnconfigurationpage::aChannelsNameShowsAsWritten_data()
{
    QTest::addColumn<QString>("conversion");
    QTest::newRow("an image") << R"(<img src="/dev/zero">)";
    QTest::newRow("bold") << "<b>x</b>";
}

// A channel is named after the conversion the logger reports for it.
void tst_gwnconfigurationpage::aChannelsNameShowsAsWritten()
{
    QFETCH(QString, conversion);
    GwnRig r;
    fillLoaded(r);
    // The name holds markup. The description is rebuilt from it so the list and the label carry
    // the raw string.
    r.readBack().conversionObjects[0]->name = conversion;
    r.readBack().setChannelDescription(&r.channel(1), 1);
    w_GWNConfigurationUI page(nullptr, &r.instrument);
    page.configurationLoaded();
    page.show();
    child<QListWidget>(&page, "list_Channels")->item(1)->setSelected(true);
    auto* name = child<QLabel>(&page, "lbl_SelectedChannelName");
    QCOMPARE(name->text(), "Channel 2 (" + conversion + ")");
    // The label must draw the markup as literal characters rather than interpret it.
    QVERIFY(testsupport::drawsTextAsIs(name));
}

void tst_gwnconfigurationpage::channelApplyStoresTheChoice_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("conversion");
    QTest::addColumn<QString>("name");
    // "No Conversion" stores 251 and shows "(mV)". "Disabled" stores 250. A table stores its index
    // and shows its name.
    QTest::newRow("no conversion") << "No Conversion" << 251 << "Channel 1 (mV)";
    QTest::newRow("disabled") << "Disabled" << 250 << "Channel 1 (Disabled)";
    QTest::newRow("table 1") << "Flow" << 0 << "Channel 1 (Flow)";
}

void tst_gwnconfigurationpage::channelApplyStoresTheChoice()
{
    QFETCH(QString, choice);
    QFETCH(int, conversion);
    QFETCH(QString, name);
    GwnRig r;
    fillLoaded(r);
    r.edited().conversionObjects[0]->name = "Flow";
    w_GWNConfigurationUI page(nullptr, &r.instrument);
    page.configurationLoaded();
    auto* list = child<QListWidget>(&page, "list_Channels");
    // Rows 1 and 3 are selected and row 2 is not, so the apply must touch both selected channels
    // and leave the one in between alone.
    list->item(0)->setSelected(true);
    list->item(2)->setSelected(true);
    child<QComboBox>(&page, "cmb_SelectedChannelConfiguration")->setCurrentText(choice);
    click(&page, "btn_ChannelConfigurationApply");
    for (int position : {0, 2}) {
        QCOMPARE(int(r.instrument.deviceChannels.at(position)->conversionIndex), conversion);
        // QString::replace changes name in place. Position 0 replaces "Channel 1" with itself, and
        // position 2 then turns it into "Channel 3". Reversing the loop order would break the
        // second comparison.
        QCOMPARE(r.instrument.deviceChannels.at(position)->name, name.replace("Channel 1", QString("Channel %1").arg(position + 1)));
    }
    QCOMPARE(int(r.instrument.deviceChannels.at(1)->conversionIndex), 0);
    // Apply clears the selection and queues nothing. The choice waits in the instrument's channels
    // for a later Update.
    QVERIFY(list->selectedItems().isEmpty());
    QVERIFY(takeRequests(r.instrument).isEmpty());
    // The read-back channels are untouched until the write is read back.
    QCOMPARE(int(r.channel(0).conversionIndex), 251);
}

void tst_gwnconfigurationpage::conversionObjectsList()
{
    GwnRig r;
    fillLoaded(r);
    // The padding and the modified mark exist only in the read-back object. The list shows the
    // name trimmed and without "(modified)", because the edited clone's mark is cleared.
    r.readBack().conversionObjects[1]->name = "  Level  ";
    r.readBack().conversionObjects[1]->modified = 1;
    w_GWNConfigurationUI page(nullptr, &r.instrument);
    page.configurationLoaded();
    auto* list = child<QListWidget>(&page, "list_ConversionObjects");
    // An object with no set name is listed as "(Table)". Its name field holds "Table ", as the
    // cancel test shows.
    QCOMPARE(itemTexts(list).mid(0, 3), QString("Table 1 (Flow);Table 2 (Level);Table 3 (Table)").split(';'));
    QCOMPARE(list->item(5)->text(), QString("Script 1 (Doubled)"));
    // The edited objects are clones with their marks cleared.
    QCOMPARE(r.edited().conversionObjects.at(0)->itemCount(), 1);
    // The edited object is a separate object that keeps the single table point, so later edits
    // cannot reach the read-back record.
    QVERIFY(r.edited().conversionObjects.at(0) != r.readBack().conversionObjects.at(0));
    QCOMPARE(r.edited().conversionObjects.at(1)->modified, quint8(0));
    QVERIFY(child<QWidget>(&page, "frame_ConversionObject")->isHidden());
}

// The box about delimiters opens with the data lock free.
void tst_gwnconfigurationpage::conversionEditorOkStoresTheWorkingCopy()
{
    GwnRig r;
    fillLoaded(r);
    // Script 1 is given the same conversion index as table 1, so saving the table must not change
    // the script.
    r.readBack().conversionObjects[5]->conversionIndex = 0;
    w_GWNConfigurationUI page(nullptr, &r.instrument);
    page.configurationLoaded();
    page.show();
    auto* list = child<QListWidget>(&page, "list_ConversionObjects");
    list->item(0)->setSelected(true);
    QVERIFY(!child<QWidget>(&page, "frame_ConversionObject")->isHidden());
    auto* name = child<QLineEdit>(&page, "txt_ConversionObjectName");
    auto* unit = child<QLineEdit>(&page, "txt_ConversionObjectUnit");
    QCOMPARE(name->text(), QString("Flow"));
    // The unit field is limited to 16 characters.
    QCOMPARE(unit->maxLength(), 16);
    // Commas and semicolons are delimiters. The name should become "Flow  main": each delimiter
    // turns into a space and the ends are trimmed, which leaves the double space. "l;h" becomes "l
    // h".
    name->setText(" Flow, main; ");
    unit->setText("l;h");
    bool lockWasFree = false;
    auto* editor = page.findChild<w_TableEditor*>();
    QVERIFY(editor && !editor->isHidden());
    // Record whether the data lock is free when the box asks.
    struct LockProbe : ScriptedPrompt
    {
        c_Instrument* instrument = nullptr;
        bool* free = nullptr;
        QMessageBox::StandardButton message(QWidget* p, QMessageBox::Icon i, const QString& t, const QString& x,
                                            QMessageBox::StandardButtons b, QMessageBox::StandardButton d) override
        {
            // A successful tryLock is released at once, so the probe only records that the lock
            // was free and leaves it as it found it.
            if (instrument->dataMutex()->tryLock()) {
                *free = true;
                instrument->dataMutex()->unlock();
            }
            return ScriptedPrompt::message(p, i, t, x, b, d);
        }
    } probe;
    probe.instrument = &r.instrument;
    probe.free = &lockWasFree;
    // Replaces the test's prompt for the OK click so the check runs exactly when the delimiter box
    // asks.
    Prompt::install(&probe);
    click(editor, "btn_OK");
    QCOMPARE(probe.messages.size(), 1);
    QCOMPARE(probe.messages.first().title, QString("Conversion"));
    QVERIFY(probe.lastMessageText().startsWith("Conversion object name and/or unit cannot contain delimiter"));
    QVERIFY(lockWasFree);
    const ConversionObject* stored = r.edited().conversionObjects.at(0);
    QCOMPARE(stored->name, QString("Flow  main"));
    QCOMPARE(stored->unit, QString("l h"));
    // The stored object is marked modified, and the list row gains "(modified)".
    QCOMPARE(stored->modified, quint8(1));
    QVERIFY(stored->isTable());
    QCOMPARE(list->item(0)->text(), QString("Table 1 (Flow  main) (modified)"));
    // The script with the same index is another object.
    QCOMPARE(r.edited().conversionObjects.at(5)->name, QString("Doubled"));
    QVERIFY(child<QWidget>(&page, "frame_ConversionObject")->isHidden());
    // After OK the frame hides and the name field is emptied.
    QVERIFY(name->text().isEmpty());
}

void tst_gwnconfigurationpage::conversionEditorCancelAndReselectDiscardEdits()
{
    GwnRig r;
    fillLoaded(r);
    w_GWNConfigurationUI page(nullptr, &r.instrument);
    page.configurationLoaded();
    page.show();
    auto* list = child<QListWidget>(&page, "list_ConversionObjects");
    auto* editor = page.findChild<w_TableEditor*>();
    list->item(0)->setSelected(true);
    child<QLineEdit>(&page, "txt_ConversionObjectName")->setText("Changed");
    // Cancel hides the frame and leaves the edited object's name as it was.
    click(editor, "btn_Cancel");
    QVERIFY(child<QWidget>(&page, "frame_ConversionObject")->isHidden());
    QCOMPARE(r.edited().conversionObjects.at(0)->name, QString("Flow"));
    list->item(0)->setSelected(true);
    child<QLineEdit>(&page, "txt_ConversionObjectName")->setText("Changed");
    // Selecting another object while edits are open discards them without asking. The name field
    // then shows table 3's "Table ".
    list->item(2)->setSelected(true);
    list->item(0)->setSelected(false);
    QCOMPARE(child<QLineEdit>(&page, "txt_ConversionObjectName")->text(), QString("Table "));
    QCOMPARE(r.edited().conversionObjects.at(0)->name, QString("Flow"));
    QVERIFY(m_prompt.messages.isEmpty());
}

void tst_gwnconfigurationpage::deleteKeyEmptiesAnObject()
{
    GwnRig r;
    fillLoaded(r);
    w_GWNConfigurationUI page(nullptr, &r.instrument);
    page.configurationLoaded();
    page.show();
    // Key presses reach the list only in an active window with focus, so the test waits for both
    // before pressing Delete.
    QApplication::setActiveWindow(&page);
    QVERIFY(QTest::qWaitForWindowActive(&page));
    child<QToolBox>(&page, "toolBox")->setCurrentWidget(child<QWidget>(&page, "page_ConversionConfiguration"));
    auto* list = child<QListWidget>(&page, "list_ConversionObjects");
    list->setFocus();
    QVERIFY(QTest::qWaitFor([list] { return list->hasFocus(); }));
    // With nothing selected the key does nothing.
    QTest::keyClick(&page, Qt::Key_Delete);
    QVERIFY(m_prompt.messages.isEmpty());
    list->item(0)->setSelected(true);
    list->setFocus();
    // Cancel keeps the object's one table point.
    m_prompt.buttons.enqueue(QMessageBox::Cancel);
    QTest::keyClick(&page, Qt::Key_Delete);
    QCOMPARE(m_prompt.messages.size(), 1);
    QCOMPARE(m_prompt.messages.first().title, QString("Delete Conversion Object"));
    QCOMPARE(r.edited().conversionObjects.at(0)->itemCount(), 1);
    // Return keeps it too.
    QTest::keyClick(&page, Qt::Key_Delete);
    QCOMPARE(m_prompt.messages.size(), 2);
    QCOMPARE(r.edited().conversionObjects.at(0)->itemCount(), 1);
    m_prompt.buttons.enqueue(QMessageBox::Ok);
    // Ok empties the object. Its point and name go, it is marked modified, and its row reads
    // "Table 1 () (modified)".
    QTest::keyClick(&page, Qt::Key_Delete);
    const ConversionObject* deleted = r.edited().conversionObjects.at(0);
    QCOMPARE(deleted->itemCount(), 0);
    QVERIFY(deleted->name.isEmpty());
    QCOMPARE(deleted->modified, quint8(1));
    QCOMPARE(list->item(0)->text(), QString("Table 1 () (modified)"));
}

// The window may close while the delayed-start dialog is open and take the
// page with it: the dialog goes too, once, and the page does not go on.
void tst_gwnconfigurationpage::delayedStartDialogGoesWithItsWindow()
{
    GwnRig r;
    // Runs the shared delayed-start check on this page with a direct-USB rig at firmware 156.
    QVERIFY(loggertest::delayedStartDialogGoesWithItsWindow<w_GWNConfigurationUI>(r, m_prompt));
}

QTEST_MAIN(tst_gwnconfigurationpage)
#include "tst_gwnconfigurationpage.moc"
