/*
 * Runs a hub connection as two machines. HubMainStateMachine loads the hub through the handlers it
 * adopts, then alternates poll passes with queued requests. It sends one command at a time and
 * feeds the matching reply to ProcessCommsMessage before stepping the handler again with the reply
 * status. HubPushStateMachine keeps a list of push requests: it acknowledges the hub's own pushes,
 * sends pending requests, settles them from replies into the hub record, adds periodic pings and
 * moves the record's queued push requests into its list. Both report settings writes to the shared
 * UnfinishedWriteTracker.
 */
#include "HUB/Comms/hubstatemachines.h"

#include "Communications/chtevinstrumentcommon.h"
#include "Communications/commsmessage.h"
#include "Communications/deviceconnection.h"
#include "Communications/familyhandlerregistry.h"
#include "Communications/instrument.h"
#include "Communications/processcommsmessage.h"
#include "Communications/requestobject.h"
#include "Communications/tevbuspacket.h"
#include "HUB/Comms/chhub.h"
#include "HUB/Comms/chhubchannel.h"
#include "HUB/Comms/hubconfiguration.h"
#include "HUB/Comms/netmaprequestobject.h"

#include <QMutexLocker>
#include <QTime>

namespace {

constexpr quint8 PUSH_REQUEST_CODE = 0xFA;
constexpr quint8 PUSH_ACK_CODE = 0xFB;
constexpr int PUSH_HEADER = 3;
constexpr int HUB_ID_DIGITS = 8;
constexpr quint8 HUB_DESTINATION = 0xFE;

const QByteArray BUS_ADDRESS(4, '\0');

// The reload and the disconnect: the main machine serves them itself, and
// no page waits for them.
bool servedByTheMachine(int type, int code)
{
    return type == REQUEST_TYPE_COMMON && (code == COMMON_REQUEST_RELOAD || code == COMMON_REQUEST_DISCONNECT);
}

std::unique_ptr<TevBusPacket> hubPacket(const QByteArray& code, const QByteArray& payload, const QByteArray& address,
                                        int packetType)
{
    return std::make_unique<TevBusPacket>(code, payload, address, packetType, 0);
}

} // namespace

// ---------------------------------------------------------------------------
// Main machine

HubMainStateMachine::HubMainStateMachine(c_Instrument* instrument, UnfinishedWriteTracker* writes, QObject* parent)
    : DDAbstractStateMachine(parent)
    , m_instrument(instrument)
    , m_writes(writes)
{
    // Handlers are adopted in the order findHandlerStep searches them: common first, then the
    // registry's, then chHub. Only chHub is loaded and polled, so it is the first entry of
    // m_loadList.
    InstrumentHandler* common = adopt(new chTevInstrumentCommon(instrument), false, false);
    connect(common, &InstrumentHandler::sig_LoadConfigurationProgressChanged, this,
            &HubMainStateMachine::sig_ch_LoadConfigurationProgressChanged);
    for (const auto& entry : requestHandlerEntries()) {
        // A registry entry may make no handler. adopt() then lists nothing, and no progress signal
        // is connected.
        InstrumentHandler* handler = adopt(entry.second.create(instrument), false, false);
        if (handler && entry.second.fileProgressSignal)
            connect(handler, entry.second.fileProgressSignal, this, SLOT(sl_fileHandlerProgressChanged(double)));
    }
    InstrumentHandler* hub = adopt(new chHub(instrument), true, true);
    connect(hub, &InstrumentHandler::sig_LoadConfigurationProgressChanged, this,
            &HubMainStateMachine::sig_ch_LoadConfigurationProgressChanged);
    connect(hub, &InstrumentHandler::sig_RunContinuousComplete, this,
            &HubMainStateMachine::deviceContinuousValuesUpdated);
}

HubMainStateMachine::~HubMainStateMachine()
{
    qDeleteAll(m_handlers);
}

InstrumentHandler* HubMainStateMachine::adopt(InstrumentHandler* handler, bool load, bool continuous)
{
    if (!handler)
        return nullptr;
    // Every adopted handler can serve requests, and the two flags also put it in the load and poll
    // lists. m_handlers owns them all for the destructor.
    m_handlers.append(handler);
    if (load)
        m_loadList.append(handler);
    if (continuous)
        m_continuousList.append(handler);
    m_requestList.append(handler);
    return handler;
}

void HubMainStateMachine::adoptSdi12HandlerIfFitted()
{
    SDI12LoggerConfiguration* readBack = nullptr;
    SDI12LoggerConfiguration* edited = nullptr;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        const auto* record = m_instrument->configurationAs<HubConfiguration>();
        // There is at most one SDI-12 handler: a load after a reload finds m_sdi12Handler set and
        // keeps it. With no SDI-12 module in any slot, no handler is made.
        if (m_sdi12Handler || !record || !record->hasModule(HubConfiguration::kSdi12Module))
            return;
        readBack = chHubChannel::readBackRecord(m_instrument);
        edited = chHubChannel::editedRecord(m_instrument);
    }
    // The handler is made outside the lock. loadStep calls this while m_handlerIndex is 0, so the
    // handler, appended to m_loadList, loads right after chHub in the same load.
    m_sdi12Handler = adopt(new chHubChannel(m_instrument, readBack, edited), true, true);
    connect(m_sdi12Handler, &InstrumentHandler::sig_LoadConfigurationProgressChanged, this,
            &HubMainStateMachine::sig_ch_LoadConfigurationProgressChanged);
    connect(m_sdi12Handler, &InstrumentHandler::sig_HandleRequestProgressChanged, this,
            &HubMainStateMachine::sig_requestProgressChanged);
    connect(m_sdi12Handler, &InstrumentHandler::sig_RunContinuousComplete, this,
            &HubMainStateMachine::deviceContinuousValuesUpdated);
}

void HubMainStateMachine::sl_fileHandlerProgressChanged(double progress)
{
    emit sig_ch_fileDownloadProgressChanged(progress);
}

void HubMainStateMachine::windUp()
{
    m_windingUp = true;
}

void HubMainStateMachine::abandonReply()
{
    if (m_state != WAIT_REPLY)
        return;
    clearTimeout();
    m_replyStatus = REPLY_NONE;
    m_state = m_timeoutState;
}

void HubMainStateMachine::step()
{
    // Winding up, only the request in hand goes on: its command's reply is
    // awaited, then its handler closes what it opened.
    if (m_windingUp && m_state != WAIT_REPLY && m_state != RUN_REQUEST)
        m_state = STOPPED;
    switch (m_state) {
    case LOAD: loadStep(); break;
    case CONTINUOUS: continuousStep(); break;
    case TAKE_REQUEST: takeRequestStep(); break;
    case FIND_HANDLER: findHandlerStep(); break;
    case RUN_REQUEST: m_windingUp ? windUpStep() : runRequestStep(); break;
    case WAIT_REPLY: waitReplyStep(); break;
    // STOPPED, and any state not handled above, ends the machine.
    default: setDone(true); break;
    }
}

void HubMainStateMachine::loadStep()
{
    // Past the last load handler the hub counts as connected, and the poll passes start from the
    // first continuous handler.
    if (m_handlerIndex >= m_loadList.size()) {
        markConnected(true);
        emit sig_ch_connectionStatus(true);
        m_handlerIndex = 0;
        m_state = CONTINUOUS;
        return;
    }
    InstrumentHandler* handler = m_loadList.at(m_handlerIndex);
    Command& c = m_command;
    const int result = handler->loadConfiguration(m_replyStatus, &c.code, &c.payload, &c.address, &c.expectedReply,
                                                  &c.packetType, &c.timeoutMs, &c.acceptWrongReply, &c.retries);
    // Each reply status reaches the handler once, so a handler called without a send in between
    // never sees a stale timeout.
    m_replyStatus = REPLY_RECEIVED;
    switch (result) {
    // Both the reply and the timeout return to LOAD, so the same handler sees REPLY_NONE when its
    // command went unanswered.
    case STEP_SEND: sendCommand(LOAD, LOAD); break;
    case STEP_FINISHED:
        // Only the end of chHub's load, at index 0, completes the configuration load and brings in
        // the SDI-12 handler.
        if (m_handlerIndex == 0) {
            adoptSdi12HandlerIfFitted();
            emit sig_LoadConfigurationComplete();
        }
        ++m_handlerIndex;
        break;
    // The index stays where it is, so the same handler starts its load again.
    case STEP_START_OVER:
        ++m_connectionFailures;
        emit sig_ch_connectionStatus(false);
        break;
    case STEP_GIVE_UP:
        emit sig_ch_connectionStatus(false);
        m_state = STOPPED;
        break;
    default: break;
    }
}

void HubMainStateMachine::continuousStep()
{
    // A full poll pass ends before any queued request is taken.
    if (m_handlerIndex >= m_continuousList.size()) {
        m_handlerIndex = 0;
        m_state = TAKE_REQUEST;
        return;
    }
    InstrumentHandler* handler = m_continuousList.at(m_handlerIndex);
    Command& c = m_command;
    const int result = handler->runContinuous(m_replyStatus, &c.code, &c.payload, &c.address, &c.expectedReply,
                                              &c.packetType, &c.timeoutMs, &c.acceptWrongReply, &c.retries);
    m_replyStatus = REPLY_RECEIVED;
    switch (result) {
    case STEP_SEND: sendCommand(CONTINUOUS, CONTINUOUS); break;
    case STEP_FINISHED: ++m_handlerIndex; break;
    case STEP_START_OVER: loadAfterLostReply(); break;
    default: break;
    }
}

void HubMainStateMachine::takeRequestStep()
{
    // A request already in hand runs on before a new one is taken.
    if (m_haveRequest) {
        m_state = RUN_REQUEST;
        return;
    }
    std::unique_ptr<c_RequestObject> request = m_instrument->takeFirstRequest();
    if (!request) {
        m_state = CONTINUOUS;
        return;
    }
    m_request = Request{request->requestType, request->request, request->signalNumber, request->continuousWhileServed};
    // Reload and disconnect never reach a handler, and they get no requestHandled.
    if (m_request.type == REQUEST_TYPE_COMMON && m_request.code == COMMON_REQUEST_RELOAD) {
        reload();
        return;
    }
    if (m_request.type == REQUEST_TYPE_COMMON && m_request.code == COMMON_REQUEST_DISCONNECT) {
        dropQueuedRequests();
        m_state = STOPPED;
        return;
    }
    m_haveRequest = true;
    m_state = FIND_HANDLER;
}

// Requests a reload or a disconnect takes out of the queue are reported as
// not done, so that no page keeps waiting for them.
void HubMainStateMachine::dropQueuedRequests()
{
    const std::vector<std::unique_ptr<c_RequestObject>> dropped = m_instrument->takeAllRequests();
    for (const std::unique_ptr<c_RequestObject>& request : dropped) {
        // Reload and disconnect requests in the batch are skipped.
        if (!servedByTheMachine(request->requestType, request->request))
            emit requestHandled(request->requestType, request->request, false, request->signalNumber, QString(""));
    }
}

void HubMainStateMachine::reload()
{
    dropQueuedRequests();
    // Every handler is reset, not only the loaded ones, before chHub loads again.
    for (InstrumentHandler* handler : qAsConst(m_handlers))
        handler->reset();
    loadFromTheFirstHandler();
}

// Every load starts with the hub's own, which says when the load is complete
// and brings the attached handlers after it.
void HubMainStateMachine::loadFromTheFirstHandler()
{
    m_handlerIndex = 0;
    m_replyStatus = REPLY_RECEIVED;
    m_state = LOAD;
    // The window sees the hub as disconnected until loadStep runs past the last load handler.
    emit sig_ch_connectionStatus(false);
}

// A poll or a request went unanswered: the hub is loaded again, so that the
// window learns when it answers again.
void HubMainStateMachine::loadAfterLostReply()
{
    ++m_connectionFailures;
    loadFromTheFirstHandler();
}

void HubMainStateMachine::findHandlerStep()
{
    m_requestHandler = nullptr;
    // The first handler in adoption order whose type matches wins.
    for (InstrumentHandler* handler : qAsConst(m_requestList)) {
        if (handler->servedRequestType() == m_request.type) {
            m_requestHandler = handler;
            break;
        }
    }
    if (m_requestHandler) {
        // A settings-changing request opens a whole write on the tracker; finishRequest calls
        // requestEnds with the request's outcome.
        m_writing = m_requestHandler->writesConfiguration(m_request.code);
        if (m_requestHandler->changesSettings(m_request.code))
            m_writes->requestBegins(WritePart::Whole);
        m_state = RUN_REQUEST;
        return;
    }
    // A request that no handler serves is dropped, and the next one is taken.
    m_haveRequest = false;
    m_state = TAKE_REQUEST;
}

void HubMainStateMachine::runRequestStep()
{
    Command& c = m_command;
    const int result =
        m_requestHandler->handleRequest(m_replyStatus, m_request.code, &c.code, &c.payload, &c.address,
                                        &c.expectedReply, &c.packetType, &c.timeoutMs, &c.acceptWrongReply, &c.retries);
    m_replyStatus = REPLY_RECEIVED;
    switch (result) {
    case STEP_SEND: sendCommand(RUN_REQUEST, RUN_REQUEST); break;
    case STEP_FINISHED: finishRequest(true); break;
    case STEP_FAILED: finishRequest(false); break;
    case STEP_START_OVER:
        // The request failed for want of a reply: the page that waits for
        // it hears so.
        finishRequest(false);
        loadAfterLostReply();
        break;
    default: break;
    }
}

void HubMainStateMachine::windUpStep()
{
    Command& c = m_command;
    const StepOutputs out{&c.code,       &c.payload,   &c.address,          &c.expectedReply,
                          &c.packetType, &c.timeoutMs, &c.acceptWrongReply, &c.retries};
    // The handler gets only its outputs, with no reply status. While it keeps sending, the machine
    // waits for each reply and comes back here.
    const int result = m_requestHandler->windUpRequest(out);
    m_replyStatus = REPLY_RECEIVED;
    if (result == STEP_SEND) {
        sendCommand(RUN_REQUEST, RUN_REQUEST);
        return;
    }
    // Anything but a send ends the request as not done and stops the machine.
    finishRequest(false);
    m_state = STOPPED;
}

void HubMainStateMachine::finishRequest(bool completed)
{
    m_writes->requestEnds(completed);
    m_writing = false;
    m_requestHandler = nullptr;
    m_haveRequest = false;
    m_state = TAKE_REQUEST;
    // m_request is still intact after m_haveRequest is cleared, so the signal reports the request
    // that just ended.
    emit requestHandled(m_request.type, m_request.code, completed, m_request.signal, QString(""));
}

void HubMainStateMachine::sendCommand(int replyState, int timeoutState)
{
    queueOutgoingPacket(hubPacket(m_command.code, m_command.payload, m_command.address, int(m_command.packetType)));
    // A zero or negative command timeout falls back to kDefaultTimeoutMs.
    startTimeout(m_command.timeoutMs > 0 ? m_command.timeoutMs : kDefaultTimeoutMs, kRetries);
    // These set where WAIT_REPLY goes after a reply and where it goes after the timeout.
    m_replyState = replyState;
    m_timeoutState = timeoutState;
    m_state = WAIT_REPLY;
}

void HubMainStateMachine::waitReplyStep()
{
    // Packets are drained in order. Only a packet whose code equals expectedReply is processed
    // into the instrument. Any other packet is dropped, unless the command accepts a wrong reply;
    // then the first such packet ends the wait unprocessed.
    while (hasReceivedPacket()) {
        std::unique_ptr<TevBusPacket> packet = asBusPacket(takeReceivedPacket());
        if (packet && packet->code() == m_command.expectedReply) {
            clearTimeout();
            const commsMessage message = packet->toCommsMessage();
            ProcessCommsMessage(&message, m_instrument);
            m_replyStatus = REPLY_RECEIVED;
            m_state = m_replyState;
            return;
        }
        if (m_command.acceptWrongReply) {
            clearTimeout();
            m_replyStatus = REPLY_WRONG_ACCEPTED;
            m_state = m_replyState;
            return;
        }
    }
    // The timeout is checked only once the received packets are used up.
    if (timedOut()) {
        clearTimeout();
        m_replyStatus = REPLY_NONE;
        m_state = m_timeoutState;
    }
}

void HubMainStateMachine::markConnected(bool connected)
{
    // With no connection object, nothing is recorded.
    QMutexLocker locker(m_instrument->dataMutex());
    if (DeviceConnection* connection = m_instrument->connection) {
        connection->connected = connected;
        if (connected) {
            connection->lastConnectionTime = QTime::currentTime();
            ++connection->connectionCount;
        } else {
            connection->lastDisconnectionTime = QTime::currentTime();
        }
    }
}

// ---------------------------------------------------------------------------
// Push machine

HubPushStateMachine::HubPushStateMachine(c_Instrument* instrument, UnfinishedWriteTracker* writes, QObject* parent)
    : DDAbstractStateMachine(parent)
    , m_instrument(instrument)
    , m_writes(writes)
{
    c_NetmapRequestObject::resetPid();
}

HubPushStateMachine::~HubPushStateMachine()
{
    qDeleteAll(m_requests);
}

int HubPushStateMachine::instrumentSdState(int hubSdCode)
{
    // Hub codes 0 to 8 index this table: 3 and 4 both give SD_NO_CARD, and 8 gives SD_STOPPED.
    // Code 9, the record's default, and any other code give SD_UNKNOWN.
    static const int states[] = {SD_OK,      SD_INSERTED,   SD_IN_USE,          SD_NO_CARD, SD_NO_CARD,
                                 SD_ERROR,   SD_FILENAME_ERROR, SD_WRONG_FORMAT, SD_STOPPED};
    return hubSdCode >= 0 && hubSdCode <= 8 ? states[hubSdCode] : SD_UNKNOWN;
}

bool HubPushStateMachine::isWriting() const
{
    // An open side write, or a settings-changing request still in the record's queue, counts as
    // writing. The queue check takes the queue's own lock.
    if (m_writes->sideWritesOpen())
        return true;
    const auto* record = m_instrument->configurationAs<HubConfiguration>();
    return record && record->hasPushRequestWhere(c_NetmapRequestObject::changesSettings);
}

void HubPushStateMachine::step()
{
    // The ping clock starts with the first pass, on the clock the machine runs on.
    if (!m_pingClockStarted) {
        m_pingStartMs = nowMs();
        m_pingClockStarted = true;
    }
    // Replies are settled before pings are added. A request taken from the queue last in a pass is
    // sent in the next pass, while a ping added here goes out in this one.
    handleReceived();
    addPings();
    sendPendingAndExpire();
    addQueuedRequest();
}

void HubPushStateMachine::handleReceived()
{
    std::unique_ptr<TevBusPacket> packet = asBusPacket(takeReceivedPacket());
    if (!packet)
        return;
    const QByteArray code = packet->code();
    const QByteArray payload = packet->payload();
    // A push from the hub itself, with code byte FA and at least the 3-byte header, is
    // acknowledged with FB and the same second code byte. The acknowledgement's payload is that
    // header followed by a 1.
    if (packet->codeByte(0) == PUSH_REQUEST_CODE && payload.size() >= PUSH_HEADER) {
        const QByteArray ackCode = QByteArray(1, char(PUSH_ACK_CODE)) + char(packet->codeByte(1));
        queueOutgoingPacket(hubPacket(ackCode, payload.left(PUSH_HEADER) + char(1), BUS_ADDRESS, 0));
    }
    // Only the first request the packet changes is settled.
    for (c_NetmapRequestObject* request : qAsConst(m_requests)) {
        if (request->checkReply(code, payload) == PUSH_CHANGED) {
            settle(request);
            break;
        }
    }
    // Any packet clears the timeout, whether or not it matched a request.
    clearTimeout();
}

void HubPushStateMachine::settle(c_NetmapRequestObject* request)
{
    const int type = request->type();
    // A started request only reports that it started and stays live.
    if (request->state() == c_NetmapRequestObject::STATE_STARTED) {
        emit pushRequestStarted(type);
        return;
    }
    // A refused request stays until it expires, but no longer counts as live.
    if (request->state() == c_NetmapRequestObject::STATE_FAILED) {
        endWrite(request, false);
        emit pushRequestFailed(type, request->errorText());
        return;
    }
    if (request->state() != c_NetmapRequestObject::STATE_FINISHED)
        return;
    // A finished request ends its write, then its reply is parsed into the own node under the data
    // lock. The SD state changes only when the ping reply parses, which needs 21, 25 or 33 bytes.
    endWrite(request, true);
    {
        QMutexLocker locker(m_instrument->dataMutex());
        if (auto* record = m_instrument->configurationAs<HubConfiguration>()) {
            if (type == PUSH_PING && record->ownNode.hubInfo.parse(request->replyData()))
                m_instrument->information.sdCardState = instrumentSdState(record->ownNode.hubInfo.sdCode);
            else if (type == PUSH_EXTRA_INFO)
                record->ownNode.extraInfo.parse(request->replyData());
        }
    }
    m_requests.removeOne(request);
    delete request;
    // A run of set-logging requests reports finished once, when the last live one ends. The type
    // was saved before the delete.
    if (type != PUSH_SET_LOGGING || !liveOfType(PUSH_SET_LOGGING))
        emit pushRequestFinished(type);
}

bool HubPushStateMachine::liveOfType(int type) const
{
    // Any state but failed counts as live.
    return std::any_of(m_requests.begin(), m_requests.end(), [type](const c_NetmapRequestObject* request) {
        return request->type() == type && request->state() != c_NetmapRequestObject::STATE_FAILED;
    });
}

QString HubPushStateMachine::hubId() const
{
    QMutexLocker locker(m_instrument->dataMutex());
    const auto* record = m_instrument->configurationAs<HubConfiguration>();
    return record ? record->hubId : QString();
}

void HubPushStateMachine::addRequest(int type, const QByteArray& payload)
{
    const QString id = hubId();
    // Without an 8-character hub id the request is dropped unsent.
    if (id.size() != HUB_ID_DIGITS)
        return;
    // The id's last two characters are read as hex, so "3F" gives 0x3F; characters that are not
    // hex give 0.
    const quint8 lastByte = quint8(id.right(2).toUInt(nullptr, 16));
    // The request keeps a clock callback into this machine, so it must not outlive it; the
    // destructor deletes the list.
    auto* request = new c_NetmapRequestObject(type, HUB_DESTINATION, lastByte, payload, nullptr,
                                              [this] { return nowMs(); });
    m_requests.append(request);
    // Kept before the push goes out, in the next pass.
    if (c_NetmapRequestObject::changesSettings(type)) {
        m_writes->sideWriteBegins();
        m_openWrites.append(request);
    }
}

void HubPushStateMachine::endWrite(const c_NetmapRequestObject* request, bool completed)
{
    // removeOne makes a second call a no-op, so a failed request that later expires ends its write
    // only once.
    if (!m_openWrites.removeOne(request))
        return;
    m_writes->sideWriteEnds(completed);
    emit settingsWriteEnded();
}

void HubPushStateMachine::addPings()
{
    // Pings wait kPingIntervalMs after the last ping, or after the first pass. They are skipped
    // while more than kMostLiveForPing requests are live or the id is unusable. The clock is not
    // restarted then, so a ping goes out as soon as the block lifts.
    if (nowMs() - m_pingStartMs < kPingIntervalMs || m_requests.size() > kMostLiveForPing
        || hubId().size() != HUB_ID_DIGITS)
        return;
    addRequest(PUSH_PING, QByteArray());
    int firmware;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        firmware = m_instrument->information.appFirmwareNumber;
    }
    // Firmware below kExtraInfoFirmware gets the ping alone.
    if (firmware >= kExtraInfoFirmware)
        addRequest(PUSH_EXTRA_INFO, QByteArray());
    m_pingStartMs = nowMs();
}

void HubPushStateMachine::sendPendingAndExpire()
{
    for (int i = 0; i < m_requests.size();) {
        c_NetmapRequestObject* request = m_requests.at(i);
        // Each pending request goes out this pass and restarts the one shared timeout.
        if (request->state() == c_NetmapRequestObject::STATE_PENDING) {
            const QByteArray code = QByteArray(1, char(PUSH_REQUEST_CODE)) + char(request->requestCode());
            queueOutgoingPacket(hubPacket(code, request->dataBytes(), BUS_ADDRESS, 0));
            startTimeout(kPushTimeoutMs, kRetries);
            request->markSent();
        } else if (request->msecsSinceSent() > kExpiryMs) {
            // A sent request expires kExpiryMs after it went out, answered or not. The index is
            // not advanced after the removal, because the next request has shifted into slot i.
            m_requests.removeAt(i);
            const int type = request->type();
            // A failed request has already reported its failure in settle, so it expires without a
            // second signal.
            const bool unanswered = request->state() != c_NetmapRequestObject::STATE_FAILED;
            endWrite(request, false);
            delete request;
            if (unanswered)
                emit pushRequestFailed(type, QStringLiteral("no answer from the hub"));
            continue;
        }
        ++i;
    }
}

void HubPushStateMachine::addQueuedRequest()
{
    // The queue has its own lock, so no data lock is taken here.
    auto* record = m_instrument->configurationAs<HubConfiguration>();
    if (!record || !record->hasPushRequest() || hubId().size() != HUB_ID_DIGITS)
        return;
    // Live before it leaves the queue, so that a write never looks ended in
    // between.
    const HubPushQueueEntry entry = record->firstPushRequest();
    addRequest(entry.type, entry.payload);
    record->takePushRequest();
}
