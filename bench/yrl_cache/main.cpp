// A weather station's configuration cache of the largest size (64 channels,
// 86 conversion objects of 255 rows: about 47,000 lines) and one a tenth of
// its size are each read into the record and compared with the instrument in
// the background, as after a load. Printed: the lines of each file, the best
// time of a few rounds for each, and the ratio of the two beside the goal
// (the time grows with the file: below 15 for ten times the sections).
// Exit status: 1 when a read or comparison failed, 2 when the goal is
// missed, 0 otherwise. The data folder is a temporary one.
//   bench_yrl_cache [rounds, default 5]
#include "Communications/conversionobject.h"
#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Communications/tevcommon.h"
#include "Instruments/YRL/Comms/yrlconfiguration.h"
#include "verdict.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

constexpr int kRows = 255;
constexpr double kGoal = 15.0;

// An instrument record as the window makes it, with the given numbers of
// configured channels and defined table objects of 255 rows.
struct Station
{
    DeviceConnection connection;
    c_Instrument instrument;
    YRLConfiguration* readBack = nullptr;
    YRLConfiguration* edited = nullptr;

    Station(int channels, int objects)
    {
        connection.connectionKind = CONNECTION_DIRECT_USB;
        instrument.connection = &connection;
        instrument.information.appModelCode = "0011";
        instrument.information.appFirmwareNumber = 241;
        instrument.information.unitSerial = "BENCH0042";
        instrument.deviceType = DEVICE_TYPE_YRL;
        readBack = new YRLConfiguration(&instrument, &instrument);
        edited = new YRLConfiguration(&instrument, &instrument);
        QMutexLocker locker(instrument.dataMutex());
        instrument.configuration = readBack;
        instrument.editedConfiguration = edited;
        readBack->channelCount = YRL_LARGE_CHANNEL_COUNT;
        edited->channelCount = YRL_LARGE_CHANNEL_COUNT;
        readBack->resetInstrumentChannels(false);
        configureChannels(channels);
        defineObjects(objects);
    }

    void configureChannels(int count)
    {
        for (int i = 0; i < count; ++i) {
            for (InstrumentChannel* c : {instrument.deviceChannels.at(i), instrument.channels.at(i)}) {
                c->deviceID = 2;
                c->type = 0;
                c->deviceChan = quint8(i % 2);
                c->name = QStringLiteral("Channel %1").arg(i + 1);
                c->unit = QStringLiteral("deg. C");
                c->measurementIntervalType = 2;
                c->measurementInterval = 600;
                c->factor1 = 1.0f;
            }
        }
    }

    void defineObjects(int count)
    {
        for (int i = 0; i < qMin(count, edited->conversionObjects.size()); ++i) {
            ConversionObject* object = edited->conversionObjects.at(i);
            object->kind = CONVERSION_TABLE;
            for (int row = 0; row < kRows; ++row)
                object->addTablePoint(float(row), float(row) * 0.5f);
        }
        edited->whitelist = {2, 3};
    }
};

int lineCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return int(file.readAll().count('\n'));
}

// The read puts the file's channels into the read-back list and empties
// the working one; the working list gets them back (untimed) so that the
// comparison goes through every channel section, as after a load.
void restoreWorkingList(Station& station)
{
    QMutexLocker locker(station.instrument.dataMutex());
    for (int i = 0; i < station.instrument.channels.size(); ++i)
        station.instrument.deviceChannels.at(i)->copyFrom(*station.instrument.channels.at(i));
}

// One read into the read-back record and one comparison; milliseconds, or
// a negative number when something failed.
double readAndCompare(Station& station)
{
    QElapsedTimer clock;
    clock.start();
    if (!station.readBack->readConfigurationFile(true)) {
        std::fprintf(stderr, "yrl_cache: %s\n", qPrintable(station.readBack->cacheError()));
        return -1;
    }
    const qint64 readNs = clock.nsecsElapsed();
    restoreWorkingList(station);
    bool reported = false;
    bool match = false;
    QEventLoop loop;
    const QMetaObject::Connection connection = QObject::connect(
        station.readBack, &YRLConfiguration::configurationMatchComplete, &loop, [&](bool result, const QString&) {
            reported = true;
            match = result;
            loop.quit();
        });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    clock.restart();
    station.readBack->readConfigurationFileAsync();
    if (!reported)
        loop.exec();
    QObject::disconnect(connection);
    const double ms = double(readNs + clock.nsecsElapsed()) / 1e6;
    if (!reported || !match)
        std::fprintf(stderr, "yrl_cache: the comparison %s\n", reported ? "found differences" : "never ended");
    return reported && match ? ms : -1;
}

struct Figures
{
    int lines = 0;
    double bestMs = -1;
};

Figures measure(int channels, int objects, int rounds)
{
    Station station(channels, objects);
    Figures figures;
    if (!station.edited->writeConfigurationFile(true))
        return figures;
    figures.lines = lineCount(station.edited->defaultCachePath());
    for (int round = 0; round < rounds; ++round) {
        const double ms = readAndCompare(station);
        if (ms < 0)
            return Figures();
        figures.bestMs = figures.bestMs < 0 ? ms : qMin(figures.bestMs, ms);
    }
    return figures;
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
    // The cache goes to a data folder of its own, never the user's.
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 5;
    std::printf("yrl_cache: read and compare of the configuration cache, best of %d; load average before: %s\n",
                rounds, qPrintable(loadAverage()));
    const Figures large = measure(YRL_LARGE_CHANNEL_COUNT, 86, rounds);
    const Figures small = measure(6, 9, rounds);
    benchsupport::Verdict verdict;
    if (!verdict.check(large.bestMs >= 0 && small.bestMs >= 0, "a read or comparison failed"))
        return verdict.finish();
    const double ratio = large.bestMs / small.bestMs;
    std::printf("  largest (64 channels, 86 objects of 255 rows): %d lines, %.1f ms\n", large.lines, large.bestMs);
    std::printf("  a tenth (6 channels, 9 objects of 255 rows):   %d lines, %.1f ms\n", small.lines, small.bestMs);
    std::printf("  lines ratio %.2f, time ratio %.2f (goal < %.0f): %s; load average after: %s\n",
                double(large.lines) / small.lines, ratio, kGoal,
                verdict.judge("time ratio below 15 for ten times the sections", ratio < kGoal),
                qPrintable(loadAverage()));
    return verdict.finish();
}
