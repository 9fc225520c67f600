#ifndef TEV_DATAVIEW_TEVDATA_TEVPLOTDATA_H
#define TEV_DATAVIEW_TEVDATA_TEVPLOTDATA_H

#include "DataView/Plot/channelfiltersettings.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>

class QThread;
class TevData;

// The points of one plotted channel: times (milliseconds since the epoch,
// as QwtDate counts them) and values, as read and, when the channel's filter
// settings ask for it, processed. The vectors are handed out as implicitly
// shared copies, so a curve can take them with
// QwtPlotCurve::setSamples(getPlotXData(), getPlotYData()) without copying
// the points, and keeps them alive while a filter builds new ones.
class cTevPlotData
{
public:
    cTevPlotData(TevData* owner, const QString& name, const ChannelFilterSettings& settings = ChannelFilterSettings());

    QString name() const { return seriesName; }
    TevData* owner() const { return seriesOwner; }

    // Adds a point when the text (a decimal comma taken as a point) is a
    // number.
    void append(QDateTime time, QString value);
    // Adds a point whose time is already in milliseconds since the epoch.
    void appendPoint(double time, double value);
    // Replaces every point at once, as a build does.
    void setRawData(QVector<double> times, QVector<double> values);
    void clear();

    ChannelFilterSettings getSettings() const;
    void setSettings(const ChannelFilterSettings& settings);
    bool isProcessed() const;

    QVector<double> getPlotXData() const;
    QVector<double> getPlotYData() const;
    QVector<double> getRawXData() const;
    QVector<double> getRawYData() const;
    void setProcessedData(QVector<double> times, QVector<double> values, double minimum, double maximum);
    void setRange(double minimum, double maximum);

    bool hasData() const;
    void setHasData(bool on);
    // Set by the plot view when it draws the series.
    bool isPlotted() const;
    void setPlotted(bool on);
    double maximum() const;
    double minimum() const;
    QDateTime latestTime() const;
    QDateTime earliestTime() const;
    qint64 latestMSecs() const;
    qint64 earliestMSecs() const;

private:
    // The range of the values and times; the first point sets it.
    struct Extent
    {
        double maxValue = 0.0;
        double minValue = 0.0;
        qint64 latest = 0;
        qint64 earliest = 0;
        bool withData = false;

        void widen(qint64 msecs, double value)
        {
            if (!withData) {
                maxValue = minValue = value;
                earliest = latest = msecs;
                withData = true;
                return;
            }
            maxValue = qMax(maxValue, value);
            minValue = qMin(minValue, value);
            earliest = qMin(earliest, msecs);
            latest = qMax(latest, msecs);
        }
    };

    // Guards the members below; held only for a member's read or write, so
    // the plots read a series while a filter builds the next one.
    mutable QMutex lock;
    QString seriesName;
    Extent extent;
    bool plotted = false;
    ChannelFilterSettings settings;
    QVector<double> rawTimes;
    QVector<double> rawValues;
    QVector<double> processedTimes;
    QVector<double> processedValues;
    TevData* seriesOwner = nullptr;
};

// Applies a series' limits, running average and totals to its raw points.
// Made on a thread by the plots when they change a series' settings, or run
// at once on the caller's thread after a filter has filled the series.
class plotFilter : public QObject
{
    Q_OBJECT
public:
    plotFilter(cTevPlotData* series, QThread* thread = nullptr);

    cTevPlotData* series() const { return plotSeries; }
    QThread* thread() const { return filterThread; }

    // The steps on their own, for the series and for tests.
    static void applyLimits(QVector<double>& x, QVector<double>& y, const ChannelFilterSettings& settings);
    static void runningAverage(QVector<double>& x, QVector<double>& y, int taps);
    static void runningTotal(QVector<double>& y);
    static void periodicTotal(QVector<double>& x, QVector<double>& y, QTime resetTime);

signals:
    void finished(plotFilter* mFilter);
    void progress(int filtProgress);

public slots:
    void emitProgress(int filtProgress);
    void runFilter();

private:
    QThread* filterThread = nullptr;
    cTevPlotData* plotSeries = nullptr;
};

#endif
