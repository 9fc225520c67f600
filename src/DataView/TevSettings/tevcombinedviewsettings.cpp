/*
 * Extends the single-view settings for a combined view. Its identity takes the combined view's key
 * with the ".cview" suffix. The blob it writes is flagged combined and carries the view's stored
 * sources, and reading a blob gives the sources back to the view. setCombinedData carries the
 * channel choice the other way, from the settings into the view's metadata, and marks the settings
 * for writing when that changed anything.
 */
#include "tevcombinedviewsettings.h"

#include "DataView/TevData/tevcombined.h"
#include "tevviewblob.h"

#include <QDebug>
#include <QMutexLocker>

TevCombinedViewSettings::TevCombinedViewSettings(const QString& key, TevSettingsManager* store, TevCombined* combined)
    : TevSingleViewSettings(key, store, combined)
    , combinedView(combined)
{
    useCombinedKey();
}

TevCombinedViewSettings::TevCombinedViewSettings(const QString& key, TevSingleViewSettings* source,
                                                 TevCombined* combined)
    : TevSingleViewSettings(key, source, combined)
    , combinedView(combined)
{
    useCombinedKey();
}

TevCombinedViewSettings::TevCombinedViewSettings(const TevCombinedViewSettings& other)
    : TevSingleViewSettings(other)
    , combinedView(other.combinedView)
{
}

void TevCombinedViewSettings::useCombinedKey()
{
    // With no view, the key already given to the base constructor is kept and only the suffix
    // becomes ".cview".
    settingsIdentity = TevSettingsIdentity(combinedView ? combinedView->getKey() : settingsIdentity.getKey(),
                                           QStringLiteral(".cview"));
}

void TevCombinedViewSettings::setCombinedData(TevCombined* combined)
{
    combinedView = combined;
    setDataSet(combined);
    setParent(combined);
    // Without metadata there is nowhere to put the channel choice, but the binding above has still
    // taken place.
    if (!combined || !combined->meta())
        return;
    QStringList tableChannels;
    QStringList plotChannels;
    QList<int> axisNumbers;
    for (const PlottableSettings* channel : channels()) {
        // Overlay channels are left out of all three lists.
        if (channel->overlay)
            continue;
        if (channel->selectedForViewing)
            tableChannels.append(channel->channelName);
        // A plot index of zero or less means the channel is on no plot. axisNumbers stays parallel
        // to plotChannels, entry by entry.
        if (channel->plotIndex > 0) {
            plotChannels.append(channel->channelName);
            axisNumbers.append(channel->plotIndex);
        }
    }
    bool changed = false;
    {
        QMutexLocker locker(combined->metadataMutex());
        TevDataMeta* meta = combined->meta();
        if (meta->tableChannels != tableChannels) {
            meta->tableChannels = tableChannels;
            meta->changed = true;
        }
        if (meta->plotChannels != plotChannels) {
            meta->plotChannels = plotChannels;
            meta->changed = true;
        }
        if (meta->axisNumbers != axisNumbers) {
            meta->axisNumbers = axisNumbers;
            meta->changed = true;
        }
        // The metadata's own changed flag is folded in and then cleared, so a change marked on it
        // earlier is also saved through these settings.
        meta->channelsSet = true;
        changed = meta->changed;
        meta->changed = false;
    }
    if (changed)
        markWriteRequired();
}

TevViewBlob TevCombinedViewSettings::blobContent(qint32 version)
{
    TevViewBlob content = TevSingleViewSettings::blobContent(version);
    content.combined = true;
    if (!combinedView)
        return content;
    // With sources missing, the channel references are left as they are, so the list written is
    // the one last built.
    if (combinedView->hasMissingSources())
        qDebug() << "will write old settings as instruments are missing";
    else
        combinedView->rebuildChannelReferences();
    content.sources = combinedView->storedSources();
    return content;
}

QByteArray TevCombinedViewSettings::serialise()
{
    return serialiseAtVersion(viewblob::CombinedViewVersion);
}

bool TevCombinedViewSettings::read(const QByteArray& blob)
{
    return readBlob(blob, true);
}

void TevCombinedViewSettings::applyBlob(const TevViewBlob& content)
{
    TevSingleViewSettings::applyBlob(content);
    if (!combinedView)
        return;
    if (!content.hasMetadata()) {
        // The older blob kept the view's definition in XML files; the view is
        // written again in the current form.
        combinedView->meta()->readLegacyXml(combinedView->legacyName());
        combinedView->ReadCombinedXml();
        {
            QMutexLocker locker(combinedView->metadataMutex());
            combinedView->meta()->changed = true;
        }
        markWriteRequired();
        return;
    }
    combinedView->addStoredSources(content.sources);
}
