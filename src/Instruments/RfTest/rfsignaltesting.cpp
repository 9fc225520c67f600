/*
 * The radio signal test window. The constructor builds an instrument record from the chosen
 * connection and starts two threads, one for a serial-port handler and one for the test worker.
 * The worker's port signals are wired to the handler and its results back to the window, all
 * queued. Each reading reaches newInformationAvailable(), which copies the record under its data
 * lock and fills the labels and bars. The end runs through commsThreadFinished() and closeEvent():
 * the window closes only after shutDownThreads() has ended the worker. A worker that overruns the
 * limit is handed over to be deleted once its thread ends.
 */
#include "rfsignaltesting.h"

#include "ui_rfsignaltesting.h"

#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Discovery/serialporthandler.h"
#include "Helper/plaintext.h"
#include "Helper/prompt.h"
#include "Helper/workerthread.h"

#include <QCloseEvent>
#include <QDebug>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>

namespace {

// The bar is full at a mean of 20 and empty at 90.
constexpr int BAR_FULL_LEVEL = 20;
// Each level is worth 100/70 of the bar, so the 70 levels from the full end to the empty end span
// its 100 units.
constexpr double BAR_STEP = 1.4285714285714286;
// Differences from here on are shown orange, and from the next on red.
constexpr int DIFFERENCE_FAIR = 3;
constexpr int DIFFERENCE_POOR = 10;

const char* const STYLE_GOOD = "QLabel { border: 1px solid black;border-radius: 4px;padding: 2px; "
                               "background-color : green; opacity: 150 }";
const char* const STYLE_FAIR = "QLabel { border: 1px solid black;border-radius: 4px;padding: 2px; "
                               "background-color : orange; opacity: 150 }";
const char* const STYLE_POOR = "QLabel { border: 1px solid black;border-radius: 4px;padding: 2px; "
                               "background-color : red; opacity: 150; }";

int barValue(int mean)
{
    // A mean of 30 gives 100 - int(14.28) = 86. A mean of 10 gives 114 and is bounded to 100, and
    // a mean of 100 falls below 0 and is bounded to 0.
    return qBound(0, 100 - int((mean - BAR_FULL_LEVEL) * BAR_STEP), 100);
}

// The difference points at the weaker end.
QString differenceText(int local, int remote)
{
    // Local 40 and remote 35 give "5<", local 35 and remote 40 give ">5", and equal means give
    // ">0<".
    if (local > remote)
        return QString::number(local - remote) + QLatin1Char('<');
    if (local < remote)
        return QLatin1Char('>') + QString::number(remote - local);
    return QStringLiteral(">0<");
}

QString differenceStyle(int difference)
{
    // The caller passes the absolute difference: 0 to 2 is green, 3 to 9 orange, 10 and above red.
    if (difference < DIFFERENCE_FAIR)
        return QString::fromLatin1(STYLE_GOOD);
    if (difference < DIFFERENCE_POOR)
        return QString::fromLatin1(STYLE_FAIR);
    return QString::fromLatin1(STYLE_POOR);
}

} // namespace

rfSignalTesting::rfSignalTesting(QWidget* parent, DeviceConnection* connection, const RfTestTimings& timings)
    : QMainWindow(parent)
    , ui(new Ui::rfSignalTesting)
    , m_connection(connection)
    , m_instrument(new c_Instrument)
{
    ui->setupUi(this);
    ui->stackedWidget->setCurrentWidget(ui->pageConnecting);
    // prepareInstrument() must run before startTest(), because the worker's constructor reads the
    // instrument's connection for the radio address.
    prepareInstrument();
    fillLabels();
    startTest(timings);
}

rfSignalTesting::~rfSignalTesting()
{
    // A worker still present is stopped and its threads ended. If they were handed over instead,
    // m_instrument is null and the delete below does nothing.
    if (m_worker)
        shutDownThreads();
    delete m_instrument;
    delete ui;
}

void rfSignalTesting::prepareInstrument()
{
    m_instrument->connection = m_connection;
    m_instrument->information.appModelCode = m_connection->modelCode;
    m_instrument->deviceType = deviceTypeFromModelCode(m_connection->modelCode);
    m_instrument->clearRequests();
    // The connection record is the device chooser's and is read on its
    // thread, so it is written here rather than by the test's thread.
    m_connection->found = false;
    m_connection->baudRate = MODEM_BAUD;
    m_connection->deviceTypeText = QStringLiteral("TEV Instrument");
    // Taken now so the connection's message counter can grow by this test's sends on top of what
    // it already held.
    m_messagesSentBefore = m_connection->messagesSent;
}

// The serial and address are what the radio network reported.
void rfSignalTesting::fillLabels()
{
    setPlainLabelText(ui->label_UnitSerialNumber, m_connection->unitSerial.trimmed());
    setPlainLabelText(ui->label_UnitAddress, m_connection->addressText.trimmed());
    setPlainLabelText(ui->label_ConnectionMessage,
                      tr("Please wait, connecting to:\r\n\r\n") + m_connection->addressText);
}

void rfSignalTesting::startTest(const RfTestTimings& timings)
{
    // The port handler is made first because the worker is given it; moving it to the port thread
    // makes its slots run there.
    m_portThread = new WorkerThread;
    m_portHandler = new SerialPortHandler(QString(), m_portThread);
    m_portHandler->moveToThread(m_portThread);
    m_portThread->start(QThread::InheritPriority);

    m_thread = new WorkerThread;
    m_worker = new chRfSignalTesting(m_portHandler, m_connection->portName, m_thread, m_instrument);
    m_worker->setTimings(timings);
    m_worker->moveToThread(m_thread);
    // runTest() starts when the worker thread starts. Every other link crosses threads and is
    // queued: port signals run on the port thread, results on the window's thread.
    connect(m_thread, &QThread::started, m_worker, &chRfSignalTesting::runTest);
    connect(m_worker, &chRfSignalTesting::openPort, m_portHandler, &SerialPortHandler::Open, Qt::QueuedConnection);
    connect(m_worker, &chRfSignalTesting::closePort, m_portHandler, &SerialPortHandler::Close, Qt::QueuedConnection);
    connect(m_worker, &chRfSignalTesting::setBaud, m_portHandler, &SerialPortHandler::SetBaud, Qt::QueuedConnection);
    connect(m_worker, &chRfSignalTesting::finished, this, &rfSignalTesting::commsThreadFinished, Qt::QueuedConnection);
    connect(m_worker, &chRfSignalTesting::connectionStatusChanged, this, &rfSignalTesting::connectionStatusChanged,
            Qt::QueuedConnection);
    connect(m_worker, &chRfSignalTesting::newInformationAvailable, this, &rfSignalTesting::newInformationAvailable,
            Qt::QueuedConnection);
    m_thread->start(QThread::InheritPriority);
}

void rfSignalTesting::connectionStatusChanged(bool)
{
    // The argument is not used; the page switches on the first call, and later calls change
    // nothing.
    if (ui->stackedWidget->currentWidget() != ui->pageConnected)
        ui->stackedWidget->setCurrentWidget(ui->pageConnected);
}

void rfSignalTesting::newInformationAvailable()
{
    int local;
    int remote;
    int sent;
    int received;
    {
        // The values are copied under the lock and the widgets updated after it is released, so
        // the worker is not held up while they redraw.
        QMutexLocker locker(m_instrument->dataMutex());
        local = m_instrument->signalLevels[SIGNAL_LEVEL_LOCAL].mean;
        remote = m_instrument->signalLevels[SIGNAL_LEVEL_REMOTE].mean;
        sent = m_instrument->rfPacketsSent;
        received = m_instrument->rfPacketsReceived;
    }
    // The connection's counter is written here on the window's thread; the test thread never
    // writes the connection record.
    m_connection->messagesSent = m_messagesSentBefore + sent;
    ui->label_PacketsSent->setText(QString::number(sent));
    ui->label_PacketsReceived->setText(QString::number(received));
    ui->label_LocalRSSI->setText(QString::number(local));
    ui->label_RemoteRSSI->setText(QString::number(remote));
    ui->label_RSSIDifference->setText(differenceText(local, remote));
    ui->label_RSSIDifference->setStyleSheet(differenceStyle(qAbs(local - remote)));
    ui->pBarLocalRSSI->setValue(barValue(local));
    ui->pBarRemoteRSSI->setValue(barValue(remote));
}

void rfSignalTesting::commsThreadFinished()
{
    // A finished() that arrives after the threads were ended or handed over finds m_worker null
    // and is ignored.
    if (!m_worker)
        return;
    // The reason is read before shutDownThreads() deletes the worker.
    const RfTestEnd_t reason = m_worker->endReason();
    shutDownThreads();
    updateMessageCounter();
    // Only a test that ended by itself shows a warning, so the empty text endMessage() gives for
    // RF_TEST_STOPPED is never shown.
    if (reason != RF_TEST_STOPPED) {
        // The window may be closed while the warning is open.
        const QPointer<rfSignalTesting> alive(this);
        prompt::warning(this, windowTitle(), endMessage(reason));
        if (!alive)
            return;
    }
    // The receiver of sig_dialogClosed may delete the window inside close().
    close();
}

void rfSignalTesting::closeEvent(QCloseEvent* event)
{
    // The first close is refused and only stops the worker. commsThreadFinished() later calls
    // close() again, and by then m_worker is null, so that close is accepted.
    if (m_worker) {
        // The window goes when the worker has finished.
        event->ignore();
        m_worker->stop();
        return;
    }
    event->accept();
    // close() can run more than once, but sig_dialogClosed is emitted only the first time.
    if (m_closeReported)
        return;
    m_closeReported = true;
    emit sig_dialogClosed(this, m_connection);
}

void rfSignalTesting::shutDownThreads()
{
    // The worker's thread is ended before the port thread, because the worker keeps using the port
    // handler until runTest() returns.
    m_worker->stop();
    m_thread->quit();
    // Waits up to THREAD_STOP_MS; on a timeout nothing is deleted here and everything is handed
    // over.
    if (!m_thread->wait(THREAD_STOP_MS)) {
        releaseThreadsWhenFinished();
        return;
    }
    delete m_worker;
    m_worker = nullptr;
    delete m_thread;
    m_thread = nullptr;

    // The port worker closes its port on its own thread as that thread ends.
    m_portThread->quit();
    if (m_portThread->wait(THREAD_STOP_MS)) {
        delete m_portHandler;
        delete m_portThread;
    } else {
        // If the port thread overruns its wait, the handler and the thread are deleted once that
        // thread finishes.
        connect(m_portThread, &QThread::finished, m_portHandler, &QObject::deleteLater);
        connect(m_portThread, &QThread::finished, m_portThread, &QObject::deleteLater);
    }
    m_portHandler = nullptr;
    m_portThread = nullptr;
}

// A worker stuck past the limit still uses the port worker and the
// instrument record: they are handed over to be deleted after it, and no
// running thread is destroyed.
void rfSignalTesting::releaseThreadsWhenFinished()
{
    qWarning() << __FILE__ << __LINE__ << Q_FUNC_INFO << "radio test worker did not end in time";
    // The chain runs in order: the worker thread's end deletes the worker and the instrument
    // record and quits the port thread, and the port thread's end deletes the handler and itself.
    // The members are cleared so the destructor and commsThreadFinished() leave these objects
    // alone.
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_thread, &QThread::finished, m_instrument, &QObject::deleteLater);
    connect(m_thread, &QThread::finished, m_portThread, &QThread::quit);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    connect(m_portThread, &QThread::finished, m_portHandler, &QObject::deleteLater);
    connect(m_portThread, &QThread::finished, m_portThread, &QObject::deleteLater);
    m_worker = nullptr;
    m_thread = nullptr;
    m_instrument = nullptr;
    m_portHandler = nullptr;
    m_portThread = nullptr;
}

void rfSignalTesting::updateMessageCounter()
{
    // Null after a handover, when the record is deleted with the stuck worker.
    if (!m_instrument)
        return;
    QMutexLocker locker(m_instrument->dataMutex());
    m_connection->messagesSent = m_messagesSentBefore + m_instrument->rfPacketsSent;
}

QString rfSignalTesting::endMessage(RfTestEnd_t reason) const
{
    // Trimmed, as in the address label.
    const QString address = m_connection->addressText.trimmed();
    switch (reason) {
    case RF_TEST_PORT_FAILED:
        return tr("The port %1 could not be opened.").arg(m_connection->portName);
    case RF_TEST_NO_REPLY:
        return tr("No reply from the device %1 through the radio modem on %2. The test has ended.")
            .arg(address, m_connection->portName);
    case RF_TEST_WRITE_FAILED:
        return tr("The radio modem on %1 can no longer be reached. The test has ended.").arg(m_connection->portName);
    case RF_TEST_LINK_NEVER_UP:
        return tr("The radio link to the device %1 did not come up. The test has ended.").arg(address);
    case RF_TEST_STOPPED:
        break;
    }
    return QString();
}
