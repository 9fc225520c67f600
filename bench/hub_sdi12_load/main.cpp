// The hub worker loads the SDI-12 module of a simulated hub whose 255
// channel slots are all configured (about 1,050 exchanges: the interval and
// power reads, "DI", "DG", "DL" and "DN" of each channel, the twenty
// conversion headers, the configuration mode). The simulated hub answers at
// once and sends at the pace of a 115200 baud line. Printed: the exchanges,
// the time the bytes of both directions need on the line (10 bits a byte),
// the time the module's load took, their ratio beside the goal, and the
// machine's load. Every channel read back is checked against the module's
// slot. Exit status: 1 when the load failed or a channel differs, 2 when the
// goal is missed, 0 otherwise.
//   bench_hub_sdi12_load
#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "HUB/Comms/hubcommands.h"
#include "HUB/Comms/hubconfiguration.h"
#include "HUB/Comms/hubstatemachines.h"
#include "HUB/Comms/hubusbcomms.h"
#include "benchsupport.h"
#include "verdict.h"
#include "simmodem.h"
#include "simsdi12logger.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>

#include <cstdio>

namespace {

constexpr int kBitsPerByte = 10; // 8N1
constexpr double kGoal = 1.10;
constexpr int kLimitMs = 600000;

// Every slot holds a sensor channel of the sample's first sensor.
void fillEverySlot(tevsim::SimSdi12LoggerRecord& module)
{
    const tevsim::SimSdi12Channel sensor = module.channels[2];
    for (size_t i = 0; i < module.channels.size(); ++i) {
        module.channels[i] = sensor;
        module.channels[i].name = "Channel " + QByteArray::number(int(i));
    }
}

int sdi12Exchanges(const QList<QByteArray>& codes)
{
    int count = 0;
    for (const QByteArray& code : codes)
        count += code.size() == 2 && code.at(0) >= 'A' && code.at(0) <= 'Z' ? 1 : 0;
    return count;
}

struct LineSnapshot
{
    qint64 atNs = 0;
    qint64 bytes = 0; // both directions
};

// Taken on the worker's thread as the hub's own load ends (the module's
// starts right after) and as the connection comes up (the module's load has
// ended); read on this thread under the lock.
struct LoadMeasurement
{
    QMutex mutex;
    QElapsedTimer clock; // started before the worker, only read after
    LineSnapshot start;
    LineSnapshot end;
    bool hubLoaded = false;
    bool connected = false;

    LineSnapshot now(const tevsim::SimDevice& hub) const
    {
        return {clock.nsecsElapsed(), hub.bytesSent() + hub.bytesReceived()};
    }
};

// The first way the channels read back differ from the module's slots;
// empty when every slot reads as the module holds it.
QByteArray channelDifference(const QList<InstrumentChannel*>& channels, const tevsim::SimSdi12LoggerRecord& module)
{
    if (channels.size() != int(module.channels.size()))
        return QByteArray::number(channels.size()) + " channels read, the module has "
               + QByteArray::number(int(module.channels.size())) + " slots";
    for (int i = 0; i < channels.size(); ++i) {
        const InstrumentChannel& read = *channels.at(i);
        const tevsim::SimSdi12Channel& slot = module.channels[size_t(i)];
        const bool same = read.type == slot.type && read.deviceID == slot.deviceId && read.subType == slot.subType
                          && read.phyChan == slot.physicalChannel && read.deviceChan == slot.deviceChannel
                          && read.lookupTable == slot.lookupTable && read.name == QString::fromLatin1(slot.name)
                          && read.unit == QString::fromLatin1(slot.unit);
        if (!same)
            return "channel " + QByteArray::number(i) + " (" + read.name.toLatin1() + ") differs from the module's";
    }
    return QByteArray();
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    tevsim::SimHub hub(tevsim::SimHub::hubIdentity(), tevsim::SimHubRecord::sampleNetwork(2, 1));
    hub.sdi12Module().update(fillEverySlot);
    if (!hub.start()) {
        std::fprintf(stderr, "No pseudo-terminal available\n");
        return 1;
    }
    DeviceConnection connection;
    connection.connectionKind = CONNECTION_DIRECT_USB;
    connection.address = tevsim::SimHub::hubIdentity().address;
    connection.portName = hub.portPath();
    c_Instrument instrument;
    instrument.connection = &connection;
    addHubRecords(&instrument);
    registerHubReplyParsers();

    auto* worker = new HubUsbComms(hub.portPath(), &instrument);
    LoadMeasurement measurement;
    measurement.clock.start();
    bool finished = false;
    QObject::connect(worker->mainMachine(), &HubMainStateMachine::sig_LoadConfigurationComplete, worker->mainMachine(),
                     [&] {
                         hub.clearReceived();
                         QMutexLocker locker(&measurement.mutex);
                         measurement.start = measurement.now(hub);
                         measurement.hubLoaded = true;
                     }, Qt::DirectConnection);
    QObject::connect(worker, &HubUsbComms::sig_ch_connectionStatus, worker, [&](bool up) {
        QMutexLocker locker(&measurement.mutex);
        if (up && !measurement.connected)
            measurement.end = measurement.now(hub);
        measurement.connected = measurement.connected || up;
    }, Qt::DirectConnection);
    QObject::connect(worker, &HubUsbComms::finished, &app, [&] { finished = true; }, Qt::QueuedConnection);
    QThread thread;
    worker->moveToThread(&thread);
    worker->setRunning(true);
    QObject::connect(&thread, &QThread::started, worker, &HubUsbComms::runComms);
    thread.start();

    const auto connected = [&measurement] {
        QMutexLocker locker(&measurement.mutex);
        return measurement.connected;
    };
    LineSnapshot start;
    LineSnapshot end;
    bool hubLoaded = false;
    if (benchsupport::waitUntil(connected, kLimitMs)) {
        QMutexLocker locker(&measurement.mutex);
        start = measurement.start;
        end = measurement.end;
        hubLoaded = measurement.hubLoaded;
    }
    if (!hubLoaded) {
        std::fprintf(stderr, "The hub did not load\n");
        return 1;
    }
    const int exchanges = sdi12Exchanges(hub.receivedCodes());
    QByteArray difference;
    int configured = 0;
    {
        const tevsim::SimSdi12LoggerRecord module = hub.sdi12Module().record();
        QMutexLocker locker(instrument.dataMutex());
        for (const InstrumentChannel* channel : qAsConst(instrument.channels))
            configured += channel->type != CHANNEL_TYPE_NONE ? 1 : 0;
        difference = channelDifference(instrument.channels, module);
    }
    worker->setRunning(false);
    benchsupport::waitUntil([&] { return finished; }, 5000);
    thread.quit();
    thread.wait();
    delete worker;
    hub.stop();

    const double elapsedMs = double(end.atNs - start.atNs) / 1e6;
    const qint64 bytes = end.bytes - start.bytes;
    const double wireMs = double(bytes) * kBitsPerByte * 1000.0 / HubUsbComms::kHubBaud;
    const double ratio = elapsedMs / wireMs;
    std::printf("SDI-12 module load: %d channels read back, %d SDI-12 exchanges\n", configured, exchanges);
    std::printf("line bytes (both directions, pings included): %lld, wire time %.0f ms\n", bytes, wireMs);
    std::printf("elapsed %.0f ms, ratio %.3f\n", elapsedMs, ratio);
    benchsupport::Verdict verdict;
    verdict.check(difference.isEmpty(), "the channels read back differ from the module's: " + difference);
    verdict.judge("ratio " + QByteArray::number(ratio, 'f', 3) + ", goal at most " + QByteArray::number(kGoal, 'f', 2) +
            "; load average " + QByteArray::number(benchsupport::loadAverage(), 'f', 2),
        ratio <= kGoal);
    return verdict.finish();
}
