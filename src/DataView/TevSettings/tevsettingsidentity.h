#ifndef TEV_DATAVIEW_TEVSETTINGS_TEVSETTINGSIDENTITY_H
#define TEV_DATAVIEW_TEVSETTINGS_TEVSETTINGSIDENTITY_H

#include <QDateTime>
#include <QString>

// What names one stored settings blob: its key and suffix (its file name in
// the DataView folder), the id the views web API gave it, when it was last
// changed, and the user id of the cloud account that owns it. Merging two
// identities moves the server id only when one is set, the name only when
// not empty and the date only forward.
class TevSettingsIdentity
{
public:
    static const QString NoServerId;

    explicit TevSettingsIdentity(const QString& key = QString(), const QString& suffix = QStringLiteral(".view"));

    // The date before any change: 2000-01-01 00:00:00 UTC.
    static QDateTime initialDate();

    // False, changing nothing, for "-1" and for the id already held.
    bool setServerId(const QString& id);
    // Only a later date is taken, to the whole second; false otherwise, for
    // a null date and for the initial date.
    bool setDateModified(const QDateTime& time);
    void setKeyAndSuffix(const QString& key, const QString& suffix);
    // An empty name is not taken.
    void setName(const QString& name);
    bool hasServerId() const { return serverId != NoServerId; }
    void syncFrom(const TevSettingsIdentity& other);

    QString getKey() const { return key; }
    QString getSuffix() const { return suffix; }
    QString getServerId() const { return serverId; }
    QDateTime getDateModified() const { return dateModified; }
    QString getName() const { return name; }
    bool isServerIdChanged() const { return serverIdChanged; }
    bool isDateChanged() const { return dateChanged; }

private:
    QString key;
    QString suffix;
    QString serverId = NoServerId;
    bool serverIdChanged = false;
    QDateTime dateModified = initialDate();
    bool dateChanged = false;
    QString name;
};

#endif
