#ifndef TEV_TESTS_WORKERRIG_H
#define TEV_TESTS_WORKERRIG_H

// A communications worker on its own thread, talking through the real serial
// transport to a simulated instrument on a pseudo-terminal, as an instrument
// window sets it up. The window's side (this thread) receives the worker's
// signals queued, as the window does.

#include "Communications/communicationshandler.h"
#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/instrumenthandler.h"
#include "Communications/requestobject.h"
#include "Communications/unfinishedwrite.h"
#include "Helper/timercontrolhandler.h"
#include "siminstrument.h"
#include "testsupport.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

namespace workertest {

struct HandledRequest
{
    int type = -1;
    int request = -1;
    bool completed = false;
    int signal = -1;
    QString message;
};

// Records the worker's signals in the thread that owns it.
class WorkerWatcher : public QObject
{
    Q_OBJECT
public:
    QList<bool> connectionStatus;
    QList<HandledRequest> handled;
    QList<QPair<QString, double>> loadProgress;
    QList<double> fileProgress;
    QList<int> requestProgress;
    QStringList requestLines; // the texts of the request progress, empty ones left out
    int generalUpdates = 0;
    int continuousUpdates = 0;
    int finished = 0;

    void watch(CommunicationsHandler* worker)
    {
        const auto queued = Qt::QueuedConnection;
        connect(worker, &CommunicationsHandler::sig_ch_connectionStatus, this,
                [this](bool up) { connectionStatus << up; }, queued);
        connect(worker, &CommunicationsHandler::requestHandled, this,
                [this](int type, int request, bool completed, int signal, QString message) {
                    handled << HandledRequest{type, request, completed, signal, message};
                }, queued);
        connect(worker, &CommunicationsHandler::sig_ch_LoadConfigurationProgressChanged, this,
                [this](QString message, double progress) { loadProgress << qMakePair(message, progress); }, queued);
        connect(worker, &CommunicationsHandler::sig_ch_fileDownloadProgressChanged, this,
                [this](double progress) { fileProgress << progress; }, queued);
        connect(worker, &CommunicationsHandler::sig_requestProgressChanged, this,
                [this](int request, QString message, double) {
                    requestProgress << request;
                    if (!message.isEmpty())
                        requestLines << message;
                }, queued);
        connect(worker, &CommunicationsHandler::tevInstrumentGeneralValuesUpdated, this,
                [this] { ++generalUpdates; }, queued);
        connect(worker, &CommunicationsHandler::deviceContinuousValuesUpdated, this,
                [this] { ++continuousUpdates; }, queued);
        connect(worker, &CommunicationsHandler::finished, this, [this] { ++finished; }, queued);
    }
};

// Milliseconds stretched for slow (sanitizer) runs.
inline int scaled(int ms)
{
    return ms * testsupport::timeScale();
}

// Timings short enough for a fast suite.
inline CommsTiming fastTiming(int timeoutMs = 150, int retries = 3)
{
    CommsTiming timing;
    timing.defaultTimeoutMs = scaled(timeoutMs);
    timing.defaultRetries = retries;
    timing.portOpenLimitMs = scaled(3000);
    return timing;
}

// Timings for exchanges that are answered: a reply that is only late on a
// busy machine must not count as lost. Tests of silence or wrong replies
// keep the short ones, which they wait out.
inline CommsTiming answeredTiming()
{
    return fastTiming(2000);
}

class WorkerRig
{
public:
    // One tick of the request countdown; 5 ticks make the worker's 5 s.
    static constexpr int kTickMs = 20;

    std::unique_ptr<tevsim::SimInstrument> simulator;
    tevsim::SimInstrument& sim;
    DeviceConnection connection;
    c_Instrument instrument;
    TimerControlThread timers{nullptr, kTickMs};
    QThread thread;
    CommunicationsHandler* worker = nullptr;
    WorkerWatcher watcher;

    explicit WorkerRig(std::unique_ptr<tevsim::SimInstrument> device = std::make_unique<tevsim::SimInstrument>())
        : simulator(std::move(device)), sim(*simulator)
    {
        sim.start();
    }

    ~WorkerRig() { stop(); }

    // Starts the worker the way the instrument window does. A connection
    // record the test has not filled in is a direct USB one. With
    // stopFirst the worker is told to stop before its thread starts.
    void start(int deviceType = DEVICE_TYPE_UNKNOWN, const CommsTiming& timing = fastTiming(),
               const QString& port = QString(), bool stopFirst = false)
    {
        if (connection.connectionKind == CONNECTION_NONE) {
            connection.connectionKind = CONNECTION_DIRECT_USB;
            connection.baudRate = tevsim::SimInstrument::kDirectBaud;
            connection.address = sim.identity().com.address;
        }
        connection.deviceClass = DEVICE_CLASS_INSTRUMENT;
        connection.portName = port.isEmpty() ? sim.portPath() : port;
        instrument.connection = &connection;
        instrument.deviceType = deviceType;
        worker = new CommunicationsHandler(connection.portName, &thread, &instrument, timers.handler());
        worker->setTiming(timing);
        watcher.watch(worker);
        worker->moveToThread(&thread);
        QObject::connect(&thread, &QThread::started, worker, &CommunicationsHandler::runComms);
        if (stopFirst)
            worker->stopComms();
        thread.start(QThread::InheritPriority);
    }

    // The waits end as soon as what they wait for happens; their limits only
    // matter on a busy machine, where a handshake can take many seconds.
    bool waitConnected(int timeoutMs = 20000)
    {
        return QTest::qWaitFor([this] { return watcher.connectionStatus.contains(true); }, scaled(timeoutMs));
    }

    bool waitHandled(int count, int timeoutMs = 20000)
    {
        return QTest::qWaitFor([this, count] { return watcher.handled.size() >= count; }, scaled(timeoutMs));
    }

    bool waitFinished(int timeoutMs = 5000)
    {
        return QTest::qWaitFor([this] { return watcher.finished > 0; }, scaled(timeoutMs));
    }

    // Queues a request and waits for its end; true when the worker reported
    // exactly this request completed.
    bool runRequest(int type, int request, int signal, int timeoutMs = 8000)
    {
        const int before = watcher.handled.size();
        instrument.addRequest(type, request, signal, false);
        if (!waitHandled(before + 1, timeoutMs))
            return false;
        const HandledRequest& handled = watcher.handled.at(before);
        return handled.type == type && handled.request == request && handled.completed;
    }

    // The codes of the frames the simulated device received from the index
    // of its received list on.
    QStringList receivedCodesSince(int index) const
    {
        QStringList codes;
        const QList<tevsim::SimReceived> received = sim.received();
        for (int i = index; i < received.size(); ++i)
            codes << QString::fromLatin1(received.at(i).frame.code);
        return codes;
    }

    // Stops the loop, waits for the worker's finished() and ends the thread,
    // as closing the window does.
    void stop()
    {
        if (!worker)
            return;
        worker->stopComms();
        waitFinished(10000);
        thread.quit();
        thread.wait();
        delete worker;
        worker = nullptr;
    }

    QStringList logLines()
    {
        ApplicationMessageHandler* log = instrument.communicationsLog();
        QStringList lines;
        log->lock();
        for (int i = 0; i < log->messageCount(); ++i)
            lines << log->messageAt(i)->text;
        log->unlock();
        return lines;
    }

    // Log lines that end with the text (lines carry a date prefix).
    int logCount(const QString& text)
    {
        int count = 0;
        for (const QString& line : logLines()) {
            if (line.endsWith(": " + text))
                ++count;
        }
        return count;
    }

    int logCountStartingWith(const QString& text)
    {
        int count = 0;
        for (const QString& line : logLines()) {
            if (line.contains(": " + text))
                ++count;
        }
        return count;
    }

    QString port() const { return connection.portName; }
};

// A settings write of the family (a request of request type 3) cut short,
// then written to its end: the device falls silent at the write's command
// cutAt and the worker is stopped, as when its window is closed anyway; the
// device answers again and the worker starts again, as the next connection,
// to write it once more.
// Empty when the device's last write is kept unfinished after the cut and
// no longer after the second write; otherwise what was found.
inline QString cutWriteProblem(WorkerRig& rig, int deviceType, int request, const QByteArray& cutAt,
                               const CommsTiming& timing = answeredTiming())
{
    const QString serial = QString::fromLatin1(rig.sim.identity().unitSerial);
    QFile::remove(deviceFilePath(serial, QStringLiteral(".unfinished")));
    rig.start(deviceType, timing);
    if (!rig.waitConnected())
        return QStringLiteral("the worker did not connect");
    tevsim::SimInstrument& sim = rig.sim;
    sim.onFrame(cutAt, [&sim] { sim.setSilent(true); });
    const int before = rig.sim.receivedCount();
    rig.instrument.addRequest(REQUEST_TYPE_FAMILY, request, REQUEST_SIGNAL_CONFIGURATION_PAGES, false);
    if (!QTest::qWaitFor([&] { return rig.receivedCodesSince(before).contains(QString::fromLatin1(cutAt)); },
                         scaled(10000)))
        return QStringLiteral("the write never reached ") + QString::fromLatin1(cutAt);
    rig.stop();
    if (rig.watcher.handled.isEmpty() || rig.watcher.handled.last().completed)
        return QStringLiteral("the write was not cut short");
    if (!lastWriteUnfinished(serial))
        return QStringLiteral("the write cut short was not kept");
    rig.sim.setSilent(false);
    rig.start(deviceType, timing);
    if (!rig.runRequest(REQUEST_TYPE_FAMILY, request, REQUEST_SIGNAL_CONFIGURATION_PAGES))
        return QStringLiteral("the write did not complete");
    if (lastWriteUnfinished(serial))
        return QStringLiteral("the write cut short was still kept once one had completed");
    return QString();
}

// A family handler that plays a fixed script of commands for a request of
// its served type and records the reply status each command ended with.
struct ScriptedCommand
{
    QByteArray code;
    QByteArray expectedReply;
    unsigned packetType = 2;
    int timeoutMs = -1;
    int retries = -1;
    int acceptWrongReply = 0;
};

class ScriptedHandler : public InstrumentHandler
{
    Q_OBJECT
public:
    ScriptedHandler(c_Instrument* instrument, int servedType, QList<ScriptedCommand> script)
        : InstrumentHandler(instrument), m_script(std::move(script))
    {
        m_servedRequestType = servedType;
    }

    QList<int> statuses() const
    {
        QMutexLocker locker(&m_mutex);
        return m_statuses;
    }

    int loadConfiguration(int, QByteArray*, QByteArray*, QByteArray*, QByteArray*, unsigned int*, int*, int*,
                          int*) override
    {
        return STEP_FINISHED;
    }

    int runContinuous(int, QByteArray*, QByteArray*, QByteArray*, QByteArray*, unsigned int*, int*, int*,
                      int*) override
    {
        return STEP_FINISHED;
    }

    int handleRequest(int replyStatus, int request, QByteArray* code, QByteArray* payload, QByteArray* address,
                      QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs, int* acceptWrongReply,
                      int* retries) override
    {
        if (m_requestStep.current > 0)
            record(replyStatus);
        if (m_requestStep.current >= m_script.size()) {
            const bool allReceived = !statuses().isEmpty() && !statuses().contains(REPLY_NONE)
                && !statuses().contains(REPLY_WRONG_ACCEPTED);
            m_requestStep.current = 0;
            return allReceived ? STEP_FINISHED : STEP_FAILED;
        }
        emit sig_HandleRequestProgressChanged(request, QString(), m_requestStep.current);
        const ScriptedCommand& command = m_script.at(m_requestStep.current++);
        *code = command.code;
        *payload = QByteArray();
        *address = QByteArray(4, '\0');
        *expectedReply = command.expectedReply;
        *packetType = command.packetType;
        *timeoutMs = command.timeoutMs;
        *acceptWrongReply = command.acceptWrongReply;
        *retries = command.retries;
        return STEP_SEND;
    }

    void reset() override { resetSteps(); }

private:
    void record(int status)
    {
        QMutexLocker locker(&m_mutex);
        m_statuses << status;
    }

    QList<ScriptedCommand> m_script;
    mutable QMutex m_mutex;
    QList<int> m_statuses;
};

} // namespace workertest

#endif
