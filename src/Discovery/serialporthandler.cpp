#include "serialporthandler.h"

#include "Communications/tevbuspacket.h"
#include "Helper/wakeevent.h"
#include "Helper/workerthread.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

namespace {
// The most bytes taken from the port in one read.
constexpr qint64 kReadChunk = 1000;
// Messages nobody takes are dropped, oldest first, beyond this many.
constexpr size_t kMaxQueuedMessages = 1000;
} // namespace

SerialPortHandler::SerialPortHandler(const QString& portName, QThread* thread)
    : m_portName(portName)
    , m_portThread(thread)
{
    connect(this, &SerialPortHandler::transmitPacket, this, &SerialPortHandler::Transmit, Qt::QueuedConnection);
    // The port must be closed by its own thread, and before that thread ends:
    // finished() is emitted on the ending thread itself.
    if (thread)
        connect(thread, &QThread::finished, this, &SerialPortHandler::closeOnThreadEnd, Qt::DirectConnection);
    // The worker that sends through the port closes it before it ends.
    WorkerThread::setStopRequestFor(thread, nullptr, WorkerThread::StopAfterOthers);
}

SerialPortHandler::~SerialPortHandler() = default;

// --- from any thread -------------------------------------------------------

int SerialPortHandler::write(const QByteArray& frame)
{
    QMutexLocker locker(&m_bufferMutex);
    m_transmitBuffer = frame;
    const quint64 ticket = ++m_transmitsAsked;
    if (QThread::currentThread() == thread()) {
        locker.unlock();
        Transmit();
        locker.relock();
    } else {
        emit transmitPacket();
    }
    const QDeadlineTimer deadline(kTransmitWaitMs);
    while (m_transmitsDone < ticket) {
        if (!m_transmitDone.wait(&m_bufferMutex, deadline)) {
            // The frame must not leave later as if it belonged to another write.
            m_transmitBuffer.clear();
            return 0;
        }
    }
    return m_transmitsDone == ticket && m_lastTransmitSent ? 1 : 0;
}

QString SerialPortHandler::openError() const
{
    QMutexLocker locker(&m_openErrorMutex);
    return m_openError;
}

void SerialPortHandler::setWakeEvent(WakeEvent* wakeEvent)
{
    m_wakeEvent = wakeEvent;
}

void SerialPortHandler::setFrameWindowMs(int windowMs)
{
    m_frameWindowMs = windowMs;
}

bool SerialPortHandler::hasPacket()
{
    QMutexLocker locker(&m_queueMutex);
    return !m_queue.empty();
}

void SerialPortHandler::lock()
{
    m_queueMutex.lock();
}

void SerialPortHandler::unlock()
{
    m_queueMutex.unlock();
}

const commsMessage* SerialPortHandler::firstPacket() const
{
    return m_queue.empty() ? nullptr : &m_queue.front();
}

void SerialPortHandler::removeFirstPacket()
{
    QMutexLocker locker(&m_queueMutex);
    if (!m_queue.empty())
        m_queue.pop_front();
}

// --- on the port's thread --------------------------------------------------

bool SerialPortHandler::Open(QString PortName)
{
    closePort();
    m_portName = PortName;
    const bool opened = createPort(PortName);
    m_openState = opened ? PORT_OPEN : PORT_OPEN_FAILED;
    ++m_openAttempts;
    return opened;
}

void SerialPortHandler::Close()
{
    if (QThread::currentThread() != thread()) {
        // Only the port's thread may touch the port; once that thread has
        // ended the port is closed already.
        if (thread()->isRunning())
            QMetaObject::invokeMethod(this, &SerialPortHandler::Close, Qt::QueuedConnection);
        return;
    }
    closePort();
}

void SerialPortHandler::SetBaud(qint32 Baud)
{
    if (m_port)
        m_port->setBaudRate(Baud);
    m_baud = Baud;
}

bool SerialPortHandler::createPort(const QString& portName)
{
    auto* port = new QSerialPort(this);
    port->setPortName(portName);
    port->setBaudRate(m_baud);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    const bool opened = port->open(QIODevice::ReadWrite);
    {
        QMutexLocker locker(&m_openErrorMutex);
        m_openError = opened ? QString() : port->errorString();
    }
    if (!opened) {
        qDebug() << __FILE__ << __LINE__ << Q_FUNC_INFO << "cannot open" << portName << port->errorString();
        delete port;
        return false;
    }
    connect(port, &QSerialPort::readyRead, this, &SerialPortHandler::rxDataRecieved);
    connect(port, &QSerialPort::errorOccurred, this, &SerialPortHandler::handlePortError);
    m_port = port;
    m_portLost = false;
    m_framer.abandonFrame();
    return true;
}

void SerialPortHandler::Transmit()
{
    QByteArray frame;
    quint64 ticket = 0;
    {
        QMutexLocker locker(&m_bufferMutex);
        frame.swap(m_transmitBuffer);
        ticket = m_transmitsAsked;
    }
    bool sent = false;
    if (!frame.isEmpty()) {
        // A reply still arriving to an earlier command is of no use now.
        m_framer.abandonFrame();
        sent = sendFrame(frame);
    }
    QMutexLocker locker(&m_bufferMutex);
    if (ticket > m_transmitsDone) {
        m_transmitsDone = ticket;
        m_lastTransmitSent = sent;
    }
    m_transmitDone.wakeAll();
}

bool SerialPortHandler::sendFrame(const QByteArray& frame)
{
    if (!m_port || m_portLost)
        return false;
    // QSerialPort reports a failed write through errorOccurred; flush()
    // hands the bytes to the line now, so that this write's own failure is
    // known before its result is given.
    m_writeError = false;
    if (m_port->write(frame) != frame.size())
        return false;
    if (!m_port->flush())
        return false;
    return !m_writeError && !m_portLost;
}

void SerialPortHandler::rxDataRecieved()
{
    if (!m_port)
        return;
    m_framer.setWindowMs(m_frameWindowMs);
    // readyRead comes once for whatever is waiting, so read until nothing is
    // left.
    while (m_port && m_port->bytesAvailable() > 0) {
        const QByteArray chunk = m_port->read(kReadChunk);
        if (chunk.isEmpty())
            break;
        // An expired frame window drops only the partial frame; the framer
        // then hunts for the next flag itself. Discarding the port's unread
        // input as well would throw away the start of the next reply, which
        // is what usually ends the window.
        queueBodies(m_framer.feed(chunk).bodies);
    }
}

void SerialPortHandler::queueBodies(const QList<QByteArray>& bodies)
{
    for (const QByteArray& body : bodies) {
        std::optional<commsMessage> message = parseCommsMessage(body);
        if (!message)
            continue;
        {
            QMutexLocker locker(&m_queueMutex);
            m_queue.push_back(std::move(*message));
            if (m_queue.size() > kMaxQueuedMessages)
                m_queue.pop_front();
        }
        wakeWaiter();
    }
}

void SerialPortHandler::handlePortError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::ResourceError:
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::PermissionError:
        // An unplugged or closed line: QSerialPort keeps reporting itself
        // open. The port is closed outside its own signal.
        m_portLost = true;
        QMetaObject::invokeMethod(this, &SerialPortHandler::closeLostPort, Qt::QueuedConnection);
        break;
    case QSerialPort::WriteError:
        m_writeError = true;
        break;
    case QSerialPort::ReadError:
        // Also reported for a read that found the data already taken; a line
        // that is really gone reports a resource error.
    default:
        qDebug() << __FILE__ << __LINE__ << Q_FUNC_INFO << m_portName << error;
        break;
    }
}

void SerialPortHandler::closeLostPort()
{
    if (m_portLost)
        closePort();
}

void SerialPortHandler::closeOnThreadEnd()
{
    if (QThread::currentThread() == thread())
        closePort();
}

void SerialPortHandler::closePort()
{
    m_framer.abandonFrame();
    if (m_port) {
        m_port->disconnect(this);
        m_port->close();
        delete m_port;
        m_port = nullptr;
    }
    m_portLost = false;
    m_openState = PORT_NOT_OPEN;
}

void SerialPortHandler::wakeWaiter()
{
    if (WakeEvent* wakeEvent = m_wakeEvent.load())
        wakeEvent->wakeAll();
}
