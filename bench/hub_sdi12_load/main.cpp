// The hub worker loads the SDI-12 module of a simulated hub whose 255
// channel slots are all configured (about 1,050 exchanges: the interval and
// power reads, "DI", "DG", "DL" and "DN" of each channel, the twenty
// conversion headers, the configuration mode). The simulated hub answers at
// once and sends at the pace of a 115200 baud line. Printed: the exchanges,
// the time the bytes of both directions need on the line (10 bits a byte),
// the time the module's load took, their ratio beside the goal, and the
// machine's load.
//   bench_hub_sdi12_load
#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "HUB/Comms/hubcommands.h"
#include "HUB/Comms/hubconfiguration.h"
#include "HUB/Comms/hubstatemachines.h"
#include "HUB/Comms/hubusbcomms.h"
#include "benchsupport.h"
#include "simmodem.h"
#include "simsdi12logger.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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
    bool hubLoaded = false;
    bool connected = false;
    bool finished = false;
    qint64 sentBefore = 0;
    qint64 receivedBefore = 0;
    QElapsedTimer clock;
    // The module's load starts right after the hub's own: both measured from there.
    QObject::connect(worker->mainMachine(), &HubMainStateMachine::sig_LoadConfigurationComplete, worker->mainMachine(),
                     [&] {
                         hub.clearReceived();
                         sentBefore = hub.bytesSent();
                         receivedBefore = hub.bytesReceived();
                         clock.start();
                         hubLoaded = true;
                     }, Qt::DirectConnection);
    QObject::connect(worker, &HubUsbComms::sig_ch_connectionStatus, &app, [&](bool up) { connected = up; },
                     Qt::DirectConnection);
    QObject::connect(worker, &HubUsbComms::finished, &app, [&] { finished = true; }, Qt::QueuedConnection);
    QThread thread;
    worker->moveToThread(&thread);
    worker->setRunning(true);
    QObject::connect(&thread, &QThread::started, worker, &HubUsbComms::runComms);
    thread.start();

    if (!benchsupport::waitUntil([&] { return connected; }, kLimitMs) || !hubLoaded) {
        std::fprintf(stderr, "The hub did not load\n");
        return 1;
    }
    const double elapsedMs = clock.nsecsElapsed() / 1e6;
    const qint64 bytes = (hub.bytesSent() - sentBefore) + (hub.bytesReceived() - receivedBefore);
    const int exchanges = sdi12Exchanges(hub.receivedCodes());
    int configured = 0;
    {
        QMutexLocker locker(instrument.dataMutex());
        for (const InstrumentChannel* channel : qAsConst(instrument.channels))
            configured += channel->type != CHANNEL_TYPE_NONE ? 1 : 0;
    }
    worker->setRunning(false);
    benchsupport::waitUntil([&] { return finished; }, 5000);
    thread.quit();
    thread.wait();
    delete worker;
    hub.stop();

    const double wireMs = double(bytes) * kBitsPerByte * 1000.0 / HubUsbComms::kHubBaud;
    const double ratio = elapsedMs / wireMs;
    std::printf("SDI-12 module load: %d channels read back, %d SDI-12 exchanges\n", configured, exchanges);
    std::printf("line bytes (both directions, pings included): %lld, wire time %.0f ms\n", bytes, wireMs);
    std::printf("elapsed %.0f ms, ratio %.3f (goal at most %.2f: %s)\n", elapsedMs, ratio, kGoal,
                ratio <= kGoal ? "met" : "missed");
    std::printf("load average: %.2f\n", benchsupport::loadAverage());
    return 0;
}
