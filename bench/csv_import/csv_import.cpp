// Times the import of two years of one-minute data (1,051,200 rows of 24
// channels) through TevCsv, on as many threads as the machine has cores and
// on one, beside the fastest of several equivalent pandas routes to the same
// DataFrame, after checking that both read the same: every row's time and
// every value, as one digest per column computed on each side on its own (a
// difference ends the run with status 1 and no verdict). Every timed import
// is checked so, and the plot series of every timed import that builds them
// hold the same times and values. The pandas reads and the imports
// alternate, and the ratio judged is the median of the ratios of the runs.
// Also: the import plus the plot series of all 24 channels (numbers ready
// to draw, as a DataFrame holds them) beside the same pandas read; the
// memory each holds; an incremental import of 1% more rows; and the plot
// series of 10 channels with a running average of 360 points, each point
// checked against the average computed here from the rows. First of all,
// the check that "Hide wrapped data" makes of a million rows stepping back,
// in a zone that changes its clocks and in UTC. A missed goal ends the run
// with status 2.
//
// Usage: csv_import [alternations]   (default 5; medians are printed)
#include "DataView/TevData/tevcsv.h"
#include "DataView/TevData/tevplotdata.h"
#include "DataView/TevData/tevvaluecodec.h"
#include "DataView/TevData/tfilter.h"
#include "benchsupport.h"
#include "syntheticcsv.h"
#include "verdict.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ctime>
#include <limits>
#include <memory>
#include <unistd.h>
#include <vector>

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

// One pandas run of every route: seconds per route.
struct PandasRun
{
    QList<QPair<QString, double>> routes;
    bool same = false;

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
        std::exit(benchsupport::exitDifferentWork);
    }
    return pandas.readAllStandardOutput().trimmed().split('\n');
}

const QString headerLines = QString::number(headerLineCount);

PandasRun runPandasRoutes(const QString& source)
{
    PandasRun run;
    for (const QByteArray& line : runPandas({"time", source, headerLines, "1"})) {
        const QList<QByteArray> words = line.split(' ');
        if (words.value(0) == "route")
            run.routes.append({QString::fromLatin1(words.value(1)), words.value(2).toDouble()});
        else if (words.value(0) == "same")
            run.same = words.value(1) == "yes";
    }
    return run;
}

// Memory of the DataFrame the route makes, and the growth of its process.
QPair<qint64, qint64> pandasMemory(const QString& source, const QString& route)
{
    const QList<QByteArray> memory = runPandas({"memory", source, headerLines, route}).value(0).split(' ');
    return {memory.value(1).toLongLong(), memory.value(2).toLongLong()};
}

// What one side read: its row count and a digest per column, by name.
struct ReadDigest
{
    int rows = -1;
    QStringList names;
    QList<QByteArray> digests;
};

// A timed run's read, checked once the pandas side is known.
struct TimedRead
{
    QByteArray what;
    ReadDigest read;
};

ReadDigest pandasDigest(const QString& source, const QString& route)
{
    ReadDigest read;
    for (const QByteArray& line : runPandas({"digest", source, headerLines, route})) {
        const QList<QByteArray> words = line.split(' ');
        if (words.value(0) == "rows")
            read.rows = words.value(1).toInt();
        else if (words.value(0) == "digest" && words.size() == 3) {
            read.names.append(QString::fromLatin1(words.at(1)));
            read.digests.append(words.at(2));
        }
    }
    return read;
}

// A value as the digests take it: x 10^6 rounded half to even, as numpy's
// rint does; a missing value as the lowest 64-bit integer.
qint64 digestValue(bool present, double value)
{
    return present ? qint64(std::nearbyint(value * 1e6)) : std::numeric_limits<qint64>::min();
}

// The digest of one column of 64-bit values, taken in chunks as the data
// set's digest takes them (the hash does not see the chunks).
QByteArray columnDigest(int count, const std::function<qint64(int)>& valueAt)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    constexpr int chunkRows = 65536;
    std::vector<qint64> chunk(chunkRows);
    for (int first = 0; first < count; first += chunkRows) {
        const int n = qMin(chunkRows, count - first);
        for (int i = 0; i < n; ++i)
            chunk[size_t(i)] = valueAt(first + i);
        hash.addData(reinterpret_cast<const char*>(chunk.data()), n * int(sizeof(qint64)));
    }
    return hash.result().toHex();
}

// The same digests from the plot series of every channel: each series'
// values as the column of its channel, their times as the time column when
// every series holds the same times.
ReadDigest seriesDigest(TevCsv* data)
{
    QMutexLocker locker(data->dataMutex());
    ReadDigest read;
    read.names = QStringList{QStringLiteral("DateTime")} + data->channelNames();
    read.digests.append(QByteArray());
    for (const QString& channel : data->channelNames()) {
        const cTevPlotData* series = data->findPlotData(channel);
        const QVector<double> x = series ? series->getRawXData() : QVector<double>();
        const QVector<double> y = series ? series->getRawYData() : QVector<double>();
        const QByteArray times = columnDigest(x.size(), [&x](int i) { return qint64(x.at(i)); });
        if (read.rows < 0) {
            read.rows = x.size();
            read.digests[0] = times;
        } else if (times != read.digests.first()) {
            read.digests[0] = "the series of " + channel.toLatin1() + " has other times";
        }
        read.digests.append(columnDigest(y.size(), [&y](int i) { return digestValue(true, y.at(i)); }));
    }
    return read;
}

// The same digests from the rows the data set holds: the times it keeps and
// its values as the plots read them.
ReadDigest dataSetDigest(TevCsv* data)
{
    QMutexLocker locker(data->dataMutex());
    const TevRowStore& rows = data->rows();
    ReadDigest read;
    read.rows = rows.size();
    read.names = QStringList{QStringLiteral("DateTime")} + data->channelNames();
    const int columns = read.names.size();
    std::vector<std::unique_ptr<QCryptographicHash>> hashes;
    for (int c = 0; c < columns; ++c)
        hashes.push_back(std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256));
    constexpr int chunkRows = 65536;
    std::vector<std::vector<qint64>> chunk(static_cast<size_t>(columns), std::vector<qint64>(chunkRows));
    for (int first = 0; first < read.rows; first += chunkRows) {
        const int count = qMin(chunkRows, read.rows - first);
        for (int i = 0; i < count; ++i) {
            const int r = first + i;
            chunk[0][size_t(i)] = rows.msecs(r);
            TevValueCodec::Reader reader(rows.valuesBegin(r), rows.valuesEnd(r));
            for (int c = 1; c < columns; ++c) {
                double value = 0;
                const bool present = !reader.atEnd() && reader.number(&value);
                chunk[size_t(c)][size_t(i)] = digestValue(present, value);
            }
        }
        for (int c = 0; c < columns; ++c)
            hashes[size_t(c)]->addData(reinterpret_cast<const char*>(chunk[size_t(c)].data()),
                                       count * int(sizeof(qint64)));
    }
    for (const auto& hash : hashes)
        read.digests.append(hash->result().toHex());
    return read;
}

// The columns of a read that differ from pandas' (every one when the read
// holds no column at all).
QStringList differingColumns(const ReadDigest& ours, const ReadDigest& pandas)
{
    QStringList differing;
    for (int c = 0; c < qMax(pandas.names.size(), ours.names.size()); ++c) {
        if (pandas.names.value(c) != ours.names.value(c) || pandas.digests.value(c) != ours.digests.value(c)
            || pandas.digests.value(c).isEmpty())
            differing.append(ours.names.value(c, pandas.names.value(c)));
    }
    return differing;
}

// A read holds every row of the file with every time and value pandas
// read. Anything else ends the run.
void checkSameRead(const QByteArray& what, const ReadDigest& ours, const ReadDigest& pandas)
{
    if (ours.rows != totalRows || pandas.rows != totalRows)
        benchsupport::endForDifferentWork(what + ": " + QByteArray::number(ours.rows) + " rows read, pandas "
                                          + QByteArray::number(pandas.rows) + ", the file has "
                                          + QByteArray::number(totalRows));
    const QStringList differing = differingColumns(ours, pandas);
    if (ours.names.size() != channelCount + 1 || !differing.isEmpty())
        benchsupport::endForDifferentWork(what + ": columns that differ from pandas': "
                                          + differing.join(", ").toLatin1());
}

// Both sides read the same rows: every time and every value of every
// column, in the first import and in every timed one.
void checkSameContent(TevCsv* data, const QString& source, const QString& route, const QList<TimedRead>& timed)
{
    const ReadDigest pandas = pandasDigest(source, route);
    const ReadDigest ours = dataSetDigest(data);
    std::printf("read by both: %d rows (pandas %d), %d columns (pandas %d), every time and value compared by column"
                " digests -> %s\n",
                ours.rows, pandas.rows, int(ours.names.size()), int(pandas.names.size()),
                differingColumns(ours, pandas).isEmpty() && ours.rows == pandas.rows ? "the same" : "NOT THE SAME");
    checkSameRead("the first import", ours, pandas);
    for (const TimedRead& run : timed)
        checkSameRead(run.what, run.read, pandas);
    std::printf("every timed import and its plot series, compared so: the same (%d reads)\n", int(timed.size()));
}

// The import of all rows on one thread; its read is kept for the check.
double importOnOneThread(const QString& path, const QByteArray& what, QList<TimedRead>* timed)
{
    TevCsv data(path, false);
    data.setReadThreads(1);
    double seconds = 0;
    if (!importAndWait(&data, &seconds))
        benchsupport::endForDifferentWork(what + ": the import did not end");
    timed->append({what, dataSetDigest(&data)});
    return seconds;
}

// The import of all rows, then the plot series of every channel; the rows
// and the series are kept for the check.
double importAndPlotAll(const QString& path, double* importSeconds, const QByteArray& what, QList<TimedRead>* timed)
{
    auto data = std::make_unique<TevCsv>(path, false);
    QElapsedTimer clock;
    clock.start();
    if (!importAndWait(data.get(), importSeconds) || !filterAndWait(data.get(), allChannels()))
        benchsupport::endForDifferentWork(what + ": the import or the plot series did not end");
    const double seconds = clock.nsecsElapsed() / 1e9;
    timed->append({what, dataSetDigest(data.get())});
    timed->append({what + ", its plot series", seriesDigest(data.get())});
    return seconds;
}

// The running average the plots draw, computed here from the rows on its
// own: point j is the mean of the values of rows j + h - w + 1 to j + h
// (w the window, h = (w - 1) / 2) that exist, at the time of row j. Every
// point of every channel's series must hold it; anything else ends the run.
void checkAverages(TevCsv* data, const QStringList& channels, int window)
{
    QMutexLocker locker(data->dataMutex());
    const TevRowStore& rows = data->rows();
    const int n = rows.size();
    const int half = (window - 1) / 2;
    for (const QString& channel : channels) {
        const int position = data->channelNames().indexOf(channel);
        // Sums of the first k values, so that each window's sum is one
        // difference.
        std::vector<long double> sums(size_t(n) + 1, 0.0L);
        for (int r = 0; r < n; ++r) {
            TevValueCodec::Reader reader(rows.valuesBegin(r), rows.valuesEnd(r));
            for (int skip = 0; skip < position; ++skip)
                reader.skip();
            double value = 0;
            if (!reader.number(&value))
                benchsupport::endForDifferentWork(channel.toLatin1() + " has no value in row " + QByteArray::number(r));
            sums[size_t(r) + 1] = sums[size_t(r)] + value;
        }
        const cTevPlotData* series = data->findPlotData(channel);
        const QVector<double> x = series ? series->getPlotXData() : QVector<double>();
        const QVector<double> y = series ? series->getPlotYData() : QVector<double>();
        if (x.size() != n || y.size() != n)
            benchsupport::endForDifferentWork(channel.toLatin1() + " has " + QByteArray::number(y.size())
                                              + " points, not one per row");
        for (int j = 0; j < n; ++j) {
            const int first = qMax(0, j + half - window + 1);
            const int last = qMin(n - 1, j + half);
            const double expected = double((sums[size_t(last) + 1] - sums[size_t(first)]) / (last - first + 1));
            const double tolerance = 1e-9 * qMax(1.0, std::fabs(expected));
            if (x.at(j) != double(rows.msecs(j)) || std::fabs(y.at(j) - expected) > tolerance)
                benchsupport::endForDifferentWork(channel.toLatin1() + ": point " + QByteArray::number(j) + " is "
                                                  + QByteArray::number(y.at(j), 'g', 17) + ", the average of its"
                                                  + " window " + QByteArray::number(expected, 'g', 17));
        }
    }
}

// Seconds the hide-wrapped check takes for a million two-minute rows that
// lie from four years to two months before the latest row seen (a clock set
// back), in the zone named; every one of them must be hidden.
double timeStepBackChecks(const char* zone)
{
    constexpr int rows = 1000000;
    qputenv("TZ", zone);
    tzset();
    const qint64 latest = QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    const qint64 first = QDateTime(QDate(2020, 6, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
    cTimeCheck check;
    check.check(latest, 0);
    int shown = 0;
    QElapsedTimer clock;
    clock.start();
    for (int row = 1; row <= rows; ++row)
        shown += check.check(first + qint64(row) * 120, row);
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (shown != 0)
        benchsupport::endForDifferentWork("the hide-wrapped check kept " + QByteArray::number(shown)
                                          + " rows of a clock set back in " + zone);
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    // Times of the file read as written, as pandas reads them.
    qputenv("TZ", "UTC");
    tzset();
    QCoreApplication app(argc, argv);
    const int alternations = benchsupport::repetitionsArgument(argc, argv, 5);
    const QString source = syntheticcsv::benchFile();
    const qint64 fileBytes = QFileInfo(source).size();
    // The incremental step grows a copy of the file.
    const QString path = QStringLiteral(TEV_BENCH_WORK_DIR) + "/SFM1F001.csv";
    QDir().mkpath(QFileInfo(path).path());
    QFile::remove(path);
    QFile::copy(source, path);
    std::printf("file: %d rows, %d channels, %.1f MB; load average %.2f at the start\n", totalRows, channelCount,
                mb(fileBytes), benchsupport::loadAverage());
    benchsupport::Verdict verdict;
    // Needs no file; the zone is UTC again after it.
    const double berlinChecks = timeStepBackChecks("Europe/Berlin");
    const double utcChecks = timeStepBackChecks("UTC");
    std::printf("hide-wrapped check of a million rows stepping back months or years: Europe/Berlin %.3f s,"
                " UTC %.3f s\n",
                berlinChecks, utcChecks);

    // The first import, held for the memory figures and the steps after it.
    const qint64 before = residentBytes();
    auto* data = new TevCsv(path, false);
    double firstImport = 0;
    if (!importAndWait(data, &firstImport))
        return benchsupport::exitDifferentWork;
    const qint64 held = residentBytes() - before;

    // pandas (in processes of its own) and the imports alternate, so that
    // both meet the same load; each alternation gives one ratio.
    QHash<QString, QVector<double>> routeSeconds;
    QStringList routeNames;
    QVector<double> fastestPandas;
    QVector<double> ratios;
    QVector<double> imports;
    QVector<double> withPlots;
    QVector<double> oneThread;
    QList<TimedRead> timed;
    QString fastestRoute;
    for (int i = 0; i < alternations; ++i) {
        const PandasRun run = runPandasRoutes(source);
        if (!run.same || run.routes.isEmpty())
            benchsupport::endForDifferentWork("the pandas routes gave different DataFrames");
        for (const auto& route : run.routes) {
            if (!routeNames.contains(route.first))
                routeNames.append(route.first);
            routeSeconds[route.first].append(route.second);
        }
        fastestPandas.append(run.fastest().second);
        double importSeconds = 0;
        const QByteArray number = QByteArray::number(i + 1);
        withPlots.append(importAndPlotAll(source, &importSeconds, "timed import " + number + " on every core", &timed));
        imports.append(importSeconds);
        ratios.append(run.fastest().second / importSeconds);
        oneThread.append(importOnOneThread(source, "timed import " + number + " on one thread", &timed));
    }
    // The route with the lowest median reads for the check and the memory
    // figures.
    for (const QString& name : routeNames) {
        if (fastestRoute.isEmpty()
            || benchsupport::median(routeSeconds.value(name)) < benchsupport::median(routeSeconds.value(fastestRoute)))
            fastestRoute = name;
    }
    std::printf("\n");
    checkSameContent(data, source, fastestRoute, timed);

    std::printf("\npandas routes to the same DataFrame (median of %d runs):\n", alternations);
    for (const QString& name : routeNames)
        std::printf("  %-48s %8.3f s\n", qPrintable(name), benchsupport::median(routeSeconds.value(name)));
    const double importSeconds = benchsupport::median(imports);
    const double oneThreadSeconds = benchsupport::median(oneThread);
    const double plotAllSeconds = benchsupport::median(withPlots);
    const double pandasSeconds = benchsupport::median(fastestPandas);
    const double ratio = benchsupport::median(ratios);
    constexpr double goal = 6;
    std::printf("\nfull import (TevCsv), %d threads:  %8.3f s  (%.0f MB/s) %s\n", QThread::idealThreadCount(),
                importSeconds, mb(fileBytes) / importSeconds, benchsupport::spread(imports, "s", 3).constData());
    std::printf("full import (TevCsv), 1 thread:   %8.3f s  (%.0f MB/s) %s; %.2f x slower\n", oneThreadSeconds,
                mb(fileBytes) / oneThreadSeconds, benchsupport::spread(oneThread, "s", 3).constData(),
                oneThreadSeconds / importSeconds);
    std::printf("fastest pandas route per run:     %8.3f s  %s (by median: %s)\n", pandasSeconds,
                benchsupport::spread(fastestPandas, "s", 3).constData(), qPrintable(fastestRoute));
    std::printf("fastest pandas / import, per run: %8.2f    %s    goal: at least %.0f -> %s\n", ratio,
                benchsupport::spread(ratios, "x", 2).constData(), goal,
                verdict.judge("import at least 6 x the fastest pandas route", ratio >= goal));
    std::printf("fastest pandas / one-thread import: %6.2f\n", pandasSeconds / oneThreadSeconds);
    std::printf("import + plot series of all %d channels: %.3f s (median of %d); fastest pandas / this: %.2f\n",
                channelCount, plotAllSeconds, int(withPlots.size()), pandasSeconds / plotAllSeconds);

    const QPair<qint64, qint64> pandasBytes = pandasMemory(source, fastestRoute);
    const qint64 rowBytes = data->rowMemoryBytes();
    std::printf("\nmemory: data set rows %.1f MB, DataFrame memory_usage(deep=True) %.1f MB    goal: below -> %s\n",
                mb(rowBytes), mb(pandasBytes.first),
                verdict.judge("rows in less memory than the DataFrame", rowBytes < pandasBytes.first));
    std::printf("resident growth: data set %.1f MB, pandas %.1f MB\n", mb(held), mb(pandasBytes.second));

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
        return benchsupport::exitDifferentWork;
    const int grownRows = totalRows + totalRows / 100;
    if (data->rowCount() != grownRows)
        benchsupport::endForDifferentWork("the incremental import holds " + QByteArray::number(data->rowCount())
                                          + " rows, not " + QByteArray::number(grownRows));
    std::printf("\nincremental import of %d rows: %.3f s = %.1f%% of the full import (goal: within 5%%) -> %s,"
                " %d rows\n",
                totalRows / 100, incrementalSeconds, 100.0 * incrementalSeconds / importSeconds,
                verdict.judge("incremental import within 5% of the full import",
                              incrementalSeconds <= 0.05 * importSeconds),
                data->rowCount());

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
    if (!filterAndWait(data, plotted))
        benchsupport::endForDifferentWork("the plot series with averages did not end");
    const double plotSeconds = clock.nsecsElapsed() / 1e9;
    checkAverages(data, plotted, average.averageTaps);
    std::printf("\nplot series of 10 channels, running average of 360 (date filter over all rows included): %.3f s"
                " = %.0f%% of the import's time (goal: within it) -> %s, %d points each, every one the average of"
                " its window of rows\n",
                plotSeconds, 100.0 * plotSeconds / importSeconds,
                verdict.judge("plot series with averages within the import's time", plotSeconds <= importSeconds),
                grownRows);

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
    return verdict.finish();
}
