#ifndef TEV_DATAVIEW_TEVDATA_TFILTER_H
#define TEV_DATAVIEW_TEVDATA_TFILTER_H

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>

#include <mutex>

class QThread;
class TevData;
class cTevPlotData;

// Tells rows whose time steps back from rows of a suspect run after a jump
// forward of more than a week (an instrument clock that was wrong for a
// while). A step back within an hour that the clock names twice at a change
// of offset is no step back of the clock. Times are whole seconds.
class cTimeCheck : public QObject
{
    Q_OBJECT
public:
    bool check(qint64 seconds, int row);

    int gapRow = -1;
    qint64 gapTime = 0;
    qint64 lastTime = 0;
    bool started = false;
};

class tFilter;

// Reports the building of plot series, from whichever thread finishes a
// part, in order: progress as blocks of rows are decoded, a stage as each
// channel's series is done.
class PlotBuildReport
{
public:
    PlotBuildReport(tFilter* filter, int seriesCount, int columnTotal, int maximum);
    void blockDone(int rows);
    void seriesDone();

private:
    tFilter* filter;
    std::mutex mutex;
    int seriesCount;
    int columnTotal;
    int maximum;
    qint64 rowsDone = 0;
    int seriesFinished;
};

// Filters a data set on a worker thread: by channel (table and plot columns
// from the chosen names) or by date (the rows in range, less those that
// marked-data rules or wrapped times hide), then builds the plot series of
// the plotted channels. Holds the data set's mutex for its whole run.
class tFilter : public QObject
{
    Q_OBJECT
public:
    tFilter(TevData* data, QDateTime from, QDateTime to, QThread* thread);
    tFilter(TevData* data, QStringList tableChannels, QStringList plotChannels, QList<int> axisNumbers,
            QThread* thread);
    // By channel, then by date: the plot series are built once, for both.
    tFilter(TevData* data, QStringList tableChannels, QStringList plotChannels, QList<int> axisNumbers,
            QDateTime from, QDateTime to, QThread* thread);

    QThread* thread() const { return workerThread; }
    TevData* data() const { return dataSet; }

signals:
    void finished(tFilter* mFilter);
    void progress(int portion);
    void stage(QString stageName, int minimum, int maximum);

public slots:
    void dateFilter();
    void columnFilter();
    void columnAndDateFilter();

private:
    QThread* workerThread = nullptr;
    TevData* dataSet = nullptr;
    QDateTime from;
    QDateTime to;
    QStringList tableChannels;
    QStringList plotChannels;
    QList<int> axisNumbers;

    void chooseColumns();
    void filterRows();
    // The rows of the period, then every plotted series built from them.
    void rebuildForPeriod();
    void buildPlots();
    void fillSeries(const QList<cTevPlotData*>& series, const QList<int>& channels, PlotBuildReport& report);
};

#endif
