#ifndef TEV_DATAVIEW_TEVSETTINGS_TEVSINGLEVIEWSETTINGS_H
#define TEV_DATAVIEW_TEVSETTINGS_TEVSINGLEVIEWSETTINGS_H

#include "DataView/Plot/plotsettings.h"
#include "tevsettings.h"
#include "tevviewblob.h"

#include <QColor>
#include <QList>
#include <QVector>

class TevData;

// The view of one data set: its plots, one channel record per channel of the
// data set, and a few display switches. Its blob also carries the data set's
// metadata and marked-data rules, so reading one overwrites those.
class TevSingleViewSettings : public TevSettings
{
    Q_OBJECT
public:
    // Plots a stored view may ask for; more are not made.
    static constexpr int MaximumPlots = viewblob::MaximumPlots;

    // The key is the data set's; the data set is also the parent.
    TevSingleViewSettings(const QString& key, TevSettingsManager* store, TevData* data);
    TevSingleViewSettings(const TevSingleViewSettings& other);
    // The content of another view for another data set (the data set takes
    // the source data set's channel selection and dates).
    TevSingleViewSettings(const QString& key, TevSingleViewSettings* source, TevData* data);
    ~TevSingleViewSettings() override;

    // Appends a default record for the data set's channel at the index;
    // *highestPlot grows to the plot the metadata puts it in.
    void createChannel(int channelIndex, int* highestPlot);
    // A default record for every channel of the data set without one.
    void updateChannels();
    void setDefault() override;
    QByteArray serialise() override;
    bool deserialise(const QByteArray& blob) override;
    // Empties the plots and channels and takes a blob's content; false,
    // taking nothing of the blob, when it is refused.
    virtual bool read(const QByteArray& blob);
    // The blob at an older version of the layout, for tests of the readers.
    QByteArray serialiseAtVersion(qint32 version);

    QList<PlotSettings>& plots() { return plotList; }
    const QList<PlotSettings>& plots() const { return plotList; }
    // Owned by the settings.
    QList<PlottableSettings*>& channels() { return channelList; }
    const QList<PlottableSettings*>& channels() const { return channelList; }
    bool reservedFlag() const { return reserved; }
    void setReservedFlag(bool on) { reserved = on; }
    bool hideWrappedData() const { return hideWrapped; }
    void setHideWrappedData(bool on) { hideWrapped = on; }
    QList<QColor> palette() const { return colours; }
    TevData* data() const { return dataSet; }

protected:
    // The blob's fields from these settings and the data set.
    virtual TevViewBlob blobContent(qint32 version);
    // Takes what a read blob holds into the settings and the data set.
    virtual void applyBlob(const TevViewBlob& content);
    void applyMetadata(const TevViewBlob& content);
    // Reads a blob of the kind and applies it; false, taking nothing, when
    // it is refused.
    bool readBlob(const QByteArray& blob, bool combined);
    void clearPlotsAndChannels();
    void copyViewFrom(const TevSingleViewSettings& other);
    void setDataSet(TevData* data) { dataSet = data; }

private:
    QStringList dataChannelNames() const;
    void removeDuplicateChannels();
    void buildDefaultChannels();
    // The sample times of the channel's plot series; false when it has none.
    bool seriesTimes(const QString& channelName, QVector<double>* times) const;

    QList<PlotSettings> plotList;
    QList<PlottableSettings*> channelList;
    bool reserved = false;
    bool hideWrapped = true;
    QList<QColor> colours;
    TevData* dataSet = nullptr;
    int nextColour = 0;
};

#endif
