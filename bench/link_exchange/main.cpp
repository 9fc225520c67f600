// The communications worker runs a fixed script of request/reply exchanges
// with the simulated instrument, which models a 57600 baud line in both
// directions: it answers as soon as the request would have crossed the line,
// and sends its reply at the line's pace. Printed: the time the bytes of both
// directions need on the line (10 bits a byte), the time the script took, and
// their ratio. A wait that a decoded frame does not end at once shows up as a
// ratio well above 1; the goal is a ratio of at most 1.10. Exit status: 1
// when the script did not run or an exchange went unanswered, 2 when the
// goal is missed, 0 otherwise.
//   bench_link_exchange [exchanges, default 240]
#include "Communications/communicationshandler.h"
#include "Communications/deviceconnection.h"
#include "Communications/familyhandlerregistry.h"
#include "Communications/instrument.h"
#include "Communications/instrumenthandler.h"
#include "Communications/requestobject.h"
#include "Communications/tevcommon.h"
#include "Helper/timercontrolhandler.h"
#include "simeventloop.h"
#include "siminstrument.h"
#include "verdict.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kBenchDeviceType = 7; // no family of its own
constexpr qint32 kBaud = 57600;
constexpr int kBitsPerByte = 10;    // 8N1
constexpr double kRatioGoal = 1.10;  // measured time over the wire-time lower bound

using Builder = void (*)(QByteArray*, QByteArray*, QByteArray*);

struct ScriptEntry
{
    Builder build;
    unsigned packetType;
};

// Read commands of the common set, to both processors, answered with
// payloads of different lengths.
const ScriptEntry kScript[] = {
    {mTevCommon_BuildALCommand, 2}, {mTevCommon_BuildSFCommand, 2}, {mTevCommon_BuildASCommand, 2},
    {mTevCommon_BuildAQCommand, 2}, {mTevCommon_BuildAWCommand, 1}, {mTevCommon_BuildAYCommand, 1},
    {mTevCommon_BuildAHCommand, 2}, {mTevCommon_BuildSDCommand, 2}, {mTevCommon_BuildAOCommand, 2},
    {mTevCommon_BuildABCommand, 1},
};

struct LineSnapshot
{
    qint64 atNs = 0;
    qint64 toInstrument = 0;
    qint64 fromInstrument = 0;
};

// What the script measured; written by the worker's thread, read after the
// request has been reported.
struct Measurement
{
    QMutex mutex;
    LineSnapshot start;
    LineSnapshot end;
    int answered = 0;
    int exchanges = 0;
};

// Serves one request by running the script, and measures it from before the
// first command to after the last reply.
class ScriptHandler : public InstrumentHandler
{
public:
    ScriptHandler(c_Instrument* instrument, tevsim::SimDevice* sim, Measurement* measurement, int exchanges)
        : InstrumentHandler(instrument), m_sim(sim), m_measurement(measurement), m_exchanges(exchanges)
    {
        m_servedRequestType = REQUEST_TYPE_FAMILY;
        m_clock.start();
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

    int handleRequest(int replyStatus, int, QByteArray* code, QByteArray* payload, QByteArray* address,
                      QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs, int* acceptWrongReply,
                      int* retries) override
    {
        if (m_requestStep.current == 0)
            snapshot(&m_measurement->start);
        else if (replyStatus == REPLY_RECEIVED)
            ++m_answered;
        if (m_requestStep.current >= m_exchanges) {
            snapshot(&m_measurement->end);
            QMutexLocker locker(&m_measurement->mutex);
            m_measurement->answered = m_answered;
            m_measurement->exchanges = m_exchanges;
            return STEP_FINISHED;
        }
        const ScriptEntry& entry = kScript[m_requestStep.current % int(std::size(kScript))];
        entry.build(code, payload, expectedReply);
        *address = QByteArray(4, '\0');
        *packetType = entry.packetType;
        *timeoutMs = -1;
        *acceptWrongReply = 0;
        *retries = -1;
        ++m_requestStep.current;
        return STEP_SEND;
    }

private:
    void snapshot(LineSnapshot* into)
    {
        const LineSnapshot now{m_clock.nsecsElapsed(), m_sim->bytesReceived(), m_sim->bytesSent()};
        QMutexLocker locker(&m_measurement->mutex);
        *into = now;
    }

    tevsim::SimDevice* m_sim;
    Measurement* m_measurement;
    int m_exchanges;
    int m_answered = 0;
    QElapsedTimer m_clock;
};

void printFigures(const Measurement& m, benchsupport::Verdict& verdict)
{
    const qint64 bytes = (m.end.toInstrument - m.start.toInstrument) + (m.end.fromInstrument - m.start.fromInstrument);
    const double lowerBoundMs = double(bytes) * kBitsPerByte * 1000.0 / kBaud;
    const double pacedMs = double(m.end.fromInstrument - m.start.fromInstrument) * kBitsPerByte * 1000.0 / kBaud;
    const double measuredMs = double(m.end.atNs - m.start.atNs) / 1e6;
    std::printf("link_exchange: %d exchanges at %d baud, %d answered\n", m.exchanges, kBaud, m.answered);
    std::printf("  bytes to the instrument:   %lld\n", static_cast<long long>(m.end.toInstrument - m.start.toInstrument));
    std::printf("  bytes from the instrument: %lld\n",
                static_cast<long long>(m.end.fromInstrument - m.start.fromInstrument));
    std::printf("  wire-time lower bound:     %.1f ms\n", lowerBoundMs);
    std::printf("  measured:                  %.1f ms\n", measuredMs);
    const double ratio = measuredMs / lowerBoundMs;
    std::printf("  measured / lower bound:    %.3f (goal <= %.2f: %s)\n", ratio, kRatioGoal,
                verdict.judge("measured time within 1.10 x the wire-time lower bound", ratio <= kRatioGoal));
    // Only the instrument's bytes are paced on a pseudo-terminal; the other
    // direction arrives at once.
    std::printf("  instrument's paced bytes:  %.1f ms (measured / paced %.3f)\n", pacedMs, measuredMs / pacedMs);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int exchanges = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 240;

    tevsim::SimInstrument sim;
    if (!sim.start())
        benchsupport::endForDifferentWork("link_exchange: no pseudo-terminal");
    Measurement measurement;
    FamilyHandlerEntry family;
    family.create = [&sim, &measurement, exchanges](c_Instrument* instrument) {
        return new ScriptHandler(instrument, &sim, &measurement, exchanges);
    };
    registerFamilyHandler(kBenchDeviceType, family);

    DeviceConnection connection;
    connection.connectionKind = CONNECTION_DIRECT_USB;
    connection.deviceClass = DEVICE_CLASS_INSTRUMENT;
    connection.portName = sim.portPath();
    connection.baudRate = kBaud;
    connection.address = sim.identity().com.address;
    c_Instrument instrument;
    instrument.connection = &connection;
    instrument.deviceType = kBenchDeviceType;

    TimerControlThread timers;
    QThread thread;
    auto* worker = new CommunicationsHandler(connection.portName, &thread, &instrument, timers.handler());
    bool connected = false;
    bool handled = false;
    bool completed = false;
    bool finished = false;
    QObject::connect(worker, &CommunicationsHandler::sig_ch_connectionStatus, &app,
                     [&](bool up) { connected = connected || up; }, Qt::QueuedConnection);
    QObject::connect(worker, &CommunicationsHandler::requestHandled, &app,
                     [&](int, int, bool ok, int, QString) { handled = true; completed = ok; }, Qt::QueuedConnection);
    QObject::connect(worker, &CommunicationsHandler::finished, &app, [&] { finished = true; }, Qt::QueuedConnection);
    worker->moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, worker, &CommunicationsHandler::runComms);
    thread.start();

    benchsupport::Verdict verdict;
    if (verdict.check(tevsim::runEventsUntil([&] { return connected; }, 10000), "the instrument did not connect")) {
        instrument.addRequest(REQUEST_TYPE_FAMILY, 1, 0, false);
        const bool ran = tevsim::runEventsUntil([&] { return handled; }, 120000) && completed;
        if (verdict.check(ran, "the script did not complete")
            && verdict.check(measurement.answered == measurement.exchanges,
                             QByteArray::number(measurement.exchanges - measurement.answered)
                                 + " exchanges went unanswered"))
            printFigures(measurement, verdict);
    }
    worker->stopComms();
    tevsim::runEventsUntil([&] { return finished; }, 10000);
    thread.quit();
    thread.wait();
    delete worker;
    unregisterFamilyHandler(kBenchDeviceType);
    return verdict.finish();
}
