/*
 * Owns the record's conversion objects: the destructor and resetConversionObjects delete the old
 * ones. The reset rebuilds the set as tableCount tables followed by scriptCount scripts, so after
 * a reset the positions below tableCount hold the tables.
 */
#include "Instruments/GWN/Comms/loggerfamilyconfiguration.h"

#include "Communications/conversionobject.h"

LoggerFamilyConfiguration::LoggerFamilyConfiguration(QObject* parent) : QObject(parent)
{
}

LoggerFamilyConfiguration::~LoggerFamilyConfiguration()
{
    qDeleteAll(conversionObjects);
}

void LoggerFamilyConfiguration::resetConversionObjects()
{
    qDeleteAll(conversionObjects);
    conversionObjects.clear();
    for (int i = 0; i < tableCount; ++i) {
        // Numbers restart at zero within each kind. For example, 5 tables and 3 scripts give
        // tables 0–4 at positions 0–4 and scripts 0–2 at positions 5–7.
        auto* table = new ConversionObject(CONVERSION_TABLE, QStringLiteral("Table "), 0, 0, quint16(i));
        table->model = QStringLiteral("Table");
        conversionObjects.append(table);
    }
    for (int j = 0; j < scriptCount; ++j) {
        auto* script = new ConversionObject(CONVERSION_SCRIPT, QStringLiteral("Script "), 0, 0, quint16(j));
        script->model = QStringLiteral("Script");
        conversionObjects.append(script);
    }
}

ConversionObject* LoggerFamilyConfiguration::conversionObjectAt(int position) const
{
    // QList::value gives nullptr for a negative or too-large position instead of asserting.
    return conversionObjects.value(position, nullptr);
}
