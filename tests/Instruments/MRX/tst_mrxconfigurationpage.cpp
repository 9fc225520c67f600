// The heat-field sensor's configuration page through its form: what it
// shows of the read-back record, what Update writes into the edited record
// and queues, the busy queue, completion messages and defaults.
#include "mrxtestsupport.h"

#include "scriptedprompt.h"
#include "testsupport.h"

#include "Communications/requestobject.h"
#include "Instruments/MRX/Comms/chmrx.h"
#include "Instruments/MRX/Widgets/w_mrxconfigurationui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>

#include <memory>

using testsupport::child;
using testsupport::click;

namespace {
// Collects every item text of a combo box, in order, for whole-list compares.
QStringList items(const QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// The boxes follow the sdLoggingFlags bits, lowest first. So 0x15 (10101 in binary) checks the
// first, third and fifth box.
const char* const LOG_BOXES[] = {"chk_LogRawTemperatures", "chk_LogheaterSupply", "chk_LogHeaterPower",
                                 "chk_LogBatteryStatus", "chk_LogExternalSupplyStatus"};
} // namespace

class tst_mrxconfigurationpage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void init();
    void cleanup();

    void combosBeforeTheFirstLoad();
    void heatingDurations_data();
    void heatingDurations();
    void heaterVoltages_data();
    void heaterVoltages();
    void averagedModeValues_data();
    void averagedModeValues();
    void priorHeatingOffersItsOwnIntervals();
    void logFlagsBothWays();
    void updateWritesThePage();
    void unlistedIntervalIsKeptUntilTheUserPicksAnother();
    void busyQueueRefusesTheUpdate();
    void completionMessages();
    void undoShowsTheReadBackAgain();
    void defaultsChangeOnlyTheirControls();
    void heaterBeforeTheFirstLoad();

private:
    // The page loads from the read-back record, and Update writes into the edited record.
    mrxconfiguration& readBack() { return m_record->readBack(); }
    template <class T>
    T* form(const char* name)
    {
        return child<T>(m_page, name);
    }
    // Calls configurationLoaded, which makes the page show the read-back record. Tests set the
    // read-back first and then call this.
    void load() { m_page->configurationLoaded(); }

    // Captures message boxes as title and text pairs, which the tests read through messages. It is
    // made first in init and freed last in cleanup.
    std::unique_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<mrxtest::MrxRecord> m_record;
    // Owns the page through Qt's parent-child ownership, so deleting the parent deletes the page
    // too.
    QWidget* m_parent = nullptr;
    w_MRXConfigurationUI* m_page = nullptr;
};

void tst_mrxconfigurationpage::init()
{
    m_prompt = std::make_unique<ScriptedPrompt>();
    m_record = std::make_unique<mrxtest::MrxRecord>();
    mrxconfiguration& r = readBack();
    // Baseline: instantaneous mode, 5 samples 60 s apart, all five log flags, a 600 s interval,
    // continuous heating (duration 0), and 9.0 V over an 8.0 heater length.
    r.measurementMode = 1;
    r.averagedSampleCount = 5;
    r.averagedSecondsApart = 60;
    r.sdLoggingFlags = 0x1F;
    r.loggingInterval = 600;
    r.heatingDuration = 0;
    r.heaterVoltage = 9.0f;
    r.heaterLength = 8.0f;
    m_parent = new QWidget();
    // The page is built on the record's instrument but not yet loaded. Each test calls load() when
    // it wants the read-back shown.
    m_page = new w_MRXConfigurationUI(m_parent, &m_record->instrument);
}

void tst_mrxconfigurationpage::cleanup()
{
    // The page is deleted along with its parent before the record, since it was given a pointer to
    // the record's instrument.
    delete m_parent;
    m_record.reset();
    m_prompt.reset();
}

void tst_mrxconfigurationpage::combosBeforeTheFirstLoad()
{
    QCOMPARE(items(form<QComboBox>("cmb_HeatingMode")),
             (QStringList{"Continuous Heating", "Heating Prior To Measurement"}));
    QCOMPARE(items(form<QComboBox>("cmb_MeasurementMode")), (QStringList{"Instantaneous Mode", "Averaged Mode"}));
    // Filled by the first load, with the heating mode it shows.
    QCOMPARE(form<QComboBox>("cmb_MeasurementInterval")->count(), 0);
    // The slider works in tenths of a volt: 45 to 150 covers 4.5 V to 15.0 V, and 90 is 9.0 V.
    QCOMPARE(form<QSlider>("hs_HeaterPower")->minimum(), 45);
    QCOMPARE(form<QSlider>("hs_HeaterPower")->maximum(), 150);
    QCOMPARE(form<QSpinBox>("nud_HeatingDuration")->maximum(), 99);
    QCOMPARE(form<QLabel>("label_5")->styleSheet(), QString("background-color: rgb(160, 160, 160);"));
    QCOMPARE(m_page->objectName(), QString("w_MRXConfigurationUI"));
    QVERIFY(familytest::showsUndoIcon(m_page));
}

void tst_mrxconfigurationpage::heatingDurations_data()
{
    QTest::addColumn<int>("duration");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("measurementModeEnabled");
    // Durations are shown in minutes: 420 s and 300 s show as 7 and 5, while 1200 s and 240 s show
    // 10. A duration of 0 means continuous heating, with the spin box at 10.
    QTest::newRow("420 s") << 420 << "Heating Prior To Measurement" << 7 << false;
    QTest::newRow("300 s") << 300 << "Heating Prior To Measurement" << 5 << false;
    QTest::newRow("1200 s") << 1200 << "Heating Prior To Measurement" << 10 << false;
    QTest::newRow("240 s") << 240 << "Heating Prior To Measurement" << 10 << false;
    QTest::newRow("0: continuous") << 0 << "Continuous Heating" << 10 << true;
}

void tst_mrxconfigurationpage::heatingDurations()
{
    QFETCH(int, duration);
    readBack().heatingDuration = duration;
    readBack().measurementMode = 2;
    // 900 s is in both interval lists, so 15 Minutes shows in either heating mode.
    readBack().loggingInterval = 900;
    load();
    QTEST(form<QComboBox>("cmb_HeatingMode")->currentText(), "mode");
    QTEST(form<QSpinBox>("nud_HeatingDuration")->value(), "minutes");
    QTEST(form<QFrame>("frame_MeasurementMode")->isEnabled(), "measurementModeEnabled");
    QCOMPARE(form<QComboBox>("cmb_MeasurementInterval")->currentText(), QString("15 Minutes"));
    // Prior heating forces instantaneous measurements.
    const bool continuous = duration == 0;
    QCOMPARE(form<QComboBox>("cmb_MeasurementMode")->currentText(),
             QString(continuous ? "Averaged Mode" : "Instantaneous Mode"));
    QCOMPARE(form<QFrame>("frame_AveragedMeasurementMode")->isEnabled(), continuous);
}

void tst_mrxconfigurationpage::heaterVoltages_data()
{
    QTest::addColumn<float>("voltage");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("slider");
    QTest::addColumn<QString>("power");
    QTest::newRow("9.0 V") << 9.0f << true << 90 << "0.083 W/cm 9.0 V";
    // 0.04 V counts as heater off and leaves the slider at its starting 90. 0.05 V and 20.0 V both
    // lie outside 4.5 to 15.0 V, and both show the minimum 45 rather than the nearer end.
    QTest::newRow("0.04 V") << 0.04f << false << 90 << "Disabled";
    // The label shows the W/cm value, then the volts. The rows fit a power that goes with the
    // square of the voltage: 0.083 at 9.0 V and 0.231 at 15.0 V.
    QTest::newRow("0.05 V") << 0.05f << true << 45 << "0.021 W/cm 4.5 V";
    QTest::newRow("20.0 V") << 20.0f << true << 45 << "0.021 W/cm 4.5 V";
    QTest::newRow("15.0 V") << 15.0f << true << 150 << "0.231 W/cm 15.0 V";
}

void tst_mrxconfigurationpage::heaterVoltages()
{
    QFETCH(float, voltage);
    readBack().heaterVoltage = voltage;
    load();
    QTEST(form<QCheckBox>("chk_HeaterEnabled")->isChecked(), "enabled");
    QTEST(form<QSlider>("hs_HeaterPower")->isEnabled(), "enabled");
    QTEST(form<QSlider>("hs_HeaterPower")->value(), "slider");
    QTEST(form<QLabel>("lbl_HeaterPower")->text(), "power");
}

void tst_mrxconfigurationpage::averagedModeValues_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("secondsApart");
    QTest::addColumn<int>("shownSamples");
    QTest::addColumn<int>("shownSecondsApart");
    // In-range counts show as they are. 0 samples or 0 s fall back to 5 and 60, and 21 samples
    // also falls back to 5. 110 s shows 99 and 121 s shows 60.
    QTest::newRow("in range") << 12 << 30 << 12 << 30;
    QTest::newRow("zeros") << 0 << 0 << 5 << 60;
    QTest::newRow("21 samples, 110 s") << 21 << 110 << 5 << 99;
    QTest::newRow("121 s") << 20 << 121 << 20 << 60;
}

void tst_mrxconfigurationpage::averagedModeValues()
{
    QFETCH(int, samples);
    QFETCH(int, secondsApart);
    readBack().averagedSampleCount = quint8(samples);
    readBack().averagedSecondsApart = quint8(secondsApart);
    load();
    QTEST(form<QSpinBox>("nud_AveragedModeNumberOfSamples")->value(), "shownSamples");
    QTEST(form<QSpinBox>("nud_AveragedModeSecondsApart")->value(), "shownSecondsApart");
}

void tst_mrxconfigurationpage::priorHeatingOffersItsOwnIntervals()
{
    readBack().measurementMode = 2;
    readBack().loggingInterval = 3600;
    load();
    auto* intervals = form<QComboBox>("cmb_MeasurementInterval");
    QCOMPARE(intervals->currentText(), QString("60 Minutes"));
    // Continuous heating offers 13 intervals. Switching to prior heating refills the combo with
    // its own 5 and keeps the chosen label when the new list has it.
    QCOMPARE(intervals->count(), 13);
    QCOMPARE(form<QComboBox>("cmb_MeasurementMode")->currentText(), QString("Averaged Mode"));
    form<QComboBox>("cmb_HeatingMode")->setCurrentText("Heating Prior To Measurement");
    QCOMPARE(items(intervals), (QStringList{"Disabled", "15 Minutes", "20 Minutes", "30 Minutes", "60 Minutes"}));
    QCOMPARE(intervals->currentText(), QString("60 Minutes"));
    QVERIFY(!form<QFrame>("frame_MeasurementMode")->isEnabled());
    // Prior heating forces instantaneous mode and disables both mode frames. Going back to
    // continuous brings back Averaged Mode, the read-back's mode 2.
    QCOMPARE(form<QComboBox>("cmb_MeasurementMode")->currentText(), QString("Instantaneous Mode"));
    QVERIFY(!form<QFrame>("frame_AveragedMeasurementMode")->isEnabled());
    form<QComboBox>("cmb_HeatingMode")->setCurrentText("Continuous Heating");
    QCOMPARE(intervals->count(), 13);
    QVERIFY(form<QFrame>("frame_MeasurementMode")->isEnabled());
    QCOMPARE(form<QComboBox>("cmb_MeasurementMode")->currentText(), QString("Averaged Mode"));
}

void tst_mrxconfigurationpage::logFlagsBothWays()
{
    readBack().sdLoggingFlags = 0x15; // raw temperatures, heater power, external supply
    load();
    QList<bool> shown;
    for (const char* name : LOG_BOXES)
        shown << form<QCheckBox>(name)->isChecked();
    QCOMPARE(shown, (QList<bool>{true, false, true, false, true}));
    form<QCheckBox>("chk_LogRawTemperatures")->setChecked(false);
    form<QCheckBox>("chk_LogBatteryStatus")->setChecked(true);
    click(m_page, "btnUpdate");
    // Unchecking bit 0 and checking bit 3 turns 0x15 into 0x14, then into 0x1C.
    QCOMPARE(int(m_record->edited().sdLoggingFlags), 0x1C);
}

void tst_mrxconfigurationpage::updateWritesThePage()
{
    readBack().heatingDuration = 420;
    load();
    // Minutes go out as seconds, so 8 becomes 480. The slider's 125 becomes 12.5 V.
    form<QSpinBox>("nud_HeatingDuration")->setValue(8);
    form<QComboBox>("cmb_MeasurementInterval")->setCurrentText("30 Minutes");
    form<QSlider>("hs_HeaterPower")->setValue(125);
    form<QSpinBox>("nud_AveragedModeNumberOfSamples")->setValue(7);
    form<QSpinBox>("nud_AveragedModeSecondsApart")->setValue(45);
    click(m_page, "btnUpdate");
    const mrxconfiguration& e = m_record->edited();
    QCOMPARE(e.heatingDuration, 480);
    QCOMPARE(e.loggingInterval, 1800);
    QCOMPARE(e.heaterVoltage, 12.5f);
    // Mode 1, because the loaded 420 s duration put the page in prior heating, which forces
    // instantaneous mode.
    QCOMPARE(int(e.measurementMode), 1);
    QCOMPARE(int(e.averagedSampleCount), 7);
    QCOMPARE(int(e.averagedSecondsApart), 45);
    // The log boxes were left untouched, so they write back the read-back's 0x1F.
    QCOMPARE(int(e.sdLoggingFlags), 0x1F);
    // Update queues exactly one family request to write the configuration, answered on the
    // configuration pages signal. It also disables the page until the answer comes.
    const QList<testsupport::QueuedRequest> queued = testsupport::takeQueuedRequests(m_record->instrument);
    QCOMPARE(queued.size(), 1);
    QCOMPARE(queued.first().type, int(REQUEST_TYPE_FAMILY));
    QCOMPARE(queued.first().request, int(MRX_REQUEST_WRITE_CONFIGURATION));
    QCOMPARE(queued.first().signal, int(REQUEST_SIGNAL_CONFIGURATION_PAGES));
    QVERIFY(!queued.first().flag);
    QVERIFY(!m_page->isEnabled());

    // Continuous heating, heater off.
    m_page->configurationUpdated(false, MRX_REQUEST_WRITE_CONFIGURATION);
    form<QComboBox>("cmb_HeatingMode")->setCurrentText("Continuous Heating");
    form<QComboBox>("cmb_MeasurementInterval")->setCurrentText("10 Seconds");
    form<QComboBox>("cmb_MeasurementMode")->setCurrentText("Averaged Mode");
    form<QCheckBox>("chk_HeaterEnabled")->setChecked(false);
    click(m_page, "btnUpdate");
    // Continuous heating writes a duration of 0, and the unchecked heater writes 0.0 V whatever
    // the slider shows.
    QCOMPARE(e.heatingDuration, 0);
    QCOMPARE(e.loggingInterval, 10);
    QCOMPARE(e.heaterVoltage, 0.0f);
    QCOMPARE(int(e.measurementMode), 2);
}

void tst_mrxconfigurationpage::unlistedIntervalIsKeptUntilTheUserPicksAnother()
{
    readBack().loggingInterval = 120;
    load();
    auto* intervals = form<QComboBox>("cmb_MeasurementInterval");
    // 120 s is in neither list, so no item is selected.
    QCOMPARE(intervals->currentIndex(), -1);
    click(m_page, "btnUpdate");
    // With nothing selected, Update writes the read-back interval unchanged.
    QCOMPARE(m_record->edited().loggingInterval, 120);
    // The queued write is taken and the failure reported, so the next click is not refused as
    // busy.
    testsupport::takeQueuedRequests(m_record->instrument);
    m_page->configurationUpdated(false, MRX_REQUEST_WRITE_CONFIGURATION);
    // Switching to prior heating offers no 2 minutes either.
    form<QComboBox>("cmb_HeatingMode")->setCurrentText("Heating Prior To Measurement");
    QCOMPARE(intervals->currentIndex(), -1);
    click(m_page, "btnUpdate");
    QCOMPARE(m_record->edited().loggingInterval, 120);
    testsupport::takeQueuedRequests(m_record->instrument);
    m_page->configurationUpdated(false, MRX_REQUEST_WRITE_CONFIGURATION);
    // Picking a listed entry replaces the kept value; Disabled is 0 s.
    intervals->setCurrentText("Disabled");
    click(m_page, "btnUpdate");
    QCOMPARE(m_record->edited().loggingInterval, 0);
}

void tst_mrxconfigurationpage::busyQueueRefusesTheUpdate()
{
    load();
    // A request pending in the queue makes the page refuse Update.
    m_record->instrument.addRequest(REQUEST_TYPE_FAMILY, MRX_REQUEST_START_MEASUREMENT, 0, false);
    m_record->edited().loggingInterval = 77;
    click(m_page, "btnUpdate");
    QCOMPARE(m_prompt->messages.size(), 1);
    QCOMPARE(m_prompt->messages.first().title, QString("Please Wait"));
    QCOMPARE(m_prompt->messages.first().text,
             QString("Current request is still being processed. Please wait and try again."));
    // Only the request added above is queued. The edited record keeps its 77, and the page stays
    // enabled.
    QCOMPARE(testsupport::takeQueuedRequests(m_record->instrument).size(), 1);
    QCOMPARE(m_record->edited().loggingInterval, 77);
    QVERIFY(m_page->isEnabled());
}

void tst_mrxconfigurationpage::completionMessages()
{
    load();
    click(m_page, "btnUpdate");
    QVERIFY(!m_page->isEnabled());
    QCOMPARE(testsupport::takeQueuedRequests(m_record->instrument).size(), 1);
    // The handler read the new settings back.
    readBack().loggingInterval = 1800;
    // Success reloads the page from the read-back record and shows the success message.
    m_page->configurationUpdated(true, MRX_REQUEST_WRITE_CONFIGURATION);
    QVERIFY(m_page->isEnabled());
    QCOMPARE(form<QComboBox>("cmb_MeasurementInterval")->currentText(), QString("30 Minutes"));
    QCOMPARE(m_prompt->messages.last().title, QString("Update Successful"));
    QCOMPARE(m_prompt->messages.last().text, QString("Measurement options update applied OK"));

    form<QComboBox>("cmb_MeasurementInterval")->setCurrentText("5 Minutes");
    click(m_page, "btnUpdate");
    QCOMPARE(testsupport::takeQueuedRequests(m_record->instrument).size(), 1);
    // Failure re-enables the page but does not reload it.
    m_page->configurationUpdated(false, MRX_REQUEST_WRITE_CONFIGURATION);
    QVERIFY(m_page->isEnabled());
    // The user's unsent choice stays on the page.
    QCOMPARE(form<QComboBox>("cmb_MeasurementInterval")->currentText(), QString("5 Minutes"));
    QCOMPARE(m_prompt->messages.last().title, QString("Update Failed"));
    QCOMPARE(m_prompt->messages.last().text,
             QString("There was an error applying measurement options. Please check your settings and try again."));
}

void tst_mrxconfigurationpage::undoShowsTheReadBackAgain()
{
    load();
    form<QComboBox>("cmb_MeasurementInterval")->setCurrentText("5 Minutes");
    form<QCheckBox>("chk_HeaterEnabled")->setChecked(false);
    form<QCheckBox>("chk_LogHeaterPower")->setChecked(false);
    click(m_page, "btnUndoChanges");
    // Undo reloads the read-back, so the interval returns to init's 600 s, shown as 10 Minutes,
    // and no request is queued.
    QCOMPARE(form<QComboBox>("cmb_MeasurementInterval")->currentText(), QString("10 Minutes"));
    QVERIFY(form<QCheckBox>("chk_HeaterEnabled")->isChecked());
    QVERIFY(form<QCheckBox>("chk_LogHeaterPower")->isChecked());
    QVERIFY(testsupport::takeQueuedRequests(m_record->instrument).isEmpty());
}

void tst_mrxconfigurationpage::defaultsChangeOnlyTheirControls()
{
    readBack().heatingDuration = 420;
    readBack().heaterVoltage = 0;
    readBack().averagedSampleCount = 12;
    readBack().averagedSecondsApart = 30;
    readBack().sdLoggingFlags = 0;
    readBack().loggingInterval = 1800;
    load();
    // Defaults reset the heating mode, heater, averaged values and log flags, but not the
    // interval, which keeps the loaded 30 Minutes. Nothing is queued.
    click(m_page, "btnLoadDefaults");
    QCOMPARE(form<QComboBox>("cmb_HeatingMode")->currentText(), QString("Continuous Heating"));
    QVERIFY(form<QCheckBox>("chk_HeaterEnabled")->isChecked());
    QCOMPARE(form<QSlider>("hs_HeaterPower")->value(), 90);
    QCOMPARE(form<QLabel>("lbl_HeaterPower")->text(), QString("0.083 W/cm 9.0 V"));
    QCOMPARE(form<QSpinBox>("nud_AveragedModeNumberOfSamples")->value(), 5);
    QCOMPARE(form<QSpinBox>("nud_AveragedModeSecondsApart")->value(), 60);
    for (const char* name : LOG_BOXES)
        QVERIFY(form<QCheckBox>(name)->isChecked());
    QCOMPARE(form<QComboBox>("cmb_MeasurementInterval")->currentText(), QString("30 Minutes"));
    QVERIFY(testsupport::takeQueuedRequests(m_record->instrument).isEmpty());
}

void tst_mrxconfigurationpage::heaterBeforeTheFirstLoad()
{
    form<QCheckBox>("chk_HeaterEnabled")->setChecked(true);
    // Before any load, the power part shows "--" beside the slider's starting 9.0 V.
    QCOMPARE(form<QLabel>("lbl_HeaterPower")->text(), QString("-- W/cm 9.0 V"));
    form<QCheckBox>("chk_HeaterEnabled")->setChecked(false);
    QCOMPARE(form<QLabel>("lbl_HeaterPower")->text(), QString("Disabled"));
}

QTEST_MAIN(tst_mrxconfigurationpage)
#include "tst_mrxconfigurationpage.moc"
