/*
 * Helpers shared by the configuration records. They own and rebuild lists of heap-allocated
 * channels and conversion objects, and they read, write and compare sectioned cache files through
 * cConfigWriter. A file is written as a header section with the model code and date, followed by
 * the caller's sections under the instrument's data lock. Reading either fills the lists directly
 * or runs asynchronously through startConfigurationFileRead: channel sections go in by file order,
 * conversion sections by device id and channel. compareCacheWithInstrument checks the model, then
 * the configured-channel count, then each channel in turn, and builds the question shown to the
 * user when they differ.
 */
#include "Instruments/SDI12Logger/Comms/sdi12recordparts.h"

#include "Communications/conversionobject.h"
#include "Communications/deviceconnection.h"
#include "Communications/deviceidmodel.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Helper/configwriter.h"
#include "Instruments/SDI12Logger/Comms/configurationfilecheck.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerconfiguration.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

namespace {
const QString SECTION_FILE = QStringLiteral("configurationFile");
const QString SECTION_CHANNEL = QStringLiteral("channel");
const QString SECTION_CONVERSION = QStringLiteral("conversionObject");
const QString KEY_PRODUCT = QStringLiteral("productId");
const QString KEY_INDEX = QStringLiteral("index");
const QString KEY_DATE = QStringLiteral("date");
const QString SECTION_CONFIGURATION = QStringLiteral("configuration");
const QString KEY_CONFIGURED = QStringLiteral("numberOfConfiguredChannels");
const QString DATE_FORMAT = QStringLiteral("dd/MM/yyyy hh:mm:ss");
} // namespace

// Deletes every record the list owns before refilling it, so no pointer to an old record may be
// kept. A count of zero or less leaves the list empty.
void resetToFreeChannels(QList<InstrumentChannel*>& list, int count)
{
    qDeleteAll(list);
    list.clear();
    for (int i = 0; i < count; ++i)
        list.append(new InstrumentChannel(nullptr));
}

int countConfiguredChannels(const QList<InstrumentChannel*>& list)
{
    int count = 0;
    for (const InstrumentChannel* channel : list) {
        if (channel->type != CHANNEL_TYPE_NONE)
            ++count;
    }
    return count;
}

// A linear scan, so with duplicate conversion indices only the lowest position is ever returned.
int findConversionObjectIn(const QList<ConversionObject*>& objects, quint16 conversionIndex)
{
    for (int i = 0; i < objects.size(); ++i) {
        if (objects.at(i)->conversionIndex == conversionIndex)
            return i;
    }
    return -1;
}

// Matches on both the device id and the device channel; a device id alone is not enough.
int findConversionObjectForChannelIn(const QList<ConversionObject*>& objects, quint16 deviceId,
                                     quint8 deviceChannel)
{
    for (int i = 0; i < objects.size(); ++i) {
        const ConversionObject* object = objects.at(i);
        if (object->deviceID == deviceId && object->deviceChannel == deviceChannel)
            return i;
    }
    return -1;
}

void rebuildConversionObjectsFrom(const deviceIDModel& table, QList<ConversionObject*>& objects)
{
    // The old objects are deleted first, so any pointer kept into the old list is left dangling.
    qDeleteAll(objects);
    objects.clear();
    for (int entryIndex = 0; entryIndex < table.deviceCount(); ++entryIndex) {
        const deviceIDDefinition* entry = table.deviceAt(entryIndex);
        for (int channel = 0; channel < entry->channelCount(); ++channel) {
            const deviceIDChannel* definition = entry->channelAt(channel);
            // Channels whose input code reads 0xFFFF as a 16-bit value get no object, so once one
            // is skipped, positions in objects no longer follow positions in the table.
            if (quint16(definition->inputCode) == 0xFFFF)
                continue;
            auto* object = new ConversionObject(CONVERSION_UNDEFINED, definition->name, entry->deviceId(),
                                                quint8(channel), quint16(definition->inputCode));
            object->model = entry->name();
            object->channelType = entry->category();
            objects.append(object);
        }
    }
}

cConfigSection* firstConfigSection(cConfigWriter& file, const QString& name)
{
    const QList<cConfigSection*> sections = file.getSections(name);
    return sections.isEmpty() ? nullptr : sections.first();
}

bool isConfigurationFileOfModel(cConfigWriter& file, const QString& modelCode)
{
    const cConfigSection* header = firstConfigSection(file, SECTION_FILE);
    if (!header)
        return true;
    QString product;
    header->getString(KEY_PRODUCT, &product);
    // Surrounding whitespace on either side is ignored, so a product id of " 12 " matches a model
    // code of "12".
    return product.trimmed() == modelCode.trimmed();
}

bool namesConfigurationFileModel(cConfigWriter& file, const QString& modelCode)
{
    const cConfigSection* header = firstConfigSection(file, SECTION_FILE);
    // Unlike isConfigurationFileOfModel, a missing header or a missing product key fails here, and
    // an empty product never matches, even an empty model code.
    if (!header || !header->hasKey(KEY_PRODUCT))
        return false;
    QString product;
    header->getString(KEY_PRODUCT, &product);
    return !product.trimmed().isEmpty() && product.trimmed() == modelCode.trimmed();
}

void readChannelSections(cConfigWriter& reader, const QList<InstrumentChannel*>& channels)
{
    const QList<cConfigSection*> sections = reader.getSections(SECTION_CHANNEL);
    // Pairing is by position only. With 5 sections and 3 records, sections 4 and 5 are ignored;
    // with 2 sections, record 3 is left untouched.
    for (int i = 0; i < qMin(sections.size(), channels.size()); ++i)
        channels.at(i)->readConfig(sections.at(i));
}

int conversionSlotOfSection(const cConfigSection& section, const QList<ConversionObject*>& objects)
{
    quint16 deviceId = 0;
    quint8 deviceChannel = 0;
    section.getUShort("deviceID", &deviceId);
    section.getUChar("deviceChannel", &deviceChannel);
    return findConversionObjectForChannelIn(objects, deviceId, deviceChannel);
}

void readConversionObjectSections(cConfigWriter& reader, const QList<ConversionObject*>& objects)
{
    const QList<cConfigSection*> sections = reader.getSections(SECTION_CONVERSION);
    // The loop bound is the object count, so sections past that many are never looked at even when
    // they would match. A section whose pair matches no object is skipped, and two sections with
    // the same pair land in the same object, with the later one winning.
    for (int i = 0; i < qMin(sections.size(), objects.size()); ++i) {
        const int slot = conversionSlotOfSection(*sections.at(i), objects);
        if (slot >= 0)
            objects.at(slot)->readConfig(sections.at(i));
    }
}

bool workingChannelsMatchFile(cConfigWriter& reader, const c_Instrument& instrument, int skippedFields,
                              QString* lines)
{
    // Difference lines are gathered only for an administrator connection; for other connections
    // only the overall result is given.
    const bool administrator = instrument.connection && instrument.connection->administrator;
    const QList<InstrumentChannel*>& working = instrument.deviceChannels;
    bool match = true;
    for (const cConfigSection* section : reader.getSections(SECTION_CHANNEL)) {
        InstrumentChannel cached(nullptr);
        cached.readConfig(section);
        qint32 index = -1;
        section->getInt(KEY_INDEX, &index);
        // A section whose index lies outside the working list is skipped and does not count as a
        // difference.
        if (index < 0 || index >= working.size())
            continue;
        QString differences;
        if (working.at(index)->compare(cached, &differences, skippedFields))
            continue;
        match = false;
        if (administrator)
            *lines += QStringLiteral("Channel %1: %2\r\n").arg(index + 1).arg(differences);
    }
    return match;
}

void startConfigurationFileRead(QObject* record, const QString& path)
{
    auto* reader = new cConfigWriterAsync(record, path);
    // The string-based connection is checked only at run time, so the record must have a slot with
    // exactly this signature. It is made before startRead so the completion signal cannot be
    // missed.
    QObject::connect(reader, SIGNAL(complete(cConfigWriterAsync*)), record,
                     SLOT(configurationFileReadComplete(cConfigWriterAsync*)));
    reader->startRead();
}

bool writeConfigurationFileWith(c_Instrument* instrument, const QString& path, const QString& defaultPath,
                                const QString& modelCode, const std::function<void(cConfigWriter&)>& writeSections)
{
    const QString file = path.isEmpty() ? defaultPath : path;
    if (file.isEmpty() || !instrument)
        return false;
    // Only the default path gets its folder created; the folder of a caller-given path is not
    // created here.
    if (path.isEmpty())
        QDir().mkpath(QFileInfo(file).absolutePath());
    cConfigWriter writer(nullptr, file);
    cConfigSection* header = writer.addSection(SECTION_FILE);
    header->setString(KEY_PRODUCT, modelCode);
    header->setString(KEY_DATE, QDateTime::currentDateTime().toString(DATE_FORMAT));
    {
        // The lock covers only the caller's sections, which read the instrument's lists.
        // closeConfigurationFile and the disk write run outside it.
        QMutexLocker locker(instrument->dataMutex());
        writeSections(writer);
    }
    closeConfigurationFile(writer);
    return writer.writeConfig();
}

bool compareCacheWithInstrument(cConfigWriter& reader, c_Instrument* instrument, const QString& modelCode,
                                const CacheComparisonTexts& texts, bool* match, QString* message)
{
    *match = true;
    message->clear();
    // An empty file or a missing instrument counts as a match, so nothing is asked.
    if (!reader.hasSections() || !instrument)
        return true;
    // A file of another model returns false with match still true and an empty message.
    if (!isConfigurationFileOfModel(reader, modelCode))
        return false;
    QString date;
    if (const cConfigSection* header = firstConfigSection(reader, SECTION_FILE))
        header->getString(KEY_DATE, &date);
    *message = SDI12_CACHE_DIFFERENCES_HEADING;
    const cConfigSection* configuration = firstConfigSection(reader, SECTION_CONFIGURATION);
    if (!configuration)
        return false;
    qint32 cached = 0;
    configuration->getInt(KEY_CONFIGURED, &cached);
    // The lock is held from here to the return, covering both the count and the per-channel
    // comparison.
    QMutexLocker locker(instrument->dataMutex());
    // Worked case: with 4 configured channels in the instrument and 6 in the cache, the count
    // branch is taken, and the count line's %1 is filled with 4 and %2 with 6.
    const int connected = countConfiguredChannels(instrument->deviceChannels);
    QString misplaced;
    // A cache whose channels a load would place elsewhere than their
    // indices say cannot be shown to match.
    if (!channelSectionsInSlotOrder(reader, instrument->deviceChannels.size(), &misplaced)) {
        *message += QStringLiteral("- ") + misplaced + QStringLiteral("\r\n\r\n");
    } else if (connected == cached) {
        // The channels are compared one by one only when the slot order holds and the counts
        // agree. A full match returns before any question is added.
        QString lines;
        if (workingChannelsMatchFile(reader, *instrument, texts.skippedFields, &lines))
            return true;
        *message += SDI12_CACHE_CHANNELS_DIFFER + lines;
    } else {
        *message += texts.countDiffers + texts.countLineFormat.arg(connected).arg(cached);
    }
    *message += texts.questionFormat.arg(date) + SDI12_CACHE_QUESTION_CHOICES;
    *match = false;
    // Reaching here means a mismatch with a complete message: the heading, the reason, then the
    // question carrying the cache's date.
    return true;
}
