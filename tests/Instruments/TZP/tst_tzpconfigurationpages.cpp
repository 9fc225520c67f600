// The psychrometer configuration pages through their form: showing the
// read-back record, checks, one request per Update, defaults, remote kind 6.
#include "tzptestsupport.h"

#include "scriptedprompt.h"
#include "testsupport.h"

#include "Communications/requestobject.h"
#include "Instruments/TZP/Comms/chtzp.h"
#include "Instruments/TZP/Widgets/w_tzpconfigurationui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolBox>
#include <QtTest>

using testsupport::child;
using testsupport::click;

// Each slot builds its own record and form through open(); QtTest calls cleanup after every slot,
// which deletes the form before the record whose instrument it was given.
class tst_tzpconfigurationpages : public QObject
{
    Q_OBJECT

private slots:
    // Fixing the default locale to C keeps number and time texts such as "-3.800" and "0.0270" the
    // same wherever the tests run.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void cleanup();
    void loadedValuesAreShown();
    void measurementPageUpdate();
    void liveModeControls();
    void chamberHeatingControls();
    void diagnosticsAtEitherFirmware();
    void invalidConstantIsRefused();
    void loggingText();
    void viewOptionsStoreTheFlagOnly();
    void loadDefaultsOnlyOnTheCalibrationPage();
    void updateResultBoxes();
    void remoteInstrumentSendsEveryPage();

private:
    // By default the instrument is on a direct USB connection at firmware 158. At firmware 157 the
    // temperature correction frame is hidden, and at 158 it is shown.
    void open(int connectionKind = CONNECTION_DIRECT_USB, int firmware = 158);
    void fillReadBack();
    QList<QPair<int, int>> requests();
    // The toolbox pages as these tests use them are: 0 for measurement, 1 for calibration and head
    // serial, 2 for diagnostics, 3 for SD logging and 4 for view options.
    void openPage(int page) { child<QToolBox>(m_page, "toolBox")->setCurrentIndex(page); }

    std::unique_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<tzptest::TzpRecord> m_record;
    // The form is created with no parent, so cleanup must delete it by hand.
    w_TZPConfigurationUI* m_page = nullptr;
};

void tst_tzpconfigurationpages::open(int connectionKind, int firmware)
{
    m_prompt = std::make_unique<ScriptedPrompt>();
    m_record = std::make_unique<tzptest::TzpRecord>(connectionKind, firmware);
    // Administrator rights are set before the form loads, so the launch auto-test button is shown;
    // diagnosticsAtEitherFirmware clears them and reloads to see it hidden.
    m_record->connection.administrator = true;
    // The read-back record must be filled before configurationLoaded, because the form copies its
    // controls from it at that call.
    fillReadBack();
    m_page = new w_TZPConfigurationUI(nullptr, &m_record->instrument);
    m_page->configurationLoaded();
}

void tst_tzpconfigurationpages::cleanup()
{
    delete m_page;
    m_page = nullptr;
    // The record is released only after the form, since the form holds a pointer to the record's
    // instrument.
    m_record.reset();
    m_prompt.reset();
}

void tst_tzpconfigurationpages::fillReadBack()
{
    TZPConfiguration& r = m_record->readBack();
    // Each later check turns these values into text. An interval of 30 shows as "30 minutes",
    // 20000 and 3000 show as "20 seconds" and "3 seconds", and a slope of -3.8 shows as "-3.800".
    r.measurementInterval = 30;
    r.liveLoggingInterval = 0;
    r.coolingTime = 20000;
    r.waitingTime = 3000;
    r.chamberHeatingDuration = 45;
    r.chamberHeatingFrom = QTime(6, 0);
    // Because From (06:00) and To (18:30) differ, "always allowed" loads unchecked;
    // chamberHeatingControls makes them equal to see the other case.
    r.chamberHeatingTo = QTime(18, 30);
    r.headSerialNumber = "AB12";
    r.calibrationSerialNumber = "CAL00017";
    r.calibrationComment = "Factory";
    r.intercept = 1.0f;
    r.slope = -3.8f;
    r.temperatureCorrectionC1 = 0.027f;
    r.temperatureCorrectionC2 = 0.325f;
    r.warmingDuration = 5;
    r.warmingWait = 30;
    // In this logging string, the form shows DT and raw data as checked and wet bulb as unchecked.
    r.sdLoggingOptions = "11010010";
    r.headSerialStatus = 3;
}

QList<QPair<int, int>> tst_tzpconfigurationpages::requests()
{
    QList<QPair<int, int>> list;
    // takeAllRequests empties the queue, so a second call returns only requests queued after the
    // first.
    for (const auto& r : m_record->instrument.takeAllRequests())
        list << qMakePair(r->request, r->signalNumber);
    return list;
}

void tst_tzpconfigurationpages::loadedValuesAreShown()
{
    open();
    QCOMPARE(child<QToolBox>(m_page, "toolBox")->currentIndex(), 0);
    QVERIFY(familytest::showsUndoIcon(m_page));
    // After loading, the form is on page 0 and the Update button names the measurement options.
    QCOMPARE(child<QPushButton>(m_page, "btnUpdate")->text(), QString("Update Measurement Option Changes"));
    QCOMPARE(child<QComboBox>(m_page, "cmb_MeasurementMode")->currentText(), QString("30 minutes"));
    QCOMPARE(child<QComboBox>(m_page, "cmb_CoolingTime")->currentText(), QString("20 seconds"));
    QCOMPARE(child<QComboBox>(m_page, "cmb_WaitingTimeAfterCooling")->currentText(), QString("3 seconds"));
    QCOMPARE(child<QComboBox>(m_page, "cmb_ChamberHeatingDuration")->currentText(), QString("45 seconds"));
    QVERIFY(!child<QCheckBox>(m_page, "chk_ChamberHeating_AlwaysAllowed")->isChecked());
    QCOMPARE(child<QTimeEdit>(m_page, "tEdit_ChamberHeatingTo")->time(), QTime(18, 30));
    QVERIFY(child<QWidget>(m_page, "frame_LiveLoggingInterval")->isHidden());
    QCOMPARE(child<QLineEdit>(m_page, "txt_HeadSerialNumber")->text(), QString("AB12"));
    QCOMPARE(child<QLabel>(m_page, "lbl_CurrentSlope")->text(), QString("-3.800"));
    // C1 is shown with four decimals, so 0.027 becomes "0.0270".
    QCOMPARE(child<QLineEdit>(m_page, "txt_TempCorrC1")->text(), QString("0.0270"));
    QCOMPARE(child<QComboBox>(m_page, "cmb_PeltierWarmingWait")->currentText(), QString("30 seconds"));
    QVERIFY(child<QCheckBox>(m_page, "chk_Log_DT")->isChecked());
    QVERIFY(!child<QCheckBox>(m_page, "chk_Log_WetBulb")->isChecked());
    QVERIFY(child<QCheckBox>(m_page, "chk_Log_RawData")->isChecked());
    QVERIFY(!child<QPushButton>(m_page, "btn_LaunchAutoTest")->isHidden());
    openPage(2);
    // Switching pages renames the defaults button after the page now shown.
    QCOMPARE(child<QPushButton>(m_page, "btnLoadDefaults")->text(), QString("Load Diagnostics Defaults"));
}

void tst_tzpconfigurationpages::measurementPageUpdate()
{
    open();
    // Choosing "1 hour" is stored as 60 minutes, and "65 seconds" as 65000 milliseconds, as the
    // comparisons below expect.
    child<QComboBox>(m_page, "cmb_MeasurementMode")->setCurrentText("1 hour");
    child<QComboBox>(m_page, "cmb_CoolingTime")->setCurrentText("65 seconds");
    child<QTimeEdit>(m_page, "tEdit_ChamberHeatingFrom")->setTime(QTime(7, 15));
    click(m_page, "btnUpdate");
    // One Update click queues exactly one write, for the page shown, tagged with the
    // configuration-pages signal.
    QCOMPARE(requests(), (QList<QPair<int, int>>{{TZP_REQUEST_WRITE_MEASUREMENT, REQUEST_SIGNAL_CONFIGURATION_PAGES}}));
    // The toolbox stays disabled while the write is pending, and configurationUpdated enables it
    // again.
    QVERIFY(!child<QToolBox>(m_page, "toolBox")->isEnabled());
    const TZPConfiguration& e = m_record->edited();
    QCOMPARE(e.measurementInterval, 60);
    QCOMPARE(e.coolingTime, 65000);
    QCOMPARE(e.liveLoggingInterval, 0);
    QCOMPARE(e.chamberHeatingFrom, QTime(7, 15));
    QVERIFY(!e.chamberHeatingAlwaysAllowed);
    m_record->readBack().measurementInterval = 60;
    m_page->configurationUpdated(true, TZP_REQUEST_WRITE_MEASUREMENT);
    QVERIFY(child<QToolBox>(m_page, "toolBox")->isEnabled());
    // The success box appears after the call returns, so QTRY polls for it.
    QTRY_COMPARE(m_prompt->messages.size(), 1);
    QCOMPARE(m_prompt->messages.last().title, QString("Update Successful"));
    QCOMPARE(m_prompt->messages.last().text, QString("Measurement options update applied OK"));
}

void tst_tzpconfigurationpages::liveModeControls()
{
    open();
    // "Live" reveals the live logging frame and is stored as interval 250.
    child<QComboBox>(m_page, "cmb_MeasurementMode")->setCurrentText("Live");
    QVERIFY(!child<QWidget>(m_page, "frame_LiveLoggingInterval")->isHidden());
    child<QSpinBox>(m_page, "nud_LiveLoggingInterval")->setValue(12);
    child<QCheckBox>(m_page, "chk_LiveLoggingDisabled")->setChecked(false);
    click(m_page, "btnUpdate");
    QCOMPARE(m_record->edited().measurementInterval, 250);
    QCOMPARE(m_record->edited().liveLoggingInterval, 12);
    // Disabling live logging resets the interval spin box to 0.
    child<QCheckBox>(m_page, "chk_LiveLoggingDisabled")->setChecked(true);
    QCOMPARE(child<QSpinBox>(m_page, "nud_LiveLoggingInterval")->value(), 0);
    child<QComboBox>(m_page, "cmb_MeasurementMode")->setCurrentText("Manual");
    QVERIFY(child<QWidget>(m_page, "frame_LiveLoggingInterval")->isHidden());
}

void tst_tzpconfigurationpages::chamberHeatingControls()
{
    open();
    // With From and To both at 06:00, reloading checks "always allowed", disables the From editor
    // and shows it as 00:00.
    m_record->readBack().chamberHeatingTo = QTime(6, 0);
    m_page->configurationLoaded();
    QCheckBox* always = child<QCheckBox>(m_page, "chk_ChamberHeating_AlwaysAllowed");
    QVERIFY(always->isChecked());
    QVERIFY(!child<QTimeEdit>(m_page, "tEdit_ChamberHeatingFrom")->isEnabled());
    QCOMPARE(child<QTimeEdit>(m_page, "tEdit_ChamberHeatingFrom")->time(), QTime(0, 0));
    // A "Disabled" heating duration disables the "always allowed" box, and any real duration
    // enables it again.
    child<QComboBox>(m_page, "cmb_ChamberHeatingDuration")->setCurrentText("Disabled");
    QVERIFY(!always->isEnabled());
    child<QComboBox>(m_page, "cmb_ChamberHeatingDuration")->setCurrentText("15 seconds");
    QVERIFY(always->isEnabled());
    click(m_page, "btnUpdate");
    QVERIFY(m_record->edited().chamberHeatingAlwaysAllowed);
}

void tst_tzpconfigurationpages::diagnosticsAtEitherFirmware()
{
    open(CONNECTION_DIRECT_USB, 157);
    QVERIFY(child<QWidget>(m_page, "frame_TemperatureCorrectionConstants")->isHidden());
    openPage(2);
    // At firmware 157, invalid C1 text does not block the diagnostics write. At 158,
    // invalidConstantIsRefused shows the same input refused.
    child<QLineEdit>(m_page, "txt_TempCorrC1")->setText("not a number");
    click(m_page, "btnUpdate");
    QCOMPARE(requests(), (QList<QPair<int, int>>{{TZP_REQUEST_WRITE_DIAGNOSTICS, REQUEST_SIGNAL_CONFIGURATION_PAGES}}));
    QCOMPARE(m_record->edited().warmingWait, 30);
    // cleanup is called by hand so that the same slot can reopen at another firmware. Calling it
    // again after the slot is harmless because it only resets pointers.
    cleanup();
    open(CONNECTION_DIRECT_USB, 158);
    QVERIFY(!child<QWidget>(m_page, "frame_TemperatureCorrectionConstants")->isHidden());
    m_record->connection.administrator = false;
    m_page->configurationLoaded();
    QVERIFY(child<QPushButton>(m_page, "btn_LaunchAutoTest")->isHidden());
}

void tst_tzpconfigurationpages::invalidConstantIsRefused()
{
    open();
    openPage(2);
    // The defaults button refills C2 with "0.3250".
    click(m_page, "btn_TemperatureCorectionDefaults");
    QCOMPARE(child<QLineEdit>(m_page, "txt_TempCorrC2")->text(), QString("0.3250"));
    child<QLineEdit>(m_page, "txt_TempCorrC1")->setText("1.2x");
    click(m_page, "btnUpdate");
    // An invalid constant produces an error box listing the field, and nothing is queued.
    QCOMPARE(m_prompt->messages.last().title, QString("Configuration Error Detected"));
    QVERIFY(m_prompt->messages.last().text.contains("* C1 value is invalid \r\n"));
    QVERIFY(m_record->instrument.isRequestQueueEmpty());
    // Once C1 holds a valid number, the same click stores 0.031 and queues exactly one write.
    child<QLineEdit>(m_page, "txt_TempCorrC1")->setText("0.031");
    click(m_page, "btnUpdate");
    QCOMPARE(m_record->edited().temperatureCorrectionC1, 0.031f);
    QCOMPARE(requests().size(), 1);
}

void tst_tzpconfigurationpages::loggingText()
{
    open();
    openPage(3);
    // Every logging box is cleared except wet bulb, and the resulting eight-character string is
    // compared as a whole.
    for (QCheckBox* box : m_page->findChildren<QCheckBox*>()) {
        if (box->objectName().startsWith("chk_Log") || box->objectName().startsWith("chk_log"))
            box->setChecked(box->objectName() == "chk_Log_WetBulb");
    }
    click(m_page, "btnUpdate");
    QCOMPARE(m_record->edited().sdLoggingOptions, QString("10100000"));
    QCOMPARE(requests(), (QList<QPair<int, int>>{{TZP_REQUEST_WRITE_SD_LOGGING, REQUEST_SIGNAL_CONFIGURATION_PAGES}}));
}

void tst_tzpconfigurationpages::viewOptionsStoreTheFlagOnly()
{
    open();
    openPage(4);
    // The view options page stores its flag straight into the read-back record rather than the
    // edited copy. It emits sig_Action and sig_ChangeMainWindowTab with 0 and sends nothing to the
    // instrument.
    child<QCheckBox>(m_page, "chk_ViewOptions_ShowDiagnosticMeasurements")->setChecked(true);
    QSignalSpy action(m_page, &w_TZPConfigurationUI::sig_Action);
    QSignalSpy tab(m_page, &w_TZPConfigurationUI::sig_ChangeMainWindowTab);
    click(m_page, "btnUpdate");
    QVERIFY(m_record->readBack().showDiagnostics);
    QCOMPARE(action.last().at(0).toInt(), 0);
    QCOMPARE(tab.last().at(0).toInt(), 0);
    QVERIFY(m_record->instrument.isRequestQueueEmpty());
}

void tst_tzpconfigurationpages::loadDefaultsOnlyOnTheCalibrationPage()
{
    open();
    // On every page except 1, the defaults button does nothing: no prompt and no request.
    for (int page : {0, 2, 3, 4}) {
        openPage(page);
        click(m_page, "btnLoadDefaults");
    }
    QVERIFY(m_prompt->messages.isEmpty());
    QVERIFY(m_record->instrument.isRequestQueueEmpty());
    openPage(1);
    // Answering Cancel to the confirmation queues nothing.
    m_prompt->buttons.enqueue(QMessageBox::Cancel);
    click(m_page, "btnLoadDefaults");
    QVERIFY(m_record->instrument.isRequestQueueEmpty());
    // Return keeps the calibration too.
    const QString comment = m_record->edited().calibrationComment;
    click(m_page, "btnLoadDefaults");
    // Two messages have been shown by now: one for the Cancel click and one for this click.
    QCOMPARE(m_prompt->messages.size(), 2);
    QCOMPARE(m_prompt->messages.last().title, QString("Calibration Defaults"));
    QVERIFY(m_record->instrument.isRequestQueueEmpty());
    QCOMPARE(m_record->edited().calibrationComment, comment);
    // After Ok, a single calibration write is queued. Slope and intercept keep their loaded values
    // (-3.8 and 1.0), the comment is replaced and writeHistory is cleared.
    m_prompt->buttons.enqueue(QMessageBox::Ok);
    click(m_page, "btnLoadDefaults");
    QCOMPARE(requests(), (QList<QPair<int, int>>{{TZP_REQUEST_WRITE_CALIBRATION, REQUEST_SIGNAL_CONFIGURATION_PAGES}}));
    QCOMPARE(m_record->edited().slope, -3.8f);
    QCOMPARE(m_record->edited().intercept, 1.0f);
    QCOMPARE(m_record->edited().calibrationComment, QString("Default Loaded By User"));
    QVERIFY(!m_record->edited().writeHistory);
}

void tst_tzpconfigurationpages::updateResultBoxes()
{
    open();
    openPage(1);
    // The leading space is trimmed, so " CD3" is stored as "CD3".
    child<QLineEdit>(m_page, "txt_HeadSerialNumber")->setText(" CD3");
    click(m_page, "btnUpdate");
    QCOMPARE(m_record->edited().headSerialNumber, QString("CD3"));
    QCOMPARE(requests(), (QList<QPair<int, int>>{{TZP_REQUEST_WRITE_HEAD_SERIAL, REQUEST_SIGNAL_CONFIGURATION_PAGES}}));
    // A successful head serial write reports both the applied options and the note that no
    // calibration file was found on the SD card.
    m_page->configurationUpdated(true, TZP_REQUEST_WRITE_HEAD_SERIAL);
    QTRY_COMPARE(m_prompt->messages.size(), 1);
    QCOMPARE(m_prompt->messages.last().text, QString("Calibration options update applied OK\r\n\r\n"
                                                     "Calibration file was not loaded - calibration file not found "
                                                     "on SD card"));
    child<QLineEdit>(m_page, "txt_HeadSerialNumber")->setText("EF56");
    // A failed update leaves the typed text in place; only Undo restores the loaded "AB12".
    m_page->configurationUpdated(false, TZP_REQUEST_WRITE_HEAD_SERIAL);
    QCOMPARE(m_prompt->messages.last().title, QString("Configuration Update Failed"));
    QCOMPARE(child<QLineEdit>(m_page, "txt_HeadSerialNumber")->text(), QString("EF56"));
    click(m_page, "btnUndoChanges");
    QCOMPARE(child<QLineEdit>(m_page, "txt_HeadSerialNumber")->text(), QString("AB12"));
}

void tst_tzpconfigurationpages::remoteInstrumentSendsEveryPage()
{
    // On a remote connection, "Live" is not offered, the defaults button is hidden, and pages 1
    // and 4 are disabled.
    open(CONNECTION_REMOTE, 158);
    QComboBox* mode = child<QComboBox>(m_page, "cmb_MeasurementMode");
    QCOMPARE(mode->findText("Live"), -1);
    QVERIFY(child<QPushButton>(m_page, "btnLoadDefaults")->isHidden());
    QVERIFY(!child<QToolBox>(m_page, "toolBox")->isItemEnabled(1));
    QVERIFY(!child<QToolBox>(m_page, "toolBox")->isItemEnabled(4));
    child<QComboBox>(m_page, "cmb_CoolingTime")->setCurrentText("8 seconds");
    child<QLineEdit>(m_page, "txt_TempCorrC1")->setText("bad");
    click(m_page, "btnUpdate");
    // The error is shown, the request still goes, and the failed field
    // carries what the instrument reported.
    QCOMPARE(m_prompt->messages.last().title, QString("Configuration Error Detected"));
    // A remote instrument gets one WRITE_ALL request, whichever page is open.
    QCOMPARE(requests(), (QList<QPair<int, int>>{{TZP_REQUEST_WRITE_ALL, REQUEST_SIGNAL_CONFIGURATION_PAGES}}));
    QCOMPARE(m_record->edited().coolingTime, 8000);
    // The invalid C1 text is not stored, so the edited copy keeps the read-back 0.027.
    QCOMPARE(m_record->edited().temperatureCorrectionC1, 0.027f);
    // A failed remote write puts the form back to the read-back values, so cooling time shows "20
    // seconds" again.
    m_page->configurationUpdated(false, TZP_REQUEST_WRITE_ALL);
    QTRY_COMPARE(m_prompt->messages.last().title, QString("Update Failed"));
    QCOMPARE(child<QComboBox>(m_page, "cmb_CoolingTime")->currentText(), QString("20 seconds"));
    m_page->configurationUpdated(true, TZP_REQUEST_WRITE_ALL);
    QTRY_COMPARE(m_prompt->messages.last().title, QString("Update Successful"));
}

QTEST_MAIN(tst_tzpconfigurationpages)
#include "tst_tzpconfigurationpages.moc"
