#ifndef TEV_DATAVIEW_TEVDATA_VORATABLECOLUMN_H
#define TEV_DATAVIEW_TEVDATA_VORATABLECOLUMN_H

#include <QString>

class QJsonObject;

// One column of a cloud data table as a login reply lists it: the SQL table
// that holds it, its column name there and the name shown for it.
class VoraTableColumn
{
public:
    VoraTableColumn() = default;
    // The display name defaults to the column name.
    VoraTableColumn(const QString& tableName, const QString& columnName, const QString& displayName = QString());

    // From the reply's members "tableName", "columnName" and "displayName".
    static VoraTableColumn fromJson(const QJsonObject& object);

    QString tableName;
    QString columnName;
    QString displayName;
};

#endif
