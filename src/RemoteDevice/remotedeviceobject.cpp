/*
 * Turns the hub-configuration service's JSON into plain values: an account holds hubs, each with
 * its instruments, and every time is converted to local time. The account also keeps an index from
 * lower-case hub serial to positions in its hub list, so marking an instrument as pending visits
 * only the hubs with that serial.
 */
#include "remotedeviceobject.h"

#include <QDebug>
#include <QJsonArray>

QDateTime remoteDeviceTimeFromJson(const QJsonValue& value)
{
    QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODate);
    // A missing value, an empty text or unreadable text gives an invalid time.
    if (!time.isValid())
        return QDateTime();
    // A text without zone is UTC; one that names its offset keeps it.
    if (time.timeSpec() == Qt::LocalTime)
        time.setTimeSpec(Qt::UTC);
    return time.toLocalTime();
}

RemDevInstrument RemDevInstrument::fromJson(const QJsonObject& object)
{
    RemDevInstrument instrument;
    instrument.serialNumber = object.value(QStringLiteral("serialNumber")).toString();
    instrument.name = object.value(QStringLiteral("name")).toString();
    instrument.timestampExtracted = remoteDeviceTimeFromJson(object.value(QStringLiteral("timestampExtracted")));
    // A missing or non-boolean "pending" reads as false.
    instrument.pending = object.value(QStringLiteral("pending")).toBool();
    return instrument;
}

RemDevHub RemDevHub::fromJson(const QJsonObject& object)
{
    RemDevHub hub;
    hub.serialNumber = object.value(QStringLiteral("serialNumber")).toString();
    hub.name = object.value(QStringLiteral("name")).toString();
    hub.timestampLastConnected = remoteDeviceTimeFromJson(object.value(QStringLiteral("timestampLastConnected")));
    const QJsonArray instruments = object.value(QStringLiteral("instruments")).toArray();
    hub.instruments.reserve(instruments.size());
    for (const QJsonValue& instrument : instruments)
        hub.instruments.append(RemDevInstrument::fromJson(instrument.toObject()));
    return hub;
}

int RemDevHub::setInstrumentPending(const QString& instrumentSerial, bool pending)
{
    int matched = 0;
    for (RemDevInstrument& instrument : instruments) {
        // Compared in any letter case; every matching entry is marked, not just the first.
        if (instrument.serialNumber.compare(instrumentSerial, Qt::CaseInsensitive) == 0) {
            instrument.pending = pending;
            ++matched;
        }
    }
    return matched;
}

void RemDevAccount::addAccount(const QJsonObject& object)
{
    // Cleared before the check, so an empty or missing "hubs" array leaves the account with no
    // hubs.
    m_hubs.clear();
    m_hubsBySerial.clear();
    const QJsonArray hubs = object.value(QStringLiteral("hubs")).toArray();
    if (hubs.isEmpty())
        return;
    // The count only: the list names every instrument of the account and
    // comes again every minute.
    qDebug() << "remote account lists" << hubs.size() << "hubs";
    m_hubs.reserve(hubs.size());
    for (const QJsonValue& hub : hubs) {
        m_hubs.append(RemDevHub::fromJson(hub.toObject()));
        // Hubs whose serials differ only in letter case share one key, so "AB12" at position 0 and
        // "ab12" at position 3 both map to "ab12" as [0, 3].
        m_hubsBySerial[m_hubs.last().serialNumber.toLower()].append(m_hubs.size() - 1);
    }
}

int RemDevAccount::instrumentCount() const
{
    int count = 0;
    for (const RemDevHub& hub : m_hubs)
        count += hub.instruments.size();
    return count;
}

int RemDevAccount::setInstrumentPending(const QString& hubSerial, const QString& instrumentSerial, bool pending)
{
    int matched = 0;
    // An unknown hub serial gives an empty list and a result of 0.
    for (const int hub : m_hubsBySerial.value(hubSerial.toLower()))
        matched += m_hubs[hub].setInstrumentPending(instrumentSerial, pending);
    return matched;
}
