// Fills a hub record with a network map of 100 nodes of 10 links each (1,000
// rows of the extended map), then times the configuration pages' and the
// dashboard tab's reload after a map read, each of which holds the
// instrument's data lock for its whole length, so the hub worker waits as
// long. Printed: the median, least and most time of each over the runs,
// beside the goal, and the machine's load. Exit status: 2 when a median
// misses the goal, 0 otherwise.
//   bench_hub_pages [runs, default 20] [nodes, default 100] [links per node, default 10]
#include "benchsupport.h"
#include "verdict.h"

#include "Communications/instrument.h"
#include "HUB/Comms/chhub.h"
#include "HUB/Comms/hubconfiguration.h"
#include "HUB/Widgets/w_datatabui_hub.h"
#include "HUB/Widgets/w_hubconfiguration.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

constexpr double kGoalMs = 100.0; // a reload the user does not wait for

QString hexId(quint32 value)
{
    return QString::number(value, 16).toUpper().rightJustified(8, '0');
}

void fillMap(HubConfiguration& hub, int nodes, int links)
{
    for (int n = 0; n < nodes; ++n) {
        HubNetworkNode node;
        node.id = hexId(0x10000000u + quint32(n));
        node.name = QStringLiteral("Node %1").arg(n);
        node.addressWord1 = hexId(0xC0DE0000u + quint32(n));
        for (int l = 0; l < links; ++l) {
            HubNetworkLink link;
            link.sourceId = node.id;
            link.destinationId = hexId(0x20000000u + quint32(n * 256 + l));
            link.serialNumber = QStringLiteral("KLV%1").arg(10000 + n * 100 + l);
            link.signalStrength = 40 + l;
            link.logging = l % 2 == 0;
            node.links.append(link);
        }
        hub.networkMap.append(node);
    }
    hub.hubId = hub.networkMap.first().id;
    hub.hubModel = HubConfiguration::MODEL_CELLULAR;
    hub.mergeNetworkMap();
}

QVector<double> time(int runs, const std::function<void()>& reload)
{
    QVector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        reload();
        ms << double(clock.nsecsElapsed()) / 1e6;
        QCoreApplication::processEvents();
    }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    benchsupport::preferOffscreenPlatform();
    QApplication app(argc, argv);
    const int runs = benchsupport::repetitionsArgument(argc, argv, 20);
    const int nodes = argc > 2 ? qMax(1, atoi(argv[2])) : 100;
    const int links = argc > 3 ? qMax(1, atoi(argv[3])) : 10;

    c_Instrument instrument;
    addHubRecords(&instrument);
    fillMap(*instrument.configurationAs<HubConfiguration>(), nodes, links);
    w_HubConfiguration page(nullptr, &instrument);
    w_DataTabUi_Hub dataTab(&instrument, nullptr);
    page.resize(1300, 650);
    page.show();
    dataTab.show();

    const QVector<double> pageMs = time(runs, [&] { page.configurationUpdated(true, HUB_REQUEST_READ_MAP); });
    const QVector<double> tabMs = time(runs, [&] { dataTab.configurationUpdated(true, HUB_REQUEST_READ_MAP); });
    std::printf("hub pages reload after a map read, %d nodes x %d links (%d extended-map rows), %d runs\n", nodes,
                links, nodes * links, runs);
    benchsupport::Verdict verdict;
    std::printf("  configuration pages: %s (goal %.0f ms: %s)\n", benchsupport::spread(pageMs, "ms").constData(),
                kGoalMs,
                verdict.judge("configuration pages' reload within 100 ms", benchsupport::median(pageMs) <= kGoalMs));
    std::printf("  dashboard tab:       %s (goal %.0f ms: %s)\n", benchsupport::spread(tabMs, "ms").constData(),
                kGoalMs, verdict.judge("dashboard tab's reload within 100 ms", benchsupport::median(tabMs) <= kGoalMs));
    std::printf("  load average: %.2f\n", benchsupport::loadAverage());
    return verdict.finish();
}
