/*
 * Holds one data set's view: plots kept by value, channel settings owned through pointers, and a
 * colour palette, and converts them to and from a view blob. serialise gathers the identity, both
 * lists, the data set's metadata and its marked-data rules into a TevViewBlob and writes it.
 * deserialise reads a blob into the identity, the lists, the metadata and the rules. It then adds
 * a channel for each data channel the blob lacks, falls back to default channels when the blob
 * cannot be read, and removes duplicates. The data set's metadata is only touched under its
 * metadata mutex.
 */
#include "tevsingleviewsettings.h"

#include "DataView/Plot/averagewindow.h"
#include "DataView/Plot/plotsettingsmaps.h"
#include "DataView/TevData/tevdata.h"
#include "DataView/TevData/tevplotdata.h"
#include "tevviewblob.h"

#include <QDebug>
#include <QMutexLocker>
#include <QSet>

namespace {

// Eight colours, handed out in order to new channels; createChannel wraps back to the first after
// the last.
QList<QColor> defaultPalette()
{
    QList<QColor> palette;
    for (const char* name :
         {"limegreen", "royalblue", "crimson", "darkgoldenrod", "magenta", "blueviolet", "skyblue", "black"})
        palette.append(QColor(QLatin1String(name)));
    return palette;
}

// Each copied channel is a new heap object that the caller then owns; the source list is left as
// it was.
QList<PlottableSettings*> deepCopy(const QList<PlottableSettings*>& channels)
{
    QList<PlottableSettings*> copy;
    copy.reserve(channels.size());
    for (const PlottableSettings* channel : channels)
        copy.append(new PlottableSettings(*channel));
    return copy;
}

// The source data set's channel choice and period go with its view.
void copyChannelSelection(TevData* from, TevData* to)
{
    // Nothing is copied when either data set is missing or has no metadata, or when both are the
    // same set.
    if (!from || !to || from == to || !from->meta() || !to->meta())
        return;
    QStringList allChannels;
    QStringList plotChannels;
    QList<int> axisNumbers;
    QDateTime dateFrom;
    QDateTime dateTo;
    bool channelsSet = false;
    qint64 dataFileSize = 0;
    {
        QMutexLocker locker(from->metadataMutex());
        const TevDataMeta* meta = from->meta();
        allChannels = meta->allChannels;
        plotChannels = meta->plotChannels;
        axisNumbers = meta->axisNumbers;
        dateFrom = meta->dateFrom;
        dateTo = meta->dateTo;
        channelsSet = meta->channelsSet;
        dataFileSize = meta->dataFileSize;
    }
    QMutexLocker locker(to->metadataMutex());
    TevDataMeta* meta = to->meta();
    meta->allChannels = allChannels;
    meta->plotChannels = plotChannels;
    meta->axisNumbers = axisNumbers;
    meta->dateFrom = dateFrom;
    meta->dateTo = dateTo;
    meta->channelsSet = channelsSet;
    meta->dataFileSize = dataFileSize;
}

} // namespace

// The key is the data set's key when there is a data set, else the given key; the suffix is always
// ".view".
TevSingleViewSettings::TevSingleViewSettings(const QString& key, TevSettingsManager* store, TevData* data)
    : TevSettings(key, store, data)
    , colours(defaultPalette())
    , dataSet(data)
{
    settingsIdentity = TevSettingsIdentity(data ? data->getKey() : key, QStringLiteral(".view"));
}

TevSingleViewSettings::TevSingleViewSettings(const TevSingleViewSettings& other)
    : TevSettings(other)
{
    // The channels are deep-copied so each object deletes only its own; the data set pointer is
    // shared, not owned.
    copyViewFrom(other);
    dataSet = other.dataSet;
}

TevSingleViewSettings::TevSingleViewSettings(const QString& key, TevSingleViewSettings* source, TevData* data)
    : TevSettings(key, source, data)
    , colours(defaultPalette())
    , dataSet(data)
{
    // Besides the view, the source's channel choice and period are written into the new data set's
    // metadata.
    if (source)
        copyViewFrom(*source);
    if (source)
        copyChannelSelection(source->dataSet, data);
    settingsIdentity = TevSettingsIdentity(data ? data->getKey() : key, QStringLiteral(".view"));
}

TevSingleViewSettings::~TevSingleViewSettings()
{
    // channelList owns its PlottableSettings; plotList holds plain values.
    qDeleteAll(channelList);
}

void TevSingleViewSettings::copyViewFrom(const TevSingleViewSettings& other)
{
    colours = other.colours;
    plotList = other.plotList;
    // The old channels are deleted before the copy replaces the list, so none are leaked.
    qDeleteAll(channelList);
    channelList = deepCopy(other.channelList);
    reserved = other.reserved;
    hideWrapped = other.hideWrapped;
    nextColour = other.nextColour;
}

void TevSingleViewSettings::clearPlotsAndChannels()
{
    plotList.clear();
    qDeleteAll(channelList);
    channelList.clear();
}

QStringList TevSingleViewSettings::dataChannelNames() const
{
    if (!dataSet)
        return QStringList();
    QMutexLocker locker(dataSet->dataMutex());
    return dataSet->channelNames();
}

bool TevSingleViewSettings::seriesTimes(const QString& channelName, QVector<double>* times) const
{
    // False when there is no data set, no series of that name, or a series with no x values.
    const cTevPlotData* series = dataSet ? dataSet->findPlotData(channelName) : nullptr;
    if (!series)
        return false;
    *times = series->getRawXData();
    return !times->isEmpty();
}

void TevSingleViewSettings::createChannel(int channelIndex, int* highestPlot)
{
    auto* channel = new PlottableSettings;
    channelList.append(channel);
    // Brings nextColour back into the palette's range: with 8 colours, 17 becomes 1, so the 18th
    // channel gets "royalblue". qMax keeps a negative index from reaching at().
    while (!colours.isEmpty() && nextColour >= colours.size())
        nextColour -= colours.size();
    if (!colours.isEmpty())
        channel->style.lineColour = colours.at(qMax(nextColour, 0));
    const QStringList names = dataChannelNames();
    const QString name = names.value(channelIndex);
    channel->channelName = name;
    channel->displayName = name;

    QStringList plotChannels;
    QStringList tableChannels;
    QList<int> axisNumbers;
    if (dataSet && dataSet->meta()) {
        QMutexLocker locker(dataSet->metadataMutex());
        plotChannels = dataSet->meta()->plotChannels;
        tableChannels = dataSet->meta()->tableChannels;
        axisNumbers = dataSet->meta()->axisNumbers;
    }
    // Names match case-insensitively. Each match sets the plot index, so with repeated names the
    // last match wins, while highestPlot keeps the largest. Example: plotChannels {"a","b"} with
    // axisNumbers {2,1} puts "a" in plot 2 and raises highestPlot to 2. Indexes are capped at
    // MaximumPlots.
    for (int k = 0; k < plotChannels.size(); ++k) {
        if (plotChannels.at(k).toLower() != name.toLower())
            continue;
        // A plot channel without its number (the lists are written together)
        // goes into the first plot.
        channel->plotIndex = qMin(axisNumbers.value(k, 1), MaximumPlots);
        *highestPlot = qMax(*highestPlot, channel->plotIndex);
    }

    QVector<double> times;
    if (seriesTimes(name, &times))
        channel->largestAverageWindow = largestAverageWindow(times);
    // Channels listed among the table channels start out selected for viewing.
    if (tableChannels.contains(name, Qt::CaseInsensitive))
        channel->selectedForViewing = true;
    // The colour advances even when the palette is empty or the channel has no name.
    ++nextColour;
}

void TevSingleViewSettings::updateChannels()
{
    // Starts from the existing plot count, so plotList only ever grows here.
    int highestPlot = plotList.size();
    QSet<QString> held;
    // Overlays do not count as holding their channel, so a data channel that has only an overlay
    // still gets a channel of its own.
    for (const PlottableSettings* channel : qAsConst(channelList)) {
        if (!channel->overlay)
            held.insert(channel->channelName.toLower());
    }
    const QStringList names = dataChannelNames();
    for (int i = 0; i < names.size(); ++i) {
        if (!held.contains(names.at(i).toLower())) {
            createChannel(i, &highestPlot);
            held.insert(names.at(i).toLower());
        }
    }
    // Adds empty plots up to the highest plot index a new channel uses: with 2 plots and a new
    // channel in plot 4, two empty plots are appended.
    while (plotList.size() < highestPlot)
        plotList.append(PlotSettings());
}

// Expects empty lists; setDefault and deserialise clear them first.
void TevSingleViewSettings::buildDefaultChannels()
{
    int highestPlot = 0;
    const int count = dataChannelNames().size();
    for (int i = 0; i < count; ++i)
        createChannel(i, &highestPlot);
    for (int i = 0; i < highestPlot; ++i)
        plotList.append(PlotSettings());
}

void TevSingleViewSettings::setDefault()
{
    clearPlotsAndChannels();
    buildDefaultChannels();
}

void TevSingleViewSettings::removeDuplicateChannels()
{
    QSet<QPair<QString, int>> seen;
    // Keeps the first channel of each case-insensitive name and x axis pair and deletes the later
    // ones. The index only advances when a channel is kept, because takeAt shifts the rest down.
    for (int i = 0; i < channelList.size();) {
        PlottableSettings* channel = channelList.at(i);
        const QPair<QString, int> name(channel->channelName.toLower(), channel->xAxis);
        if (seen.contains(name)) {
            qDebug() << "duplicate channel" << channel->channelName;
            delete channelList.takeAt(i);
            continue;
        }
        seen.insert(name);
        ++i;
    }
}

TevViewBlob TevSingleViewSettings::blobContent(qint32 version)
{
    TevViewBlob content;
    content.version = version;
    // A view never saved gets the current UTC time. It is stored in the identity, so later
    // serialisations keep the same date.
    if (settingsIdentity.getDateModified() == TevSettingsIdentity::initialDate())
        settingsIdentity.setDateModified(QDateTime::currentDateTimeUtc());
    content.dateModified = settingsIdentity.getDateModified();
    content.serverId = settingsIdentity.getServerId();
    content.name = settingsIdentity.getName();
    plotListToVariant(&content.plots, plotList);
    channelListToVariant(&content.channels, channelList);
    if (dataSet && dataSet->meta()) {
        QMutexLocker locker(dataSet->metadataMutex());
        const TevDataMeta* meta = dataSet->meta();
        content.plotChannels = meta->plotChannels;
        content.tableChannels = meta->tableChannels;
        content.allChannels = meta->allChannels;
        content.dateFrom = meta->dateFrom;
        content.dateTo = meta->dateTo;
        content.axisNumbers = meta->axisNumbers;
        content.dataFileSize = meta->dataFileSize;
        content.comment = meta->comment;
        content.instrumentName = meta->instrumentName;
        content.channelsSet = meta->channelsSet;
        content.baseName = meta->baseName;
    }
    if (dataSet) {
        // The rules are copied by value into the blob content.
        for (const MarkedDataRule* rule : dataSet->rules())
            content.rules.append(*rule);
    }
    content.reservedFlag = reserved;
    content.hideWrappedData = hideWrapped;
    return content;
}

QByteArray TevSingleViewSettings::serialiseAtVersion(qint32 version)
{
    return writeViewBlob(blobContent(version));
}

QByteArray TevSingleViewSettings::serialise()
{
    return serialiseAtVersion(viewblob::ViewVersion);
}

void TevSingleViewSettings::applyMetadata(const TevViewBlob& content)
{
    if (!dataSet || !dataSet->meta())
        return;
    QMutexLocker locker(dataSet->metadataMutex());
    TevDataMeta* meta = dataSet->meta();
    meta->plotChannels = content.plotChannels;
    meta->tableChannels = content.tableChannels;
    meta->allChannels = content.allChannels;
    meta->dateFrom = content.dateFrom;
    meta->dateTo = content.dateTo;
    meta->axisNumbers = content.axisNumbers;
    meta->dataFileSize = content.dataFileSize;
    meta->comment = content.comment;
    meta->instrumentName = content.instrumentName;
    meta->channelsSet = content.channelsSet;
    // A combined blob leaves the data set's base name unchanged.
    if (!content.combined)
        meta->baseName = content.baseName;
}

void TevSingleViewSettings::applyBlob(const TevViewBlob& content)
{
    settingsIdentity.setDateModified(content.dateModified);
    // The date is always taken; the server id and the name only when the blob carries them.
    if (content.hasServerId())
        settingsIdentity.setServerId(content.serverId);
    if (content.hasName())
        settingsIdentity.setName(content.name);
    variantToPlotList(content.plots, &plotList);
    variantToChannelList(content.channels, &channelList);
    // Without metadata, the reserved flag, the rules and the hide-wrapped flag keep their current
    // values.
    if (!content.hasMetadata()) {
        // Older blobs left the metadata in the data set's XML file; a
        // combined view reads its own under its legacy name.
        if (!content.combined && dataSet && dataSet->meta())
            dataSet->meta()->readLegacyXml();
        return;
    }
    applyMetadata(content);
    if (content.hasRules()) {
        reserved = content.reservedFlag;
        MarkedDataRules rules;
        for (const MarkedDataRule& rule : content.rules)
            rules.append(new MarkedDataRule(rule));
        if (dataSet)
            dataSet->setRules(rules);
        // These copies are deleted as soon as setRules returns.
        qDeleteAll(rules);
    }
    if (content.hasHideWrappedData())
        hideWrapped = content.hideWrappedData;
}

bool TevSingleViewSettings::readBlob(const QByteArray& blob, bool combined)
{
    // The lists are cleared before parsing, so a failed read leaves no plots or channels.
    clearPlotsAndChannels();
    TevViewBlob content;
    if (!readViewBlob(blob, combined, &content))
        return false;
    applyBlob(content);
    return true;
}

bool TevSingleViewSettings::read(const QByteArray& blob)
{
    return readBlob(blob, false);
}

bool TevSingleViewSettings::deserialise(const QByteArray& blob)
{
    // updateChannels runs even after a failed read, but those channels are then discarded and the
    // defaults are built instead. Duplicates are removed in both cases, and the result still
    // reports whether the blob could be read.
    const bool ok = read(blob);
    updateChannels();
    if (!ok) {
        clearPlotsAndChannels();
        buildDefaultChannels();
    }
    removeDuplicateChannels();
    return ok;
}
