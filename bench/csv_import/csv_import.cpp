// Times the import of two years of one-minute data (1,051,200 rows of 24
// channels) through TevCsv, on as many threads as the machine has cores and
// on one, beside the fastest of several equivalent pandas routes to the same
// DataFrame, after checking that both read the same rows,
// channels and first and last date-times; the import plus the plot series of
// all 24 channels (numbers ready to draw, as a DataFrame holds them) beside
// the same pandas read; the memory each holds; an incremental import of 1%
// more rows; and the plot series of 10 channels with a running average of
// 360 points.
//
// Usage: csv_import [repetitions]   (default 3; medians are printed)
#include "DataView/TevData/tevcsv.h"
#include "DataView/TevData/tevplotdata.h"
#include "benchsupport.h"
#include "syntheticcsv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <unistd.h>

namespace {

using syntheticcsv::appendRows;
constexpr int totalRows = syntheticcsv::benchRows;
constexpr int channelCount = syntheticcsv::benchChannels;
constexpr int headerLineCount = syntheticcsv::headerLineCount;
constexpr int waitLimitMs = 1200000;

qint64 residentBytes()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

double mb(qint64 bytes)
{
    return double(bytes) / 1e6;
}

QStringList allChannels()
{
    QStringList names;
    for (int c = 1; c <= channelCount; ++c)
        names.append("Ch" + QString::number(c));
    return names;
}

bool importAndWait(TevCsv* data, double* seconds)
{
    QSignalSpy spy(data, &TevData::importFinished);
    QElapsedTimer clock;
    clock.start();
    QString message;
    if (!data->startImport(&message, QDateTime(), QDateTime(), nullptr)) {
        std::printf("import not started: %s\n", qPrintable(message));
        return false;
    }
    if (!spy.wait(waitLimitMs))
        return false;
    *seconds = clock.nsecsElapsed() / 1e9;
    return true;
}

bool filterAndWait(TevCsv* data, const QStringList& channels)
{
    QSignalSpy filtered(data, &TevData::filterFinished);
    return data->filterByColumnAndDate(channels, channels, {}, data->getFirstDate(), data->getLastDate())
        && filtered.wait(waitLimitMs);
}

// What the pandas script printed for each route, and what it read.
struct PandasFigures
{
    QList<QPair<QString, double>> routes;
    bool same = false;
    int rows = 0;
    int channels = 0;
    QString first;
    QString last;
    qint64 frameBytes = 0;
    qint64 residentGrowth = 0;

    QPair<QString, double> fastest() const
    {
        QPair<QString, double> best(QString(), 0.0);
        for (const auto& route : routes) {
            if (best.first.isEmpty() || route.second < best.second)
                best = route;
        }
        return best;
    }
};

QList<QByteArray> runPandas(const QStringList& arguments)
{
    QProcess pandas;
    pandas.start("/usr/bin/python3",
                 QStringList{QStringLiteral(TEV_BENCH_SOURCE_DIR) + "/pandas_read.py"} + arguments);
    if (!pandas.waitForFinished(waitLimitMs) || pandas.exitCode() != 0) {
        std::printf("pandas failed: %s\n", pandas.readAllStandardError().constData());
        return {};
    }
    return pandas.readAllStandardOutput().trimmed().split('\n');
}

PandasFigures measurePandas(const QString& source, int repetitions)
{
    PandasFigures figures;
    const QString skip = QString::number(headerLineCount);
    for (const QByteArray& line : runPandas({"time", source, skip, QString::number(repetitions)})) {
        const QList<QByteArray> words = line.split(' ');
        if (words.value(0) == "route")
            figures.routes.append({QString::fromLatin1(words.value(1)), words.value(2).toDouble()});
        else if (words.value(0) == "same")
            figures.same = words.value(1) == "yes";
        else if (words.value(0) == "shape" && words.size() == 7) {
            figures.rows = words.at(1).toInt();
            figures.channels = words.at(2).toInt();
            figures.first = QString::fromLatin1(words.at(3) + ' ' + words.at(4));
            figures.last = QString::fromLatin1(words.at(5) + ' ' + words.at(6));
        }
    }
    const QList<QByteArray> memory = runPandas({"memory", source, skip, figures.fastest().first}).value(0).split(' ');
    figures.frameBytes = memory.value(1).toLongLong();
    figures.residentGrowth = memory.value(2).toLongLong();
    return figures;
}

QString rowTime(TevCsv* data, int row)
{
    QMutexLocker locker(data->dataMutex());
    return data->row(row).getDateTime().toString("yyyy-MM-dd hh:mm:ss");
}

// Both sides read the same: rows, channels, first and last date-time.
bool sameContent(TevCsv* data, const PandasFigures& pandas)
{
    const int rows = data->rowCount();
    const QString first = rows ? rowTime(data, 0) : QString();
    const QString last = rows ? rowTime(data, rows - 1) : QString();
    const bool same = pandas.same && rows == totalRows && pandas.rows == rows
        && data->channelNames().size() == channelCount && pandas.channels == channelCount && pandas.first == first
        && pandas.last == last;
    std::printf("read by both: %d rows (pandas %d), %d channels (pandas %d), first %s (pandas %s), last %s (pandas %s)"
                " -> %s\n",
                rows, pandas.rows, int(data->channelNames().size()), pandas.channels, qPrintable(first),
                qPrintable(pandas.first), qPrintable(last), qPrintable(pandas.last),
                same ? "the same" : "NOT THE SAME: figures below compare different work");
    return same;
}

// The import of all rows on one thread.
double importOnOneThread(const QString& path)
{
    TevCsv data(path, false);
    data.setReadThreads(1);
    double seconds = 0;
    if (!importAndWait(&data, &seconds))
        qFatal("import failed");
    return seconds;
}

// The import of all rows, then the plot series of every channel.
double importAndPlotAll(const QString& path, double* importSeconds)
{
    auto data = std::make_unique<TevCsv>(path, false);
    QElapsedTimer clock;
    clock.start();
    if (!importAndWait(data.get(), importSeconds) || !filterAndWait(data.get(), allChannels()))
        qFatal("import or plot series failed");
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    // Times of the file read as written, as pandas reads them.
    qputenv("TZ", "UTC");
    tzset();
    QCoreApplication app(argc, argv);
    const int repetitions = benchsupport::repetitionsArgument(argc, argv, 3);
    const QString source = syntheticcsv::benchFile();
    const qint64 fileBytes = QFileInfo(source).size();
    // The incremental step grows a copy of the file.
    const QString path = QStringLiteral(TEV_BENCH_WORK_DIR) + "/SFM1F001.csv";
    QDir().mkpath(QFileInfo(path).path());
    QFile::remove(path);
    QFile::copy(source, path);
    std::printf("file: %d rows, %d channels, %.1f MB; load average %.2f at the start\n", totalRows, channelCount,
                mb(fileBytes), benchsupport::loadAverage());

    // pandas first, in processes of its own.
    const PandasFigures pandas = measurePandas(source, repetitions);
    std::printf("\npandas routes to the same DataFrame (median of %d):\n", repetitions);
    for (const auto& route : pandas.routes)
        std::printf("  %-48s %8.3f s\n", qPrintable(route.first), route.second);
    std::printf("  all routes give equal DataFrames: %s\n", pandas.same ? "yes" : "NO");
    const QPair<QString, double> fastest = pandas.fastest();

    // The first import, held for the memory figures and the steps after it.
    const qint64 before = residentBytes();
    auto* data = new TevCsv(path, false);
    double firstImport = 0;
    if (!importAndWait(data, &firstImport))
        return 1;
    const qint64 held = residentBytes() - before;
    std::printf("\n");
    sameContent(data, pandas);

    // Parallel and one-thread imports alternate, so that both meet the same load.
    QVector<double> imports{firstImport};
    QVector<double> withPlots;
    QVector<double> oneThread;
    for (int i = 0; i < repetitions; ++i) {
        double importSeconds = 0;
        withPlots.append(importAndPlotAll(source, &importSeconds));
        imports.append(importSeconds);
        oneThread.append(importOnOneThread(source));
    }
    const double importSeconds = benchsupport::median(imports);
    const double oneThreadSeconds = benchsupport::median(oneThread);
    const double plotAllSeconds = benchsupport::median(withPlots);
    constexpr double goal = 6;
    std::printf("\nfull import (TevCsv), %d threads:  %8.3f s  (%.0f MB/s) %s\n", QThread::idealThreadCount(),
                importSeconds, mb(fileBytes) / importSeconds, benchsupport::spread(imports, "s").constData());
    std::printf("full import (TevCsv), 1 thread:   %8.3f s  (%.0f MB/s) %s; %.2f x slower\n", oneThreadSeconds,
                mb(fileBytes) / oneThreadSeconds, benchsupport::spread(oneThread, "s").constData(),
                oneThreadSeconds / importSeconds);
    std::printf("fastest pandas route:             %8.3f s  (%s)\n", fastest.second, qPrintable(fastest.first));
    std::printf("fastest pandas / import:          %8.2f    goal: at least %.0f -> %s\n",
                fastest.second / importSeconds, goal, fastest.second / importSeconds >= goal ? "met" : "MISSED");
    std::printf("fastest pandas / one-thread import: %6.2f\n", fastest.second / oneThreadSeconds);
    std::printf("import + plot series of all %d channels: %.3f s (median of %d); fastest pandas / this: %.2f\n",
                channelCount, plotAllSeconds, int(withPlots.size()), fastest.second / plotAllSeconds);

    const qint64 rowBytes = data->rowMemoryBytes();
    std::printf("\nmemory: data set rows %.1f MB, DataFrame memory_usage(deep=True) %.1f MB    goal: below -> %s\n",
                mb(rowBytes), mb(pandas.frameBytes), rowBytes < pandas.frameBytes ? "met" : "MISSED");
    std::printf("resident growth: data set %.1f MB, pandas %.1f MB\n", mb(held), mb(pandas.residentGrowth));

    // 1% more rows appended.
    {
        QFile file(path);
        file.open(QIODevice::Append);
        QByteArray more;
        appendRows(more, totalRows, totalRows / 100);
        file.write(more);
    }
    double incrementalSeconds = 0;
    if (!importAndWait(data, &incrementalSeconds))
        return 1;
    std::printf("\nincremental import of %d rows: %.3f s = %.1f%% of the full import (goal: within 5%%), %d rows\n",
                totalRows / 100, incrementalSeconds, 100.0 * incrementalSeconds / importSeconds, data->rowCount());

    // Plot series of 10 channels, each with a running average of 360 points.
    QStringList plotted;
    ChannelFilterSettings average;
    average.processingEnabled = true;
    average.averageEnabled = true;
    average.averageTaps = 360;
    {
        QMutexLocker locker(data->dataMutex());
        for (int c = 1; c <= 10; ++c) {
            plotted.append("Ch" + QString::number(c));
            data->addPlotSeries(new cTevPlotData(data, plotted.last(), average));
        }
    }
    QElapsedTimer clock;
    clock.start();
    filterAndWait(data, plotted);
    const double plotSeconds = clock.nsecsElapsed() / 1e9;
    std::printf("\nplot series of 10 channels, running average of 360 (date filter over all rows included): %.3f s"
                " = %.0f%% of the import's time (goal: within it), %d points each\n",
                plotSeconds, 100.0 * plotSeconds / importSeconds,
                data->findPlotData("Ch1") ? data->findPlotData("Ch1")->getPlotXData().size() : 0);

    // The date filter again with a rule and hide-wrapped data on.
    MarkedDataRules rules;
    rules.append(new MarkedDataRule(data->getFirstDate().addDays(30), data->getFirstDate().addDays(60), {"Ch3"}));
    rules.append(new MarkedDataRule(data->getFirstDate().addDays(90), data->getFirstDate().addDays(91)));
    data->setRules(rules);
    qDeleteAll(rules);
    data->setHideWrappedData(true);
    QSignalSpy filtered(data, &TevData::filterFinished);
    clock.restart();
    data->filterByDate(data->getFirstDate(), data->getLastDate().addSecs(1));
    filtered.wait(waitLimitMs);
    std::printf("date filter with rules and hide-wrapped data, plots rebuilt: %.3f s\n", clock.nsecsElapsed() / 1e9);
    std::printf("load average %.2f at the end\n", benchsupport::loadAverage());
    delete data;
    return 0;
}
