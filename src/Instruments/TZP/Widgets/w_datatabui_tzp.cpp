/*
 * Builds the psychrometer data tab: live readouts, a live thermocouple plot, a results table, a
 * downloaded cooling curve, diagnostic buttons, and a page stack holding the calibration and
 * automatic head test widgets. Channel updates fill the labels and schedule a rate-limited plot
 * redraw. General updates derive the status texts, the diagnostic permissions and the live plot's
 * start or stop from the status word and the measurement interval. Request completions are handled
 * here first and then forwarded to the head test, and shared instrument data is accessed under the
 * instrument's data mutex.
 */
#include "Instruments/TZP/Widgets/w_datatabui_tzp.h"

#include "ui_w_datatabui_tzp.h"

#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Communications/requestobject.h"
#include "Helper/globals.h"
#include "Helper/prompt.h"
#include "Helper/utility.h"
#include "Instruments/TZP/Comms/chtzp.h"
#include "Instruments/TZP/Comms/tzpconfiguration.h"
#include "Instruments/TZP/Widgets/tzpcalibrationset.h"
#include "Instruments/TZP/Widgets/w_tzpautoheadtest.h"
#include "Instruments/TZP/Widgets/w_tzpcalibration.h"
#include "Widgets/cdateplotscaledraw.h"
#include "Widgets/customstatusbarcontrol.h"
#include "Widgets/instrumentpagehelpers.h"
#include "Widgets/measurementstatustext.h"
#include "Widgets/plot.h"
#include "Widgets/plotcurve.h"
#include "Widgets/plotdocumentwriter.h"
#include "Widgets/w_verticaltoolbar.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QMutexLocker>
#include <QTimer>
#include <qwt_date.h>

#include <algorithm>
#include <cmath>

namespace {
// At most one live redraw per 50 ms; see scheduleLiveRedraw().
constexpr int LIVE_PLOT_INTERVAL_MS = 50;
// Added to a diagnostic's duration before its buttons are enabled again.
constexpr int DIAGNOSTIC_MARGIN_MS = 10000;
// Points older than the window and this margin are dropped from the live series.
constexpr double LIVE_KEEP_MS = (w_DataTabUI_TZP::LIVE_WINDOW_S + 10) * 1000;
const QString HEAD_SERIAL_ITEM = QStringLiteral("TZPHeadSerialNo");
const QString HEAD_SERIAL_ICON = QStringLiteral(":/new/Images/Resources/icon_Information.png");

// Must match the order of the stacked widget's pages, because calibrationShown() compares the
// current index.
enum Page_t { PAGE_DATA = 0, PAGE_CALIBRATION = 1, PAGE_AUTO_TEST = 2 };
// Must match the order of the tab widget's tabs.
enum Tab_t { TAB_LIVE_DATA = 0, TAB_LIVE_RESULTS = 1, TAB_BUFFERED_DATA = 2 };

} // namespace

w_DataTabUI_TZP::w_DataTabUI_TZP(QWidget* parent, c_Instrument* instrument, CustomStatusBarControl* statusBar)
    : QWidget(parent)
    , ui(new Ui::w_DataTabUI_tzp)
    , m_instrument(instrument)
    , m_statusBar(statusBar)
    , m_readBack(instrument->configurationAs<TZPConfiguration>())
    , m_edited(instrument->editedConfigurationAs<TZPConfiguration>())
{
    // The header texts also serve as column keys for setResultCell(), so a renamed header must be
    // renamed in addResultsRow() too.
    ui->setupUi(this);
    m_resultHeaders = QStringList{"Time",    "Water Potential (MPa)", "Wet Bulb (µV)", "Chamber Temp (°C)",
                                  "dT (µV)", "Correction for dT (MPa)", "EDBO (µV)", "Corrected Wet Bulb (µV)"};
    setUpPlots();
    setUpResultsTable(ui->tableWidget_Results, m_resultHeaders);
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // Without a read-back configuration the diagnostics stay hidden.
        m_showDiagnostics = m_readBack && m_readBack->showDiagnostics;
    }
    setDiagnosticFramesVisible(m_showDiagnostics);
    ui->pBar_BufferedDataDownload->hide();

    m_toolbar = new w_VerticalToolbar(this, w_VerticalToolbar::SaveToFile | w_VerticalToolbar::CopyToClipboard
                                                | w_VerticalToolbar::MaximiseMinimise | w_VerticalToolbar::Download);
    ui->verticalLayout_LiveDataButtons->addWidget(m_toolbar);
    connect(m_toolbar, &w_VerticalToolbar::ButtonPushed, this, &w_DataTabUI_TZP::sl_LiveDataToolBarButtonPushed);
    ui->tabWidget->setCurrentWidget(ui->tab_LiveData);
    updateDiagnosticsButtons();

    m_calibration = new w_TZPCalibration(this, instrument);
    ui->verticalLayout_Calibration->addWidget(m_calibration);
    connect(m_calibration, &w_TZPCalibration::sig_Action, this, &w_DataTabUI_TZP::sl_Action);
    ui->page_Calibration->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    {
        QMutexLocker locker(m_instrument->dataMutex());
        if (m_readBack) {
            // Opening the tab leaves calibration mode, so idleStatus() does not treat calibration
            // live mode as live.
            m_readBack->calibrationMode = false;
            m_readBack->calibrationLiveMode = false;
        }
    }
    m_headTest = new w_TZPAutoHeadTest(this, instrument);
    ui->verticalLayout_AutoTest->addWidget(m_headTest);
    connect(m_headTest, &w_TZPAutoHeadTest::sig_Action, this, &w_DataTabUI_TZP::sl_Action);
    // The head test sees each request completion and channel update after this tab has handled it.
    connect(this, &w_DataTabUI_TZP::sig_requestHandled, m_headTest, &w_TZPAutoHeadTest::requestHandled);
    connect(this, &w_DataTabUI_TZP::sig_InstrumentChannelDataUpdated, m_headTest,
            &w_TZPAutoHeadTest::sl_InstrumentChannelDataUpdated);
    showStackPage(ui->page_Data);

    m_diagnosticTimer = new QTimer(this);
    m_diagnosticTimer->setSingleShot(true);
    connect(m_diagnosticTimer, &QTimer::timeout, this, &w_DataTabUI_TZP::DiagnosticButtonTimerExpired);

    // The head serial item exists only for a local connection with a status bar; otherwise
    // m_headSerialItem stays null and measurementStatus() skips it.
    const bool remote = instrument->connection && instrument->connection->connectionKind == CONNECTION_REMOTE;
    if (!remote && m_statusBar) {
        m_statusBar->lock();
        // Placeholder text, replaced by the serial number on the next general data update.
        m_headSerialItem = m_statusBar->addItem(HEAD_SERIAL_ITEM, -1, "Head Serial: ABCD  ", false, true);
        m_statusBar->setItemIcon(m_headSerialItem, HEAD_SERIAL_ICON);
        m_statusBar->unlock();
        connect(m_headSerialItem->textLabel, SIGNAL(clicked()), this, SLOT(TZPHeadSerialStatusBarIconClicked()));
    }
    // Labels read "--" until the first channel update.
    for (QLabel* label : {ui->lbl_dT, ui->lbl_ChamberTemperature, ui->lbl_ThremocoupleC, ui->lbl_ColdJunction,
                          ui->lbl_CorrectionFactor, ui->lbl_EDBO})
        label->setText("--");
    ui->stackedWidget->setMaximumHeight(QWIDGETSIZE_MAX);
    ui->stackedWidget->setMinimumHeight(minimumHeight() / 2);
    updateToolbar();
}

w_DataTabUI_TZP::~w_DataTabUI_TZP()
{
    delete ui;
}

void w_DataTabUI_TZP::setUpPlots()
{
    m_livePlot = new Plot(this, false, false, true);
    ui->verticalLayout_LiveData->addWidget(m_livePlot);
    if (cDatePlotScaleDraw* draw = m_livePlot->xBottomScaleDraw())
        draw->setDateFormat("hh:mm:ss");
    m_livePlot->canvas()->setContentsMargins(1, 1, 20, 1);
    m_livePlot->setCanvasPaintAttribute(QwtPlotCanvas::BackingStore, false);
    m_livePlot->setCanvasPaintAttribute(QwtPlotCanvas::HackStyledBackground, true);
    m_livePlot->setCanvasPaintAttribute(QwtPlotCanvas::ImmediatePaint, false);
    m_liveCurve = m_livePlot->addCurve(QString());
    m_liveCurve->setPen(QPen(Qt::blue));
    // Initial range; the first live point replaces it.
    m_livePlot->setYAxisScale(10, 40);
    // The plot is drawn when a value arrived, at most once per interval:
    // between values the window does nothing.
    m_liveTimer = new QTimer(this);
    m_liveTimer->setSingleShot(true);
    connect(m_liveTimer, &QTimer::timeout, this, &w_DataTabUI_TZP::realtimeDataSlot);
    // The plot starts in the running state, so values that arrive before the first status update
    // are plotted.
    m_livePlotRunning = true;

    m_coolingPlot = new Plot(this, false, true, false);
    ui->verticalLayout_BufferedData->insertWidget(0, m_coolingPlot);
    m_coolingCurve = m_coolingPlot->addCurve("Peltier Cooling Curve");
    m_coolingCurve->setPen(QPen(Qt::blue));
    // Initial axes; drawCoolingCurve() sets them from the downloaded points.
    m_coolingPlot->setXAxisScale(0, 40);
    m_coolingPlot->setYAxisScale(0, 20);
    m_coolingPlot->setYAxisTitle("uV");
    m_coolingPlot->setXAxisTitle("Time since end of cooling (s)");
}

bool w_DataTabUI_TZP::isLivePlotRunning() const
{
    return m_livePlotRunning;
}

// The pages not shown take no room: the stack is as small as the page it
// shows, so the plot below it keeps its share.
void w_DataTabUI_TZP::showStackPage(QWidget* page)
{
    for (QWidget* other : {ui->page_Data, ui->page_Calibration, ui->page_AutoTest}) {
        // Ignored policies let hidden pages add nothing to the stack's size hint.
        if (other != page)
            other->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }
    const QSizePolicy::Policy policy =
        page == ui->page_Calibration ? QSizePolicy::MinimumExpanding : QSizePolicy::Preferred;
    page->setSizePolicy(policy, policy);
    ui->stackedWidget->setCurrentWidget(page);
}

bool w_DataTabUI_TZP::calibrationShown() const
{
    return ui->stackedWidget->currentIndex() == PAGE_CALIBRATION;
}

// --- live values ---

QString w_DataTabUI_TZP::channelText(int channel, const QString& unit) const
{
    const InstrumentChannel* c = m_instrument->channels.value(channel);
    // Returns "--" for a missing channel or one without a valid value, otherwise three decimals in
    // the locale's format plus the unit; call it with the data mutex held.
    if (!c || !c->latestValueValid)
        return QStringLiteral("--");
    return GetLocaleStringFromDouble(double(c->latestValue), 3) + unit;
}

void w_DataTabUI_TZP::sl_InstrumentChannelDataUpdated()
{
    QStringList texts;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // The order of these texts is the order of the labels below and of RefreshLiveData()'s
        // arguments.
        texts << channelText(TZP_CHANNEL_DT, " uV") << channelText(TZP_CHANNEL_CHAMBER_TEMPERATURE, " deg.C")
              << channelText(TZP_CHANNEL_THERMOCOUPLE, " uV") << channelText(TZP_CHANNEL_COLD_JUNCTION, " deg.C")
              << channelText(TZP_CHANNEL_CORRECTION_FACTOR, " MPa") << channelText(TZP_CHANNEL_EDBO, " uV");
        if (InstrumentChannel* thermocouple = m_instrument->channels.value(TZP_CHANNEL_THERMOCOUPLE)) {
            if (thermocouple->latestValueValid) {
                // The last valid value is kept for the hold below.
                m_lastThermocouple = thermocouple->latestValue;
            } else if (m_holdThermocouple) {
                // During Peltier cooling the instrument reports no value; the
                // plot goes on with the last one.
                thermocouple->latestValue = m_lastThermocouple;
                thermocouple->latestValueValid = true;
            }
        }
        // Set under the mutex; realtimeDataSlot() clears it when it plots a point.
        m_newLiveData = true;
    }
    scheduleLiveRedraw();
    // The labels are set after the mutex is released.
    QLabel* labels[] = {ui->lbl_dT, ui->lbl_ChamberTemperature, ui->lbl_ThremocoupleC, ui->lbl_ColdJunction,
                        ui->lbl_CorrectionFactor, ui->lbl_EDBO};
    for (int i = 0; i < 6; ++i)
        labels[i]->setText(texts.at(i));
    if (calibrationShown())
        m_calibration->RefreshLiveData(texts.at(0), texts.at(1), texts.at(2), texts.at(3), texts.at(4), texts.at(5));
    // Emitted after the shared channel may have been given the held value, so the head test sees
    // the same thermocouple value as the plot.
    emit sig_InstrumentChannelDataUpdated();
}

void w_DataTabUI_TZP::scheduleLiveRedraw()
{
    // A pending redraw is not restarted, so a burst of values yields one redraw.
    if (!m_livePlotRunning || m_liveTimer->isActive())
        return;
    const double sinceLast = QwtDate::toDouble(QDateTime::currentDateTime()) - m_lastLiveRedraw;
    // QwtDate values are milliseconds: 20 ms after the last redraw the timer waits 30 ms, and
    // after 80 ms it fires at once because the delay is clamped to 0.
    m_liveTimer->start(int(qBound(0.0, LIVE_PLOT_INTERVAL_MS - sinceLast, double(LIVE_PLOT_INTERVAL_MS))));
}

void w_DataTabUI_TZP::realtimeDataSlot()
{
    const double now = QwtDate::toDouble(QDateTime::currentDateTime());
    // With nothing new there is no point and no redraw, so the time axis stands still between
    // values.
    if (!m_newLiveData)
        return;
    // A point within 0.01 ms of the previous one is not added, though the redraw still happens.
    if (now - m_lastLiveUpdate > 0.01) {
        m_newLiveData = false;
        double lo = m_livePlot->yAxisLowerBound();
        double hi = m_livePlot->yAxisUpperBound();
        bool valid = false;
        double value = 0;
        {
            QMutexLocker locker(m_instrument->dataMutex());
            if (const InstrumentChannel* c = m_instrument->channels.value(TZP_CHANNEL_THERMOCOUPLE)) {
                valid = c->latestValueValid;
                value = double(c->latestValue);
            }
        }
        if (valid) {
            // Drops points older than the window plus the margin from the front; points are
            // appended in time order.
            while (!m_liveX.isEmpty() && m_liveX.first() < now - LIVE_KEEP_MS) {
                m_liveX.removeFirst();
                m_liveY.removeFirst();
            }
            m_liveX.append(now);
            m_liveY.append(value);
            // The first point after a start gets a range of 3: value 20 gives 20 to 23.
            if (m_firstLivePoint) {
                m_firstLivePoint = false;
                lo = value;
                hi = value + 3;
            }
            // Values within ±100 widen the range; a value within 0.1 of a bound moves that bound
            // 0.3 past it, so lower bound 20 and value 20.05 give 19.75. The range only grows
            // while the plot runs.
            if (value >= -100 && value <= 100) {
                if (value <= lo + 0.1)
                    lo = value - 0.3;
                if (value >= hi - 0.1)
                    hi = value + 0.3;
            }
            // Qwt's raw samples refer to the vectors' memory rather than a copy, so this is set
            // again after every change to them.
            m_liveCurve->setRawSamples(m_liveX.constData(), m_liveY.constData(), m_liveX.size());
            // When a bound is outside ±100, the axis is left as it was.
            if (lo > -100 && hi < 100)
                m_livePlot->setYAxisScale(lo, hi);
            m_lastLiveUpdate = now;
        }
    }
    // The time axis scrolls on every redraw, including redraws without a new point.
    m_livePlot->setXAxisScale(now - LIVE_WINDOW_S * 1000, now);
    m_livePlot->replot();
    m_lastLiveRedraw = now;
}

void w_DataTabUI_TZP::startLivePlot(bool firstPoint)
{
    // While running, the series and first-point state are kept, so repeated status updates do not
    // clear the plot.
    if (m_livePlotRunning)
        return;
    m_liveX.clear();
    m_liveY.clear();
    // The curve is pointed at the emptied vectors before the replot, since it holds their
    // addresses.
    m_liveCurve->setRawSamples(m_liveX.constData(), m_liveY.constData(), 0);
    m_livePlot->replot();
    // false leaves any earlier first-point request in place.
    if (firstPoint)
        m_firstLivePoint = true;
    m_livePlotRunning = true;
    // Data that came while stopped is drawn now instead of waiting for the next value.
    if (m_newLiveData)
        scheduleLiveRedraw();
}

// --- measurement status ---

void w_DataTabUI_TZP::sl_InstrumentGeneralDataUpdated()
{
    const MeasurementStatus status = measurementStatus();
    emit sig_updateStatusBar();
    emit sig_UpdateInstrumentActionButton("Start Measurement", status.actionEnabled);
    emit sig_updateMeasurementStatus(status.progress, status.progressColour, status.measurement,
                                     status.measurementColour);
}

w_DataTabUI_TZP::MeasurementStatus w_DataTabUI_TZP::measurementStatus()
{
    MeasurementStatus status;
    bool queueResults = false;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // Without a read-back configuration a default status is returned.
        if (!m_readBack)
            return status;
        const quint32 flags = m_readBack->statusFlags;
        const bool lowPower = flags & TZP_STATUS_LOW_POWER;
        if (lowPower) {
            status.measurement = "Low Power Mode";
            status.measurementColour = STATUS_COLOUR_LOW_POWER_MODE;
        }
        const bool live = m_readBack->measurementInterval == TZP_LIVE_MODE;
        // Each diagnostic button needs live mode and a nonzero duration; measuringStatus() clears
        // all three during a measurement.
        m_peltierAllowed = live && m_readBack->coolingTime > 0;
        m_reversePeltierAllowed = live && m_readBack->warmingDuration > 0;
        m_chamberHeatAllowed = live && m_readBack->chamberHeatingDuration > 0;
        updateDiagnosticsButtons();
        if (flags & TZP_STATUS_MEASURING) {
            measuringStatus(flags, &status);
        } else {
            idleStatus(flags, lowPower, &status);
            // m_resultsPending is set on every measuring update and taken on the first idle one,
            // so one results request follows the end of each measurement.
            queueResults = m_resultsPending;
            m_resultsPending = false;
        }
        if (m_headSerialItem && m_statusBar)
            m_statusBar->setItemText(m_headSerialItem, "Head Serial: " + m_readBack->headSerialNumber, QString());
    }
    // Queued after the data mutex is released.
    if (queueResults)
        m_instrument->addRequest(REQUEST_TYPE_FAMILY, TZP_REQUEST_READ_RESULTS, REQUEST_SIGNAL_DATA_TAB, false);
    return status;
}

void w_DataTabUI_TZP::measuringStatus(quint32 flags, MeasurementStatus* status)
{
    // A running measurement rules out the diagnostics, marks results as pending and ends any held
    // thermocouple value until cooling is seen again.
    m_peltierAllowed = m_reversePeltierAllowed = m_chamberHeatAllowed = false;
    m_resultsPending = true;
    m_holdThermocouple = false;
    status->actionEnabled = false;
    status->measurement = "Measurement In Progress";
    status->measurementColour = STATUS_COLOUR_MEASURING;
    startLivePlot(true);
    // Listed in priority order, and the first set bit names the stage: cooling and
    // measurement-in-progress together show "Peltier Cooling".
    struct Stage { quint32 bit; const char* text; const QString* colour; };
    const Stage stages[] = {{TZP_STATUS_PELTIER_COOLING, "Peltier Cooling", &STATUS_COLOUR_PULSING},
                            {TZP_STATUS_INITIALISING_ADC, "Initialising ADC", &STATUS_COLOUR_INITIALISING},
                            {TZP_STATUS_REVERSE_PELTIER, "Reverse Peltier Warming", &STATUS_COLOUR_RUNNING},
                            {TZP_STATUS_INITIALISING_MEASUREMENT, "Initialising Measurement", &STATUS_COLOUR_INITIALISING},
                            {TZP_STATUS_MEASUREMENT_IN_PROGRESS, "Measurement In Progress", &STATUS_COLOUR_RUNNING},
                            {TZP_STATUS_CHAMBER_HEATING, "Chamber Heating", &STATUS_COLOUR_RUNNING},
                            {TZP_STATUS_WRITING_RESULTS, "Writing Results to SD Card", &STATUS_COLOUR_RUNNING},
                            {TZP_STATUS_WRITING_RAW_DATA, "Writing Raw Data to SD Card", &STATUS_COLOUR_RUNNING}};
    status->progress = "Measurement In Progress";
    status->progressColour = STATUS_COLOUR_RUNNING;
    for (const Stage& stage : stages) {
        if (flags & stage.bit) {
            status->progress = stage.text;
            status->progressColour = *stage.colour;
            if (stage.bit == TZP_STATUS_PELTIER_COOLING)
                m_holdThermocouple = true;
            break;
        }
    }
}

void w_DataTabUI_TZP::idleStatus(quint32 flags, bool lowPower, MeasurementStatus* status)
{
    const qint32 interval = m_readBack->measurementInterval;
    // In low power mode the caller has already set the measurement text; only the action button is
    // disabled here.
    if (lowPower) {
        status->actionEnabled = false;
    } else if (interval == TZP_MANUAL_MODE || interval == TZP_MANUAL_MODE_SHOWN) {
        status->measurement = "Manual Mode";
        status->measurementColour = STATUS_COLOUR_MANUAL_MODE;
        // Remembered for sl_connectionClosing(), which warns when the connection closes in manual
        // mode.
        m_manualMode = true;
    } else if (interval == TZP_LIVE_MODE) {
        status->measurement = "Live Mode";
        status->measurementColour = STATUS_COLOUR_RUNNING;
        m_manualMode = false;
    } else {
        m_manualMode = false;
        status->actionEnabled = false;
        // A scheduled interval shows the countdown unless a suspend time is set.
        if (m_readBack->suspendUntil == TZP_NOT_SUSPENDED) {
            status->measurement = measurementCountdownText(m_readBack->nextMeasurementCountdown);
            status->measurementColour = STATUS_COLOUR_MEASURING;
        } else {
            status->measurement = suspendedUntilText(m_readBack->suspendUntil);
            status->measurementColour = STATUS_COLOUR_SUSPENDED;
        }
    }
    // Calibration live mode counts as live only while calibration mode is on.
    const bool calibrationLive = m_readBack->calibrationMode && m_readBack->calibrationLiveMode;
    if (flags & TZP_STATUS_INITIALISING_ADC) {
        status->progress = "Initialising ADC";
        status->progressColour = STATUS_COLOUR_INITIALISING;
        // Starts the plot without asking for a first-point range, so the current axis range is
        // kept.
        startLivePlot(false);
    } else if (flags & TZP_STATUS_PELTIER_COOLING) {
        status->progress = "Peltier Cooling";
        status->progressColour = STATUS_COLOUR_RUNNING;
    } else if (flags & TZP_STATUS_REVERSE_PELTIER) {
        status->progress = "Reverse Peltier Warming";
        status->progressColour = STATUS_COLOUR_RUNNING;
    } else if (flags & TZP_STATUS_CHAMBER_HEATING) {
        status->progress = "Chamber Heating";
        status->progressColour = STATUS_COLOUR_RUNNING;
    } else if (interval == TZP_LIVE_MODE || calibrationLive) {
        status->progress = "Live Mode";
        status->progressColour = STATUS_COLOUR_RUNNING;
        startLivePlot(true);
    } else {
        status->progress = "Measurement Stopped";
        status->progressColour = STATUS_COLOUR_STOPPED;
        // Stopping clears the first-point state and the timer; the points stay until the next
        // start clears them.
        m_firstLivePoint = false;
        m_livePlotRunning = false;
        m_liveTimer->stop();
    }
}

// --- requests ---

void w_DataTabUI_TZP::requestHandled(bool OK, int Request)
{
    switch (Request) {
    // Request 0 opens the calibration import.
    case 0: m_calibration->ImportFile(); break;
    case TZP_REQUEST_READ_RESULTS:
        if (OK)
            addResultsRow();
        break;
    case TZP_REQUEST_READ_COOLING_CURVE:
        // The progress bar is hidden and the curve redrawn whether or not the download succeeded.
        ui->pBar_BufferedDataDownload->hide();
        ui->pBar_BufferedDataDownload->setValue(0);
        drawCoolingCurve();
        break;
    case TZP_REQUEST_WRITE_CALIBRATION: m_calibration->CalibrationApplyComplete(OK); break;
    case TZP_REQUEST_LIVE_MODE:
    case TZP_REQUEST_MANUAL_MODE:
        // The mode changes only when the instrument took it.
        if (OK) {
            QMutexLocker locker(m_instrument->dataMutex());
            if (m_readBack)
                m_readBack->measurementInterval = Request == TZP_REQUEST_LIVE_MODE ? TZP_LIVE_MODE : TZP_MANUAL_MODE;
        }
        break;
    default: break;
    }
    // Emitted after the local handling, so the head test sees the recorded mode.
    emit sig_requestHandled(OK, Request);
}

void w_DataTabUI_TZP::sl_InstrumentActionButtonPressed()
{
    // Queued only when no request is waiting, so repeated presses add nothing.
    if (m_instrument->isRequestQueueEmpty())
        m_instrument->addRequest(REQUEST_TYPE_FAMILY, TZP_REQUEST_START_MEASUREMENT, REQUEST_SIGNAL_NOBODY, false);
}

void w_DataTabUI_TZP::sl_InstrumentConnectionStatusChanged(bool)
{
}

void w_DataTabUI_TZP::sl_RequestProgressChanged(int request, QString, double progress)
{
    if (request == TZP_REQUEST_READ_COOLING_CURVE)
        ui->pBar_BufferedDataDownload->setValue(int(progress));
}

void w_DataTabUI_TZP::sl_connectionClosing()
{
    if (m_manualMode)
        emit sig_connectionClose(false, MANUAL_MODE_WARNING);
    else
        emit sig_connectionClose(true, QString());
}

// --- results table ---

void w_DataTabUI_TZP::setResultCell(int row, const QString& header, const QString& text)
{
    const int column = m_resultHeaders.indexOf(header);
    // An unknown header is skipped.
    if (column >= 0)
        ui->tableWidget_Results->setItem(row, column, new QTableWidgetItem(text));
}

void w_DataTabUI_TZP::addResultsRow()
{
    const QList<QPair<QString, int>> columns = {{"Water Potential (MPa)", TZP_CHANNEL_WATER_POTENTIAL},
                                                {"Wet Bulb (µV)", TZP_CHANNEL_WET_BULB},
                                                {"Chamber Temp (°C)", TZP_CHANNEL_RESULT_CHAMBER_TEMPERATURE},
                                                {"dT (µV)", TZP_CHANNEL_RESULT_DT},
                                                {"Correction for dT (MPa)", TZP_CHANNEL_DT_CORRECTION},
                                                {"EDBO (µV)", TZP_CHANNEL_EDBO},
                                                {"Corrected Wet Bulb (µV)", TZP_CHANNEL_CORRECTED_WET_BULB}};
    QTableWidget* table = ui->tableWidget_Results;
    const int row = table->rowCount();
    table->insertRow(row);
    // The time is the computer's time when the results arrive.
    setResultCell(row, "Time", QDateTime::currentDateTime().toString("yyyy/MM/dd hh:mm"));
    // All channels are read in one locked pass, so a row holds values from one moment; a missing
    // channel gives 0.
    QVector<double> values(TZP_CHANNEL_COUNT, 0.0);
    {
        QMutexLocker locker(m_instrument->dataMutex());
        for (int channel = 0; channel < TZP_CHANNEL_COUNT; ++channel) {
            if (const InstrumentChannel* c = m_instrument->channels.value(channel))
                values[channel] = double(c->latestValue);
        }
    }
    for (const auto& column : columns)
        setResultCell(row, column.first, GetLocaleStringFromDouble(values.at(column.second), 2));
    if (calibrationShown()) {
        m_calibration->ResultAvailable(values.at(TZP_CHANNEL_WET_BULB),
                                       values.at(TZP_CHANNEL_RESULT_CHAMBER_TEMPERATURE),
                                       values.at(TZP_CHANNEL_CORRECTED_WET_BULB));
    }
}

// --- cooling curve ---

void w_DataTabUI_TZP::drawCoolingCurve()
{
    m_coolingX.clear();
    m_coolingY.clear();
    double offset = 0;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        if (!m_readBack)
            return;
        // The first point sits at the waiting time divided by 1000, less 0.5, and the points
        // follow 0.1 apart: a waiting time of 3000 puts point 0 at 2.5 and point 10 at 3.5.
        offset = double(quint32(m_readBack->waitingTime)) / 1000 - 0.5;
        const QList<float>& points = m_readBack->storedPoints;
        for (int i = 0; i < points.size(); ++i) {
            m_coolingX.append(offset + double(i) / 10);
            m_coolingY.append(double(points.at(i)));
        }
    }
    m_coolingCurve->setRawSamples(m_coolingX.constData(), m_coolingY.constData(), m_coolingX.size());
    // The x axis ends 0.1 after the last point.
    m_coolingPlot->setXAxisScale(0, double(m_coolingX.size()) / 10 + offset);
    if (!m_coolingY.isEmpty()) {
        const auto range = std::minmax_element(m_coolingY.cbegin(), m_coolingY.cend());
        // A margin of a tenth of each bound's size, outwards, so that
        // negative points stay inside the axis too.
        double lo = *range.first - 0.1 * std::fabs(*range.first);
        // Points from 2 to 10 give a range of 1.8 to 11.
        double hi = *range.second + 0.1 * std::fabs(*range.second);
        // Points that are all 0 give an empty range, which is widened to -1 to 1.
        if (!(hi > lo)) {
            lo -= 1;
            hi += 1;
        }
        m_coolingPlot->setYAxisScale(lo, hi);
    }
    m_coolingPlot->replotAndSetZoomBase();
}

// --- diagnostics ---

void w_DataTabUI_TZP::updateDiagnosticsButtons()
{
    // While any diagnostic runs, all three buttons stay disabled.
    ui->btn_PeltierTest->setEnabled(!m_diagnosticRunning && m_peltierAllowed);
    ui->btn_ReversePeltierTest->setEnabled(!m_diagnosticRunning && m_reversePeltierAllowed);
    ui->btn_ChamberHeat->setEnabled(!m_diagnosticRunning && m_chamberHeatAllowed);
}

void w_DataTabUI_TZP::startDiagnostic(int request, int durationMs)
{
    m_instrument->addRequest(REQUEST_TYPE_FAMILY, request, REQUEST_SIGNAL_NOBODY, false);
    // A chamber heating duration of 30 gives 30000 + 10000 ms before the buttons return; only this
    // timer ends the wait, no completion is awaited.
    m_diagnosticTimer->start(durationMs + DIAGNOSTIC_MARGIN_MS);
    m_diagnosticRunning = true;
    updateDiagnosticsButtons();
}

void w_DataTabUI_TZP::on_btn_PeltierTest_clicked()
{
    int duration = 0;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // coolingTime is passed as it is, while the other two durations are multiplied by 1000.
        duration = m_readBack ? m_readBack->coolingTime : 0;
    }
    startDiagnostic(TZP_REQUEST_PELTIER_TEST, duration);
}

void w_DataTabUI_TZP::on_btn_ReversePeltierTest_clicked()
{
    int duration = 0;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        duration = m_readBack ? m_readBack->warmingDuration * 1000 : 0;
    }
    startDiagnostic(TZP_REQUEST_REVERSE_PELTIER_TEST, duration);
}

void w_DataTabUI_TZP::on_btn_ChamberHeat_clicked()
{
    int duration = 0;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        duration = m_readBack ? m_readBack->chamberHeatingDuration * 1000 : 0;
    }
    startDiagnostic(TZP_REQUEST_CHAMBER_HEAT_TEST, duration);
}

void w_DataTabUI_TZP::DiagnosticButtonTimerExpired()
{
    m_diagnosticRunning = false;
    updateDiagnosticsButtons();
}

void w_DataTabUI_TZP::on_btn_DiagnosticMeasurementsToggle_toggled(bool checked)
{
    ui->frame_DiagnosticMeasurements->setVisible(checked);
}

void w_DataTabUI_TZP::setDiagnosticFramesVisible(bool visible)
{
    ui->frame_DiagnosticMeasurements->setVisible(visible);
    ui->frame_DiagnosticMeasurementButtons->setVisible(visible);
}

void w_DataTabUI_TZP::TZPHeadSerialStatusBarIconClicked()
{
    emit sig_ChangeConfigurationPage(1);
    emit sig_ChangeMainWindowTab(2);
}

// --- tool bar and layout ---

void w_DataTabUI_TZP::on_tabWidget_currentChanged(int)
{
    updateToolbar();
}

void w_DataTabUI_TZP::updateToolbar()
{
    if (!m_toolbar)
        return;
    int buttons = 0;
    switch (ui->tabWidget->currentIndex()) {
    case TAB_LIVE_DATA: buttons = 7; break;
    case TAB_LIVE_RESULTS: buttons = 4; break;
    case TAB_BUFFERED_DATA: buttons = 15; break;
    default: break;
    }
    // Maximise is offered on every tab, except while calibration is shown.
    buttons |= w_VerticalToolbar::MaximiseMinimise;
    if (calibrationShown())
        buttons &= ~w_VerticalToolbar::MaximiseMinimise;
    m_toolbar->setVisibleButtons(buttons);
}

void w_DataTabUI_TZP::sl_LiveDataToolBarButtonPushed(int Buttons)
{
    const int tab = ui->tabWidget->currentIndex();
    // The results tab has no plot, so saving and copying do nothing there.
    Plot* plot = tab == TAB_LIVE_DATA ? m_livePlot : tab == TAB_BUFFERED_DATA ? m_coolingPlot : nullptr;
    switch (Buttons) {
    case w_VerticalToolbar::SaveToFile:
        if (plot) {
            // Named from the current date and time and the plot shown.
            const QString name = "TZP_" + QDateTime::currentDateTime().toString("yyyyMMdd_hhmm")
                                 + (plot == m_livePlot ? "_live.jpg" : "_peltier.jpg");
            savePlotImage(this, plot, name, QSizeF(400, 225));
        }
        break;
    case w_VerticalToolbar::CopyToClipboard:
        if (plot)
            copyPlotToClipboard(this, plot, QSize(800, 450));
        break;
    case w_VerticalToolbar::MaximiseMinimise: toggleValuePanels(); break;
    case w_VerticalToolbar::Download:
        ui->pBar_BufferedDataDownload->setValue(0);
        ui->pBar_BufferedDataDownload->show();
        // The progress bar is reset and shown before the download is queued; requestHandled()
        // hides it again.
        m_instrument->addRequest(REQUEST_TYPE_FAMILY, TZP_REQUEST_READ_COOLING_CURVE, REQUEST_SIGNAL_DATA_TAB, true);
        break;
    default: break;
    }
}

void w_DataTabUI_TZP::toggleValuePanels()
{
    if (!ui->frame_TZPMeasurements->isHidden()) {
        ui->frame_TZPMeasurements->hide();
        ui->frame_DiagnosticMeasurements->hide();
        // The diagnostic buttons stay visible, as the setting says, while the value panels are
        // hidden.
        ui->frame_DiagnosticMeasurementButtons->setVisible(m_showDiagnostics);
        m_toolbar->setButtonState(w_VerticalToolbar::MaximiseMinimise, 1);
    } else {
        ui->frame_TZPMeasurements->show();
        setDiagnosticFramesVisible(m_showDiagnostics);
        m_toolbar->setButtonState(w_VerticalToolbar::MaximiseMinimise, 0);
    }
    adjustPageStack();
    // Fonts are fitted again for the new panel sizes.
    resizeEvent(nullptr);
}

void w_DataTabUI_TZP::adjustPageStack()
{
    if (!ui->frame_TZPMeasurements->isHidden()) {
        ui->stackedWidget->setMaximumHeight(QWIDGETSIZE_MAX);
        ui->stackedWidget->setMinimumHeight(minimumHeight() / 2);
        // After 50 ms the layout has given the stack its height, and the fonts are fitted then.
        QTimer::singleShot(50, this, &w_DataTabUI_TZP::ScreenResizeTimerExpired);
    } else {
        ui->stackedWidget->setMinimumHeight(0);
        // With the panels hidden, the stack shrinks to the least its shown page needs.
        ui->stackedWidget->setMaximumHeight(ui->stackedWidget->minimumSizeHint().height());
    }
}

void w_DataTabUI_TZP::ScreenResizeTimerExpired()
{
    // Retries every 10 ms until the stack has been given a height.
    if (ui->stackedWidget->height() > 0)
        resizeEvent(nullptr);
    else
        QTimer::singleShot(10, this, &w_DataTabUI_TZP::ScreenResizeTimerExpired);
}

void w_DataTabUI_TZP::resizeEvent(QResizeEvent* event)
{
    // Called with nullptr to refit after layout changes; only a real event is passed to QWidget.
    if (event)
        QWidget::resizeEvent(event);
    const int page = ui->stackedWidget->currentIndex();
    if (page == PAGE_DATA) {
        const int width = ui->lblHeading_ChamberTemperature->width();
        // One size, fitted to the chamber temperature heading's width, is applied to every value
        // label so that they stay alike.
        const float size = GetFontPointSizeToFitWidth(ui->lblHeading_ChamberTemperature->font(), width,
                                                      FONT_FIT_SAMPLE_TEXT);
        // A size of 1 or less, NaN or infinity leaves the fonts unchanged.
        if (!(size > 1) || !std::isfinite(size))
            return;
        QFont font = ui->lblHeading_ChamberTemperature->font();
        font.setPointSizeF(double(size));
        QList<QLabel*> labels = ui->frame_TZPMeasurements->findChildren<QLabel*>();
        if (ui->frame_DiagnosticMeasurements->isVisible())
            labels += ui->frame_DiagnosticMeasurements->findChildren<QLabel*>();
        for (QLabel* label : qAsConst(labels))
            label->setFont(font);
    } else if (page == PAGE_CALIBRATION) {
        // The plot takes up to 250 pixels of what the calibration window
        // leaves at its smallest; the calibration table scrolls instead.
        const int calibrationMinimum = m_calibration->minimumSizeHint().height();
        // A height of 900 with a calibration minimum of 700 gives 194 pixels; a height of 1200
        // gives 250.
        const int plotHeight = qBound(0, height() - calibrationMinimum - 6, 250);
        ui->frame_Plot->setMaximumHeight(plotHeight);
        ui->frame_Plot->setMinimumHeight(plotHeight);
    }
}

// --- page actions ---

void w_DataTabUI_TZP::sl_Action(int Action, QString)
{
    switch (Action) {
    case 0: {
        {
            QMutexLocker locker(m_instrument->dataMutex());
            // Action 0 re-reads the diagnostics setting and shows or hides the frames to match.
            m_showDiagnostics = m_readBack && m_readBack->showDiagnostics;
        }
        setDiagnosticFramesVisible(m_showDiagnostics);
        resizeEvent(nullptr);
        resizeEvent(nullptr);
        break;
    }
    case 1: StartCalibration(); break;
    case 2: ui->frame_Plot->hide(); break;
    case 3:
        ui->frame_Plot->show();
        resizeEvent(nullptr);
        break;
    case 4: endCalibration(); break;
    // Action 9 shows the head test page with the plot hidden; action 10 leaves it, queues manual
    // mode and restores the plot and the data page.
    case 9:
        ui->frame_Plot->hide();
        showStackPage(ui->page_AutoTest);
        m_headTest->sl_clearOutput();
        break;
    case 10:
        m_instrument->addRequest(REQUEST_TYPE_FAMILY, TZP_REQUEST_MANUAL_MODE, REQUEST_SIGNAL_DATA_TAB, false);
        ui->frame_Plot->show();
        showStackPage(ui->page_Data);
        break;
    default: break;
    }
}

void w_DataTabUI_TZP::StartCalibration()
{
    QString serial;
    qint32 interval = 0;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        interval = m_readBack ? m_readBack->measurementInterval : -1;
        serial = m_readBack ? m_readBack->headSerialNumber : QString();
    }
    // Only TZP_MANUAL_MODE is accepted; TZP_MANUAL_MODE_SHOWN and a missing read-back
    // configuration (-1) get the prompt.
    if (interval != TZP_MANUAL_MODE) {
        prompt::information(this, "Error entering calibration mode",
                            "Calibration mode can only be started when the instrument is in manual mode.");
        return;
    }
    // The local copy is named by a plain name made from the head's serial; an
    // older copy is resumed or replaced by the download, never removed here.
    const QString localFile = tzpHistoryFilePath(serial);
    {
        QMutexLocker locker(m_instrument->dataMutex());
        if (!localFile.isEmpty()) {
            // The transfer is prepared under the data mutex before the download request is queued.
            m_instrument->fileTransfer.prepareDownload(tzpHistoryCardFileName(serial), localFile);
            m_instrument->fileTransfer.toRepository = false;
        }
        m_readBack->calibrationMode = true;
    }
    if (localFile.isEmpty())
        QMetaObject::invokeMethod(m_calibration, "ImportFile", Qt::QueuedConnection);
    else
        m_instrument->addRequest(REQUEST_TYPE_FILE, FILE_REQUEST_DOWNLOAD, REQUEST_SIGNAL_DATA_TAB, false);
    m_calibration->StartCalibration();
    ui->stackedWidget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    ui->frame_Plot->hide();
    showStackPage(ui->page_Calibration);
    // The stack's minimum becomes the calibration widget's minimum, so its controls are not
    // squeezed.
    ui->stackedWidget->setMinimumSize(m_calibration->minimumSize());
    updateToolbar();
    resizeEvent(nullptr);
}

void w_DataTabUI_TZP::endCalibration()
{
    // The layout is restored before the calibration flags are cleared and manual mode is
    // requested.
    showStackPage(ui->page_Data);
    ui->stackedWidget->setMinimumSize(0, 0);
    ui->frame_Plot->show();
    ui->frame_Plot->setMinimumHeight(0);
    ui->frame_Plot->setMaximumHeight(QWIDGETSIZE_MAX);
    updateToolbar();
    adjustPageStack();
    resizeEvent(nullptr);
    {
        QMutexLocker locker(m_instrument->dataMutex());
        if (m_readBack) {
            m_readBack->calibrationMode = false;
            m_readBack->calibrationLiveMode = false;
        }
    }
    emit sig_Action(6, QString());
    emit sig_ChangeMainWindowTab(2);
    // Leaving calibration returns the instrument to manual mode.
    m_instrument->addRequest(REQUEST_TYPE_FAMILY, TZP_REQUEST_MANUAL_MODE, REQUEST_SIGNAL_NOBODY, false);
}
