// The communications worker connects to the simulated weather station (the
// sample station: eleven channels, two conversion objects with rows, three
// schedules, a whitelist and offered channels), which paces its replies at
// 57600 baud, and runs the whole configuration load. Printed: the bytes of
// both directions during the load, the time they need on the line (10 bits a
// byte), the time the load took from its first progress report to its last,
// and their ratio, beside the goal.
//   bench_yrl_load [runs, default 3]
#include "Communications/communicationshandler.h"
#include "Communications/deviceconnection.h"
#include "Communications/familyhandlerregistry.h"
#include "Communications/instrument.h"
#include "Communications/tevcommon.h"
#include "Helper/timercontrolhandler.h"
#include "Instruments/YRL/Comms/chyrl.h"
#include "Instruments/YRL/Comms/yrlcommands.h"
#include "Instruments/YRL/Comms/yrlconfiguration.h"
#include "simeventloop.h"
#include "siminstrument.h"
#include "simyrl.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QThread>

#include <cstdio>

namespace {

constexpr qint32 kBaud = 57600;
constexpr int kBitsPerByte = 10; // 8N1
constexpr double kGoal = 1.10;

struct LineSnapshot
{
    qint64 atNs = 0;
    qint64 toInstrument = 0;
    qint64 fromInstrument = 0;
};

// Taken on the worker's thread as the load reports its first and its last
// progress; read after the connection is up.
struct LoadMeasurement
{
    QMutex mutex;
    QElapsedTimer clock;
    LineSnapshot start;
    LineSnapshot end;
    bool started = false;
    bool done = false;
};

void snapshot(LoadMeasurement* m, const tevsim::SimDevice& sim, LineSnapshot* into)
{
    const LineSnapshot now{m->clock.nsecsElapsed(), sim.bytesReceived(), sim.bytesSent()};
    *into = now;
}

// The weather station's handler, watched: its load's progress marks the
// start and the end of the measurement.
void registerWatchedHandler(tevsim::SimInstrument* sim, LoadMeasurement* m)
{
    FamilyHandlerEntry entry;
    entry.create = [sim, m](c_Instrument* instrument) -> InstrumentHandler* {
        auto* handler = new chYRL(instrument);
        QObject::connect(
            handler, &InstrumentHandler::sig_LoadConfigurationProgressChanged, handler,
            [sim, m](const QString&, double progress) {
                QMutexLocker locker(&m->mutex);
                if (!m->started) {
                    m->started = true;
                    snapshot(m, *sim, &m->start);
                }
                if (progress >= 100.0 && !m->done) {
                    m->done = true;
                    snapshot(m, *sim, &m->end);
                }
            },
            Qt::DirectConnection);
        return handler;
    };
    registerFamilyHandler(DEVICE_TYPE_YRL, entry);
}

tevsim::SimIdentity stationIdentity()
{
    tevsim::SimIdentity identity;
    identity.app.firmware = "R2-4-1";
    identity.app.modelCode = tevsim::SimYrl::kModelCode;
    identity.unitSerial = "YRL00042";
    return identity;
}

struct RunResult
{
    bool ok = false;
    qint64 bytesOut = 0;
    qint64 bytesIn = 0;
    double measuredMs = 0;
};

RunResult runLoad(QCoreApplication& app)
{
    RunResult result;
    tevsim::SimInstrument sim(stationIdentity(), kBaud);
    tevsim::SimYrl station(tevsim::SimYrl::sampleRecord());
    sim.setFamilyPart(&station);
    if (!sim.start()) {
        std::fprintf(stderr, "yrl_load: no pseudo-terminal\n");
        return result;
    }
    registerYrlReplyParsers();
    LoadMeasurement measurement;
    measurement.clock.start();
    registerWatchedHandler(&sim, &measurement);

    DeviceConnection connection;
    connection.connectionKind = CONNECTION_DIRECT_USB;
    connection.deviceClass = DEVICE_CLASS_INSTRUMENT;
    connection.portName = sim.portPath();
    connection.baudRate = kBaud;
    connection.address = sim.identity().com.address;
    c_Instrument instrument;
    instrument.connection = &connection;
    instrument.deviceType = DEVICE_TYPE_YRL;
    // The window makes both records before the worker starts.
    auto* readBack = new YRLConfiguration(&instrument, &instrument);
    auto* edited = new YRLConfiguration(&instrument, &instrument);
    {
        QMutexLocker locker(instrument.dataMutex());
        instrument.configuration = readBack;
        instrument.editedConfiguration = edited;
    }

    TimerControlThread timers;
    QThread thread;
    auto* worker = new CommunicationsHandler(connection.portName, &thread, &instrument, timers.handler());
    bool connected = false;
    bool finished = false;
    QObject::connect(worker, &CommunicationsHandler::sig_ch_connectionStatus, &app,
                     [&](bool up) { connected = connected || up; }, Qt::QueuedConnection);
    QObject::connect(worker, &CommunicationsHandler::finished, &app, [&] { finished = true; }, Qt::QueuedConnection);
    worker->moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, worker, &CommunicationsHandler::runComms);
    thread.start();

    if (tevsim::runEventsUntil([&] { return connected; }, 120000)) {
        QMutexLocker locker(&measurement.mutex);
        result.ok = measurement.done;
        result.bytesOut = measurement.end.toInstrument - measurement.start.toInstrument;
        result.bytesIn = measurement.end.fromInstrument - measurement.start.fromInstrument;
        result.measuredMs = double(measurement.end.atNs - measurement.start.atNs) / 1e6;
    } else {
        std::fprintf(stderr, "yrl_load: the station did not connect\n");
    }
    worker->stopComms();
    tevsim::runEventsUntil([&] { return finished; }, 10000);
    thread.quit();
    thread.wait();
    delete worker;
    unregisterFamilyHandler(DEVICE_TYPE_YRL);
    return result;
}

QString loadAverage()
{
    QFile file("/proc/loadavg");
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(' ', 0, 2);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 3;
    std::printf("yrl_load: full weather-station load at %d baud, %d run(s); load average before: %s\n", kBaud, runs,
                qPrintable(loadAverage()));
    double best = 0;
    for (int run = 0; run < runs; ++run) {
        const RunResult r = runLoad(app);
        if (!r.ok) {
            std::fprintf(stderr, "yrl_load: the load did not complete\n");
            return 1;
        }
        const double boundMs = double(r.bytesOut + r.bytesIn) * kBitsPerByte * 1000.0 / kBaud;
        const double ratio = r.measuredMs / boundMs;
        best = run == 0 ? ratio : qMin(best, ratio);
        std::printf("  run %d: %lld bytes out, %lld bytes in; wire-time bound %.1f ms, measured %.1f ms, "
                    "ratio %.3f (goal <= %.2f)\n",
                    run + 1, static_cast<long long>(r.bytesOut), static_cast<long long>(r.bytesIn), boundMs,
                    r.measuredMs, ratio, kGoal);
    }
    std::printf("  best ratio %.3f (goal <= %.2f): %s; load average after: %s\n", best, kGoal,
                best <= kGoal ? "met" : "missed", qPrintable(loadAverage()));
    return 0;
}
