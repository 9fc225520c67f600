/*
 * Holds and merges the identity of a stored settings blob. Each setter reports whether it changed
 * anything, and the changed flags let callers tell that a server id or date was newly taken.
 */
#include "tevsettingsidentity.h"

const QString TevSettingsIdentity::NoServerId = QStringLiteral("-1");

TevSettingsIdentity::TevSettingsIdentity(const QString& key, const QString& suffix)
    : key(key)
    , suffix(suffix)
{
}

QDateTime TevSettingsIdentity::initialDate()
{
    return QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0, 0), Qt::UTC);
}

bool TevSettingsIdentity::setServerId(const QString& id)
{
    if (id == NoServerId || id == serverId)
        return false;
    serverId = id;
    serverIdChanged = true;
    return true;
}

bool TevSettingsIdentity::setDateModified(const QDateTime& time)
{
    if (!time.isValid() || time == initialDate() || !(dateModified < time))
        return false;
    // Milliseconds are dropped, so 12:00:00.750 is stored as 12:00:00. The comparison above uses
    // the full time, so a later 12:00:00.750 still counts as newer than a stored 12:00:00.
    dateModified = time.addMSecs(-time.time().msec());
    dateChanged = true;
    return true;
}

void TevSettingsIdentity::setKeyAndSuffix(const QString& key, const QString& suffix)
{
    this->key = key;
    this->suffix = suffix;
}

void TevSettingsIdentity::setName(const QString& name)
{
    if (!name.isEmpty())
        this->name = name;
}

void TevSettingsIdentity::syncFrom(const TevSettingsIdentity& other)
{
    setServerId(other.serverId);
    if (!other.name.isEmpty())
        setName(other.name);
    setDateModified(other.dateModified);
    suffix = other.suffix;
}
