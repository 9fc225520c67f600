#include "tfilter.h"

#include "tevdata.h"
#include "tevplotdata.h"
#include "tevvaluecodec.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <algorithm>
#include <limits>

namespace {

constexpr qint64 progressInterval = 100;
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

void tFilter::columnFilter()
{
    {
        QMutexLocker locker(&dataSet->mutex);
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
        buildPlots();
    }
    emit finished(this);
}

void tFilter::dateFilter()
{
    {
        QMutexLocker locker(&dataSet->mutex);
        filterRows();
        for (cTevPlotData* series : qAsConst(dataSet->plotList))
            series->setHasData(false);
        buildPlots();
    }
    emit finished(this);
}

void tFilter::filterRows()
{
    TevRowStore& rows = dataSet->rowStore;
    QList<int>& filtered = dataSet->filtered;
    const int count = rows.size();
    emit stage(QStringLiteral("Filtering by date"), 0, count);
    filtered.clear();
    rows.resetDisplayValues();
    if (!from.isValid() || !to.isValid())
        return;
    const qint64 fromMSecs = from.toMSecsSinceEpoch();
    const qint64 toMSecs = to.toMSecsSinceEpoch();
    const MarkedDataRules& rules = dataSet->ruleList;
    // Rule channel positions per header section, worked out once.
    QList<QHash<const TevDataHeader*, QList<int>>> positions;
    for (int i = 0; i < rules.size(); ++i)
        positions.append(QHash<const TevDataHeader*, QList<int>>());
    const bool hideWrapped = dataSet->hideWrapped;
    cTimeCheck timeCheck;
    QElapsedTimer clock;
    clock.start();
    for (int r = 0; r < count; ++r) {
        if (clock.elapsed() > progressInterval) {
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
            if (!rule->contains(t))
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
    const QList<int>& filtered = dataSet->filtered;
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
    fillSeries(stale, staleChannels);
    emit stage(QStringLiteral("Constructing plots (%1 of %1)").arg(columnTotal), 0, maximum);
    emit progress(maximum);
}

// Fills every series in one pass over the filtered rows, each row's values
// decoded once.
void tFilter::fillSeries(const QList<cTevPlotData*>& series, const QList<int>& channels)
{
    const int n = series.size();
    if (n == 0)
        return;
    const QList<int>& filtered = dataSet->filtered;
    const TevRowStore& rows = dataSet->rowStore;
    const bool combined = dataSet->dataLocation == DV::CombinedView;
    QVector<QVector<double>> times(n);
    QVector<QVector<double>> values(n);
    for (int s = 0; s < n; ++s) {
        times[s].reserve(filtered.size());
        values[s].reserve(filtered.size());
    }
    // The series' value positions in the current row, sorted, so that one
    // walk over the row reaches them all.
    struct Wanted
    {
        int position;
        int series;
    };
    std::vector<Wanted> wanted(size_t(n), Wanted{-1, 0});
    QElapsedTimer clock;
    clock.start();
    const int rowTotal = filtered.size();
    for (int i = 0; i < rowTotal; ++i) {
        const int r = filtered.at(i);
        for (int s = 0; s < n; ++s)
            wanted[size_t(s)] = Wanted{combined ? channels.at(s) : dataSet->getValueIndex(r, channels.at(s)), s};
        std::sort(wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) { return a.position < b.position; });
        TevValueCodec::Reader reader(rows.valuesBegin(r), rows.valuesEnd(r));
        const double time = double(rows.msecs(r));
        int at = 0;
        for (const Wanted& w : wanted) {
            if (w.position < 0 || w.position >= reader.count() || rows.isBlanked(r, w.position))
                continue;
            for (; at < w.position; ++at)
                reader.skip();
            double value;
            TevValueCodec::Reader copy = reader;
            if (copy.number(&value)) {
                times[w.series].append(time);
                values[w.series].append(value);
            }
        }
        if (clock.elapsed() > progressInterval) {
            emit progress(int(qMin<qint64>(qint64(i) * n, std::numeric_limits<int>::max())));
            clock.restart();
        }
    }
    for (int s = 0; s < n; ++s) {
        series.at(s)->setRawData(std::move(times[s]), std::move(values[s]));
        plotFilter filter(series.at(s));
        filter.runFilter();
    }
}
