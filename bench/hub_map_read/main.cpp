// The hub worker reads the network map of a simulated hub of 100 nodes with
// 10 links each (about 2,700 exchanges: hub-list pages of three nodes, the
// details and addresses of each node, link pages of two links, the details
// and identity of each link). The simulated hub answers at once and sends
// at the pace of a 115200 baud line. Printed: the exchanges, the time the
// bytes of both directions need on the line (10 bits a byte), the time the
// read took, their ratio beside the goal, and the machine's load.
//   bench_hub_map_read [nodes, default 100] [links per node, default 10]
#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "HUB/Comms/chhub.h"
#include "HUB/Comms/hubcommands.h"
#include "HUB/Comms/hubconfiguration.h"
#include "HUB/Comms/hubstatemachines.h"
#include "HUB/Comms/hubusbcomms.h"
#include "simmodem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cstdio>

namespace {

constexpr int kBitsPerByte = 10; // 8N1
constexpr double kGoal = 1.10;
constexpr int kLimitMs = 600000;

bool waitFor(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

QByteArray loadAverage()
{
    QFile file("/proc/loadavg");
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("unknown");
}

int mapExchanges(const QList<QByteArray>& codes)
{
    static const QList<QByteArray> mapCodes = {"\xFE\xAB", "\xFE\xAC", "\xFE\xAF", "\xFE\xAA", "\xFE\xAD", "\xFE\xAE"};
    int count = 0;
    for (const QByteArray& code : codes)
        count += mapCodes.contains(code) ? 1 : 0;
    return count;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int nodes = argc > 1 ? qMax(1, atoi(argv[1])) : 100;
    const int links = argc > 2 ? qMax(0, atoi(argv[2])) : 10;

    tevsim::SimHub hub(tevsim::SimHub::hubIdentity(), tevsim::SimHubRecord::sampleNetwork(nodes, links));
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
    bool connected = false;
    bool mapRead = false;
    bool finished = false;
    QObject::connect(worker, &HubUsbComms::sig_ch_connectionStatus, &app, [&](bool up) { connected = up; },
                     Qt::QueuedConnection);
    QObject::connect(worker->mainMachine(), &HubMainStateMachine::requestHandled, &app,
                     [&](int, int request, bool completed, int, QString) {
                         mapRead = request == HUB_REQUEST_READ_MAP && completed;
                     }, Qt::QueuedConnection);
    QObject::connect(worker, &HubUsbComms::finished, &app, [&] { finished = true; }, Qt::QueuedConnection);
    QThread thread;
    worker->moveToThread(&thread);
    worker->setRunning(true);
    QObject::connect(&thread, &QThread::started, worker, &HubUsbComms::runComms);
    thread.start();

    // The load reads the map once; the read measured is the one a request asks for.
    if (!waitFor([&] { return connected; }, kLimitMs)) {
        std::fprintf(stderr, "The hub did not load\n");
        return 1;
    }
    hub.clearReceived();
    const qint64 sentBefore = hub.bytesSent();
    const qint64 receivedBefore = hub.bytesReceived();
    QElapsedTimer clock;
    clock.start();
    instrument.addRequest(HUB_REQUEST_TYPE, HUB_REQUEST_READ_MAP, 3, false);
    if (!waitFor([&] { return mapRead; }, kLimitMs)) {
        std::fprintf(stderr, "The map read did not finish\n");
        return 1;
    }
    const double elapsedMs = clock.nsecsElapsed() / 1e6;
    const qint64 bytes = (hub.bytesSent() - sentBefore) + (hub.bytesReceived() - receivedBefore);
    const double wireMs = double(bytes) * kBitsPerByte * 1000.0 / HubUsbComms::kHubBaud;
    const int exchanges = mapExchanges(hub.receivedCodes());
    int mapNodes;
    {
        QMutexLocker locker(instrument.dataMutex());
        mapNodes = instrument.configurationAs<HubConfiguration>()->networkMap.size();
    }

    worker->setRunning(false);
    waitFor([&] { return finished; }, 5000);
    thread.quit();
    thread.wait();
    delete worker;
    hub.stop();

    const double ratio = elapsedMs / wireMs;
    std::printf("map read: %d nodes x %d links, %d nodes read, %d map exchanges\n", nodes, links, mapNodes, exchanges);
    std::printf("line bytes (both directions, pings included): %lld, wire time %.0f ms\n", bytes, wireMs);
    std::printf("elapsed %.0f ms, ratio %.3f (goal at most %.2f: %s)\n", elapsedMs, ratio, kGoal,
                ratio <= kGoal ? "met" : "missed");
    std::printf("load average: %s\n", loadAverage().constData());
    return 0;
}
