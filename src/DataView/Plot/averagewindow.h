#ifndef TEV_DATAVIEW_PLOT_AVERAGEWINDOW_H
#define TEV_DATAVIEW_PLOT_AVERAGEWINDOW_H

#include <QVector>

// The number of samples (times in milliseconds since the epoch) on the last
// complete day: the local calendar day before the last sample's day.
int lastCompleteDaySampleCount(const QVector<double>& times);

// The largest running-average window the customise dialog offers for a
// series: a quarter of a day's samples, at least the default window.
int largestAverageWindow(const QVector<double>& times);

#endif
