/*
 * Shared base for the live-data tabs. It turns the logger's status flags and next-measurement word
 * into the texts and colours the window shows, and sends them out through its signals. It also
 * builds and fills the channel tiles, and refits the tiles' value font once resizing has settled.
 * liveStatus only computes a result; announceStatus then shows either that result or a fixed
 * paused display while configuration mode runs. Subclasses fill m_tiles, and the font fitting
 * reads it.
 */
#include "Instruments/SDI12Logger/Widgets/sdi12livetab.h"

#include "Communications/deviceidmodel.h"
#include "Communications/instrumentchannel.h"
#include "Helper/globals.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerconfiguration.h"
#include "Instruments/SDI12Logger/Widgets/w_datatabui_sdi12logger.h"
#include "Widgets/wchannel.h"

namespace {

const QString DISABLED_TEXT = QStringLiteral("Disabled");
const QString NOT_MEASURED_TEXT = QStringLiteral("--");
const QString CONFIGURATION_MODE_ACTION =
    QStringLiteral("Start:::Manual measurements cannot be run while configuration mode is enabled");
constexpr int RESIZE_TICK_MS = 50;
// With the countdown set to 2, the timer ticks twice to reach 0 and refits on the third tick. A
// running timer is not restarted, so the refit lands 100 to 150 ms after the last resize.
constexpr int RESIZE_TICKS = 2;

} // namespace

Sdi12LiveTab::Sdi12LiveTab(QWidget* parent) : QFrame(parent)
{
    m_resizeTimer.setInterval(RESIZE_TICK_MS);
    connect(&m_resizeTimer, &QTimer::timeout, this, &Sdi12LiveTab::ResizeTimerExpired);
}

// The next-measurement text is chosen in order: low power first, then always-on, then a tomorrow
// time, then the plain hh:mm:ss time. A negative word formats as "Disabled" with neither flag set,
// so it reaches the last branch and shows "Disabled" in the measuring colour.
Sdi12LiveTab::LiveStatus Sdi12LiveTab::liveStatus(quint32 statusFlags, qint32 nextMeasurementWord, bool alwaysOn)
{
    LiveStatus status;
    bool tomorrow = false;
    const QString time =
        w_datatabui_SDI12Logger::formatNextMeasurementTime(nextMeasurementWord, &tomorrow, &status.lowPower);
    if (status.lowPower) {
        status.next = QStringLiteral("Low Power");
        status.nextColour = STATUS_COLOUR_LOW_POWER;
    } else if (alwaysOn) {
        status.next = QStringLiteral("Running");
        status.nextColour = STATUS_COLOUR_RUNNING;
    } else if (tomorrow) {
        status.next = QStringLiteral("Tomorrow, at: ") + time;
        status.nextColour = STATUS_COLOUR_SUSPENDED;
    } else {
        status.next = time;
        status.nextColour = STATUS_COLOUR_MEASURING;
    }
    const bool started = statusFlags & quint32(SDI12_STATUS_MEASUREMENT_STARTED);
    const bool running = statusFlags & quint32(SDI12_STATUS_MEASUREMENT_RUNNING);
    // Started but not yet running means the measurement is still being set up. Started and running
    // shows it running. Running without started falls through to Idle.
    status.initialising = started && !running;
    if (status.initialising) {
        status.state = QStringLiteral("Initialising Measurement");
        status.stateColour = STATUS_COLOUR_INITIALISING;
    } else if (started) {
        status.state = QStringLiteral("Measurement Running");
        status.stateColour = STATUS_COLOUR_RUNNING;
    } else {
        status.state = QStringLiteral("Idle");
        status.stateColour = STATUS_COLOUR_STOPPED;
    }
    return status;
}

void Sdi12LiveTab::announceStatus(const LiveStatus& status, bool configurationMode)
{
    // In configuration mode the computed status is ignored. The action button is disabled, and its
    // text carries the reason after the ":::" separator. Both status fields show Paused.
    if (configurationMode) {
        emit sig_UpdateInstrumentActionButton(CONFIGURATION_MODE_ACTION, false);
        emit sig_updateMeasurementStatus(QStringLiteral("Config Mode Running"), STATUS_COLOUR_PAUSED,
                                         QStringLiteral("Paused"), STATUS_COLOUR_PAUSED);
    } else {
        emit sig_UpdateInstrumentActionButton(QStringLiteral("Start"), true);
        emit sig_updateMeasurementStatus(status.state, status.stateColour, status.next, status.nextColour);
    }
}

// --- tiles ---

wChannel* Sdi12LiveTab::newChannelTile(QWidget* parent, const InstrumentChannel& channel,
                                       const deviceIDModel& table, bool showInterval)
{
    // The tile starts invalid, so it shows no reading until showTileReading sets one. It is
    // created hidden; arrangeTiles shows it once it has a place in the grid.
    auto* tile = new wChannel(parent);
    tile->channelName = channel.name;
    tile->SetColor(table.categoryColour(channel.type));
    tile->SetIcon(table.categoryIcon(channel.type));
    tile->unit = channel.unit;
    tile->secondUnit = channel.rawunit;
    tile->isValid = false;
    tile->showInterval = showInterval;
    tile->isDual = false;
    tile->holdLastValue = true;
    tile->UpdateDisplay();
    tile->hide();
    return tile;
}

void Sdi12LiveTab::showTileReading(wChannel* tile, const InstrumentChannel& channel)
{
    // Only the fields are set here; the caller then calls UpdateDisplay.
    tile->value = double(channel.latestValue);
    tile->secondValue = double(channel.rawValue);
    tile->isValid = channel.latestValueValid;
}

void Sdi12LiveTab::showTileNotMeasured(wChannel* tile)
{
    tile->intervalText = NOT_MEASURED_TEXT;
    tile->nextMeasurementText = NOT_MEASURED_TEXT;
}

void Sdi12LiveTab::showTileSchedule(wChannel* tile, const InstrumentChannel& channel, const QString& intervalText)
{
    tile->intervalText = intervalText;
    // Disabled is detected by comparing with the same text channelIntervalText returns, so the two
    // must stay identical. A disabled tile keeps whatever next-measurement text it had before.
    tile->isDisabled = intervalText == DISABLED_TEXT;
    if (tile->isDisabled)
        return;
    bool tomorrow = false;
    bool channelLowPower = false;
    // Each channel's own next-measurement word is carried in auxValue1. Its low-power flag is
    // ignored here, and a time for tomorrow is shown only as "Tomorrow".
    const QString next =
        w_datatabui_SDI12Logger::formatNextMeasurementTime(qint32(channel.auxValue1), &tomorrow, &channelLowPower);
    tile->nextMeasurementText = tomorrow ? QStringLiteral("Tomorrow") : next;
}

void Sdi12LiveTab::sl_connectionClosing()
{
    // Closing is forwarded as a successful close with no message.
    emit sig_connectionClose(true, QString());
}

// --- font fitting, about 100 ms after the last resize ---

void Sdi12LiveTab::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Every resize resets the countdown, so a burst of resizes leads to a single refit.
    m_resizeCountdown = RESIZE_TICKS;
    if (!m_resizeTimer.isActive())
        m_resizeTimer.start();
}

void Sdi12LiveTab::ResizeTimerExpired()
{
    if (m_resizeCountdown > 0) {
        --m_resizeCountdown;
        return;
    }
    ResizeChannelDisplay();
}

void Sdi12LiveTab::ResizeChannelDisplay()
{
    // Stopping the timer here ends the tick cycle. The slot can also be called directly to refit
    // at once.
    m_resizeTimer.stop();
    w_datatabui_SDI12Logger::applyCommonFontSize(m_tiles);
}

void Sdi12LiveTab::requestHandled(bool, int)
{
}

void Sdi12LiveTab::realtimeDataSlot()
{
}

void Sdi12LiveTab::sl_InstrumentGeneralDataUpdated()
{
}

void Sdi12LiveTab::sl_RequestProgressChanged(int, QString, double)
{
}
