#include "ddabstractstatemachine.h"

#include "Communications/tevbuspacket.h"

DDAbstractStateMachine::DDAbstractStateMachine(QObject* parent)
    : QObject(parent)
{
}

DDAbstractStateMachine::~DDAbstractStateMachine() = default;

void DDAbstractStateMachine::step()
{
}

void DDAbstractStateMachine::addReceivedPacket(std::unique_ptr<TevBusPacket> packet)
{
    if (packet)
        m_received.push_back(std::move(packet));
}

std::unique_ptr<TevBusPacket> DDAbstractStateMachine::takeReceivedPacket()
{
    if (m_received.empty())
        return nullptr;
    std::unique_ptr<TevBusPacket> packet = std::move(m_received.front());
    m_received.pop_front();
    return packet;
}

void DDAbstractStateMachine::clearReceivedPackets()
{
    m_received.clear();
}

void DDAbstractStateMachine::queueOutgoingPacket(std::unique_ptr<TevBusPacket> packet)
{
    if (packet)
        m_outgoing.push_back(std::move(packet));
}

std::unique_ptr<TevBusPacket> DDAbstractStateMachine::takeOutgoingPacket()
{
    if (m_outgoing.empty())
        return nullptr;
    std::unique_ptr<TevBusPacket> packet = std::move(m_outgoing.front());
    m_outgoing.pop_front();
    return packet;
}

void DDAbstractStateMachine::startTimeout(int ms, int retries)
{
    m_timedOut = false;
    m_armed = true;
    m_retriesLeft = retries;
    m_timeoutMs = ms;
    m_clock.start();
}

void DDAbstractStateMachine::clearTimeout()
{
    m_armed = false;
    m_timedOut = false;
}

bool DDAbstractStateMachine::checkTimeout()
{
    if (!m_armed || m_clock.elapsed() < m_timeoutMs)
        return false;
    // Restarted in both cases, so a machine that keeps its timer armed after
    // giving up hears of it once per time-out, not on every pass.
    m_clock.restart();
    if (m_retriesLeft >= 0)
        --m_retriesLeft;
    if (m_retriesLeft < 0)
        m_timedOut = true;
    return true;
}
