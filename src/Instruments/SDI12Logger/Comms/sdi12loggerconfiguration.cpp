#include "Instruments/SDI12Logger/Comms/sdi12loggerconfiguration.h"

#include "Communications/conversionobject.h"
#include "Communications/deviceconnection.h"
#include "Communications/deviceidmodel.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Helper/configwriter.h"
#include "Helper/globals.h"
#include "Helper/safepath.h"
#include "Instruments/SDI12Logger/Comms/sdi12sensor.h"

#include <QDateTime>
#include <QDir>
#include <QMutexLocker>

const QString SDI12_CACHE_DIFFERENCES_HEADING =
    QStringLiteral("The following differences have been detected:\r\n\r\n");
const QString SDI12_CACHE_CHANNELS_DIFFER =
    QStringLiteral("- Differences detected in individual channel configuration\r\n\r\n");
const QString SDI12_CACHE_COUNT_DIFFERS = QStringLiteral(
    "- Configuration on this SDI-12 Logger does not match the configuration this computer knows about.\r\n\r\n");
const QString SDI12_CACHE_QUESTION_FORMAT = QStringLiteral(
    "\r\nWould you like to replace this loggers's configuration with the last known cached one, dated %1? ");
const QString SDI12_CACHE_QUESTION_CHOICES = QStringLiteral(
    "Selecting 'No' will replace the current cache with the one on the instrument. Select 'Cancel' to dismiss "
    "this dialog.");

namespace {

// Sections and keys of the cache file.
const QString SECTION_FILE = QStringLiteral("configurationFile");
const QString SECTION_CONFIGURATION = QStringLiteral("configuration");
const QString SECTION_POWER = QStringLiteral("power");
const QString SECTION_OPTIONS = QStringLiteral("loggerOptions");
const QString SECTION_SCHEDULE = QStringLiteral("customSchedule");
const QString SECTION_CHANNEL = QStringLiteral("channel");
const QString SECTION_CONVERSION = QStringLiteral("conversionObject");
const QString KEY_PRODUCT = QStringLiteral("productId");
const QString KEY_DATE = QStringLiteral("date");
const QString KEY_CONFIGURED = QStringLiteral("numberOfConfiguredChannels");
const QString KEY_ALWAYS_ON = QStringLiteral("alwaysOn");
const QString KEY_CRC = QStringLiteral("sdi12DataWithCRC");
const QString KEY_INTERVAL = QStringLiteral("measurementInterval");
const QString KEY_INDEX = QStringLiteral("index");
const QString DATE_FORMAT = QStringLiteral("dd/MM/yyyy hh:mm:ss");
// Fields the comparison leaves out: alarms, factors and the interval.
constexpr int COMPARE_SKIPPED = 15;

void replaceChannels(QList<InstrumentChannel*>& list, int count)
{
    qDeleteAll(list);
    list.clear();
    for (int i = 0; i < count; ++i)
        list.append(new InstrumentChannel(nullptr));
}

cConfigSection* firstSection(cConfigWriter& file, const QString& name)
{
    const QList<cConfigSection*> sections = file.getSections(name);
    return sections.isEmpty() ? nullptr : sections.first();
}

// False for a file whose product id names another model; a file without
// the section says nothing against this one.
bool isOfModel(cConfigWriter& file, const QString& modelCode)
{
    const cConfigSection* header = firstSection(file, SECTION_FILE);
    if (!header)
        return true;
    QString product;
    header->getString(KEY_PRODUCT, &product);
    return product.trimmed() == modelCode.trimmed();
}

} // namespace

QString sdi12CachePath(const QString& identifier)
{
    const QString name = GetSafeFileNameFromText(identifier);
    if (name.isEmpty())
        return QString();
    return GetSafePathFromFolderAndName(dataFolderPath(), name + QStringLiteral(".cfg"));
}

SDI12LoggerConfiguration::SDI12LoggerConfiguration(QObject* parent, c_Instrument* instrument,
                                                   deviceIDModel* definitions)
    : QObject(parent), m_instrument(instrument), m_deviceIdTable(definitions), m_busInquiry(new sdi12Sensor(this))
{
    m_deviceIdTable->buildDefinitions();
    resetChannelList();
    if (m_instrument) {
        QMutexLocker locker(m_instrument->dataMutex());
        resetInstrumentChannels(false);
    }
    resetConversionObjects();
    customSchedule.setCapacity(SDI12_SCHEDULE_ITEMS);
    customSchedule.reset();
}

SDI12LoggerConfiguration::~SDI12LoggerConfiguration()
{
    qDeleteAll(spareChannels);
    qDeleteAll(conversionObjects);
    delete m_deviceIdTable;
}

int SDI12LoggerConfiguration::findConversionObjectForChannel(quint16 deviceId, quint8 deviceChannel) const
{
    for (int i = 0; i < conversionObjects.size(); ++i) {
        const ConversionObject* object = conversionObjects.at(i);
        if (object->deviceID == deviceId && object->deviceChannel == deviceChannel)
            return i;
    }
    return -1;
}

int SDI12LoggerConfiguration::findConversionObject(quint16 conversionId) const
{
    for (int i = 0; i < conversionObjects.size(); ++i) {
        if (conversionObjects.at(i)->conversionIndex == conversionId)
            return i;
    }
    return -1;
}

void SDI12LoggerConfiguration::resetChannelList()
{
    replaceChannels(spareChannels, spareChannelCount);
}

void SDI12LoggerConfiguration::resetInstrumentChannels(bool keepWorking)
{
    if (!m_instrument)
        return;
    replaceChannels(m_instrument->channels, channelCount);
    if (!keepWorking)
        replaceChannels(m_instrument->deviceChannels, channelCount);
}

void SDI12LoggerConfiguration::resetConversionObjects()
{
    qDeleteAll(conversionObjects);
    conversionObjects.clear();
    for (int entryIndex = 0; entryIndex < m_deviceIdTable->deviceCount(); ++entryIndex) {
        const deviceIDDefinition* entry = m_deviceIdTable->deviceAt(entryIndex);
        for (int channel = 0; channel < entry->channelCount(); ++channel) {
            const deviceIDChannel* definition = entry->channelAt(channel);
            if (quint16(definition->inputCode) == 0xFFFF)
                continue;
            auto* object = new ConversionObject(CONVERSION_UNDEFINED, definition->name, entry->deviceId(),
                                                quint8(channel), quint16(definition->inputCode));
            object->model = entry->name();
            object->channelType = entry->category();
            conversionObjects.append(object);
        }
    }
}

int SDI12LoggerConfiguration::configuredChannelCount() const
{
    if (!m_instrument)
        return 0;
    int count = 0;
    for (const InstrumentChannel* channel : qAsConst(m_instrument->deviceChannels)) {
        if (channel->type != CHANNEL_TYPE_NONE)
            ++count;
    }
    return count;
}

QString SDI12LoggerConfiguration::defaultCachePath() const
{
    if (!m_instrument)
        return QString();
    QMutexLocker locker(m_instrument->dataMutex());
    return sdi12CachePath(m_instrument->information.unitSerial);
}

QString SDI12LoggerConfiguration::modelCode() const
{
    if (!m_instrument)
        return QString();
    QMutexLocker locker(m_instrument->dataMutex());
    return m_instrument->information.appModelCode;
}

// The schedule of the file is the read-back copy's, whichever copy works
// with the file.
SDI12LoggerConfiguration* SDI12LoggerConfiguration::readBackCopy() const
{
    auto* readBack = m_instrument ? m_instrument->configurationAs<SDI12LoggerConfiguration>() : nullptr;
    return readBack ? readBack : const_cast<SDI12LoggerConfiguration*>(this);
}

// --- writing ---

bool SDI12LoggerConfiguration::writeConfigurationFile(bool workingChannels, const QString& path)
{
    const QString file = path.isEmpty() ? defaultCachePath() : path;
    if (file.isEmpty() || !m_instrument)
        return false;
    if (path.isEmpty())
        QDir().mkpath(dataFolderPath());
    cConfigWriter writer(nullptr, file);
    cConfigSection* header = writer.addSection(SECTION_FILE);
    header->setString(KEY_PRODUCT, modelCode());
    header->setString(KEY_DATE, QDateTime::currentDateTime().toString(DATE_FORMAT));
    {
        QMutexLocker locker(m_instrument->dataMutex());
        writeSections(writer, workingChannels);
    }
    return writer.writeConfig();
}

void SDI12LoggerConfiguration::writeSections(cConfigWriter& writer, bool workingChannels)
{
    writer.addSection(SECTION_CONFIGURATION)->setInt(KEY_CONFIGURED, configuredChannelCount());
    writer.addSection(SECTION_POWER)->setUChar(KEY_ALWAYS_ON, alwaysOn);
    cConfigSection* options = writer.addSection(SECTION_OPTIONS);
    options->setUChar(KEY_CRC, dataWithCrc);
    options->setUInt(KEY_INTERVAL, measurementInterval);
    cConfigSection* schedule = writer.addSection(SECTION_SCHEDULE);
    schedule->setInt(KEY_INDEX, 0);
    readBackCopy()->customSchedule.writeConfigSection(schedule);
    const QList<InstrumentChannel*>& channels =
        workingChannels ? m_instrument->deviceChannels : m_instrument->channels;
    for (int index = 0; index < channels.size(); ++index) {
        if (channels.at(index)->type == CHANNEL_TYPE_NONE)
            continue;
        cConfigSection* section = writer.addSection(SECTION_CHANNEL);
        channels.at(index)->writeConfig(section);
        section->setInt(KEY_INDEX, index);
    }
    for (const ConversionObject* object : qAsConst(conversionObjects)) {
        if (object->isDefined())
            object->writeConfig(writer.addSection(SECTION_CONVERSION));
    }
}

// --- reading ---

bool SDI12LoggerConfiguration::readConfigurationFile(bool full, const QString& path)
{
    const QString file = path.isEmpty() ? defaultCachePath() : path;
    if (file.isEmpty() || !m_instrument)
        return false;
    cConfigWriter reader(nullptr, file);
    if (!reader.readConfig() || !isOfModel(reader, modelCode()))
        return false;
    QMutexLocker locker(m_instrument->dataMutex());
    resetInstrumentChannels(false);
    for (const cConfigSection* section : reader.getSections(SECTION_SCHEDULE)) {
        qint32 index = -1;
        section->getInt(KEY_INDEX, &index);
        if (index == 0)
            readBackCopy()->customSchedule.readConfigSection(section);
    }
    const QList<cConfigSection*> channelSections = reader.getSections(SECTION_CHANNEL);
    for (int i = 0; i < qMin(channelSections.size(), m_instrument->channels.size()); ++i)
        m_instrument->channels.at(i)->readConfig(channelSections.at(i));
    if (full) {
        readConversionSections(reader);
        readOptionSections(reader);
    }
    return true;
}

void SDI12LoggerConfiguration::readConversionSections(cConfigWriter& reader)
{
    resetConversionObjects();
    const QList<cConfigSection*> sections = reader.getSections(SECTION_CONVERSION);
    for (int i = 0; i < qMin(sections.size(), conversionObjects.size()); ++i) {
        quint16 deviceId = 0;
        quint8 deviceChannel = 0;
        sections.at(i)->getUShort("deviceID", &deviceId);
        sections.at(i)->getUChar("deviceChannel", &deviceChannel);
        const int slot = findConversionObjectForChannel(deviceId, deviceChannel);
        if (slot >= 0)
            conversionObjects.at(slot)->readConfig(sections.at(i));
    }
}

void SDI12LoggerConfiguration::readOptionSections(cConfigWriter& reader)
{
    if (const cConfigSection* power = firstSection(reader, SECTION_POWER))
        power->getUChar(KEY_ALWAYS_ON, &alwaysOn);
    if (const cConfigSection* options = firstSection(reader, SECTION_OPTIONS)) {
        options->getUChar(KEY_CRC, &dataWithCrc);
        options->getUInt(KEY_INTERVAL, &measurementInterval);
    }
}

// --- comparing ---

void SDI12LoggerConfiguration::readConfigurationFileAsync()
{
    auto* reader = new cConfigWriterAsync(this, defaultCachePath());
    connect(reader, &cConfigWriterAsync::complete, this, &SDI12LoggerConfiguration::configurationFileReadComplete);
    reader->startRead();
}

void SDI12LoggerConfiguration::configurationFileReadComplete(cConfigWriterAsync* configWriterAsync)
{
    bool match = true;
    QString message;
    const bool report = compareWithInstrument(*configWriterAsync->getConfigWriter(), &match, &message);
    configWriterAsync->deleteLater();
    if (report)
        emit configurationMatchComplete(match, message);
}

bool SDI12LoggerConfiguration::compareWithInstrument(cConfigWriter& reader, bool* match, QString* message)
{
    if (!reader.hasSections() || !m_instrument) {
        *match = true;
        message->clear();
        return true;
    }
    if (!isOfModel(reader, modelCode()))
        return false;
    QString date;
    if (const cConfigSection* header = firstSection(reader, SECTION_FILE))
        header->getString(KEY_DATE, &date);
    *message = SDI12_CACHE_DIFFERENCES_HEADING;
    const cConfigSection* configuration = firstSection(reader, SECTION_CONFIGURATION);
    if (!configuration)
        return false;
    qint32 cached = 0;
    configuration->getInt(KEY_CONFIGURED, &cached);
    QMutexLocker locker(m_instrument->dataMutex());
    const int connected = configuredChannelCount();
    if (connected == cached) {
        QString lines;
        if (channelsMatch(reader, &lines)) {
            *match = true;
            return true;
        }
        *message += SDI12_CACHE_CHANNELS_DIFFER + lines;
    } else {
        *message += SDI12_CACHE_COUNT_DIFFERS
                    + QStringLiteral("The connected SDI-12 Logger has %1, while the cached configuration file has "
                                     "%2\r\n\r\n")
                          .arg(connected)
                          .arg(cached);
    }
    *message += SDI12_CACHE_QUESTION_FORMAT.arg(date) + SDI12_CACHE_QUESTION_CHOICES;
    *match = false;
    return true;
}

// The caller holds the data lock. Lines naming the differing channels are
// collected only for an administrator.
bool SDI12LoggerConfiguration::channelsMatch(cConfigWriter& reader, QString* lines)
{
    const bool administrator = m_instrument->connection && m_instrument->connection->administrator;
    const QList<InstrumentChannel*>& working = m_instrument->deviceChannels;
    bool match = true;
    for (const cConfigSection* section : reader.getSections(SECTION_CHANNEL)) {
        InstrumentChannel cached(nullptr);
        cached.readConfig(section);
        qint32 index = -1;
        section->getInt(KEY_INDEX, &index);
        if (index < 0 || index >= working.size())
            continue;
        QString differences;
        if (working.at(index)->compare(cached, &differences, COMPARE_SKIPPED))
            continue;
        match = false;
        if (administrator)
            *lines += QStringLiteral("Channel %1: %2\r\n").arg(index + 1).arg(differences);
    }
    return match;
}
