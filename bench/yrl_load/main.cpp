// The communications worker connects to the simulated weather station (the
// sample station: eleven channels, two conversion objects with rows, three
// schedules, a whitelist and offered channels), which paces its replies at
// 57600 baud, and runs the whole configuration load. Printed: the bytes of
// both directions during the load, the time they need on the line (10 bits a
// byte), the time the load took from its first progress report to its last,
// and their ratio; the verdict judges the median ratio of the runs against
// the goal. Each run's loaded record is checked against the station's: every
// configured channel, the settings, schedules, whitelist, offered channels
// and conversion objects. Exit status: 1 when a load failed or its record
// differs, 2 when the goal is missed, 0 otherwise.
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
#include "Instruments/YRL/Comms/yrldeviceiddefinitions.h"
#include "Communications/conversionobject.h"
#include "Communications/instrumentchannel.h"
#include "benchsupport.h"
#include "verdict.h"
#include "simeventloop.h"
#include "siminstrument.h"
#include "simyrl.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>

#include <cstdio>

namespace {

constexpr qint32 kBaud = 57600;
// At 8N1 every byte costs a start bit, eight data bits and a stop bit, so 57600 baud carries 5760
// bytes a second; 1000 bytes need about 173.6 ms on the line.
constexpr int kBitsPerByte = 10; // 8N1
// The measured load may take at most 10% longer than the bytes need on the line at kBaud.
constexpr double kGoal = 1.10;

// A moment on the measurement clock together with the simulated station's byte counters:
// toInstrument is what the station received and fromInstrument is what it sent.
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
    // Guards the flags and both snapshots, because they are written on the worker's thread and
    // read on the main thread.
    QMutex mutex;
    // Started in runLoad before the handler is registered, so atNs values from one run share a
    // base and their difference is the elapsed time.
    QElapsedTimer clock;
    LineSnapshot start;
    LineSnapshot end;
    // Each flag is set once, so the start snapshot comes from the first progress report and the
    // end snapshot from the first report at 100 or more.
    bool started = false;
    bool done = false;
};

// The caller holds m->mutex; the byte counts are read at the same moment as the clock.
void snapshot(LoadMeasurement* m, const tevsim::SimDevice& sim, LineSnapshot* into)
{
    const LineSnapshot now{m->clock.nsecsElapsed(), sim.bytesReceived(), sim.bytesSent()};
    *into = now;
}

// The weather station's handler, watched: its load's progress marks the
// start and the end of the measurement.
void registerWatchedHandler(tevsim::SimInstrument* sim, LoadMeasurement* m)
{
    // Each instrument of the family gets a fresh chYRL with the watcher attached, bound to this
    // run's simulator and measurement.
    FamilyHandlerEntry entry;
    entry.create = [sim, m](c_Instrument* instrument) -> InstrumentHandler* {
        auto* handler = new chYRL(instrument);
        // A direct connection runs the lambda on the emitting thread, so the snapshot is taken as
        // the report is made rather than when the main loop gets to it.
        QObject::connect(
            handler, &InstrumentHandler::sig_LoadConfigurationProgressChanged, handler,
            [sim, m](const QString&, double progress) {
                QMutexLocker locker(&m->mutex);
                if (!m->started) {
                    m->started = true;
                    snapshot(m, *sim, &m->start);
                }
                // A single report at 100 both starts and ends the measurement, which then covers
                // zero bytes and zero time.
                if (progress >= 100.0 && !m->done) {
                    m->done = true;
                    snapshot(m, *sim, &m->end);
                }
            },
            Qt::DirectConnection);
        return handler;
    };
    // runLoad unregisters this entry before it returns, because the captured simulator and
    // measurement are its locals.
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

// Returns a short label for the first group of fields that differs; an empty result means the
// channel matches.
QByteArray channelDifference(const InstrumentChannel& c, const tevsim::SimYrlChannel& e)
{
    const bool layout = c.deviceID == e.deviceId && c.type == e.type && c.subType == e.subType
                        && c.phyChan == e.physicalChannel && c.deviceChan == e.deviceChannel
                        && c.resultNumber == e.resultNumber && c.powerSupply == e.powerSupply
                        && c.lookupTable == e.lookupTable;
    if (!layout)
        return "layout";
    // An unconfigured channel is compared by its layout alone; its name, factors and alarms are
    // not checked.
    if (c.type == CHANNEL_TYPE_NONE)
        return QByteArray();
    if (c.name != QString::fromLatin1(e.name) || c.unit != QString::fromLatin1(e.unit))
        return "name or unit";
    // The factors and the alarm thresholds are compared as exact floats, in order and without
    // tolerance.
    const std::array<float, 4> factors{{c.factor1, c.factor2, c.factor3, c.factor4}};
    const std::array<float, 4> alarms{
        {c.alarmHiThresholdHi, c.alarmHiThresholdLo, c.alarmLoThresholdHi, c.alarmLoThresholdLo}};
    if (factors != e.factors || c.measurementIntervalType != e.intervalType || c.measurementInterval != e.interval)
        return "factors or interval";
    if (c.alarmEnabled != e.alarmEnabled || alarms != e.alarms)
        return "alarms";
    return QByteArray();
}

// The load reads channels up to the first free slot.
QByteArray channelsDifference(const QList<InstrumentChannel*>& channels, const tevsim::SimYrlRecord& station)
{
    // Walks the station's channels and stops after the first free slot, which is itself compared
    // by layout; a record shorter than that is reported by its count.
    for (size_t i = 0; i < station.channels.size(); ++i) {
        if (int(i) >= channels.size())
            return QByteArray::number(channels.size()) + " channels in the record";
        const QByteArray difference = channelDifference(*channels.at(int(i)), station.channels[i]);
        if (!difference.isEmpty())
            return "channel " + QByteArray::number(int(i)) + ": " + difference;
        if (station.channels[i].type == CHANNEL_TYPE_NONE)
            break;
    }
    return QByteArray();
}

QByteArray settingsDifference(const YRLConfiguration& r, const tevsim::SimYrlRecord& e)
{
    // Each group is packed into a std::array so that one comparison checks it against the
    // station's array of the same length and order.
    const std::array<float, 5> power{{r.psMain, r.psSecondary, r.psExtra1, r.psExtra2, r.psExtra3}};
    const std::array<float, 7> factors{{r.mw, r.cp, r.rs, r.kc, r.z, r.hc, r.ze}};
    const std::array<quint8, 5> inbuilt{
        {r.rhChannel, r.tempChannel, r.windspeedChannel, r.solarradiationChannel, r.bpChannel}};
    const std::array<float, 5> inbuiltValues{{r.rhVal, r.tempVal, r.windspeedVal, r.solarradiationVal, r.bpVal}};
    if (power != e.power || r.alwaysOn != e.alwaysOn)
        return "power";
    if (factors != e.factors || inbuilt != e.inbuiltChannels || inbuiltValues != e.inbuiltValues)
        return "evapotranspiration factors or inputs";
    if (r.alarmReceiver != e.alarmReceiver || r.refreshTime != e.refreshTime)
        return "alarm receiver or refresh time";
    if (r.sdi12Option1 != e.sdi12Option1 || r.sdi12Option2 != e.sdi12Option2)
        return "SDI-12 options";
    // Every schedule of the station is compared entry by entry, and the first one that differs is
    // named by its index.
    for (size_t s = 0; s < e.schedules.size(); ++s) {
        for (size_t i = 0; i < e.schedules[s].size(); ++i) {
            if (r.customSchedules[s].entry(int(i)) != e.schedules[s][i])
                return "schedule " + QByteArray::number(int(s));
        }
    }
    return QByteArray();
}

// Whitelisted ids the device-ID table does not know are dropped as they are
// read; every other one is kept in order.
QByteArray listsDifference(const YRLConfiguration& r, const tevsim::SimYrlRecord& e)
{
    // Builds the expected whitelist from the station's ids: unknown ids are dropped and a repeat
    // keeps only its first place. For example, {5, 99, 5} with 99 unknown gives {5}.
    QList<quint16> whitelist;
    for (quint16 id : e.whitelist) {
        if (r.deviceDefinitions->indexOfDevice(id) >= 0 && !whitelist.contains(id))
            whitelist << id;
    }
    // An empty expected list also counts as a difference, so the station must whitelist at least
    // one known id.
    if (r.whitelist != whitelist || whitelist.isEmpty())
        return "whitelist";
    if (r.availableChannelCount != e.available.size())
        return "offered channel count";
    for (int i = 0; i < e.available.size(); ++i) {
        // QList::value gives null past the end, and the null check reports that position.
        const InstrumentChannel* c = r.availableChannels.value(i);
        const tevsim::SimYrlAvailableChannel& a = e.available.at(i);
        if (!c || c->deviceID != a.deviceId || c->type != a.type || c->phyChan != a.physicalChannel
            || c->deviceChan != a.deviceChannel)
            return "offered channel " + QByteArray::number(i);
    }
    return QByteArray();
}

QByteArray conversionsDifference(const YRLConfiguration& r, const tevsim::SimYrlRecord& e)
{
    for (auto it = e.conversions.cbegin(); it != e.conversions.cend(); ++it) {
        // The object is looked up by the station's key, and a null result is reported as a
        // difference for that key.
        const ConversionObject* object = r.conversionObjectAt(r.findConversionObject(it.key()));
        const QByteArray where = "conversion object " + QByteArray::number(it.key());
        // A table is counted by its points and any other kind by its instructions; this count must
        // equal itemCount().
        const int items = it->kind == CONVERSION_TABLE ? it->points.size() : it->instructions.size();
        if (!object || object->kind != it->kind || object->itemCount() != items)
            return where;
        for (int i = 0; i < items; ++i) {
            // Table points must match the input and output floats exactly; script objects compare
            // their instructions one by one.
            const bool same = object->isTable() ? object->tablePointAt(i)->input == it->points.at(i).first
                                                      && object->tablePointAt(i)->output == it->points.at(i).second
                                                : *object->scriptInstructionAt(i) == it->instructions.at(i);
            if (!same)
                return where + ", item " + QByteArray::number(i);
        }
    }
    return QByteArray();
}

// The first way the loaded record differs from the station's; empty when it
// holds what the station does. The caller holds the data lock.
QByteArray recordDifference(const c_Instrument& instrument, const tevsim::SimYrlRecord& station)
{
    // All four checks run before the loop, and the first non-empty label is returned, in the order
    // channels, settings, lists, conversions.
    const auto* r = instrument.configurationAs<YRLConfiguration>();
    for (const QByteArray& difference : {channelsDifference(instrument.channels, station), settingsDifference(*r, station),
                                         listsDifference(*r, station), conversionsDifference(*r, station)}) {
        if (!difference.isEmpty())
            return difference;
    }
    return QByteArray();
}

struct RunResult
{
    // True only when the load reported progress of 100 or more by the time the connection was up.
    bool ok = false;
    qint64 bytesOut = 0;
    qint64 bytesIn = 0;
    double measuredMs = 0;
    QByteArray recordDifference;
};

RunResult runLoad(QCoreApplication& app)
{
    RunResult result;
    // The simulator paces its replies at kBaud; start() fails when no pseudo-terminal can be
    // opened, and the run then returns with ok false.
    tevsim::SimInstrument sim(stationIdentity(), kBaud);
    tevsim::SimYrl station(tevsim::SimYrl::sampleRecord());
    sim.setFamilyPart(&station);
    if (!sim.start()) {
        std::fprintf(stderr, "yrl_load: no pseudo-terminal\n");
        return result;
    }
    // Reply parsers and the watched handler are both registered before the worker thread starts.
    registerYrlReplyParsers();
    LoadMeasurement measurement;
    measurement.clock.start();
    registerWatchedHandler(&sim, &measurement);

    DeviceConnection connection;
    connection.connectionKind = CONNECTION_DIRECT_USB;
    connection.deviceClass = DEVICE_CLASS_INSTRUMENT;
    // The worker reaches the station through the simulator's pseudo-terminal path and address.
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
    // The worker is created on the main thread and moved to its own thread before the thread
    // starts, so runComms runs there.
    auto* worker = new CommunicationsHandler(connection.portName, &thread, &instrument, timers.handler());
    bool connected = false;
    bool finished = false;
    // Both lambdas are queued to the application object, so the flags change only while the main
    // thread processes events inside runEventsUntil.
    QObject::connect(worker, &CommunicationsHandler::sig_ch_connectionStatus, &app,
                     [&](bool up) { connected = connected || up; }, Qt::QueuedConnection);
    QObject::connect(worker, &CommunicationsHandler::finished, &app, [&] { finished = true; }, Qt::QueuedConnection);
    worker->moveToThread(&thread);
    QObject::connect(&thread, &QThread::started, worker, &CommunicationsHandler::runComms);
    thread.start();

    // Waits up to 120 s for a connection status that reports up; the measurement is read at that
    // moment, and a load still running leaves done false.
    if (tevsim::runEventsUntil([&] { return connected; }, 120000)) {
        QMutexLocker locker(&measurement.mutex);
        result.ok = measurement.done;
        // Byte and time figures cover only the span from the first progress report to the last.
        result.bytesOut = measurement.end.toInstrument - measurement.start.toInstrument;
        result.bytesIn = measurement.end.fromInstrument - measurement.start.fromInstrument;
        result.measuredMs = double(measurement.end.atNs - measurement.start.atNs) / 1e6;
        // Taken after the measurement lock; recordDifference expects the data lock to be held.
        QMutexLocker dataLocker(instrument.dataMutex());
        result.recordDifference = recordDifference(instrument, station.record());
    } else {
        std::fprintf(stderr, "yrl_load: the station did not connect\n");
    }
    // The stop request is followed by a wait of up to 10 s for finished; the thread is quit and
    // joined before the worker is deleted.
    worker->stopComms();
    tevsim::runEventsUntil([&] { return finished; }, 10000);
    thread.quit();
    thread.wait();
    delete worker;
    // Removed so that the next run registers a handler bound to its own simulator and measurement.
    unregisterFamilyHandler(DEVICE_TYPE_YRL);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A non-numeric argument converts to 0 and is raised to 1 run.
    const int runs = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 3;
    std::printf("yrl_load: full weather-station load at %d baud, %d run(s); load average before: %.2f\n", kBaud, runs,
                benchsupport::loadAverage());
    benchsupport::Verdict verdict;
    QVector<double> ratios;
    for (int run = 0; run < runs; ++run) {
        const RunResult r = runLoad(app);
        // A load that did not complete ends the series; a record difference is reported, but the
        // remaining runs still go ahead.
        if (!verdict.check(r.ok, "run " + QByteArray::number(run + 1) + ": the load did not complete"))
            break;
        verdict.check(r.recordDifference.isEmpty(), "run " + QByteArray::number(run + 1)
                                                        + ": the loaded record differs from the station's: "
                                                        + r.recordDifference);
        // Wire-time bound: for example, 2000 bytes out and 8000 in give 10000 × 10 × 1000 / 57600
        // ≈ 1736.1 ms.
        const double boundMs = double(r.bytesOut + r.bytesIn) * kBitsPerByte * 1000.0 / kBaud;
        // With that bound, a measured 1910 ms gives a ratio of about 1.100, right at the goal.
        ratios << r.measuredMs / boundMs;
        std::printf("  run %d: %lld bytes out, %lld bytes in; wire-time bound %.1f ms, measured %.1f ms, "
                    "ratio %.3f\n",
                    run + 1, static_cast<long long>(r.bytesOut), static_cast<long long>(r.bytesIn), boundMs,
                    r.measuredMs, ratios.last());
    }
    // The median keeps one slow run among several from deciding the verdict.
    const double median = benchsupport::median(ratios);
    // Judged against median <= kGoal; finish() turns the verdict into the exit status, which is 1
    // for a failed check and 2 for a missed goal.
    verdict.judge("median ratio " + QByteArray::number(median, 'f', 3) + " of " + QByteArray::number(ratios.size()) +
            " runs, goal at most " + QByteArray::number(kGoal, 'f', 2) + "; load average after " +
            QByteArray::number(benchsupport::loadAverage(), 'f', 2),
        median <= kGoal);
    return verdict.finish();
}
