// The weather station's configuration page offscreen, for the largest
// station: 64 configured and 200 offered channels, all of whitelisted
// devices (44 of the offered ones are in use, so 156 are listed). Timed:
// each channel-table fill, which holds the instrument's data lock from start
// to end (the reply parsers wait meanwhile), and the whole refresh after a
// load. Printed: the median and spread of each; the verdict judges the
// longest fill of any run against the goal for the lock (below 30 ms, a
// tenth of the station's 300 ms reply time-out), with the load average
// before and after. Every fill is checked to list the rows expected, each
// by its channel's model and name in the record's order: each configured
// channel, and each offered one not in use. Exit status: 1 when a
// fill lists other rows, 2 when the goal is missed, 0 otherwise. The data
// folder is a temporary one.
//   bench_yrl_page [runs, default 20]
#include "../common/benchsupport.h"
#include "../common/verdict.h"

#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Communications/tevcommon.h"
#include "Instruments/YRL/Comms/yrlconfiguration.h"
#include "Instruments/YRL/Widgets/w_yrlconfigurationui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr double kLockGoalMs = 30.0;

struct Station
{
    DeviceConnection connection;
    c_Instrument instrument;
    YRLConfiguration* readBack = nullptr;

    Station()
    {
        connection.connectionKind = CONNECTION_DIRECT_USB;
        connection.administrator = true;
        instrument.connection = &connection;
        instrument.information.appModelCode = "0011";
        instrument.information.appFirmwareNumber = 241;
        instrument.information.unitSerial = "BENCH0043";
        instrument.deviceType = DEVICE_TYPE_YRL;
        readBack = new YRLConfiguration(&instrument, &instrument);
        auto* edited = new YRLConfiguration(&instrument, &instrument);
        QMutexLocker locker(instrument.dataMutex());
        instrument.configuration = readBack;
        instrument.editedConfiguration = edited;
        readBack->channelCount = YRL_LARGE_CHANNEL_COUNT;
        edited->channelCount = YRL_LARGE_CHANNEL_COUNT;
        readBack->resetInstrumentChannels(false);
        readBack->whitelist = {2, 3};
        for (int i = 0; i < instrument.channels.size(); ++i)
            describe(*instrument.channels.at(i), i);
        for (int p = 0; p < readBack->availableChannels.size(); ++p)
            describe(*readBack->availableChannels.at(p), 100 + p);
    }

    static void describe(InstrumentChannel& c, int number)
    {
        c.deviceID = quint16(2 + number % 2);
        c.type = CHANNEL_TYPE_ANALOG;
        c.subType = 0;
        c.phyChan = 0;
        c.deviceChan = quint8(number);
        c.model = QStringLiteral("Model %1").arg(number % 7);
        c.name = QStringLiteral("Channel %1").arg(number);
        c.measurementIntervalType = 2;
        c.measurementInterval = 600;
    }
};

// A row as the table shows a channel: its model and name, which are
// unique to it in this station.
QString label(const InstrumentChannel& channel)
{
    return channel.model + QStringLiteral(" - ") + channel.name;
}

// Times each run of the fill and checks after it that the table lists the
// rows expected, in their order; a configured channel's row is numbered and
// followed by its interval.
QVector<double> timeRuns(int runs, const std::function<void()>& work, const QTableWidget* table,
                         const QStringList& rows, benchsupport::Verdict& verdict)
{
    const bool numbered = table->objectName() == QLatin1String("tbl_ConfiguredChannels");
    QVector<double> ms;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        work();
        ms << double(clock.nsecsElapsed()) / 1e6;
        const QByteArray where = table->objectName().toLatin1() + " after run " + QByteArray::number(run + 1);
        if (!verdict.check(table->rowCount() == rows.size(), where + " lists " + QByteArray::number(table->rowCount())
                                                                 + " rows, " + QByteArray::number(rows.size())
                                                                 + " expected"))
            continue;
        for (int row = 0; row < rows.size(); ++row) {
            const QTableWidgetItem* item = table->item(row, 0);
            const QString text = item ? item->text() : QString();
            const bool listed = numbered ? text.startsWith(QString::number(row + 1) + ". " + rows.at(row) + " (")
                                         : text == rows.at(row);
            if (!verdict.check(listed, where + ": row " + QByteArray::number(row + 1) + " is \"" + text.toUtf8()
                                           + "\", not " + rows.at(row).toUtf8()))
                break;
        }
    }
    return ms;
}

// The configured channels in their order, and the offered channels that no
// configured channel uses (the same device and device channel), in theirs.
struct ExpectedRows
{
    QStringList configured;
    QStringList offered;
};

ExpectedRows expectedRows(Station& station)
{
    QMutexLocker locker(station.instrument.dataMutex());
    ExpectedRows rows;
    const QList<InstrumentChannel*>& configured = station.instrument.channels;
    for (const InstrumentChannel* channel : configured)
        rows.configured.append(label(*channel));
    for (const InstrumentChannel* offered : qAsConst(station.readBack->availableChannels)) {
        const bool inUse = std::any_of(configured.cbegin(), configured.cend(), [offered](const InstrumentChannel* c) {
            return c->deviceID == offered->deviceID && c->deviceChan == offered->deviceChan;
        });
        if (!inUse)
            rows.offered.append(label(*offered));
    }
    return rows;
}

} // namespace

int main(int argc, char** argv)
{
    // The cache the refresh compares goes to a data folder of its own.
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    benchsupport::preferOffscreenPlatform();
    QApplication app(argc, argv);
    const int runs = benchsupport::repetitionsArgument(argc, argv, 20);
    std::printf("yrl_page: channel tables of 64 configured and 200 offered channels, %d runs; load average "
                "before: %.2f\n",
                runs, benchsupport::loadAverage());
    Station station;
    w_YRLConfigurationUi page(nullptr, &station.instrument);
    page.resize(1366, 700);
    page.show();
    page.sl_configurationLoaded();
    auto* availableTable = page.findChild<QTableWidget*>("tbl_AvailableChannels");
    auto* configuredTable = page.findChild<QTableWidget*>("tbl_ConfiguredChannels");
    const ExpectedRows rows = expectedRows(station);
    std::printf("  rows: %d offered, %d configured\n", availableTable->rowCount(), configuredTable->rowCount());
    benchsupport::Verdict verdict;
    verdict.check(rows.configured.size() == YRL_LARGE_CHANNEL_COUNT,
                  QByteArray::number(rows.configured.size()) + " channels configured, not every one");
    const QVector<double> available =
        timeRuns(runs, [&page] { page.fillAvailableChannels(); }, availableTable, rows.offered, verdict);
    const QVector<double> configured =
        timeRuns(runs, [&page] { page.fillConfiguredChannels(); }, configuredTable, rows.configured, verdict);
    const QVector<double> refresh =
        timeRuns(runs, [&page] { page.sl_configurationLoaded(); }, configuredTable, rows.configured, verdict);
    const double worstLock = std::max(*std::max_element(available.cbegin(), available.cend()),
                                      *std::max_element(configured.cbegin(), configured.cend()));
    std::printf("  available table fill (data lock held): %s\n", benchsupport::spread(available, "ms").constData());
    std::printf("  configured table fill (data lock held): %s\n", benchsupport::spread(configured, "ms").constData());
    std::printf("  whole refresh after a load: %s\n", benchsupport::spread(refresh, "ms").constData());
    verdict.judge("longest hold of the lock by a fill " + QByteArray::number(worstLock, 'f', 2) + " ms of " +
            QByteArray::number(2 * runs) + " fills, goal below " + QByteArray::number(kLockGoalMs, 'f', 0) +
            " ms; load average after " + QByteArray::number(benchsupport::loadAverage(), 'f', 2),
        worstLock < kLockGoalMs);
    return verdict.finish();
}
