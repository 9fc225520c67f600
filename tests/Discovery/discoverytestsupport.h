#ifndef TEV_TESTS_DISCOVERYTESTSUPPORT_H
#define TEV_TESTS_DISCOVERYTESTSUPPORT_H

#include "Discovery/discoveryworker.h"
#include "Discovery/serialporthandler.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QSerialPort>
#include <QTest>
#include <QThread>

namespace discoverytest {

// A serial-port worker on a thread of its own, driven by hand.
class PortWorker
{
public:
    PortWorker()
        : m_thread(new QThread)
        , m_handler(new SerialPortHandler(QString(), m_thread))
    {
        m_handler->moveToThread(m_thread);
        m_thread->start();
    }
    ~PortWorker()
    {
        end();
        delete m_handler;
        delete m_thread;
    }
    SerialPortHandler* operator->() const { return m_handler; }
    SerialPortHandler* handler() const { return m_handler; }

    bool open(const QString& path, qint32 baud)
    {
        QMetaObject::invokeMethod(m_handler, [this, baud] { m_handler->SetBaud(baud); }, Qt::BlockingQueuedConnection);
        bool opened = false;
        QMetaObject::invokeMethod(m_handler, [this, path] { return m_handler->Open(path); },
                                  Qt::BlockingQueuedConnection, &opened);
        return opened;
    }
    void close()
    {
        QMetaObject::invokeMethod(m_handler, [this] { m_handler->Close(); }, Qt::BlockingQueuedConnection);
    }
    void end()
    {
        m_thread->quit();
        m_thread->wait();
    }
    // The messages queued so far, oldest first; the queue is emptied.
    QList<commsMessage> takeMessages()
    {
        QList<commsMessage> messages;
        while (m_handler->hasPacket()) {
            m_handler->lock();
            messages.append(*m_handler->firstPacket());
            m_handler->unlock();
            m_handler->removeFirstPacket();
        }
        return messages;
    }

private:
    QThread* m_thread;
    SerialPortHandler* m_handler;
};

// Timings that keep the tests short; the devices answer well within them.
inline DiscoveryTimings fastTimings()
{
    DiscoveryTimings timings;
    timings.usbReplyMs = 150;
    timings.rfReplyMs = 300;
    timings.stepTries = 5;
    timings.portSettleMs = 3000;
    timings.rfRunLimitMs = 20000;
    timings.rfPollPauseMs = 10;
    timings.rfAddressPauseMs = 5;
    return timings;
}

// Runs a discovery on its two threads until it reports that it finished,
// then ends the threads. False when it did not finish in time.
template <typename Worker>
bool runToEnd(Worker* worker, int timeoutMs, qint64* elapsedMs = nullptr)
{
    bool finished = false;
    QObject context;
    QObject::connect(worker, &Worker::finished, &context, [&finished] { finished = true; }, Qt::QueuedConnection);
    QElapsedTimer clock;
    clock.start();
    worker->launch();
    const bool inTime = QTest::qWaitFor([&finished] { return finished; }, timeoutMs);
    if (elapsedMs)
        *elapsedMs = clock.elapsed();
    worker->shutDown();
    return inTime;
}

// True when nobody holds the port: another program could open it now.
inline bool portIsFree(const QString& path)
{
    QSerialPort port(path);
    const bool opened = port.open(QIODevice::ReadWrite);
    port.close();
    return opened;
}

} // namespace discoverytest

#endif
