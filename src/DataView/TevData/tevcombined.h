#ifndef TEV_DATAVIEW_TEVDATA_TEVCOMBINED_H
#define TEV_DATAVIEW_TEVDATA_TEVCOMBINED_H

#include "tevdata.h"

#include <QVariant>

// A combined view: channels of other data sets merged by time, saved as a
// ".cview" blob whose last field lists the view's sources.
//
// What is here is what its view settings use: the key, the name of the
// view's older XML files, whether sources are missing, and the saved source
// list, which is kept as it was read and written back unchanged. Merging the
// sources' rows, the channel references made from the source list and
// finding the sources come with the combined views themselves; until then a
// combined view has no channels and imports nothing.
class TevCombined : public TevData
{
    Q_OBJECT
public:
    TevCombined(const QString& legacyName, const QString& key, QObject* parent = nullptr);
    ~TevCombined() override;

    QString getDisplayName() override { return key; }
    bool startImport(QString* message, QDateTime from, QDateTime to, QThread* thread) override;
    bool startMetaImport(QString* message, QThread* thread) override;
    QString getLocationText() override { return getInstrumentName(); }
    QString getKey() override { return key; }

    QString legacyName() const { return legacyFileName; }
    // Some channel's source data set was not found.
    bool hasMissingSources() const { return missingSources; }
    // Makes the saved sources from the view's channels.
    void rebuildChannelReferences();
    // The source list as the view settings store it.
    QVariant storedSources() const;
    // Takes a stored source list and asks for the sources it names.
    void addStoredSources(const QVariant& sources);
    // Reads the view's definition from its older XML file; false when there
    // is none.
    bool ReadCombinedXml();

private:
    QString legacyFileName;
    bool missingSources = false;
    QVariantList sourceEntries;
};

#endif
