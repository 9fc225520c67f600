#include "tfilter.h"

#include "localzone.h"
#include "parallelwork.h"
#include "tevdata.h"
#include "tevplotdata.h"
#include "tevvaluecodec.h"

#include <QElapsedTimer>
#include <QThread>
#include <QMutexLocker>
#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>

namespace {

constexpr qint64 progressInterval = 100;
// The clock is read once per this many rows: reading it costs more than
// looking at a row.
constexpr int rowsBetweenClockReads = 16384;
constexpr qint64 wrapStepBack = 4200;
constexpr qint64 wrapJump = 604800;

// Floor division, so that times before 1970 fall in the right second.
qint64 wholeSeconds(qint64 msecs)
{
    return msecs >= 0 ? msecs / 1000 : -((-msecs + 999) / 1000);
}

} // namespace

bool cTimeCheck::check(qint64 t, int row)
{
    if (!started) {
        lastTime = t;
        started = true;
        return true;
    }
    if (t < lastTime) {
        // Rows in an hour the clock names twice come back to times seen
        // before, yet the clock did not go wrong: they stay.
        if (LocalZone::inStretchNamedTwice(t * 1000, lastTime * 1000))
            return true;
        if (lastTime - t < wrapStepBack)
            gapRow = -1;
        else if (gapRow > 0)
            lastTime = t;
        return false;
    }
    if (t - lastTime > wrapJump) {
        gapRow = row;
        gapTime = t;
    } else if (gapRow > 0 && t - gapTime > wrapJump) {
        gapRow = -1;
    }
    lastTime = t;
    return true;
}

tFilter::tFilter(TevData* data, QDateTime from, QDateTime to, QThread* thread)
    : workerThread(thread)
    , dataSet(data)
    , from(from)
    , to(to)
{
}

tFilter::tFilter(TevData* data, QStringList tableChannels, QStringList plotChannels, QList<int> axisNumbers,
                 QThread* thread)
    : workerThread(thread)
    , dataSet(data)
    , tableChannels(tableChannels)
    , plotChannels(plotChannels)
    , axisNumbers(axisNumbers)
{
}

tFilter::tFilter(TevData* data, QStringList tableChannels, QStringList plotChannels, QList<int> axisNumbers,
                 QDateTime from, QDateTime to, QThread* thread)
    : workerThread(thread)
    , dataSet(data)
    , from(from)
    , to(to)
    , tableChannels(tableChannels)
    , plotChannels(plotChannels)
    , axisNumbers(axisNumbers)
{
}

void tFilter::columnFilter()
{
    {
        QMutexLocker locker(&dataSet->mutex);
        chooseColumns();
        buildPlots();
    }
    emit finished(this);
}

void tFilter::dateFilter()
{
    {
        QMutexLocker locker(&dataSet->mutex);
        rebuildForPeriod();
    }
    emit finished(this);
}

// The series are built for the new rows only: built for the rows of the
// period before first, they would be thrown away at once.
void tFilter::columnAndDateFilter()
{
    {
        QMutexLocker locker(&dataSet->mutex);
        chooseColumns();
        rebuildForPeriod();
    }
    emit finished(this);
}

void tFilter::rebuildForPeriod()
{
    filterRows();
    for (cTevPlotData* series : qAsConst(dataSet->plotList))
        series->setHasData(false);
    buildPlots();
}

void tFilter::chooseColumns()
{
    const QStringList& names = dataSet->channels;
    emit stage(QStringLiteral("Filtering channels."), 0, names.size());
    emit progress(0);
    dataSet->tableColumnList.clear();
    dataSet->plotColumnList.clear();
    for (int i = 0; i < names.size(); ++i) {
        if (tableChannels.contains(names.at(i), Qt::CaseInsensitive))
            dataSet->tableColumnList.append(i);
        if (plotChannels.contains(names.at(i), Qt::CaseInsensitive))
            dataSet->plotColumnList.append(i);
        emit progress(i);
    }
}

void tFilter::filterRows()
{
    TevRowStore& rows = dataSet->rowStore;
    QVector<int>& filtered = dataSet->filtered;
    const int count = rows.size();
    emit stage(QStringLiteral("Filtering by date"), 0, count);
    filtered.clear();
    rows.resetDisplayValues();
    if (!from.isValid() || !to.isValid())
        return;
    const qint64 fromMSecs = from.toMSecsSinceEpoch();
    const qint64 toMSecs = to.toMSecsSinceEpoch();
    const MarkedDataRules& rules = dataSet->ruleList;
    // Rule periods in milliseconds and channel positions per header section,
    // worked out once: local-time conversions are slow.
    QList<QHash<const TevDataHeader*, QList<int>>> positions;
    std::vector<std::pair<qint64, qint64>> periods;
    for (const MarkedDataRule* rule : rules) {
        positions.append(QHash<const TevDataHeader*, QList<int>>());
        if (rule->start.isValid() && rule->stop.isValid())
            periods.emplace_back(rule->start.toMSecsSinceEpoch(), rule->stop.toMSecsSinceEpoch());
        else
            periods.emplace_back(1, 0);
    }
    const bool hideWrapped = dataSet->hideWrapped;
    cTimeCheck timeCheck;
    QElapsedTimer clock;
    clock.start();
    filtered.reserve(count);
    for (int r = 0; r < count; ++r) {
        if (r % rowsBetweenClockReads == 0 && clock.elapsed() > progressInterval) {
            emit progress(r);
            clock.restart();
        }
        const qint64 t = rows.msecs(r);
        if (t == TevRowStore::InvalidTime || t < fromMSecs || t > toMSecs)
            continue;
        if (hideWrapped && !timeCheck.check(wholeSeconds(t), r)) {
            const int gap = timeCheck.gapRow;
            if (gap <= 0 || !(rows.msecs(gap - 1) < t))
                continue;
            filtered.erase(std::lower_bound(filtered.begin(), filtered.end(), gap), filtered.end());
            timeCheck.gapRow = -1;
        }
        bool hidden = false;
        for (int i = 0; i < rules.size(); ++i) {
            const MarkedDataRule* rule = rules.at(i);
            if (t < periods[size_t(i)].first || t > periods[size_t(i)].second)
                continue;
            if (rule->allChannels) {
                hidden = true;
                continue;
            }
            TevDataRow row(&rows, r);
            const TevDataHeader* section = row.header();
            auto found = positions[i].find(section);
            if (found == positions[i].end())
                found = positions[i].insert(section, TevDataRow::channelPositions(section, rule->channels));
            row.blankPositions(*found);
        }
        if (!hidden)
            filtered.append(r);
    }
}

void tFilter::buildPlots()
{
    const QVector<int>& filtered = dataSet->filtered;
    const QList<int> columns = dataSet->plotColumnList;
    const int rowTotal = filtered.size();
    const int columnTotal = columns.size();
    const int maximum = int(qMin<qint64>(qint64(rowTotal) * columnTotal, std::numeric_limits<int>::max()));
    emit stage(QStringLiteral("Constructing plots (0 of %1)").arg(columnTotal), 0, maximum);
    emit progress(0);
    const TevRowStore& rows = dataSet->rowStore;
    const qint64 first = filtered.isEmpty() ? 0 : rows.msecs(filtered.constFirst());
    const qint64 last = filtered.isEmpty() ? 0 : rows.msecs(filtered.constLast());
    QList<cTevPlotData*> stale;
    QList<int> staleChannels;
    for (int g = 0; g < columnTotal; ++g) {
        const int ch = columns.at(g);
        if (ch < 0 || ch >= dataSet->channels.size())
            continue;
        const QString& name = dataSet->channels.at(ch);
        cTevPlotData* series = nullptr;
        for (cTevPlotData* candidate : qAsConst(dataSet->plotList)) {
            if (candidate->name().compare(name, Qt::CaseInsensitive) == 0)
                series = candidate;
        }
        if (series) {
            const bool upToDate = !filtered.isEmpty() && series->hasData() && series->earliestMSecs() == first
                && series->latestMSecs() == last;
            if (upToDate)
                continue;
            series->clear();
        } else {
            series = new cTevPlotData(dataSet, name);
            dataSet->addPlotSeries(series);
        }
        stale.append(series);
        staleChannels.append(ch);
    }
    PlotBuildReport report(this, stale.size(), columnTotal, maximum);
    fillSeries(stale, staleChannels, report);
    emit stage(QStringLiteral("Constructing plots (%1 of %1)").arg(columnTotal), 0, maximum);
    emit progress(maximum);
}

namespace {

// The points of one block of filtered rows for every series: values at the
// row's place in the block, and the places of rows without a value.
struct FillBlock
{
    int first = 0;
    int last = 0;
    std::vector<std::vector<int>> missing;
};

// Rows of one block: small enough that a long build reports often, large
// enough that a block's set-up costs nothing.
constexpr int fillBlockRows = 32768;

} // namespace

PlotBuildReport::PlotBuildReport(tFilter* filter, int seriesCount, int columnTotal, int maximum)
    : filter(filter)
    , seriesCount(seriesCount)
    , columnTotal(columnTotal)
    , maximum(maximum)
    , seriesFinished(columnTotal - seriesCount)
{
}

void PlotBuildReport::blockDone(int rows)
{
    std::lock_guard<std::mutex> lock(mutex);
    rowsDone += rows;
    emit filter->progress(int(qMin<qint64>(rowsDone * seriesCount, maximum)));
}

void PlotBuildReport::seriesDone()
{
    std::lock_guard<std::mutex> lock(mutex);
    ++seriesFinished;
    emit filter->stage(QStringLiteral("Constructing plots (%1 of %2)").arg(seriesFinished).arg(columnTotal), 0,
                       maximum);
}

namespace {

// The times of the rows with a value: all of them (shared) when none is
// missing; the values move down over the missing rows' places.
QVector<double> keepPresent(const QVector<double>& rowTimes, QVector<double>& values, const std::vector<int>& missing)
{
    if (missing.empty())
        return rowTimes;
    const int rowTotal = rowTimes.size();
    QVector<double> times(rowTotal - int(missing.size()));
    double* keptTimes = times.data();
    double* keptValues = values.data();
    const double* allTimes = rowTimes.constData();
    int kept = 0;
    size_t skip = 0;
    for (int i = 0; i < rowTotal; ++i) {
        if (skip < missing.size() && missing[skip] == i) {
            ++skip;
            continue;
        }
        keptTimes[kept] = allTimes[i];
        keptValues[kept++] = keptValues[i];
    }
    values.resize(kept);
    return times;
}

} // namespace

// Fills every series from the filtered rows, each row's values decoded once.
// The work is spread on the data set's series threads in three rounds: one
// task per series makes room for its points (so that their pages are first
// touched on every core), one task per block of rows decodes the block's
// values of every series, and one task per series drops the rows without a
// value and applies the series' limits, average and totals. Each point is
// computed by one task, in the same way on any number of threads. A series
// with a value in every row shares one vector of times with the others.
void tFilter::fillSeries(const QList<cTevPlotData*>& series, const QList<int>& channels, PlotBuildReport& report)
{
    const int n = series.size();
    if (n == 0)
        return;
    const int threads = dataSet->seriesThreads();
    const QVector<int>& filtered = dataSet->filtered;
    const TevRowStore& rows = dataSet->rowStore;
    const bool combined = dataSet->dataLocation == DV::CombinedView;
    const int rowTotal = filtered.size();
    QVector<double> rowTimes;
    QVector<QVector<double>> values(n);
    QVector<double>* columns = values.data();
    parallelwork::runOnThreads(n + 1, threads, [&](int s) { (s < n ? columns[s] : rowTimes).resize(rowTotal); });
    // The value positions of the series differ only between header sections.
    struct Wanted
    {
        int position;
        int series;
    };
    const int blockRows = dataSet->seriesBlockRows() > 0 ? dataSet->seriesBlockRows() : fillBlockRows;
    const int blockCount = qMax(1, int((qint64(rowTotal) + blockRows - 1) / blockRows));
    std::vector<FillBlock> blocks(static_cast<size_t>(blockCount));
    for (int b = 0; b < blockCount; ++b) {
        blocks[size_t(b)].first = int(qMin<qint64>(rowTotal, qint64(b) * blockRows));
        blocks[size_t(b)].last = int(qMin<qint64>(rowTotal, qint64(b + 1) * blockRows));
        blocks[size_t(b)].missing.resize(size_t(n));
    }
    double* times = rowTimes.data();
    std::vector<double*> out(static_cast<size_t>(n));
    for (int s = 0; s < n; ++s)
        out[size_t(s)] = columns[s].data();
    auto fillBlock = [&](FillBlock& block) {
        std::vector<Wanted> wanted(size_t(n), Wanted{-1, 0});
        const TevDataHeader* section = nullptr;
        for (int i = block.first; i < block.last; ++i) {
            const int r = filtered.at(i);
            times[i] = double(rows.msecs(r));
            if (combined || rows.header(r) != section || !section) {
                section = rows.header(r);
                for (int s = 0; s < n; ++s)
                    wanted[size_t(s)] = Wanted{combined ? channels.at(s) : dataSet->getValueIndex(r, channels.at(s)), s};
                std::sort(wanted.begin(), wanted.end(),
                          [](const Wanted& a, const Wanted& b) { return a.position < b.position; });
            }
            TevValueCodec::Reader reader(rows.valuesBegin(r), rows.valuesEnd(r));
            const QBitArray* blanked = rows.blankMask(r);
            // The reader moves on past each value it reads (a copy of it per
            // value costs more than the read); a position wanted again takes
            // the value read the first time.
            int at = 0;
            int readAt = -1;
            bool readOk = false;
            double value = 0.0;
            for (const Wanted& w : wanted) {
                bool present = w.position >= 0 && w.position < reader.count()
                    && !(blanked && w.position < blanked->size() && blanked->testBit(w.position));
                if (present) {
                    if (w.position != readAt) {
                        for (; at < w.position; ++at)
                            reader.skip();
                        readOk = reader.number(&value);
                        readAt = at++;
                    }
                    present = readOk;
                    if (present)
                        out[size_t(w.series)][i] = value;
                }
                if (!present)
                    block.missing[size_t(w.series)].push_back(i);
            }
        }
        report.blockDone(block.last - block.first);
    };
    parallelwork::runOnThreads(blockCount, threads, [&](int b) { fillBlock(blocks[size_t(b)]); });
    auto finish = [&](int s) {
        std::vector<int> missing;
        for (const FillBlock& block : blocks)
            missing.insert(missing.end(), block.missing[size_t(s)].begin(), block.missing[size_t(s)].end());
        const QVector<double> seriesTimes = keepPresent(rowTimes, columns[s], missing);
        series.at(s)->setRawData(seriesTimes, columns[s]);
        plotFilter filter(series.at(s));
        filter.runFilter();
        report.seriesDone();
    };
    parallelwork::runOnThreads(n, threads, finish);
}
