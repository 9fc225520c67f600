/*
 * Shows the gauge's ten measurements as coloured tiles in a grid, with a zero button and a
 * calibration frame that can be shown or hidden. m_state holds the tiles and the logger tab
 * behaviour shared with other families: showing values, fitting fonts, starting a measurement,
 * status and closing. requestHandled sends each finished request on: read results go to the
 * calibration frame, calibration results to the frame, and zeroing re-enables the tab and prompts
 * the user. A calibration request puts its channel and values into the instrument's read-back
 * record, and chZOLT then builds the command from there.
 */
#include "Instruments/ZOLT/Widgets/w_datatabui_zolt.h"

#include "ui_w_datatabui_zolt.h"

#include "Communications/instrument.h"
#include "Communications/requestobject.h"
#include "Helper/prompt.h"
#include "Instruments/ZOLT/Comms/chzolt.h"
#include "Instruments/ZOLT/Comms/zoltconfiguration.h"
#include "Widgets/w_channelcalibration.h"
#include "Widgets/wchannel.h"

#include <QMutexLocker>
#include <QTimer>

namespace {
// Delays before fonts are fitted again, to let the layout settle after tiles are rebuilt or the
// calibration frame is toggled.
constexpr int LAYOUT_SETTLE_MS = 200;
constexpr int FRAME_SETTLE_MS = 50;

// Where one measurement's tile sits in the grid and its background colour, indexed by measurement.
struct GaugeTile
{
    int row;
    int column;
    QColor colour;
};

// The measured diameters, the diameters derived from them, and the daily
// extremes, each group in a colour of its own.
const GaugeTile GAUGE_TILES[LOGGER_MEASUREMENT_CHANNELS] = {
    {0, 0, QColor(234, 254, 197)}, {0, 1, QColor(234, 254, 197)}, {1, 0, QColor(242, 227, 193)},
    {1, 1, QColor(242, 227, 193)}, {2, 0, QColor(242, 227, 193)}, {3, 0, QColor(242, 227, 193)},
    {3, 1, QColor(242, 227, 193)}, {4, 0, QColor(202, 232, 232)}, {4, 1, QColor(202, 232, 232)},
    {5, 0, QColor(202, 232, 232)}};
} // namespace

// The status bar argument is not used.
w_dataTabUI_ZOLT::w_dataTabUI_ZOLT(QWidget* parent, c_Instrument* instrument, CustomStatusBarControl*)
    : QFrame(parent), ui(new Ui::w_dataTabUI_ZOLT), m_instrument(instrument), m_state(instrument)
{
    ui->setupUi(this);
    ui->btn_ShowCalibrationWindow->setText(tr("Calibration"));
    m_calibration = new w_channelCalibration(this, instrument);
    m_calibration->hide();
    ui->layoutCalibrationWidget->addWidget(m_calibration);
    // The calibration frame is initialised on connection, is given new values when results arrive,
    // and hears how its requests ended. Its own requests and start or stop state come back to this
    // tab.
    connect(this, &w_dataTabUI_ZOLT::sig_instrumentConnected, m_calibration, &w_channelCalibration::sl_initialise);
    connect(this, &w_dataTabUI_ZOLT::sig_resultDataAvailable, m_calibration, &w_channelCalibration::sl_newValueReady);
    connect(this, &w_dataTabUI_ZOLT::sig_calibrationRequestComplete, m_calibration,
            &w_channelCalibration::sl_requestHandled);
    connect(m_calibration, &w_channelCalibration::sig_calibrationRequest, this,
            &w_dataTabUI_ZOLT::sl_calibrationRequest);
    connect(m_calibration, &w_channelCalibration::sig_calibrationStarted, this,
            &w_dataTabUI_ZOLT::sl_calibrationStatusChanged);
}

w_dataTabUI_ZOLT::~w_dataTabUI_ZOLT()
{
    delete ui;
}

void w_dataTabUI_ZOLT::requestHandled(bool OK, int Request)
{
    switch (Request) {
    case LOGGER_REQUEST_READ_RESULTS: emit sig_resultDataAvailable(); break;
    case ZOLT_REQUEST_CLEAR_CALIBRATION:
    case ZOLT_REQUEST_WRITE_CALIBRATION: emit sig_calibrationRequestComplete(OK); break;
    // The tab is re-enabled before the prompt, whether or not the zero succeeded.
    case ZOLT_REQUEST_ZERO:
        setEnabled(true);
        reportZero(OK);
        break;
    default: break;
    }
}

// The calibration frame takes the live value as the tiles do, rather than
// only after the next measurement's results.
void w_dataTabUI_ZOLT::sl_InstrumentChannelDataUpdated()
{
    m_state.showValues();
    m_calibration->sl_newValueReady();
}

void w_dataTabUI_ZOLT::sl_InstrumentGeneralDataUpdated()
{
    publishLoggerStatus(this, m_state);
}

void w_dataTabUI_ZOLT::sl_InstrumentActionButtonPressed()
{
    m_state.startMeasurement();
}

void w_dataTabUI_ZOLT::sl_InstrumentConnectionStatusChanged(bool connected)
{
    // Only a new connection rebuilds the tiles; a disconnection leaves them as they are.
    if (!connected)
        return;
    rebuildTiles();
    emit sig_instrumentConnected();
}

void w_dataTabUI_ZOLT::sl_LiveDataToolBarButtonPushed(int)
{
}

void w_dataTabUI_ZOLT::sl_connectionClosing()
{
    answerLoggerClosing(this, m_state);
}

void w_dataTabUI_ZOLT::configurationUpdated(bool, int)
{
    rebuildTiles();
}

// Always the ten measurements, whatever their channels' types.
void w_dataTabUI_ZOLT::rebuildTiles()
{
    {
        // Tiles are cleared and created under the data mutex; they are placed in the grid after
        // the lock is released.
        QMutexLocker locker(m_instrument->dataMutex());
        m_state.clearTiles(ui->gridLayout);
        for (int index = 0; index < LOGGER_MEASUREMENT_CHANNELS; ++index) {
            wChannel* tile = makeLoggerTile(this, ZOLTConfiguration::measurementName(index), QStringLiteral("mm"));
            tile->SetColor(GAUGE_TILES[index].colour);
            m_state.addTile(index, tile);
        }
    }
    // The position of each tile in m_state matches its GAUGE_TILES entry, so tile 4 lands at row
    // 2, column 0.
    for (int index = 0; index < m_state.tiles().size(); ++index) {
        wChannel* tile = m_state.tiles().at(index).second;
        ui->gridLayout->addWidget(tile, GAUGE_TILES[index].row, GAUGE_TILES[index].column);
        tile->show();
    }
    // Fonts are fitted once the new tiles have had time to be laid out.
    QTimer::singleShot(LAYOUT_SETTLE_MS, this, &w_dataTabUI_ZOLT::ResizeTimerExpired);
}

// The tab stays disabled until the gauge has answered.
void w_dataTabUI_ZOLT::on_btn_ZeroMeasurements_clicked()
{
    // Disabling the whole tab stops a second zero or other input until requestHandled gets
    // ZOLT_REQUEST_ZERO.
    setEnabled(false);
    m_instrument->addRequest(REQUEST_TYPE_FAMILY, ZOLT_REQUEST_ZERO, REQUEST_SIGNAL_DATA_TAB, false);
}

void w_dataTabUI_ZOLT::reportZero(bool ok)
{
    if (ok)
        prompt::information(this, tr("Zero"), tr("The measurements have been zeroed."));
    else
        prompt::warning(this, tr("Zero"), tr("The measurements could not be zeroed. Please try again."));
}

void w_dataTabUI_ZOLT::on_btn_ShowCalibrationWindow_clicked()
{
    // A hidden frame is opened. An open frame is closed only when no calibration is running;
    // otherwise the user is told it must stay open.
    if (m_calibration->isHidden()) {
        m_calibration->show();
        ui->btn_ShowCalibrationWindow->setText(tr("Close Calibration"));
    } else if (m_calibrationRunning) {
        prompt::information(this, tr("Calibration"), tr("Calibration window cannot be closed while calibration is running"));
    } else {
        m_calibration->hide();
        ui->btn_ShowCalibrationWindow->setText(tr("Calibration"));
    }
    QTimer::singleShot(FRAME_SETTLE_MS, this, &w_dataTabUI_ZOLT::ResizeTimerExpired);
}

// The values go into the read-back record, where the calibration requests
// take them from.
void w_dataTabUI_ZOLT::sl_calibrationRequest(int channelNumber, bool clear, float newInterceptVal, float newSlopeVal)
{
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // When the record is not a ZOLTConfiguration, no values are stored, but the request is
        // still queued.
        if (auto* record = m_instrument->configurationAs<ZOLTConfiguration>()) {
            record->calibrationChannel = quint8(channelNumber);
            // Clearing keeps the previous slope and intercept, since the clear command sends only
            // the channel.
            if (!clear) {
                record->calibrationSlope = newSlopeVal;
                record->calibrationIntercept = newInterceptVal;
            }
        }
    }
    m_instrument->addRequest(REQUEST_TYPE_FAMILY, clear ? ZOLT_REQUEST_CLEAR_CALIBRATION : ZOLT_REQUEST_WRITE_CALIBRATION,
                             REQUEST_SIGNAL_DATA_TAB, false);
}

void w_dataTabUI_ZOLT::sl_calibrationStatusChanged(bool running, int)
{
    // This flag only decides whether the calibration frame may be closed.
    m_calibrationRunning = running;
}

void w_dataTabUI_ZOLT::ResizeTimerExpired()
{
    m_state.fitFonts();
}

void w_dataTabUI_ZOLT::mouseMoveEvent(QMouseEvent*)
{
}

void w_dataTabUI_ZOLT::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Fonts are fitted again after every resize, once the base class has handled it.
    m_state.fitFonts();
}
