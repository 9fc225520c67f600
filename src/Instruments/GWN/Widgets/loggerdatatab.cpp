/*
 * Turns the read-back record's status word into the window's texts, colours and action state,
 * while setting the record's measurementInProgress, continuousConversion and manualMode flags. It
 * also queues a results read once when a running measurement is seen to end, and starts
 * measurements. Helpers in the anonymous namespace split the status rules into a running branch
 * and an idle branch. The live tiles are kept as channel and widget pairs; showValues fills them
 * from the instrument's channels, and fitFonts gives them one font size.
 */
#include "Instruments/GWN/Widgets/loggerdatatab.h"

#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Communications/requestobject.h"
#include "Helper/globals.h"
#include "Instruments/GWN/Comms/loggerfamilyhandler.h"
#include "Instruments/GWN/Comms/loggerfamilyconfiguration.h"
#include "Widgets/measurementstatustext.h"
#include "Widgets/wchannel.h"

#include <QGridLayout>
#include <QMutexLocker>

namespace {

// The stage of a running measurement, first match wins.
void progressWhileMeasuring(quint32 flags, LoggerMeasurementStatus* status)
{
    struct Stage { quint32 bit; const char* text; };
    // The order sets the priority when several bits are set. For example, settling and
    // taking-measurement bits together show "Settling Period". If no bit matches, progress stays
    // empty.
    const Stage stages[] = {{LOGGER_STATUS_INITIALISING, "Initialising ADC"},
                            {LOGGER_STATUS_WAITING_FOR_CARD, "Waiting to write to SD card"},
                            {LOGGER_STATUS_SAVING, "Saving Data File"},
                            {LOGGER_STATUS_CONVERTING, "Continuous Conversion"},
                            {LOGGER_STATUS_SETTLING, "Settling Period"},
                            {LOGGER_STATUS_TAKING_MEASUREMENT, "Taking Measurement"}};
    for (const Stage& stage : stages) {
        if (flags & stage.bit) {
            status->progress = stage.text;
            // Only the initialising stage changes the colour; the others keep the running colour
            // that statusOf set.
            if (stage.bit == LOGGER_STATUS_INITIALISING)
                status->progressColour = STATUS_COLOUR_INITIALISING;
            return;
        }
    }
}

void measurementWhileIdle(const LoggerFamilyConfiguration& record, bool lowPower, LoggerMeasurementStatus* status)
{
    // Low power outranks manual mode, and manual mode outranks the suspension check. Only manual
    // mode leaves the action enabled.
    if (lowPower) {
        status->measurement = "Low Power Mode";
        status->measurementColour = STATUS_COLOUR_LOW_POWER;
        status->actionEnabled = false;
    } else if (record.manualMode) {
        status->measurement = "Manual Mode";
        status->measurementColour = STATUS_COLOUR_MANUAL_MODE;
    } else if (quint32(record.suspendedUntil) == LOGGER_NOT_SUSPENDED) {
        status->actionEnabled = false;
        status->measurement = measurementCountdownText(quint32(record.nextMeasurementIn));
        status->measurementColour = STATUS_COLOUR_MEASURING;
    } else {
        status->actionEnabled = false;
        status->measurement = suspendedUntilText(quint32(record.suspendedUntil));
        status->measurementColour = STATUS_COLOUR_SUSPENDED;
    }
}

void progressWhileIdle(LoggerFamilyConfiguration& record, quint32 flags, LoggerMeasurementStatus* status)
{
    // Cleared first, so the flag is true only when the continuous branch below is taken.
    record.continuousConversion = false;
    if (flags & LOGGER_STATUS_INITIALISING) {
        status->progress = "Initialising ADC";
        status->progressColour = STATUS_COLOUR_INITIALISING;
    } else if (!(flags & LOGGER_STATUS_CONVERTING)) {
        status->progress = "Measurement Stopped";
        status->progressColour = STATUS_COLOUR_STOPPED;
    } else if (flags & LOGGER_STATUS_CONTINUOUS) {
        status->progress = "Continuous Conversion";
        status->progressColour = STATUS_COLOUR_RUNNING;
        record.continuousConversion = true;
    } else {
        status->progress = "Idle";
        status->progressColour = STATUS_COLOUR_STOPPED;
    }
}

} // namespace

LoggerDataTabState::LoggerDataTabState(c_Instrument* instrument)
    : m_instrument(instrument), m_readBack(instrument->configurationAs<LoggerFamilyConfiguration>())
{
    QMutexLocker locker(m_instrument->dataMutex());
    // Zeroing the flags makes a refresh that runs before any status reply take the idle branch and
    // show the measurement as stopped.
    if (m_readBack)
        m_readBack->statusFlags = 0;
}

LoggerMeasurementStatus LoggerDataTabState::statusOf(LoggerFamilyConfiguration& record)
{
    LoggerMeasurementStatus status;
    const quint32 flags = record.statusFlags;
    // The manual flag is derived from the interval each time, because an interval of 0 means
    // manual mode.
    record.manualMode = record.measurementInterval == LOGGER_MANUAL_MODE;
    if (flags & LOGGER_STATUS_IN_PROGRESS) {
        record.measurementInProgress = true;
        status.actionEnabled = false;
        status.progressColour = STATUS_COLOUR_RUNNING;
        status.measurement = "Measurement In Progress";
        status.measurementColour = STATUS_COLOUR_MEASURING;
        progressWhileMeasuring(flags, &status);
        return status;
    }
    measurementWhileIdle(record, flags & LOGGER_STATUS_LOW_POWER, &status);
    progressWhileIdle(record, flags, &status);
    record.measurementInProgress = false;
    return status;
}

LoggerMeasurementStatus LoggerDataTabState::refreshStatus()
{
    LoggerMeasurementStatus status;
    bool measurementEnded = false;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        if (!m_readBack)
            return status;
        status = statusOf(*m_readBack);
        m_manualMode = m_readBack->manualMode;
        // Only a change from running to not running counts as an end. For example, a true refresh
        // followed by a false one queues one read; later false refreshes queue none.
        measurementEnded = m_measurementRunning && !m_readBack->measurementInProgress;
        m_measurementRunning = m_readBack->measurementInProgress;
    }
    if (measurementEnded)
        m_instrument->addRequest(REQUEST_TYPE_FAMILY, LOGGER_REQUEST_READ_RESULTS, REQUEST_SIGNAL_DATA_TAB, false);
    return status;
}

void LoggerDataTabState::startMeasurement()
{
    if (m_instrument->isRequestQueueEmpty())
        m_instrument->addRequest(REQUEST_TYPE_FAMILY, LOGGER_REQUEST_START_MEASUREMENT, REQUEST_SIGNAL_NOBODY, false);
}

QString LoggerDataTabState::closingWarning() const
{
    return m_manualMode ? MANUAL_MODE_WARNING : QString();
}

void LoggerDataTabState::clearTiles(QGridLayout* grid)
{
    for (const auto& tile : qAsConst(m_tiles)) {
        grid->removeWidget(tile.second);
        // Each tile is removed from the grid and deleted, so the list holds only live widgets
        // after a rebuild.
        delete tile.second;
    }
    m_tiles.clear();
}

void LoggerDataTabState::addTile(int channel, wChannel* tile)
{
    m_tiles.append(qMakePair(channel, tile));
}

void LoggerDataTabState::showValues()
{
    QMutexLocker locker(m_instrument->dataMutex());
    for (const auto& tile : qAsConst(m_tiles)) {
        const InstrumentChannel* channel = m_instrument->channels.value(tile.first, nullptr);
        // A channel index with no channel, or a channel of type none, is skipped and its tile
        // keeps the values it had.
        if (!channel || channel->type == CHANNEL_TYPE_NONE)
            continue;
        tile.second->value = double(channel->latestValue);
        tile.second->secondValue = double(channel->rawValue);
        tile.second->isValid = channel->latestValueValid;
        tile.second->UpdateDisplay();
    }
}

void LoggerDataTabState::fitFonts()
{
    if (m_tiles.isEmpty())
        return;
    // The first tile's size is floored at MIN_FONT_SIZE and then applied to every tile.
    const float size = qMax(MIN_FONT_SIZE, m_tiles.first().second->GetFontSize());
    for (const auto& tile : qAsConst(m_tiles))
        tile.second->SetFontSize(size);
}

wChannel* makeLoggerTile(QWidget* parent, const QString& name, const QString& unit)
{
    auto* tile = new wChannel(parent);
    tile->channelName = name;
    tile->unit = unit;
    // The tile starts invalid and hidden, and shows nothing until showValues fills it and the tab
    // places it.
    tile->isValid = false;
    tile->showInterval = false;
    tile->AdjustMinimumHeight();
    tile->UpdateDisplay();
    tile->hide();
    return tile;
}
