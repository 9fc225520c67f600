#include "autoactionhandler.h"

#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/requestobject.h"
#include "Discovery/discovery_rf.h"
#include "Discovery/discovery_usb.h"
#include "Discovery/serialporthandler.h"
#include "Helper/timercontrolhandler.h"
#include "Helper/utility.h"
#include "Helper/workerthread.h"
#include "Instruments/File/Comms/filehandlers.h"

#include <QDir>
#include <QMutexLocker>
#include <QThread>
#include <QTime>
#include <QTimer>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace {

// Console texts are formatted into a buffer of this size; longer texts are
// cut to one character less.
constexpr int CONSOLE_BUFFER_SIZE = 512;
constexpr int SEARCH_NUMBER_RANGE = 9999;

// The figures are the same whatever the user's locale: formatted in the C
// locale, on this thread only.
int formatInCLocale(char* buffer, const char* format, va_list args)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const locale_t previous = cLocale ? uselocale(cLocale) : locale_t(nullptr);
    const int wanted = std::vsnprintf(buffer, CONSOLE_BUFFER_SIZE, format, args);
    if (previous)
        uselocale(previous);
    return wanted;
}

// Writes one printf-style text to standard output at once; answers the
// number of characters written.
int consolePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
int consolePrint(const char* format, ...)
{
    char buffer[CONSOLE_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    const int wanted = formatInCLocale(buffer, format, args);
    va_end(args);
    if (wanted <= 0)
        return 0;
    const int length = qMin(wanted, CONSOLE_BUFFER_SIZE - 1);
    std::fwrite(buffer, 1, size_t(length), stdout);
    std::fflush(stdout);
    return length;
}

// Texts that came from a device reach the terminal without control
// characters, which could otherwise rewrite what the terminal shows.
QByteArray printable(const QString& text)
{
    QByteArray bytes = text.toLocal8Bit();
    for (char& c : bytes) {
        if (uchar(c) < 0x20 || uchar(c) == 0x7F)
            c = '?';
    }
    return bytes;
}

// The value of a timing variable when it is a whole number from the minimum
// up to the default; the default otherwise.
int shortenedTiming(const char* variable, int defaultValue, int minimum)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(variable, &ok);
    return ok && value >= minimum && value <= defaultValue ? value : defaultValue;
}

// A radio search lists hubs in range as instruments (their type text says
// "Hub"); they keep no main data file to fetch this way, so the downloads
// pass them by.
bool isRadioInstrument(const DeviceConnection* device)
{
    return device->deviceClass == DEVICE_CLASS_INSTRUMENT && device->connectionKind == CONNECTION_RADIO_MODEM
           && deviceTypeFromModelCode(device->modelCode) != DEVICE_TYPE_HUB;
}

// A serial-port worker on a thread of its own and the thread a discovery is
// to run on; the discovery's launch() moves and starts them, its shutDown()
// ends and deletes them.
struct DiscoveryThreads
{
    SerialPortHandler* port;
    QThread* thread;
};

DiscoveryThreads newDiscoveryThreads(const QString& portName)
{
    auto* portThread = new WorkerThread;
    return DiscoveryThreads{new SerialPortHandler(portName, portThread), new WorkerThread};
}

} // namespace

ConsoleTimings ConsoleTimings::fromEnvironment()
{
    ConsoleTimings timings;
    constexpr int shortestWaitMs = 10;
    timings.tickMs = shortenedTiming("TEV_CONSOLE_TICK_MS", timings.tickMs, shortestWaitMs);
    DiscoveryTimings& discovery = timings.discovery;
    discovery.usbReplyMs = shortenedTiming("TEV_CONSOLE_REPLY_MS", discovery.usbReplyMs, shortestWaitMs);
    discovery.rfReplyMs = shortenedTiming("TEV_CONSOLE_REPLY_MS", discovery.rfReplyMs, shortestWaitMs);
    discovery.stepTries = shortenedTiming("TEV_CONSOLE_RETRIES", discovery.stepTries, 1);
    discovery.rfRunLimitMs = shortenedTiming("TEV_CONSOLE_RADIO_SEARCH_MS", discovery.rfRunLimitMs, shortestWaitMs);
    timings.comms.defaultTimeoutMs =
        shortenedTiming("TEV_CONSOLE_REPLY_MS", timings.comms.defaultTimeoutMs, shortestWaitMs);
    timings.comms.defaultRetries = shortenedTiming("TEV_CONSOLE_RETRIES", timings.comms.defaultRetries, 1);
    return timings;
}

QString chooseRadioSearchPort(discoveredDevices* list)
{
    list->lock();
    const DeviceConnection* device = list->radioSearchDevice();
    const QString port = device ? device->portName : QString();
    list->unlock();
    return port;
}

autoActionHandler::autoActionHandler(QObject* parent, const ConsoleTimings& timings)
    : QObject(parent)
    , m_timings(timings)
    , m_countdowns(std::make_unique<TimerControlThread>(nullptr, timings.tickMs))
    , m_limitTimer(new QTimer(this))
{
    registerFileHandlers();
    m_limitTimer->setInterval(m_timings.tickMs);
    connect(m_limitTimer, &QTimer::timeout, this, &autoActionHandler::timerExpired);
    m_limitTimer->start();
}

autoActionHandler::~autoActionHandler()
{
    // Only when the process ends in the middle of an action: nothing that
    // writes into the device list or the instrument record outlives them.
    endRunningWork();
}

// --- ports ---

void autoActionHandler::getPortList()
{
    m_ports.clear();
    for (const SerialPortDescription& port : GetSerialPortList()) {
        if (IsSupportedUsbDevice(port.vendorId, port.productId))
            m_ports.append(port);
    }
}

int autoActionHandler::findPort(const QString& portName) const
{
    // "ttyUSB0" and "/dev/ttyUSB0" name the same port.
    for (int i = 0; i < m_ports.size(); ++i) {
        if (IsSameSerialPort(m_ports.at(i).portName, portName))
            return i;
    }
    return -1;
}

bool autoActionHandler::validatePort(QString portName)
{
    return findPort(portName) >= 0;
}

void autoActionHandler::printPortList()
{
    getPortList();
    consolePrint("Available ports:\r\n");
    for (const SerialPortDescription& port : qAsConst(m_ports))
        consolePrint("%s \r\n", printable(port.portName).constData());
    finish();
}

// --- actions ---

void autoActionHandler::searchForKWD(QString portName)
{
    getPortList();
    if (m_ports.isEmpty()) {
        consolePrint("No valid ports found.\r\n");
        finishUnstarted();
        return;
    }
    if (!portName.isEmpty()) {
        const int index = findPort(portName);
        if (index < 0) {
            consolePrint("Port [%s] cannot be used. See /? for help \r\n", printable(portName).constData());
            finishUnstarted();
            return;
        }
        startUsbDiscovery(m_ports.at(index));
        return;
    }
    consolePrint("Searching for available KWDs...\r\n\r\n");
    for (const SerialPortDescription& port : qAsConst(m_ports))
        startUsbDiscovery(port);
}

void autoActionHandler::searchForRF(QString portName)
{
    m_radioSearchAfter = true;
    searchForKWD(portName);
}

void autoActionHandler::autoDownload(QString portName, QString location, QString TimeLimit)
{
    m_radioSearchAfter = true;
    m_downloadAfter = true;
    // Without its folder every download would fail on its own; the folder
    // is named once instead (a file may stand where it should be).
    if (!QDir().mkpath(location)) {
        consolePrint("Destination folder [%s] cannot be created.\r\n", printable(location).constData());
        finishUnstarted();
        return;
    }
    m_destination = location;
    bool whole = false;
    const int limit = TimeLimit.toInt(&whole);
    m_timeLimit = whole ? limit : -1;
    searchForKWD(portName);
}

// --- discovery ---

void autoActionHandler::startUsbDiscovery(const SerialPortDescription& port)
{
    const DiscoveryThreads threads = newDiscoveryThreads(port.portName);
    auto* discovery =
        new Discovery_USB(threads.port, port, threads.thread, &m_devices, Discovery_USB::PROBE_MODEMS_AND_HUBS);
    connect(discovery, &Discovery_USB::finished, this, &autoActionHandler::DiscoveryFinished_USB,
            Qt::QueuedConnection);
    launchDiscovery(discovery);
}

void autoActionHandler::launchDiscovery(DiscoveryWorker* discovery)
{
    discovery->setTimings(m_timings.discovery);
    connect(discovery, &DiscoveryWorker::DiscoveryComplete, this, &autoActionHandler::NewDiscoveryObject,
            Qt::QueuedConnection);
    m_runningDiscoveries.append(discovery);
    discovery->launch();
}

bool autoActionHandler::notePortOpened(const DiscoveryWorker* discovery)
{
    const QString failure = discovery->openFailure();
    if (failure.isEmpty())
        return true;
    m_unopenedPorts.insert(discovery->portName(), failure);
    return false;
}

void autoActionHandler::endDiscovery(DiscoveryWorker* discovery)
{
    m_runningDiscoveries.removeOne(discovery);
    discovery->shutDown();
    delete discovery;
}

// A port that another program holds, or that the user may not open, is
// named with the reason; the others are searched all the same.
void autoActionHandler::printUnopenedPorts()
{
    for (const SerialPortDescription& port : qAsConst(m_ports)) {
        if (m_unopenedPorts.contains(port.portName))
            consolePrint("Port [%s] cannot be opened: %s\r\n", printable(port.portName).constData(),
                         printable(m_unopenedPorts.take(port.portName)).constData());
    }
}

void autoActionHandler::NewDiscoveryObject(int NumOfObjects)
{
    Q_UNUSED(NumOfObjects)
    m_devices.lock();
    for (DeviceConnection* device : qAsConst(m_devices.devices())) {
        if (!device->discoveryDone)
            continue;
        device->discoveryDone = false;
        device->connectionCount = 0;
        if (!device->found)
            device->deviceClass = DEVICE_CLASS_NONE;
    }
    const int size = m_devices.devices().size();
    m_devices.unlock();
    m_devices.setCount(size);
}

void autoActionHandler::DiscoveryFinished_USB(Discovery_USB* object)
{
    if (notePortOpened(object))
        m_anyPortOpened = true;
    endDiscovery(object);
    if (!m_runningDiscoveries.isEmpty())
        return;
    printUnopenedPorts();
    printKwds();
    if (!m_radioSearchAfter) {
        finishSearch(m_anyPortOpened);
        return;
    }
    const QString port = chooseRadioSearchPort(&m_devices);
    if (port.isEmpty()) {
        consolePrint("No KWDs found. Check that the KWD is plugged in and try again. See /? for help\r\n");
        // A collection without a KWD has collected nothing; a search has
        // done its work even when it found no KWD, once it could open a port.
        finishSearch(m_anyPortOpened && !m_downloadAfter);
        return;
    }
    startRadioSearch(port);
}

void autoActionHandler::startRadioSearch(const QString& portName)
{
    std::srand(unsigned(QTime::currentTime().msec()));
    m_searchNumber = std::rand() % SEARCH_NUMBER_RANGE;
    const DiscoveryThreads threads = newDiscoveryThreads(portName);
    auto* search = new Discovery_RF(threads.port, portName, threads.thread, m_countdowns->handler(), m_searchNumber,
                                    &m_devices);
    connect(search, &Discovery_RF::finished, this, &autoActionHandler::DiscoveryFinished_RF, Qt::QueuedConnection);
    consolePrint("Discovering instruments using %s... \r\n", printable(portName).constData());
    launchDiscovery(search);
}

void autoActionHandler::DiscoveryFinished_RF(Discovery_RF* object)
{
    // The KWD's port may have been taken since its own search.
    const bool opened = notePortOpened(object);
    endDiscovery(object);
    if (!opened) {
        printUnopenedPorts();
        finishUnstarted();
        return;
    }
    printRadioInstruments();
    if (m_downloadAfter)
        nextInstrument(true);
    else
        finish();
}

QList<autoActionHandler::FoundDevice> autoActionHandler::foundDevices(int deviceClass, int connectionKind)
{
    QList<FoundDevice> found;
    m_devices.lock();
    for (const DeviceConnection* device : qAsConst(m_devices.devices())) {
        if (device->deviceClass == deviceClass && device->connectionKind == connectionKind)
            found << FoundDevice{printable(device->portName), printable(device->unitSerial),
                                 printable(device->deviceTypeText), printable(device->addressText)};
    }
    m_devices.unlock();
    return found;
}

void autoActionHandler::printKwds()
{
    for (const FoundDevice& kwd : foundDevices(DEVICE_CLASS_RADIO_MODEM, CONNECTION_DIRECT_USB))
        consolePrint("KWD, %s, address %s \r\n", kwd.portName.constData(), kwd.address.constData());
}

void autoActionHandler::printRadioInstruments()
{
    for (const FoundDevice& instrument : foundDevices(DEVICE_CLASS_INSTRUMENT, CONNECTION_RADIO_MODEM))
        consolePrint("Instrument %s, type %s, address %s \r\n", instrument.unitSerial.constData(),
                     instrument.typeText.constData(), instrument.address.constData());
}

// --- downloads ---

void autoActionHandler::nextInstrument(bool starting)
{
    m_downloadIndex = starting ? 0 : m_downloadIndex + 1;
    DeviceConnection* device = nullptr;
    m_devices.lock();
    const QList<DeviceConnection*>& devices = m_devices.devices();
    for (; m_downloadIndex < devices.size(); ++m_downloadIndex) {
        if (isRadioInstrument(devices.at(m_downloadIndex))) {
            device = devices.at(m_downloadIndex);
            break;
        }
    }
    m_devices.unlock();
    if (device)
        startDownload(device);
    else
        finishDownloads();
}

void autoActionHandler::startDownload(DeviceConnection* device)
{
    m_devices.lock();
    m_currentUnitSerial = device->unitSerial;
    const QString portName = device->portName;
    m_devices.unlock();

    m_instrument = std::make_unique<c_Instrument>();
    m_instrument->lockData();
    m_instrument->connection = device; // the list keeps it for the handler's life
    m_instrument->deviceType = DEVICE_TYPE_UNKNOWN;
    m_instrument->folder = QDir(m_destination);
    m_instrument->unlockData();
    m_instrument->clearRequests();

    m_downloadCompleted = false;
    ++m_attemptedDownloads;
    startWorker(portName);
}

void autoActionHandler::startWorker(const QString& portName)
{
    m_workerThread = new WorkerThread;
    m_worker = new CommunicationsHandler(portName, m_workerThread, m_instrument.get(), m_countdowns->handler());
    m_worker->setTiming(m_timings.comms);
    m_worker->moveToThread(m_workerThread);
    connect(m_workerThread, &QThread::started, m_worker, &CommunicationsHandler::runComms);
    connect(m_worker, &CommunicationsHandler::finished, this, &autoActionHandler::sl_commsThreadFinished,
            Qt::QueuedConnection);
    connect(m_worker, &CommunicationsHandler::sig_ch_connectionStatus, this,
            &autoActionHandler::sl_deviceConnectionStatusChanged, Qt::QueuedConnection);
    connect(m_worker, &CommunicationsHandler::requestHandled, this, &autoActionHandler::sl_commsRequestHandled,
            Qt::QueuedConnection);
    connect(m_worker, &CommunicationsHandler::sig_ch_fileDownloadProgressChanged, this,
            &autoActionHandler::sl_fileProgressChanged, Qt::QueuedConnection);
    consolePrint("Connecting to %s\r\n", printable(m_currentUnitSerial).constData());
    m_workerThread->start();
}

void autoActionHandler::sl_deviceConnectionStatusChanged(bool status)
{
    if (!m_worker)
        return;
    // A lost connection is not retried: the worker ends, and its finished()
    // moves on to the next instrument.
    if (!status) {
        m_worker->stopComms();
        return;
    }
    // Asked once per instrument: the flag holds from the request until the
    // worker has ended.
    if (!m_downloadRunning)
        queueDownload();
}

void autoActionHandler::queueDownload()
{
    m_instrument->lockData();
    InstrumentFileTransfer& transfer = m_instrument->fileTransfer;
    transfer.prepareDownload(MAIN_DATA_FILE_REQUEST); // under the card's name, made safe, in the destination
    transfer.downloadAsked = true;
    m_instrument->unlockData();
    consolePrint("%s: ", printable(m_currentUnitSerial).constData());
    m_downloadLineOpen = true;
    m_progressWidth = 0;
    m_downloadRunning = true;
    m_timeLeft = m_timeLimit;
    m_instrument->addRequest(REQUEST_TYPE_FILE, FILE_REQUEST_DOWNLOAD, REQUEST_SIGNAL_FILE_PAGE, false);
}

void autoActionHandler::sl_fileProgressChanged(double progress)
{
    if (m_progressWidth > 0)
        consolePrint("%s", QByteArray(m_progressWidth, '\b').constData());
    m_progressWidth = consolePrint("%3.2f%%", progress);
}

void autoActionHandler::sl_commsRequestHandled(int RequestType, int Request, bool OK, int RequestSignal,
                                               QString Message)
{
    Q_UNUSED(Request)
    Q_UNUSED(RequestSignal)
    Q_UNUSED(Message)
    if (RequestType != REQUEST_TYPE_FILE)
        return;
    m_downloadCompleted = OK;
    consolePrint("\r\n%s\r\n",
                 OK ? "Download stopped, closing connection..." : "Download failed, closing connection...");
    m_downloadLineOpen = false;
    // The worker's finished() follows its last report and moves on.
    if (m_worker)
        m_worker->stopComms();
}

void autoActionHandler::sl_commsThreadFinished()
{
    if (!m_worker)
        return;
    stopWorker();
    m_instrument.reset();
    m_downloadRunning = false;
    if (!m_downloadCompleted)
        ++m_failedDownloads;
    nextInstrument(false);
}

void autoActionHandler::finishDownloads()
{
    if (m_failedDownloads == 0)
        consolePrint("File download complete...\r\n");
    else
        consolePrint("File download failed for %d of %d instruments...\r\n", m_failedDownloads,
                     m_attemptedDownloads);
    finish();
}

void autoActionHandler::timerExpired()
{
    if (!m_downloadRunning || m_timeLimit < 0 || !m_instrument)
        return;
    if (m_timeLeft > 0) {
        --m_timeLeft;
        return;
    }
    // The file handler ends the download at its next block.
    QMutexLocker locker(m_instrument->dataMutex());
    m_instrument->fileTransfer.cancelDownload = true;
}

// Ends the download's worker and waits for it. One still in its file
// request leaves the request there: the partial file is closed as it
// stands, for the next download to resume.
void autoActionHandler::stopWorker()
{
    if (!m_worker)
        return;
    m_worker->stopComms();
    m_workerThread->quit();
    m_workerThread->wait();
    delete m_workerThread;
    m_workerThread = nullptr;
    delete m_worker;
    m_worker = nullptr;
}

void autoActionHandler::endRunningWork()
{
    stopWorker();
    while (!m_runningDiscoveries.isEmpty())
        endDiscovery(m_runningDiscoveries.first());
}

void autoActionHandler::stopUnfinished()
{
    if (m_finished)
        return;
    endRunningWork();
    m_stopped = true;
    consolePrint("%s%s\r\n", m_downloadLineOpen ? "\r\n" : "",
                 m_downloadAfter ? "File download stopped by a termination signal..."
                                 : "Search stopped by a termination signal...");
    finish();
}

void autoActionHandler::finishSearch(bool done)
{
    if (done)
        finish();
    else
        finishUnstarted();
}

void autoActionHandler::finishUnstarted()
{
    m_notStarted = true;
    finish();
}

void autoActionHandler::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_limitTimer->stop();
    m_countdowns.reset(); // quits the countdown thread and waits for it
    emit complete();
}
