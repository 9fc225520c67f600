#include "serialportinterface.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QTimer>

#include <cerrno>
#include <unistd.h>

SerialPortInterface::SerialPortInterface(const QString& portName, const SerialPortSettings& settings,
                                         int rxTimeoutMs, QObject* parent)
    : DDAbstractInterface(parent)
    , m_portName(portName)
    , m_settings(settings)
    , m_rxTimeoutTicks(rxTimeoutMs / 100)
{
}

SerialPortInterface::~SerialPortInterface()
{
    delete m_port;
}

int SerialPortInterface::open()
{
    m_port = new QSerialPort;
    m_port->setPortName(m_portName);
    m_port->setBaudRate(m_settings.baudRate);
    m_port->setDataBits(m_settings.dataBits);
    m_port->setParity(m_settings.parity);
    m_port->setStopBits(m_settings.stopBits);
    m_port->setFlowControl(m_settings.flowControl);
    if (!m_port->open(QIODevice::ReadWrite)) {
        delete m_port;
        m_port = nullptr;
        return 1;
    }
    connect(m_port, &QSerialPort::errorOccurred, this, &SerialPortInterface::handlePortError);
    QMutexLocker locker(&m_lineMutex);
    m_lineDescriptor = int(m_port->handle());
    m_portHoldsBytes = false;
    return 0;
}

void SerialPortInterface::run()
{
    setDispatcher(QAbstractEventDispatcher::instance());
    QTimer passTimer;
    passTimer.start(kPassMs);
    while (commsRunning()) {
        if (!sendPending()) {
            setCommsRunning(false);
            break;
        }
        const bool received = receiveAvailable();
        // Silence alone does not end the connection (an instrument answers
        // only when asked); a port that has gone away does.
        if (!received && (m_rxTimeoutTicks < 1 || m_portLost)) {
            setState(Closed);
            setCommsRunning(false);
            break;
        }
        if (m_writeFailed) {
            setCommsRunning(false);
            break;
        }
        waitForRestOfPacket();
        QAbstractEventDispatcher::instance()->processEvents(QEventLoop::WaitForMoreEvents);
    }
    setDispatcher(nullptr);
    closePort();
}

bool SerialPortInterface::sendPending()
{
    notePortBuffer();
    const QByteArray pending = peekTransmit();
    if (pending.isEmpty())
        return true;
    int taken;
    {
        QMutexLocker locker(&m_lineMutex);
        taken = m_portHoldsBytes ? 0 : writeToLine(pending);
    }
    if (taken < pending.size()) {
        // The port keeps the rest and writes it as the line drains.
        const qint64 written = m_port->write(pending.constData() + taken, pending.size() - taken);
        if (written < 0)
            return false;
        taken += int(written);
        notePortBuffer();
    }
    // Only what was taken leaves the buffer; the rest goes next pass.
    removeTransmitted(taken);
    return true;
}

int SerialPortInterface::writeAtOnce(const QByteArray& bytes)
{
    QMutexLocker locker(&m_lineMutex);
    return m_portHoldsBytes ? 0 : writeToLine(bytes);
}

int SerialPortInterface::writeToLine(const QByteArray& bytes)
{
    if (m_lineDescriptor < 0 || bytes.isEmpty())
        return 0;
    ssize_t written;
    do {
        written = ::write(m_lineDescriptor, bytes.constData(), size_t(bytes.size()));
    } while (written < 0 && errno == EINTR);
    return written > 0 ? int(written) : 0;
}

// Only this thread changes the flag, so it reads it without the lock and
// takes the lock only to change it: the writers are seldom met there.
void SerialPortInterface::notePortBuffer()
{
    const bool holds = m_port->bytesToWrite() > 0;
    if (holds == m_portHoldsBytes)
        return;
    QMutexLocker locker(&m_lineMutex);
    m_portHoldsBytes = holds;
}

bool SerialPortInterface::receiveAvailable()
{
    QByteArray received;
    while (m_port->bytesAvailable() > 0)
        received.append(m_port->readAll());
    if (received.isEmpty())
        return false;
    appendReceived(received);
    return true;
}

void SerialPortInterface::waitForRestOfPacket()
{
    const int awaited = takeAwaitedBytes();
    if (awaited <= 0 || m_settings.baudRate <= 0)
        return;
    // The fewest bits a byte takes on the line (8N1): the bytes cannot all
    // be there sooner.
    constexpr qint64 kMinBitsPerByte = 10;
    const qint64 lineNs = qint64(awaited) * kMinBitsPerByte * 1000000000 / m_settings.baudRate;
    QDeadlineTimer deadline(Qt::PreciseTimer);
    deadline.setPreciseRemainingTime(0, qMin(lineNs, qint64(kPassMs) * 1000000), Qt::PreciseTimer);
    wakeEvent().waitUntil(deadline, [this] { return hasTransmit() || !commsRunning(); });
}

void SerialPortInterface::handlePortError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::PermissionError:
    case QSerialPort::DeviceNotFoundError:
        // An unplugged or closed line: QSerialPort keeps reporting itself
        // open, so the error is what tells the loop the port is gone.
        m_portLost = true;
        break;
    case QSerialPort::WriteError:
        m_writeFailed = true;
        break;
    default:
        break;
    }
    if (m_portLost || m_writeFailed)
        wakeLoop();
}

void SerialPortInterface::closePort()
{
    if (!m_port)
        return;
    {
        QMutexLocker locker(&m_lineMutex);
        m_lineDescriptor = -1;
    }
    if (!m_portLost && m_port->bytesToWrite() > 0)
        m_port->waitForBytesWritten(kDrainMs);
    m_port->close();
    delete m_port;
    m_port = nullptr;
}

void SerialPortInterface::setDispatcher(QAbstractEventDispatcher* dispatcher)
{
    QMutexLocker locker(&m_dispatcherMutex);
    m_dispatcher = dispatcher;
}

void SerialPortInterface::wakeLoop()
{
    DDAbstractInterface::wakeLoop();
    QMutexLocker locker(&m_dispatcherMutex);
    if (m_dispatcher)
        m_dispatcher->wakeUp();
}
