#ifndef TEV_DATAVIEW_TEVSETTINGS_TEVSETTINGS_H
#define TEV_DATAVIEW_TEVSETTINGS_TEVSETTINGS_H

#include "tevsettingsidentity.h"

#include <QByteArray>
#include <QObject>

class TevSettingsManager;

// Settings that live as a blob in the settings store: the view settings of a
// data set, or the water-use settings. A subclass turns itself into a blob
// and back; this base decides when the blob is handed to the store and when
// one is taken from it. Without a store nothing is saved or loaded.
class TevSettings : public QObject
{
    Q_OBJECT
public:
    TevSettings(const QString& key, TevSettingsManager* store, QObject* parent = nullptr);
    // Settings made from others: same store, and never the defaults.
    TevSettings(const QString& key, TevSettings* source, QObject* parent = nullptr);
    // Identity, parent and store; every flag clear.
    TevSettings(const TevSettings& other);

    virtual QByteArray serialise() = 0;
    // False when the blob was refused.
    virtual bool deserialise(const QByteArray& blob) = 0;
    virtual void setDefault();

    // Hands the settings to the store when they changed (defaults first when
    // the store has none); false when nothing was stored.
    bool save();
    // Takes the stored blob once; stays pending while the store has none.
    bool load();
    void markWriteRequired();
    // Ends saving and asks the store to delete the server copy.
    bool remove();

    TevSettingsIdentity& identity() { return settingsIdentity; }
    const TevSettingsIdentity& identity() const { return settingsIdentity; }
    TevSettingsManager* store() const { return settingsStore; }
    bool isWriteRequired() const { return writeRequired; }
    bool isRemoved() const { return removed; }
    bool isLoadPending() const { return loadPending; }

signals:
    void writeRequiredChanged(bool writeRequired);

protected slots:
    void setWriteRequired(bool writeRequired);

protected:
    TevSettingsIdentity settingsIdentity;

private:
    TevSettingsManager* settingsStore = nullptr;
    bool writeRequired = false;
    bool removed = false;
    bool noDefault = false;
    bool loadPending = false;
};

#endif
