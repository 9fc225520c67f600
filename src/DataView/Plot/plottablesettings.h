#ifndef TEV_DATAVIEW_PLOT_PLOTTABLESETTINGS_H
#define TEV_DATAVIEW_PLOT_PLOTTABLESETTINGS_H

#include "channelfiltersettings.h"
#include "stylesettings.h"

#include <QString>

class plotCurve;

// One channel of a data view: where and how it is drawn, and how its values
// are processed first. The view settings hold one per channel of the data set
// and hand out pointers to it, so a record is never moved once made.
struct PlottableSettings
{
    // QwtPlot axis ids.
    static constexpr int LeftAxis = 0;
    static constexpr int RightAxis = 1;
    static constexpr int BottomAxis = 2;
    static constexpr int TopAxis = 3;
    static constexpr int DefaultLargestAverageWindow = 15;

    // 1-based number of the plot the channel is drawn in; 0 not drawn.
    int plotIndex = 0;
    // The channel is among the data set's selected (table) channels.
    bool selectedForViewing = false;
    QString channelName;
    QString displayName;
    int yAxis = LeftAxis;
    // Bottom: the period; top: the secondary period.
    int xAxis = BottomAxis;
    // Not stored: the curve was selected when the customise dialog opened.
    bool selectedInPlot = false;
    // Not stored: the largest running-average window the dialog offers.
    int largestAverageWindow = DefaultLargestAverageWindow;
    // The record is the secondary-period twin of another channel.
    bool overlay = false;
    ChannelFilterSettings filter;
    StyleSettings style;

    // Takes what the customise dialog edits (names, selection in the plot,
    // style and filter); where the channel is plotted stays.
    void assignDisplay(const PlottableSettings& other);
    // Pen, symbol, fill, curve style and axes of the curve.
    void apply(plotCurve* curve) const;
};

#endif
