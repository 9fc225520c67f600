#ifndef TEV_REMOTEDEVICE_REMOTEDEVICEOBJECT_H
#define TEV_REMOTEDEVICE_REMOTEDEVICEOBJECT_H

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

// The hubs of an account and the instruments behind them, as the
// hub-configuration service lists them. Plain values.

struct RemDevInstrument
{
    QString serialNumber;
    QString name;
    // When the hub last extracted the configuration, in local time; invalid
    // when the service gave none or an unreadable one.
    QDateTime timestampExtracted;
    // Commands or an extract request wait at the hub.
    bool pending = false;

    static RemDevInstrument fromJson(const QJsonObject& object);
};

struct RemDevHub
{
    QString serialNumber;
    QString name;
    QDateTime timestampLastConnected;
    QList<RemDevInstrument> instruments;

    static RemDevHub fromJson(const QJsonObject& object);
    // Marks every instrument of this hub whose serial matches, in any letter
    // case; returns how many matched.
    int setInstrumentPending(const QString& instrumentSerial, bool pending);
};

// A service date-time text (ISO 8601, UTC) in local time; invalid when
// missing or unreadable.
QDateTime remoteDeviceTimeFromJson(const QJsonValue& value);

class RemDevAccount
{
public:
    // Replaces the hubs with those of a list answer's "data" object.
    void addAccount(const QJsonObject& object);
    // Instrument entries over all hubs: one listed under two hubs counts
    // twice.
    int instrumentCount() const;
    // Marks the matching instruments of the matching hubs (serials in any
    // letter case); returns how many matched.
    int setInstrumentPending(const QString& hubSerial, const QString& instrumentSerial, bool pending);
    const QList<RemDevHub>& hubs() const { return m_hubs; }

private:
    QList<RemDevHub> m_hubs;
    // Lower-case hub serial to the hubs' positions, so that marking one
    // instrument does not walk every hub of a large account.
    QHash<QString, QList<int>> m_hubsBySerial;
};

#endif
