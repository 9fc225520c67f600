// The weather station's configuration page offscreen, for the largest
// station: 64 configured channels and 200 offered ones, all of whitelisted
// devices. Timed: each channel-table fill, which holds the instrument's data
// lock from start to end (the reply parsers wait meanwhile), and the whole
// refresh after a load. Printed: the median and spread of each beside the
// goal for the lock (a fill below 30 ms, a tenth of the station's 300 ms
// reply time-out), and the load average before and after. The data folder
// is a temporary one.
//   bench_yrl_page [runs, default 20]
#include "../common/benchsupport.h"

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

QVector<double> timeRuns(int runs, const std::function<void()>& work)
{
    QVector<double> ms;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        work();
        ms << double(clock.nsecsElapsed()) / 1e6;
    }
    return ms;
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
    std::printf("  rows: %d offered, %d configured\n", availableTable->rowCount(), configuredTable->rowCount());
    const QVector<double> available = timeRuns(runs, [&page] { page.fillAvailableChannels(); });
    const QVector<double> configured = timeRuns(runs, [&page] { page.fillConfiguredChannels(); });
    const QVector<double> refresh = timeRuns(runs, [&page] { page.sl_configurationLoaded(); });
    const double worstLock = qMax(benchsupport::median(available), benchsupport::median(configured));
    std::printf("  available table fill (data lock held): %s\n", benchsupport::spread(available, "ms").constData());
    std::printf("  configured table fill (data lock held): %s\n", benchsupport::spread(configured, "ms").constData());
    std::printf("  whole refresh after a load: %s\n", benchsupport::spread(refresh, "ms").constData());
    std::printf("  lock held per fill, median %.2f ms (goal < %.0f ms): %s; load average after: %.2f\n", worstLock,
                kLockGoalMs, worstLock < kLockGoalMs ? "met" : "missed", benchsupport::loadAverage());
    return 0;
}
