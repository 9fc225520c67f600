/*
 * Keeps a view's settings in step with the settings store. save writes a freshly serialised blob
 * only when a write is pending. load reads once, and only for settings made against a store, and
 * saves again at once if reading marked a change. remove asks the store to drop the entry. The
 * identity's modified date is stamped whenever a write becomes pending and again as the blob is
 * saved.
 */
#include "tevsettings.h"

#include "tevsettingsmanager.h"

#include <QDebug>

TevSettings::TevSettings(const QString& key, TevSettingsManager* store, QObject* parent)
    : QObject(parent)
    , settingsIdentity(key, QStringLiteral(".view"))
    , settingsStore(store)
    , loadPending(true)
{
}

TevSettings::TevSettings(const QString& key, TevSettings* source, QObject* parent)
    : QObject(parent)
    , settingsIdentity(key, QStringLiteral(".view"))
    , settingsStore(source ? source->settingsStore : nullptr)
    , noDefault(true)
{
}

TevSettings::TevSettings(const TevSettings& other)
    : QObject(other.parent())
    , settingsIdentity(other.settingsIdentity)
    , settingsStore(other.settingsStore)
{
}

void TevSettings::setDefault()
{
    qDebug() << "not implemented";
}

bool TevSettings::save()
{
    if (removed || !settingsStore)
        return false;
    // A store that holds nothing for this key gets the defaults first, unless these settings were
    // made from another view's settings.
    if (!settingsStore->hasSettings(settingsIdentity) && !noDefault)
        setDefault();
    if (!writeRequired)
        return false;
    writeRequired = false;
    // Merging with the store's entry first lets a server id or a later date that the store already
    // holds reach the blob about to be written.
    settingsStore->syncIdentity(settingsIdentity);
    settingsIdentity.setDateModified(QDateTime::currentDateTimeUtc());
    return settingsStore->putSettings(settingsIdentity, serialise());
}

bool TevSettings::load()
{
    if (writeRequired || !loadPending || !settingsStore)
        return false;
    QByteArray blob;
    if (!settingsStore->getSettings(settingsIdentity, &blob))
        return false;
    const bool ok = deserialise(blob);
    settingsStore->syncIdentity(settingsIdentity);
    if (writeRequired)
        save();
    loadPending = false;
    return ok;
}

void TevSettings::markWriteRequired()
{
    if (writeRequired)
        return;
    writeRequired = true;
    settingsIdentity.setDateModified(QDateTime::currentDateTimeUtc());
    emit writeRequiredChanged(true);
}

void TevSettings::setWriteRequired(bool required)
{
    if (required == writeRequired)
        return;
    writeRequired = required;
    if (required)
        settingsIdentity.setDateModified(QDateTime::currentDateTimeUtc());
    emit writeRequiredChanged(required);
}

bool TevSettings::remove()
{
    removed = true;
    return settingsStore && settingsStore->removeSettings(settingsIdentity);
}
