/*
 * Reads a hub and its tables from the login reply's JSON objects. VoraHub::fromJson takes the
 * hub's members and passes its table array to the constructor, which builds one VoraTable from
 * each non-empty object. Each table reads its own columns through VoraTableColumn::fromJson. Every
 * date goes through getDateTimeFromJsonValue.
 */
#include "DataView/TevData/vorahub.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

QDateTime getDateTimeFromJsonValue(const QJsonValue& value)
{
    const QString text = value.toString();
    // An empty or missing value gives midnight on 2000-01-01 with no time spec. That is local
    // time, so it is not converted.
    if (text.isEmpty())
        return QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    // The text carries no zone, so it is parsed as it stands and then marked UTC before
    // conversion. A text not in this format gives an invalid date.
    QDateTime utc = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    utc.setTimeSpec(Qt::UTC);
    return utc.toLocalTime();
}

VoraTable::VoraTable(const QJsonObject& object)
    : tableName(object.value(QStringLiteral("tableName")).toString())
    , serial(object.value(QStringLiteral("serial")).toString())
    , name(object.value(QStringLiteral("name")).toString())
    , comment(object.value(QStringLiteral("comment")).toString())
    , minDate(getDateTimeFromJsonValue(object.value(QStringLiteral("minDate"))))
    , maxDate(getDateTimeFromJsonValue(object.value(QStringLiteral("maxDate"))))
{
    const QJsonArray list = object.value(QStringLiteral("columns")).toArray();
    for (const QJsonValue& column : list)
        columns.append(VoraTableColumn::fromJson(column.toObject()));
}

VoraHub::VoraHub(QString serial, QString key, QDateTime start, QString timezone, const QJsonArray& list)
    : serial(std::move(serial))
    , key(std::move(key))
    , start(std::move(start))
    , timezone(std::move(timezone))
{
    for (const QJsonValue& table : list) {
        const QJsonObject object = table.toObject();
        if (!object.isEmpty())
            tables.append(VoraTable(object));
    }
}

VoraHub VoraHub::fromJson(const QJsonObject& object)
{
    return VoraHub(object.value(QStringLiteral("serial")).toString(), object.value(QStringLiteral("key")).toString(),
                   getDateTimeFromJsonValue(object.value(QStringLiteral("start"))),
                   object.value(QStringLiteral("timezone")).toString(),
                   object.value(QStringLiteral("tables")).toArray());
}
