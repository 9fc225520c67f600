/*
 * Builds the description of one cloud table column from its JSON object. Where the display name is
 * empty or missing it falls back to the column name, so the label is empty only when the name is
 * empty too.
 */
#include "DataView/TevData/voratablecolumn.h"

#include <QJsonObject>

VoraTableColumn::VoraTableColumn(const QString& tableName, const QString& columnName, const QString& displayName)
    : tableName(tableName)
    , columnName(columnName)
    , displayName(displayName.isEmpty() ? columnName : displayName)
{
}

VoraTableColumn VoraTableColumn::fromJson(const QJsonObject& object)
{
    return VoraTableColumn(object.value(QStringLiteral("tableName")).toString(),
                           object.value(QStringLiteral("columnName")).toString(),
                           object.value(QStringLiteral("displayName")).toString());
}
