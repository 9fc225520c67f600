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
const QString NOT_MEASURED_TEXT = QStringLiteral("--");
const QString CONFIGURATION_MODE_ACTION =
    QStringLiteral("Start:::Manual measurements cannot be run while configuration mode is enabled");
constexpr int RESIZE_TICK_MS = 50;
constexpr int RESIZE_TICKS = 2;
constexpr float MIN_FONT_SIZE = 10;
constexpr int INITIAL_COLUMNS = 5;

constexpr qint32 TOMORROW_BIT = 1 << 30;
constexpr qint32 SPARE_BIT = 1 << 29;
constexpr qint32 LOW_POWER_BIT = 1 << 27;
constexpr qint32 SECONDS_MASK = 0x1FFFFF;

int divideUp(int value, int divisor)
{
    return (value + divisor - 1) / divisor;
}

struct MeasurementState
{
    QString text;
    QString colour;
    bool initialising = false;
};

MeasurementState measurementState(qint32 flags)
{
    const bool started = flags & SDI12_STATUS_MEASUREMENT_STARTED;
    const bool running = flags & SDI12_STATUS_MEASUREMENT_RUNNING;
    if (started && !running)
        return {QStringLiteral("Initialising Measurement"), STATUS_COLOUR_INITIALISING, true};
    if (started)
        return {QStringLiteral("Measurement Running"), STATUS_COLOUR_RUNNING, false};
    return {QStringLiteral("Idle"), STATUS_COLOUR_STOPPED, false};
}

} // namespace

w_datatabui_SDI12Logger::w_datatabui_SDI12Logger(c_Instrument* instrument, SDI12LoggerConfiguration* readBack,
                                                 CustomStatusBarControl* statusBar, Sdi12ChannelIntervalTexts* page,
                                                 int requestType, QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::w_datatabui_SDI12Logger)
    , m_instrument(instrument)
    , m_statusBar(statusBar)
    , m_configuration(readBack)
    , m_page(page)
    , m_fullColumns(INITIAL_COLUMNS)
    , m_requestType(requestType)
{
    ui->setupUi(this);
    if (m_statusBar) {
        m_statusBar->lock();
        m_busStatusItem = m_statusBar->addItem(BUS_STATUS_ITEM, -1, BUS_STATUS_SAMPLE, true, false);
        m_statusBar->setItemText(m_busStatusItem, QStringLiteral("SDI-12 Bus:"), QString());
        m_statusBar->setItemIcon(m_busStatusItem, BUS_STATUS_ICON);
        m_statusBar->unlock();
    }
    emit sig_updateStatusBar();
    m_resizeTimer.setInterval(RESIZE_TICK_MS);
    connect(&m_resizeTimer, &QTimer::timeout, this, &w_datatabui_SDI12Logger::ResizeTimerExpired);
}

w_datatabui_SDI12Logger::~w_datatabui_SDI12Logger()
{
    delete ui;
}

QString w_datatabui_SDI12Logger::formatNextMeasurementTime(qint32 word, bool* tomorrow, bool* lowPower)
{
    *tomorrow = false;
    *lowPower = false;
    if (word < 0)
        return DISABLED_TEXT;
    *tomorrow = word & TOMORROW_BIT;
    word &= ~(TOMORROW_BIT | SPARE_BIT);
    if (word & LOW_POWER_BIT) {
        *lowPower = true;
        *tomorrow = false;
        return QStringLiteral("Low Power");
    }
    const quint32 seconds = quint32(word & SECONDS_MASK);
    return GetZeroPaddedString(seconds / 3600, 2) + ':' + GetZeroPaddedString((seconds % 3600) / 60, 2) + ':'
           + GetZeroPaddedString(seconds % 60, 2);
}

w_datatabui_SDI12Logger::GridShape w_datatabui_SDI12Logger::gridShapeFor(int tileCount)
{
    GridShape shape;
    if (tileCount <= 0)
        return shape;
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
    for (const auto& tile : qAsConst(m_tiles)) {
        ui->gridLayout->removeWidget(tile.second);
        delete tile.second;
    }
    m_tiles.clear();
}

void w_datatabui_SDI12Logger::buildChannelTiles()
{
    m_configuration->liveChannelCount = 0;
    m_configuration->liveBlockCount = 0;
    const deviceIDModel* table = m_configuration->deviceIdTable();
    for (int index = 0; index < m_instrument->channels.size(); ++index) {
        const InstrumentChannel* channel = m_instrument->channels.at(index);
        if (channel->type == CHANNEL_TYPE_NONE)
            continue;
        auto* tile = new wChannel(this);
        tile->channelName = channel->name;
        tile->SetColor(table->categoryColour(channel->type));
        tile->SetIcon(table->categoryIcon(channel->type));
        tile->unit = channel->unit;
        tile->secondUnit = channel->rawunit;
        tile->isValid = false;
        tile->showInterval = false;
        tile->isDual = false;
        tile->holdLastValue = true;
        tile->UpdateDisplay();
        tile->hide();
        m_tiles.append(qMakePair(index, tile));
        ++m_configuration->liveChannelCount;
    }
    // The live pass reads one block of 8 values per block of tiles.
    m_configuration->liveBlockCount = divideUp(m_configuration->liveChannelCount, SDI12_LIVE_BLOCK_CHANNELS);
    arrangeChannelTiles();
}

// Down the columns, each filled from the top before the next.
void w_datatabui_SDI12Logger::arrangeChannelTiles()
{
    const int count = m_tiles.size();
    if (count == 0)
        return;
    const GridShape shape = gridShapeFor(count);
    for (int k = 0; k < count; ++k) {
        ui->gridLayout->addWidget(m_tiles.at(k).second, k % shape.rows, k / shape.rows);
        m_tiles.at(k).second->show();
    }
    m_fullColumns = count / shape.rows;
    m_rows = shape.rows;
    const QMargins margins = ui->gridLayout->contentsMargins();
    const QWidget* first = m_tiles.first().second;
    const int spacingX = ui->gridLayout->horizontalSpacing();
    const int spacingY = ui->gridLayout->verticalSpacing();
    m_minimumWidth = m_fullColumns * first->minimumWidth() + spacingX * (m_fullColumns - 1) + margins.left()
                     + margins.right();
    m_minimumHeight = m_rows * first->minimumHeight() + spacingY * (m_rows - 1) + margins.top() + margins.bottom();
    ui->scrollAreaWidgetContents->setMinimumSize(m_minimumWidth, m_minimumHeight);
}

void w_datatabui_SDI12Logger::rebuildTiles()
{
    QMutexLocker locker(m_instrument->dataMutex());
    clearChannelTiles();
    buildChannelTiles();
}

// --- live values ---

w_datatabui_SDI12Logger::NextMeasurement w_datatabui_SDI12Logger::nextMeasurement() const
{
    bool tomorrow = false;
    bool lowPower = false;
    const QString text = formatNextMeasurementTime(m_configuration->nextMeasurementWord, &tomorrow, &lowPower);
    if (lowPower)
        return {QStringLiteral("Low Power"), STATUS_COLOUR_LOW_POWER, true};
    if (tomorrow)
        return {QStringLiteral("Tomorrow, at: ") + text, STATUS_COLOUR_SUSPENDED, false};
    return {text, STATUS_COLOUR_MEASURING, false};
}

// The caller holds the data lock.
void w_datatabui_SDI12Logger::showChannelValues(bool initialising, bool lowPower)
{
    for (const auto& entry : qAsConst(m_tiles)) {
        const InstrumentChannel* channel = m_instrument->channels.value(entry.first, nullptr);
        wChannel* tile = entry.second;
        if (!channel || channel->type == CHANNEL_TYPE_NONE)
            continue;
        if (initialising) {
            tile->isValid = false;
            tile->UpdateDisplay();
            continue;
        }
        tile->value = double(channel->latestValue);
        tile->secondValue = double(channel->rawValue);
        tile->isValid = channel->latestValueValid;
        if (lowPower) {
            tile->intervalText = NOT_MEASURED_TEXT;
            tile->nextMeasurementText = NOT_MEASURED_TEXT;
        } else if (m_page) {
            tile->intervalText = m_page->channelIntervalText(*channel);
            tile->isDisabled = tile->intervalText == DISABLED_TEXT;
            if (!tile->isDisabled) {
                bool tomorrow = false;
                bool channelLowPower = false;
                const QString next = formatNextMeasurementTime(qint32(channel->auxValue1), &tomorrow, &channelLowPower);
                tile->nextMeasurementText = tomorrow ? QStringLiteral("Tomorrow") : next;
            }
        }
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
    NextMeasurement next;
    MeasurementState state;
    bool configurationMode = false;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        next = nextMeasurement();
        state = measurementState(m_configuration->statusFlags);
        showChannelValues(state.initialising, next.lowPower);
        if (m_statusBar)
            showBusStatus();
        configurationMode = m_configuration->configurationModeState != 0;
    }
    if (configurationMode) {
        emit sig_UpdateInstrumentActionButton(CONFIGURATION_MODE_ACTION, false);
        emit sig_updateMeasurementStatus(QStringLiteral("Config Mode Running"), STATUS_COLOUR_PAUSED,
                                         QStringLiteral("Paused"), STATUS_COLOUR_PAUSED);
    } else {
        emit sig_UpdateInstrumentActionButton(QStringLiteral("Start"), true);
        emit sig_updateMeasurementStatus(state.text, state.colour, next.text, next.colour);
    }
    emit sig_updateStatusBar();
}

void w_datatabui_SDI12Logger::sl_InstrumentConnectionStatusChanged(bool connected)
{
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
    m_instrument->addRequest(m_requestType, SDI12_REQUEST_START_MEASUREMENT, 0, false);
}

void w_datatabui_SDI12Logger::sl_connectionClosing()
{
    emit sig_connectionClose(true, QString());
}

// --- font fitting, about 100 ms after the last resize ---

void w_datatabui_SDI12Logger::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    m_resizeCountdown = RESIZE_TICKS;
    if (!m_resizeTimer.isActive())
        m_resizeTimer.start();
}

void w_datatabui_SDI12Logger::ResizeTimerExpired()
{
    if (m_resizeCountdown > 0) {
        --m_resizeCountdown;
        return;
    }
    ResizeChannelDisplay();
}

void w_datatabui_SDI12Logger::ResizeChannelDisplay()
{
    m_resizeTimer.stop();
    const float size = m_tiles.isEmpty() ? MIN_FONT_SIZE : qMax(MIN_FONT_SIZE, m_tiles.first().second->GetFontSize());
    for (const auto& tile : qAsConst(m_tiles))
        tile.second->SetFontSize(size);
}

void w_datatabui_SDI12Logger::requestHandled(bool, int)
{
}

void w_datatabui_SDI12Logger::realtimeDataSlot()
{
}

void w_datatabui_SDI12Logger::sl_InstrumentGeneralDataUpdated()
{
}

void w_datatabui_SDI12Logger::sl_RequestProgressChanged(int, QString, double)
{
}
