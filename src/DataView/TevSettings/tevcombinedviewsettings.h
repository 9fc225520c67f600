#ifndef TEV_DATAVIEW_TEVSETTINGS_TEVCOMBINEDVIEWSETTINGS_H
#define TEV_DATAVIEW_TEVSETTINGS_TEVCOMBINEDVIEWSETTINGS_H

#include "tevsingleviewsettings.h"

class TevCombined;

// The view settings of a combined view (".cview"): a single view's settings
// plus the view's server id and the list of its sources.
class TevCombinedViewSettings : public TevSingleViewSettings
{
    Q_OBJECT
public:
    TevCombinedViewSettings(const QString& key, TevSettingsManager* store, TevCombined* combined);
    // A single view's content under the combined view's key.
    TevCombinedViewSettings(const QString& key, TevSingleViewSettings* source, TevCombined* combined);
    TevCombinedViewSettings(const TevCombinedViewSettings& other);

    // Binds the settings to a view (none detaches) and puts the channel
    // choice of the settings into the view's metadata.
    void setCombinedData(TevCombined* combined);
    TevCombined* combinedData() const { return combinedView; }

    QByteArray serialise() override;
    bool read(const QByteArray& blob) override;

protected:
    TevViewBlob blobContent(qint32 version) override;
    void applyBlob(const TevViewBlob& content) override;

private:
    void useCombinedKey();

    TevCombined* combinedView = nullptr;
};

#endif
