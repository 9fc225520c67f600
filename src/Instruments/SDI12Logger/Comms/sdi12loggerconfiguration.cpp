/*
 * Keeps an SDI-12 logger's record and moves it to and from a sectioned cache file. The constructor
 * builds the device-ID table's definitions, fills the spare list, resets the instrument's channel
 * lists under the data lock, rebuilds the conversion slots from the table and sizes the schedule.
 * Writing adds the configuration, power, options and schedule sections, then the channel and
 * conversion sections. Reading takes the index-0 schedule into the read-back copy and the
 * channels, and on a full load also the conversions and options. The channel and conversion
 * methods hand this record's lists and counts to shared helpers.
 */
#include "Instruments/SDI12Logger/Comms/sdi12loggerconfiguration.h"

#include "Communications/conversionobject.h"
#include "Communications/deviceconnection.h"
#include "Communications/deviceidmodel.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Communications/unfinishedwrite.h"
#include "Helper/configwriter.h"
#include "Instruments/SDI12Logger/Comms/configurationfilecheck.h"
#include "Instruments/SDI12Logger/Comms/sdi12recordparts.h"
#include "Instruments/SDI12Logger/Comms/sdi12sensor.h"

#include <QMutexLocker>

// Passed to the base as the name in messages and to openFile with the section rules, so one text
// names the logger in both places.
const QString SDI12_DEVICE_NAME = QStringLiteral("SDI-12 Logger");
const QString SDI12_CACHE_DIFFERENCES_HEADING =
    QStringLiteral("The following differences have been detected:\r\n\r\n");
const QString SDI12_CACHE_CHANNELS_DIFFER =
    QStringLiteral("- Differences detected in individual channel configuration\r\n\r\n");
// Handed to the base first among its comparison texts, followed by the count text whose %1 is the
// connected logger's count and %2 the cache's.
const QString SDI12_CACHE_COUNT_DIFFERS = QStringLiteral(
    "- Configuration on this SDI-12 Logger does not match the configuration this computer knows about.\r\n\r\n");
const QString SDI12_CACHE_QUESTION_FORMAT = QStringLiteral(
    "\r\nWould you like to replace this loggers's configuration with the last known cached one, dated %1? ");
const QString SDI12_CACHE_QUESTION_CHOICES = QStringLiteral(
    "Selecting 'No' will replace the current cache with the one on the instrument. Select 'Cancel' to dismiss "
    "this dialog.");

namespace {

// Sections and keys of the cache file.
const QString SECTION_CONFIGURATION = QStringLiteral("configuration");
const QString SECTION_POWER = QStringLiteral("power");
const QString SECTION_OPTIONS = QStringLiteral("loggerOptions");
const QString SECTION_SCHEDULE = QStringLiteral("customSchedule");
const QString KEY_CONFIGURED = QStringLiteral("numberOfConfiguredChannels");
const QString KEY_ALWAYS_ON = QStringLiteral("alwaysOn");
const QString KEY_CRC = QStringLiteral("sdi12DataWithCRC");
const QString KEY_INTERVAL = QStringLiteral("measurementInterval");
const QString KEY_INDEX = QStringLiteral("index");
// Fields the comparison leaves out: alarms, factors and the interval.
constexpr int COMPARE_SKIPPED = 15;

// The logger's sections besides the channels and the conversion objects.
QList<ConfigurationSectionRule> sectionRules()
{
    return {{SECTION_POWER, 1, {KEY_ALWAYS_ON}},
            {SECTION_OPTIONS, 1, {KEY_CRC, KEY_INTERVAL}},
            scheduleSectionRule(1, SDI12_SCHEDULE_ITEMS)};
}

} // namespace

QString sdi12CachePath(const QString& identifier)
{
    return deviceFilePath(identifier, QStringLiteral(".cfg"));
}

// The base gets the comparison texts and the skipped-field count. m_busInquiry has this record as
// its Qt parent, so it goes with the record.
SDI12LoggerConfiguration::SDI12LoggerConfiguration(QObject* parent, c_Instrument* instrument,
                                                   deviceIDModel* definitions)
    : Sdi12CachedRecord(parent, instrument, SDI12_DEVICE_NAME,
                        {SDI12_CACHE_COUNT_DIFFERS,
                         QStringLiteral("The connected SDI-12 Logger has %1, while the cached configuration file "
                                        "has %2\r\n\r\n"),
                         SDI12_CACHE_QUESTION_FORMAT, COMPARE_SKIPPED}),
      m_deviceIdTable(definitions), m_busInquiry(new sdi12Sensor(this))
{
    // The table must be built before resetConversionObjects, which rebuilds the slots from it.
    m_deviceIdTable->buildDefinitions();
    resetChannelList();
    if (m_instrument) {
        // The lock is held only around the reset, which clears both of the instrument's lists.
        QMutexLocker locker(m_instrument->dataMutex());
        resetInstrumentChannels(false);
    }
    resetConversionObjects();
    // The capacity is set before the reset so the reset covers all 48 items.
    customSchedule.setCapacity(SDI12_SCHEDULE_ITEMS);
    customSchedule.reset();
}

// Frees what the record owns: the spare channels, the conversion slots and the table it took over.
// The instrument's channel lists are not freed here.
SDI12LoggerConfiguration::~SDI12LoggerConfiguration()
{
    qDeleteAll(spareChannels);
    qDeleteAll(conversionObjects);
    delete m_deviceIdTable;
}

int SDI12LoggerConfiguration::findConversionObjectForChannel(quint16 deviceId, quint8 deviceChannel) const
{
    return findConversionObjectForChannelIn(conversionObjects, deviceId, deviceChannel);
}

int SDI12LoggerConfiguration::findConversionObject(quint16 conversionId) const
{
    return findConversionObjectIn(conversionObjects, conversionId);
}

void SDI12LoggerConfiguration::resetChannelList()
{
    resetToFreeChannels(spareChannels, spareChannelCount);
}

void SDI12LoggerConfiguration::resetInstrumentChannels(bool keepWorking)
{
    if (!m_instrument)
        return;
    // The read-back list is always reset, and with keepWorking the working list is left untouched.
    resetToFreeChannels(m_instrument->channels, channelCount);
    if (!keepWorking)
        resetToFreeChannels(m_instrument->deviceChannels, channelCount);
}

void SDI12LoggerConfiguration::resetConversionObjects()
{
    rebuildConversionObjectsFrom(*m_deviceIdTable, conversionObjects);
}

int SDI12LoggerConfiguration::configuredChannelCount() const
{
    // Without an instrument there are no channels, so the count is 0.
    return m_instrument ? countConfiguredChannels(m_instrument->deviceChannels) : 0;
}

// The schedule of the file is the read-back copy's, whichever copy works
// with the file.
SDI12LoggerConfiguration* SDI12LoggerConfiguration::readBackCopy() const
{
    // A working copy thus writes and reads the schedule of the record the instrument holds.
    // Without an instrument, or when that record is not an SDI12LoggerConfiguration, it uses
    // itself.
    auto* readBack = m_instrument ? m_instrument->configurationAs<SDI12LoggerConfiguration>() : nullptr;
    return readBack ? readBack : const_cast<SDI12LoggerConfiguration*>(this);
}

// --- writing ---

bool SDI12LoggerConfiguration::writeConfigurationFile(bool workingChannels, const QString& path)
{
    // The shared writer resolves an empty path to the default cache and calls back writeSections
    // to fill the file.
    return writeConfigurationFileWith(m_instrument, path, defaultCachePath(), modelCode(),
                                      [this, workingChannels](cConfigWriter& writer) {
                                          writeSections(writer, workingChannels);
                                      });
}

void SDI12LoggerConfiguration::writeSections(cConfigWriter& writer, bool workingChannels)
{
    // The count always comes from the working list, whichever list workingChannels selects for the
    // channel sections.
    writer.addSection(SECTION_CONFIGURATION)->setInt(KEY_CONFIGURED, configuredChannelCount());
    writer.addSection(SECTION_POWER)->setUChar(KEY_ALWAYS_ON, alwaysOn);
    cConfigSection* options = writer.addSection(SECTION_OPTIONS);
    options->setUChar(KEY_CRC, dataWithCrc);
    options->setUInt(KEY_INTERVAL, measurementInterval);
    cConfigSection* schedule = writer.addSection(SECTION_SCHEDULE);
    // takeConfigurationFile only reads schedule sections whose index is 0, so this key must stay
    // 0.
    schedule->setInt(KEY_INDEX, 0);
    readBackCopy()->customSchedule.writeConfigSection(schedule);
    writeChannelAndConversionSections(writer, workingChannels, conversionObjects);
}

// --- reading ---

bool SDI12LoggerConfiguration::openConfigurationFile(cConfigWriter& file)
{
    return openFile(file, {SDI12_DEVICE_NAME, sectionRules()}, channelCount, conversionObjects);
}

ConfigurationFileCheck SDI12LoggerConfiguration::checkWhole(cConfigWriter& file) const
{
    return checkConfigurationFileWhole(file, sectionRules());
}

ConfigurationCounts SDI12LoggerConfiguration::countsNow() const
{
    return countsOfInstrument(m_instrument, conversionObjects);
}

// A load sends every conversion slot: those the file leaves empty are
// removed from the logger.
ConfigurationCounts SDI12LoggerConfiguration::countsAfterSending(cConfigWriter& file) const
{
    return countsAfterSendingFile(m_instrument, file, channelCount, conversionObjects, false);
}

void SDI12LoggerConfiguration::takeConfigurationFile(cConfigWriter& file, bool full)
{
    // Needs an instrument. The lock covers the reset and every read, so no page sees a half-loaded
    // record.
    QMutexLocker locker(m_instrument->dataMutex());
    resetInstrumentChannels(false);
    for (const cConfigSection* section : file.getSections(SECTION_SCHEDULE)) {
        // Starting at -1 means a section without an index key is skipped, as is any index other
        // than 0.
        qint32 index = -1;
        section->getInt(KEY_INDEX, &index);
        if (index == 0)
            readBackCopy()->customSchedule.readConfigSection(section);
    }
    readChannelSections(file, m_instrument->channels);
    // A partial load keeps the current conversion slots and options and replaces only the schedule
    // and the channels.
    if (full) {
        readConversionSections(file);
        readOptionSections(file);
    }
}

void SDI12LoggerConfiguration::readConversionSections(cConfigWriter& reader)
{
    // Resetting first returns the slots the file leaves empty to undefined, which matches
    // countsAfterSending.
    resetConversionObjects();
    readConversionObjectSections(reader, conversionObjects);
}

void SDI12LoggerConfiguration::readOptionSections(cConfigWriter& reader)
{
    // A missing section is skipped, so the current value stays.
    if (const cConfigSection* power = firstConfigSection(reader, SECTION_POWER))
        power->getUChar(KEY_ALWAYS_ON, &alwaysOn);
    if (const cConfigSection* options = firstConfigSection(reader, SECTION_OPTIONS)) {
        options->getUChar(KEY_CRC, &dataWithCrc);
        options->getUInt(KEY_INTERVAL, &measurementInterval);
    }
}
