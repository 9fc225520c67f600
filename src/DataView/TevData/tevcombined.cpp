#include "tevcombined.h"

#include "DataView/TevSettings/tevsingleviewsettings.h"

TevCombined::TevCombined(const QString& legacyName, const QString& key, QObject* parent)
    : TevData(parent)
    , legacyFileName(legacyName)
{
    this->key = key;
    dataLocation = DV::CombinedView;
    metadata = new TevDataMeta(this, legacyName);
}

TevCombined::~TevCombined()
{
    stopWorkers();
}

bool TevCombined::startImport(QString* message, QDateTime, QDateTime, QThread*)
{
    if (message)
        *message = QStringLiteral("Combined views cannot be imported yet.");
    return false;
}

bool TevCombined::startMetaImport(QString*, QThread*)
{
    if (settings)
        settings->load();
    return false;
}

void TevCombined::rebuildChannelReferences()
{
    // The view has no channels of its own yet; the stored list stays.
}

QVariant TevCombined::storedSources() const
{
    return sourceEntries;
}

void TevCombined::addStoredSources(const QVariant& sources)
{
    sourceEntries.append(sources.toList());
}

bool TevCombined::ReadCombinedXml()
{
    return false;
}
