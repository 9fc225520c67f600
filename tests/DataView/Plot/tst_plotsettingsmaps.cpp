// The plot and channel maps of the saved view blobs: every key with its
// variant type, round trips, and maps written by older versions.
#include "DataView/Plot/plotsettingsmaps.h"

#include <QtTest>

// Checks how plot, channel, filter, style and marker settings are converted to and from nested
// QVariantMaps with short keys. The writers (plottableToVariant, plotToVariant and the list
// writers) must produce exactly the listed keys and variant types. The readers
// (variantToPlottable, variantToPlot and the list readers) must restore every stored field and use
// their own defaults when a key is missing or its value does not convert. They must also accept an
// older channel layout that keeps the style keys at the top level. Helpers build fully populated
// samples and compare what is read back with what was written, field by field.
class tst_PlotSettingsMaps : public QObject
{
    Q_OBJECT

private slots:
    void channelMapKeysAndTypes();
    void plotMapKeysAndTypes();
    void roundTripKeepsEveryStoredField();
    void roundTripThroughADataStream();
    void noSymbolIsStoredAsAllBitsSet();
    void legacyChannelWithFlatStyleKeys();
    void thickness_data();
    void thickness();
    void missingKeysTakeTheReaderDefaults();
    void axisValues_data();
    void axisValues();
    void gridLinesOnlyWhenPresent();
    void markerWithoutPoints();
    void notAListOrNotAMapReadsAsNothing();
    void readersAppendToTheirLists();
};

namespace {

// Sets every stored field away from its default, so a field dropped on either side fails a
// comparison. It also sets selectedInPlot and largestAverageWindow, which are not stored, so
// compareChannels can show they are dropped. The caller owns the returned heap object and must
// delete it.
PlottableSettings* sampleChannel()
{
    auto* channel = new PlottableSettings;
    channel->plotIndex = 3;
    channel->selectedForViewing = true;
    // The non-ASCII character makes the round trips cover text beyond ASCII as well.
    channel->channelName = QString::fromUtf8("Temp °C");
    channel->displayName = "Air";
    channel->yAxis = PlottableSettings::RightAxis;
    channel->xAxis = PlottableSettings::TopAxis;
    channel->overlay = true;
    channel->selectedInPlot = true;
    channel->largestAverageWindow = 99;
    channel->filter.setMaximumFilter(40.5);
    channel->filter.setMinimumFilter(-2.25);
    channel->filter.setAverageWindow(7);
    channel->filter.setAverageEnabled(true);
    channel->filter.setResetTime(QTime(6, 30));
    channel->filter.setCumulativeType(0);
    channel->style.reserved = true;
    channel->style.setPlotStyle(StyleSettings::LineWithPoints);
    channel->style.linePenStyle = Qt::DotLine;
    channel->style.lineColour = QColor(10, 20, 30);
    channel->style.shadingColour = QColor(1, 2, 3, 4);
    channel->style.thickness = 4;
    return channel;
}

// Two markers of different styles, with the Point marker given an extra point so that the
// per-point loop in comparePlots covers more than one entry.
PlotSettings samplePlot()
{
    PlotSettings plot;
    plot.setTimeStartSet(true);
    plot.setTimeStart(QDateTime(QDate(2022, 1, 2), QTime(3, 4, 5), Qt::UTC));
    plot.setDateMinimum(QDateTime(QDate(2022, 1, 1), QTime(0, 0)));
    plot.setDateMaximum(QDateTime(QDate(2022, 2, 1), QTime(0, 0)));
    plot.setManualScale(true);
    plot.setManualMinimum(-1.5);
    plot.restoreManualMaximum(88, false);
    plot.setValueAxisLabel("kg/h");
    plot.setGridLines(false);
    plot.setTitle("Sap flow");
    plot.setXAxisLabel("time");
    plot.setStartDay(QDate(2022, 3, 4));
    plot.setStartDaySet(true);
    plot.setStartDayForAllPlots(true);
    MarkerSettings marker(MarkerSettings::Point, "peak", QDateTime(QDate(2022, 1, 5), QTime(12, 0)), 7.5);
    marker.setPoints(marker.points() << DataPoint{8.5, QDateTime(QDate(2022, 1, 6), QTime(1, 0))});
    plot.setMarkers({marker, MarkerSettings(MarkerSettings::ValueThreshold, "limit", QDateTime(), 3)});
    return plot;
}

// Also compares the enabled flags that the filter setters change, not only the stored values.
void compareChannels(const PlottableSettings& read, const PlottableSettings& written)
{
    QCOMPARE(read.plotIndex, written.plotIndex);
    QCOMPARE(read.selectedForViewing, written.selectedForViewing);
    QCOMPARE(read.channelName, written.channelName);
    QCOMPARE(read.displayName, written.displayName);
    QCOMPARE(read.yAxis, written.yAxis);
    QCOMPARE(read.xAxis, written.xAxis);
    QCOMPARE(read.overlay, written.overlay);
    QCOMPARE(read.filter.maxValue, written.filter.maxValue);
    QCOMPARE(read.filter.maxEnabled, written.filter.maxEnabled);
    QCOMPARE(read.filter.minValue, written.filter.minValue);
    QCOMPARE(read.filter.minEnabled, written.filter.minEnabled);
    QCOMPARE(read.filter.averageTaps, written.filter.averageTaps);
    QCOMPARE(read.filter.averageEnabled, written.filter.averageEnabled);
    QCOMPARE(read.filter.resetTime, written.filter.resetTime);
    QCOMPARE(read.filter.cumulativeEnabled, written.filter.cumulativeEnabled);
    QCOMPARE(read.filter.cumulativeType, written.filter.cumulativeType);
    QCOMPARE(read.filter.processingEnabled, written.filter.processingEnabled);
    QCOMPARE(read.style.reserved, written.style.reserved);
    QCOMPARE(read.style.plotStyle, written.style.plotStyle);
    QCOMPARE(read.style.symbolStyle, written.style.symbolStyle);
    QCOMPARE(read.style.linePenStyle, written.style.linePenStyle);
    QCOMPARE(read.style.lineColour, written.style.lineColour);
    QCOMPARE(read.style.shadingColour, written.style.shadingColour);
    QCOMPARE(read.style.thickness, written.style.thickness);
    // Not stored.
    QCOMPARE(read.selectedInPlot, false);
    // The written side holds 99 from sampleChannel, so this proves the value comes from the reader
    // and not from the map.
    QCOMPARE(read.largestAverageWindow, 15);
}

// The last three checks show that channels, the top axis label and the auto minimum are not part
// of the plot map, so a read plot leaves them empty or invalid.
void comparePlots(const PlotSettings& read, const PlotSettings& written)
{
    QCOMPARE(read.timeStartSet(), written.timeStartSet());
    QCOMPARE(read.storedTimeStart(), written.storedTimeStart());
    QCOMPARE(read.dateMinimum(), written.dateMinimum());
    QCOMPARE(read.dateMaximum(), written.dateMaximum());
    QCOMPARE(read.manualScale(), written.manualScale());
    QCOMPARE(read.manualMinimumSet(), written.manualMinimumSet());
    QCOMPARE(read.manualMaximumSet(), written.manualMaximumSet());
    QCOMPARE(read.manualMinimum(), written.manualMinimum());
    QCOMPARE(read.manualMaximum(), written.manualMaximum());
    QCOMPARE(read.valueAxisLabel(), written.valueAxisLabel());
    QCOMPARE(read.gridLines(), written.gridLines());
    QCOMPARE(read.title(), written.title());
    QCOMPARE(read.xAxisLabel(), written.xAxisLabel());
    QCOMPARE(read.startDay(), written.startDay());
    QCOMPARE(read.startDaySet(), written.startDaySet());
    QCOMPARE(read.startDayForAllPlots(), written.startDayForAllPlots());
    QCOMPARE(read.markers().size(), written.markers().size());
    for (int m = 0; m < read.markers().size(); ++m) {
        const MarkerSettings a = read.markers().at(m);
        const MarkerSettings b = written.markers().at(m);
        QCOMPARE(a.markerStyle(), b.markerStyle());
        QCOMPARE(a.text(), b.text());
        QCOMPARE(a.points().size(), b.points().size());
        for (int p = 0; p < a.points().size(); ++p) {
            QCOMPARE(a.points().at(p).value, b.points().at(p).value);
            QCOMPARE(a.points().at(p).time, b.points().at(p).time);
        }
        QCOMPARE(a.style().symbolStyle, b.style().symbolStyle);
        QCOMPARE(a.style().lineColour, b.style().lineColour);
        QCOMPARE(a.style().shadingColour, b.style().shadingColour);
        QCOMPARE(a.style().thickness, b.style().thickness);
        QCOMPARE(a.style().linePenStyle, b.style().linePenStyle);
    }
    QVERIFY(read.channels().isEmpty());
    QVERIFY(read.xTopAxisLabel().isEmpty());
    QVERIFY(!read.autoMinimumValid());
}

QVariantMap mapOf(const QVariant& variant)
{
    return variant.toMap();
}

// Reads into a default-constructed channel, so every field the map lacks shows the value the
// reader leaves or sets.
PlottableSettings readChannel(const QVariantMap& map)
{
    PlottableSettings channel;
    variantToPlottable(map, &channel);
    return channel;
}

} // namespace

void tst_PlotSettingsMaps::channelMapKeysAndTypes()
{
    std::unique_ptr<PlottableSettings> channel(sampleChannel());
    const QVariantMap map = mapOf(plottableToVariant(*channel));
    // QVariantMap keeps its keys sorted, so the expected list is alphabetical, and any added,
    // renamed or dropped key fails here.
    QCOMPARE(map.keys(), (QStringList{"cn", "dn", "fil", "ls", "ol", "pi", "st", "xa", "ya"}));
    // Both axis enums are stored as UInt, while the plot index is stored as Int.
    const QList<QPair<QString, int>> types{{"pi", QMetaType::Int},       {"st", QMetaType::Bool},
                                           {"cn", QMetaType::QString},   {"dn", QMetaType::QString},
                                           {"ya", QMetaType::UInt},      {"xa", QMetaType::UInt},
                                           {"ol", QMetaType::Bool},      {"fil", QMetaType::QVariantMap},
                                           {"ls", QMetaType::QVariantMap}};
    for (const auto& type : types)
        QCOMPARE(map.value(type.first).userType(), type.second);
    const QVariantMap filter = map.value("fil").toMap();
    QCOMPARE(filter.keys(),
             (QStringList{"ce", "ct", "ctype", "favee", "favev", "fe", "fmaxe", "fmaxv", "fmine", "fminv"}));
    QCOMPARE(filter.value("fmaxv").userType(), int(QMetaType::Double));
    QCOMPARE(filter.value("favev").userType(), int(QMetaType::Int));
    QCOMPARE(filter.value("ct").userType(), int(QMetaType::QTime));
    QCOMPARE(filter.value("ctype").userType(), int(QMetaType::Int));
    const QVariantMap style = map.value("ls").toMap();
    QCOMPARE(style.keys(), (QStringList{"lc", "lps", "pcs", "ps", "sc", "ss", "thk"}));
    // Every enum-like style field, and the thickness, is written as UInt.
    for (const char* key : {"ps", "ss", "lps", "thk"})
        QCOMPARE(style.value(key).userType(), int(QMetaType::UInt));
    QCOMPARE(style.value("lc").userType(), int(QMetaType::QColor));
    QCOMPARE(style.value("pcs").userType(), int(QMetaType::Bool));
}

void tst_PlotSettingsMaps::plotMapKeysAndTypes()
{
    const QVariantMap map = mapOf(plotToVariant(samplePlot()));
    // Seventeen keys, in sorted order. Nothing here holds channels, which are written separately
    // by channelListToVariant.
    QCOMPARE(map.keys(), (QStringList{"dmax", "dmin", "ds", "dss", "gl", "marker", "sd", "sdap", "title", "usd",
                                      "val", "vmaxman", "vmaxmans", "vminman", "vminmans", "vms", "xlbl"}));
    QCOMPARE(map.value("ds").userType(), int(QMetaType::QDateTime));
    QCOMPARE(map.value("sd").userType(), int(QMetaType::QDate));
    QCOMPARE(map.value("vminman").userType(), int(QMetaType::Double));
    QCOMPARE(map.value("marker").userType(), int(QMetaType::QVariantList));
    // The first marker is the Point marker from samplePlot. Its points sit under "mp" as a list of
    // maps, each holding "ipx" and "ipy".
    const QVariantMap marker = map.value("marker").toList().first().toMap();
    QCOMPARE(marker.keys(), (QStringList{"ls", "mp", "ms", "mt"}));
    QCOMPARE(marker.value("ms").userType(), int(QMetaType::UInt));
    const QVariantMap point = marker.value("mp").toList().first().toMap();
    QCOMPARE(point.keys(), (QStringList{"ipx", "ipy"}));
    QCOMPARE(point.value("ipy").userType(), int(QMetaType::Double));
}

// The second entry in each list is default-constructed, so the defaults must survive a round trip
// as well. variantToChannelList allocates new channels, and those are deleted at the end along
// with the originals.
void tst_PlotSettingsMaps::roundTripKeepsEveryStoredField()
{
    QList<PlottableSettings*> channels{sampleChannel(), new PlottableSettings};
    QList<PlotSettings> plots{samplePlot(), PlotSettings()};
    QVariant plotVariant;
    QVariant channelVariant;
    plotListToVariant(&plotVariant, plots);
    channelListToVariant(&channelVariant, channels);

    QList<PlotSettings> readPlots;
    QList<PlottableSettings*> readChannels;
    variantToPlotList(plotVariant, &readPlots);
    variantToChannelList(channelVariant, &readChannels);
    QCOMPARE(readPlots.size(), 2);
    QCOMPARE(readChannels.size(), 2);
    for (int i = 0; i < 2; ++i) {
        comparePlots(readPlots.at(i), plots.at(i));
        compareChannels(*readChannels.at(i), *channels.at(i));
    }
    qDeleteAll(channels);
    qDeleteAll(readChannels);
}

// Streams the variant with data stream version 15, so every stored type must survive binary
// serialisation and come back as the same type. The inner scope ends the writer before a separate
// reader opens on the same bytes.
void tst_PlotSettingsMaps::roundTripThroughADataStream()
{
    std::unique_ptr<PlottableSettings> channel(sampleChannel());
    QVariant written;
    channelListToVariant(&written, {channel.get()});
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(15);
        out << written;
    }
    QDataStream in(bytes);
    in.setVersion(15);
    QVariant read;
    in >> read;
    QList<PlottableSettings*> channels;
    variantToChannelList(read, &channels);
    QCOMPARE(channels.size(), 1);
    compareChannels(*channels.first(), *channel);
    qDeleteAll(channels);
}

// A default channel has symbolStyle -1. It is written as the UInt 0xFFFFFFFF, which is -1
// converted to unsigned, and the reader turns 0xFFFFFFFF back into -1.
void tst_PlotSettingsMaps::noSymbolIsStoredAsAllBitsSet()
{
    PlottableSettings channel;
    QCOMPARE(channel.style.symbolStyle, -1);
    const QVariant ss = mapOf(plottableToVariant(channel)).value("ls").toMap().value("ss");
    QCOMPARE(ss.userType(), int(QMetaType::UInt));
    QCOMPARE(ss.toUInt(), 0xFFFFFFFFu);
    QVariantMap map;
    map.insert("ls", QVariantMap{{"ss", QVariant(0xFFFFFFFFu)}});
    QCOMPARE(readChannel(map).style.symbolStyle, -1);
}

// The old layout has no "ls" sub-map. Its style keys sit next to "cn" and "pi", and the reader
// takes them from there, with "pcs" becoming reserved.
void tst_PlotSettingsMaps::legacyChannelWithFlatStyleKeys()
{
    const QVariantMap map{{"cn", "Temp"},
                          {"pi", 1},
                          {"pcs", true},
                          {"ps", 2u},
                          {"ss", 0xFFFFFFFFu},
                          {"lps", 3u},
                          {"lc", QColor(Qt::red)},
                          {"sc", QColor(Qt::blue)},
                          {"thk", 4u}};
    const PlottableSettings channel = readChannel(map);
    QCOMPARE(channel.channelName, QString("Temp"));
    QVERIFY(channel.style.reserved);
    QCOMPARE(channel.style.plotStyle, 2);
    QCOMPARE(channel.style.symbolStyle, -1);
    QCOMPARE(channel.style.linePenStyle, 3);
    QCOMPARE(channel.style.lineColour, QColor(Qt::red));
    QCOMPARE(channel.style.shadingColour, QColor(Qt::blue));
    // No thickness in that layout, even when the key happens to be there.
    QCOMPARE(channel.style.thickness, 1);
}

// Only 5 of these values is accepted as stored. The values 7 and 0, -3 as an int, and uint(-3)
// (4294967293) all fall back to 1. Text "2" converts and is kept, and a missing key also gives 1.
void tst_PlotSettingsMaps::thickness_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("thickness");
    QTest::newRow("5") << QVariant(5u) << 5;
    QTest::newRow("7") << QVariant(7u) << 1;
    QTest::newRow("0") << QVariant(0u) << 1;
    QTest::newRow("-3 as int") << QVariant(-3) << 1;
    QTest::newRow("-3 unsigned") << QVariant(uint(-3)) << 1;
    QTest::newRow("text 2") << QVariant("2") << 2;
    QTest::newRow("missing") << QVariant() << 1;
}

void tst_PlotSettingsMaps::thickness()
{
    QFETCH(QVariant, stored);
    QFETCH(int, thickness);
    QVariantMap style;
    // The "missing" row leaves the key out entirely, rather than storing an invalid variant under
    // it.
    if (stored.isValid())
        style.insert("thk", stored);
    StyleSettings read;
    variantToStyleSettings(style, &read);
    QCOMPARE(read.thickness, thickness);
}

// The reader defaults can differ from those of a new object: symbolStyle reads as 0 here, whereas
// a default-constructed channel holds -1.
void tst_PlotSettingsMaps::missingKeysTakeTheReaderDefaults()
{
    const PlottableSettings channel = readChannel(QVariantMap{{"ls", QVariantMap()}});
    QCOMPARE(channel.style.symbolStyle, 0);
    QCOMPARE(channel.style.linePenStyle, 0);
    QVERIFY(!channel.style.shadingColour.isValid());
    QCOMPARE(channel.filter.cumulativeType, 0);
    QVERIFY(!channel.filter.resetTime.isValid());
    QCOMPARE(channel.xAxis, 2);
    QCOMPARE(channel.yAxis, 0);
    PlotSettings plot;
    variantToPlot(QVariantMap(), &plot);
    QVERIFY(!plot.startDay().isValid());
    QVERIFY(plot.gridLines());
    QVERIFY(!plot.storedTimeStart().isValid());
    // A value of the wrong type that does not convert counts as missing.
    const PlottableSettings odd = readChannel(QVariantMap{{"pi", "x"}, {"dn", QVariantList{1}}});
    QCOMPARE(odd.plotIndex, 0);
    QCOMPARE(odd.displayName, QString());
}

// Text holding a number is converted, while words are not, so "top" and "right" fall back to the
// defaults of 2 and 0.
void tst_PlotSettingsMaps::axisValues_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<int>("xAxis");
    QTest::addColumn<int>("yAxis");
    QTest::newRow("missing") << QVariantMap() << 2 << 0;
    QTest::newRow("xa as text 3") << QVariantMap{{"xa", "3"}} << 3 << 0;
    QTest::newRow("not numbers") << QVariantMap{{"xa", "top"}, {"ya", "right"}} << 2 << 0;
    QTest::newRow("ints") << QVariantMap{{"xa", 3}, {"ya", 1}} << 3 << 1;
}

void tst_PlotSettingsMaps::axisValues()
{
    QFETCH(QVariantMap, map);
    QFETCH(int, xAxis);
    QFETCH(int, yAxis);
    const PlottableSettings channel = readChannel(map);
    QCOMPARE(channel.xAxis, xAxis);
    QCOMPARE(channel.yAxis, yAxis);
}

// variantToPlot changes gridLines only when "gl" is present, so a plot already set to false stays
// false. variantToPlotList reads each entry into a fresh PlotSettings, whose gridLines is true, so
// an empty map there gives true.
void tst_PlotSettingsMaps::gridLinesOnlyWhenPresent()
{
    PlotSettings plot;
    plot.setGridLines(false);
    variantToPlot(QVariantMap(), &plot);
    QVERIFY(!plot.gridLines());
    PlotSettings fresh;
    variantToPlot(QVariantMap{{"gl", false}}, &fresh);
    QVERIFY(!fresh.gridLines());
    QList<PlotSettings> plots;
    variantToPlotList(QVariantList{QVariantMap()}, &plots);
    QVERIFY(plots.first().gridLines());
}

// With no "mp" key the marker has no points. With no "ls" key, the style takes the reader
// defaults, for example a thickness of 1.
void tst_PlotSettingsMaps::markerWithoutPoints()
{
    QList<MarkerSettings> markers;
    variantToMarkerList(QVariantList{QVariantMap{{"ms", 3u}, {"mt", "no place"}}}, &markers);
    QCOMPARE(markers.size(), 1);
    QCOMPARE(markers.first().markerStyle(), 3);
    QVERIFY(markers.first().points().isEmpty());
    // Every style key missing reads the reader defaults.
    QCOMPARE(markers.first().style().thickness, 1);
    QCOMPARE(markers.first().style().symbolStyle, 0);
}

// An input that is not a list appends nothing. A list element that is not a map still yields one
// channel, read as if from an empty map, which is why xAxis is 2.
void tst_PlotSettingsMaps::notAListOrNotAMapReadsAsNothing()
{
    QList<PlotSettings> plots;
    variantToPlotList(QVariant("text"), &plots);
    QVERIFY(plots.isEmpty());
    QList<PlottableSettings*> channels;
    variantToChannelList(QVariant(12), &channels);
    QVERIFY(channels.isEmpty());
    variantToChannelList(QVariantList{QVariant(1.5)}, &channels);
    QCOMPARE(channels.size(), 1);
    QCOMPARE(channels.first()->xAxis, 2);
    qDeleteAll(channels);
}

// Readers append to the list they are given and do not clear it, so one existing plot plus one
// read plot makes two.
void tst_PlotSettingsMaps::readersAppendToTheirLists()
{
    QList<PlotSettings> plots{PlotSettings()};
    variantToPlotList(QVariantList{QVariantMap{{"title", "second"}}}, &plots);
    QCOMPARE(plots.size(), 2);
    QCOMPARE(plots.last().title(), QString("second"));
}

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(tst_PlotSettingsMaps)
#include "tst_plotsettingsmaps.moc"
