#ifndef TEV_DATAVIEW_PLOT_PLOTSETTINGSMAPS_H
#define TEV_DATAVIEW_PLOT_PLOTSETTINGSMAPS_H

#include "plotsettings.h"

#include <QList>
#include <QVariant>

// The plot records as the variant maps that the saved view blobs carry. The
// map keys and the variant type of every value are part of the blob format.
// Readers never fail: a missing key, or a value that does not convert to its
// type, takes the key's stored default, and keys no record knows are ignored.

// The whole plot and channel lists; readers append to the given list, which
// owns the channel records it gets.
void plotListToVariant(QVariant* variant, const QList<PlotSettings>& plots);
void channelListToVariant(QVariant* variant, const QList<PlottableSettings*>& channels);
void variantToPlotList(const QVariant& variant, QList<PlotSettings>* plots);
void variantToChannelList(const QVariant& variant, QList<PlottableSettings*>* channels);

QVariant plotToVariant(const PlotSettings& plot);
QVariant markerListToVariant(const QList<MarkerSettings>& markers);
QVariant markerToVariant(const MarkerSettings& marker);
QVariant pointListToVariant(const QList<DataPoint>& points);
QVariant pointToVariant(const DataPoint& point);
QVariant plottableToVariant(const PlottableSettings& channel);
QVariant filterSettingsToVariant(const ChannelFilterSettings& filter);
QVariant styleSettingsToVariant(const StyleSettings& style);

void variantToPlot(const QVariant& variant, PlotSettings* plot);
void variantToMarkerList(const QVariant& variant, QList<MarkerSettings>* markers);
void variantToMarker(const QVariant& variant, MarkerSettings* marker);
void variantToPointList(const QVariant& variant, QList<DataPoint>* points);
void variantToPoint(const QVariant& variant, DataPoint* point);
void variantToPlottable(const QVariant& variant, PlottableSettings* channel);
void variantToFilterSettings(const QVariant& variant, ChannelFilterSettings* filter);
void variantToStyleSettings(const QVariant& variant, StyleSettings* style);

#endif
