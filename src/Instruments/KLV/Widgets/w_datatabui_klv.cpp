/*
 * Shows a sap flow meter's live thermistor temperatures, its measurement status and its results,
 * and runs its production tests. Each slot reads the instrument's channels and configuration under
 * the instrument's data lock, then sets labels, the plot, the table and the window's signals after
 * releasing it. Temperature updates set m_newChannelData and arm a single-shot timer;
 * realtimeDataSlot then appends the values, drops those older than the live window and rescales
 * the axes. General updates work out the status from the read-back status word, starting or
 * stopping the live plot. The first idle status after a measurement queues a results read, and a
 * successful read appends one table row.
 */
#include "Instruments/KLV/Widgets/w_datatabui_klv.h"

#include "ui_w_datatabui_klv.h"

#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Communications/requestobject.h"
#include "Helper/globals.h"
#include "Helper/utility.h"
#include "Instruments/KLV/Comms/chklv.h"
#include "Instruments/KLV/Comms/klvconfiguration.h"
#include "Widgets/cdateplotscaledraw.h"
#include "Widgets/instrumentpagehelpers.h"
#include "Widgets/measurementstatustext.h"
#include "Widgets/plot.h"
#include "Widgets/plotcurve.h"
#include "Widgets/plotdocumentwriter.h"
#include "Widgets/w_verticaltoolbar.h"

#include <QDateTime>
#include <QLabel>
#include <QMutexLocker>
#include <QTimer>
#include <qwt_date.h>
#include <qwt_plot_canvas.h>

#include <cmath>

namespace {
// Shortest gap, in milliseconds, between two plot updates; times here are QwtDate values in
// milliseconds since the epoch.
constexpr double MIN_PLOT_UPDATE_MS = 100;
// 125 s gives 125000 ms: the x axis spans this much, and older samples are dropped.
constexpr double LIVE_WINDOW_MS = w_DataTabUI_KLV::LIVE_WINDOW_S * 1000;
// The Live Data tab shows these buttons; every other tab shows only MaximiseMinimise.
constexpr int LIVE_TOOLS = w_VerticalToolbar::SaveToFile | w_VerticalToolbar::CopyToClipboard
                           | w_VerticalToolbar::MaximiseMinimise;
const QString START_MEASUREMENT = QStringLiteral("Start Measurement");

struct LiveCurve
{
    const char* title;
    Qt::GlobalColor colour;
};
// Curve i is created in this order and is curve(i) for channel i, so the order must follow the
// channel numbers 0 to 3.
const LiveCurve LIVE_CURVES[] = {{"Thermistor Downstream, Outer", Qt::blue},
                                 {"Thermistor Downstream, Inner", Qt::red},
                                 {"Thermistor Upstream, Outer", Qt::green},
                                 {"Thermistor Upstream, Inner", Qt::gray}};

// The results table's columns after "Time", with the channel each shows.
const QList<QPair<QString, int>> RESULT_COLUMNS = {
    {"Heat Pulse Velocity (0)", KLV_CHANNEL_HEAT_PULSE_VELOCITY_OUTER},
    {"Heat Pulse Velocity (I)", KLV_CHANNEL_HEAT_PULSE_VELOCITY_INNER},
    {"Sap Velocity (0)", KLV_CHANNEL_SAP_VELOCITY_OUTER},
    {"Sap Velocity (I)", KLV_CHANNEL_SAP_VELOCITY_INNER},
    {"Sap Flow kg (0)", KLV_CHANNEL_SAP_FLOW_OUTER},
    {"Sap Flow kg (I)", KLV_CHANNEL_SAP_FLOW_INNER},
    {"Max TdOut", KLV_CHANNEL_MAX_DOWNSTREAM_OUTER},
    {"Max TdIn", KLV_CHANNEL_MAX_DOWNSTREAM_INNER},
    {"Max TuOut", KLV_CHANNEL_MAX_UPSTREAM_OUTER},
    {"Max TuIn", KLV_CHANNEL_MAX_UPSTREAM_INNER},
    {"Av Rise (0)", KLV_CHANNEL_AVERAGE_RISE_OUTER},
    {"Av Rise (I)", KLV_CHANNEL_AVERAGE_RISE_INNER},
    {"Ratio (O)", KLV_CHANNEL_RATIO_OUTER},
    {"Ratio (I)", KLV_CHANNEL_RATIO_INNER}};

// What a measurement in progress is doing, first match wins.
struct Stage
{
    quint32 bit;
    const char* text;
    const QString* colour; // nullptr: the colour of a running measurement
};
// Order sets priority: with both the pulsing and the taking-ratio bits set, the progress reads
// "Pulsing" in the pulsing colour.
const Stage MEASUREMENT_STAGES[] = {{KLV_STATUS_PULSING, "Pulsing", &STATUS_COLOUR_PULSING},
                                    {KLV_STATUS_INITIALISING_ADC, "Initialising ADC", &STATUS_COLOUR_INITIALISING},
                                    {KLV_STATUS_NEEDLE_TEMPERATURES, "Taking Needle Temperatures", nullptr},
                                    {KLV_STATUS_INITIAL_READING, "Taking initial reading", nullptr},
                                    {KLV_STATUS_SIXTY_SECOND_WAIT, "60 second wait", nullptr},
                                    {KLV_STATUS_TAKING_RATIO, "Taking Ratio", nullptr},
                                    {KLV_STATUS_UPDATING_RESULTS, "Updating Results", nullptr},
                                    {KLV_STATUS_WAITING_FOR_SD_CARD, "Waiting to write to SD card", nullptr},
                                    {KLV_STATUS_SAVING_DATA_FILE, "Saving Data File", nullptr}};

// A missing channel or one without a valid value shows "--"; otherwise the value shows three
// decimals. Callers hold the data lock.
QString temperatureText(const InstrumentChannel* channel)
{
    if (!channel || !channel->latestValueValid)
        return QStringLiteral("--");
    return GetLocaleStringFromDouble(double(channel->latestValue), 3) + " deg.C";
}
} // namespace

// m_readBack and m_edited may be null, and the methods that use them check first.
w_DataTabUI_KLV::w_DataTabUI_KLV(QWidget* parent, c_Instrument* instrument, CustomStatusBarControl* statusBar)
    : QFrame(parent)
    , ui(new Ui::w_DataTabUI_KLV)
    , m_instrument(instrument)
    , m_readBack(instrument->configurationAs<KLVConfiguration>())
    , m_edited(instrument->editedConfigurationAs<KLVConfiguration>())
    , m_statusBar(statusBar)
{
    ui->setupUi(this);
    m_livePlot = new Plot(this, false, true, true);
    ui->PlotFrameLayout->addWidget(m_livePlot);
    bool administrator = false;
    {
        // With the status word cleared, the first status worked out reads as not measuring until a
        // reply sets new flags.
        QMutexLocker locker(m_instrument->dataMutex());
        if (m_readBack)
            m_readBack->statusFlags = 0;
        administrator = m_instrument->connection && m_instrument->connection->administrator;
    }
    setupLivePlot();
    setupResultsTable();
    m_toolbar = new w_VerticalToolbar(this, LIVE_TOOLS);
    connect(m_toolbar, &w_VerticalToolbar::ButtonPushed, this, &w_DataTabUI_KLV::sl_LiveDataToolBarButtonPushed);
    ui->verticalLayout_LiveDataButtons->addWidget(m_toolbar);
    // Only administrators see the tests; whether they are enabled depends on the firmware, checked
    // on connection.
    ui->frame_ProductionTesting->setVisible(administrator);
    ui->tabWidget->setCurrentWidget(ui->tab_LiveData);
    m_toolbar->setVisibleButtons(LIVE_TOOLS);
}

w_DataTabUI_KLV::~w_DataTabUI_KLV()
{
    delete ui;
}

void w_DataTabUI_KLV::setupLivePlot()
{
    // The scale draw may be absent, and then the date format is left as it is.
    if (cDatePlotScaleDraw* draw = m_livePlot->xBottomScaleDraw())
        draw->setDateFormat("hh:mm:ss");
    m_livePlot->canvas()->setContentsMargins(1, 1, 20, 1);
    m_livePlot->setCanvasPaintAttribute(QwtPlotCanvas::BackingStore, false);
    m_livePlot->setCanvasPaintAttribute(QwtPlotCanvas::HackStyledBackground, true);
    m_livePlot->setCanvasPaintAttribute(QwtPlotCanvas::ImmediatePaint, false);
    for (const LiveCurve& live : LIVE_CURVES)
        m_livePlot->addCurve(live.title)->setPen(QPen(live.colour));
    // Starting range until values widen it in realtimeDataSlot.
    m_livePlot->setYAxisScale(10, 40);
    m_livePlot->setLegendAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Its axes as they are until the first values arrive.
    m_livePlot->replot();
    // The plot is drawn when values arrived, at most once per
    // MIN_PLOT_UPDATE_MS: between values the window does nothing.
    m_refreshTimer = new QTimer(this);
    // Each start gives one redraw; scheduleLiveRedraw arms it again when the next values arrive.
    m_refreshTimer->setSingleShot(true);
    connect(m_refreshTimer, &QTimer::timeout, this, &w_DataTabUI_KLV::realtimeDataSlot);
    // The plot runs from construction, so values are drawn before the first status arrives;
    // idleStatus may stop it.
    m_livePlotRunning = true;
}

bool w_DataTabUI_KLV::isLivePlotRunning() const
{
    return m_livePlotRunning;
}

// --- live values ---

void w_DataTabUI_KLV::sl_InstrumentChannelDataUpdated()
{
    // Label i shows channel i, matching the loop below.
    QLabel* const labels[] = {ui->lblTDOUT, ui->lblTDIN, ui->lblTUOUT, ui->lblTUIN};
    QStringList texts;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        for (int channel = KLV_CHANNEL_DOWNSTREAM_OUTER; channel <= KLV_CHANNEL_UPSTREAM_INNER; ++channel)
            texts << temperatureText(m_instrument->channels.value(channel));
        // Set under the lock; realtimeDataSlot clears it when it takes the values.
        m_newChannelData = true;
    }
    for (int i = 0; i < 4; ++i)
        labels[i]->setText(texts.at(i));
    scheduleLiveRedraw();
}

void w_DataTabUI_KLV::scheduleLiveRedraw()
{
    // A pending redraw reads the channels when it fires, so it already covers these values.
    if (!m_livePlotRunning || m_refreshTimer->isActive())
        return;
    // Just over the shortest interval, so that the redraw takes the values.
    const double sinceLast = QwtDate::toDouble(QDateTime::currentDateTime()) - m_lastPlotUpdate;
    // Delay is 101 ms minus the time since the last update, held between 0 and 101: 30 ms since
    // gives 71 ms, and 500 ms since or no update yet gives 0. The extra millisecond makes the
    // strict check in realtimeDataSlot pass.
    m_refreshTimer->start(int(qBound(0.0, MIN_PLOT_UPDATE_MS + 1 - sinceLast, MIN_PLOT_UPDATE_MS + 1)));
}

void w_DataTabUI_KLV::realtimeDataSlot()
{
    const double now = QwtDate::toDouble(QDateTime::currentDateTime());
    // Without new values nothing happens, not even scrolling the x axis.
    if (!m_newChannelData)
        return;
    // Too soon after the last update the values are left for later, but the x axis still scrolls.
    if (now - m_lastPlotUpdate > MIN_PLOT_UPDATE_MS) {
        m_newChannelData = false;
        // The range starts from the current axis, so it only widens. With 10 to 40, a value of
        // 39.95 is within 0.1 of the top and moves it to 40.25.
        double lo = m_livePlot->yAxisLowerBound();
        double hi = m_livePlot->yAxisUpperBound();
        {
            QMutexLocker locker(m_instrument->dataMutex());
            for (int channel = 0; channel < 4; ++channel) {
                const InstrumentChannel* c = m_instrument->channels.value(channel);
                // A channel without a valid value gets no point, so the four curves may hold
                // different numbers of samples.
                if (!c || !c->latestValueValid)
                    continue;
                const double value = double(c->latestValue);
                m_times[size_t(channel)].append(now);
                m_values[size_t(channel)].append(value);
                // Only channel 0 resets the range: a value of 22.0 gives 21.7 to 22.3, and the
                // other channels widen it from there.
                if (channel == 0 && m_resetYRange) {
                    m_resetYRange = false;
                    m_yRangeInitialised = true;
                    lo = hi = value;
                }
                if (value <= lo + 0.1)
                    lo = value - 0.3;
                if (value >= hi - 0.1)
                    hi = value + 0.3;
            }
        }
        for (size_t channel = 0; channel < 4; ++channel) {
            QVector<double>& times = m_times[channel];
            QVector<double>& values = m_values[channel];
            int old = 0;
            // Times are appended in rising order, so the dropped samples are a prefix; removing
            // the same count from values keeps times and values paired.
            while (old < times.size() && times.at(old) < now - LIVE_WINDOW_MS)
                ++old;
            times.remove(0, old);
            values.remove(0, old);
            // Raw samples are not copied by Qwt, so the curve is pointed at the vectors again
            // after each change that may move their data.
            m_livePlot->curve(int(channel))->setRawSamples(times.constData(), values.constData(), times.size());
        }
        // A range reaching -10 or below, or 100 or above, leaves the y axis as it was.
        if (lo > -10 && hi < 100)
            m_livePlot->setYAxisScale(lo, hi);
        // Changes only when values were taken, so the 100 ms spacing counts from the last real
        // update.
        m_lastPlotUpdate = now;
    }
    m_livePlot->setXAxisScale(now - LIVE_WINDOW_MS, now);
    m_livePlot->replot();
}

// Curves are pointed at the emptied vectors with zero samples before the replot, and the zoom base
// is reset.
void w_DataTabUI_KLV::clearLivePlot()
{
    for (size_t channel = 0; channel < 4; ++channel) {
        m_times[channel].clear();
        m_values[channel].clear();
        m_livePlot->curve(int(channel))->setRawSamples(m_times[channel].constData(), m_values[channel].constData(), 0);
    }
    m_livePlot->replotAndSetZoomBase();
}

// Starting twice is harmless. The data from before the stop is cleared, and values that came in
// while stopped are scheduled at once.
void w_DataTabUI_KLV::startLivePlot()
{
    if (m_livePlotRunning)
        return;
    clearLivePlot();
    m_livePlotRunning = true;
    if (m_newChannelData)
        scheduleLiveRedraw();
}

// Values still reach the labels while stopped; the plot keeps its samples until the next start
// clears them.
void w_DataTabUI_KLV::stopLivePlot()
{
    m_livePlotRunning = false;
    m_refreshTimer->stop();
}

// --- measurement status ---

void w_DataTabUI_KLV::sl_InstrumentGeneralDataUpdated()
{
    const MeasurementStatus status = measurementStatus();
    // The queue has a lock of its own, never taken with the data lock.
    if (status.measurementEnded)
        m_instrument->addRequest(REQUEST_TYPE_FAMILY, KLV_REQUEST_READ_RESULTS, REQUEST_SIGNAL_DATA_TAB, false);
    // Signals go out after measurementStatus has released the data lock.
    emit sig_UpdateInstrumentActionButton(START_MEASUREMENT, status.actionEnabled);
    emit sig_updateMeasurementStatus(status.progress, status.progressColour, status.measurement,
                                     status.measurementColour);
}

// With no read-back record the defaults go out: empty texts and the action button enabled.
w_DataTabUI_KLV::MeasurementStatus w_DataTabUI_KLV::measurementStatus()
{
    MeasurementStatus status;
    QMutexLocker locker(m_instrument->dataMutex());
    if (!m_readBack)
        return status;
    const quint32 flags = quint32(m_readBack->statusFlags);
    const bool lowPower = flags & KLV_STATUS_LOW_POWER;
    if (lowPower) {
        status.measurement = "Low Power Mode";
        status.progressColour = STATUS_COLOUR_LOW_POWER_MODE;
    }
    if (flags & KLV_STATUS_MEASURING) {
        measuringStatus(flags, &status);
        return status;
    }
    idleStatus(flags, lowPower, &status);
    // True only on the first idle status after a measuring one: measuring, measuring, idle gives
    // ended on the third only.
    status.measurementEnded = m_wasMeasuring;
    m_wasMeasuring = false;
    if (m_edited)
        m_edited->measurementInProgress = false;
    return status;
}

// Disables the action button and starts the live plot; the first set stage bit in
// MEASUREMENT_STAGES sets the progress text.
void w_DataTabUI_KLV::measuringStatus(quint32 flags, MeasurementStatus* status)
{
    m_wasMeasuring = true;
    if (m_edited)
        m_edited->measurementInProgress = true;
    status->actionEnabled = false;
    status->progressColour = STATUS_COLOUR_RUNNING;
    status->measurement = "Measurement In Progress";
    status->measurementColour = STATUS_COLOUR_MEASURING;
    startLivePlot();
    for (const Stage& stage : MEASUREMENT_STAGES) {
        if (!(flags & stage.bit))
            continue;
        status->progress = stage.text;
        if (stage.colour)
            status->progressColour = *stage.colour;
        // The initial reading sets the y range from the first value.
        if (stage.bit == KLV_STATUS_INITIAL_READING && !m_yRangeInitialised)
            m_resetYRange = true;
        break;
    }
}

// Its caller holds the data lock and has checked m_readBack. The action button stays enabled only
// in manual mode without low power.
void w_DataTabUI_KLV::idleStatus(quint32 flags, bool lowPower, MeasurementStatus* status)
{
    if (lowPower) {
        status->measurement = "Low Power Mode";
        status->measurementColour = STATUS_COLOUR_LOW_POWER;
        status->actionEnabled = false;
    } else if (m_readBack->measurementMode != 0) {
        m_manualMode = false;
        status->actionEnabled = false;
        // Counts down to the next measurement unless suspended; a negative countdown or suspend
        // time shows as 0.
        if (m_readBack->suspendUntil == KLV_NOT_SUSPENDED) {
            status->measurement = measurementCountdownText(quint32(qMax(0, m_readBack->nextMeasurementCountdown)));
            status->measurementColour = STATUS_COLOUR_MEASURING;
        } else {
            status->measurement = suspendedUntilText(quint32(qMax(0, m_readBack->suspendUntil)));
            status->measurementColour = STATUS_COLOUR_SUSPENDED;
        }
    } else {
        status->measurement = "Manual Mode";
        status->measurementColour = STATUS_COLOUR_MANUAL_MODE;
        m_manualMode = true;
    }
    // First match wins: initialising the ADC starts the plot, low power and stopped stop it, and
    // pulsing or needle temperatures leave it as it is.
    if (flags & KLV_STATUS_INITIALISING_ADC) {
        status->progress = "Initialising ADC";
        status->progressColour = STATUS_COLOUR_INITIALISING;
        startLivePlot();
    } else if (flags & KLV_STATUS_PULSING) {
        status->progress = "Pulsing";
        status->progressColour = STATUS_COLOUR_PULSING;
    } else if (lowPower) {
        status->progress = "Low Power Mode";
        status->progressColour = STATUS_COLOUR_LOW_POWER_MODE;
        stopLivePlot();
    } else if (flags & KLV_STATUS_NEEDLE_TEMPERATURES) {
        status->progress = "Taking Needle Temperatures";
        status->progressColour = STATUS_COLOUR_RUNNING;
    } else {
        status->progress = "Measurement Stopped";
        status->progressColour = STATUS_COLOUR_STOPPED;
        // Clearing both flags lets the next measurement's initial reading set the y range anew.
        m_resetYRange = false;
        m_yRangeInitialised = false;
        stopLivePlot();
    }
}

// --- requests ---

void w_DataTabUI_KLV::requestHandled(bool OK, int Request)
{
    // A results row is added only on success; the test frame is enabled again whether a test
    // succeeded or failed.
    switch (Request) {
    case KLV_REQUEST_READ_RESULTS:
        if (OK)
            appendResultsRow();
        break;
    case KLV_REQUEST_THERMISTOR_TEST:
    case KLV_REQUEST_PULSE_TEST:
    case KLV_REQUEST_SD_CARD_TEST: ui->frame_ProductionTesting->setEnabled(true); break;
    default: break;
    }
}

// A press while requests are queued does nothing.
void w_DataTabUI_KLV::sl_InstrumentActionButtonPressed()
{
    if (m_instrument->isRequestQueueEmpty())
        m_instrument->addRequest(REQUEST_TYPE_FAMILY, KLV_REQUEST_START_MEASUREMENT, REQUEST_SIGNAL_NOBODY, false);
}

void w_DataTabUI_KLV::sl_InstrumentConnectionStatusChanged(bool connected)
{
    // A disconnect changes nothing here; on connection the tests are enabled from firmware 179 on.
    if (!connected)
        return;
    int firmware = 0;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        firmware = m_instrument->information.comFirmwareNumber;
    }
    ui->frame_ProductionTesting->setEnabled(firmware >= KLV_PRODUCTION_TEST_FIRMWARE);
}

// Ignored while requests are queued; the frame stays disabled until requestHandled gets this
// request back.
void w_DataTabUI_KLV::startProductionTest(int request)
{
    if (!m_instrument->isRequestQueueEmpty())
        return;
    ui->frame_ProductionTesting->setEnabled(false);
    m_instrument->addRequest(REQUEST_TYPE_FAMILY, request, REQUEST_SIGNAL_DATA_TAB, false);
}

void w_DataTabUI_KLV::on_button_ThermistorTest_clicked()
{
    startProductionTest(KLV_REQUEST_THERMISTOR_TEST);
}

void w_DataTabUI_KLV::on_button_PulseTest_clicked()
{
    startProductionTest(KLV_REQUEST_PULSE_TEST);
}

void w_DataTabUI_KLV::on_button_SDCardTest_clicked()
{
    startProductionTest(KLV_REQUEST_SD_CARD_TEST);
}

void w_DataTabUI_KLV::sl_connectionClosing()
{
    // m_manualMode comes from the last idle status worked out.
    if (m_manualMode)
        emit sig_connectionClose(false, MANUAL_MODE_WARNING);
    else
        emit sig_connectionClose(true, QString());
}

// --- results table ---

void w_DataTabUI_KLV::setupResultsTable()
{
    // Headers are "Time" then RESULT_COLUMNS in order; setResultCell finds cells by this text, so
    // the names must match.
    m_resultHeaders = QStringList{"Time"};
    for (const auto& column : RESULT_COLUMNS)
        m_resultHeaders << column.first;
    setUpResultsTable(ui->tableWidget, m_resultHeaders);
}

void w_DataTabUI_KLV::setResultCell(int row, const QString& column, const QString& text)
{
    // An unknown header leaves that cell empty.
    const int index = m_resultHeaders.indexOf(column);
    if (index >= 0)
        ui->tableWidget->setItem(row, index, new QTableWidgetItem(text));
}

// A cell shows a value only when the instrument reported one; a channel it
// marked not valid would otherwise show an older measurement's value.
void w_DataTabUI_KLV::appendResultsRow()
{
    // Values are formatted with two decimals under the lock; the row is added after releasing it.
    // Its time is the computer's clock when the reply was handled.
    QStringList texts;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        for (const auto& column : RESULT_COLUMNS) {
            const InstrumentChannel* c = m_instrument->channels.value(column.second);
            texts << (c && c->latestValueValid ? GetLocaleStringFromDouble(double(c->latestValue), 2)
                                               : QStringLiteral("--"));
        }
    }
    QTableWidget* table = ui->tableWidget;
    const int row = table->rowCount();
    table->insertRow(row);
    setResultCell(row, "Time", QDateTime::currentDateTime().toString("yyyy/MM/dd hh:mm"));
    for (int i = 0; i < RESULT_COLUMNS.size(); ++i)
        setResultCell(row, RESULT_COLUMNS.at(i).first, texts.at(i));
}

// --- tool bar and layout ---

void w_DataTabUI_KLV::sl_LiveDataToolBarButtonPushed(int button)
{
    // Saving and copying act only on the Live Data tab; maximising works on any tab.
    const bool liveTab = ui->tabWidget->currentWidget() == ui->tab_LiveData;
    switch (button) {
    case w_VerticalToolbar::SaveToFile:
        if (liveTab) {
            savePlotImage(this, m_livePlot,
                          "KLV_" + QDateTime::currentDateTime().toString("yyyyMMdd_hhmm") + "_live.jpg",
                          QSizeF(400, 225));
        }
        break;
    case w_VerticalToolbar::CopyToClipboard:
        if (liveTab)
            copyPlotToClipboard(this, m_livePlot, QSize(800, 450));
        break;
    case w_VerticalToolbar::MaximiseMinimise: toggleMaximise(); break;
    default: break;
    }
}

void w_DataTabUI_KLV::toggleMaximise()
{
    // A visible measurements frame is hidden and a hidden one shown; the button state is 1 while
    // hidden.
    const bool hide = !ui->frame_ProbeMeasurements->isHidden();
    ui->frame_ProbeMeasurements->setHidden(hide);
    m_toolbar->setButtonState(w_VerticalToolbar::MaximiseMinimise, hide ? 1 : 0);
    fitFonts();
}

void w_DataTabUI_KLV::on_tabWidget_currentChanged(int)
{
    // m_toolbar is null until the constructor creates it, so an earlier tab change skips the
    // toolbar.
    if (m_toolbar)
        m_toolbar->setVisibleButtons(ui->tabWidget->currentWidget() == ui->tab_LiveData
                                         ? LIVE_TOOLS
                                         : int(w_VerticalToolbar::MaximiseMinimise));
}

void w_DataTabUI_KLV::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    fitFonts();
    // Again once the layout has given the labels their new widths.
    QTimer::singleShot(0, this, &w_DataTabUI_KLV::fitFonts);
}

void w_DataTabUI_KLV::fitFonts()
{
    const QFont base = ui->lblProbeHeading->font();
    // One size, fitted to the heading's width, is given to every label in the measurements frame.
    // A size of 1 or less, or one that is not finite, leaves the fonts as they are.
    const float size = GetFontPointSizeToFitWidth(base, ui->lblProbeHeading->width(), FONT_FIT_SAMPLE_TEXT);
    if (!(size > 1) || !std::isfinite(size))
        return;
    QFont font = base;
    font.setPointSizeF(double(size));
    for (QLabel* label : ui->frame_ProbeMeasurements->findChildren<QLabel*>())
        label->setFont(font);
}
