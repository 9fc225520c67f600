#ifndef TEV_DATAVIEW_PLOT_CHANNELFILTERSETTINGS_H
#define TEV_DATAVIEW_PLOT_CHANNELFILTERSETTINGS_H

#include <QTime>

// How one plotted channel's points are limited, smoothed and totalled before
// they are drawn. Every plot series carries one.
struct ChannelFilterSettings
{
    double maxValue = 0.0;
    bool maxEnabled = false;
    double minValue = 0.0;
    bool minEnabled = false;
    int averageTaps = 0;
    bool averageEnabled = false;
    QTime resetTime = QTime(0, 0, 0);
    bool cumulativeEnabled = false;
    // 1: a total per period that restarts at the reset time; any other
    // value: one running total.
    int cumulativeType = 1;
    bool processingEnabled = false;
    // Not stored: set when a point is appended to a processed series and
    // cleared when the series has been processed.
    bool needsProcessing = false;

    // True when the points are changed before they are drawn.
    bool isProcessed() const
    {
        return processingEnabled && (maxEnabled || minEnabled || averageEnabled || cumulativeEnabled);
    }
};

#endif
