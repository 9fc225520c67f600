#ifndef TEV_DATAVIEW_TEVDATA_VORAHUB_H
#define TEV_DATAVIEW_TEVDATA_VORAHUB_H

#include "DataView/TevData/voratablecolumn.h"

#include <QDateTime>
#include <QList>
#include <QString>

class QJsonArray;
class QJsonObject;
class QJsonValue;

// A date of the account service: "yyyy-MM-dd HH:mm:ss" in UTC, returned in
// local time; an empty text gives 2000-01-01.
QDateTime getDateTimeFromJsonValue(const QJsonValue& value);

// One cloud data table of a hub as the login reply lists it.
class VoraTable
{
public:
    VoraTable() = default;
    // From the members "tableName", "serial", "name", "comment", "columns",
    // "minDate" and "maxDate"; missing texts read as empty.
    explicit VoraTable(const QJsonObject& object);

    QString tableName;
    QString serial;
    QString name;
    QString comment;
    QList<VoraTableColumn> columns;
    QDateTime minDate;
    QDateTime maxDate;
};

// One hub of an account: its serial, the key that names its database
// schema, its start and time zone, and its tables.
class VoraHub
{
public:
    // One table per non-empty object of the array, in order.
    VoraHub(QString serial, QString key, QDateTime start, QString timezone, const QJsonArray& tables);
    // From a hub object of the login reply.
    static VoraHub fromJson(const QJsonObject& object);

    QString serial;
    QString key;
    QDateTime start;
    QString timezone;
    QList<VoraTable> tables;
};

#endif
