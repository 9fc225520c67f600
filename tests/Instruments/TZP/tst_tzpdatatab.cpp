// The psychrometer data tab through its form: status texts and colours,
// live values and plot, results, cooling curve, diagnostics, page actions
// and the start of a calibration.
#include "tzptestsupport.h"

#include "scriptedprompt.h"
#include "testsupport.h"

#include "Communications/requestobject.h"
#include "Helper/globals.h"
#include "Instruments/TZP/Comms/chtzp.h"
#include "Instruments/TZP/Widgets/tzpcalibrationset.h"
#include "Instruments/TZP/Widgets/w_datatabui_tzp.h"
#include "Instruments/TZP/Widgets/w_tzpcalibration.h"
#include "Widgets/customstatusbarcontrol.h"
#include "Widgets/plot.h"
#include "Widgets/plotcurve.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

using testsupport::child;
using testsupport::click;

using familytest::Queued;
using familytest::takeRequests;

// init builds a fresh tab for every slot under a parent widget. cleanup deletes only that parent,
// which takes the tab with it, and then releases the status bar and the record the tab points
// into.
class tst_tzpdatatab : public QObject
{
    Q_OBJECT

private slots:
    // The C locale keeps formatted values such as "2.500 uV" and "-1.23" the same on every
    // machine.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void init();
    void cleanup();
    void statusTexts_data();
    void statusTexts();
    void measurementEndQueuesOneResultsRequest();
    void resultsRowOnlyAfterASuccessfulRead();
    void coolingCurveAxisShowsNegativeData();
    void liveValuesAndTheHeldThermocouple();
    void livePlotRange();
    void livePlotDrawnOnlyWhenAValueArrived();
    void diagnosticsButtons();
    void closingInManualModeWarns();
    void modeRequestsChangeTheModeOnlyWhenTaken();
    void calibrationOnlyInManualMode();
    void calibrationStartDownloadsTheHistoryUnderASafeName();
    void headTestPageActions();
    void headSerialInTheStatusBar();
    void plotExport();

private:
    // When a caller leaves them out, the countdown defaults to 0 and the suspend time to
    // TZP_NOT_SUSPENDED.
    void setStatus(qint32 interval, quint32 flags, quint32 countdown = 0, quint32 suspend = TZP_NOT_SUSPENDED);
    void setChannel(int channel, float value, bool valid = true);

    std::unique_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<tzptest::TzpRecord> m_record;
    std::unique_ptr<CustomStatusBarControl> m_statusBar;
    // The parent owns the tab, which is why cleanup never deletes m_tab directly.
    QWidget* m_parent = nullptr;
    w_DataTabUI_TZP* m_tab = nullptr;
};

void tst_tzpdatatab::init()
{
    m_prompt = std::make_unique<ScriptedPrompt>();
    m_record = std::make_unique<tzptest::TzpRecord>();
    // The status bar is created before the tab because the tab is given its pointer.
    m_statusBar = std::make_unique<CustomStatusBarControl>(nullptr);
    m_parent = new QWidget();
    m_tab = new w_DataTabUI_TZP(m_parent, &m_record->instrument, m_statusBar.get());
    // The parent gets a real size before any plot is drawn or exported.
    m_parent->resize(1000, 700);
}

void tst_tzpdatatab::cleanup()
{
    delete m_parent;
    m_statusBar.reset();
    m_record.reset();
    m_prompt.reset();
}

void tst_tzpdatatab::setStatus(qint32 interval, quint32 flags, quint32 countdown, quint32 suspend)
{
    // Only the fields that the status code reads are set; the rest of the read-back record keeps
    // what earlier steps left there.
    TZPConfiguration& r = m_record->readBack();
    r.measurementInterval = interval;
    r.statusFlags = flags;
    r.nextMeasurementCountdown = countdown;
    r.suspendUntil = suspend;
}

void tst_tzpdatatab::setChannel(int channel, float value, bool valid)
{
    m_record->channel(channel).latestValue = value;
    m_record->channel(channel).latestValueValid = valid;
}

// In each row, the four texts are the progress text and its colour followed by the measurement
// text and its colour.
void tst_tzpdatatab::statusTexts_data()
{
    QTest::addColumn<int>("interval");
    QTest::addColumn<uint>("flags");
    QTest::addColumn<uint>("countdown");
    QTest::addColumn<uint>("suspend");
    QTest::addColumn<QStringList>("texts"); // progress, colour, measurement, colour
    QTest::addColumn<bool>("enabled");
    const uint none = TZP_NOT_SUSPENDED;
    // Interval 0 and interval 255 both show as manual mode.
    QTest::newRow("manual") << 0 << 0u << 0u << none
                            << QStringList{"Measurement Stopped", "antiquewhite", "Manual Mode", "antiquewhite"} << true;
    QTest::newRow("255 shows manual") << 255 << 0u << 0u << none
                                      << QStringList{"Measurement Stopped", "antiquewhite", "Manual Mode", "antiquewhite"}
                                      << true;
    QTest::newRow("live") << 250 << 0u << 0u << none
                          << QStringList{"Live Mode", "#C4DF9B", "Live Mode", "#C4DF9B"} << true;
    // A countdown of 3725 seconds is 1 hour, 2 minutes and 5 seconds, giving "1 hours 2 minutes 5
    // seconds " with its trailing space.
    QTest::newRow("countdown") << 15 << 0u << 3725u << none
                               << QStringList{"Measurement Stopped", "antiquewhite", "1 hours 2 minutes 5 seconds ",
                                              "#C4DF9B"}
                               << false;
    QTest::newRow("59 seconds") << 15 << 0u << 59u << none
                                << QStringList{"Measurement Stopped", "antiquewhite", "59 seconds ", "#C4DF9B"} << false;
    QTest::newRow("0 seconds") << 15 << 0u << 0u << none
                               << QStringList{"Measurement Stopped", "antiquewhite", "0 seconds ", "#C4DF9B"} << false;
    // A suspend time of 30600 seconds is 8.5 hours, so it shows as 08:30.
    QTest::newRow("suspended") << 15 << 0u << 0u << 30600u
                               << QStringList{"Measurement Stopped", "antiquewhite", "Suspended until: 08:30", "beige"}
                               << false;
    QTest::newRow("low power") << 0 << 0x100000u << 0u << none
                               << QStringList{"Measurement Stopped", "antiquewhite", "Low Power Mode", "gainsboro"}
                               << false;
    // Cooling while measuring gives the progress text a different colour from cooling alone.
    QTest::newRow("cooling while measuring") << 0 << 0x44u << 0u << none
                                             << QStringList{"Peltier Cooling", "#F6989D", "Measurement In Progress",
                                                            "#C4DF9B"}
                                             << false;
    QTest::newRow("cooling alone") << 0 << 0x40u << 0u << none
                                   << QStringList{"Peltier Cooling", "#C4DF9B", "Manual Mode", "antiquewhite"} << true;
    QTest::newRow("initialising ADC while measuring")
        << 0 << 0xCu << 0u << none << QStringList{"Initialising ADC", "#6ECFF6", "Measurement In Progress", "#C4DF9B"}
        << false;
    QTest::newRow("writing results") << 0 << 0x804u << 0u << none
                                     << QStringList{"Writing Results to SD Card", "#C4DF9B", "Measurement In Progress",
                                                    "#C4DF9B"}
                                     << false;
    // The Start Measurement button is enabled only in the rows for manual, 255, live and cooling
    // alone.
    QTest::newRow("measuring") << 0 << 0x4u << 0u << none
                               << QStringList{"Measurement In Progress", "#C4DF9B", "Measurement In Progress", "#C4DF9B"}
                               << false;
}

void tst_tzpdatatab::statusTexts()
{
    QFETCH(int, interval);
    QFETCH(uint, flags);
    QFETCH(uint, countdown);
    QFETCH(uint, suspend);
    setStatus(interval, flags, countdown, suspend);
    QSignalSpy status(m_tab, &w_DataTabUI_TZP::sig_updateMeasurementStatus);
    QSignalSpy button(m_tab, &w_DataTabUI_TZP::sig_UpdateInstrumentActionButton);
    // Each call emits the status signal with four strings, and only the last emission is compared.
    m_tab->sl_InstrumentGeneralDataUpdated();
    QStringList texts;
    for (const QVariant& text : status.last())
        texts << text.toString();
    QTEST(texts, "texts");
    QCOMPARE(button.last().at(0).toString(), QString("Start Measurement"));
    QTEST(button.last().at(1).toBool(), "enabled");
}

void tst_tzpdatatab::measurementEndQueuesOneResultsRequest()
{
    setStatus(0, TZP_STATUS_MEASURING);
    m_tab->sl_InstrumentGeneralDataUpdated();
    // Repeated calls while measuring start the live plot but queue nothing.
    m_tab->sl_InstrumentGeneralDataUpdated();
    QVERIFY(m_tab->isLivePlotRunning());
    QVERIFY(m_record->instrument.isRequestQueueEmpty());
    setStatus(0, 0);
    m_tab->sl_InstrumentGeneralDataUpdated();
    // When measuring stops, exactly one results read is queued, even though the update arrives
    // twice.
    m_tab->sl_InstrumentGeneralDataUpdated();
    const QList<Queued> queued = takeRequests(m_record->instrument);
    QCOMPARE(queued.size(), 1);
    QCOMPARE(queued.first().request, int(TZP_REQUEST_READ_RESULTS));
    QCOMPARE(queued.first().signal, int(REQUEST_SIGNAL_DATA_TAB));
    QVERIFY(!m_tab->isLivePlotRunning());
}

void tst_tzpdatatab::resultsRowOnlyAfterASuccessfulRead()
{
    QTableWidget* table = child<QTableWidget>(m_tab, "tableWidget_Results");
    // The results table has 8 columns, with the wet bulb column at index 2.
    QCOMPARE(table->columnCount(), 8);
    QCOMPARE(table->horizontalHeaderItem(2)->text(), QString("Wet Bulb (µV)"));
    setChannel(TZP_CHANNEL_WATER_POTENTIAL, -1.2345f);
    setChannel(TZP_CHANNEL_CORRECTED_WET_BULB, -3.156f);
    // A failed results read adds no row.
    m_tab->requestHandled(false, TZP_REQUEST_READ_RESULTS);
    QCOMPARE(table->rowCount(), 0);
    QSignalSpy handled(m_tab, &w_DataTabUI_TZP::sig_requestHandled);
    m_tab->requestHandled(true, TZP_REQUEST_READ_RESULTS);
    QCOMPARE(table->rowCount(), 1);
    // Values are rounded to two decimals, so -1.2345 becomes "-1.23" and -3.156 becomes "-3.16".
    QCOMPARE(table->item(0, 1)->text(), QString("-1.23"));
    QCOMPARE(table->item(0, 7)->text(), QString("-3.16"));
    QCOMPARE(table->item(0, 0)->text(), QDateTime::currentDateTime().toString("yyyy/MM/dd hh:mm"));
    // sig_requestHandled is emitted once, for the successful read only.
    QCOMPARE(handled.count(), 1);
}

void tst_tzpdatatab::coolingCurveAxisShowsNegativeData()
{
    // waitingTime is in milliseconds. With 2000 and three points, the x axis ends at 0.3 + 1.5 =
    // 1.8 and the last sample sits at 1.7.
    m_record->readBack().waitingTime = 2000;
    m_record->readBack().storedPoints = {-5.0f, -2.0f, 3.0f};
    child<QProgressBar>(m_tab, "pBar_BufferedDataDownload")->show();
    // Even a failed cooling curve read draws the stored points and hides the download bar.
    m_tab->requestHandled(false, TZP_REQUEST_READ_COOLING_CURVE);
    QVERIFY(child<QProgressBar>(m_tab, "pBar_BufferedDataDownload")->isHidden());
    Plot* plot = m_tab->coolingPlot();
    // The y range reaches past both ends of the data, so the negative values stay visible.
    QVERIFY(plot->yAxisLowerBound() < -5.0);
    QVERIFY(plot->yAxisUpperBound() > 3.0);
    QCOMPARE(plot->xAxisUpperBound(), 0.3 + 1.5);
    QCOMPARE(plot->curve(0)->dataSize(), size_t(3));
    QCOMPARE(plot->curve(0)->sample(2).x(), 1.7);

    // A second read rescales the axis to the new points, including an all-negative range up to -4.
    m_record->readBack().storedPoints = {-8.0f, -4.0f};
    m_tab->requestHandled(true, TZP_REQUEST_READ_COOLING_CURVE);
    QVERIFY(plot->yAxisLowerBound() < -8.0);
    QVERIFY(plot->yAxisUpperBound() > -4.0);
}

void tst_tzpdatatab::liveValuesAndTheHeldThermocouple()
{
    setChannel(TZP_CHANNEL_DT, 2.5f);
    setChannel(TZP_CHANNEL_CHAMBER_TEMPERATURE, 21.25f);
    setChannel(TZP_CHANNEL_THERMOCOUPLE, 12.0f);
    setChannel(TZP_CHANNEL_EDBO, 0.5f, false);
    QSignalSpy updated(m_tab, &w_DataTabUI_TZP::sig_InstrumentChannelDataUpdated);
    m_tab->sl_InstrumentChannelDataUpdated();
    // Live values are shown with three decimals and a unit, while an invalid value shows "--".
    QCOMPARE(child<QLabel>(m_tab, "lbl_dT")->text(), QString("2.500 uV"));
    QCOMPARE(child<QLabel>(m_tab, "lbl_ChamberTemperature")->text(), QString("21.250 deg.C"));
    QCOMPARE(child<QLabel>(m_tab, "lbl_ThremocoupleC")->text(), QString("12.000 uV"));
    QCOMPARE(child<QLabel>(m_tab, "lbl_EDBO")->text(), QString("--"));
    QCOMPARE(updated.count(), 1);
    // During Peltier cooling a missing thermocouple value keeps the last one
    // for the plot, while its label shows "--".
    setStatus(0, TZP_STATUS_MEASURING | TZP_STATUS_PELTIER_COOLING);
    m_tab->sl_InstrumentGeneralDataUpdated();
    setChannel(TZP_CHANNEL_THERMOCOUPLE, 99.0f, false);
    m_tab->sl_InstrumentChannelDataUpdated();
    QCOMPARE(child<QLabel>(m_tab, "lbl_ThremocoupleC")->text(), QString("--"));
    // The tab writes the held value back into the channel, so the record again reads 12.0 and
    // valid.
    QVERIFY(m_record->channel(TZP_CHANNEL_THERMOCOUPLE).latestValueValid);
    QCOMPARE(m_record->channel(TZP_CHANNEL_THERMOCOUPLE).latestValue, 12.0f);
}

// A value that arrived is drawn without anything else asking for it; with
// no new value the plot is left as it is (its time axis does not move).
void tst_tzpdatatab::livePlotDrawnOnlyWhenAValueArrived()
{
    // Live mode starts the live plot before any value arrives.
    setStatus(TZP_LIVE_MODE, 0);
    m_tab->sl_InstrumentGeneralDataUpdated();
    setChannel(TZP_CHANNEL_THERMOCOUPLE, 5.0f);
    const int before = m_tab->livePointCount();
    m_tab->sl_InstrumentChannelDataUpdated();
    // The new point is added after the call returns, so QTRY waits for it.
    QTRY_COMPARE(m_tab->livePointCount(), before + 1);
    const double drawnUpTo = m_tab->livePlot()->xAxisUpperBound();
    // The short wait lets time move on, so that a redraw would move the axis if the plot used the
    // clock alone.
    QTest::qWait(20);
    m_tab->realtimeDataSlot();
    QCOMPARE(m_tab->livePlot()->xAxisUpperBound(), drawnUpTo);
    QCOMPARE(m_tab->livePointCount(), before + 1);
}

void tst_tzpdatatab::livePlotRange()
{
    // Live mode must be entered first so that values go to the live plot.
    setStatus(TZP_LIVE_MODE, 0);
    m_tab->sl_InstrumentGeneralDataUpdated();
    setChannel(TZP_CHANNEL_THERMOCOUPLE, 5.0f);
    m_tab->sl_InstrumentChannelDataUpdated();
    QTest::qWait(20);
    m_tab->realtimeDataSlot();
    // One value gives one point after the slot runs.
    QCOMPARE(m_tab->livePointCount(), 1);
    const double lo = m_tab->livePlot()->yAxisLowerBound();
    const double hi = m_tab->livePlot()->yAxisUpperBound();
    QVERIFY(lo <= 5.0 && hi >= 5.0);
    // A value outside -100..100 is plotted but does not move the range.
    setChannel(TZP_CHANNEL_THERMOCOUPLE, 500.0f);
    m_tab->sl_InstrumentChannelDataUpdated();
    QTest::qWait(20);
    m_tab->realtimeDataSlot();
    QCOMPARE(m_tab->livePointCount(), 2);
    QCOMPARE(m_tab->livePlot()->yAxisLowerBound(), lo);
    QCOMPARE(m_tab->livePlot()->yAxisUpperBound(), hi);
    // No new live data, no new point.
    m_tab->realtimeDataSlot();
    QCOMPARE(m_tab->livePointCount(), 2);
}

void tst_tzpdatatab::diagnosticsButtons()
{
    TZPConfiguration& r = m_record->readBack();
    // With these values in live mode, the Peltier test is disabled and the reverse test and
    // chamber heating buttons are enabled.
    r.coolingTime = 0;
    r.warmingDuration = 5;
    r.chamberHeatingDuration = 30;
    setStatus(TZP_LIVE_MODE, 0);
    m_tab->sl_InstrumentGeneralDataUpdated();
    QVERIFY(!child<QPushButton>(m_tab, "btn_PeltierTest")->isEnabled());
    QVERIFY(child<QPushButton>(m_tab, "btn_ReversePeltierTest")->isEnabled());
    QVERIFY(child<QPushButton>(m_tab, "btn_ChamberHeat")->isEnabled());
    // One diagnostic click queues one request and disables the other buttons until
    // DiagnosticButtonTimerExpired is called.
    click(m_tab, "btn_ReversePeltierTest");
    const QList<Queued> queued = takeRequests(m_record->instrument);
    QCOMPARE(queued.size(), 1);
    QCOMPARE(queued.first().request, int(TZP_REQUEST_REVERSE_PELTIER_TEST));
    QVERIFY(!child<QPushButton>(m_tab, "btn_ChamberHeat")->isEnabled());
    m_tab->DiagnosticButtonTimerExpired();
    QVERIFY(child<QPushButton>(m_tab, "btn_ChamberHeat")->isEnabled());
    // With interval 15, all three diagnostic buttons are disabled.
    setStatus(15, 0);
    m_tab->sl_InstrumentGeneralDataUpdated();
    for (const char* name : {"btn_PeltierTest", "btn_ReversePeltierTest", "btn_ChamberHeat"})
        QVERIFY(!child<QPushButton>(m_tab, name)->isEnabled());
}

void tst_tzpdatatab::closingInManualModeWarns()
{
    QSignalSpy close(m_tab, &w_DataTabUI_TZP::sig_connectionClose);
    setStatus(TZP_LIVE_MODE, 0);
    m_tab->sl_InstrumentGeneralDataUpdated();
    // Closing in live mode emits true with no warning, while manual mode emits false together with
    // MANUAL_MODE_WARNING.
    m_tab->sl_connectionClosing();
    QCOMPARE(close.last().at(0).toBool(), true);
    setStatus(TZP_MANUAL_MODE, 0);
    m_tab->sl_InstrumentGeneralDataUpdated();
    m_tab->sl_connectionClosing();
    QCOMPARE(close.last().at(0).toBool(), false);
    QCOMPARE(close.last().at(1).toString(), MANUAL_MODE_WARNING);
}

void tst_tzpdatatab::modeRequestsChangeTheModeOnlyWhenTaken()
{
    // A failed mode request leaves the interval at 0; a successful live request sets 250, and a
    // manual request sets 0 again.
    m_tab->requestHandled(false, TZP_REQUEST_LIVE_MODE);
    QCOMPARE(m_record->readBack().measurementInterval, 0);
    m_tab->requestHandled(true, TZP_REQUEST_LIVE_MODE);
    QCOMPARE(m_record->readBack().measurementInterval, 250);
    m_tab->requestHandled(true, TZP_REQUEST_MANUAL_MODE);
    QCOMPARE(m_record->readBack().measurementInterval, 0);
}

void tst_tzpdatatab::calibrationOnlyInManualMode()
{
    // With the interval at TZP_MANUAL_MODE_SHOWN rather than TZP_MANUAL_MODE, action 1 is refused:
    // an error box appears, nothing is queued and the data page stays shown.
    setStatus(TZP_MANUAL_MODE_SHOWN, 0);
    m_tab->sl_Action(1, QString());
    QCOMPARE(m_prompt->messages.last().title, QString("Error entering calibration mode"));
    QVERIFY(m_record->instrument.isRequestQueueEmpty());
    QCOMPARE(child<QStackedWidget>(m_tab, "stackedWidget")->currentWidget()->objectName(), QString("page_Data"));
}

void tst_tzpdatatab::calibrationStartDownloadsTheHistoryUnderASafeName()
{
    // The local history path is built from "AB12" alone, while the instrument-side file name is
    // compared exactly as the tab builds it from the raw serial.
    m_record->readBack().headSerialNumber = "../AB12 ";
    const QString local = tzpHistoryFilePath("AB12");
    // A history file already exists locally before the download starts.
    testsupport::writeFile(local, "HCDATE_01/01/2020_10:00\r\n");
    m_tab->sl_Action(1, QString());
    QVERIFY(m_record->readBack().calibrationMode);
    const QList<Queued> queued = takeRequests(m_record->instrument);
    QCOMPARE(queued.size(), 1);
    // Starting calibration turns on calibration mode and queues one file download to a local path,
    // not to the repository.
    QCOMPARE(queued.first().type, int(REQUEST_TYPE_FILE));
    QCOMPARE(queued.first().request, int(FILE_REQUEST_DOWNLOAD));
    QCOMPARE(queued.first().signal, int(REQUEST_SIGNAL_DATA_TAB));
    QCOMPARE(m_record->instrument.fileTransfer.fileName, QString("tzpcal.cnf/../AB12.chf  "));
    QCOMPARE(m_record->instrument.fileTransfer.localPath, local);
    QVERIFY(!m_record->instrument.fileTransfer.toRepository);
    QVERIFY(QFile::exists(local)); // an older copy is left to the download
    QCOMPARE(child<QStackedWidget>(m_tab, "stackedWidget")->currentWidget()->objectName(), QString("page_Calibration"));
    // The download's end imports the history.
    QSignalSpy actions(m_tab->calibrationWindow(), &w_TZPCalibration::sig_Action);
    // Completing the request imports the downloaded history; its single line gives one entry.
    m_tab->requestHandled(true, 0);
    QCOMPARE(m_tab->calibrationWindow()->history().size(), 1);
    // Stopping the calibration returns to manual mode and the data page.
    QSignalSpy tabAction(m_tab, &w_DataTabUI_TZP::sig_Action);
    // Action 4 makes the tab emit action 6, clears calibration mode and queues a manual mode
    // request last.
    m_tab->sl_Action(4, QString());
    QCOMPARE(tabAction.last().at(0).toInt(), 6);
    QVERIFY(!m_record->readBack().calibrationMode);
    QCOMPARE(takeRequests(m_record->instrument).last().request, int(TZP_REQUEST_MANUAL_MODE));
}

void tst_tzpdatatab::headTestPageActions()
{
    // Action 9 shows the auto-test page and hides the plot frame; action 10 returns to the data
    // page and queues exactly one manual mode request.
    m_tab->sl_Action(9, QString());
    QCOMPARE(child<QStackedWidget>(m_tab, "stackedWidget")->currentWidget()->objectName(), QString("page_AutoTest"));
    QVERIFY(child<QWidget>(m_tab, "frame_Plot")->isHidden());
    m_tab->sl_Action(10, QString());
    QCOMPARE(child<QStackedWidget>(m_tab, "stackedWidget")->currentWidget()->objectName(), QString("page_Data"));
    const QList<Queued> queued = takeRequests(m_record->instrument);
    QCOMPARE(queued.size(), 1);
    QCOMPARE(queued.first().request, int(TZP_REQUEST_MANUAL_MODE));
    QCOMPARE(queued.first().signal, int(REQUEST_SIGNAL_DATA_TAB));
}

void tst_tzpdatatab::headSerialInTheStatusBar()
{
    m_record->readBack().headSerialNumber = "CD34";
    // The status bar item named TZPHeadSerialNo carries the head serial number from the read-back
    // record.
    m_tab->sl_InstrumentGeneralDataUpdated();
    StatusBarItem* item = nullptr;
    for (StatusBarItem* candidate : m_statusBar->items()) {
        if (candidate->name == "TZPHeadSerialNo")
            item = candidate;
    }
    QVERIFY(item);
    QCOMPARE(item->text, QString("Head Serial: CD34"));
    QSignalSpy page(m_tab, &w_DataTabUI_TZP::sig_ChangeConfigurationPage);
    QSignalSpy tab(m_tab, &w_DataTabUI_TZP::sig_ChangeMainWindowTab);
    // Clicking the label asks the main window for configuration page 1 on tab 2.
    QMetaObject::invokeMethod(item->textLabel, "clicked");
    QCOMPARE(page.last().at(0).toInt(), 1);
    QCOMPARE(tab.last().at(0).toInt(), 2);
}

void tst_tzpdatatab::plotExport()
{
    const QString path = QDir(testsupport::testHome()).filePath("live.jpg");
    // The scripted prompt returns this path as the save file name; the folder it was offered must
    // end in "_live.jpg".
    m_prompt->fileNames.enqueue(path);
    // Button 1 saves the live plot as an image, and the file must end up non-empty.
    m_tab->sl_LiveDataToolBarButtonPushed(1);
    QVERIFY(m_prompt->fileFolders.last().endsWith("_live.jpg"));
    QVERIFY(QFileInfo(path).size() > 0);
    // Button 2 copies the plot and reports it in a message box.
    m_tab->sl_LiveDataToolBarButtonPushed(2);
    QCOMPARE(m_prompt->messages.last().title, QString("Copied to clibpoard"));
    // Nothing to copy on the results tab.
    child<QTabWidget>(m_tab, "tabWidget")->setCurrentIndex(1);
    const int messages = m_prompt->messages.size();
    m_tab->sl_LiveDataToolBarButtonPushed(2);
    QCOMPARE(m_prompt->messages.size(), messages);
    // The stored curve is asked for with the live values going on.
    m_tab->sl_LiveDataToolBarButtonPushed(8);
    const QList<Queued> queued = takeRequests(m_record->instrument);
    QCOMPARE(queued.first().request, int(TZP_REQUEST_READ_COOLING_CURVE));
    QVERIFY(queued.first().continuous);
}

QTEST_MAIN(tst_tzpdatatab)
#include "tst_tzpdatatab.moc"
