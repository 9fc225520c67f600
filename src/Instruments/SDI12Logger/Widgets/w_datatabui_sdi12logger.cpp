/*
 * Live-data tab of an SDI-12 logger. It builds one tile per configured channel of the instrument's
 * read-back list and lays the tiles out column by column. On each channel-data update it fills the
 * tiles from the channels and the configuration record under the data lock, and announces the
 * status only after the lock is released. Tiles are rebuilt on connect and after a channel write,
 * and the number of tiles sets liveChannelCount and liveBlockCount in the record. The grid,
 * clearing and font helpers are static and take the layout and tile list as arguments.
 */
#include "Instruments/SDI12Logger/Widgets/w_datatabui_sdi12logger.h"

#include "ui_w_datatabui_sdi12logger.h"

#include "Communications/deviceidmodel.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Helper/globals.h"
#include "Helper/utility.h"
#include "Instruments/SDI12Logger/Comms/chsdi12.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerconfiguration.h"
#include "Widgets/customstatusbarcontrol.h"
#include "Widgets/wchannel.h"

#include <QMutexLocker>

namespace {

const QString BUS_STATUS_ITEM = QStringLiteral("BusStatus");
const QString BUS_STATUS_SAMPLE = QStringLiteral("SDI-12 Bus: 12.0V/2000mA");
const QString BUS_STATUS_ICON = QStringLiteral(":/new/status/Resources/status_Information_round_blue.png");
const QString DISABLED_TEXT = QStringLiteral("Disabled");
constexpr float MIN_FONT_SIZE = 10;
constexpr int INITIAL_COLUMNS = 5;

// Word layout as read below: the sign bit means disabled, bit 30 means tomorrow, bit 27 means low
// power, and bits 0 to 20 hold the seconds of the day. Bit 29 is masked off before the low-power
// test.
constexpr qint32 TOMORROW_BIT = 1 << 30;
constexpr qint32 SPARE_BIT = 1 << 29;
constexpr qint32 LOW_POWER_BIT = 1 << 27;
constexpr qint32 SECONDS_MASK = 0x1FFFFF;

int divideUp(int value, int divisor)
{
    // Integer division rounded up for non-negative values; for example divideUp(17, 8) gives 3.
    return (value + divisor - 1) / divisor;
}

} // namespace

w_datatabui_SDI12Logger::w_datatabui_SDI12Logger(c_Instrument* instrument, SDI12LoggerConfiguration* readBack,
                                                 CustomStatusBarControl* statusBar, Sdi12ChannelIntervalTexts* page,
                                                 int requestType, QWidget* parent)
    : Sdi12LiveTab(parent)
    , ui(new Ui::w_datatabui_SDI12Logger)
    , m_instrument(instrument)
    , m_statusBar(statusBar)
    , m_configuration(readBack)
    , m_page(page)
    , m_fullColumns(INITIAL_COLUMNS)
    , m_requestType(requestType)
{
    ui->setupUi(this);
    // The item pointer is kept for showBusStatus. Without a status bar it stays null and the bus
    // status is never written.
    if (m_statusBar) {
        m_statusBar->lock();
        m_busStatusItem = m_statusBar->addItem(BUS_STATUS_ITEM, -1, BUS_STATUS_SAMPLE, true, false);
        m_statusBar->setItemText(m_busStatusItem, QStringLiteral("SDI-12 Bus:"), QString());
        m_statusBar->setItemIcon(m_busStatusItem, BUS_STATUS_ICON);
        m_statusBar->unlock();
    }
    emit sig_updateStatusBar();
}

w_datatabui_SDI12Logger::~w_datatabui_SDI12Logger()
{
    delete ui;
}

QString w_datatabui_SDI12Logger::formatNextMeasurementTime(qint32 word, bool* tomorrow, bool* lowPower)
{
    *tomorrow = false;
    *lowPower = false;
    // A negative word is reported as disabled before any other bit is read.
    if (word < 0)
        return DISABLED_TEXT;
    *tomorrow = word & TOMORROW_BIT;
    word &= ~(TOMORROW_BIT | SPARE_BIT);
    // Low power overrides tomorrow, so both flags are never true together on return.
    if (word & LOW_POWER_BIT) {
        *lowPower = true;
        *tomorrow = false;
        return QStringLiteral("Low Power");
    }
    // Example: bit 30 plus 45296 seconds gives tomorrow true and the text 12:34:56 (45296 =
    // 12*3600 + 34*60 + 56).
    const quint32 seconds = quint32(word & SECONDS_MASK);
    return GetZeroPaddedString(seconds / 3600, 2) + ':' + GetZeroPaddedString((seconds % 3600) / 60, 2) + ':'
           + GetZeroPaddedString(seconds % 60, 2);
}

w_datatabui_SDI12Logger::GridShape w_datatabui_SDI12Logger::gridShapeFor(int tileCount)
{
    GridShape shape;
    if (tileCount <= 0)
        return shape;
    // Tiles per column grow with the count: up to 20 tiles use 5 per column, up to 30 use 6, and
    // so on up to 60 using 9; more than 60 use 10. Rows are then rebalanced across the columns.
    // Example: 23 tiles give 6 per column, 4 columns and ceil(23/4) = 6 rows.
    const int limits[] = {20, 30, 40, 50, 60};
    shape.perColumn = 10;
    for (int i = 0; i < 5; ++i) {
        if (tileCount <= limits[i]) {
            shape.perColumn = 5 + i;
            break;
        }
    }
    shape.columns = divideUp(tileCount, shape.perColumn);
    shape.rows = divideUp(tileCount, shape.columns);
    return shape;
}

// --- tiles ---

void w_datatabui_SDI12Logger::clearChannelTiles()
{
    clearTiles(ui->gridLayout, &m_tiles);
}

void w_datatabui_SDI12Logger::buildChannelTiles()
{
    // The counters are reset first, so a list with no configured channels leaves zero tiles and
    // zero blocks.
    m_configuration->liveChannelCount = 0;
    m_configuration->liveBlockCount = 0;
    const deviceIDModel* table = m_configuration->deviceIdTable();
    for (int index = 0; index < m_instrument->channels.size(); ++index) {
        const InstrumentChannel* channel = m_instrument->channels.at(index);
        // Unconfigured slots get no tile, but each tile keeps its channel's list index.
        // showChannelValues uses that index to find the channel again.
        if (channel->type == CHANNEL_TYPE_NONE)
            continue;
        m_tiles.append(qMakePair(index, newChannelTile(this, *channel, *table, false)));
        ++m_configuration->liveChannelCount;
    }
    // The live pass reads one block of 8 values per block of tiles.
    m_configuration->liveBlockCount = divideUp(m_configuration->liveChannelCount, SDI12_LIVE_BLOCK_CHANNELS);
    arrangeChannelTiles();
}

void w_datatabui_SDI12Logger::arrangeChannelTiles()
{
    if (m_tiles.isEmpty())
        return;
    const TileGeometry geometry = arrangeTiles(ui->gridLayout, ui->scrollAreaWidgetContents, m_tiles);
    m_fullColumns = geometry.fullColumns;
    m_rows = geometry.rows;
    m_minimumWidth = geometry.minimumWidth;
    m_minimumHeight = geometry.minimumHeight;
}

void w_datatabui_SDI12Logger::clearTiles(QGridLayout* grid, TileList* tiles)
{
    // Each tile is taken out of the layout and deleted, then the list is emptied so no dangling
    // pointer remains.
    for (const auto& tile : qAsConst(*tiles)) {
        grid->removeWidget(tile.second);
        delete tile.second;
    }
    tiles->clear();
}

w_datatabui_SDI12Logger::TileGeometry w_datatabui_SDI12Logger::arrangeTiles(QGridLayout* grid, QWidget* contents,
                                                                            const TileList& tiles)
{
    TileGeometry geometry;
    const int count = tiles.size();
    if (count == 0)
        return geometry;
    const GridShape shape = gridShapeFor(count);
    // Tile k goes to row k % rows and column k / rows. With 23 tiles and 6 rows, tile 7 lands in
    // row 1 of column 1, and the last column holds 5 tiles.
    for (int k = 0; k < count; ++k) {
        grid->addWidget(tiles.at(k).second, k % shape.rows, k / shape.rows);
        tiles.at(k).second->show();
    }
    // fullColumns counts only the columns filled to every row (23 / 6 = 3), so the partial last
    // column does not add to the minimum width. Every cell is sized from the first tile's minimum
    // size.
    geometry.fullColumns = count / shape.rows;
    geometry.rows = shape.rows;
    const QMargins margins = grid->contentsMargins();
    const QWidget* first = tiles.first().second;
    const int spacingX = grid->horizontalSpacing();
    const int spacingY = grid->verticalSpacing();
    geometry.minimumWidth = geometry.fullColumns * first->minimumWidth() + spacingX * (geometry.fullColumns - 1)
                            + margins.left() + margins.right();
    geometry.minimumHeight = geometry.rows * first->minimumHeight() + spacingY * (geometry.rows - 1) + margins.top()
                             + margins.bottom();
    contents->setMinimumSize(geometry.minimumWidth, geometry.minimumHeight);
    return geometry;
}

void w_datatabui_SDI12Logger::applyCommonFontSize(const TileList& tiles)
{
    // The first tile's fitted size is applied to every tile, with 10 points as the floor.
    const float size = tiles.isEmpty() ? MIN_FONT_SIZE : qMax(MIN_FONT_SIZE, tiles.first().second->GetFontSize());
    for (const auto& tile : tiles)
        tile.second->SetFontSize(size);
}

void w_datatabui_SDI12Logger::rebuildTiles()
{
    // The rebuild reads the channel list, so it runs under the data lock. Clearing before building
    // keeps tiles from doubling.
    QMutexLocker locker(m_instrument->dataMutex());
    clearChannelTiles();
    buildChannelTiles();
}

// --- live values ---

// The caller holds the data lock.
void w_datatabui_SDI12Logger::showChannelValues(bool initialising, bool lowPower)
{
    for (const auto& entry : qAsConst(m_tiles)) {
        // value() gives null for an index that is no longer in the list. That skips tiles left
        // over from a longer list, as well as channels that have become unconfigured since the
        // build.
        const InstrumentChannel* channel = m_instrument->channels.value(entry.first, nullptr);
        wChannel* tile = entry.second;
        if (!channel || channel->type == CHANNEL_TYPE_NONE)
            continue;
        // While the measurement initialises, only validity is cleared and the schedule texts stay
        // as they were.
        if (initialising) {
            tile->isValid = false;
            tile->UpdateDisplay();
            continue;
        }
        showTileReading(tile, *channel);
        // In low power the schedule shows "--". Without a page, the schedule texts are left
        // unchanged.
        if (lowPower)
            showTileNotMeasured(tile);
        else if (m_page)
            showTileSchedule(tile, *channel, m_page->channelIntervalText(*channel));
        tile->UpdateDisplay();
    }
}

// The caller holds the data lock; the control's lock comes second.
void w_datatabui_SDI12Logger::showBusStatus()
{
    const QString text = QStringLiteral("SDI-12 Bus: ") + GetStringFromDouble(m_configuration->busVoltage, 1, true)
                         + QStringLiteral("V, ") + GetStringFromDouble(m_configuration->busCurrent, 0, true)
                         + QStringLiteral("mA");
    m_statusBar->lock();
    m_statusBar->setItemText(m_busStatusItem, text, QString());
    m_statusBar->unlock();
}

// The window's status slots run after the data lock is released.
void w_datatabui_SDI12Logger::sl_InstrumentChannelDataUpdated()
{
    LiveStatus status;
    bool configurationMode = false;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // The logger never passes alwaysOn, so its next measurement reads as a time, Tomorrow, Low
        // Power or Disabled.
        status = liveStatus(quint32(m_configuration->statusFlags), m_configuration->nextMeasurementWord, false);
        showChannelValues(status.initialising, status.lowPower);
        if (m_statusBar)
            showBusStatus();
        // The mode is read inside the lock and used after it, so both signals go out with no lock
        // held.
        configurationMode = m_configuration->configurationModeState != 0;
    }
    announceStatus(status, configurationMode);
    emit sig_updateStatusBar();
}

void w_datatabui_SDI12Logger::sl_InstrumentConnectionStatusChanged(bool connected)
{
    // Only a connect rebuilds the tiles; a disconnect leaves them as they are.
    if (connected)
        rebuildTiles();
}

// After a channel write the tiles show what the logger now holds, written or not.
void w_datatabui_SDI12Logger::sl_configurationUpdated(bool, int Request)
{
    if (Request == SDI12_REQUEST_WRITE_CHANNELS)
        rebuildTiles();
}

void w_datatabui_SDI12Logger::sl_InstrumentActionButtonPressed()
{
    // Queues a start-measurement request under the request type given at construction.
    m_instrument->addRequest(m_requestType, SDI12_REQUEST_START_MEASUREMENT, 0, false);
}
