/*
 * Channels-tab widget for a logger. It forwards the instrument window's slots to a
 * LoggerDataTabState that holds the tiles and shows the values. It rebuilds the tile grid when the
 * connection comes up and whenever a configuration request is answered. Tiles are built under the
 * instrument's data lock from its channel list, then placed in a two-column grid. Their fonts are
 * fitted after a short delay and again on every resize.
 */
#include "Instruments/GWN/Widgets/w_datatabui_gwn.h"

#include "ui_w_datatabui_gwn.h"

#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Helper/globals.h"
#include "Widgets/wchannel.h"

#include <QMutexLocker>
#include <QTimer>

namespace {
// Tiles 0-4 go down column 0, and tile 5 onward go down column 1 from row 0, so tile 7 lands at
// row 2, column 1.
constexpr int TILES_PER_COLUMN = 5;
// Delay before the first font fit, giving the grid time to lay out the new tiles.
constexpr int LAYOUT_SETTLE_MS = 200;
} // namespace

w_dataTabUI_GWN::w_dataTabUI_GWN(QWidget* parent, c_Instrument* instrument, CustomStatusBarControl*)
    : QFrame(parent), ui(new Ui::w_dataTabUI_GWN), m_instrument(instrument), m_state(instrument)
{
    ui->setupUi(this);
}

w_dataTabUI_GWN::~w_dataTabUI_GWN()
{
    delete ui;
}

void w_dataTabUI_GWN::requestHandled(bool, int)
{
}

void w_dataTabUI_GWN::sl_InstrumentChannelDataUpdated()
{
    m_state.showValues();
}

void w_dataTabUI_GWN::sl_InstrumentGeneralDataUpdated()
{
    publishLoggerStatus(this, m_state);
}

void w_dataTabUI_GWN::sl_InstrumentActionButtonPressed()
{
    m_state.startMeasurement();
}

void w_dataTabUI_GWN::sl_InstrumentConnectionStatusChanged(bool connected)
{
    if (connected)
        rebuildTiles();
}

void w_dataTabUI_GWN::sl_LiveDataToolBarButtonPushed(int)
{
}

void w_dataTabUI_GWN::sl_connectionClosing()
{
    answerLoggerClosing(this, m_state);
}

// Every answered request rebuilds the tiles, whether it succeeded or not and whatever its number.
void w_dataTabUI_GWN::configurationUpdated(bool, int)
{
    rebuildTiles();
}

// One tile per configured channel: five in the first column, the rest in
// the second.
void w_dataTabUI_GWN::rebuildTiles()
{
    {
        QMutexLocker locker(m_instrument->dataMutex());
        m_state.clearTiles(ui->gridLayout);
        // The index stored with each tile is the channel's position in the full list, counting the
        // skipped CHANNEL_TYPE_NONE entries.
        for (int index = 0; index < m_instrument->channels.size(); ++index) {
            const InstrumentChannel* channel = m_instrument->channels.at(index);
            if (channel->type == CHANNEL_TYPE_NONE)
                continue;
            wChannel* tile = makeLoggerTile(this, channel->name, channel->unit);
            // Disabled channels are shown light grey, and every other kept type gets the running
            // colour.
            tile->SetColor(QColor(channel->type == CHANNEL_TYPE_DISABLED ? QStringLiteral("lightgrey")
                                                                          : STATUS_COLOUR_RUNNING));
            tile->secondUnit = channel->rawunit;
            tile->isDual = true;
            tile->AdjustMinimumHeight();
            tile->UpdateDisplay();
            m_state.addTile(index, tile);
        }
    }
    // Placement runs after the lock is released and works only on the tiles m_state now holds.
    const QList<QPair<int, wChannel*>>& tiles = m_state.tiles();
    for (int i = 0; i < tiles.size(); ++i) {
        const bool first = i < TILES_PER_COLUMN;
        ui->gridLayout->addWidget(tiles.at(i).second, first ? i : i - TILES_PER_COLUMN, first ? 0 : 1);
        tiles.at(i).second->show();
    }
    QTimer::singleShot(LAYOUT_SETTLE_MS, this, &w_dataTabUI_GWN::ResizeTimerExpired);
}

void w_dataTabUI_GWN::ResizeTimerExpired()
{
    m_state.fitFonts();
}

void w_dataTabUI_GWN::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    m_state.fitFonts();
}
