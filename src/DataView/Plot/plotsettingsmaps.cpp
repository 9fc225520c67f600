/*
 * Converts plot, channel, marker, style, filter and point records to and from QVariantMaps under
 * short keys, and lists of records to and from QVariantLists. Each writer has a reader that takes
 * its keys back. Readers fall back to a default for an absent or unconvertible key, and list
 * readers append to the list they are given. Channels are written from pointers and read back into
 * newly allocated records. A plot map leaves out the automatic bounds, the channel list and the
 * top-axis label.
 */
#include "plotsettingsmaps.h"

#include <QColor>
#include <QVariantList>
#include <QVariantMap>

namespace {

// The value of a key as the type the format gives it: taken as it is when it
// has that type, else converted by Qt; missing when absent or unconvertible.
template <class T>
T mapValue(const QVariantMap& map, const char* key, int type, const T& missing)
{
    const auto found = map.constFind(QLatin1String(key));
    if (found == map.constEnd())
        return missing;
    // A value already of the wanted type is returned without conversion.
    if (found->userType() == type)
        return found->value<T>();
    QVariant converted = *found;
    // For example, "3" stored under an Int key converts to 3, while "abc" fails and returns
    // missing.
    if (!converted.convert(type))
        return missing;
    return converted.value<T>();
}

bool boolValue(const QVariantMap& map, const char* key, bool missing = false)
{
    return mapValue<bool>(map, key, QMetaType::Bool, missing);
}

int intValue(const QVariantMap& map, const char* key, int missing = 0)
{
    return mapValue<int>(map, key, QMetaType::Int, missing);
}

// Integers the format keeps unsigned; -1 comes back from its unsigned form.
int uintValue(const QVariantMap& map, const char* key, uint missing = 0)
{
    // A stored 4294967295 is read as uint and cast back to -1. An absent key gives missing, which
    // for ya and xa is the default axis.
    return int(mapValue<uint>(map, key, QMetaType::UInt, missing));
}

double doubleValue(const QVariantMap& map, const char* key)
{
    return mapValue<double>(map, key, QMetaType::Double, 0.0);
}

QString stringValue(const QVariantMap& map, const char* key)
{
    return mapValue<QString>(map, key, QMetaType::QString, QString());
}

QDateTime dateTimeValue(const QVariantMap& map, const char* key)
{
    return mapValue<QDateTime>(map, key, QMetaType::QDateTime, QDateTime());
}

QColor colourValue(const QVariantMap& map, const char* key)
{
    return mapValue<QColor>(map, key, QMetaType::QColor, QColor());
}

QVariant unsignedValue(int value)
{
    // Negative ints are written in unsigned form, so -1 becomes 4294967295.
    return QVariant(uint(value));
}

// Pen widths outside 1 to 5 (negative ones included) are drawn 1 wide.
int thicknessValue(const QVariantMap& map)
{
    // An absent thk gives 1. A width written from -2 arrives as 4294967294, which is above 5, and
    // becomes 1, as does 0.
    const uint thickness = mapValue<uint>(map, "thk", QMetaType::UInt, 1);
    return thickness == 0 || thickness > 5 ? 1 : int(thickness);
}

void readStyleKeys(const QVariantMap& map, StyleSettings* style)
{
    // These are the keys that both style layouts share; thickness is read separately because the
    // older channel layout lacks it.
    style->reserved = boolValue(map, "pcs");
    style->plotStyle = uintValue(map, "ps");
    style->symbolStyle = uintValue(map, "ss");
    style->linePenStyle = uintValue(map, "lps");
    style->lineColour = colourValue(map, "lc");
    style->shadingColour = colourValue(map, "sc");
}

template <class Record, class Writer>
QVariant listToVariant(const QList<Record>& records, Writer write)
{
    QVariantList list;
    // Each record becomes one list element, in order, through the writer passed in.
    list.reserve(records.size());
    for (const Record& record : records)
        list.append(write(record));
    return list;
}

template <class Record, class Reader>
void appendFromVariant(const QVariant& variant, QList<Record>* records, const Record& fresh, Reader read)
{
    // A variant that is not a list gives an empty list, so nothing is appended.
    const QVariantList list = variant.toList();
    records->reserve(records->size() + list.size());
    for (const QVariant& element : list) {
        // Each element starts from a copy of fresh, so keys the reader leaves alone keep fresh's
        // values rather than the previous element's.
        Record record = fresh;
        read(element, &record);
        records->append(record);
    }
}

} // namespace

QVariant styleSettingsToVariant(const StyleSettings& style)
{
    QVariantMap map;
    map.insert(QStringLiteral("pcs"), style.reserved);
    // Style ints are stored unsigned, to be read back by uintValue.
    map.insert(QStringLiteral("ps"), unsignedValue(style.plotStyle));
    map.insert(QStringLiteral("ss"), unsignedValue(style.symbolStyle));
    map.insert(QStringLiteral("lps"), unsignedValue(style.linePenStyle));
    map.insert(QStringLiteral("lc"), style.lineColour);
    map.insert(QStringLiteral("sc"), style.shadingColour);
    map.insert(QStringLiteral("thk"), unsignedValue(style.thickness));
    return map;
}

void variantToStyleSettings(const QVariant& variant, StyleSettings* style)
{
    // A missing or non-map style reads as an empty map: the style ints become 0, the colours
    // become invalid QColors and the thickness becomes 1.
    const QVariantMap map = variant.toMap();
    readStyleKeys(map, style);
    style->thickness = thicknessValue(map);
}

QVariant filterSettingsToVariant(const ChannelFilterSettings& filter)
{
    QVariantMap map;
    map.insert(QStringLiteral("fmaxv"), filter.maxValue);
    map.insert(QStringLiteral("fmaxe"), filter.maxEnabled);
    map.insert(QStringLiteral("fminv"), filter.minValue);
    map.insert(QStringLiteral("fmine"), filter.minEnabled);
    map.insert(QStringLiteral("favev"), filter.averageTaps);
    map.insert(QStringLiteral("favee"), filter.averageEnabled);
    map.insert(QStringLiteral("ct"), filter.resetTime);
    map.insert(QStringLiteral("ce"), filter.cumulativeEnabled);
    map.insert(QStringLiteral("ctype"), filter.cumulativeType);
    map.insert(QStringLiteral("fe"), filter.processingEnabled);
    return map;
}

void variantToFilterSettings(const QVariant& variant, ChannelFilterSettings* filter)
{
    const QVariantMap map = variant.toMap();
    filter->maxValue = doubleValue(map, "fmaxv");
    filter->maxEnabled = boolValue(map, "fmaxe");
    filter->minValue = doubleValue(map, "fminv");
    filter->minEnabled = boolValue(map, "fmine");
    filter->averageTaps = intValue(map, "favev");
    filter->averageEnabled = boolValue(map, "favee");
    // An absent reset time gives a null QTime.
    filter->resetTime = mapValue<QTime>(map, "ct", QMetaType::QTime, QTime());
    filter->cumulativeEnabled = boolValue(map, "ce");
    filter->cumulativeType = intValue(map, "ctype");
    filter->processingEnabled = boolValue(map, "fe");
}

QVariant plottableToVariant(const PlottableSettings& channel)
{
    QVariantMap map;
    // Filter and style are nested maps under fil and ls.
    map.insert(QStringLiteral("fil"), filterSettingsToVariant(channel.filter));
    map.insert(QStringLiteral("ls"), styleSettingsToVariant(channel.style));
    map.insert(QStringLiteral("pi"), channel.plotIndex);
    map.insert(QStringLiteral("st"), channel.selectedForViewing);
    map.insert(QStringLiteral("cn"), channel.channelName);
    map.insert(QStringLiteral("dn"), channel.displayName);
    map.insert(QStringLiteral("ya"), unsignedValue(channel.yAxis));
    map.insert(QStringLiteral("xa"), unsignedValue(channel.xAxis));
    map.insert(QStringLiteral("ol"), channel.overlay);
    return map;
}

void variantToPlottable(const QVariant& variant, PlottableSettings* channel)
{
    const QVariantMap map = variant.toMap();
    // An absent fil gives an empty map, so every filter field falls back to zero or false.
    variantToFilterSettings(map.value(QStringLiteral("fil")), &channel->filter);
    // Only the key's presence is checked, so an ls that holds an empty map still takes this path
    // with default style values.
    if (map.contains(QStringLiteral("ls"))) {
        variantToStyleSettings(map.value(QStringLiteral("ls")), &channel->style);
    } else {
        // Written before styles had maps of their own: the style keys sit in
        // the channel map, and there is no thickness.
        readStyleKeys(map, &channel->style);
    }
    channel->plotIndex = intValue(map, "pi");
    channel->selectedForViewing = boolValue(map, "st");
    channel->channelName = stringValue(map, "cn");
    channel->displayName = stringValue(map, "dn");
    // Absent axes default to the left and bottom axes rather than to 0.
    channel->yAxis = uintValue(map, "ya", PlottableSettings::LeftAxis);
    channel->xAxis = uintValue(map, "xa", PlottableSettings::BottomAxis);
    channel->overlay = boolValue(map, "ol");
}

QVariant pointToVariant(const DataPoint& point)
{
    QVariantMap map;
    map.insert(QStringLiteral("ipx"), point.time);
    map.insert(QStringLiteral("ipy"), point.value);
    return map;
}

void variantToPoint(const QVariant& variant, DataPoint* point)
{
    const QVariantMap map = variant.toMap();
    point->time = dateTimeValue(map, "ipx");
    point->value = doubleValue(map, "ipy");
}

QVariant pointListToVariant(const QList<DataPoint>& points)
{
    return listToVariant(points, pointToVariant);
}

void variantToPointList(const QVariant& variant, QList<DataPoint>* points)
{
    appendFromVariant(variant, points, DataPoint(), variantToPoint);
}

QVariant markerToVariant(const MarkerSettings& marker)
{
    QVariantMap map;
    map.insert(QStringLiteral("ms"), unsignedValue(marker.markerStyle()));
    map.insert(QStringLiteral("mt"), marker.text());
    map.insert(QStringLiteral("mp"), pointListToVariant(marker.points()));
    map.insert(QStringLiteral("ls"), styleSettingsToVariant(marker.style()));
    return map;
}

void variantToMarker(const QVariant& variant, MarkerSettings* marker)
{
    const QVariantMap map = variant.toMap();
    // Every field is overwritten. A marker without ls gets zero style values, invalid colours and
    // thickness 1, whatever it held before.
    marker->setMarkerStyle(uintValue(map, "ms"));
    marker->setText(stringValue(map, "mt"));
    QList<DataPoint> points;
    // The points are read into a fresh list because variantToPointList appends.
    variantToPointList(map.value(QStringLiteral("mp")), &points);
    marker->setPoints(points);
    variantToStyleSettings(map.value(QStringLiteral("ls")), &marker->style());
}

QVariant markerListToVariant(const QList<MarkerSettings>& markers)
{
    return listToVariant(markers, markerToVariant);
}

void variantToMarkerList(const QVariant& variant, QList<MarkerSettings>* markers)
{
    appendFromVariant(variant, markers, MarkerSettings(), variantToMarker);
}

QVariant plotToVariant(const PlotSettings& plot)
{
    QVariantMap map;
    map.insert(QStringLiteral("dss"), plot.timeStartSet());
    // The stored time start is written even when dss is false, so a reload restores both.
    map.insert(QStringLiteral("ds"), plot.storedTimeStart());
    map.insert(QStringLiteral("dmin"), plot.dateMinimum());
    map.insert(QStringLiteral("dmax"), plot.dateMaximum());
    map.insert(QStringLiteral("vms"), plot.manualScale());
    map.insert(QStringLiteral("vminmans"), plot.manualMinimumSet());
    map.insert(QStringLiteral("vmaxmans"), plot.manualMaximumSet());
    map.insert(QStringLiteral("vminman"), plot.manualMinimum());
    map.insert(QStringLiteral("vmaxman"), plot.manualMaximum());
    map.insert(QStringLiteral("val"), plot.valueAxisLabel());
    map.insert(QStringLiteral("gl"), plot.gridLines());
    map.insert(QStringLiteral("title"), plot.title());
    map.insert(QStringLiteral("xlbl"), plot.xAxisLabel());
    map.insert(QStringLiteral("sd"), plot.startDay());
    map.insert(QStringLiteral("usd"), plot.startDaySet());
    map.insert(QStringLiteral("sdap"), plot.startDayForAllPlots());
    map.insert(QStringLiteral("marker"), markerListToVariant(plot.markers()));
    return map;
}

void variantToPlot(const QVariant& variant, PlotSettings* plot)
{
    const QVariantMap map = variant.toMap();
    plot->setTimeStartSet(boolValue(map, "dss"));
    plot->setTimeStart(dateTimeValue(map, "ds"));
    plot->setDateMinimum(dateTimeValue(map, "dmin"));
    plot->setDateMaximum(dateTimeValue(map, "dmax"));
    plot->setManualScale(boolValue(map, "vms"));
    // The bound and its typed-by-user mark are restored together, without setManualMinimum marking
    // them as typed.
    plot->restoreManualMinimum(doubleValue(map, "vminman"), boolValue(map, "vminmans"));
    plot->restoreManualMaximum(doubleValue(map, "vmaxman"), boolValue(map, "vmaxmans"));
    plot->setValueAxisLabel(stringValue(map, "val"));
    // gl is read only when present, so a map without it keeps grid lines on instead of reading
    // false.
    if (map.contains(QStringLiteral("gl")))
        plot->setGridLines(boolValue(map, "gl"));
    plot->setTitle(stringValue(map, "title"));
    plot->setXAxisLabel(stringValue(map, "xlbl"));
    // A missing sd gives a null QDate in place of the 2000-01-01 default.
    plot->setStartDay(mapValue<QDate>(map, "sd", QMetaType::QDate, QDate()));
    plot->setStartDaySet(boolValue(map, "usd"));
    plot->setStartDayForAllPlots(boolValue(map, "sdap"));
    // The markers are read into a fresh list that then replaces the plot's markers.
    QList<MarkerSettings> markers;
    variantToMarkerList(map.value(QStringLiteral("marker")), &markers);
    plot->setMarkers(markers);
}

void plotListToVariant(QVariant* variant, const QList<PlotSettings>& plots)
{
    *variant = listToVariant(plots, plotToVariant);
}

void channelListToVariant(QVariant* variant, const QList<PlottableSettings*>& channels)
{
    QVariantList list;
    list.reserve(channels.size());
    // Each pointer is dereferenced, so the list must hold no nulls.
    for (const PlottableSettings* channel : channels)
        list.append(plottableToVariant(*channel));
    *variant = list;
}

void variantToPlotList(const QVariant& variant, QList<PlotSettings>* plots)
{
    // Each element is read into a copy of a default PlotSettings, whose copied channel list is
    // empty.
    appendFromVariant(variant, plots, PlotSettings(), variantToPlot);
}

void variantToChannelList(const QVariant& variant, QList<PlottableSettings*>* channels)
{
    const QVariantList list = variant.toList();
    channels->reserve(channels->size() + list.size());
    for (const QVariant& element : list) {
        // Each element gets a new record held only by the list, and this function never deletes
        // it.
        auto* channel = new PlottableSettings;
        variantToPlottable(element, channel);
        channels->append(channel);
    }
}
