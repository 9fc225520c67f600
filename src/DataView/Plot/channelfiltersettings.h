#ifndef TEV_DATAVIEW_PLOT_CHANNELFILTERSETTINGS_H
#define TEV_DATAVIEW_PLOT_CHANNELFILTERSETTINGS_H

#include <QTime>

// How one plotted channel's points are limited, smoothed and totalled before
// they are drawn. Every plot series carries one; the channel's record in the
// view settings keeps the user's choice.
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
    // Follows the four options as they are switched; a stored record brings
    // back the value it was saved with.
    bool processingEnabled = false;
    // Not stored: set when a point is appended to a processed series and
    // cleared when the series has been processed.
    bool needsProcessing = false;

    // True when the points are changed before they are drawn.
    bool isProcessed() const
    {
        return processingEnabled && (maxEnabled || minEnabled || averageEnabled || cumulativeEnabled);
    }

    // Typing a limit, or a reset time, switches its option on.
    void setMaximumFilter(double value);
    void setMinimumFilter(double value);
    void setResetTime(const QTime& time);
    // A window of one sample or less is no average and is not taken.
    void setAverageWindow(int samples);
    void setCumulativeType(int type);

    void setMaximumFilterEnabled(bool on);
    void setMinimumFilterEnabled(bool on);
    void setAverageEnabled(bool on);
    void setCumulativeEnabled(bool on);

private:
    void switchOption(bool& option, bool on);
    bool anyOptionOn() const { return maxEnabled || minEnabled || averageEnabled || cumulativeEnabled; }
};

#endif
