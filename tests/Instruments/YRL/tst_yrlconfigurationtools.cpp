// The weather station page's administrator settings, SDI-12 bus tools, user
// options, cache check and configuration files offscreen, through the form
// and the prompt interface, with the requests they queue.
#include "yrlpagetestsupport.h"

#include "commalocale.h"

#include "Communications/conversionobject.h"
#include "Helper/configwriter.h"
#include "Instruments/SDI12Logger/Comms/sdi12sensor.h"
#include "Instruments/YRL/Comms/chyrl.h"
#include "Instruments/YRL/Comms/yrldeviceiddefinitions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolBox>
#include <QtTest>

using testsupport::click;
using namespace yrlpagetest;

namespace {

// Name of the environment variable that marks the child process started by etFactorsInCommaLocale;
// when it is set, that test runs the comma-locale check itself instead of starting another child.
const char* const LocaleChildVariable = "TEV_YRL_TOOLS_LOCALE_CHILD";
// Not in the station's device table.
constexpr quint16 UNKNOWN_ID = 999;

// The bus tools are usable while the station is in SDI-12 configuration mode.
void openInConfigurationMode(Page& p)
{
    {
        // Fields of the shared records are set only while the instrument's data mutex is held; the
        // inner scope releases the lock before open(), which reads the same record.
        QMutexLocker locker(p.r.instrument.dataMutex());
        // Setting the mode state before open() lets the page build its SDI-12 tab already in
        // configuration mode, so no mode request has to be answered first.
        p.r.readBack().sdi12ModeState = 1;
    }
    p.open();
    // Drains the requests that opening queued, so the next requests() call returns only what the
    // bus tools add.
    p.requests();
}

// Builds the four-byte result the page parses: a length byte equal to the array's size (4 here),
// the operation code, 1 or 0 for success, and the device address. Longer results, such as an
// identification, overwrite the first byte with their own size afterwards.
QByteArray busResult(quint8 operation, bool success, char address)
{
    return QByteArray() + char(4) + char(operation) + char(success ? 1 : 0) + address;
}

// Answers the bus operation in flight as the handler would, then hands the
// page its result.
void answerBusOperation(Page& p, const QByteArray& result)
{
    {
        // The result bytes are written before the complete flag, and both under the lock, so the
        // page finds them together when the slot below reads the inquiry.
        QMutexLocker locker(p.r.instrument.dataMutex());
        p.r.readBack().busInquiry->resultBytes = result;
        p.r.readBack().busInquiry->complete = 1;
    }
    // The slot is called directly with success true, as the request handler would report it; the
    // page then reads the result from busInquiry and may queue its next bus operation.
    p.page->sl_RequestHandled(true, YRL_REQUEST_BUS_OPERATION);
}

// Returns the bytes the page put into the bus inquiry for the operation it queued last; the mutex
// is held because the page writes the same field.
QByteArray requestBytes(Page& p)
{
    QMutexLocker locker(p.r.instrument.dataMutex());
    return p.r.readBack().busInquiry->requestBytes;
}

// Writes one value into all seven ET factors of a record, so a later compare shows whether a save
// took the form's text or the record's own values.
void setFactors(YRLConfiguration& record, float value)
{
    for (float* f : {&record.mw, &record.cp, &record.rs, &record.kc, &record.z, &record.hc, &record.ze})
        *f = value;
}

// The admin output window collects the progress lines of saving and loading configuration files;
// several tests compare its whole plain text.
QString outputText(const Page& p)
{
    return p.get<QTextBrowser>("txt_admin_OutputWindow")->toPlainText();
}

// The configuration file as a station of another kind, or an older
// program, could have written it: without the header that names the
// model, its closing count fitted, its channels renamed "Foreign".
QByteArray withoutModelHeader(const QByteArray& saved)
{
    QString text = QString::fromUtf8(saved);
    static const QRegularExpression header(
        QStringLiteral("# section configurationFile\r\n-section:configurationFile\r\n(\t[^\r]*\r\n)*\r\n"));
    static const QRegularExpression count(QStringLiteral("numberOfSections: !(\\d+)"));
    // QString::remove changes text in place and returns it, so comparing with the saved bytes
    // tells whether a header was removed at all. With no header, or no section count, an empty
    // array is returned and the caller's contains check then fails.
    if (text.remove(header) == QString::fromUtf8(saved))
        return QByteArray();
    const QRegularExpressionMatch counted = count.match(text);
    if (!counted.hasMatch())
        return QByteArray();
    // The removed header was one section, so the count drops by one: a file saying
    // "numberOfSections: !5" now says "!4". Only the first match is rewritten.
    const int sections = counted.captured(1).toInt();
    text.replace(counted.capturedStart(), counted.capturedLength(),
                 QStringLiteral("numberOfSections: !%1").arg(sections - 1));
    // The renamed channels act as a marker: if "Foreign" ever reached the page, the changed file
    // was taken.
    return text.replace(QStringLiteral("name: !Channel"), QStringLiteral("name: !Foreign")).toUtf8();
}

// The station's read-back record, which gives the page's file other bytes
// just before it reads the file and its first bytes back once it has read
// it: a page that checked one read of the file and took another would take
// bytes it never checked.
class FileChangingRecord : public YRLConfiguration
{
public:
    // beforeRead is what the file holds while the base class reads it; afterRead is written back
    // once the config writer emits finished.
    FileChangingRecord(c_Instrument* instrument, QByteArray beforeRead, QByteArray afterRead)
        : YRLConfiguration(instrument, instrument), m_beforeRead(std::move(beforeRead)),
          m_afterRead(std::move(afterRead))
    {
    }

    bool openConfigurationFile(cConfigWriter& file) override
    {
        const QString path = file.fileName();
        const QByteArray afterRead = m_afterRead;
        // The file is overwritten just before the base read, so the record reads other bytes than
        // the ones the page chose and checked.
        testsupport::writeFile(path, m_beforeRead);
        // The lambda captures copies of the path and bytes, so putting the file back does not
        // depend on this record when finished is emitted.
        QObject::connect(&file, &cConfigWriter::finished,
                         [path, afterRead] { testsupport::writeFile(path, afterRead); });
        // The base class then reads the replaced file; its return value is passed through
        // unchanged.
        return YRLConfiguration::openConfigurationFile(file);
    }

private:
    QByteArray m_beforeRead;
    QByteArray m_afterRead;
};

} // namespace

// QTEST_MAIN runs each private slot as one test, each with its own Page; a slot ending in _data
// supplies the rows for the slot of the same name.
class tst_yrlconfigurationtools : public QObject
{
    Q_OBJECT

private slots:
    // Numbers are formatted and parsed in the C locale, so texts such as "18.0153" do not depend
    // on the machine; only the comma-locale child switches to the system locale.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void pagesByFirmware_data();
    void pagesByFirmware();
    void powerSettingsShownAndStored();
    void powerLimits();
    void whitelistAddAndRemove();
    void whitelistLimit();
    void conversionObjectList();
    void clearedConversionObject();
    void adminSaveWritesTheCacheThenRequestTwo();
    void configurationModeToggle();
    void scanOfAnEmptyBusQueues62Requests();
    void scanListsTheSensorAt5();
    void stopEndsTheScanAfterTheStepInFlight();
    void deviceQuery();
    void unreadableResult();
    void addressChecks_data();
    void addressChecks();
    void userValuesShownAndSentUnchanged();
    void userValueEntriesChecked_data();
    void userValueEntriesChecked();
    void alarmDisplay();
    void inbuiltInputs();
    void sdi12OptionAloneIsRequestSix();
    void etFactorsInCommaLocale();
    void mismatchAnswers_data();
    void mismatchAnswers();
    void restoreWithUnreadableCacheSendsNothing();
    void saveAndLoadRoundTrip();
    void savedNameEndsInCfg_data();
    void savedNameEndsInCfg();
    void loadEndsAtTheFirstFailure_data();
    void loadEndsAtTheFirstFailure();
    void loadRefusesAFileOfAnotherModel();
    void loadChecksTheBytesItTakes();
    void cancelledFileDialogsChangeNothing();

private:
    // Not a slot, so QtTest does not run it on its own; it is called only inside the child process
    // of etFactorsInCommaLocale.
    void commaLocaleFactors();
};

// --- pages by firmware ---

void tst_yrlconfigurationtools::pagesByFirmware_data()
{
    // Each row is a firmware number and which parts of the page it should show: 124 is the first
    // row with alarms, 211 adds the SDI-12 tab, 229 the distribution board group and 241 the
    // SDI-12 options page.
    QTest::addColumn<int>("firmware");
    QTest::addColumn<bool>("sdi12Tab");
    QTest::addColumn<bool>("sdi12Options");
    QTest::addColumn<bool>("alarms");
    QTest::addColumn<bool>("distributionBoard");
    QTest::newRow("123") << 123 << false << false << false << false;
    QTest::newRow("124") << 124 << false << false << true << false;
    QTest::newRow("211") << 211 << true << false << true << false;
    QTest::newRow("229") << 229 << true << false << true << true;
    QTest::newRow("241") << 241 << true << true << true << true;
}

void tst_yrlconfigurationtools::pagesByFirmware()
{
    QFETCH(int, firmware);
    QFETCH(bool, sdi12Tab);
    QFETCH(bool, sdi12Options);
    QFETCH(bool, alarms);
    QFETCH(bool, distributionBoard);
    // The page is built for the row's firmware over a direct USB connection.
    Page p(CONNECTION_DIRECT_USB, true, firmware);
    p.open();
    auto* tabs = p.get<QTabWidget>("tabCtrl_Configuration");
    // For early firmware the SDI-12 tab is not in the tab widget at all, so indexOf returns -1.
    QCOMPARE(tabs->indexOf(p.get<QWidget>("tab_SDIDeviceConfiguration")) >= 0, sdi12Tab);
    auto* userPages = p.get<QToolBox>("tBox_UserVariables");
    // The SDI-12 options page stays in the tool box; its item is only disabled.
    QCOMPARE(userPages->isItemEnabled(userPages->indexOf(p.get<QWidget>("page_SDI12Options"))), sdi12Options);
    QCOMPARE(p.get<QWidget>("page_Alarms")->isEnabled(), alarms);
    // The distribution board group is hidden rather than disabled, so visibility is compared.
    QCOMPARE(!p.get<QGroupBox>("grp_DistributionBoardPowerSupplySettings")->isHidden(), distributionBoard);
}

// --- power ---

void tst_yrlconfigurationtools::powerSettingsShownAndStored()
{
    Page p;
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        // A secondary supply of 0 shows as switched off: its disable box is checked and its spin
        // box reads 0.
        p.r.readBack().psMain = 12.0f;
        p.r.readBack().psSecondary = 0.0f;
        // psExtra2 has no control on the page; the check below shows it reaches the edited record
        // when the page opens.
        p.r.readBack().psExtra2 = 7.0f;
        p.r.readBack().alwaysOn = 1;
    }
    p.open();
    QVERIFY(p.get<QCheckBox>("chk_AlwaysOn")->isChecked());
    QCOMPARE(p.get<QDoubleSpinBox>("spin_SwitchModeSupplyVoltage")->value(), 12.0);
    QVERIFY(!p.get<QCheckBox>("chk_SwitchModeSupplyVoltageDisable")->isChecked());
    QVERIFY(p.get<QCheckBox>("chk_RegulatedSupplyVoltageDisable")->isChecked());
    QCOMPARE(p.get<QDoubleSpinBox>("spin_RegulatedSupplyVoltage")->value(), 0.0);
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        QCOMPARE(p.r.edited().psExtra2, 7.0f);
    }
    p.get<QCheckBox>("chk_RegulatedSupplyVoltageDisable")->setChecked(false);
    p.get<QDoubleSpinBox>("spin_RegulatedSupplyVoltage")->setValue(3.3);
    p.get<QCheckBox>("chk_AlwaysOn")->setChecked(false);
    // Save takes the form: psMain keeps 12, psSecondary takes 3.3 and alwaysOn 0, while the
    // record's float holds 3.3f.
    click(p.page.get(), "btn_AdminConfigurationSave");
    QMutexLocker locker(p.r.instrument.dataMutex());
    QCOMPARE(p.r.edited().psMain, 12.0f);
    QCOMPARE(p.r.edited().psSecondary, 3.3f);
    QCOMPARE(p.r.edited().alwaysOn, quint8(0));
}

void tst_yrlconfigurationtools::powerLimits()
{
    Page p;
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        p.r.readBack().psMain = 12.0f;
        p.r.readBack().psSecondary = 5.0f;
    }
    p.open();
    auto* switchMode = p.get<QDoubleSpinBox>("spin_SwitchModeSupplyVoltage");
    auto* regulated = p.get<QDoubleSpinBox>("spin_RegulatedSupplyVoltage");
    auto* switchOff = p.get<QCheckBox>("chk_SwitchModeSupplyVoltageDisable");
    auto* regulatedOff = p.get<QCheckBox>("chk_RegulatedSupplyVoltageDisable");
    // The regulated supply's maximum follows the switch-mode value, 0.5 below it: 9.0 gives 8.5
    // here and 4.5 gives 4.0 at the end.
    switchMode->setValue(9.0);
    QCOMPARE(regulated->maximum(), 8.5);
    regulatedOff->setChecked(true);
    // Switching the regulated supply off lowers its minimum to 0 so that value 0 is allowed;
    // switching it on raises the minimum back to 1.8.
    QCOMPARE(regulated->minimum(), 0.0);
    QCOMPARE(regulated->value(), 0.0);
    regulatedOff->setChecked(false);
    QCOMPARE(regulated->minimum(), 1.8);
    QCOMPARE(regulated->maximum(), 8.5);
    regulated->setValue(5.0);
    // Switching the main supply off takes the regulated one with it and locks it.
    switchOff->setChecked(true);
    QCOMPARE(switchMode->minimum(), 0.0);
    QCOMPARE(switchMode->value(), 0.0);
    QVERIFY(regulatedOff->isChecked());
    QCOMPARE(regulated->value(), 0.0);
    QVERIFY(!regulated->isEnabled());
    QVERIFY(!regulatedOff->isEnabled());
    // On again: only the minimum comes back, and the controls.
    switchOff->setChecked(false);
    // The switch-mode supply returns at its lowest allowed value, 4.5, not at the 9.0 it had
    // before.
    QCOMPARE(switchMode->minimum(), 4.5);
    QCOMPARE(switchMode->value(), 4.5);
    QVERIFY(regulated->isEnabled());
    QVERIFY(regulatedOff->isEnabled());
    QVERIFY(regulatedOff->isChecked());
    // The regulated supply is still off, but its maximum already follows the new 4.5, so switching
    // it on allows at most 4.0.
    QCOMPARE(regulated->maximum(), 4.0);
}

// --- whitelist ---

void tst_yrlconfigurationtools::whitelistAddAndRemove()
{
    Page p;
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        // The station's list holds a listed id, an id the device table lacks and another listed
        // id; their order is kept through add and remove.
        p.r.readBack().whitelist = {WHITELISTED_ID, UNKNOWN_ID, OTHER_ID};
    }
    p.open();
    auto* available = p.get<QListWidget>("list_DeviceWhiteList_Available");
    auto* configured = p.get<QListWidget>("list_DeviceWhiteList_Configured");
    // Every device of the table is offered, including those already configured.
    QCOMPARE(available->count(), p.r.readBack().deviceDefinitions->deviceCount());
    // An id the table does not know is not listed.
    QCOMPARE(configured->count(), 2);
    // Row 0 is WHITELISTED_ID, the first id of the record that the table knows.
    QCOMPARE(configured->item(0)->data(Qt::UserRole).toUInt(), uint(WHITELISTED_ID));
    for (int i = 0; i < available->count(); ++i) {
        const uint id = available->item(i)->data(Qt::UserRole).toUInt();
        // Selecting an id that is already configured together with 46 shows that add appends only
        // the new id, at the end.
        available->item(i)->setSelected(id == WHITELISTED_ID || id == 46);
    }
    click(p.page.get(), "btn_DeviceWhiteListAdd");
    // A successful add clears the selection in the available list.
    QVERIFY(available->selectedItems().isEmpty());
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        QCOMPARE(p.r.edited().whitelist, (QList<quint16>{WHITELISTED_ID, UNKNOWN_ID, OTHER_ID, 46}));
    }
    // Removing row 0 drops WHITELISTED_ID from the record, while the unknown id, never shown,
    // keeps its place.
    configured->item(0)->setSelected(true);
    click(p.page.get(), "btn_DeviceWhiteListRemove");
    // 46 now shows next to OTHER_ID, so the count is again 2.
    QCOMPARE(configured->count(), 2);
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        QCOMPARE(p.r.edited().whitelist, (QList<quint16>{UNKNOWN_ID, OTHER_ID, 46}));
    }
    // Undo copies the read-back list into the edited record: the three original ids return and 46
    // is gone.
    click(p.page.get(), "btn_AdminConfigurationUndo");
    QCOMPARE(configured->count(), 2);
    QMutexLocker locker(p.r.instrument.dataMutex());
    QCOMPARE(p.r.edited().whitelist, (QList<quint16>{WHITELISTED_ID, UNKNOWN_ID, OTHER_ID}));
}

// The station takes only so many ids: more are refused with a message.
void tst_yrlconfigurationtools::whitelistLimit()
{
    Page p;
    p.open();
    // Drains the boxes shown while opening, so the single box counted below comes from the add.
    p.boxTexts();
    auto* available = p.get<QListWidget>("list_DeviceWhiteList_Available");
    // The table must offer more devices than the limit, or selecting all would not reach the
    // refusal.
    QVERIFY(available->count() > YRL_WHITELIST_LIMIT);
    available->selectAll();
    click(p.page.get(), "btn_DeviceWhiteListAdd");
    const QStringList boxes = p.boxTexts();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().contains("at most 30 devices"), qPrintable(boxes.first()));
    QMutexLocker locker(p.r.instrument.dataMutex());
    // The record ends with exactly the limit, while the box reports that more were refused.
    QCOMPARE(p.r.edited().whitelist.size(), YRL_WHITELIST_LIMIT);
}

// --- conversion objects ---

void tst_yrlconfigurationtools::conversionObjectList()
{
    Page p;
    int virtualCount = 0;
    int total = 0;
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        total = p.r.readBack().conversionObjects.size();
        // Objects of virtual channels are counted so that the expected list size can leave them
        // out.
        for (const ConversionObject* object : qAsConst(p.r.readBack().conversionObjects))
            virtualCount += object->channelType == CHANNEL_TYPE_VIRTUAL ? 1 : 0;
        // The first object becomes a table of three items, so its entry ends " (TABLE, 3)"; the
        // next one keeps what was read and shows no kind and no items.
        ConversionObject* table = p.r.readBack().conversionObjects.first();
        table->kind = CONVERSION_TABLE;
        table->resize(3);
    }
    QVERIFY(total > 0);
    p.open();
    auto* list = p.get<QListWidget>("list_ConversionObjects");
    QCOMPARE(list->count(), total - virtualCount);
    QVERIFY2(list->item(0)->text().endsWith(" (TABLE, 3)"), qPrintable(list->item(0)->text()));
    QVERIFY2(list->item(1)->text().endsWith(" (NONE, empty)"), qPrintable(list->item(1)->text()));
}

void tst_yrlconfigurationtools::clearedConversionObject()
{
    Page p;
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        ConversionObject* table = p.r.readBack().conversionObjects.first();
        table->kind = CONVERSION_TABLE;
        table->resize(2);
    }
    p.open();
    // Nothing chosen: nothing to clear, nothing asked.
    click(p.page.get(), "btn_ClearConversionObject");
    // With no row selected the clear button does nothing, not even a prompt.
    QVERIFY(p.prompt.messages.isEmpty());
    auto* list = p.get<QListWidget>("list_ConversionObjects");
    // Selecting a row fills the type combo from the object's kind.
    list->item(0)->setSelected(true);
    QCOMPARE(p.get<QComboBox>("cmb_ConversionType")->currentText(), QString("Conversion Table"));
    p.get<QComboBox>("cmb_ConversionType")->setCurrentIndex(2); // "None Selected"
    // Choosing no type shows the clear button.
    QVERIFY(!p.get<QPushButton>("btn_ClearConversionObject")->isHidden());
    // The prompt takes its answer to the delete confirmation from this queue.
    p.prompt.buttons.enqueue(QMessageBox::Ok);
    click(p.page.get(), "btn_ClearConversionObject");
    QCOMPARE(p.prompt.messages.last().title, QString("Delete Conversion Object"));
    QVERIFY2(list->item(0)->text().endsWith(" (NONE, empty)"), qPrintable(list->item(0)->text()));
    QMutexLocker locker(p.r.instrument.dataMutex());
    const ConversionObject* cleared = p.r.edited().conversionObjects.first();
    // Clearing writes kind 255 into the edited object, marks it modified and empties its items,
    // and the list entry turns to NONE at once.
    QCOMPARE(cleared->kind, quint8(255));
    QCOMPARE(cleared->modified, quint8(1));
    QVERIFY(cleared->itemCount() < 1);
}

void tst_yrlconfigurationtools::adminSaveWritesTheCacheThenRequestTwo()
{
    Page p;
    p.open();
    p.requests();
    // No cache file exists after opening; the save writes it before it queues the write request.
    QVERIFY(!QFile::exists(p.r.readBack().defaultCachePath()));
    click(p.page.get(), "btn_AdminConfigurationSave");
    QVERIFY(QFile::exists(p.r.readBack().defaultCachePath()));
    // The admin tool box stays locked while the write is pending and is unlocked by the handled
    // result, which here reports failure.
    QVERIFY(!p.get<QToolBox>("tBox_AdminOptions")->isEnabled());
    QCOMPARE(p.requests(), QList<int>{YRL_REQUEST_WRITE_ADMINISTRATOR_SETTINGS});
    p.page->sl_RequestHandled(false, YRL_REQUEST_WRITE_ADMINISTRATOR_SETTINGS);
    QVERIFY(p.get<QToolBox>("tBox_AdminOptions")->isEnabled());
}

// --- SDI-12 bus tools ---

void tst_yrlconfigurationtools::configurationModeToggle()
{
    Page p;
    p.open();
    auto* toggle = p.get<QPushButton>("btn_SDI12_ToggleConfigurationMode");
    // With mode state 0 the button offers to enable the mode and the action tabs are disabled.
    QCOMPARE(toggle->text(), QString("SDI Configuration Mode: Enable"));
    QVERIFY(!p.get<QTabWidget>("tabSDI12ConfigurationActions")->isEnabled());
    p.requests();
    click(p.page.get(), "btn_SDI12_ToggleConfigurationMode");
    // The click queues one mode request with sdi12ModeRequest 1, and the whole configuration tab
    // widget is disabled until the answer comes.
    QCOMPARE(p.requests(), QList<int>{YRL_REQUEST_CONFIGURATION_MODE});
    QVERIFY(!p.get<QTabWidget>("tabCtrl_Configuration")->isEnabled());
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        QCOMPARE(p.r.readBack().sdi12ModeRequest, quint8(1));
        // Plays the station: state 1 is written before the handled call, because the page reads
        // the new state when the request is reported done.
        p.r.readBack().sdi12ModeState = 1;
    }
    p.page->sl_RequestHandled(true, YRL_REQUEST_CONFIGURATION_MODE);
    QVERIFY(p.get<QTabWidget>("tabCtrl_Configuration")->isEnabled());
    QVERIFY(p.get<QTabWidget>("tabSDI12ConfigurationActions")->isEnabled());
    QCOMPARE(toggle->text(), QString("SDI Configuration Mode: Disable"));
    // Leaving the mode ends a running scan first.
    click(p.page.get(), "btn_SDI12_BeginScan");
    click(p.page.get(), "btn_SDI12_ToggleConfigurationMode");
    QMutexLocker locker(p.r.instrument.dataMutex());
    QCOMPARE(p.r.readBack().sdi12ModeRequest, quint8(0));
    QCOMPARE(p.r.readBack().busInquiry->scanning, quint8(0));
}

void tst_yrlconfigurationtools::scanOfAnEmptyBusQueues62Requests()
{
    Page p;
    openInConfigurationMode(p);
    p.requests();
    click(p.page.get(), "btn_SDI12_BeginScan");
    auto* progress = p.get<QProgressBar>("pBar_SDI12_DeviceScan");
    auto* label = p.get<QLabel>("lbl_SDI_BusScan_CurrentAddress");
    QVERIFY(!p.get<QPushButton>("btn_SDI12_BeginScan")->isEnabled());
    QVERIFY(p.get<QPushButton>("btn_SDI12_StopScan")->isEnabled());
    // Address '0' is probed first.
    QCOMPARE(label->text(), QString("Scanning address: 0"));
    QList<int> queued = p.requests();
    QString probed;
    // Each pass expects exactly one bus operation: the page probes one address at a time and
    // queues the next only after the previous result.
    while (!queued.isEmpty()) {
        QCOMPARE(queued, QList<int>{YRL_REQUEST_BUS_OPERATION});
        const QByteArray request = requestBytes(p);
        // The first two bytes are the same for every probe; the third is the address, collected
        // here in probe order.
        QCOMPARE(request.left(2), QByteArray("\x02\x01", 2));
        probed += QChar::fromLatin1(request.at(2));
        if (request.at(2) == 'z') {
            // 'z' is the last of the 62 addresses; while its probe is in flight the bar reads 98,
            // not 100.
            QCOMPARE(progress->value(), 98);
            QCOMPARE(label->text(), QString("Scanning address: z"));
        }
        // A failed acknowledge at the probed address means no device answers there.
        answerBusOperation(p, busResult(SDI12_BUS_ACKNOWLEDGE, false, request.at(2)));
        queued = p.requests();
    }
    QCOMPARE(probed.size(), 62);
    // The 62 addresses are the ten digits, then 26 upper-case and 26 lower-case letters, in that
    // order.
    QCOMPARE(probed, QString("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // After the last result the bar hides, the label clears and Begin is usable again; an empty
    // bus gives no box.
    QVERIFY(progress->isHidden());
    QVERIFY(label->text().isEmpty());
    QVERIFY(p.get<QPushButton>("btn_SDI12_BeginScan")->isEnabled());
    QCOMPARE(p.r.readBack().busInquiry->deviceCount(), 0);
    QVERIFY(p.boxTexts().isEmpty());
}

void tst_yrlconfigurationtools::scanListsTheSensorAt5()
{
    Page p;
    openInConfigurationMode(p);
    click(p.page.get(), "btn_SDI12_BeginScan");
    p.requests();
    // The first probe was queued by the click and drained above, so the count starts at 1.
    int requests = 1;
    for (;;) {
        const QByteArray request = requestBytes(p);
        // The probe at '5' succeeds, and the page then asks that address for its identification,
        // which adds one request with other leading bytes.
        if (request == QByteArray("\x02\x01", 2) + '5') {
            answerBusOperation(p, busResult(SDI12_BUS_ACKNOWLEDGE, true, '5'));
        } else if (request == QByteArray("\x02\x03", 2) + '5') {
            // The identification is the four-byte header followed by the device fields; its first
            // byte is then set to the full size, as busResult does for its own four bytes.
            QByteArray identification = busResult(SDI12_BUS_IDENTIFY, true, '5') + "13" + QByteArray("VENDOR  ")
                                        + "MODEL1" + "410" + "S5";
            identification[0] = char(identification.size());
            answerBusOperation(p, identification);
        } else {
            answerBusOperation(p, busResult(SDI12_BUS_ACKNOWLEDGE, false, request.at(2)));
        }
        const int queued = p.requests().size();
        if (queued == 0)
            break;
        requests += queued;
    }
    // 62 probes plus one identification for the single device found make 63.
    QCOMPARE(requests, 63);
    sdi12Sensor* inquiry = p.r.readBack().busInquiry;
    QCOMPARE(inquiry->deviceCount(), 1);
    const busDevice found = inquiry->getSdiDeviceAtIndex(inquiry->model()->index(0, 0));
    QCOMPARE(found.address, '5');
    // The vendor field keeps its trailing spaces.
    QCOMPARE(found.manufacturer, QString("VENDOR  "));
    // The table view shows the inquiry's own model.
    QCOMPARE(p.get<QTableView>("table_SDI_BusScan")->model(), inquiry->model());
}

void tst_yrlconfigurationtools::stopEndsTheScanAfterTheStepInFlight()
{
    Page p;
    openInConfigurationMode(p);
    click(p.page.get(), "btn_SDI12_BeginScan");
    p.requests();
    // Stop acts on the controls at once; the probe already in flight is still answered below, and
    // its result queues nothing more.
    click(p.page.get(), "btn_SDI12_StopScan");
    QVERIFY(p.get<QProgressBar>("pBar_SDI12_DeviceScan")->isHidden());
    QVERIFY(p.get<QPushButton>("btn_SDI12_BeginScan")->isEnabled());
    answerBusOperation(p, busResult(SDI12_BUS_ACKNOWLEDGE, false, '0'));
    QVERIFY(p.requests().isEmpty());
}

void tst_yrlconfigurationtools::deviceQuery()
{
    Page p;
    openInConfigurationMode(p);
    p.requests();
    click(p.page.get(), "btn_SDI12_DeviceQuery");
    QVERIFY(!p.get<QPushButton>("btn_SDI12_DeviceQuery")->isEnabled());
    // The query carries no address, as the address is what it asks for.
    QCOMPARE(requestBytes(p), QByteArray("\x01\x02", 2));
    QCOMPARE(p.requests(), QList<int>{YRL_REQUEST_BUS_OPERATION});
    answerBusOperation(p, busResult(SDI12_BUS_ADDRESS_QUERY, true, 'c'));
    // The answered address 'c' is used at once for the identification request.
    QCOMPARE(requestBytes(p), QByteArray("\x02\x03", 2) + 'c');
    QCOMPARE(p.requests(), QList<int>{YRL_REQUEST_BUS_OPERATION});
    QByteArray identification = busResult(SDI12_BUS_IDENTIFY, true, 'c') + "13" + QByteArray("VENDOR  ") + "MODEL1"
                                + "410" + "S5";
    identification[0] = char(identification.size());
    answerBusOperation(p, identification);
    QVERIFY(p.get<QPushButton>("btn_SDI12_DeviceQuery")->isEnabled());
    QCOMPARE(p.get<QLabel>("lbl_SDI_DeviceQuery_Address")->text(), QString("c"));
    QCOMPARE(p.get<QLabel>("lbl_SDI_DeviceQuery_Model")->text(), QString("MODEL1"));
    // The button for the device's channels appears once the identification has been read.
    QVERIFY(!p.get<QPushButton>("btn_SDI_DeviceQuery_ViewAvailableChannels")->isHidden());
    QVERIFY(p.boxTexts().isEmpty());
    // A change of address from the query asks the bus again afterwards.
    click(p.page.get(), "btn_SDI_DeviceQueryChangeAddressActivate");
    QTest::keyClicks(p.get<QLineEdit>("txt_SDI_DeviceQueryNewAddres"), "d");
    click(p.page.get(), "btn_SDI_DeviceQueryChangeAddress");
    // A change carries the old address and then the new one.
    QCOMPARE(requestBytes(p), QByteArray("\x03\x04", 2) + "cd");
    QCOMPARE(p.requests(), QList<int>{YRL_REQUEST_BUS_OPERATION});
    answerBusOperation(p, busResult(SDI12_BUS_CHANGE_ADDRESS, true, 'd'));
    // After a successful change the query is sent again and the shown address reads "--" until it
    // answers.
    QCOMPARE(requestBytes(p), QByteArray("\x01\x02", 2));
    QCOMPARE(p.get<QLabel>("lbl_SDI_DeviceQuery_Address")->text(), QString("--"));
    QCOMPARE(p.requests(), QList<int>{YRL_REQUEST_BUS_OPERATION});
}

void tst_yrlconfigurationtools::unreadableResult()
{
    Page p;
    openInConfigurationMode(p);
    click(p.page.get(), "btn_SDI12_BeginScan");
    p.requests();
    // A one-byte result is shorter than the four-byte header results start with; the page ends the
    // scan with an error box instead of probing on.
    answerBusOperation(p, QByteArray(1, '\x01'));
    const QStringList boxes = p.boxTexts();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.first().startsWith("Error: An error has occured while trying to process the SDI-12 device "
                                     "inquiry. Please check that the device is connected to the distribution board "
                                     "and the distribution board is connected to the HUX"));
    QVERIFY(p.requests().isEmpty());
    QVERIFY(p.get<QPushButton>("btn_SDI12_BeginScan")->isEnabled());
}

void tst_yrlconfigurationtools::addressChecks_data()
{
    QTest::addColumn<bool>("fromQuery");
    QTest::addColumn<QString>("oldAddress");
    QTest::addColumn<QString>("newAddress");
    QTest::addColumn<QByteArray>("sent");
    // Each row gives the tab used, the old and new text and the bytes expected; an empty array
    // means the change is refused with a box. "--" is what the query label shows when no address
    // is known.
    QTest::newRow("tab: 1 to nothing") << false << "1" << "" << QByteArray();
    QTest::newRow("tab: 1 to 2") << false << "1" << "2" << QByteArray("\x03\x04" "12");
    QTest::newRow("query: nothing new") << true << "c" << "" << QByteArray();
    QTest::newRow("query: unknown old") << true << "--" << "d" << QByteArray();
    QTest::newRow("query: c to Z") << true << "c" << "Z" << QByteArray("\x03\x04" "cZ");
}

void tst_yrlconfigurationtools::addressChecks()
{
    QFETCH(bool, fromQuery);
    QFETCH(QString, oldAddress);
    QFETCH(QString, newAddress);
    QFETCH(QByteArray, sent);
    Page p;
    openInConfigurationMode(p);
    p.requests();
    p.boxTexts();
    if (fromQuery) {
        p.get<QLabel>("lbl_SDI_DeviceQuery_Address")->setText(oldAddress);
        p.get<QLineEdit>("txt_SDI_DeviceQueryNewAddres")->setText(newAddress);
        click(p.page.get(), "btn_SDI_DeviceQueryChangeAddress");
    } else {
        p.get<QLineEdit>("txt_SDI12_AddressChange_OldAddress")->setText(oldAddress);
        p.get<QLineEdit>("txt_SDI12_AddressChange_NewAddress")->setText(newAddress);
        click(p.page.get(), "btn_SDI_ChangeAddress");
    }
    if (sent.isEmpty()) {
        // A refused change shows one box and queues nothing.
        QCOMPARE(p.boxTexts(), QStringList{"Address Change Fail: Please check addresses and try again."});
        QVERIFY(p.requests().isEmpty());
        return;
    }
    QCOMPARE(requestBytes(p), sent);
    QCOMPARE(p.requests(), QList<int>{YRL_REQUEST_BUS_OPERATION});
    // The answer reports failure, so the box tells of a failed change; the address in it is not
    // checked here.
    answerBusOperation(p, busResult(SDI12_BUS_CHANGE_ADDRESS, false, '1'));
    QCOMPARE(p.boxTexts(), QStringList{"Address Change: Address Change Fail"});
}

// --- user options ---

void tst_yrlconfigurationtools::userValuesShownAndSentUnchanged()
{
    Page p;
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        YRLConfiguration& r = p.r.readBack();
        // The values need their text to read back exactly: several digits, a small exponent, a
        // third with no short decimal form and a negative value.
        r.mw = 18.0153f;
        r.cp = 1.013e-3f;
        r.rs = 1.0f / 3.0f;
        r.kc = 0.1f;
        r.z = 1234.5f;
        r.hc = 2.0f;
        r.ze = -0.000123f;
    }
    p.open();
    QCOMPARE(p.get<QLineEdit>("txt_userValues_Mw")->text(), QString("18.0153"));
    QCOMPARE(p.get<QLineEdit>("txt_UserValues_Kc")->text(), QString("0.1"));
    {
        // Nothing of the edited record is taken until Save.
        QMutexLocker locker(p.r.instrument.dataMutex());
        // Edited factors set to 99 show whether Save takes the form's text or the edited record.
        setFactors(p.r.edited(), 99.0f);
    }
    p.requests();
    click(p.page.get(), "btn_UserVariablesSave");
    // Only user options are queued, and their tool box stays locked until the answer.
    QCOMPARE(p.requests(), QList<int>{YRL_REQUEST_WRITE_USER_OPTIONS});
    QVERIFY(!p.get<QToolBox>("tBox_UserVariables")->isEnabled());
    QMutexLocker locker(p.r.instrument.dataMutex());
    const YRLConfiguration& r = p.r.readBack();
    const YRLConfiguration& e = p.r.edited();
    // Equal to the read-back values, so each shown text parses back to the identical float.
    QCOMPARE(e.mw, r.mw);
    QCOMPARE(e.cp, r.cp);
    QCOMPARE(e.rs, r.rs);
    QCOMPARE(e.kc, r.kc);
    QCOMPARE(e.z, r.z);
    QCOMPARE(e.hc, r.hc);
    QCOMPARE(e.ze, r.ze);
}

void tst_yrlconfigurationtools::userValueEntriesChecked_data()
{
    // Each row names an entry field, the text typed into it and a part of the expected message.
    // "A1B2C3" is six hex digits where the record holds four bytes, eight digits.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("factor letters") << "txt_userValues_CP" << "abc" << "The Cp value \"abc\" is not a number";
    QTest::newRow("factor empty") << "txt_userValues_Z" << "" << "The Z value \"\" is not a number";
    QTest::newRow("alarm address short") << "txt_AlarmAddress" << "A1B2C3" << "The alarm address \"A1B2C3\"";
    QTest::newRow("alarm address not hex") << "txt_AlarmAddress" << "A1B2C3XY" << "The alarm address \"A1B2C3XY\"";
    QTest::newRow("refresh time letters") << "txt_AlarmRefreshTime" << "ten" << "alarm refresh time \"ten\"";
    QTest::newRow("refresh time below 60") << "txt_AlarmRefreshTime" << "5"
                                           << "alarm refresh time \"5\" is not a whole number of seconds from 60 "
                                              "to 3600";
    QTest::newRow("refresh time above 3600") << "txt_AlarmRefreshTime" << "3601" << "alarm refresh time \"3601\"";
}

// An entry that cannot be sent stops the save with a message: nothing is
// stored and nothing is queued.
void tst_yrlconfigurationtools::userValueEntriesChecked()
{
    QFETCH(QString, entry);
    QFETCH(QString, text);
    QFETCH(QString, message);
    Page p;
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        // Valid values in the other fields, so the only entry that fails is the row's.
        setFactors(p.r.readBack(), 2.0f);
        p.r.readBack().alarmReceiver = QByteArray::fromHex("01020304");
        p.r.readBack().refreshTime = 600;
    }
    p.open();
    p.requests();
    p.boxTexts();
    p.get<QLineEdit>(entry.toLatin1().constData())->setText(text);
    click(p.page.get(), "btn_UserVariablesSave");
    const QStringList boxes = p.boxTexts();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes.first().contains(message), qPrintable(boxes.first()));
    QVERIFY(p.requests().isEmpty());
    QVERIFY(p.get<QToolBox>("tBox_UserVariables")->isEnabled());
    QMutexLocker locker(p.r.instrument.dataMutex());
    // The edited record keeps its values: a failed check stores nothing, not even the entries that
    // passed.
    QCOMPARE(p.r.edited().cp, 2.0f);
    QCOMPARE(p.r.edited().alarmReceiver, QByteArray::fromHex("01020304"));
    QCOMPARE(p.r.edited().refreshTime, 600u);
}

void tst_yrlconfigurationtools::alarmDisplay()
{
    Page p;
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        // Four zero bytes and a refresh of 30 seconds both show as empty fields.
        p.r.readBack().alarmReceiver = QByteArray(4, '\0');
        p.r.readBack().refreshTime = 30;
    }
    p.open();
    auto* address = p.get<QLineEdit>("txt_AlarmAddress");
    auto* refresh = p.get<QLineEdit>("txt_AlarmRefreshTime");
    QCOMPARE(address->text(), QString());
    QCOMPARE(refresh->text(), QString());
    refresh->setText("120");
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        // Only the read-back record changes after opening, so the address shown after Undo comes
        // from it.
        p.r.readBack().alarmReceiver = QByteArray::fromHex("0A0B0C0D");
    }
    click(p.page.get(), "btn_UserVariablesUndo");
    QCOMPARE(address->text(), QString("0A0B0C0D"));
    QCOMPARE(refresh->text(), QString("120")); // 30 seconds is not shown
    // An empty address is no receiver: four zero bytes, never an empty one.
    address->clear();
    click(p.page.get(), "btn_UserVariablesSave");
    QMutexLocker locker(p.r.instrument.dataMutex());
    QCOMPARE(p.r.edited().alarmReceiver, QByteArray(4, '\0'));
    // 120 is within the accepted range and is stored as typed.
    QCOMPARE(p.r.edited().refreshTime, 120u);
}

void tst_yrlconfigurationtools::inbuiltInputs()
{
    Page p;
    // Channels 0 and 3 are configured, so each input combo offers "Fixed Value" and those two
    // channels: three entries.
    configureBoth(p.r, {0, 3});
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        YRLConfiguration& r = p.r.readBack();
        // 254 picks the fixed value, 255 no input, and a channel number one of the configured
        // channels.
        r.rhChannel = 254;
        r.rhVal = 55.5f;
        r.tempChannel = 3;
        r.windspeedChannel = 255;
        r.solarradiationChannel = 7; // no longer configured
        r.bpChannel = 0;
    }
    p.open();
    auto* rh = p.get<QComboBox>("cmb_inFunc_rh");
    QCOMPARE(rh->count(), 3);
    QCOMPARE(rh->currentText(), QString("Fixed Value"));
    QCOMPARE(p.get<QLineEdit>("txt_inFunc_rh_fixed")->text(), QString("55.5"));
    QCOMPARE(p.get<QComboBox>("cmb_inFunc_temp")->currentText(), QString("M3 (Channel 3)"));
    // 255 and a channel that is not configured both leave the combo with nothing selected.
    QCOMPARE(p.get<QComboBox>("cmb_inFunc_windspeed")->currentIndex(), -1);
    QCOMPARE(p.get<QComboBox>("cmb_inFunc_solarradiation")->currentIndex(), -1);
    QCOMPARE(p.get<QComboBox>("cmb_inFunc_barometricPressure")->currentText(), QString("M0 (Channel 0)"));
    // Index 0 is the fixed value, so saving writes channel 254 with the typed 101.3.
    p.get<QComboBox>("cmb_inFunc_barometricPressure")->setCurrentIndex(0);
    p.get<QLineEdit>("txt_inFunc_barometricPressure_fixed")->setText("101.3");
    click(p.page.get(), "btn_UserVariablesSave");
    QMutexLocker locker(p.r.instrument.dataMutex());
    const YRLConfiguration& e = p.r.edited();
    QCOMPARE(e.rhChannel, quint8(254));
    QCOMPARE(e.rhVal, 55.5f);
    QCOMPARE(e.tempChannel, quint8(3));
    // A channel choice stores 0 as its fixed value.
    QCOMPARE(e.tempVal, 0.0f);
    QCOMPARE(e.windspeedChannel, quint8(255));
    // Channel 7 was never offered, so saving writes 255 for it.
    QCOMPARE(e.solarradiationChannel, quint8(255));
    QCOMPARE(e.bpChannel, quint8(254));
    QCOMPARE(e.bpVal, 101.3f);
}

void tst_yrlconfigurationtools::sdi12OptionAloneIsRequestSix()
{
    Page p;
    p.open();
    p.requests();
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        // Edited factors of 7 show that the factor page is not saved: they stay 7.
        setFactors(p.r.edited(), 7.0f);
    }
    p.get<QLineEdit>("txt_userValues_Mw")->setText("not a number"); // not read for this page
    // With the SDI-12 options page current, Save sends that page alone.
    p.get<QToolBox>("tBox_UserVariables")->setCurrentWidget(p.get<QWidget>("page_SDI12Options"));
    p.get<QCheckBox>("chk_opt_SDI12RetainValue")->setChecked(true);
    click(p.page.get(), "btn_UserVariablesSave");
    QCOMPARE(p.requests(), QList<int>{YRL_REQUEST_WRITE_SDI12_OPTIONS});
    QVERIFY(p.boxTexts().isEmpty());
    QMutexLocker locker(p.r.instrument.dataMutex());
    // Checking RetainValue stores 1 in sdi12Option2.
    QCOMPARE(p.r.edited().sdi12Option2, quint8(1));
    QCOMPARE(p.r.edited().mw, 7.0f);
}

void tst_yrlconfigurationtools::commaLocaleFactors()
{
    Page p;
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        p.r.readBack().mw = 18.0153f;
        p.r.readBack().cp = 1.0f / 3.0f;
        p.r.readBack().z = 1234.5f;
    }
    p.open();
    // The system locale of the child writes 18.0153 with a comma.
    QCOMPARE(p.get<QLineEdit>("txt_userValues_Mw")->text(), QString("18,0153"));
    // Save parses the comma texts back to the same floats, 1/3 included.
    click(p.page.get(), "btn_UserVariablesSave");
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        QCOMPARE(p.r.edited().mw, 18.0153f);
        QCOMPARE(p.r.edited().cp, 1.0f / 3.0f);
        QCOMPARE(p.r.edited().z, 1234.5f);
    }
    p.requests();
    p.boxTexts();
    // A decimal point is not the decimal sign here: never a stand-in value.
    p.get<QLineEdit>("txt_userValues_Mw")->setText("18.0153");
    click(p.page.get(), "btn_UserVariablesSave");
    // One box and no request: the text with a point is refused.
    QCOMPARE(p.boxTexts().size(), 1);
    QVERIFY(p.requests().isEmpty());
}

// The system locale comes from the environment: the check runs in a child
// process of this test with LC_ALL set.
void tst_yrlconfigurationtools::etFactorsInCommaLocale()
{
    if (qEnvironmentVariableIsSet(LocaleChildVariable)) {
        // In the child the default becomes the system locale taken from LC_ALL, instead of the C
        // locale set by initTestCase.
        QLocale::setDefault(QLocale::system());
        commaLocaleFactors();
        return;
    }
    QByteArray output;
    // The parent runs this same test in a child with the variable set; if it fails, the child's
    // output is shown.
    QVERIFY2(testsupport::passesInCommaLocale("etFactorsInCommaLocale", LocaleChildVariable, &output),
             output.constData());
}

// --- cache check ---

void tst_yrlconfigurationtools::mismatchAnswers_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("yes") << int(QMessageBox::Yes);
    QTest::newRow("no") << int(QMessageBox::No);
    QTest::newRow("cancel") << int(QMessageBox::Cancel);
    // NoButton queues no answer, so the prompt receives none, the case the row calls Return.
    QTest::newRow("Return") << int(QMessageBox::NoButton);
}

void tst_yrlconfigurationtools::mismatchAnswers()
{
    QFETCH(int, answer);
    Page p;
    configureBoth(p.r, {0, 1});
    // The spy counts completed comparisons of the configuration against the cache.
    QSignalSpy compared(&p.r.edited(), &YRLConfiguration::configurationMatchComplete);
    p.open();
    // The comparison after the load (there is no cache yet) is over first.
    QTRY_COMPARE(compared.size(), 1);
    // The cache knows one channel more than the station reports.
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        // Channel 2 is configured only while the cache is written and is set back to none
        // afterwards, so the cache holds three channels and the station two.
        yrltest::configureChannel(p.r.working(2), "Cached", "u", WHITELISTED_ID, CHANNEL_TYPE_ANALOG, 2);
    }
    QVERIFY(p.r.edited().writeConfigurationFile(true));
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        p.r.working(2).type = CHANNEL_TYPE_NONE;
    }
    p.requests();
    if (answer != QMessageBox::NoButton)
        p.prompt.buttons.enqueue(QMessageBox::StandardButton(answer));
    QSignalSpy tabs(p.page.get(), &w_YRLConfigurationUi::sig_ChangeMainWindowTab);
    // Reading the cache asynchronously starts the comparison; QTRY waits for its prompt.
    p.r.edited().readConfigurationFileAsync();
    QTRY_COMPARE(p.prompt.messages.size(), 1);
    QCOMPARE(p.prompt.messages.first().title, QString("Error"));
    QVERIFY(p.prompt.messages.first().text.contains("Would you like to replace this HUX's configuration"));
    const QList<int> requests = p.requests();
    // Yes sends the cached channels as one channel write, asks the main window to change tab and
    // gives working channel 2 the cached name.
    if (answer == QMessageBox::Yes) {
        QCOMPARE(requests, QList<int>{YRL_REQUEST_WRITE_CHANNELS});
        QCOMPARE(tabs.size(), 1);
        QCOMPARE(p.status(), QString("Please wait, updating configuration..."));
        QCOMPARE(p.workingNames().at(2), QString("Cached"));
        return;
    }
    QVERIFY(requests.isEmpty());
    QVERIFY(tabs.isEmpty());
    // No: the cache becomes what the station has; Cancel and Return leave it.
    cConfigWriter cache(nullptr, p.r.readBack().defaultCachePath());
    QVERIFY(cache.readConfig());
    // No rewrites the cache from the station's two channels; Cancel and Return keep its three.
    QCOMPARE(cache.getSections("channel").size(), answer == QMessageBox::No ? 2 : 3);
}

void tst_yrlconfigurationtools::restoreWithUnreadableCacheSendsNothing()
{
    Page p;
    configureBoth(p.r, {0});
    p.open();
    p.requests();
    p.boxTexts();
    // No cache at all to restore from.
    p.prompt.buttons.enqueue(QMessageBox::Yes);
    // The signal is emitted directly, as when a mismatch is found; processEvents lets connections
    // that go through the event loop run.
    emit p.page->sig_ConfigurationMismatchBox("Error", "differs");
    QCoreApplication::processEvents();
    QVERIFY(p.requests().isEmpty());
    const QStringList boxes = p.boxTexts();
    // Two boxes, the mismatch question and the read error; nothing is sent and channel 0 keeps its
    // name.
    QCOMPARE(boxes.size(), 2);
    QVERIFY2(boxes.last().startsWith("Error: The cached configuration could not be read"), qPrintable(boxes.last()));
    QCOMPARE(p.workingNames().at(0), QString("Channel 0"));
}

// --- configuration files ---

void tst_yrlconfigurationtools::saveAndLoadRoundTrip()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("station.cfg");
    {
        Page p;
        configureBoth(p.r, {0, 1});
        {
            QMutexLocker locker(p.r.instrument.dataMutex());
            // 1/7 has no short decimal text, so the load shows the file keeps the full float.
            setFactors(p.r.readBack(), 1.0f / 7.0f);
            p.r.readBack().psMain = 12.0f;
            p.r.readBack().whitelist = {WHITELISTED_ID, 46};
        }
        p.open();
        p.prompt.fileNames.enqueue(path);
        click(p.page.get(), "btn_admin_SaveCurrentConfiguration");
        // The dialog is asked once, with the save caption and the .cfg filter.
        QCOMPARE(p.prompt.fileCaptions, QStringList{"Save Configuration"});
        QCOMPARE(p.prompt.fileFilters, QStringList{"Configuration files (*.cfg)"});
        QCOMPARE(outputText(p), "Writing config file to: " + path + "\nConfiguration file written");
    }
    Page p;
    p.open();
    p.requests();
    p.prompt.fileNames.enqueue(path);
    click(p.page.get(), "btn_admin_LoadConfigurationFromFile");
    QCOMPARE(outputText(p), "Reading config file from: " + path
                                + "\nConfiguration file read\nSending following\n- Channel Configuration \n- User "
                                  "Options \n- Admin Options \nPlease Wait....\n");
    // The admin tool box stays locked for the whole load.
    QVERIFY(!p.get<QToolBox>("tBox_AdminOptions")->isEnabled());
    {
        QMutexLocker locker(p.r.instrument.dataMutex());
        QCOMPARE(p.r.working(1).name, QString("Channel 1"));
        QCOMPARE(p.r.edited().kc, 1.0f / 7.0f);
        QCOMPARE(p.r.edited().psMain, 12.0f);
        QCOMPARE(p.r.edited().whitelist, (QList<quint16>{WHITELISTED_ID, 46}));
    }
    // The parts go one after the other, as one write.
    using Queued = QPair<int, WritePart>;
    // Each part is queued only after the previous one is handled; First, Middle and Last mark its
    // place in the one write.
    QCOMPARE(p.requestsInWrites(), QList<Queued>{qMakePair(int(YRL_REQUEST_WRITE_CHANNELS), WritePart::First)});
    p.page->sl_RequestHandled(true, YRL_REQUEST_WRITE_CHANNELS);
    QCOMPARE(p.requestsInWrites(), QList<Queued>{qMakePair(int(YRL_REQUEST_WRITE_USER_OPTIONS), WritePart::Middle)});
    p.page->sl_RequestHandled(true, YRL_REQUEST_WRITE_USER_OPTIONS);
    QCOMPARE(p.requestsInWrites(),
             QList<Queued>{qMakePair(int(YRL_REQUEST_WRITE_ADMINISTRATOR_SETTINGS), WritePart::Last)});
    p.page->sl_RequestHandled(true, YRL_REQUEST_WRITE_ADMINISTRATOR_SETTINGS);
    QVERIFY(p.requests().isEmpty());
    QVERIFY(p.boxTexts().isEmpty());
    QVERIFY(outputText(p).endsWith("Channel Configuration Sent OK\nUser variables have been updated OK.\nAdmin "
                                   "options have been updated OK.\n\nConfiguration file uploaded to HUX\n\nOperation "
                                   "COMPLETED\n"));
    QVERIFY(p.get<QToolBox>("tBox_AdminOptions")->isEnabled());
    // The load is over: a later result is a box again.
    p.page->sl_RequestHandled(true, YRL_REQUEST_WRITE_USER_OPTIONS);
    QCOMPARE(p.boxTexts(), QStringList{"User Variables: User variables have been updated OK."});
}

void tst_yrlconfigurationtools::savedNameEndsInCfg_data()
{
    // The rows are shared with other pages of the SDI-12 family.
    sdi12family::addSaveNameRows();
}

void tst_yrlconfigurationtools::savedNameEndsInCfg()
{
    Page p;
    p.open();
    sdi12family::saveUnderTypedName(p);
}

void tst_yrlconfigurationtools::loadEndsAtTheFirstFailure_data()
{
    QTest::addColumn<int>("failing");
    QTest::addColumn<QList<int>>("sent");
    // sent lists the request ids queued, in order, up to and including the failing one; nothing
    // after it is queued.
    QTest::newRow("channels") << int(YRL_REQUEST_WRITE_CHANNELS) << QList<int>{0};
    QTest::newRow("user options") << int(YRL_REQUEST_WRITE_USER_OPTIONS) << QList<int>{0, 1};
    QTest::newRow("admin options") << int(YRL_REQUEST_WRITE_ADMINISTRATOR_SETTINGS) << QList<int>{0, 1, 2};
}

void tst_yrlconfigurationtools::loadEndsAtTheFirstFailure()
{
    QFETCH(int, failing);
    QFETCH(QList<int>, sent);
    QTemporaryDir folder;
    const QString path = folder.filePath("station.cfg");
    Page p;
    configureBoth(p.r, {0});
    p.open();
    // The file is written straight from the edited record with channel 0 configured.
    QVERIFY(p.r.edited().writeConfigurationFile(true, path));
    p.requests();
    p.prompt.fileNames.enqueue(path);
    click(p.page.get(), "btn_admin_LoadConfigurationFromFile");
    QList<int> queued;
    for (;;) {
        const QList<int> next = p.requests();
        if (next.isEmpty())
            break;
        queued += next;
        // Each request is answered in turn, and only the row's failing one reports false.
        p.page->sl_RequestHandled(next.first() != failing, next.first());
    }
    QCOMPARE(queued, sent);
    QVERIFY(!outputText(p).contains("COMPLETED"));
    QVERIFY2(outputText(p).contains("Configuration file upload FAILED"), qPrintable(outputText(p)));
    // A failed load unlocks the admin tool box again.
    QVERIFY(p.get<QToolBox>("tBox_AdminOptions")->isEnabled());
    p.boxTexts();
    // The load is over: later results are boxes again.
    p.page->sl_RequestHandled(false, YRL_REQUEST_WRITE_USER_OPTIONS);
    QCOMPARE(p.boxTexts().size(), 1);
}

void tst_yrlconfigurationtools::loadRefusesAFileOfAnotherModel()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("other.cfg");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Only a channel section, without the header that names the model, so the load must refuse it.
    file.write("-section:channel\r\n\tname: !Foreign\r\n\ttype: !0\r\n");
    file.close();
    Page p;
    configureBoth(p.r, {0});
    p.open();
    p.requests();
    p.prompt.fileNames.enqueue(path);
    click(p.page.get(), "btn_admin_LoadConfigurationFromFile");
    // The refusal queues nothing and leaves channel 0 with its name.
    QVERIFY(outputText(p).contains("Error: Could not read file " + path));
    QVERIFY(p.requests().isEmpty());
    QVERIFY(p.get<QToolBox>("tBox_AdminOptions")->isEnabled());
    QCOMPARE(p.workingNames().at(0), QString("Channel 0"));
}

// The file is replaced by one without its model header after the page
// picked it, before the record reads it, and put back once the record has
// read it: the load checks the model on the bytes the record took, refuses
// them, and neither takes nor sends anything of either file.
void tst_yrlconfigurationtools::loadChecksTheBytesItTakes()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("station.cfg");
    Page p;
    configureBoth(p.r, {0, 1});
    // The original record writes channels 0 and 1 first; the headerless form is then made from
    // those bytes.
    QVERIFY(p.r.edited().writeConfigurationFile(true, path));
    const QByteArray saved = testsupport::readFile(path);
    const QByteArray headerless = withoutModelHeader(saved);
    QVERIFY(headerless.contains("name: !Foreign"));
    {
        auto* changing = new FileChangingRecord(&p.r.instrument, headerless, saved);
        QMutexLocker locker(p.r.instrument.dataMutex());
        // Under the mutex the old record is deleted and the file-changing one installed in its
        // place.
        delete p.r.instrument.configuration.data();
        p.r.instrument.configuration = changing;
    }
    // The replacement starts without channels, so they are configured again before the page opens.
    configureBoth(p.r, {0, 1});
    p.open();
    p.requests();
    p.prompt.fileNames.enqueue(path);
    click(p.page.get(), "btn_admin_LoadConfigurationFromFile");
    QVERIFY2(outputText(p).contains("is not a configuration saved for this kind of HUX"), qPrintable(outputText(p)));
    QVERIFY(p.requests().isEmpty());
    QVERIFY(p.get<QToolBox>("tBox_AdminOptions")->isEnabled());
    // Channel 2 still shows "-", so neither the headerless file nor the restored one was taken.
    QCOMPARE(p.workingNames().mid(0, 3), QStringList({"Channel 0", "Channel 1", "-"}));
    QMutexLocker locker(p.r.instrument.dataMutex());
    QCOMPARE(p.r.channel(0).name, QString("Channel 0"));
}

void tst_yrlconfigurationtools::cancelledFileDialogsChangeNothing()
{
    Page p;
    p.open();
    p.get<QTextBrowser>("txt_admin_OutputWindow")->setPlainText("before");
    // No file names are queued, so both dialogs return nothing, as if cancelled.
    click(p.page.get(), "btn_admin_SaveCurrentConfiguration");
    click(p.page.get(), "btn_admin_LoadConfigurationFromFile");
    // Both start in the user's documents folder (the home folder here,
    // which has none); the save dialog is titled for saving.
    QCOMPARE(p.prompt.fileCaptions, (QStringList{"Save Configuration", "Open Document"}));
    QCOMPARE(p.prompt.fileFolders, (QStringList{QDir::homePath(), QDir::homePath()}));
    // The output window keeps its text and nothing is queued.
    QCOMPARE(outputText(p), QString("before"));
    QVERIFY(p.requests().isEmpty());
}

// QTEST_MAIN creates the application the widgets need and runs each private slot in declaration
// order.
QTEST_MAIN(tst_yrlconfigurationtools)
#include "tst_yrlconfigurationtools.moc"
