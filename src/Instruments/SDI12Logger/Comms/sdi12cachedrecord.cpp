/*
 * Holds what the SDI-12 family records share for their configuration cache. The cache path and the
 * model code come from the instrument's information, read under its data lock.
 * readConfigurationFile hands the file first to the family's openConfigurationFile, which calls
 * openFile with the family's room and lists, and takes the file only once that open has succeeded.
 * The background comparison starts a read of the default cache; configurationFileReadComplete then
 * either logs a file that is too large or compares the cache with the instrument, and emits the
 * outcome.
 */
#include "Instruments/SDI12Logger/Comms/sdi12cachedrecord.h"

#include "Communications/conversionobject.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Helper/configwriter.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerconfiguration.h"

#include <QMutexLocker>

namespace {

const QString SECTION_CHANNEL = QStringLiteral("channel");
const QString SECTION_CONVERSION = QStringLiteral("conversionObject");
const QString KEY_INDEX = QStringLiteral("index");

} // namespace

Sdi12CachedRecord::Sdi12CachedRecord(QObject* parent, c_Instrument* instrument, const QString& deviceName,
                                     const CacheComparisonTexts& texts)
    : QObject(parent), m_instrument(instrument), m_deviceName(deviceName), m_texts(texts)
{
}

QString Sdi12CachedRecord::defaultCachePath() const
{
    // Without an instrument there is no serial number to name the cache by, so the path is empty.
    if (!m_instrument)
        return QString();
    QMutexLocker locker(m_instrument->dataMutex());
    return sdi12CachePath(m_instrument->information.unitSerial);
}

QString Sdi12CachedRecord::modelCode() const
{
    if (!m_instrument)
        return QString();
    QMutexLocker locker(m_instrument->dataMutex());
    return m_instrument->information.appModelCode;
}

bool Sdi12CachedRecord::readConfigurationFile(bool full, const QString& path)
{
    // An empty path falls back to the default cache.
    cConfigWriter file(nullptr, path.isEmpty() ? defaultCachePath() : path);
    // The file is taken only after the open has accepted it, so a refused file changes nothing in
    // the record.
    if (!openConfigurationFile(file))
        return false;
    takeConfigurationFile(file, full);
    return true;
}

bool Sdi12CachedRecord::openFile(cConfigWriter& file, const ConfigurationFileCapacity& room,
                                 const qint32& channelCount, const QList<ConversionObject*>& objects)
{
    // Cleared first, so that a refusal of an earlier file does not remain after this open
    // succeeds.
    m_cacheError.clear();
    return ::openConfigurationFile(file, modelCode(), room, channelCount, objects, m_instrument, &m_cacheError);
}

void Sdi12CachedRecord::writeChannelAndConversionSections(cConfigWriter& writer, bool workingChannels,
                                                          const QList<ConversionObject*>& objects) const
{
    // deviceChannels is the working list and channels is the read-back copy.
    const QList<InstrumentChannel*>& channels =
        workingChannels ? m_instrument->deviceChannels : m_instrument->channels;
    for (int index = 0; index < channels.size(); ++index) {
        // Unconfigured slots get no section, so the index key keeps each section's slot: with only
        // slots 0 and 2 configured, two sections are written, with index 0 and index 2.
        if (channels.at(index)->type == CHANNEL_TYPE_NONE)
            continue;
        cConfigSection* section = writer.addSection(SECTION_CHANNEL);
        channels.at(index)->writeConfig(section);
        section->setInt(KEY_INDEX, index);
    }
    for (const ConversionObject* object : objects) {
        // Only defined conversion objects are written.
        if (object->isDefined())
            object->writeConfig(writer.addSection(SECTION_CONVERSION));
    }
}

// --- comparing ---

void Sdi12CachedRecord::readConfigurationFileAsync()
{
    startConfigurationFileRead(this, defaultCachePath());
}

void Sdi12CachedRecord::configurationFileReadComplete(cConfigWriterAsync* configWriterAsync)
{
    cConfigWriter& reader = *configWriterAsync->getConfigWriter();
    bool match = true;
    QString message;
    bool report = true;
    // A cache too large to be one is as good as none: nothing to compare
    // with, and the log says why. A missing one is simply none.
    if (reader.lastReadStatus() == cConfigWriter::ReadStatus::TooLarge)
        configurationFileWasRead(reader, m_deviceName, m_instrument, &m_cacheError);
    else
        report = compareCacheWithInstrument(reader, m_instrument, modelCode(), m_texts, &match, &message);
    // reader lives inside the async object, so deletion is deferred until after its last use.
    configWriterAsync->deleteLater();
    // A cache that is too large leaves match true and the message empty, so it still reports a
    // match; report is false only when compareCacheWithInstrument returns false.
    if (report)
        emit configurationMatchComplete(match, message);
}
