// The hub worker reads the network map of a simulated hub of 100 nodes with
// 10 links each (about 2,700 exchanges: hub-list pages of three nodes, the
// details and addresses of each node, link pages of two links, the details
// and identity of each link). The simulated hub answers at once and sends
// at the pace of a 115200 baud line. Printed: the exchanges, the time the
// bytes of both directions need on the line (10 bits a byte), the time the
// read took, their ratio beside the goal, and the machine's load. The map
// read is checked against the network the hub holds, node by node and link
// by link. Exit status: 1 when the read failed or differs, 2 when the goal
// is missed, 0 otherwise.
//   bench_hub_map_read [nodes, default 100] [links per node, default 10]
#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "HUB/Comms/chhub.h"
#include "HUB/Comms/hubcommands.h"
#include "HUB/Comms/hubconfiguration.h"
#include "HUB/Comms/hubstatemachines.h"
#include "HUB/Comms/hubusbcomms.h"
#include "benchsupport.h"
#include "verdict.h"
#include "simmodem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kBitsPerByte = 10; // 8N1
constexpr double kGoal = 1.10;
constexpr int kLimitMs = 600000;

QString idText(const QByteArray& id)
{
    return QString::fromLatin1(id.toHex().toUpper());
}

// The first way a link read differs from the hub's; empty when it does not.
// A link to another node is no instrument: the map names it by that node,
// so only the other links' name, serial number and model count.
QByteArray linkDifference(const HubNetworkNode& node, const tevsim::SimHubLink& expected)
{
    const QString destination = idText(expected.destination);
    const QByteArray where = "node " + node.id.toLatin1() + ", link to " + destination.toLatin1() + ": ";
    const auto found = std::find_if(node.links.cbegin(), node.links.cend(), [&](const HubNetworkLink& link) {
        return link.destinationId.compare(destination, Qt::CaseInsensitive) == 0;
    });
    if (found == node.links.cend())
        return where + "not read";
    if (found->nodeLink != bool(expected.flags & 0x02) || found->logging != bool(expected.flags & 0x04)
        || found->hash != expected.hash)
        return where + "flags or hash differ";
    if (found->nodeLink)
        return QByteArray();
    if (found->name != QString::fromLatin1(expected.name) || found->modelCode != QString::fromLatin1(expected.model)
        || found->serialNumber != QString::fromLatin1(expected.serial))
        return where + "name, serial number or model differs";
    return QByteArray();
}

QByteArray nodeDifference(const QList<HubNetworkNode>& map, const tevsim::SimHubNode& expected)
{
    const QString id = idText(expected.id);
    const auto found = std::find_if(map.cbegin(), map.cend(), [&](const HubNetworkNode& node) {
        return node.id.compare(id, Qt::CaseInsensitive) == 0;
    });
    const QByteArray where = "node " + id.toLatin1() + ": ";
    if (found == map.cend())
        return where + "not read";
    if (found->name != QString::fromLatin1(expected.name) || found->longitude != expected.longitude
        || found->latitude != expected.latitude)
        return where + "name or position differs";
    if (found->addressWord1 != idText(expected.word1) || found->addressWord2 != idText(expected.word2))
        return where + "address differs";
    if (found->links.size() != expected.links.size())
        return where + QByteArray::number(found->links.size()) + " links read, the hub holds "
               + QByteArray::number(expected.links.size());
    for (const tevsim::SimHubLink& link : expected.links) {
        const QByteArray difference = linkDifference(*found, link);
        if (!difference.isEmpty())
            return difference;
    }
    return QByteArray();
}

// The first way the map read differs from the hub's network; empty when it
// holds every node and link as the hub does.
QByteArray mapDifference(const QList<HubNetworkNode>& map, const tevsim::SimHubRecord& hub)
{
    if (map.size() != hub.nodes.size())
        return QByteArray::number(map.size()) + " nodes read, the hub holds " + QByteArray::number(hub.nodes.size());
    for (const tevsim::SimHubNode& node : hub.nodes) {
        const QByteArray difference = nodeDifference(map, node);
        if (!difference.isEmpty())
            return difference;
    }
    return QByteArray();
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
    bool mapHandled = false;
    bool mapCompleted = false;
    bool finished = false;
    QObject::connect(worker, &HubUsbComms::sig_ch_connectionStatus, &app, [&](bool up) { connected = up; },
                     Qt::QueuedConnection);
    QObject::connect(worker->mainMachine(), &HubMainStateMachine::requestHandled, &app,
                     [&](int, int request, bool completed, int, QString) {
                         if (request != HUB_REQUEST_READ_MAP)
                             return;
                         mapHandled = true;
                         mapCompleted = completed;
                     }, Qt::QueuedConnection);
    QObject::connect(worker, &HubUsbComms::finished, &app, [&] { finished = true; }, Qt::QueuedConnection);
    QThread thread;
    worker->moveToThread(&thread);
    worker->setRunning(true);
    QObject::connect(&thread, &QThread::started, worker, &HubUsbComms::runComms);
    thread.start();

    // The load reads the map once; the read measured is the one a request asks for.
    if (!benchsupport::waitUntil([&] { return connected; }, kLimitMs)) {
        std::fprintf(stderr, "The hub did not load\n");
        return 1;
    }
    hub.clearReceived();
    const qint64 sentBefore = hub.bytesSent();
    const qint64 receivedBefore = hub.bytesReceived();
    QElapsedTimer clock;
    clock.start();
    instrument.addRequest(HUB_REQUEST_TYPE, HUB_REQUEST_READ_MAP, 3, false);
    if (!benchsupport::waitUntil([&] { return mapHandled; }, kLimitMs) || !mapCompleted) {
        std::fprintf(stderr, "The map read did not finish\n");
        return 1;
    }
    const double elapsedMs = clock.nsecsElapsed() / 1e6;
    const qint64 bytes = (hub.bytesSent() - sentBefore) + (hub.bytesReceived() - receivedBefore);
    const double wireMs = double(bytes) * kBitsPerByte * 1000.0 / HubUsbComms::kHubBaud;
    const int exchanges = mapExchanges(hub.receivedCodes());
    QList<HubNetworkNode> map;
    {
        QMutexLocker locker(instrument.dataMutex());
        map = instrument.configurationAs<HubConfiguration>()->networkMap;
    }
    const tevsim::SimHubRecord held = hub.withRecordValue<tevsim::SimHubRecord>([](tevsim::SimHubRecord& r) { return r; });

    worker->setRunning(false);
    benchsupport::waitUntil([&] { return finished; }, 5000);
    thread.quit();
    thread.wait();
    delete worker;
    hub.stop();

    const double ratio = elapsedMs / wireMs;
    std::printf("map read: %d nodes x %d links, %d nodes read, %d map exchanges\n", nodes, links, int(map.size()),
                exchanges);
    std::printf("line bytes (both directions, pings included): %lld, wire time %.0f ms\n", bytes, wireMs);
    std::printf("elapsed %.0f ms, ratio %.3f\n", elapsedMs, ratio);
    benchsupport::Verdict verdict;
    const QByteArray difference = mapDifference(map, held);
    verdict.check(difference.isEmpty(), "the map read differs from the hub's: " + difference);
    verdict.judge("ratio " + QByteArray::number(ratio, 'f', 3) + ", goal at most " + QByteArray::number(kGoal, 'f', 2) +
            "; load average " + QByteArray::number(benchsupport::loadAverage(), 'f', 2),
        ratio <= kGoal);
    return verdict.finish();
}
