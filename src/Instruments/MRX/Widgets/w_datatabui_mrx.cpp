/*
 * Shows the sensor's per-point temperatures in a probe view, the heater power in a status bar
 * item, and the measurement and logging state, and drives live mode. Each slot copies what it
 * needs from the channels or the read-back record under the instrument's data mutex, then updates
 * widgets or emits signals after the lock is released. In live mode the action button arms a
 * countdown, and each timer tick sets startMeasurementFlag on the read-back record until the
 * countdown runs out. When the configuration has loaded, the heater length chooses the probe
 * view's point spacing.
 */
#include "Instruments/MRX/Widgets/w_datatabui_mrx.h"

#include "ui_w_datatabui_mrx.h"

#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Helper/globals.h"
#include "Helper/utility.h"
#include "Instruments/MRX/Comms/mrxconfiguration.h"
#include "Instruments/MRX/Widgets/w_mrxvisualcontrol.h"
#include "Widgets/customstatusbarcontrol.h"

#include <QMutexLocker>
#include <QTimer>

#include <array>
#include <limits>

namespace {
const QString TEMPERATURE_STRIP = QStringLiteral(":/new/Images/Resources/TempColorMap.png");
const QString POINT_STRIP = QStringLiteral(":/new/Images/Resources/MRX_Point_Colors.png");
const QString HEATER_ITEM = QStringLiteral("MRXHeater1");
const QString HEATER_ICON = QStringLiteral(":/new/Images/Resources/Heater_16x16_brown.gif");
const QString LIVE_MODE_TEXT = QStringLiteral("View Live Mode");
const QString NO_DURATION = QStringLiteral("--:--:--");
// One tick per second, and one measurement request per tick while live mode lasts.
constexpr int TIMER_INTERVAL_MS = 1000;
// An 8 cm heater has its points 5 mm apart, every other heater 10 mm.
constexpr int SHORT_SPACING_MM = 5;
constexpr int LONG_SPACING_MM = 10;

// A per-point copy taken under the lock, so that the probe view is fed after the lock is released.
struct PointValues
{
    float upper = 0;
    float lower = 0;
    float side = 0;
    // Only the side channel's valid flag decides whether the point counts as available.
    bool available = false;
};
} // namespace

w_dataTabUI_MRX::w_dataTabUI_MRX(QWidget* parent, c_Instrument* instrument, CustomStatusBarControl* statusBar)
    : QFrame(parent)
    , ui(new Ui::w_dataTabUI_MRX)
    , m_timer(new QTimer(this))
    , m_instrument(instrument)
    , m_readBack(instrument->configurationAs<mrxconfiguration>())
    , m_statusBar(statusBar)
{
    ui->setupUi(this);
    m_timer->setObjectName("timer_LiveMode");
    m_timer->setInterval(TIMER_INTERVAL_MS);
    m_probeView = new w_MrxVisualControl(MRX_POINT_COUNT, TEMPERATURE_STRIP, POINT_STRIP, LOWEST_TEMPERATURE,
                                         HIGHEST_TEMPERATURE, this);
    ui->verticalLayout_MRX->addWidget(m_probeView);
    addHeaterItem();
    emit sig_UpdateInstrumentActionButton(LIVE_MODE_TEXT, true);
    connect(m_timer, &QTimer::timeout, this, &w_dataTabUI_MRX::sl_MRXTimer);
}

w_dataTabUI_MRX::~w_dataTabUI_MRX()
{
    delete ui;
}

// A remote instrument has no status bar.
void w_dataTabUI_MRX::addHeaterItem()
{
    if (!m_statusBar)
        return;
    m_statusBar->lock();
    m_heaterItem = m_statusBar->addItem(HEATER_ITEM, -1, "0.00072 W/cm", false, false);
    m_statusBar->setItemText(m_heaterItem, "0.000 W/cm", QString());
    m_statusBar->setItemIcon(m_heaterItem, HEATER_ICON);
    m_statusBar->unlock();
    emit sig_updateStatusBar();
}

void w_dataTabUI_MRX::requestHandled(bool, int)
{
}

void w_dataTabUI_MRX::sl_InstrumentConnectionStatusChanged(bool)
{
}

// --- live values ---

void w_dataTabUI_MRX::sl_InstrumentChannelDataUpdated()
{
    // Zero-initialised: points beyond a short channel list keep 0 values and show as unavailable.
    std::array<PointValues, MRX_POINT_COUNT> points{};
    QString heaterPower;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        const QList<InstrumentChannel*>& channels = m_instrument->channels;
        for (int point = 0; point < MRX_POINT_COUNT; ++point) {
            const int first = point * MRX_CHANNELS_PER_POINT;
            // Each point needs channels first to first + 2; with 20 channels, point 6 (first 18)
            // stops the loop because 20 >= 20.
            if (first + 2 >= channels.size())
                break;
            points[size_t(point)] = {channels.at(first)->latestValue, channels.at(first + 1)->latestValue,
                                     channels.at(first + 2)->latestValue, channels.at(first + 2)->latestValueValid};
        }
        if (m_readBack) {
            // Example: results of 12000 and 500 give 12 x 0.5 = 6 W; over an 8 cm heater that is
            // "0.750 W/cm", and a length of 0 gives "-- W/cm".
            const double watts = (m_readBack->resultValues[3] / 1000) * (m_readBack->resultValues[2] / 1000);
            heaterPower = mrxHeaterPowerText(watts / double(m_readBack->heaterLength));
        }
    }
    for (int point = 0; point < MRX_POINT_COUNT; ++point) {
        const PointValues& p = points[size_t(point)];
        m_probeView->SetData(point, p.upper, p.lower, p.side, p.available);
    }
    // There is no item without a status bar, and no text without a read-back record.
    if (m_statusBar && m_heaterItem && !heaterPower.isEmpty())
        m_statusBar->setItemText(m_heaterItem, heaterPower, QString());
    emit sig_updateStatusBar();
}

// --- measurement state ---

void w_dataTabUI_MRX::sl_InstrumentGeneralDataUpdated()
{
    MeasurementStatus status;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        if (!m_readBack)
            return;
        status = measurementStatus(m_readBack->statusWords[0], m_readBack->nextMeasurementStart,
                                   m_readBack->loggingCountdown, m_instrument->information.instrumentClock);
    }
    emit sig_UpdateInstrumentActionButton(LIVE_MODE_TEXT, true);
    emit sig_updateMeasurementStatus(status.progress, status.progressColour, status.measurement,
                                     status.measurementColour);
}

w_dataTabUI_MRX::MeasurementStatus w_dataTabUI_MRX::measurementStatus(qint32 statusWord, qint32 nextMeasurementStart,
                                                                      qint32 loggingCountdown, const QDateTime& clock)
{
    MeasurementStatus status;
    // Measuring alone means initialising, and both bits mean running; running without measuring
    // falls through to the idle or next-start text.
    const bool measuring = statusWord & MRX_STATUS_MEASURING;
    const bool running = statusWord & MRX_STATUS_RUNNING;
    status.progressColour = STATUS_COLOUR_STOPPED;
    if (measuring && !running) {
        status.progress = "Initialising measurement";
        status.progressColour = STATUS_COLOUR_INITIALISING;
    } else if (measuring && running) {
        status.progress = "Measurement Running";
        status.progressColour = STATUS_COLOUR_RUNNING;
    } else if (nextMeasurementStart == MRX_IDLE) {
        status.progress = "Idle";
    } else {
        // The start is a time of the instrument's day; one that has passed
        // (or an unknown clock) has no duration to show.
        const QDateTime start = QDateTime(clock.date(), QTime(0, 0), clock.timeSpec())
                                    .addSecs(nextMeasurementStart & MRX_SECONDS_MASK);
        const qint64 seconds = clock.isValid() ? clock.secsTo(start) : -1;
        status.progress = "Next measurement starts in: " + durationText(seconds);
    }

    // A negative countdown (top bit set) is checked before the low-power flag.
    if (loggingCountdown < 0) {
        status.measurement = "Logging Disabled";
        status.measurementColour = STATUS_COLOUR_MANUAL_MODE;
    } else if (loggingCountdown & MRX_COUNTDOWN_LOW_POWER) {
        status.measurement = "Low Power";
        status.measurementColour = STATUS_COLOUR_MANUAL_MODE;
    } else {
        // Example: 0x40000E10 shows "01:00:00" (3600 s) in the suspended colour.
        status.measurement = durationText(loggingCountdown & MRX_SECONDS_MASK);
        status.measurementColour =
            (loggingCountdown & MRX_COUNTDOWN_SUSPENDED) ? STATUS_COLOUR_SUSPENDED : STATUS_COLOUR_MEASURING;
    }
    return status;
}

QString w_dataTabUI_MRX::durationText(qint64 seconds)
{
    // Negative values or values beyond what quint32 holds cannot be converted, so they show the
    // placeholder.
    if (seconds < 0 || seconds > qint64(std::numeric_limits<quint32>::max()))
        return NO_DURATION;
    int hours = 0;
    int minutes = 0;
    int secs = 0;
    GetTimeFromSeconds(quint32(seconds), &hours, &minutes, &secs);
    return GetZeroPaddedString(quint32(hours), 2) + ":" + GetZeroPaddedString(quint32(minutes), 2) + ":"
           + GetZeroPaddedString(quint32(secs), 2);
}

// --- live mode ---

void w_dataTabUI_MRX::sl_InstrumentActionButtonPressed()
{
    // Pressing again re-arms the full countdown without starting a second timer.
    m_liveModeCountdown = LIVE_MODE_TICKS;
    if (!m_timer->isActive())
        m_timer->start();
}

void w_dataTabUI_MRX::sl_MRXTimer()
{
    // The timer stops itself on the first tick after the countdown reaches 0.
    if (m_liveModeCountdown <= 0) {
        m_timer->stop();
        return;
    }
    {
        QMutexLocker locker(m_instrument->dataMutex());
        if (m_readBack)
            m_readBack->startMeasurementFlag = 1;
    }
    --m_liveModeCountdown;
}

// --- connection ---

void w_dataTabUI_MRX::sl_configurationLoaded()
{
    float heaterLength = 0;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        if (!m_readBack)
            return;
        heaterLength = m_readBack->heaterLength;
    }
    // Only an 8 cm heater gets 5 mm spacing; any other length, including 0 before a read-back,
    // gets 10 mm.
    m_probeView->setProbeSpacing(IsFloatEqual(heaterLength, MRX_LONG_HEATER_CM) ? SHORT_SPACING_MM : LONG_SPACING_MM);
}

void w_dataTabUI_MRX::sl_connectionClosing()
{
    emit sig_connectionClose(true, QString());
}
