#include "ddabstractinterface.h"

DDAbstractInterface::DDAbstractInterface(QObject* parent)
    : QObject(parent)
{
}

bool DDAbstractInterface::commsRunning()
{
    QMutexLocker locker(&m_runningMutex);
    return m_running;
}

void DDAbstractInterface::setCommsRunning(bool commsRunning)
{
    {
        QMutexLocker locker(&m_runningMutex);
        m_running = commsRunning;
        if (!commsRunning)
            m_stopRequested = true;
    }
    wakeLoop();
}

bool DDAbstractInterface::stopRequested()
{
    QMutexLocker locker(&m_runningMutex);
    return m_stopRequested;
}

bool DDAbstractInterface::startRunning()
{
    QMutexLocker locker(&m_runningMutex);
    m_running = !m_stopRequested;
    return m_running;
}

void DDAbstractInterface::write(const QByteArray& bytes)
{
    {
        QMutexLocker locker(&m_transmitMutex);
        // Only with nothing waiting may the writer pass the loop by: bytes
        // written earlier always leave first. The lock is held meanwhile, so
        // the loop cannot take bytes of its own in between.
        const int taken = m_transmit.isEmpty() ? writeAtOnce(bytes) : 0;
        if (taken >= bytes.size())
            return;
        m_transmit.append(taken > 0 ? bytes.mid(taken) : bytes);
        m_transmitWaiting = true;
    }
    wakeLoop();
}

QByteArray DDAbstractInterface::peekTransmit()
{
    // Mostly a writer has sent its bytes itself: the loop then leaves the
    // lock alone rather than meet that writer at it.
    if (!m_transmitWaiting)
        return QByteArray();
    if (!m_transmitMutex.tryLock(1))
        return QByteArray();
    const QByteArray copy = m_transmit;
    m_transmitMutex.unlock();
    return copy;
}

bool DDAbstractInterface::hasTransmit()
{
    return m_transmitWaiting;
}

void DDAbstractInterface::removeTransmitted(int count)
{
    if (count <= 0)
        return;
    QMutexLocker locker(&m_transmitMutex);
    m_transmit.remove(0, count);
    m_transmitWaiting = !m_transmit.isEmpty();
}

void DDAbstractInterface::appendReceived(const QByteArray& bytes)
{
    {
        QMutexLocker locker(&m_receiveMutex);
        m_receive.append(bytes);
    }
    emit readyRead();
}

QByteArray DDAbstractInterface::takeReceived()
{
    QMutexLocker locker(&m_receiveMutex);
    QByteArray bytes;
    bytes.swap(m_receive);
    return bytes;
}

void DDAbstractInterface::setState(int state)
{
    if (m_state.exchange(state) != state)
        emit connectionStateChanged(state);
}

void DDAbstractInterface::runComms()
{
    setState(Connecting);
    if (open() != 0) {
        setState(Closed);
        emit finished();
        return;
    }
    startRunning();
    wakeLoop();
    setState(Connected);
    run();
    // However the loop ended, the transport is closed now; a link that no
    // longer moves bytes must never read as connected.
    setState(Closed);
    emit finished();
}

int DDAbstractInterface::open()
{
    return -1;
}

void DDAbstractInterface::run()
{
}

int DDAbstractInterface::writeAtOnce(const QByteArray& bytes)
{
    Q_UNUSED(bytes)
    return 0;
}

void DDAbstractInterface::wakeLoop()
{
    m_wake.wakeAll();
}
