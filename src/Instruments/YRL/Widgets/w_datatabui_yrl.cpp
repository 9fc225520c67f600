#include "Instruments/YRL/Widgets/w_datatabui_yrl.h"

#include "ui_w_datatabui_yrl.h"

#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Communications/requestobject.h"
#include "Helper/globals.h"
#include "Instruments/YRL/Comms/chyrl.h"
#include "Instruments/YRL/Comms/yrlconfiguration.h"
#include "Instruments/YRL/Comms/yrldeviceiddefinitions.h"
#include "Widgets/wchannel.h"

#include <QMutexLocker>

namespace {

const QString DISABLED_TEXT = QStringLiteral("Disabled");
const QString NOT_MEASURED_TEXT = QStringLiteral("--");
const QString CONFIGURATION_MODE_ACTION =
    QStringLiteral("Start:::Manual measurements cannot be run while configuration mode is enabled");
constexpr int RESIZE_TICK_MS = 50;
constexpr int RESIZE_TICKS = 2;

} // namespace

w_datatabui_YRL::w_datatabui_YRL(QWidget* parent, c_Instrument* instrument, CustomStatusBarControl*,
                                 Sdi12ChannelIntervalTexts* page)
    : QFrame(parent)
    , ui(new Ui::w_datatabui_YRL)
    , m_instrument(instrument)
    , m_configuration(instrument->configurationAs<YRLConfiguration>())
    , m_page(page)
{
    ui->setupUi(this);
    m_resizeTimer.setInterval(RESIZE_TICK_MS);
    connect(&m_resizeTimer, &QTimer::timeout, this, &w_datatabui_YRL::ResizeTimerExpired);
}

w_datatabui_YRL::~w_datatabui_YRL()
{
    delete ui;
}

// --- tiles ---

void w_datatabui_YRL::buildChannelTiles()
{
    m_configuration->liveChannelCount = 0;
    m_configuration->liveBlockCount = 0;
    const YRLDeviceIDDefinitions* table = m_configuration->deviceDefinitions;
    for (int index = 0; index < m_instrument->channels.size(); ++index) {
        const InstrumentChannel* channel = m_instrument->channels.at(index);
        if (channel->type == CHANNEL_TYPE_NONE)
            continue;
        auto* tile = new wChannel(this);
        tile->channelName = channel->name;
        tile->SetColor(table->categoryColour(channel->type));
        tile->SetIcon(table->categoryIcon(channel->type));
        tile->isValid = false;
        tile->secondUnit = channel->rawunit;
        tile->unit = channel->unit;
        tile->showInterval = true;
        tile->isDual = false;
        tile->holdLastValue = true;
        tile->UpdateDisplay();
        tile->hide();
        m_tiles.append(qMakePair(index, tile));
        ++m_configuration->liveChannelCount;
    }
    m_configuration->liveBlockCount =
        (m_configuration->liveChannelCount + YRL_LIVE_BLOCK_CHANNELS - 1) / YRL_LIVE_BLOCK_CHANNELS;
    m_geometry = w_datatabui_SDI12Logger::arrangeTiles(ui->gridLayout, ui->scrollAreaWidgetContents, m_tiles);
}

void w_datatabui_YRL::rebuildTiles()
{
    QMutexLocker locker(m_instrument->dataMutex());
    w_datatabui_SDI12Logger::clearTiles(ui->gridLayout, &m_tiles);
    buildChannelTiles();
}

// --- live values ---

// The caller holds the data lock.
w_datatabui_YRL::StatusTexts w_datatabui_YRL::statusTexts() const
{
    StatusTexts texts;
    bool tomorrow = false;
    const QString time = w_datatabui_SDI12Logger::formatNextMeasurementTime(m_configuration->nextMeasurementWord,
                                                                            &tomorrow, &texts.lowPower);
    if (texts.lowPower) {
        texts.next = QStringLiteral("Low Power");
        texts.nextColour = STATUS_COLOUR_LOW_POWER;
    } else if (m_configuration->alwaysOn == 1) {
        texts.next = QStringLiteral("Running");
        texts.nextColour = STATUS_COLOUR_RUNNING;
    } else if (tomorrow) {
        texts.next = QStringLiteral("Tomorrow, at: ") + time;
        texts.nextColour = STATUS_COLOUR_SUSPENDED;
    } else {
        texts.next = time;
        texts.nextColour = STATUS_COLOUR_MEASURING;
    }
    const bool started = m_configuration->statusFlags & YRL_STATUS_MEASUREMENT_STARTED;
    const bool running = m_configuration->statusFlags & YRL_STATUS_MEASUREMENT_RUNNING;
    if (started && !running) {
        texts.state = QStringLiteral("Initialising Measurement");
        texts.stateColour = STATUS_COLOUR_INITIALISING;
    } else if (started) {
        texts.state = QStringLiteral("Measurement Running");
        texts.stateColour = STATUS_COLOUR_RUNNING;
    } else {
        texts.state = QStringLiteral("Idle");
        texts.stateColour = STATUS_COLOUR_STOPPED;
    }
    texts.configurationMode = m_configuration->sdi12ModeState != 0;
    return texts;
}

// The caller holds the data lock.
void w_datatabui_YRL::showChannelValues(bool lowPower)
{
    for (const auto& entry : qAsConst(m_tiles)) {
        const InstrumentChannel* channel = m_instrument->channels.value(entry.first, nullptr);
        wChannel* tile = entry.second;
        if (!channel || channel->type == CHANNEL_TYPE_NONE)
            continue;
        tile->value = double(channel->latestValue);
        tile->secondValue = double(channel->rawValue);
        tile->isValid = channel->latestValueValid;
        bool tomorrow = false;
        bool channelLowPower = false;
        const QString next =
            w_datatabui_SDI12Logger::formatNextMeasurementTime(qint32(channel->auxValue1), &tomorrow, &channelLowPower);
        if (lowPower) {
            tile->intervalText = NOT_MEASURED_TEXT;
            tile->nextMeasurementText = NOT_MEASURED_TEXT;
        } else {
            if (m_page)
                tile->intervalText = m_page->channelIntervalText(*channel);
            tile->isDisabled = tile->intervalText == DISABLED_TEXT;
            if (!tile->isDisabled)
                tile->nextMeasurementText = tomorrow ? QStringLiteral("Tomorrow") : next;
        }
        tile->UpdateDisplay();
    }
}

void w_datatabui_YRL::sl_InstrumentChannelDataUpdated()
{
    StatusTexts texts;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        texts = statusTexts();
        showChannelValues(texts.lowPower);
    }
    if (texts.configurationMode) {
        emit sig_UpdateInstrumentActionButton(CONFIGURATION_MODE_ACTION, false);
        emit sig_updateMeasurementStatus(QStringLiteral("Config Mode Running"), STATUS_COLOUR_PAUSED,
                                         QStringLiteral("Paused"), STATUS_COLOUR_PAUSED);
    } else {
        emit sig_UpdateInstrumentActionButton(QStringLiteral("Start"), true);
        emit sig_updateMeasurementStatus(texts.state, texts.stateColour, texts.next, texts.nextColour);
    }
}

void w_datatabui_YRL::sl_InstrumentConnectionStatusChanged(bool connected)
{
    if (connected)
        rebuildTiles();
}

// After a channel write the tiles show what the station now holds, written or not.
void w_datatabui_YRL::sl_configurationUpdated(bool, int Request)
{
    if (Request == YRL_REQUEST_WRITE_CHANNELS)
        rebuildTiles();
}

void w_datatabui_YRL::sl_ReloadChannels()
{
    rebuildTiles();
}

void w_datatabui_YRL::sl_InstrumentActionButtonPressed()
{
    m_instrument->addRequest(REQUEST_TYPE_FAMILY, YRL_REQUEST_START_MEASUREMENT, 0, false);
}

void w_datatabui_YRL::sl_connectionClosing()
{
    emit sig_connectionClose(true, QString());
}

// --- font fitting, about 100 ms after the last resize ---

void w_datatabui_YRL::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    m_resizeCountdown = RESIZE_TICKS;
    if (!m_resizeTimer.isActive())
        m_resizeTimer.start();
}

void w_datatabui_YRL::ResizeTimerExpired()
{
    if (m_resizeCountdown > 0) {
        --m_resizeCountdown;
        return;
    }
    ResizeChannelDisplay();
}

void w_datatabui_YRL::ResizeChannelDisplay()
{
    m_resizeTimer.stop();
    w_datatabui_SDI12Logger::applyCommonFontSize(m_tiles);
}

void w_datatabui_YRL::requestHandled(bool, int)
{
}

void w_datatabui_YRL::realtimeDataSlot()
{
}

void w_datatabui_YRL::sl_InstrumentGeneralDataUpdated()
{
}

void w_datatabui_YRL::sl_RequestProgressChanged(int, QString, double)
{
}
