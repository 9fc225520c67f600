#include "HUB/Comms/hubusbcomms.h"

#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/requestobject.h"
#include "Communications/tevbuspacket.h"
#include "Communications/tevusbpacketmanager.h"
#include "HUB/Comms/chhub.h"
#include "HUB/Comms/hubstatemachines.h"
#include "HUB/Comms/netmaprequestobject.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QTime>

namespace {

constexpr int LINK_NOT_STARTED = 0;
constexpr int LINK_CONNECTING = 1;
constexpr int LINK_CONNECTED = 2;
constexpr quint8 PUSH_REQUEST_CODE = 0xFA;
constexpr quint8 PUSH_ACK_CODE = 0xFB;
constexpr int MAP_READ_SIGNAL = 3;

// Pushes that change the map: once finished, the map is read again.
bool changesTheMap(int type)
{
    return type == PUSH_DISCOVER || type == PUSH_SET_LOGGING || type == PUSH_CLEAR_MAP || type == PUSH_HUB_SYNC
           || type == PUSH_SET_HUB_DETAILS;
}

} // namespace

HubUsbComms::HubUsbComms(const QString& portName, c_Instrument* instrument)
    : QObject(nullptr)
    , m_link(nullptr)
    , m_portName(portName)
    , m_writes(instrument)
    , m_main(new HubMainStateMachine(instrument, &m_writes, this))
    , m_push(new HubPushStateMachine(instrument, &m_writes, this))
    , m_instrument(instrument)
{
    auto* link = new TevUsbPacketManager(portName, kHubBaud, nullptr);
    connect(link, &TevUsbPacketManager::readyRead, this, &HubUsbComms::handle_readyRead, Qt::DirectConnection);
    connect(link, &TevUsbPacketManager::finished, this, &HubUsbComms::handle_finished, Qt::DirectConnection);
    m_link = link;
    connect(m_main, &HubMainStateMachine::sig_ch_connectionStatus, this, &HubUsbComms::sig_ch_connectionStatus);
    connect(m_main, &HubMainStateMachine::deviceContinuousValuesUpdated, this,
            &HubUsbComms::deviceContinuousValuesUpdated);
    connect(m_push, &HubPushStateMachine::pushRequestFinished, this, &HubUsbComms::handle_pushRequestFinished);
    connect(m_push, &HubPushStateMachine::pushRequestStarted, this, &HubUsbComms::handle_pushRequestStarted);
    connect(m_push, &HubPushStateMachine::pushRequestFailed, this, &HubUsbComms::pushRequestFailed);
    connect(m_push, &HubPushStateMachine::settingsWriteEnded, this, &HubUsbComms::writeEnded);
}

HubUsbComms::~HubUsbComms()
{
    if (TevUsbPacketManager* link = m_link.exchange(nullptr)) {
        link->disconnect(this);
        link->close();
        delete link;
    }
    // The machines use the record of the writes, which goes before the
    // children would.
    delete m_push;
    delete m_main;
}

void HubUsbComms::setRunning(bool running)
{
    m_running = running;
}

bool HubUsbComms::isRunning() const
{
    return m_running;
}

bool HubUsbComms::isWriting() const
{
    return m_main->isWriting() || m_push->isWriting();
}

void HubUsbComms::handle_pausePushMessages(bool pause)
{
    m_pushEnabled = !pause;
}

void HubUsbComms::handle_readyRead()
{
    m_wake.wakeAll();
}

void HubUsbComms::handle_finished()
{
    // Runs in the link's own thread, after the loop has closed the link.
    TevUsbPacketManager* link = m_link.exchange(nullptr);
    if (!link)
        return;
    delete link;
    emit finished();
}

void HubUsbComms::handle_pushRequestFinished(int request)
{
    if (changesTheMap(request))
        m_instrument->addRequest(HUB_REQUEST_TYPE, HUB_REQUEST_READ_MAP, MAP_READ_SIGNAL, false);
    else
        emit pushRequestFinished(request);
}

void HubUsbComms::handle_pushRequestStarted(int request)
{
    emit pushRequestStarted(request);
}

void HubUsbComms::runComms()
{
    TevUsbPacketManager* link = m_link.load();
    if (link)
        link->setBaud(kHubBaud);
    while (m_running && link) {
        if (link->connectionState() == LINK_CONNECTED)
            pass(link);
        else
            waitForLink(link);
    }
    windUp(link);
    markDisconnected();
    if (link)
        link->close(); // its finished() leads to handle_finished()
    else
        emit finished();
}

void HubUsbComms::waitForLink(TevUsbPacketManager* link)
{
    // A transport that has not started yet is waited for like one that is
    // connecting: the worker's thread may start before it does.
    const int state = link->connectionState();
    if ((state == LINK_NOT_STARTED || state == LINK_CONNECTING) && m_reopenTries <= kMostReopenWaits) {
        ++m_reopenTries;
        m_wake.wait(kConnectingWaitMs);
    } else {
        m_running = false;
    }
    emit sig_ch_connectionStatus(false);
}

void HubUsbComms::pass(TevUsbPacketManager* link, bool withPush)
{
    routeOneFrame(link);
    sendMain(link);
    if (withPush && m_pushEnabled)
        sendPush(link);
    m_main->step();
    if (withPush)
        m_push->step();
    if (m_main->isDone())
        m_running = false;
    // A pass that left work for the next one (a command to send, a handler
    // to call) does not wait; one that waits for a reply is woken by it.
    const bool workLeft = !m_main->isWaitingForReply() || m_main->hasOutgoingPacket()
                          || (withPush && m_push->hasOutgoingPacket());
    if (!workLeft && !link->hasPacket())
        m_wake.waitFor(kPassMs, [link] { return link->hasPacket(); });
}

// Stopped in the middle of a request: passes of the main machine alone
// until the request is wound up, within the limit and while the link is up.
// The command in hand may take half the limit, so that a hub that stopped
// answering still gets the request's closing command.
void HubUsbComms::windUp(TevUsbPacketManager* link)
{
    if (!link || !m_main->hasRequestInHand())
        return;
    m_main->windUp();
    const qint64 limitMs = qMax(0, m_windUpLimitMs);
    const QDeadlineTimer deadline(limitMs);
    const QDeadlineTimer commandInHand(limitMs / 2);
    const auto passOn = [this, link](const QDeadlineTimer& until) {
        return !m_main->isDone() && !until.hasExpired() && link->connectionState() == LINK_CONNECTED;
    };
    while (m_main->state() == HubMainStateMachine::WAIT_REPLY && passOn(commandInHand))
        pass(link, false);
    m_main->abandonReply();
    while (passOn(deadline))
        pass(link, false);
}

void HubUsbComms::routeOneFrame(TevUsbPacketManager* link)
{
    std::unique_ptr<TevBusPacket> packet = link->takePacket();
    if (!packet)
        return;
    const quint8 code0 = packet->codeByte(0);
    if (code0 == PUSH_REQUEST_CODE || code0 == PUSH_ACK_CODE) {
        if (m_pushEnabled)
            m_push->addReceivedPacket(std::move(packet));
        return;
    }
    m_main->addReceivedPacket(std::move(packet));
}

void HubUsbComms::sendMain(TevUsbPacketManager* link)
{
    if (m_main->hasOutgoingPacket()) {
        std::unique_ptr<TevBusPacket> packet = asBusPacket(m_main->takeOutgoingPacket());
        link->setPacketCopy(packet.get());
        m_main->clearReceivedPackets(); // replies to earlier commands
        link->sendPacket();
    } else if (m_main->checkTimeout()) {
        link->sendPacket();
    }
}

void HubUsbComms::sendPush(TevUsbPacketManager* link)
{
    if (m_push->checkTimeout() && !m_push->timedOut()) {
        link->writePacket(m_lastPushFrame.get());
    } else if (m_push->hasOutgoingPacket()) {
        m_lastPushFrame = asBusPacket(m_push->takeOutgoingPacket());
        link->writePacket(m_lastPushFrame.get());
    }
}

void HubUsbComms::markDisconnected()
{
    QMutexLocker locker(m_instrument->dataMutex());
    if (DeviceConnection* connection = m_instrument->connection) {
        connection->connected = false;
        connection->lastDisconnectionTime = QTime::currentTime();
    }
}
