#ifndef TEV_DISCOVERY_SERIALPORTHANDLER_H
#define TEV_DISCOVERY_SERIALPORTHANDLER_H

#include "Communications/commsmessage.h"
#include "Communications/deviceconnection.h"
#include "Discovery/serialportframer.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <deque>

class QThread;
class WakeEvent;

// Owns one serial port on a thread of its own and turns the received bytes
// into a queue of bus messages. The port is created, used and closed only on
// that thread: other threads ask for port operations through the queued
// slots, hand frames over with write() and take messages from the queue.
// The open state and the baud rate are mirrored for readers on other
// threads. The port closes when its thread ends, so the next user can open
// it.
class SerialPortHandler : public QObject
{
    Q_OBJECT
public:
    static constexpr qint32 kDefaultBaud = MODEM_BAUD;
    // How long write() waits for the port's thread to send a frame.
    static constexpr int kTransmitWaitMs = 2000;

    enum OpenState_t { PORT_OPEN_FAILED = -1, PORT_NOT_OPEN = 0, PORT_OPEN = 1 };

    // The creator moves the worker to the thread and starts it.
    SerialPortHandler(const QString& portName, QThread* thread);
    ~SerialPortHandler() override;

    // --- from any thread ---
    // Hands a framed message to the port's thread and waits until it has
    // been sent: 1 when it left, 0 when this write failed (port not open,
    // lost, refused, or the port's thread did not answer in time).
    int write(const QByteArray& frame);
    int openState() const { return m_openState; }
    QThread* portThread() const { return m_portThread; }
    qint32 GetBaud() const { return m_baud; }
    // Counts every finished Open, so a caller can tell its own open apart
    // from an earlier one.
    int openAttempts() const { return m_openAttempts; }
    // Why the last Open failed, as the port says it; empty when it opened.
    // Set before that Open is counted.
    QString openError() const;
    // Woken after each queued message; null for none.
    void setWakeEvent(WakeEvent* wakeEvent);
    void setFrameWindowMs(int windowMs);

    bool hasPacket();
    void lock();
    void unlock();
    // The oldest message, not removed; null when none. The caller holds the
    // queue lock.
    const commsMessage* firstPacket() const;
    void removeFirstPacket();

public slots:
    bool Open(QString PortName);
    void Close();
    void SetBaud(qint32 Baud);

signals:
    void transmitPacket();

private slots:
    void Transmit();
    void rxDataRecieved();
    void handlePortError(QSerialPort::SerialPortError error);
    void closeLostPort();
    void closeOnThreadEnd();

private:
    bool createPort(const QString& portName);
    bool sendFrame(const QByteArray& frame);
    void queueBodies(const QList<QByteArray>& bodies);
    void closePort();
    void wakeWaiter();

    QString m_portName;
    QThread* m_portThread;
    QSerialPort* m_port = nullptr; // lives on the worker's thread only
    SerialPortFramer m_framer;     // used on the worker's thread only
    bool m_portLost = false;
    bool m_writeError = false;

    std::atomic<int> m_openState{PORT_NOT_OPEN};
    std::atomic<qint32> m_baud{kDefaultBaud};
    std::atomic<int> m_openAttempts{0};
    std::atomic<int> m_frameWindowMs{SerialPortFramer::kDefaultWindowMs};
    std::atomic<WakeEvent*> m_wakeEvent{nullptr};

    mutable QMutex m_openErrorMutex;
    QString m_openError;

    // The frame to send and the outcome of each write, matched by number.
    QMutex m_bufferMutex;
    QWaitCondition m_transmitDone;
    QByteArray m_transmitBuffer;
    quint64 m_transmitsAsked = 0;
    quint64 m_transmitsDone = 0;
    bool m_lastTransmitSent = false;

    mutable QMutex m_queueMutex;
    std::deque<commsMessage> m_queue;
};

#endif
