#include "instrumentwindow.h"

#include "ui_instrumentwindow.h"

#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/requestobject.h"
#include "Communications/unfinishedwrite.h"
#include "Helper/lcid.h"
#include "Helper/plaintext.h"
#include "Helper/prompt.h"
#include "Helper/timercontrolhandler.h"
#include "Helper/utility.h"
#include "Helper/workerthread.h"
#include "Widgets/instrumentactionbutton.h"
#include "Widgets/w_instrumentdateandtimeupdate.h"
#include "Widgets/w_instrumentinformationupdate.h"
#include "Widgets/w_messageviewer.h"

#include <QCloseEvent>
#include <QColor>
#include <QDebug>
#include <QMutexLocker>
#include <QPixmap>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <utility>

namespace {
const QString REGIONAL_SETTINGS_TITLE = QStringLiteral("Regional Settings");
const QString REGIONAL_SETTINGS_QUESTION = QStringLiteral(
    "Regional settings on this instrument are not the same as this computer \r\n\r\n"
    "Instrument Regional Settings:\r\nDecimal Point Character: %2\r\nCSV File Delimiter Character: %3 \r\n\r\n"
    "Changing regional settings could make your current CSV file unreadable, and is recommended that you "
    "rename / delete your current file.\r\n\r\nWould you like to change the regional settings on your instrument?");
const QString REGIONAL_SETTINGS_UPDATED = QStringLiteral(
    "Regional settings have been updated. It is recommended that you start a new CSV file by renaming / deleting "
    "your current file, if one exists.\r\nConnection to your instrument will be re-established, to apply new "
    "regional settings.");
const QString POWER_DOWN_TITLE = QStringLiteral("Power Down");
const QString POWER_DOWN_QUESTION = QStringLiteral("Are you sure you wish to continue with power down?");
const QString POWER_DOWN_LOW_POWER_WARNING = QStringLiteral(
    "This device cannot be powered down completely while it is connected to external power and/or the computer "
    "via the USB port. If you choose to continue, the device will be placed in a low power mode and will fully "
    "power down once it has been completely disconnected from an external power source and/or the PC via the USB "
    "port.");
const QString POWER_DOWN_REFUSED = QStringLiteral(
    "This device cannot be powered down while it is connected to an external power supply. Please disconnect the "
    "external power supply and wait for the external supply presence icon to change. This should take a maximum "
    "of 15 seconds");
const QString FULL_POWER_DOWN_MODEL = QStringLiteral("0007");
const QString DISCONNECTED_TITLE = QStringLiteral("Device Disconnected");
const QString DISCONNECTED_QUESTION =
    QStringLiteral("Your instrument has disconnected. Would you like to see more information");
const QString CLOSING_TITLE = QStringLiteral("Closing Connection");
const QString CLOSING_QUESTION_SUFFIX = QStringLiteral("\r\n\r\nDo you wish to disconnect?");
const QString CLOSING_DURING_WRITE_QUESTION = QStringLiteral(
    "The instrument's configuration is being written.\r\n\r\nIf you close now, the write stops part way: the "
    "instrument keeps only what was sent so far, and the next connection to it will say that its last "
    "configuration write did not finish.\r\n\r\nDo you wish to close anyway?");
const QString UNFINISHED_WRITE_TITLE = QStringLiteral("Configuration Write Not Finished");
const QString UNFINISHED_WRITE_MESSAGE = QStringLiteral(
    "The last configuration write to this instrument (%1) did not finish. The instrument may hold only part of "
    "that configuration.\r\n\r\nThis message comes at every connection to the instrument until a configuration "
    "write to it completes.");
const QString CLOSE_ANYWAY = QStringLiteral("Close Anyway");
const QString KEEP_WRITING = QStringLiteral("Keep Writing");
const QString LOGO = QStringLiteral(":/new/Images/Resources/LOGOWhiteLettering.gif");
const QString WINDOW_ICON = QStringLiteral(":/new/icon/Resources/TEV.ico");
const QString USB_DEVICE_ICON = QStringLiteral(":/new/devices/Resources/device_Instrument_USB_green.png");
const QString RADIO_DEVICE_ICON = QStringLiteral(":/new/devices/Resources/device_Instrument_RF_green.png");

constexpr int PAGE_CONNECT_SCREEN = 0;
constexpr int PAGE_MAIN_SCREEN = 1;

QString labelStyle(const QString& colourName)
{
    const QColor colour(colourName);
    return QString("QLabel {background-color: rgba(%1,%2,%3,%4) }")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

// The computer's decimal point as instruments take it: one byte.
QChar computerDecimalPoint()
{
    const QChar point = GetDecimalPointFromLocale();
    return point.unicode() <= 255 ? point : QChar(0);
}
} // namespace

// Deletes a thread's objects, then the thread, once the thread has ended.
// It takes over a worker whose thread did not end within the window's
// bounded wait, so that no running thread is ever destroyed and the objects
// the worker still uses outlive it.
class ThreadReaper : public QObject
{
    Q_OBJECT
public:
    ThreadReaper(QThread* thread) : QObject(nullptr), m_thread(thread)
    {
        connect(thread, &QThread::finished, this, &ThreadReaper::reap, Qt::QueuedConnection);
    }

    void adopt(QObject* object) { m_objects.append(object); }

private slots:
    void reap()
    {
        m_thread->wait();
        for (QObject* object : qAsConst(m_objects))
            delete object;
        delete m_thread;
        deleteLater();
    }

private:
    QThread* m_thread;
    QList<QObject*> m_objects; // deleted in the order they were adopted
};

// ---------------------------------------------------------------------------
// Construction

instrumentWindow::instrumentWindow(QWidget* parent, DeviceConnection* connection, QString repository,
                                   QObject* remote, const InstrumentWindowTiming& timing)
    : QMainWindow(parent)
    , ui(new Ui::instrumentWindow)
    , m_connection(connection)
    , m_instrument(nullptr)
    , m_commsThread(new WorkerThread())
    , m_stopGuard(new QTimer(this))
    , m_remote(remote)
    , m_timing(timing)
{
    setUpForm();
    createInstrument(repository);
    statusBar()->setStyleSheet("QStatusBar::item{border: none;}");
    if (!isRemote())
        createStatusBarItems();
    startCountdownService();
    if (deviceType() == DEVICE_TYPE_HUB)
        createHubWorker();
    else if (!isRemote())
        createCommsWorker();
    buildPages();
    if (isRemote())
        setUpRemoteWindow();
    showMaximized();
    // A device this build cannot talk to (a hub without the hub's worker) has
    // no load to wait for.
    if (hasWorker())
        m_commsThread->start(QThread::InheritPriority);
    else if (!isRemote())
        showMainScreen();
    if (m_remote)
        connectRemote();
}

void instrumentWindow::showMainScreen()
{
    updateTitleAndIcon();
    ui->stackedWidget->setCurrentIndex(PAGE_MAIN_SCREEN);
}

instrumentWindow::~instrumentWindow()
{
    // A window deleted without closing still ends its worker first.
    if (hasWorker()) {
        stopWorker();
        releaseWorker();
    }
    // The pages hold the instrument record: they go before it.
    delete takeCentralWidget();
    if (m_reaper) {
        // The worker still runs and uses the instrument and the countdown
        // service; the connection record is the chooser's and goes with this
        // window.
        {
            QMutexLocker locker(m_instrument->dataMutex());
            if (DeviceConnection* connection = m_instrument->connection) {
                connection->connected = false;
                connection->lastDisconnectionTime = QTime::currentTime();
            }
            m_instrument->connection = nullptr;
        }
        m_reaper->adopt(m_timers);
        m_reaper->adopt(m_instrument);
    } else {
        delete m_timers;
        delete m_instrument;
    }
    delete m_commsThread;
    delete ui;
}

void instrumentWindow::setUpForm()
{
    ui->setupUi(this);
    setWindowIcon(QIcon(WINDOW_ICON));
    ui->label->setPixmap(QPixmap(LOGO));
    // Names come from the instrument or the hub service: never markup.
    setElidedPlainLabelText(ui->labelConnectedInstrumentName, QString());
    ui->stackedWidget->setCurrentIndex(PAGE_CONNECT_SCREEN);
    ui->tabWidget->setCurrentIndex(0);
    ui->label_ConnectProgressText->clear();
    ui->progressBar_ConnectProgress->setValue(0);
    ui->labelMeasurementStatus->clear();
    ui->labelInstrumentNextMeasurementTime->clear();
    m_stopGuard->setSingleShot(true);
    connect(m_stopGuard, &QTimer::timeout, this, &instrumentWindow::sl_workerStopOverdue);
}

void instrumentWindow::createInstrument(const QString& repository)
{
    m_instrument = new c_Instrument(nullptr);
    {
        QMutexLocker locker(m_instrument->dataMutex());
        m_instrument->connection = m_connection;
        m_instrument->folder = QDir(repository);
        const QString modelCode = m_connection ? m_connection->modelCode : QString();
        m_instrument->information.appModelCode = modelCode;
        m_instrument->deviceType = deviceTypeFromModelCode(modelCode);
    }
    m_instrument->clearRequests();
}

void instrumentWindow::startCountdownService()
{
    m_timers = new TimerControlThread(nullptr, m_timing.timerTickMs);
}

void instrumentWindow::createCommsWorker()
{
    const QString port = m_connection ? m_connection->portName : QString();
    m_commsWorker = new CommunicationsHandler(port, m_commsThread, m_instrument, m_timers->handler());
    m_commsWorker->setTiming(m_timing.comms);
    m_commsWorker->moveToThread(m_commsThread);
    connect(m_commsThread, &QThread::started, m_commsWorker, &CommunicationsHandler::runComms);
    // Queued even when the worker reports from this thread: the window lets
    // go of the worker only once the worker's own call has returned.
    connect(m_commsWorker, &CommunicationsHandler::finished, this, &instrumentWindow::commsThreadFinished,
            Qt::QueuedConnection);
    connect(m_commsWorker, &CommunicationsHandler::sig_ch_connectionStatus, this,
            &instrumentWindow::connectionStatusChanged);
    connect(m_commsWorker, &CommunicationsHandler::requestHandled, this, &instrumentWindow::sl_commsRequestHandled);
    connect(m_commsWorker, &CommunicationsHandler::tevInstrumentGeneralValuesUpdated, this,
            &instrumentWindow::sl_generalValuesLoaded);
    connect(m_commsWorker, &CommunicationsHandler::sig_ch_LoadConfigurationProgressChanged, this,
            &instrumentWindow::sl_loadConfigurationProgressChanged);
}

void instrumentWindow::createHubWorker()
{
    ui->pushButton->hide();
    ui->btn_InstrumentPowerDown->hide();
    m_hubSupport = hubWindowSupport();
    if (!m_hubSupport.isValid())
        return;
    if (m_hubSupport.createRecord) {
        QObject* readBack = m_hubSupport.createRecord(m_instrument);
        QObject* edited = m_hubSupport.createRecord(m_instrument);
        QMutexLocker locker(m_instrument->dataMutex());
        m_instrument->configuration = readBack;
        m_instrument->editedConfiguration = edited;
    }
    m_hubWorker = m_hubSupport.createWorker(m_connection ? m_connection->portName : QString(), m_instrument);
    m_hubStateMachine = m_hubSupport.stateMachine(m_hubWorker);
    if (m_hubSupport.setWindUpLimit)
        m_hubSupport.setWindUpLimit(m_hubWorker, m_timing.comms.windUpLimitMs);
    m_hubWorker->moveToThread(m_commsThread);
    m_hubSupport.setRunning(m_hubWorker, true);
    m_commsThread->setStopRequest(
        [setRunning = m_hubSupport.setRunning, worker = m_hubWorker] { setRunning(worker, false); });
    connect(m_commsThread, SIGNAL(started()), m_hubWorker, SLOT(runComms()));
    connect(m_hubWorker, SIGNAL(finished()), this, SLOT(hubCommsThreadFinished()), Qt::QueuedConnection);
    connect(m_hubWorker, SIGNAL(sig_ch_connectionStatus(bool)), this, SLOT(connectionStatusChanged(bool)));
    if (m_hubWorker->metaObject()->indexOfSignal("writeEnded()") >= 0)
        connect(m_hubWorker, SIGNAL(writeEnded()), this, SLOT(withdrawWriteQuestionOnceWriteEnded()));
    if (!m_hubStateMachine)
        return;
    connect(m_hubStateMachine, SIGNAL(requestHandled(int,int,bool,int,QString)), this,
            SLOT(sl_commsRequestHandled(int,int,bool,int,QString)));
    connect(m_hubStateMachine, SIGNAL(sig_ch_LoadConfigurationProgressChanged(QString,double)), this,
            SLOT(sl_loadConfigurationProgressChanged(QString,double)));
}

bool instrumentWindow::isRemote() const
{
    return m_connection && m_connection->connectionKind == CONNECTION_REMOTE;
}

int instrumentWindow::deviceType()
{
    QMutexLocker locker(m_instrument->dataMutex());
    return m_instrument->deviceType;
}

// ---------------------------------------------------------------------------
// Connection

void instrumentWindow::connectionStatusChanged(bool status)
{
    if (!status) {
        ui->stackedWidget->setCurrentIndex(PAGE_CONNECT_SCREEN);
        return;
    }
    if (ui->stackedWidget->currentIndex() != PAGE_MAIN_SCREEN) {
        rememberLoadedFirmware();
        showMainScreen();
        const int type = deviceType();
        // The question's nested event loop may see the window closed.
        const QPointer<instrumentWindow> alive(this);
        if (type != DEVICE_TYPE_RADIO_MODEM && type != DEVICE_TYPE_HUB)
            runRegionalSettingsCheck();
        if (!alive)
            return;
        tellOfUnfinishedWrite();
        if (!alive)
            return;
    }
    emit sig_configurationLoaded();
}

// Told before the pages compare the device with their cache: the
// comparison covers the channels only, and the write may have been cut
// after them.
void instrumentWindow::tellOfUnfinishedWrite()
{
    QString serial;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        serial = m_instrument->information.unitSerial;
    }
    if (isRemote() || !lastWriteUnfinished(serial))
        return;
    prompt::information(this, UNFINISHED_WRITE_TITLE, UNFINISHED_WRITE_MESSAGE.arg(serial));
}

void instrumentWindow::updateTitleAndIcon()
{
    const int kind = m_connection ? m_connection->connectionKind : CONNECTION_NONE;
    QPixmap icon;
    if (kind == CONNECTION_DIRECT_USB)
        icon = QPixmap(USB_DEVICE_ICON);
    else if (kind == CONNECTION_RADIO_MODEM)
        icon = QPixmap(RADIO_DEVICE_ICON);
    ui->labelConnectedInstrumentIcon->setPixmap(icon);

    QString serial, name, comment;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        const DeviceInformation& information = m_instrument->information;
        serial = information.unitSerial;
        name = information.instrumentName.trimmed();
        comment = information.instrumentComment.trimmed();
        // The device chooser lists the connection under the name it was
        // found with; a rename here is what it shows once this window ends.
        if (m_connection && !information.instrumentName.isEmpty()) {
            m_connection->instrumentName = information.instrumentName;
            m_connection->instrumentComment = information.instrumentComment;
        }
    }
    // Brackets with nothing in them say nothing. A narrow window cuts a long
    // name and comment short; the tool tip keeps them whole.
    const QString commentPart = comment.isEmpty() ? QString() : " [" + comment + "]";
    setElidedPlainLabelText(ui->labelConnectedInstrumentName, serial + " - " + name + commentPart);
    setWindowTitle("TEV Instrument: " + name + "," + comment);
    if (!isRemote())
        updateDeviceInformationItem();
}

void instrumentWindow::runRegionalSettingsCheck()
{
    const QChar decimalPoint = computerDecimalPoint();
    const QChar delimiter = GetListSeparatorFromLocale();
    const c_LCID table;
    const int lcid = table.getLCID(GetLocaleKeyFromDefaultLocale());
    QChar instrumentPoint, instrumentDelimiter;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        DeviceInformation& info = m_instrument->information;
        info.computerDecimalPoint = decimalPoint;
        info.computerCsvDelimiter = delimiter;
        info.localeIdText = QString::number(lcid);
        instrumentPoint = info.instrumentDecimalPoint();
        instrumentDelimiter = info.instrumentCsvDelimiter();
    }
    if (decimalPoint == instrumentPoint && delimiter == instrumentDelimiter)
        return;
    const QString question = REGIONAL_SETTINGS_QUESTION.arg(instrumentPoint).arg(instrumentDelimiter);
    // Return keeps the instrument's settings: changing them can leave its
    // file unreadable.
    if (prompt::question(this, REGIONAL_SETTINGS_TITLE, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes)
        m_instrument->addRequest(REQUEST_TYPE_COMMON, COMMON_REQUEST_REGIONAL_SETTINGS, REQUEST_SIGNAL_WINDOW, false);
}

// ---------------------------------------------------------------------------
// Requests

void instrumentWindow::sl_commsRequestHandled(int, int Request, bool OK, int RequestSignal, QString)
{
    // The user closes the window: a request the stop cut short is not
    // reported to its page as a failure to act on.
    if (m_userClosing)
        return;
    switch (RequestSignal) {
    case REQUEST_SIGNAL_DATA_TAB: emit sig_datarequestCompleted(OK, Request); break;
    case REQUEST_SIGNAL_CONFIGURATION_PAGES: emit sig_configurationUpdated(OK, Request); break;
    case REQUEST_SIGNAL_FILE_PAGE: emit sig_filerequestCompleted(OK, Request); break;
    case REQUEST_SIGNAL_WINDOW: handleOwnRequest(Request, OK); break;
    default: break;
    }
    withdrawWriteQuestionOnceWriteEnded();
}

void instrumentWindow::handleOwnRequest(int request, bool ok)
{
    if (!ok)
        return;
    if (request == COMMON_REQUEST_NAME_AND_COMMENT) {
        updateTitleAndIcon();
    } else if (request == COMMON_REQUEST_REGIONAL_SETTINGS) {
        m_instrument->addRequest(REQUEST_TYPE_COMMON, COMMON_REQUEST_RELOAD, REQUEST_SIGNAL_NOBODY, false);
        prompt::information(this, REGIONAL_SETTINGS_TITLE, REGIONAL_SETTINGS_UPDATED);
    }
}

void instrumentWindow::on_actionDownload_Data_File_triggered()
{
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // The main file goes into the instrument's folder, whatever the
        // page's last download asked for.
        m_instrument->fileTransfer.prepareDownload(MAIN_DATA_FILE_REQUEST);
    }
    m_instrument->addRequest(REQUEST_TYPE_FILE, FILE_REQUEST_DOWNLOAD, REQUEST_SIGNAL_FILE_PAGE, false);
}

void instrumentWindow::on_actionGet_List_Of_Files_triggered()
{
    m_instrument->addRequest(REQUEST_TYPE_FILE, FILE_REQUEST_LIST, REQUEST_SIGNAL_FILE_PAGE, false);
}

void instrumentWindow::on_pushButton_clicked()
{
    const int result = prompt::execAndDelete(new w_InstrumentInformationUpdate(this, m_instrument));
    if (result == QDialog::Accepted)
        m_instrument->addRequest(REQUEST_TYPE_COMMON, COMMON_REQUEST_NAME_AND_COMMENT, REQUEST_SIGNAL_WINDOW, false);
}

void instrumentWindow::onTimeAndDateMouseClick()
{
    const int result = prompt::execAndDelete(new w_InstrumentDateAndTimeUpdate(this, m_instrument));
    if (result != QDialog::Accepted)
        return;
    // A hub's worker has no handler for the instruments' clock request: it
    // would drop it without a word.
    if (m_hubSupport.queueClockWrite)
        m_hubSupport.queueClockWrite(m_instrument);
    else
        m_instrument->addRequest(REQUEST_TYPE_COMMON, COMMON_REQUEST_CLOCK, REQUEST_SIGNAL_NOBODY, false);
}

void instrumentWindow::onInformationLabelMouseClick()
{
    ui->tabWidget->setCurrentWidget(ui->tabInformation);
}

void instrumentWindow::on_btn_InstrumentPowerDown_clicked()
{
    const auto okCancel = QMessageBox::Ok | QMessageBox::Cancel;
    if (prompt::question(this, POWER_DOWN_TITLE, POWER_DOWN_QUESTION, okCancel) != QMessageBox::Ok)
        return;
    bool fullPowerDownModel;
    bool externallySupplied;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        fullPowerDownModel = m_instrument->information.comModelCode == FULL_POWER_DOWN_MODEL;
        externallySupplied = m_instrument->information.supplyCurrent > 0;
    }
    if (!fullPowerDownModel) {
        if (prompt::question(this, POWER_DOWN_TITLE, POWER_DOWN_LOW_POWER_WARNING, okCancel) != QMessageBox::Ok)
            return;
    } else if (externallySupplied) {
        prompt::information(this, POWER_DOWN_TITLE, POWER_DOWN_REFUSED);
        return;
    }
    m_instrument->addRequest(REQUEST_TYPE_COMMON, COMMON_REQUEST_POWER_DOWN, REQUEST_SIGNAL_NOBODY, false);
}

// ---------------------------------------------------------------------------
// Pages' requests of the window

void instrumentWindow::sl_measurementProgressUpdated(QString mProgress, QString mProgressColor,
                                                     QString nMeasurement, QString nMeasurementColor)
{
    showStatusText(ui->labelMeasurementStatus, mProgress, mProgressColor);
    showStatusText(ui->labelInstrumentNextMeasurementTime, nMeasurement, nMeasurementColor);
}

// The pages report the status on every pass of the instrument's values; a
// style sheet set again restyles and redraws the label even when unchanged.
void instrumentWindow::showStatusText(QLabel* label, const QString& text, const QString& colour)
{
    label->setText(text);
    const QString style = labelStyle(colour);
    if (label->styleSheet() != style)
        label->setStyleSheet(style);
}

void instrumentWindow::sl_UpdateActionButton(QString text, bool enabled)
{
    showInstrumentAction(ui->buttonInstrumentAction, text, enabled);
}

void instrumentWindow::sl_loadConfigurationProgressChanged(QString message, double progress)
{
    if (!message.isEmpty())
        ui->label_ConnectProgressText->setText(message);
    ui->progressBar_ConnectProgress->setValue(int(progress));
}

void instrumentWindow::sl_downloadInProgress(bool started)
{
    QList<QWidget*> tabs{ui->tabChannels};
    if (deviceType() != DEVICE_TYPE_HUB)
        tabs << ui->tabConfiguration;
    for (QWidget* tab : qAsConst(tabs)) {
        const int index = ui->tabWidget->indexOf(tab);
        if (index >= 0)
            ui->tabWidget->setTabEnabled(index, !started);
    }
}

void instrumentWindow::sl_ChangeActiveTab(int newTab)
{
    QWidget* page = tabPage(newTab);
    if (page && ui->tabWidget->indexOf(page) >= 0)
        ui->tabWidget->setCurrentWidget(page);
}

QWidget* instrumentWindow::tabPage(int tab) const
{
    switch (tab) {
    case 0: return ui->tabChannels;
    case 1: return ui->tabData;
    case 2: return ui->tabConfiguration;
    case 3: return ui->tabInformation;
    default: return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Closing

void instrumentWindow::on_actionDisconnect_triggered()
{
    close();
}

// The way out of a connection that does not come up: the window closes as
// it always does, its worker stopped at its next wait.
void instrumentWindow::on_btnCancelConnect_clicked()
{
    ui->label_ConnectProgressText->setText(tr("Closing the connection..."));
    close();
}

bool instrumentWindow::hasWorker() const
{
    return m_commsWorker || m_hubWorker;
}

bool instrumentWindow::writeRunning() const
{
    if (m_commsWorker)
        return m_commsWorker->isWriting();
    if (m_hubWorker && m_hubSupport.isWriting)
        return m_hubSupport.isWriting(m_hubWorker);
    return false;
}

void instrumentWindow::closeEvent(QCloseEvent* event)
{
    if (!m_closeAllowed) {
        event->ignore();
        if (m_askingAboutWrite)
            return;
        if (!std::exchange(m_closeDuringWriteAgreed, false) && writeRunning()) {
            // Asked outside the close event: the window may go while the
            // question is open.
            QMetaObject::invokeMethod(this, &instrumentWindow::askAboutClosingDuringWrite, Qt::QueuedConnection);
            m_askingAboutWrite = true;
            return;
        }
        emit sig_connectionClosing();
        return;
    }
    if (hasWorker()) {
        event->ignore();
        m_userClosing = true;
        requestWorkerStop();
        return;
    }
    event->accept();
    // The receiver deletes the window: nothing of it may run after this.
    emit sig_dialogClosed(this, m_connection);
}

// A close in the middle of a configuration write: "Keep Writing" (also
// Return's and Escape's answer) leaves the window and the write as they are;
// "Close Anyway" closes, and stopping the worker then closes what the write
// opened on the device. A write that ends while the question is open takes
// it away, and the close goes on as one asked when no write runs.
void instrumentWindow::askAboutClosingDuringWrite()
{
    const QPointer<instrumentWindow> alive(this);
    PromptWithdrawal writeEnded;
    m_writeQuestion = &writeEnded;
    // The write may have ended before the question came up.
    withdrawWriteQuestionOnceWriteEnded();
    const QMessageBox::StandardButton answer =
        prompt::labelledQuestion(this, CLOSING_TITLE, CLOSING_DURING_WRITE_QUESTION,
                                 {{QMessageBox::Yes, CLOSE_ANYWAY}, {QMessageBox::No, KEEP_WRITING}},
                                 QMessageBox::No, &writeEnded);
    if (!alive)
        return;
    m_writeQuestion = nullptr;
    m_askingAboutWrite = false;
    if (writeEnded.isWithdrawn()) {
        close();
        return;
    }
    if (answer != QMessageBox::Yes)
        return;
    m_closeDuringWriteAgreed = true;
    close();
}

// Called as each request ends, and as each write the hub's worker runs
// beside its requests ends. A page that carries its write on in a further
// request has queued it by now, so the write has ended only when nothing is
// queued either.
void instrumentWindow::withdrawWriteQuestionOnceWriteEnded()
{
    if (m_writeQuestion && !writeRunning() && m_instrument->isRequestQueueEmpty())
        m_writeQuestion->withdraw();
}

void instrumentWindow::sl_connectionClosingPlaceHolder()
{
    m_closeAllowed = true;
    close();
}

void instrumentWindow::sl_closeConnection(bool OK, QString Message)
{
    if (!OK) {
        const auto answer = prompt::information(this, CLOSING_TITLE, Message + CLOSING_QUESTION_SUFFIX,
                                                QMessageBox::Ok | QMessageBox::Cancel);
        if (answer != QMessageBox::Ok)
            return;
    }
    m_closeAllowed = true;
    close();
}

void instrumentWindow::requestWorkerStop()
{
    if (m_stopGuard->isActive())
        return;
    emit sig_workerStopping();
    stopWorker();
    m_stopGuard->start(m_timing.workerStopLimitMs);
}

// Asks the worker to end its loop; it reports when it has.
void instrumentWindow::stopWorker()
{
    if (m_commsWorker)
        m_commsWorker->stopComms();
    else if (m_hubWorker)
        m_hubSupport.setRunning(m_hubWorker, false);
}

void instrumentWindow::sl_workerStopOverdue()
{
    if (!hasWorker())
        return;
    m_instrument->communicationsLog()->addMessage(
        QString("The connection did not report its end within %1 ms; closing without it")
            .arg(m_timing.workerStopLimitMs));
    workerEnded();
}

void instrumentWindow::commsThreadFinished()
{
    workerEnded();
}

void instrumentWindow::hubCommsThreadFinished()
{
    workerEnded();
}

void instrumentWindow::workerEnded()
{
    m_stopGuard->stop();
    if (!hasWorker())
        return;
    releaseWorker();
    if (!m_userClosing) {
        const QPointer<instrumentWindow> alive(this);
        askAboutDisconnection();
        if (!alive)
            return;
    }
    m_closeAllowed = true;
    close();
}

// Ends the worker's thread, bounded, and deletes the worker; a thread that
// does not end in time goes to a reaper with the worker.
void instrumentWindow::releaseWorker()
{
    QObject* worker = m_commsWorker ? static_cast<QObject*>(m_commsWorker) : m_hubWorker;
    m_commsWorker = nullptr;
    m_hubWorker = nullptr;
    m_hubStateMachine = nullptr;
    m_commsThread->quit();
    if (m_commsThread->wait(ulong(qMax(0, m_timing.threadWaitMs)))) {
        delete worker;
        return;
    }
    qDebug() << __FILE__ << __LINE__ << Q_FUNC_INFO << "the communications thread did not end in"
             << m_timing.threadWaitMs << "ms; it is released when it ends";
    m_reaper = new ThreadReaper(m_commsThread);
    m_reaper->adopt(worker);
    m_commsThread = new WorkerThread();
}

void instrumentWindow::askAboutDisconnection()
{
    const auto answer = prompt::question(this, DISCONNECTED_TITLE, DISCONNECTED_QUESTION,
                                         QMessageBox::Ok | QMessageBox::Cancel);
    if (answer != QMessageBox::Ok)
        return;
    prompt::execAndDelete(new w_MessageViewer(this, m_instrument->communicationsLog(), 0));
}

#include "instrumentwindow.moc"
