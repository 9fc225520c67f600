/*
 * Builds and refreshes the weather station's live tab. Each channel whose type is not none gets a
 * tile, stored with the channel's index so that later refreshes can look the channel up again.
 * Tiles are rebuilt under the instrument's data lock when the station connects, after a channel
 * write and on request. On each data update the status and values are read under that lock, and
 * the status is announced only after the lock is released. The action button queues a
 * start-measurement request.
 */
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

w_datatabui_YRL::w_datatabui_YRL(QWidget* parent, c_Instrument* instrument, CustomStatusBarControl*,
                                 Sdi12ChannelIntervalTexts* page)
    : Sdi12LiveTab(parent)
    , ui(new Ui::w_datatabui_YRL)
    , m_instrument(instrument)
    , m_configuration(instrument->configurationAs<YRLConfiguration>())
    , m_page(page)
{
    ui->setupUi(this);
}

w_datatabui_YRL::~w_datatabui_YRL()
{
    delete ui;
}

// --- tiles ---

void w_datatabui_YRL::buildChannelTiles()
{
    // Both counts are reset first, so a rebuild counts from zero instead of adding to the last
    // build's counts.
    m_configuration->liveChannelCount = 0;
    m_configuration->liveBlockCount = 0;
    const YRLDeviceIDDefinitions* table = m_configuration->deviceDefinitions;
    for (int index = 0; index < m_instrument->channels.size(); ++index) {
        const InstrumentChannel* channel = m_instrument->channels.at(index);
        if (channel->type == CHANNEL_TYPE_NONE)
            continue;
        // The tile is paired with the channel's index, not a pointer. showChannelValues looks the
        // channel up again by that index.
        m_tiles.append(qMakePair(index, newChannelTile(this, *channel, *table, true)));
        ++m_configuration->liveChannelCount;
    }
    // Rounds up to whole blocks. With blocks of four, 9 channels give (9 + 3) / 4 = 3 blocks, and
    // 0 channels give 0.
    m_configuration->liveBlockCount =
        (m_configuration->liveChannelCount + YRL_LIVE_BLOCK_CHANNELS - 1) / YRL_LIVE_BLOCK_CHANNELS;
    m_geometry = w_datatabui_SDI12Logger::arrangeTiles(ui->gridLayout, ui->scrollAreaWidgetContents, m_tiles);
}

void w_datatabui_YRL::rebuildTiles()
{
    // The lock covers both the clear and the build, because buildChannelTiles reads the channel
    // list and writes the record.
    QMutexLocker locker(m_instrument->dataMutex());
    // The old tiles are cleared first; otherwise the build would append a second set to m_tiles.
    w_datatabui_SDI12Logger::clearTiles(ui->gridLayout, &m_tiles);
    buildChannelTiles();
}

// --- live values ---

// The caller holds the data lock.
void w_datatabui_YRL::showChannelValues(bool lowPower)
{
    for (const auto& entry : qAsConst(m_tiles)) {
        // value() returns null for an index past the end of a channel list that has shrunk, and
        // that tile is skipped.
        const InstrumentChannel* channel = m_instrument->channels.value(entry.first, nullptr);
        wChannel* tile = entry.second;
        if (!channel || channel->type == CHANNEL_TYPE_NONE)
            continue;
        showTileReading(tile, *channel);
        // In low power the reading is still shown, but the tile shows "not measured" in place of
        // its schedule.
        if (lowPower)
            showTileNotMeasured(tile);
        else
            showTileSchedule(tile, *channel, m_page ? m_page->channelIntervalText(*channel) : tile->intervalText);
        tile->UpdateDisplay();
    }
}

void w_datatabui_YRL::sl_InstrumentChannelDataUpdated()
{
    LiveStatus status;
    bool configurationMode = false;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        status = liveStatus(m_configuration->statusFlags, m_configuration->nextMeasurementWord,
                            m_configuration->alwaysOn == 1);
        showChannelValues(status.lowPower);
        // The mode is copied out inside the lock so that announceStatus does not need to touch the
        // record.
        configurationMode = m_configuration->sdi12ModeState != 0;
    }
    announceStatus(status, configurationMode);
}

void w_datatabui_YRL::sl_InstrumentConnectionStatusChanged(bool connected)
{
    // A disconnect leaves the tiles as they are.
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
