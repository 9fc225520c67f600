#include "Communications/communicationshandler.h"

#include "Communications/chconnect.h"
#include "Communications/chtevinstrumentcommon.h"
#include "Communications/deviceconnection.h"
#include "Communications/familyhandlerregistry.h"
#include "Communications/instrument.h"
#include "Communications/instrumenthandler.h"
#include "Communications/processcommsmessage.h"
#include "Communications/requestobject.h"
#include "Communications/tevbuspacket.h"
#include "Communications/tevcommon.h"
#include "Communications/tevusbpacketmanager.h"
#include "DDComms/ddabstractinterface.h"
#include "Helper/timercontrolhandler.h"
#include "Helper/workerthread.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QMetaType>
#include <QMutexLocker>
#include <QThread>
#include <QTime>

namespace {

// Time-out adjustments of a step that asks for exactly this many attempts.
constexpr int ADJUSTED_RETRIES = 20;
constexpr int SECOND_ATTEMPT_EXTRA_MS = 750;
constexpr int SHORTENING_MS = 50;
constexpr int SHORTEN_ABOVE_MS = 150;
constexpr int SHORTEN_BELOW_MS = 500;

quint8 byteAt(const QByteArray& bytes, int index)
{
    return index < bytes.size() ? quint8(bytes.at(index)) : 0;
}

// Log lines write every byte as two lower-case hexadecimal digits.
QString hexByte(quint8 value)
{
    return QString("%1").arg(uint(value), 2, 16, QChar('0'));
}

// A command or reply code as its two bytes in hexadecimal, "6161" for "aa".
QString hexCode(const QByteArray& code)
{
    return hexByte(byteAt(code, 0)) + hexByte(byteAt(code, 1));
}

bool isWorkerRequest(int type, int request)
{
    return type == REQUEST_TYPE_COMMON
        && (request == COMMON_REQUEST_DISCONNECT || request == COMMON_REQUEST_RELOAD
            || request == COMMON_REQUEST_POWER_DOWN);
}

void registerCrossThreadTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<qint32>("qint32");
        return true;
    }();
    Q_UNUSED(registered)
}

} // namespace

CommunicationsHandler::CommunicationsHandler(QString portName, QThread* thread, c_Instrument* instrument,
                                             TimerControlHandler* timers)
    : QObject(nullptr)
    , m_portName(portName)
    , m_instrument(instrument)
    , m_link(nullptr)
    , m_commsThread(thread)
    , m_writes(instrument)
    , m_timers(timers)
{
    registerCrossThreadTypes();
    // However the process ends, the loop is stopped as a closing window
    // stops it.
    WorkerThread::setStopRequestFor(thread, [this] { stopComms(); });
    qint32 baud = 0;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        if (m_instrument->connection)
            baud = m_instrument->connection->baudRate;
    }
    auto* link = new TevUsbPacketManager(portName, baud, nullptr);
    connect(link, &TevUsbPacketManager::readyRead, this, &CommunicationsHandler::handle_readyRead,
            Qt::DirectConnection);
    connect(link, &TevUsbPacketManager::finished, this, &CommunicationsHandler::handle_finished,
            Qt::DirectConnection);
    connect(link, &TevUsbPacketManager::connectionStateChanged, this,
            &CommunicationsHandler::handle_connectionStateChanged, Qt::DirectConnection);
    connect(m_instrument, &c_Instrument::requestAdded, this, &CommunicationsHandler::handle_requestAdded,
            Qt::DirectConnection);
    m_link = link;
}

CommunicationsHandler::~CommunicationsHandler()
{
    if (TevUsbPacketManager* link = m_link.exchange(nullptr)) {
        link->disconnect(this);
        link->close();
        delete link;
    }
    deleteHandlers();
}

void CommunicationsHandler::setTiming(const CommsTiming& timing)
{
    m_timing = timing;
}

int CommunicationsHandler::attemptWaitMs(int timeoutMs, int requestedRetries, int attemptsLeft,
                                         int defaultTimeoutMs)
{
    int wait = (timeoutMs < 0 || timeoutMs > kMaxTimeoutMs) ? defaultTimeoutMs : timeoutMs;
    if (requestedRetries != ADJUSTED_RETRIES)
        return wait;
    const int attemptsMade = ADJUSTED_RETRIES - attemptsLeft;
    if (attemptsMade == 1)
        wait += SECOND_ATTEMPT_EXTRA_MS;
    else if (attemptsMade >= 0 && attemptsMade <= 4 && wait > SHORTEN_ABOVE_MS && wait < SHORTEN_BELOW_MS)
        wait -= SHORTENING_MS;
    return wait;
}

// ---------------------------------------------------------------------------
// Slots

void CommunicationsHandler::stopComms()
{
    m_stopRequested = true;
    m_running = false;
}

void CommunicationsHandler::sl_fileHandlerProgressChanged(double progress)
{
    emit sig_ch_fileDownloadProgressChanged(progress);
}

void CommunicationsHandler::sl_LoadConfigurationProgressChanged(QString message, double progress)
{
    emit sig_ch_LoadConfigurationProgressChanged(message, progress);
}

void CommunicationsHandler::MessageRecieved(QString Message)
{
    Q_UNUSED(Message)
}

void CommunicationsHandler::handle_readyRead()
{
    m_wake.wakeAll();
}

void CommunicationsHandler::handle_connectionStateChanged(int connectionState)
{
    Q_UNUSED(connectionState)
    m_wake.wakeAll();
}

void CommunicationsHandler::handle_requestAdded()
{
    m_wake.wakeAll();
}

void CommunicationsHandler::handle_finished()
{
    // Runs in the link's own thread, after the loop has closed the link.
    TevUsbPacketManager* link = m_link.exchange(nullptr);
    if (!link)
        return;
    delete link;
    emit finished();
}

// ---------------------------------------------------------------------------
// Handlers

void CommunicationsHandler::setUpHandlers()
{
    deleteHandlers();
    int deviceType;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        deviceType = m_instrument->deviceType;
    }
    const FamilyHandlerEntry family = familyHandlerEntry(deviceType);
    // The factory setup talks to bare boards with a handler of its own.
    if (!(family.isValid() && family.replacesCommonHandlers))
        setUpCommonHandlers();
    setUpRequestTypeHandlers();
    setUpFamilyHandler(deviceType);
}

void CommunicationsHandler::setUpCommonHandlers()
{
    InstrumentHandler* handshake = adopt(new chConnect(m_instrument));
    InstrumentHandler* common = adopt(new chTevInstrumentCommon(m_instrument));
    connect(handshake, &InstrumentHandler::sig_LoadConfigurationProgressChanged, this,
            &CommunicationsHandler::sl_LoadConfigurationProgressChanged);
    connect(common, &InstrumentHandler::sig_LoadConfigurationProgressChanged, this,
            &CommunicationsHandler::sl_LoadConfigurationProgressChanged);
    connect(common, &InstrumentHandler::sig_RunContinuousComplete, this,
            &CommunicationsHandler::tevInstrumentGeneralValuesUpdated);
    m_loadList << handshake << common;
    m_continuousList << common;
    m_requestList << common;
}

// Handlers that serve one request type for every family register themselves,
// so the worker never names them.
void CommunicationsHandler::setUpRequestTypeHandlers()
{
    const QList<QPair<int, RequestHandlerEntry>> entries = requestHandlerEntries();
    for (const auto& entry : entries) {
        InstrumentHandler* handler = adopt(entry.second.create(m_instrument));
        if (!handler)
            continue;
        if (entry.second.fileProgressSignal)
            connect(handler, entry.second.fileProgressSignal, this, SLOT(sl_fileHandlerProgressChanged(double)));
        m_requestList << handler;
    }
}

void CommunicationsHandler::setUpFamilyHandler(int deviceType)
{
    InstrumentHandler* family = adopt(createFamilyHandler(deviceType, m_instrument));
    if (!family)
        return;
    connect(family, &InstrumentHandler::sig_LoadConfigurationProgressChanged, this,
            &CommunicationsHandler::sl_LoadConfigurationProgressChanged);
    connect(family, &InstrumentHandler::sig_RunContinuousComplete, this,
            &CommunicationsHandler::deviceContinuousValuesUpdated);
    if (familyHandlerEntry(deviceType).relayRequestProgress)
        connect(family, &InstrumentHandler::sig_HandleRequestProgressChanged, this,
                &CommunicationsHandler::sig_requestProgressChanged);
    m_loadList << family;
    m_continuousList << family;
    m_requestList << family;
}

InstrumentHandler* CommunicationsHandler::adopt(InstrumentHandler* handler)
{
    if (handler && !m_handlers.contains(handler))
        m_handlers << handler;
    return handler;
}

void CommunicationsHandler::deleteHandlers()
{
    m_loadList.clear();
    m_continuousList.clear();
    m_requestList.clear();
    qDeleteAll(m_handlers);
    m_handlers.clear();
}

void CommunicationsHandler::resetHandlers()
{
    for (const QList<InstrumentHandler*>* list : {&m_loadList, &m_continuousList, &m_requestList}) {
        for (InstrumentHandler* handler : *list)
            handler->reset();
    }
}

// ---------------------------------------------------------------------------
// The loop

void CommunicationsHandler::runComms()
{
    // Set first, then checked: a stop from another thread in between is
    // never overwritten.
    m_running = true;
    if (m_stopRequested)
        m_running = false;
    m_loop = LoopState();
    m_loadFailures = 0;
    setUpHandlers();
    while (m_running)
        runState();
    windUpRequest();
    endLoop();
}

void CommunicationsHandler::runState()
{
    switch (m_loop.state) {
    case STATE_OPEN: openState(); break;
    case STATE_LOAD: loadState(); break;
    case STATE_CONTINUOUS: continuousState(); break;
    case STATE_TAKE_REQUEST: takeRequestState(); break;
    case STATE_FIND_HANDLER: findHandlerState(); break;
    case STATE_REQUEST: requestState(); break;
    case STATE_POWER_DOWN: powerDownState(); break;
    case STATE_EXCHANGE: exchangeState(); break;
    case STATE_CLOSE: closeState(); break;
    default: m_loop.state = STATE_OPEN; break;
    }
}

void CommunicationsHandler::openState()
{
    m_loop.handlerIndex = 0;
    // Failures are counted across openings, so a load that can never succeed
    // ends the connection instead of reopening for ever.
    if (m_loadFailures >= kLoadFailureLimit) {
        log(QString("%1: Load configuration failed.").arg(m_portName));
        m_loop.state = STATE_CLOSE;
        return;
    }
    const ConnectionFacts facts = connectionFacts();
    const int linkState = OpenSerialPort(m_portName, facts.baud);
    if (m_timers)
        m_timers->registerTimer(&m_requestCountdown);
    if (facts.kind == CONNECTION_DIRECT_USB && facts.deviceClass == DEVICE_CLASS_INSTRUMENT)
        log(QString("%1: Opening Port, direct USB connection, Baud 57600").arg(m_portName));
    else if (facts.kind == CONNECTION_RADIO_MODEM)
        log(QString("%1: Opening Port, RF connection, Baud 115200").arg(m_portName));
    if (linkState == DDAbstractInterface::Connected) {
        log(QString("%1: Port Opened").arg(m_portName));
        resetHandlers();
        m_loop.state = STATE_LOAD;
        return;
    }
    // Still opening after the limit, or refused: either way the connection
    // is reported lost.
    log(QString("%1: Port Opening Failed").arg(m_portName));
    m_loop.state = STATE_CLOSE;
}

int CommunicationsHandler::OpenSerialPort(QString port, qint32 baud)
{
    Q_UNUSED(port)
    TevUsbPacketManager* link = m_link.load();
    if (!link)
        return DDAbstractInterface::Closed;
    if (baud > 0)
        link->setBaud(baud);
    // A transport that has ended (refused, or the line went away) is
    // replaced by a new one at the same rate.
    if (link->connectionState() == DDAbstractInterface::Closed)
        link->reopen();
    waitForLinkOpen(link);
    return link->connectionState();
}

void CommunicationsHandler::waitForLinkOpen(TevUsbPacketManager* link)
{
    // The link's state changes wake the event, so this sleeps.
    m_wake.waitFor(ulong(qMax(0, m_timing.portOpenLimitMs)), [link] {
        const int state = link->connectionState();
        return state != DDAbstractInterface::NotRun && state != DDAbstractInterface::Connecting;
    });
}

void CommunicationsHandler::loadState()
{
    if (m_loop.handlerIndex >= m_loadList.size()) {
        markConnected();
        emit sig_ch_connectionStatus(true);
        m_loadFailures = 0;
        m_loop.handlerIndex = 0;
        m_loop.state = STATE_CONTINUOUS;
        return;
    }
    InstrumentHandler* handler = m_loadList.at(m_loop.handlerIndex);
    const int result = handler->loadConfiguration(m_loop.replyStatus, &m_out.code, &m_out.payload, &m_out.address,
                                                  &m_out.expectedReply, &m_out.packetType, &m_out.timeoutMs,
                                                  &m_out.acceptWrongReply, &m_out.retries);
    switch (result) {
    case STEP_SEND: startExchange(STATE_LOAD); break;
    case STEP_FINISHED: ++m_loop.handlerIndex; break;
    case STEP_START_OVER:
        ++m_loadFailures;
        emit sig_ch_connectionStatus(false);
        m_loop.state = STATE_OPEN;
        break;
    case STEP_GIVE_UP:
        emit sig_ch_connectionStatus(false);
        m_running = false;
        break;
    default: break;
    }
}

void CommunicationsHandler::continuousState()
{
    if (m_loop.handlerIndex >= m_continuousList.size()) {
        m_loop.handlerIndex = 0;
        m_loop.state = STATE_TAKE_REQUEST;
        return;
    }
    InstrumentHandler* handler = m_continuousList.at(m_loop.handlerIndex);
    if (m_loop.requestHandler && !handler->runsDuringRequests()) {
        ++m_loop.handlerIndex;
        return;
    }
    const int result = handler->runContinuous(m_loop.replyStatus, &m_out.code, &m_out.payload, &m_out.address,
                                              &m_out.expectedReply, &m_out.packetType, &m_out.timeoutMs,
                                              &m_out.acceptWrongReply, &m_out.retries);
    switch (result) {
    case STEP_SEND: startExchange(STATE_CONTINUOUS); break;
    case STEP_FINISHED: ++m_loop.handlerIndex; break;
    case STEP_START_OVER:
        emit sig_ch_connectionStatus(false);
        m_loop.state = STATE_OPEN;
        break;
    default: break;
    }
}

void CommunicationsHandler::takeRequestState()
{
    if (m_loop.requestHandler) {
        m_loop.state = STATE_REQUEST;
        return;
    }
    const std::unique_ptr<c_RequestObject> taken = m_instrument->takeFirstRequest();
    if (!taken) {
        idleIfNothingSent();
        m_loop.state = STATE_CONTINUOUS;
        return;
    }
    m_request.type = taken->requestType;
    m_request.request = taken->request;
    m_request.signal = taken->signalNumber;
    m_request.flag = taken->continuousWhileServed;
    m_request.part = taken->writePart;
    if (isWorkerRequest(m_request.type, m_request.request))
        serveWorkerRequest();
    else
        m_loop.state = STATE_FIND_HANDLER;
}

// Disconnect, reload and power down: served by the worker and never reported.
void CommunicationsHandler::serveWorkerRequest()
{
    dropQueuedRequests();
    switch (m_request.request) {
    case COMMON_REQUEST_DISCONNECT:
        m_running = false;
        break;
    case COMMON_REQUEST_RELOAD:
        emit sig_ch_connectionStatus(false);
        m_loop.handlerIndex = 0;
        m_loop.state = STATE_LOAD;
        break;
    default:
        m_powerDownAttempts = 0;
        m_loop.state = STATE_POWER_DOWN;
        break;
    }
}

// A pass with nothing to send must not keep the thread busy: it sleeps a
// little, and a new request cuts the sleep short.
void CommunicationsHandler::idleIfNothingSent()
{
    if (!m_loop.sentThisPass) {
        m_wake.waitFor(ulong(qMax(0, m_timing.idlePauseMs)),
                       [this] { return !m_running || !m_instrument->isRequestQueueEmpty(); });
    }
    m_loop.sentThisPass = false;
}

void CommunicationsHandler::findHandlerState()
{
    InstrumentHandler* found = nullptr;
    for (InstrumentHandler* handler : qAsConst(m_requestList)) {
        if (handler->servedRequestType() == m_request.type)
            found = handler;
    }
    if (!found) {
        // A page waits for every request it queued.
        reportRequest(m_request, false);
        m_loop.state = STATE_TAKE_REQUEST;
        return;
    }
    m_loop.requestHandler = found;
    // A write whose next part is to come goes on whatever runs meanwhile.
    m_writing = found->writesConfiguration(m_request.request) || m_writes.writeOpen();
    if (found->changesSettings(m_request.request))
        m_writes.requestBegins(m_request.part);
    if (m_timers)
        m_timers->setTimer(&m_requestCountdown, kRequestPassSeconds);
    m_loop.state = STATE_REQUEST;
}

void CommunicationsHandler::requestState()
{
    if (requestPassDue()) {
        m_loop.state = STATE_CONTINUOUS;
        return;
    }
    const int result = m_loop.requestHandler->handleRequest(
        m_loop.replyStatus, m_request.request, &m_out.code, &m_out.payload, &m_out.address, &m_out.expectedReply,
        &m_out.packetType, &m_out.timeoutMs, &m_out.acceptWrongReply, &m_out.retries);
    switch (result) {
    case STEP_SEND: startExchange(STATE_REQUEST); break;
    case STEP_FINISHED: finishRequest(true); break;
    case STEP_FAILED: finishRequest(false); break;
    case STEP_START_OVER:
        finishRequest(false);
        emit sig_ch_connectionStatus(false);
        break;
    default: break;
    }
}

// A request served with its flag set lets a continuous pass run every few
// seconds (a long file download keeps the status values fresh).
bool CommunicationsHandler::requestPassDue()
{
    if (!m_request.flag || !m_timers || !m_timers->isTimerExpired(&m_requestCountdown))
        return false;
    m_timers->setTimer(&m_requestCountdown, kRequestPassSeconds);
    return true;
}

void CommunicationsHandler::powerDownState()
{
    if (m_powerDownAttempts >= kPowerDownAttempts) {
        m_running = false;
        return;
    }
    QByteArray code;
    QByteArray payload;
    QByteArray expectedReply;
    mTevCommon_BuildXZCommand(&code, &payload, &expectedReply);
    if (TevUsbPacketManager* link = m_link.load()) {
        link->setPacket(code, payload, connectionFacts().address, PACKET_TYPE_COM);
        link->sendPacket();
    }
    ++m_powerDownAttempts;
    // No reply is awaited; replies arriving meanwhile do not shorten the pause.
    m_wake.waitFor(ulong(qMax(0, m_timing.powerDownPauseMs)), [this] { return !m_running; });
}

void CommunicationsHandler::closeState()
{
    emit sig_ch_connectionStatus(false);
    m_running = false;
}

// A loop that ends in the middle of a request (the window stops it) does
// not leave the device as the request left it: the command in hand is seen
// through, then the request's handler closes what the request opened (a
// configuration write's "ZE 1"), all within the wind-up limit and only
// while the link is up. The command in hand may take half the limit, so
// that a device that stopped answering still gets the closing command.
void CommunicationsHandler::windUpRequest()
{
    InstrumentHandler* handler = m_loop.requestHandler;
    if (!handler)
        return;
    const qint64 limitMs = qMax(0, m_timing.windUpLimitMs);
    const QDeadlineTimer deadline(limitMs);
    finishExchange(QDeadlineTimer(limitMs / 2));
    const StepOutputs out{&m_out.code,       &m_out.payload,   &m_out.address,          &m_out.expectedReply,
                          &m_out.packetType, &m_out.timeoutMs, &m_out.acceptWrongReply, &m_out.retries};
    while (linkUp() && !deadline.hasExpired() && handler->windUpRequest(out) == STEP_SEND) {
        startExchange(STATE_CLOSE);
        finishExchange(deadline);
    }
}

// The exchange in hand, if any, until it is answered, out of attempts or
// past the deadline, which also cuts its waits short; a link that has
// failed is not reopened.
void CommunicationsHandler::finishExchange(const QDeadlineTimer& deadline)
{
    m_exchangeDeadline = deadline;
    while (m_loop.state == STATE_EXCHANGE && m_loop.attemptsLeft > 0 && !deadline.hasExpired() && linkUp())
        exchangeState();
    m_exchangeDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
}

int CommunicationsHandler::boundedWait(int waitMs) const
{
    if (m_exchangeDeadline.isForever())
        return waitMs;
    return int(qBound<qint64>(0, m_exchangeDeadline.remainingTime(), waitMs));
}

bool CommunicationsHandler::linkUp() const
{
    const TevUsbPacketManager* link = m_link.load();
    return link && link->connectionState() == DDAbstractInterface::Connected;
}

void CommunicationsHandler::endLoop()
{
    markDisconnected();
    reportUnfinishedRequests();
    if (TevUsbPacketManager* link = m_link.load())
        link->close(); // its finished() leads to handle_finished()
    if (m_timers)
        m_timers->unregisterTimer(&m_requestCountdown);
}

// ---------------------------------------------------------------------------
// Exchange

void CommunicationsHandler::startExchange(int callingState)
{
    if (TevUsbPacketManager* link = m_link.load())
        link->setPacket(m_out.code, m_out.payload, m_out.address, quint8(m_out.packetType));
    m_loop.attemptsLeft = m_out.retries < 0 ? m_timing.defaultRetries : qMin(m_out.retries, kMaxRetries);
    m_loop.returnState = callingState;
    m_loop.sentThisPass = true;
    m_loop.state = STATE_EXCHANGE;
}

void CommunicationsHandler::exchangeState()
{
    TevUsbPacketManager* link = m_link.load();
    if (m_loop.attemptsLeft <= 0) {
        giveUpExchange(link);
        return;
    }
    if (!sendHeldCommand(link))
        return;
    m_out.timeoutMs = attemptWaitMs(m_out.timeoutMs, m_out.retries, m_loop.attemptsLeft, m_timing.defaultTimeoutMs);
    if (awaitReply(link, boundedWait(m_out.timeoutMs)) == NO_REPLY) {
        log(QString("%1: Response Timeout. Expecting (%2). Sent (%3)")
                .arg(m_portName, hexCode(m_out.expectedReply), hexCode(m_out.code)));
        useAttempt();
    }
}

// A wrong reply is logged and costs an attempt, but it does not end the
// attempt's wait: the expected reply may still follow. Resending at once
// would make the late answer to the resend meet the next command, and so on
// for every command after it.
CommunicationsHandler::ReplyOutcome CommunicationsHandler::awaitReply(TevUsbPacketManager* link, int waitMs)
{
    const QDeadlineTimer deadline(qint64(waitMs), Qt::PreciseTimer);
    ReplyOutcome outcome = NO_REPLY;
    do {
        m_wake.waitFor(ulong(qMax<qint64>(0, deadline.remainingTime())), [link] {
            return link->hasPacket() || link->connectionState() == DDAbstractInterface::Closed;
        });
        const ReplyOutcome read = readReplies(link);
        if (read == ANSWERED)
            return ANSWERED;
        if (read == WRONG_REPLIES)
            outcome = WRONG_REPLIES;
    } while (outcome == WRONG_REPLIES && m_loop.attemptsLeft > 0 && !deadline.hasExpired()
             && link->connectionState() != DDAbstractInterface::Closed);
    return outcome;
}

void CommunicationsHandler::giveUpExchange(TevUsbPacketManager* link)
{
    log(QString("%1: Too many timeouts. Disconnecting from instrument. Expecting (%2)")
            .arg(m_portName, hexCode(m_out.expectedReply)));
    m_loop.replyStatus = REPLY_NONE;
    if (link && link->currentPacket()) {
        qDebug() << __FILE__ << __LINE__ << Q_FUNC_INFO << m_portName
                 << QTime::currentTime().toString("hh:mm:ss:zzz") << "Too many timeouts. Sent:"
                 << QString("%1: Sent (%2) Expected (%3), Port: %4")
                        .arg(m_portName, hexCode(m_out.code), hexCode(m_out.expectedReply),
                             hexByte(quint8(m_out.packetType)));
    }
    if (link)
        link->reopen();
    m_loop.state = m_loop.returnState;
}

bool CommunicationsHandler::sendHeldCommand(TevUsbPacketManager* link)
{
    // After a reopen the new transport may still be coming up.
    if (link && link->connectionState() != DDAbstractInterface::Connected
        && link->connectionState() != DDAbstractInterface::Closed)
        waitForLinkOpen(link);
    if (link)
        link->sendPacket();
    if (link && link->connectionState() == DDAbstractInterface::Connected)
        return true;
    // The loop's end closes the link, whose finished() then deletes it in its
    // own thread and reports the worker finished.
    m_running = false;
    m_loop.state = STATE_OPEN;
    log(QString("%1: Error writing to serial port").arg(m_portName));
    emit sig_ch_connectionStatus(false);
    return false;
}

CommunicationsHandler::ReplyOutcome CommunicationsHandler::readReplies(TevUsbPacketManager* link)
{
    ReplyOutcome outcome = NO_REPLY;
    while (std::unique_ptr<TevBusPacket> packet = link->takePacket()) {
        if (packet->codeByte(0) == byteAt(m_out.expectedReply, 0)
            && packet->codeByte(1) == byteAt(m_out.expectedReply, 1)) {
            const commsMessage message = packet->toCommsMessage();
            ProcessCommsMessage(&message, m_instrument);
            m_loop.replyStatus = REPLY_RECEIVED;
            m_loop.state = m_loop.returnState;
            outcome = ANSWERED;
            continue;
        }
        log(QString("%1: Incorrect Message Received. Expecting (%2) Received (%3), Port: %4")
                .arg(m_portName, hexCode(m_out.expectedReply), hexCode(packet->code()),
                     hexByte(packet->packetType())));
        if (m_out.acceptWrongReply != 0) {
            m_loop.replyStatus = REPLY_WRONG_ACCEPTED;
            m_loop.state = m_loop.returnState;
            outcome = ANSWERED;
        } else {
            useAttempt();
            if (outcome == NO_REPLY)
                outcome = WRONG_REPLIES;
        }
    }
    return outcome;
}

void CommunicationsHandler::useAttempt()
{
    // Several wrong replies in one wait must not wrap the count round.
    if (m_loop.attemptsLeft > 0)
        --m_loop.attemptsLeft;
}

// ---------------------------------------------------------------------------
// Requests

void CommunicationsHandler::finishRequest(bool completed)
{
    releaseRequest(completed);
    reportRequest(m_request, completed);
    m_loop.state = STATE_TAKE_REQUEST;
}

// A write that goes on in the page's next request is still being written.
void CommunicationsHandler::releaseRequest(bool completed)
{
    m_writes.requestEnds(completed);
    m_writing = m_writing && m_writes.writeOpen();
    m_loop.requestHandler = nullptr;
}

void CommunicationsHandler::reportRequest(const CurrentRequest& request, bool completed)
{
    emit requestHandled(request.type, request.request, completed, request.signal, QString());
}

// Requests taken out of the queue by a disconnect, reload or power down are
// reported as not done, so no page keeps waiting for them.
void CommunicationsHandler::dropQueuedRequests()
{
    const std::vector<std::unique_ptr<c_RequestObject>> dropped = m_instrument->takeAllRequests();
    m_writes.restDropped();
    m_writing = false;
    for (const std::unique_ptr<c_RequestObject>& request : dropped) {
        if (isWorkerRequest(request->requestType, request->request))
            continue;
        reportRequest({request->requestType, request->request, request->signalNumber, false}, false);
    }
}

void CommunicationsHandler::reportUnfinishedRequests()
{
    if (m_loop.requestHandler) {
        releaseRequest(false);
        reportRequest(m_request, false);
    }
    dropQueuedRequests();
}

// ---------------------------------------------------------------------------
// Connection record and log

CommunicationsHandler::ConnectionFacts CommunicationsHandler::connectionFacts() const
{
    ConnectionFacts facts;
    QMutexLocker locker(m_instrument->dataMutex());
    if (const DeviceConnection* connection = m_instrument->connection) {
        facts.kind = connection->connectionKind;
        facts.deviceClass = connection->deviceClass;
        facts.baud = connection->baudRate;
        facts.address = connection->address;
    }
    return facts;
}

void CommunicationsHandler::markConnected()
{
    QMutexLocker locker(m_instrument->dataMutex());
    if (DeviceConnection* connection = m_instrument->connection) {
        connection->connected = true;
        connection->lastConnectionTime = QTime::currentTime();
        ++connection->connectionCount;
    }
}

void CommunicationsHandler::markDisconnected()
{
    QMutexLocker locker(m_instrument->dataMutex());
    if (DeviceConnection* connection = m_instrument->connection) {
        connection->connected = false;
        connection->lastDisconnectionTime = QTime::currentTime();
    }
}

void CommunicationsHandler::log(const QString& text)
{
    m_instrument->communicationsLog()->addMessage(text, 0);
}
