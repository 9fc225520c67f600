#ifndef TEV_DATAVIEW_KLVWATERVIEW_KLVDATA_KLVWUSETTINGS_H
#define TEV_DATAVIEW_KLVWATERVIEW_KLVDATA_KLVWUSETTINGS_H

#include "DataView/TevSettings/tevsettings.h"
#include "klvwuconfigfactors.h"
#include "klvwurecords.h"

#include <QList>

// What the water-use view keeps of itself: its configured entries, its
// display settings and its species.
struct KlvWuViewSettings
{
    QList<KlvWuConfigEntry> entries;
    KlvWuDisplaySettings display;
    QList<KlvWuSpecies> species;
};

// The owner of the view's settings, which the blob is written from and read
// into.
class KlvWuViewSettingsHolder
{
public:
    virtual ~KlvWuViewSettingsHolder() = default;
    virtual KlvWuViewSettings currentViewSettings() const = 0;
    virtual void takeViewSettings(const KlvWuViewSettings& settings) = 0;
};

// The view's settings blob, one per cloud user. Versions "1.0" (entries and
// display settings), "1.1" (and species) and "1.2" (and the identity's date,
// server id and name) are read; "1.2" is written. A refused blob changes
// nothing of the holder.
class c_tevKlvWuSettings : public TevSettings
{
    Q_OBJECT
public:
    c_tevKlvWuSettings(const QString& key, TevSettingsManager* manager, QObject* parent = nullptr);

    void setHolder(KlvWuViewSettingsHolder* holder) { target = holder; }
    QByteArray serialise() override;
    bool deserialise(const QByteArray& blob) override;
    // The blob of an older layout ("1.0" or "1.1"), for tests of the reader.
    QByteArray serialiseAtVersion(const QString& version);

private:
    KlvWuViewSettingsHolder* target = nullptr;
};

// One instrument's parameters, keyed by its serial number. Versions "1.0"
// and "1.1" (which adds the identity's name) are read; "1.1" is written.
class c_tevKlvWuInstSettings : public TevSettings
{
    Q_OBJECT
public:
    c_tevKlvWuInstSettings(const QString& key, TevSettingsManager* manager, QObject* parent = nullptr);

    void setFactors(KlvWuConfigFactors* record) { factors = record; }
    QByteArray serialise() override;
    bool deserialise(const QByteArray& blob) override;
    QByteArray serialiseAtVersion(const QString& version);

private:
    KlvWuConfigFactors* factors = nullptr;
};

// A settings key part made from outside text (a serial number, a user id):
// kept as it is when it is a plain file name, else its unsafe characters
// are dropped and a short hash of the whole text is added, so that two
// different texts never share a key.
QString klvWuSafeKeyPart(const QString& text);

#endif
