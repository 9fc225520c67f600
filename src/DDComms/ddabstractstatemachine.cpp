/*
 * Keeps a state machine's received and outgoing packets in two first-in, first-out queues, and
 * runs its response timer on a clock that defaults to the elapsed timer started at construction.
 * startTimeout() arms the timer, each pass of the worker polls checkTimeout(), and clearTimeout()
 * disarms it. Both take methods hand packets back oldest first, and null when the queue is empty.
 */
#include "ddabstractstatemachine.h"

namespace {

std::unique_ptr<DDAbstractPacket> takeOldest(std::deque<std::unique_ptr<DDAbstractPacket>>& packets)
{
    if (packets.empty())
        return nullptr;
    std::unique_ptr<DDAbstractPacket> packet = std::move(packets.front());
    packets.pop_front();
    return packet;
}

} // namespace

DDAbstractStateMachine::DDAbstractStateMachine(QObject* parent)
    : QObject(parent)
{
    m_clock.start();
}

void DDAbstractStateMachine::setClock(const Clock& clock)
{
    m_now = clock;
}

qint64 DDAbstractStateMachine::nowMs() const
{
    // A clock that has been set replaces the elapsed timer entirely, so a test decides every
    // reading.
    return m_now ? m_now() : m_clock.elapsed();
}

DDAbstractStateMachine::~DDAbstractStateMachine() = default;

void DDAbstractStateMachine::step()
{
}

void DDAbstractStateMachine::addReceivedPacket(std::unique_ptr<DDAbstractPacket> packet)
{
    if (packet)
        m_received.push_back(std::move(packet));
}

std::unique_ptr<DDAbstractPacket> DDAbstractStateMachine::takeReceivedPacket()
{
    return takeOldest(m_received);
}

void DDAbstractStateMachine::clearReceivedPackets()
{
    m_received.clear();
}

void DDAbstractStateMachine::queueOutgoingPacket(std::unique_ptr<DDAbstractPacket> packet)
{
    if (packet)
        m_outgoing.push_back(std::move(packet));
}

std::unique_ptr<DDAbstractPacket> DDAbstractStateMachine::takeOutgoingPacket()
{
    return takeOldest(m_outgoing);
}

void DDAbstractStateMachine::startTimeout(int ms, int retries)
{
    m_timedOut = false;
    m_armed = true;
    m_retriesLeft = retries;
    m_timeoutMs = ms;
    m_armedAtMs = nowMs();
}

void DDAbstractStateMachine::clearTimeout()
{
    m_armed = false;
    m_timedOut = false;
}

bool DDAbstractStateMachine::checkTimeout()
{
    if (!m_armed || nowMs() - m_armedAtMs < m_timeoutMs)
        return false;
    // Restarted in both cases, so a machine that keeps its timer armed after
    // giving up hears of it once per time-out, not on every pass.
    m_armedAtMs = nowMs();
    // Example: startTimeout(100, 2) yields true twice with timedOut() still false (the count goes
    // 1, then 0). The third expiry takes it to -1 and sets timedOut(). This guard then holds the
    // count at -1. With retries 0, or any negative count, the first expiry times out.
    if (m_retriesLeft >= 0)
        --m_retriesLeft;
    if (m_retriesLeft < 0)
        m_timedOut = true;
    return true;
}
