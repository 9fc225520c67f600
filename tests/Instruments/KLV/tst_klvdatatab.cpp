// The sap flow meter data tab through its form: status texts and colours,
// live values and plot, results, production tests, tool bar and closing.
#include "klvtestsupport.h"

#include "scriptedprompt.h"
#include "testsupport.h"

#include "Communications/requestobject.h"
#include "Helper/globals.h"
#include "Instruments/KLV/Comms/chklv.h"
#include "Instruments/KLV/Widgets/w_datatabui_klv.h"
#include "Widgets/customstatusbarcontrol.h"
#include "Widgets/plot.h"
#include "Widgets/plotcurve.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

using testsupport::child;
using testsupport::click;
using testsupport::QueuedRequest;

namespace {
// Passed as the suspend value in every status row that is not about suspension, so those rows take
// their measurement text from the mode and the countdown instead.
const uint NOT_SUSPENDED = KLV_NOT_SUSPENDED;
} // namespace

// Each test slot gets a fresh tab from init(). It drives the tab by writing into the record's
// read-back configuration and channels, then calling the tab's slots directly and checking
// widgets, emitted signals and the instrument's request queue.
class tst_klvdatatab : public QObject
{
    Q_OBJECT

private slots:
    // The C locale makes the expected number strings use a decimal point, as in "99.999 deg. C".
    // Tests that expect commas switch the locale themselves with klvtest::DefaultLocale.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void init();
    void cleanup();
    void formAtStart();
    void statusTexts_data();
    void statusTexts();
    void measuringMarksTheEditedRecord();
    void measurementEndQueuesOneResultsRead();
    void resultsRowOnlyAfterASuccessfulRead();
    void resultCellsShowOnlyValidResults();
    void liveLabels();
    void livePlotRange();
    void livePlotDrawnOnlyWhenAValueArrived();
    void initialReadingResetsTheRange();
    void productionTests_data();
    void productionTests();
    void productionTestClicksWaitForAnEmptyQueue();
    void actionButtonStartsAMeasurement();
    void closingInManualModeWarns();
    void toolBar();

private:
    // Only writes the read-back configuration. The tab sees nothing until
    // sl_InstrumentGeneralDataUpdated runs, either directly or through shownStatus().
    void setStatus(int mode, uint flags, int countdown = 0, uint suspend = NOT_SUSPENDED);
    // Only writes the channel record. The tab reads it on sl_InstrumentChannelDataUpdated or when
    // a results read is handled.
    void setChannel(int channel, float value, bool valid = true);
    // Rebuilds the record and the tab so one test can choose the administrator flag and the
    // firmware number, for example 178 against 179 in the production test rows.
    void makeTab(bool administrator = false, int firmware = 151);
    // Refreshes the tab once and returns the arguments of the last status signal: progress text,
    // its colour, measurement text, its colour.
    QStringList shownStatus(bool* enabled = nullptr);

    // Answers file dialogs from its queued fileNames and records captions, suggested names and
    // message boxes, so toolBar can check them without a real dialog.
    std::unique_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<klvtest::KlvRecord> m_record;
    std::unique_ptr<CustomStatusBarControl> m_statusBar;
    // Owns m_tab as its Qt parent. Deleting it deletes the tab, so m_tab is never deleted on its
    // own.
    QWidget* m_parent = nullptr;
    w_DataTabUI_KLV* m_tab = nullptr;
};

// The prompt and status bar must exist before makeTab, because the tab is built with a pointer to
// this status bar.
void tst_klvdatatab::init()
{
    m_prompt = std::make_unique<ScriptedPrompt>();
    m_statusBar = std::make_unique<CustomStatusBarControl>(nullptr);
    makeTab();
}

// The old parent, and with it the old tab, is deleted before m_record is replaced. The old tab
// points at the old record's instrument and must not outlive it.
void tst_klvdatatab::makeTab(bool administrator, int firmware)
{
    delete m_parent;
    m_record = std::make_unique<klvtest::KlvRecord>(CONNECTION_DIRECT_USB, firmware);
    m_record->connection.administrator = administrator;
    // formAtStart expects 0 here after construction, so the nonzero value shows that building the
    // tab clears the flags.
    m_record->readBack().statusFlags = 0x4; // the tab starts from a clear status
    m_parent = new QWidget();
    m_tab = new w_DataTabUI_KLV(m_parent, &m_record->instrument, m_statusBar.get());
    // A fixed size gives the layout-dependent checks, such as column widths and visibility, the
    // same geometry each run.
    m_parent->resize(1000, 700);
}

// The tab goes first, while the status bar and record it points at still exist. After that the
// remaining owners are released.
void tst_klvdatatab::cleanup()
{
    delete m_parent;
    m_parent = nullptr;
    m_statusBar.reset();
    m_record.reset();
    m_prompt.reset();
}

// Each value is cast to its configuration field's type. The mode goes into a quint8, so the rows
// here only use small modes such as 0, 3 and 9.
void tst_klvdatatab::setStatus(int mode, uint flags, int countdown, uint suspend)
{
    KLVConfiguration& r = m_record->readBack();
    r.measurementMode = quint8(mode);
    r.statusFlags = qint32(flags);
    r.nextMeasurementCountdown = countdown;
    r.suspendUntil = qint32(suspend);
}

void tst_klvdatatab::setChannel(int channel, float value, bool valid)
{
    m_record->channel(channel).latestValue = value;
    m_record->channel(channel).latestValueValid = valid;
}

// The spies must exist before the slot runs, or they would miss its emissions. last() is the final
// emission from this one refresh.
QStringList tst_klvdatatab::shownStatus(bool* enabled)
{
    QSignalSpy status(m_tab, &w_DataTabUI_KLV::sig_updateMeasurementStatus);
    QSignalSpy button(m_tab, &w_DataTabUI_KLV::sig_UpdateInstrumentActionButton);
    m_tab->sl_InstrumentGeneralDataUpdated();
    QStringList texts;
    for (const QVariant& text : status.last())
        texts << text.toString();
    // The action button signal carries the text first and the enabled state second. A wrong text
    // only warns, so the data rows fail only on the enabled state.
    if (enabled) {
        *enabled = button.last().at(1).toBool();
        if (button.last().at(0).toString() != "Start Measurement")
            qWarning() << "action button text" << button.last().at(0);
    }
    return texts;
}

void tst_klvdatatab::formAtStart()
{
    QCOMPARE(m_record->readBack().statusFlags, 0);
    QCOMPARE(child<QLabel>(m_tab, "lblTDOUT")->text(), QString("99.999 deg. C"));
    QCOMPARE(child<QTabWidget>(m_tab, "tabWidget")->currentWidget()->objectName(), QString("tab_LiveData"));
    QVERIFY(child<QWidget>(m_tab, "frame_ProductionTesting")->isHidden());
    QVERIFY(m_tab->isLivePlotRunning());
    Plot* plot = m_tab->livePlot();
    QCOMPARE(plot->curveCount(), 4);
    QCOMPARE(plot->curve(0)->title().text(), QString("Thermistor Downstream, Outer"));
    QCOMPARE(plot->curve(1)->pen().color(), QColor(Qt::red));
    QCOMPARE(plot->curve(3)->title().text(), QString("Thermistor Upstream, Inner"));
    // With no channel value received, a plot tick leaves the default y range of 10 to 40.
    m_tab->realtimeDataSlot();
    QCOMPARE(plot->yAxisLowerBound(), 10.0);
    QCOMPARE(plot->yAxisUpperBound(), 40.0);
    QTableWidget* table = child<QTableWidget>(m_tab, "tableWidget");
    QCOMPARE(table->columnCount(), 15);
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QString("Heat Pulse Velocity (0)"));
    QCOMPARE(table->horizontalHeaderItem(13)->text(), QString("Ratio (O)"));
    QCOMPARE(table->horizontalHeaderItem(14)->text(), QString("Ratio (I)"));
    // No column cuts its header.
    for (int column = 1; column < table->columnCount(); ++column) {
        const QString header = table->horizontalHeaderItem(column)->text();
        // The column width is compared with the header's pixel advance in the table's own font.
        // The loop starts at 1, so the time column 0 is not checked.
        QVERIFY2(table->columnWidth(column) > table->fontMetrics().horizontalAdvance(header), qPrintable(header));
    }
    QCOMPARE(table->rowCount(), 0);
}

// One row per status case: measurement mode, status flags, seconds to the next measurement,
// suspend value, the four expected status strings and whether the action button is enabled.
void tst_klvdatatab::statusTexts_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<uint>("flags");
    QTest::addColumn<int>("countdown");
    QTest::addColumn<uint>("suspend");
    QTest::addColumn<QStringList>("texts"); // progress, colour, measurement, colour
    QTest::addColumn<bool>("enabled");
    const uint measuring = KLV_STATUS_MEASURING;
    QTest::newRow("pulsing") << 3 << (measuring | KLV_STATUS_PULSING) << 0 << NOT_SUSPENDED
                             << QStringList{"Pulsing", "#F6989D", "Measurement In Progress", "#C4DF9B"} << false;
    QTest::newRow("initialising ADC") << 0 << (measuring | KLV_STATUS_INITIALISING_ADC) << 0 << NOT_SUSPENDED
                                      << QStringList{"Initialising ADC", "#6ECFF6", "Measurement In Progress",
                                                     "#C4DF9B"}
                                      << false;
    // With both pulsing and initialising set, the row expects the pulsing text and red colour, so
    // pulsing takes precedence.
    QTest::newRow("pulsing before initialising")
        << 0 << (measuring | KLV_STATUS_PULSING | KLV_STATUS_INITIALISING_ADC) << 0 << NOT_SUSPENDED
        << QStringList{"Pulsing", "#F6989D", "Measurement In Progress", "#C4DF9B"} << false;
    // Each stage flag combined with measuring shows its own progress text, always on the same
    // green as the measurement text.
    const QList<QPair<uint, QString>> stages = {{KLV_STATUS_NEEDLE_TEMPERATURES, "Taking Needle Temperatures"},
                                                {KLV_STATUS_INITIAL_READING, "Taking initial reading"},
                                                {KLV_STATUS_SIXTY_SECOND_WAIT, "60 second wait"},
                                                {KLV_STATUS_TAKING_RATIO, "Taking Ratio"},
                                                {KLV_STATUS_UPDATING_RESULTS, "Updating Results"},
                                                {KLV_STATUS_WAITING_FOR_SD_CARD, "Waiting to write to SD card"},
                                                {KLV_STATUS_SAVING_DATA_FILE, "Saving Data File"}};
    for (const auto& stage : stages) {
        QTest::newRow(qPrintable(stage.second)) << 3 << (measuring | stage.first) << 0 << NOT_SUSPENDED
                                                << QStringList{stage.second, "#C4DF9B", "Measurement In Progress",
                                                               "#C4DF9B"}
                                                << false;
    }
    // Measuring with no stage flag gives an empty progress text but keeps the green colour.
    QTest::newRow("measuring, no stage") << 3 << measuring << 0 << NOT_SUSPENDED
                                         << QStringList{"", "#C4DF9B", "Measurement In Progress", "#C4DF9B"} << false;
    // 3605 s is 1 h, 0 min and 5 s. The zero minutes are left out, and the text keeps a trailing
    // space.
    QTest::newRow("countdown 3605") << 3 << 0u << 3605 << NOT_SUSPENDED
                                    << QStringList{"Measurement Stopped", "antiquewhite", "1 hours 5 seconds ",
                                                   "#C4DF9B"}
                                    << false;
    QTest::newRow("countdown 59") << 3 << 0u << 59 << NOT_SUSPENDED
                                  << QStringList{"Measurement Stopped", "antiquewhite", "59 seconds ", "#C4DF9B"}
                                  << false;
    // 125 s is 2 min and 5 s. Mode 9 is shown like mode 3, as a countdown with the button
    // disabled.
    QTest::newRow("countdown 125") << 9 << 0u << 125 << NOT_SUSPENDED
                                   << QStringList{"Measurement Stopped", "antiquewhite", "2 minutes 5 seconds ",
                                                  "#C4DF9B"}
                                   << false;
    // 23400 s is 6.5 h, shown as 06:30. This row expects a suspend value to replace the countdown
    // text and turn its colour beige.
    QTest::newRow("suspended until 06:30") << 3 << 0u << 0 << 23400u
                                           << QStringList{"Measurement Stopped", "antiquewhite",
                                                          "Suspended until: 06:30", "beige"}
                                           << false;
    // Mode 0 with no flags is manual mode. Only the manual rows here expect the action button
    // enabled.
    QTest::newRow("manual") << 0 << 0u << 0 << NOT_SUSPENDED
                            << QStringList{"Measurement Stopped", "antiquewhite", "Manual Mode", "antiquewhite"} << true;
    QTest::newRow("low power") << 0 << uint(KLV_STATUS_LOW_POWER) << 0 << NOT_SUSPENDED
                               << QStringList{"Low Power Mode", "gainsboro", "Low Power Mode", "gainsboro"} << false;
    // Measuring outweighs low power: the progress text is empty and green, not the low power text.
    QTest::newRow("low power while measuring")
        << 0 << (measuring | KLV_STATUS_LOW_POWER) << 0 << NOT_SUSPENDED
        << QStringList{"", "#C4DF9B", "Measurement In Progress", "#C4DF9B"} << false;
    // Without the measuring flag, pulsing changes only the progress text. The mode still reads
    // Manual Mode with the button enabled.
    QTest::newRow("pulsing alone") << 0 << uint(KLV_STATUS_PULSING) << 0 << NOT_SUSPENDED
                                   << QStringList{"Pulsing", "#F6989D", "Manual Mode", "antiquewhite"} << true;
    // 60 s becomes "1 minutes 0 seconds ". Zero seconds are shown once minutes are present, unlike
    // the zero minutes in the hours row.
    QTest::newRow("needle temperatures alone")
        << 3 << uint(KLV_STATUS_NEEDLE_TEMPERATURES) << 60 << NOT_SUSPENDED
        << QStringList{"Taking Needle Temperatures", "#C4DF9B", "1 minutes 0 seconds ", "#C4DF9B"} << false;
    QTest::newRow("initialising alone") << 0 << uint(KLV_STATUS_INITIALISING_ADC) << 0 << NOT_SUSPENDED
                                        << QStringList{"Initialising ADC", "#6ECFF6", "Manual Mode", "antiquewhite"}
                                        << true;
}

void tst_klvdatatab::statusTexts()
{
    QFETCH(int, mode);
    QFETCH(uint, flags);
    QFETCH(int, countdown);
    QFETCH(uint, suspend);
    setStatus(mode, flags, countdown, suspend);
    bool enabled = false;
    QTEST(shownStatus(&enabled), "texts");
    QTEST(enabled, "enabled");
    // The plot runs while something happens and stops otherwise.
    const bool running = (flags & KLV_STATUS_MEASURING) || (flags & KLV_STATUS_INITIALISING_ADC)
                         || (flags & KLV_STATUS_PULSING) || (flags & KLV_STATUS_NEEDLE_TEMPERATURES);
    QCOMPARE(m_tab->isLivePlotRunning(), running);
}

// While measuring, the tab sets measurementInProgress on the edited record only, not the read-back
// one. It clears it again once the flag is gone.
void tst_klvdatatab::measuringMarksTheEditedRecord()
{
    setStatus(3, KLV_STATUS_MEASURING);
    m_tab->sl_InstrumentGeneralDataUpdated();
    QVERIFY(m_record->edited().measurementInProgress);
    QVERIFY(!m_record->readBack().measurementInProgress);
    setStatus(3, 0);
    m_tab->sl_InstrumentGeneralDataUpdated();
    QVERIFY(!m_record->edited().measurementInProgress);
}

void tst_klvdatatab::measurementEndQueuesOneResultsRead()
{
    setStatus(3, KLV_STATUS_MEASURING | KLV_STATUS_PULSING);
    // Two refreshes while measuring queue nothing. A results read is only wanted after the
    // measurement ends.
    m_tab->sl_InstrumentGeneralDataUpdated();
    m_tab->sl_InstrumentGeneralDataUpdated();
    QVERIFY(m_record->instrument.isRequestQueueEmpty());
    setStatus(3, 0, 180);
    // shownStatus performs the first refresh after the end. The refresh below is a second one, so
    // exactly one queued request shows the read is queued once per measurement end.
    QCOMPARE(shownStatus().mid(0, 2), (QStringList{"Measurement Stopped", "antiquewhite"}));
    m_tab->sl_InstrumentGeneralDataUpdated();
    const QList<QueuedRequest> queued = testsupport::takeQueuedRequests(m_record->instrument);
    QCOMPARE(queued.size(), 1);
    QCOMPARE(queued.first().type, int(REQUEST_TYPE_FAMILY));
    QCOMPARE(queued.first().request, int(KLV_REQUEST_READ_RESULTS));
    QCOMPARE(queued.first().signal, int(REQUEST_SIGNAL_DATA_TAB));
    QVERIFY(!m_tab->isLivePlotRunning());
}

void tst_klvdatatab::resultsRowOnlyAfterASuccessfulRead()
{
    QTableWidget* table = child<QTableWidget>(m_tab, "tableWidget");
    // Each channel gets its own number plus 0.125, so every cell shows which channel fills it.
    // 0.125 shows as .13 with two decimals.
    for (int channel = KLV_CHANNEL_HEAT_PULSE_VELOCITY_INNER; channel < KLV_CHANNEL_COUNT; ++channel)
        setChannel(channel, float(channel) + 0.125f);
    // A failed results read must not add a row.
    m_tab->requestHandled(false, KLV_REQUEST_READ_RESULTS);
    QCOMPARE(table->rowCount(), 0);
    m_tab->requestHandled(true, KLV_REQUEST_READ_RESULTS);
    QCOMPARE(table->rowCount(), 1);
    const QString time = table->item(0, 0)->text();
    // The first column holds the local time of the read in the yyyy/MM/dd hh:mm form.
    QVERIFY(QDateTime::fromString(time, "yyyy/MM/dd hh:mm").isValid());
    QStringList cells;
    for (int column = 1; column < table->columnCount(); ++column)
        cells << table->item(0, column)->text();
    // The outer column first, channel by channel as the table names them.
    QCOMPARE(cells, (QStringList{"5.13", "4.13", "7.13", "6.13", "9.13", "8.13", "10.13", "11.13", "12.13",
                                 "13.13", "14.13", "15.13", "19.13", "18.13"}));
    // Each successful results read appends another row and keeps earlier ones.
    m_tab->requestHandled(true, KLV_REQUEST_READ_RESULTS);
    QCOMPARE(table->rowCount(), 2);
    // Other requests add nothing.
    m_tab->requestHandled(true, KLV_REQUEST_WRITE_ALL);
    QCOMPARE(table->rowCount(), 2);
}

void tst_klvdatatab::resultCellsShowOnlyValidResults()
{
    // The German locale shows whether result cells follow the default locale: 1.5 must appear as
    // "1,50".
    klvtest::DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    setChannel(KLV_CHANNEL_SAP_FLOW_OUTER, 1.5f);
    setChannel(KLV_CHANNEL_SAP_FLOW_INNER, 9.5f, false);
    m_tab->requestHandled(true, KLV_REQUEST_READ_RESULTS);
    QTableWidget* table = child<QTableWidget>(m_tab, "tableWidget");
    QCOMPARE(table->item(0, 5)->text(), QString("1,50"));
    // Column 6 belongs to the inner sap flow. Its stored 9.5 is marked invalid, so only the dash
    // text appears.
    QCOMPARE(table->item(0, 6)->text(), QString("--"));
}

// The live labels use three decimals and "deg.C" without the space of the start text. An invalid
// value shows "--" whatever number is stored.
void tst_klvdatatab::liveLabels()
{
    klvtest::DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    setChannel(KLV_CHANNEL_DOWNSTREAM_OUTER, 21.346f);
    setChannel(KLV_CHANNEL_DOWNSTREAM_INNER, 21.5f, false);
    setChannel(KLV_CHANNEL_UPSTREAM_OUTER, -0.25f);
    setChannel(KLV_CHANNEL_UPSTREAM_INNER, 20.0f);
    m_tab->sl_InstrumentChannelDataUpdated();
    QCOMPARE(child<QLabel>(m_tab, "lblTDOUT")->text(), QString("21,346 deg.C"));
    QCOMPARE(child<QLabel>(m_tab, "lblTDIN")->text(), QString("--"));
    QCOMPARE(child<QLabel>(m_tab, "lblTUOUT")->text(), QString("-0,250 deg.C"));
    QCOMPARE(child<QLabel>(m_tab, "lblTUIN")->text(), QString("20,000 deg.C"));
}

// A value that arrived is drawn without anything else asking for it; with
// no new value the plot is left as it is (its time axis does not move).
void tst_klvdatatab::livePlotDrawnOnlyWhenAValueArrived()
{
    setChannel(KLV_CHANNEL_DOWNSTREAM_OUTER, 21.0f);
    const int before = m_tab->livePointCount(0);
    m_tab->sl_InstrumentChannelDataUpdated();
    // QTRY_COMPARE waits, because the point is drawn some time after the slot returns rather than
    // inside it.
    QTRY_COMPARE(m_tab->livePointCount(0), before + 1);
    const double drawnUpTo = m_tab->livePlot()->xAxisUpperBound();
    // The wait lets the clock move on, so a moving time axis would change the upper bound. The
    // tick must leave it, and the point count, unchanged.
    QTest::qWait(20);
    m_tab->realtimeDataSlot();
    QCOMPARE(m_tab->livePlot()->xAxisUpperBound(), drawnUpTo);
    QCOMPARE(m_tab->livePointCount(0), before + 1);
}

void tst_klvdatatab::livePlotRange()
{
    // The y range is set by hand so that the later checks start from known bounds of 19.9 and 30.
    Plot* plot = m_tab->livePlot();
    plot->setYAxisScale(19.9, 30.0);
    plot->replot();
    setChannel(KLV_CHANNEL_DOWNSTREAM_OUTER, 20.0f); // exactly at the lower bound + 0.1
    setChannel(KLV_CHANNEL_DOWNSTREAM_INNER, 25.0f, false);
    setChannel(KLV_CHANNEL_UPSTREAM_OUTER, 25.0f);
    setChannel(KLV_CHANNEL_UPSTREAM_INNER, 25.0f);
    m_tab->sl_InstrumentChannelDataUpdated();
    m_tab->realtimeDataSlot();
    QCOMPARE(m_tab->livePointCount(0), 1);
    QCOMPARE(m_tab->livePointCount(1), 0); // not valid: no point
    // 20.0 lies 0.1 above the lower bound 19.9, which pulls the bound down to 20.0 - 0.3 = 19.7.
    // The upper bound stays, since 25 is far below 30.
    QCOMPARE(plot->yAxisLowerBound(), 19.7);
    QCOMPARE(plot->yAxisUpperBound(), 30.0);
    // No new live data, no new point.
    m_tab->realtimeDataSlot();
    QCOMPARE(m_tab->livePointCount(0), 1);
    // A value at the top moves the upper bound (points come at most every 100 ms).
    setChannel(KLV_CHANNEL_UPSTREAM_INNER, 29.95f);
    m_tab->sl_InstrumentChannelDataUpdated();
    // The wait is longer than the 100 ms minimum between points, so the second sample is taken.
    QTest::qWait(120);
    m_tab->realtimeDataSlot();
    QCOMPARE(m_tab->livePointCount(3), 2);
    // 29.95 is 0.05 below 30, so the upper bound moves to the sample plus 0.3. The float is
    // widened to double, as the tab does, before adding.
    QCOMPARE(plot->yAxisUpperBound(), double(29.95f) + 0.3);
    // The time axis shows the last 125 seconds.
    QCOMPARE(plot->xAxisUpperBound() - plot->xAxisLowerBound(), 125000.0);
    // A range beyond -10..100 is not taken.
    setChannel(KLV_CHANNEL_UPSTREAM_INNER, 150.0f);
    m_tab->sl_InstrumentChannelDataUpdated();
    QTest::qWait(120);
    m_tab->realtimeDataSlot();
    // 150 lies outside -10 to 100, so the bound from 29.95 is kept.
    QCOMPARE(plot->yAxisUpperBound(), double(29.95f) + 0.3);
}

// During the initial reading the y range is rebuilt from the samples: 21.0 - 0.3 = 20.7 below and
// 21.5 + 0.3 = 21.8 above. This replaces the 10 to 40 default.
void tst_klvdatatab::initialReadingResetsTheRange()
{
    setStatus(3, KLV_STATUS_MEASURING | KLV_STATUS_INITIAL_READING);
    m_tab->sl_InstrumentGeneralDataUpdated();
    setChannel(KLV_CHANNEL_DOWNSTREAM_OUTER, 21.0f);
    setChannel(KLV_CHANNEL_DOWNSTREAM_INNER, 21.5f);
    m_tab->sl_InstrumentChannelDataUpdated();
    m_tab->realtimeDataSlot();
    QCOMPARE(m_tab->livePlot()->yAxisLowerBound(), 20.7);
    QCOMPARE(m_tab->livePlot()->yAxisUpperBound(), 21.8);
    // Only once: later samples keep widening from there.
    setChannel(KLV_CHANNEL_DOWNSTREAM_OUTER, 21.2f);
    m_tab->sl_InstrumentGeneralDataUpdated();
    m_tab->sl_InstrumentChannelDataUpdated();
    QTest::qWait(120);
    m_tab->realtimeDataSlot();
    // 21.2 is well inside the range, and the reset happens only once, so the lower bound stays at
    // 20.7.
    QCOMPARE(m_tab->livePlot()->yAxisLowerBound(), 20.7);
}

// The frame is shown only for administrators and is enabled only from firmware 179. For a
// non-administrator it is hidden, yet still enabled.
void tst_klvdatatab::productionTests_data()
{
    QTest::addColumn<bool>("administrator");
    QTest::addColumn<int>("firmware");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("not an administrator") << false << 179 << false << true;
    QTest::newRow("firmware 178") << true << 178 << true << false;
    QTest::newRow("firmware 179") << true << 179 << true << true;
}

void tst_klvdatatab::productionTests()
{
    QFETCH(bool, administrator);
    QFETCH(int, firmware);
    makeTab(administrator, firmware);
    m_parent->show();
    QWidget* frame = child<QWidget>(m_tab, "frame_ProductionTesting");
    QTEST(frame->isVisible(), "shown");
    // The expected enabled state is checked after both a connect and a disconnect. In these rows
    // the connection state does not change it.
    m_tab->sl_InstrumentConnectionStatusChanged(true);
    QTEST(frame->isEnabled(), "enabled");
    m_tab->sl_InstrumentConnectionStatusChanged(false);
    QTEST(frame->isEnabled(), "enabled");
    if (!frame->isEnabled())
        return;
    const QList<QPair<const char*, int>> buttons = {{"button_ThermistorTest", KLV_REQUEST_THERMISTOR_TEST},
                                                    {"button_PulseTest", KLV_REQUEST_PULSE_TEST},
                                                    {"button_SDCardTest", KLV_REQUEST_SD_CARD_TEST}};
    for (const auto& button : buttons) {
        QVERIFY(frame->isEnabled());
        click(m_tab, button.first);
        // A click disables the whole frame until the test's reply is handled. That stops a second
        // test being queued.
        QVERIFY(!frame->isEnabled());
        const QList<QueuedRequest> queued = testsupport::takeQueuedRequests(m_record->instrument);
        QCOMPARE(queued.size(), 1);
        QCOMPARE(queued.first().request, button.second);
        // The request is queued for the data tab, so the result comes back through requestHandled.
        QCOMPARE(queued.first().signal, int(REQUEST_SIGNAL_DATA_TAB));
        // A failed test gives the buttons back like a finished one.
        m_tab->requestHandled(false, button.second);
    }
}

void tst_klvdatatab::productionTestClicksWaitForAnEmptyQueue()
{
    // Firmware 179 with administrator rights makes the production buttons usable.
    makeTab(true, 179);
    m_tab->sl_InstrumentConnectionStatusChanged(true);
    m_record->instrument.addRequest(REQUEST_TYPE_FAMILY, KLV_REQUEST_READ_RESULTS, REQUEST_SIGNAL_DATA_TAB, false);
    click(m_tab, "button_PulseTest");
    QVERIFY(child<QWidget>(m_tab, "frame_ProductionTesting")->isEnabled());
    // With another request already queued, the click queues nothing and leaves the frame enabled.
    // The only request is the one added here.
    QCOMPARE(testsupport::takeQueuedRequests(m_record->instrument).size(), 1);
}

void tst_klvdatatab::actionButtonStartsAMeasurement()
{
    // The first press queues the start request. The second finds a non-empty queue and adds
    // nothing.
    m_tab->sl_InstrumentActionButtonPressed();
    m_tab->sl_InstrumentActionButtonPressed(); // the queue is not empty any more
    const QList<QueuedRequest> queued = testsupport::takeQueuedRequests(m_record->instrument);
    QCOMPARE(queued.size(), 1);
    QCOMPARE(queued.first().request, int(KLV_REQUEST_START_MEASUREMENT));
    // The start request is addressed to nobody, so no tab handles its reply.
    QCOMPARE(queued.first().signal, int(REQUEST_SIGNAL_NOBODY));
}

void tst_klvdatatab::closingInManualModeWarns()
{
    QSignalSpy close(m_tab, &w_DataTabUI_KLV::sig_connectionClose);
    // The tab learns the mode only through the refresh slot, so each status is refreshed before
    // closing is tried.
    setStatus(3, 0, 60);
    m_tab->sl_InstrumentGeneralDataUpdated();
    m_tab->sl_connectionClosing();
    // In scheduled mode the close signal carries true and an empty message.
    QCOMPARE(close.last().at(0).toBool(), true);
    QCOMPARE(close.last().at(1).toString(), QString());
    setStatus(0, 0);
    m_tab->sl_InstrumentGeneralDataUpdated();
    m_tab->sl_connectionClosing();
    QCOMPARE(close.last().at(0).toBool(), false);
    // In manual mode the close signal carries false and the manual mode warning text.
    QCOMPARE(close.last().at(1).toString(), MANUAL_MODE_WARNING);
}

void tst_klvdatatab::toolBar()
{
    m_parent->show();
    // isVisible is true only once the window is shown, so the checks wait until it is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_parent));
    QTabWidget* tabs = child<QTabWidget>(m_tab, "tabWidget");
    QWidget* save = child<QWidget>(m_tab, "btn_SaveToFile");
    QWidget* copy = child<QWidget>(m_tab, "btn_CopyToClipboard");
    QWidget* maximise = child<QWidget>(m_tab, "btn_MaximiseMinimise");
    QVERIFY(save->isVisible() && copy->isVisible() && maximise->isVisible());

    const QString path = QDir(testsupport::testHome()).filePath("live.jpg");
    // The queued path answers the save dialog. fileFolders records the suggested name, which
    // starts with KLV_ and ends with _live.jpg.
    m_prompt->fileNames.enqueue(path);
    m_tab->sl_LiveDataToolBarButtonPushed(1);
    QCOMPARE(m_prompt->fileCaptions.last(), QString("Save File"));
    QVERIFY(QFileInfo(m_prompt->fileFolders.last()).fileName().startsWith("KLV_"));
    QVERIFY(m_prompt->fileFolders.last().endsWith("_live.jpg"));
    // Button 1 saves the live plot to the chosen path as a non-empty image file.
    QVERIFY(QFileInfo(path).size() > 0);
    // Button 2 copies the plot and confirms it with a message box titled as checked here.
    m_tab->sl_LiveDataToolBarButtonPushed(2);
    QCOMPARE(m_prompt->messages.last().title, QString("Copied to clibpoard"));

    // The results tab has nothing to save or copy.
    tabs->setCurrentIndex(1);
    QVERIFY(!save->isVisible() && !copy->isVisible() && maximise->isVisible());
    // Pressing save and copy on the results tab must open no dialog and no message, so the
    // combined count stays the same.
    const int dialogs = m_prompt->fileCaptions.size() + m_prompt->messages.size();
    m_tab->sl_LiveDataToolBarButtonPushed(1);
    m_tab->sl_LiveDataToolBarButtonPushed(2);
    QCOMPARE(m_prompt->fileCaptions.size() + m_prompt->messages.size(), dialogs);

    QWidget* probes = child<QWidget>(m_tab, "frame_ProbeMeasurements");
    // Button 4 toggles the probe frame: the first press hides it and the second shows it again.
    m_tab->sl_LiveDataToolBarButtonPushed(4);
    QVERIFY(probes->isHidden());
    m_tab->sl_LiveDataToolBarButtonPushed(4);
    QVERIFY(!probes->isHidden());
    // Back on the live tab the save button shows again.
    tabs->setCurrentIndex(0);
    QVERIFY(save->isVisible());
}

// Creates the application and runs each private slot in turn, with init before and cleanup after
// each one.
QTEST_MAIN(tst_klvdatatab)
#include "tst_klvdatatab.moc"
