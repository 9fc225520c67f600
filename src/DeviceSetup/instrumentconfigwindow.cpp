/*
 * The factory setup window polls the serial ports once a second and opens one chosen port at a
 * time. Opening builds an instrument record, a connection and a board record, then starts a worker
 * on its own thread. The worker's signals come back to slots on this window. Pages hand work over
 * through queueRequest, which disables a frame until sl_commsRequestHandled re-enables it through
 * enablePageOfRequest. When the worker finishes, sl_commsThreadFinished tears everything down
 * through endWorker and either reports the ended connection or completes a close that closeEvent
 * deferred. Board records are touched only through visit, under the instrument's data lock.
 */
#include "DeviceSetup/instrumentconfigwindow.h"

#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "DeviceSetup/Comms/chdeviceconfiguration.h"
#include "DeviceSetup/Comms/deviceconfiguration.h"
#include "Helper/globals.h"
#include "Helper/plaintext.h"
#include "Helper/prompt.h"
#include "Helper/serialportlist.h"
#include "Helper/timercontrolhandler.h"
#include "Helper/utility.h"
#include "Helper/windowgeometry.h"
#include "Helper/workerthread.h"
#include "ui_instrumentconfigwindow.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>

namespace {
// One group holds both the saved window geometry and the appBoardAttached choice.
const char* const PREFERENCES_GROUP = "deviceConfiguration";
const char* const ADMINISTRATOR_FILE = "TEVInstrumentConfiguration.txt";
const char* const LOST_TITLE = "Connection Lost";
const char* const LOST_TEXT =
    "The connection to the unit on %1 was lost: the unit stopped answering or its cable was unplugged. The log "
    "keeps its last lines. Once the unit is back, choose its port under \"Available Devices\" to connect again.";
const char* const LOST_LOG = "ERROR: Connection to the unit on %1 lost";
const char* const NOT_CONNECTED_TITLE = "Connection Failed";
const char* const NOT_CONNECTED_TEXT =
    "No connection could be made to the unit on %1: the port could not be opened or the unit did not answer. "
    "Once the unit is ready, choose its port under \"Available Devices\" to try again.";
const char* const NOT_CONNECTED_LOG = "ERROR: No connection to the unit on %1";
constexpr int PORT_SCAN_INTERVAL_MS = 1000;
// Without the administrator file, this delay closes the window almost as soon as the event loop
// runs.
constexpr int AUTO_CLOSE_DELAY_MS = 5;

// The log's markers, in the order they are looked for, and their colours.
struct LogMarker
{
    const char* marker;
    const char* background;
};
// The first marker found decides the colour, so a line holding both "COMPLETE:" and "ERROR:" is
// shown green.
const LogMarker LOG_MARKERS[] = {
    {"COMPLETE:", "#A3FFAB"}, {"ERROR:", "#FF8C9F"}, {"ABORTED:", "#FFEF3D"}, {"WARNING:", "#FFC35C"}};
} // namespace

instrumentConfigWindow::instrumentConfigWindow(QWidget* parent, QString)
    : QMainWindow(parent)
    , ui(new Ui::instrumentConfigWindow)
{
    ui->setupUi(this);
    // The setup's controls need more room than a small screen has.
    m_scrolling = windowgeometry::scrollingContents(takeCentralWidget());
    setCentralWidget(m_scrolling);
    // Older lines are dropped once the log passes LOG_LINE_LIMIT blocks.
    ui->txt_LogOutput->document()->setMaximumBlockCount(LOG_LINE_LIMIT);
    keepLogEndInView();
    // These show what the boards report: as text, never as markup.
    for (QLabel* label : {ui->label_SN_GCBSerial, ui->label_SN_GCBUnitType, ui->label_SN_GCBFWRev, ui->label_SN_APPSerial,
                          ui->label_SN_APPUnitType, ui->label_SN_APPFWRev, ui->label_SN_GCBUnitSerial,
                          ui->label_SN_APPUnitSerial})
        label->setTextFormat(Qt::PlainText);
    // The port list's frame is narrower than its bold caption: the caption
    // takes the room its row leaves (its stretch) and shows what fits.
    setElidedPlainLabelText(ui->caption_151, ui->caption_151->text());
    resetDisplay(true);
    ui->btn_PageGWNCalibration->hide();
    ui->btn_SN_APPConfiguration->hide();
    ui->chk_SN_GCBPowerLevelLimit->hide();
    addToOutputLog(QDateTime::currentDateTime().toString());
    addToOutputLog("Device Configuration Started");
    // The worker's time-outs count down on this thread; it lives as long as
    // the window and is ended and waited for with it.
    m_countdown = new TimerControlThread(this);
    m_portScanTimer = new QTimer(this);
    m_portScanTimer->setInterval(PORT_SCAN_INTERVAL_MS);
    connect(m_portScanTimer, &QTimer::timeout, this, &instrumentConfigWindow::portScanningTimerHandler);
    // The first scan comes one interval after construction, not at once.
    m_portScanTimer->start();
    readPreferences();
    addHeadingShadows();
    // closeRequested is set by the handler, so the close goes through even if a connection were
    // open.
    if (!IsAdministratorModeSet(gDataFolder + ADMINISTRATOR_FILE)) {
        auto* autoClose = new QTimer(this);
        autoClose->setSingleShot(true);
        connect(autoClose, &QTimer::timeout, this, &instrumentConfigWindow::autoCloseWindowTimerHandler);
        autoClose->start(AUTO_CLOSE_DELAY_MS);
    }
}

instrumentConfigWindow::~instrumentConfigWindow()
{
    // A window destroyed while connected still ends its worker and thread
    // before the records they use go.
    if (m_commsWorker) {
        m_commsWorker->stopComms();
        endWorker();
    }
    delete ui;
}

void instrumentConfigWindow::readPreferences()
{
    windowgeometry::restore(this, QString::fromLatin1(PREFERENCES_GROUP));
    // A maximised window keeps its size; otherwise it grows to fit its controls within the
    // screen's room.
    if (!isMaximized())
        showControlsWithin(windowgeometry::screenRoom(this));
    QSettings settings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION);
    settings.beginGroup(PREFERENCES_GROUP);
    // Without a stored value, the application board counts as attached.
    ui->chkAppBoardAttached->setChecked(settings.value("appBoardAttached", true).toBool());
}

void instrumentConfigWindow::writePreferences()
{
    windowgeometry::save(this, QString::fromLatin1(PREFERENCES_GROUP));
    QSettings settings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION);
    settings.beginGroup(PREFERENCES_GROUP);
    settings.setValue("appBoardAttached", ui->chkAppBoardAttached->isChecked());
}

void instrumentConfigWindow::showControlsWithin(const QRect& room)
{
    // An empty room leaves the size as it is.
    if (room.isEmpty())
        return;
    QWidget* contents = m_scrolling->widget();
    contents->ensurePolished();
    // Until the window shows, its layouts still ask for the room their
    // controls took before polishing gave them their fonts and frames (the
    // hidden pages' layouts until each page shows): they are brought up to
    // date, inner ones first.
    const QList<QLayout*> layouts = contents->findChildren<QLayout*>();
    for (auto layout = layouts.crbegin(); layout != layouts.crend(); ++layout)
        (*layout)->activate();
    const QSize needed = contents->sizeHint();
    // The window only grows here; fitToRoom then brings it back within the room.
    resize(size().expandedTo(needed));
    windowgeometry::fitToRoom(this, room);
    // A window the room keeps lower than its controls scrolls them up and
    // down, and the scroll bar takes its width from theirs.
    if (height() < needed.height()) {
        // Shrinking to the room brings in a vertical scroll bar, so the bar's width is added to
        // the controls' width and the window is fitted again.
        resize(qMax(width(), needed.width() + m_scrolling->verticalScrollBar()->sizeHint().width()), height());
        windowgeometry::fitToRoom(this, room);
    }
}

void instrumentConfigWindow::addHeadingShadows()
{
    const QList<QWidget*> headings = {ui->frame_GCB_SerialNumberHeading, ui->frame_APPSerialNumberHeading,
                                      ui->frame_LogOutputHeading, ui->frame_OverallUnitSerialNumberHeading,
                                      ui->frame_AvailableDevicesHeading, ui->frame_PowerSupplyHeading};
    for (QWidget* heading : headings) {
        // Each effect is parented to its heading, so it goes when the heading goes.
        auto* shadow = new QGraphicsDropShadowEffect(heading);
        shadow->setOffset(2, 2);
        shadow->setBlurRadius(3);
        heading->setGraphicsEffect(shadow);
    }
}

// --- records ------------------------------------------------------------------

void instrumentConfigWindow::visit(const std::function<void(c_Instrument&, deviceConfiguration&)>& use) const
{
    // Without an open connection the callback is never called; read() then keeps its fallback.
    if (!m_instrument || !m_record)
        return;
    // The lock is held for the whole callback and released when the locker leaves scope.
    QMutexLocker locker(m_instrument->dataMutex());
    use(*m_instrument, *m_record);
}

void instrumentConfigWindow::queueRequest(int request, QWidget* busy, int signal, int type)
{
    if (!m_instrument)
        return;
    // A negative type selects the factory type; the busy widget stays disabled until
    // enablePageOfRequest handles the request's answer.
    m_instrument->addRequest(type < 0 ? FACTORY_REQUEST_TYPE : type, request, signal, false);
    if (busy)
        busy->setEnabled(false);
}

// --- log ------------------------------------------------------------------------

void instrumentConfigWindow::addToOutputLog(QString text)
{
    // Board texts reach the log: they are shown, never read as markup.
    const QString shown = text.toHtmlEscaped();
    // Markers are searched in the raw text; they hold no characters that escaping changes, so the
    // escaped text would match the same way.
    for (const LogMarker& marker : LOG_MARKERS) {
        if (text.contains(QLatin1String(marker.marker))) {
            ui->txt_LogOutput->append(QString("<p style=\"color: #000000; background-color: %1\">%2</p>")
                                          .arg(QLatin1String(marker.background), shown));
            return;
        }
    }
    ui->txt_LogOutput->append("<p>" + shown + "</p>");
}

// A log shown to its end stays so when its box changes size (it follows the
// frames beside it, whose texts come and go with the unit) as when lines are
// added: its last lines tell what has just happened. Scrolled back, it stays
// where it was put.
void instrumentConfigWindow::keepLogEndInView()
{
    QScrollBar* bar = ui->txt_LogOutput->verticalScrollBar();
    // Any scroll, by the user or by code, records whether the view now sits at the end.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { m_logAtEnd = value >= bar->maximum(); });
    // When a new line or a resize moves the maximum, the view follows only if it was at the end
    // before.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_logAtEnd)
            bar->setValue(maximum);
    });
}

void instrumentConfigWindow::sl_requestProgressChanged(int, QString message, double)
{
    // The progress value is not shown; each message becomes one log line.
    addToOutputLog(message);
}

void instrumentConfigWindow::sl_loadConfigurationProgressChanged(QString message, double)
{
    addToOutputLog(message);
}

void instrumentConfigWindow::sl_RequestProgressChanged(int, QString message, double)
{
    addToOutputLog(message);
}

// --- pages ----------------------------------------------------------------------

void instrumentConfigWindow::showPage(QWidget* page)
{
    const QList<QPair<QWidget*, QPushButton*>> pages = {
        {ui->pageSerialNumbering, ui->btn_PageSerialNumbering},
        {ui->pageBatteryCalibration, ui->btn_PageGCBBatteryMeasurementCalibration},
        {ui->pageSwitchmodeCalibration, ui->btn_PageGCBSwitchmodeCalibration},
        {ui->pageRFCalibration, ui->btn_PageGCBRFCalibration},
        {ui->pageGWNCalibration, ui->btn_PageGWNCalibration}};
    // All buttons are unchecked first, so a page not in the table leaves none checked and the
    // current page unchanged.
    for (const auto& entry : pages)
        entry.second->setChecked(false);
    for (const auto& entry : pages) {
        if (entry.first == page) {
            entry.second->setChecked(true);
            ui->pages->setCurrentWidget(page);
        }
    }
}

void instrumentConfigWindow::on_btn_PageSerialNumbering_clicked()
{
    showPage(ui->pageSerialNumbering);
}

void instrumentConfigWindow::on_btn_PageGCBBatteryMeasurementCalibration_clicked()
{
    showPage(ui->pageBatteryCalibration);
}

void instrumentConfigWindow::on_btn_PageGCBSwitchmodeCalibration_clicked()
{
    showPage(ui->pageSwitchmodeCalibration);
}

void instrumentConfigWindow::on_btn_PageGCBRFCalibration_clicked()
{
    showPage(ui->pageRFCalibration);
}

void instrumentConfigWindow::on_btn_PageGWNCalibration_clicked()
{
    showPage(ui->pageGWNCalibration);
}

// --- ports and connection -----------------------------------------------------------

void instrumentConfigWindow::portScanningTimerHandler()
{
    const QList<SerialPortDescription> ports = GetSerialPortList();
    QStringList present;
    // Without the blocker, removing the selected port's row would change the current row and fire
    // on_listOfPorts_currentRowChanged, which opens a port.
    const QSignalBlocker blocker(ui->listOfPorts);
    for (const SerialPortDescription& port : ports) {
        const QString name = port.portName.trimmed();
        // Every present name is kept, supported or not, so a row is removed only when its port
        // disappears.
        present << name;
        if (name.isEmpty() || !IsSupportedUsbDevice(port.vendorId, port.productId))
            continue;
        if (ui->listOfPorts->findItems(name, Qt::MatchExactly).isEmpty())
            ui->listOfPorts->addItem(name);
    }
    // Rows are walked from the end so that takeItem does not shift rows still to be checked.
    for (int row = ui->listOfPorts->count() - 1; row >= 0; --row) {
        if (!present.contains(ui->listOfPorts->item(row)->text().trimmed()))
            delete ui->listOfPorts->takeItem(row);
    }
}

void instrumentConfigWindow::on_listOfPorts_currentRowChanged(int currentRow)
{
    // Invalid rows are ignored, and so is a choice made while a worker still runs.
    if (currentRow < 0 || currentRow >= ui->listOfPorts->count() || m_commsWorker)
        return;
    openDevicePort(ui->listOfPorts->item(currentRow)->text().trimmed());
}

void instrumentConfigWindow::openDevicePort(const QString& portName)
{
    // Both flags start fresh for each connection and decide later whether its end is reported, and
    // how.
    m_stopAsked = false;
    m_unitConnected = false;
    m_instrument = new c_Instrument(this);
    m_connection = new DeviceConnection();
    m_connection->portName = portName;
    m_connection->baudRate = INSTRUMENT_BAUD;
    m_connection->connectionKind = CONNECTION_DIRECT_USB;
    m_connection->deviceClass = DEVICE_CLASS_INSTRUMENT;
    m_record = new deviceConfiguration(m_instrument);
    // This must follow the record's creation, because edit() does nothing until m_instrument and
    // m_record are both set.
    edit([this](c_Instrument& instrument, deviceConfiguration& record) {
        instrument.deviceType = DEVICE_TYPE_FACTORY;
        instrument.connection = m_connection;
        instrument.editedConfiguration = &record;
        // A board that never answers shows a serial number of zeros.
        instrument.information.comSerial = instrument.information.appSerial = "00000000";
        record.appBoardAttached = ui->chkAppBoardAttached->isChecked();
        record.appConnected = false;
        record.gcbConnected = false;
    });
    m_commsThread = new WorkerThread();
    m_commsWorker = new CommunicationsHandler(portName, m_commsThread, m_instrument, m_countdown->handler());
    m_commsWorker->setTiming(m_commsTiming);
    // The worker is moved before the thread starts, and connectWorker runs first, so
    // QThread::started reaches runComms on the new thread.
    m_commsWorker->moveToThread(m_commsThread);
    connectWorker();
    m_commsThread->start(QThread::InheritPriority);
    // The list stays disabled until sl_commsThreadFinished, so only one port is open at a time.
    ui->listOfPorts->setEnabled(false);
}

void instrumentConfigWindow::connectWorker()
{
    CommunicationsHandler* worker = m_commsWorker;
    connect(m_commsThread, &QThread::started, worker, &CommunicationsHandler::runComms);
    // The worker lives on another thread, so these default connections are queued and the slots
    // run on the window's thread.
    connect(worker, &CommunicationsHandler::finished, this, &instrumentConfigWindow::sl_commsThreadFinished);
    connect(worker, &CommunicationsHandler::sig_ch_connectionStatus, this,
            &instrumentConfigWindow::connectionStatusChanged);
    connect(worker, &CommunicationsHandler::requestHandled, this, &instrumentConfigWindow::sl_commsRequestHandled);
    connect(worker, &CommunicationsHandler::deviceContinuousValuesUpdated, this,
            &instrumentConfigWindow::sl_generalValuesRefreshed);
    connect(worker, &CommunicationsHandler::sig_ch_LoadConfigurationProgressChanged, this,
            &instrumentConfigWindow::sl_loadConfigurationProgressChanged);
    connect(worker, &CommunicationsHandler::sig_requestProgressChanged, this,
            &instrumentConfigWindow::sl_requestProgressChanged);
}

// The worker's loop has ended (or was told to): its thread is ended and
// waited for before the worker and the records it used are deleted.
void instrumentConfigWindow::endWorker()
{
    // Waiting for the thread to end keeps the worker from being deleted while its loop still runs.
    m_commsThread->quit();
    m_commsThread->wait();
    delete m_commsWorker;
    delete m_commsThread;
    delete m_instrument; // with the board record
    delete m_connection;
    m_commsWorker = nullptr;
    m_commsThread = nullptr;
    m_instrument = nullptr;
    // The pointers are cleared so that visit, read and the slots' guards treat the window as
    // unconnected from now on.
    m_record = nullptr;
    m_connection = nullptr;
}

void instrumentConfigWindow::sl_commsThreadFinished()
{
    // A finish that comes after endWorker has already run finds no worker and does nothing.
    if (!m_commsWorker)
        return;
    // The name is copied because endWorker deletes the connection that holds it.
    const QString portName = m_connection->portName;
    endWorker();
    resetDisplay(false);
    ui->listOfPorts->setEnabled(true);
    ui->listOfPorts->clearSelection();
    // With no current row left, choosing the same port again still emits currentRowChanged and
    // reconnects.
    ui->listOfPorts->setCurrentRow(-1);
    // A deferred close is completed here; with the worker gone, closeEvent now accepts it. A
    // disconnect asked for by the user reports nothing.
    if (closeRequested)
        close();
    else if (!m_stopAsked)
        reportEndedConnection(portName, m_unitConnected);
}

// The worker ended by itself: the line went away, or the unit stopped
// answering or never did. The log, which stays readable, keeps what led to
// it; choosing the port again connects anew.
void instrumentConfigWindow::reportEndedConnection(const QString& portName, bool hadConnected)
{
    // An unit that had answered is reported as lost; otherwise the connection counts as never
    // made.
    addToOutputLog(QString::fromLatin1(hadConnected ? LOST_LOG : NOT_CONNECTED_LOG).arg(portName));
    prompt::warning(this, QString::fromLatin1(hadConnected ? LOST_TITLE : NOT_CONNECTED_TITLE),
                    QString::fromLatin1(hadConnected ? LOST_TEXT : NOT_CONNECTED_TEXT).arg(portName));
}

void instrumentConfigWindow::on_btn_SerialPortDisconnect_clicked()
{
    if (!m_commsWorker)
        return;
    // A user's disconnect clears any earlier close request, so the window stays open.
    closeRequested = false;
    m_stopAsked = true;
    m_commsWorker->stopComms();
}

void instrumentConfigWindow::autoCloseWindowTimerHandler()
{
    closeRequested = true;
    close();
}

void instrumentConfigWindow::closeEvent(QCloseEvent* event)
{
    // The close is ignored until the worker stops; sl_commsThreadFinished then closes again, and
    // preferences are written only on the accepted close.
    if (m_commsWorker) {
        // The window closes when the worker reports its end.
        closeRequested = true;
        m_stopAsked = true;
        event->ignore();
        m_commsWorker->stopComms();
        return;
    }
    writePreferences();
    event->accept();
}

void instrumentConfigWindow::connectionStatusChanged(bool status)
{
    // Only a true status acts; a lost connection is handled when the worker finishes.
    if (!status || !m_instrument)
        return;
    // From here on, an end of the worker is reported as a lost connection.
    m_unitConnected = true;
    for (QWidget* control : unitControls())
        control->setEnabled(true);
    // Without a record, read gives false and the GCB frame stays disabled.
    ui->frmGCBOverall->setEnabled(read<bool>([](const c_Instrument&, const deviceConfiguration& r) {
        return r.gcbConnected;
    }));
    refreshGcbDetails();
    refreshAppDetails();
    refreshUnitSerialMatch();
    refreshPowerAndClock();
    refreshRfCalibration();
    refreshSwitchmodeCalibration();
    refreshBatteryCalibration();
    refreshGwnCalibrationCoefficients();
}

void instrumentConfigWindow::sl_generalValuesRefreshed()
{
    if (!m_instrument)
        return;
    refreshPowerAndClock();
    // The GWN status is refreshed only while calibration mode is on.
    if (read<bool>([](const c_Instrument&, const deviceConfiguration& r) { return r.gwnCalibrationMode; }))
        refreshGwnCalibrationStatus();
}

void instrumentConfigWindow::sl_commsRequestHandled(int RequestType, int Request, bool OK, int, QString)
{
    // The common requests (a reconnect) share the numbers of the factory
    // ones; they are not factory pages' work.
    if (!m_instrument || RequestType != FACTORY_REQUEST_TYPE)
        return;
    enablePageOfRequest(Request, OK);
}

void instrumentConfigWindow::enablePageOfRequest(int request, bool ok)
{
    // The mode flag is written under the data lock, because the worker shares the record.
    auto setCalibrationMode = [this](bool on) {
        edit([on](c_Instrument&, deviceConfiguration& r) { r.gwnCalibrationMode = on; });
    };
    // Each case re-enables what queueRequest disabled for that request. Only the RF refresh checks
    // ok before reloading, and requests not listed leave their frames disabled.
    switch (request) {
    case FACTORY_GCB_SERIAL_WRITE:
    case FACTORY_GCB_DETAILS_REFRESH: refreshGcbDetails(); ui->frmGCBOverall->setEnabled(true); break;
    case FACTORY_APP_SERIAL_WRITE:
    case FACTORY_APP_DETAILS_REFRESH: refreshAppDetails(); ui->frmAPPOverall->setEnabled(true); break;
    case FACTORY_BOARD_CONFIGURATION_WRITE: refreshAppDetails(); break;
    case FACTORY_UNIT_SERIAL_WRITE: refreshUnitSerialMatch(); ui->frmOverallUnitSerialNumber->setEnabled(true); break;
    case FACTORY_DATE_TIME_WRITE: ui->frmBattDateTime->setEnabled(true); break;
    case FACTORY_GWN_CALIBRATION_START:
    case FACTORY_GWN_CALIBRATION_STOP:
        // START turns calibration mode on and STOP turns it off; STOP also disables the
        // calibration frame, while the page itself is enabled again.
        setCalibrationMode(request == FACTORY_GWN_CALIBRATION_START);
        refreshGwnCalibrationCoefficients();
        ui->pageGWNCalibration->setEnabled(true);
        if (request == FACTORY_GWN_CALIBRATION_STOP)
            ui->frame_GWNCalibration->setEnabled(false);
        break;
    case FACTORY_GWN_SINGLE_ENDED_MODE:
    case FACTORY_GWN_DIFFERENTIAL_MODE:
        setCalibrationMode(true);
        refreshGwnCalibrationCoefficients();
        ui->pageGWNCalibration->setEnabled(true);
        ui->frame_GWNCalibration->setEnabled(true);
        break;
    case FACTORY_GWN_CALIBRATION_SAVE:
    case FACTORY_GWN_CALIBRATION_ERASE: refreshGwnCalibrationCoefficients(); ui->pageGWNCalibration->setEnabled(true); break;
    case 14: ui->pageGWNCalibration->setEnabled(true); break;
    case FACTORY_SWITCHMODE_MICROAMPS:
    case FACTORY_SWITCHMODE_OUTPUT_VOLTAGE: ui->pageSwitchmodeCalibration->setEnabled(true); break;
    case FACTORY_SWITCHMODE_SAVE:
    case FACTORY_SWITCHMODE_REFRESH: refreshSwitchmodeCalibration(); ui->pageSwitchmodeCalibration->setEnabled(true); break;
    case FACTORY_BATTERY_SEND:
    case FACTORY_BATTERY_CLEAR:
    case FACTORY_BATTERY_SAVE:
    case FACTORY_TEMPERATURE_SEND:
    case FACTORY_TEMPERATURE_CLEAR:
    case FACTORY_TEMPERATURE_SAVE: refreshBatteryCalibration(); ui->pageBatteryCalibration->setEnabled(true); break;
    case FACTORY_RF_REFRESH:
        if (ok)
            refreshRfCalibration();
        ui->pageRFCalibration->setEnabled(true);
        break;
    case FACTORY_RF_SEND: refreshRfCalibration(); ui->pageRFCalibration->setEnabled(true); break;
    case FACTORY_RF_SAVE: ui->pageRFCalibration->setEnabled(true); break;
    default: break;
    }
}
