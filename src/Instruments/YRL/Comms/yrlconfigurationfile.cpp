// The weather station's configuration cache: one sectioned file per
// instrument, named by its unit serial, in the data folder; the same form
// serves configurations saved to and loaded from files the user picks.
#include "Instruments/YRL/Comms/yrlconfiguration.h"

#include "Communications/conversionobject.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Helper/configwriter.h"
#include "Helper/globals.h"
#include "Instruments/SDI12Logger/Comms/configurationfilecheck.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerconfiguration.h"
#include "Instruments/SDI12Logger/Comms/sdi12recordparts.h"

#include <QMutexLocker>

// The device name goes, with the section rules, into openFile whenever a configuration file is
// opened.
const QString YRL_DEVICE_NAME = QStringLiteral("HUX");
// With the two formats below this builds the note for a connected station that differs from its
// cache: in the count line %1 takes the station's figure and %2 the file's, and in the question %1
// takes the cache's date.
const QString YRL_CACHE_COUNT_DIFFERS = QStringLiteral(
    "- Configuration on this HUX does not match the configuration this computer knows about.\r\n\r\n");
const QString YRL_CACHE_COUNT_LINE_FORMAT =
    QStringLiteral("The connected HUX has %1, while the cached configuration file has %2\r\n\r\n");
const QString YRL_CACHE_QUESTION_FORMAT = QStringLiteral(
    "\r\nWould you like to replace this HUX's configuration with the last known cached one, dated %1? ");

namespace {

// Writing, reading and the section rules all share these section and key names; a reader looks
// sections and keys up by these exact names, so renaming one leaves files saved under the old name
// unread.
const QString SECTION_CONFIGURATION = QStringLiteral("configuration");
const QString SECTION_FACTORS = QStringLiteral("factors");
const QString SECTION_POWER = QStringLiteral("power");
const QString SECTION_INBUILT = QStringLiteral("inbuiltFunction");
const QString SECTION_SCHEDULE = QStringLiteral("customSchedule");
const QString SECTION_WHITELIST = QStringLiteral("wl");
const QString KEY_CONFIGURED = QStringLiteral("numberOfConfiguredChannels");
const QString KEY_INDEX = QStringLiteral("index");
const QString KEY_COUNT = QStringLiteral("count");
const QString KEY_ALWAYS_ON = QStringLiteral("alwaysOn");
const QString KEY_MAIN = QStringLiteral("psMain");
const QString KEY_SECONDARY = QStringLiteral("psSecondary");

// The factors and the inbuilt-function inputs, in the order of their keys.
using FloatField = float YRLConfiguration::*;
using ByteField = quint8 YRLConfiguration::*;
// Each pair is a key and a pointer to the member it stores; writeSections, readSettings and
// sectionRules all walk this one table, so a factor added here is written, read back and checked
// under the same key.
const QPair<const char*, FloatField> FACTORS[] = {
    {"mw", &YRLConfiguration::mw}, {"cp", &YRLConfiguration::cp}, {"rs", &YRLConfiguration::rs},
    {"kc", &YRLConfiguration::kc}, {"z", &YRLConfiguration::z},   {"hc", &YRLConfiguration::hc},
    {"ze", &YRLConfiguration::ze}};
// Each inbuilt input gives two keys: its name plus "Channel" for the channel byte and plus "Val"
// for the float, e.g. "rh" gives "rhChannel" and "rhVal".
struct InbuiltInput
{
    const char* name;
    ByteField channel;
    FloatField value;
};
const InbuiltInput INBUILT_INPUTS[] = {
    {"rh", &YRLConfiguration::rhChannel, &YRLConfiguration::rhVal},
    {"temp", &YRLConfiguration::tempChannel, &YRLConfiguration::tempVal},
    {"windspeed", &YRLConfiguration::windspeedChannel, &YRLConfiguration::windspeedVal},
    {"solarradiation", &YRLConfiguration::solarradiationChannel, &YRLConfiguration::solarradiationVal},
    {"bp", &YRLConfiguration::bpChannel, &YRLConfiguration::bpVal}};

// Joins name and suffix as Latin-1; with the default empty suffix a factor's key is just its name,
// e.g. "kc".
QString key(const char* name, const char* suffix = "")
{
    return QString::fromLatin1(name) + QString::fromLatin1(suffix);
}

// The station's sections besides the channels and the conversion objects:
// how often each comes, its keys and what its counts may say.
QList<ConfigurationSectionRule> sectionRules()
{
    // The key lists come from the same tables writeSections walks, so the keys expected here are
    // the keys a save produces.
    QStringList factorKeys;
    for (const auto& factor : FACTORS)
        factorKeys << key(factor.first);
    QStringList inbuiltKeys;
    for (const InbuiltInput& input : INBUILT_INPUTS)
        inbuiltKeys << key(input.name, "Channel") << key(input.name, "Val");
    // Each listed section has a count of 1 and the given keys; the schedule rule comes from the
    // shared helper sized by YRL_SCHEDULE_COUNT and YRL_SCHEDULE_ITEMS, and the whitelist rule
    // also bounds its count key by YRL_WHITELIST_LIMIT, with %1, %2 and %3 in its message for the
    // figures.
    return {{SECTION_FACTORS, 1, factorKeys},
            {SECTION_POWER, 1, {KEY_ALWAYS_ON, KEY_MAIN, KEY_SECONDARY}},
            {SECTION_INBUILT, 1, inbuiltKeys},
            scheduleSectionRule(YRL_SCHEDULE_COUNT, YRL_SCHEDULE_ITEMS),
            {SECTION_WHITELIST, 1, {KEY_COUNT}, KEY_COUNT, YRL_WHITELIST_LIMIT,
             QStringLiteral("The configuration file lists %1 devices; a %2 accepts at most %3.")}};
}

} // namespace

// The schedules of a file are the read-back copy's, whichever copy uses it.
YRLConfiguration* YRLConfiguration::readBackCopy()
{
    // Uses the attached instrument's configuration when there is an instrument and that
    // configuration is a YRLConfiguration; otherwise this object's own schedules are used.
    auto* readBack = m_instrument ? m_instrument->configurationAs<YRLConfiguration>() : nullptr;
    return readBack ? readBack : this;
}

// --- writing ---

bool YRLConfiguration::writeConfigurationFile(bool useWorkingList, const QString& path)
{
    // The shared writer gets the instrument, the chosen path, the default cache path and the model
    // code; the lambda adds this station's sections.
    return writeConfigurationFileWith(m_instrument, path, defaultCachePath(), modelCode(),
                                      [this, useWorkingList](cConfigWriter& writer) {
                                          writeSections(writer, useWorkingList);
                                      });
}

void YRLConfiguration::writeSections(cConfigWriter& writer, bool useWorkingList)
{
    // The configuration section leads and holds the configured-channel count.
    writer.addSection(SECTION_CONFIGURATION)->setInt(KEY_CONFIGURED, configuredChannelCount());
    cConfigSection* factors = writer.addSection(SECTION_FACTORS);
    for (const auto& factor : FACTORS)
        factors->setFloat(key(factor.first), this->*factor.second);
    cConfigSection* power = writer.addSection(SECTION_POWER);
    power->setUChar(KEY_ALWAYS_ON, alwaysOn);
    power->setFloat(KEY_MAIN, psMain);
    power->setFloat(KEY_SECONDARY, psSecondary);
    cConfigSection* inbuilt = writer.addSection(SECTION_INBUILT);
    for (const InbuiltInput& input : INBUILT_INPUTS) {
        inbuilt->setUChar(key(input.name, "Channel"), this->*input.channel);
        inbuilt->setFloat(key(input.name, "Val"), this->*input.value);
    }
    // All schedules share one section name, so each carries its index key; readSchedules uses that
    // key to put the section back in the same slot, whatever order the sections come in.
    for (int index = 0; index < YRL_SCHEDULE_COUNT; ++index) {
        cConfigSection* schedule = writer.addSection(SECTION_SCHEDULE);
        schedule->setInt(KEY_INDEX, index);
        readBackCopy()->customSchedules[size_t(index)].writeConfigSection(schedule);
    }
    // Channels and conversion objects go through the shared writer; useWorkingList is passed on
    // unchanged.
    writeChannelAndConversionSections(writer, useWorkingList, conversionObjects);
    cConfigSection* ids = writer.addSection(SECTION_WHITELIST);
    // The count comes first, then each id keyed by its decimal position ("0", "1" and so on),
    // which is how readSettings looks them up.
    ids->setInt(KEY_COUNT, whitelist.size());
    for (int i = 0; i < whitelist.size(); ++i)
        ids->setUShort(QString::number(i), whitelist.at(i));
}

// --- reading ---

bool YRLConfiguration::openConfigurationFile(cConfigWriter& file)
{
    // Passes the station's name and section rules, together with channelCount and
    // conversionObjects, to the shared openFile.
    return openFile(file, {YRL_DEVICE_NAME, sectionRules()}, channelCount, conversionObjects);
}

ConfigurationFileCheck YRLConfiguration::checkWhole(cConfigWriter& file) const
{
    return checkConfigurationFileWhole(file, sectionRules());
}

ConfigurationCounts YRLConfiguration::countsNow() const
{
    return countsOfInstrument(m_instrument, conversionObjects);
}

// The station keeps the conversion objects that a file does not hold: a
// load sends only the file's.
ConfigurationCounts YRLConfiguration::countsAfterSending(cConfigWriter& file) const
{
    return countsAfterSendingFile(m_instrument, file, channelCount, conversionObjects, true);
}

void YRLConfiguration::takeConfigurationFile(cConfigWriter& file, bool full)
{
    // The instrument's data mutex is held for the whole load, so code that takes the same mutex
    // never sees channels and schedules half replaced; m_instrument is dereferenced here and must
    // be set.
    QMutexLocker locker(m_instrument->dataMutex());
    // The channels are reset before the file's channel sections are read into them.
    resetInstrumentChannels(false);
    readSchedules(file);
    readChannelSections(file, m_instrument->channels);
    // Schedules and channels are taken on every call; only a full load rebuilds the conversion
    // objects, reads the file's objects into them and then takes the factor, power, inbuilt and
    // whitelist settings.
    if (full) {
        rebuildConversionObjects();
        readConversionObjectSections(file, conversionObjects);
        readSettings(file);
    }
}

void YRLConfiguration::readSchedules(cConfigWriter& reader)
{
    for (const cConfigSection* section : reader.getSections(SECTION_SCHEDULE)) {
        // The index starts at YRL_SCHEDULE_COUNT, which is out of range, so a section whose index
        // key leaves it untouched is skipped like any out-of-range index; when two sections share
        // an index, the later one is read last.
        quint32 index = YRL_SCHEDULE_COUNT;
        section->getUInt(KEY_INDEX, &index);
        if (index < quint32(YRL_SCHEDULE_COUNT))
            readBackCopy()->customSchedules[index].readConfigSection(section);
    }
}

void YRLConfiguration::readSettings(cConfigWriter& reader)
{
    // Only the first section of each name is read, and a missing section leaves its fields as they
    // were.
    if (const cConfigSection* factors = firstConfigSection(reader, SECTION_FACTORS)) {
        for (const auto& factor : FACTORS)
            factors->getFloat(key(factor.first), &(this->*factor.second));
    }
    if (const cConfigSection* power = firstConfigSection(reader, SECTION_POWER)) {
        power->getUChar(KEY_ALWAYS_ON, &alwaysOn);
        power->getFloat(KEY_MAIN, &psMain);
        power->getFloat(KEY_SECONDARY, &psSecondary);
    }
    if (const cConfigSection* inbuilt = firstConfigSection(reader, SECTION_INBUILT)) {
        for (const InbuiltInput& input : INBUILT_INPUTS) {
            inbuilt->getUChar(key(input.name, "Channel"), &(this->*input.channel));
            inbuilt->getFloat(key(input.name, "Val"), &(this->*input.value));
        }
    }
    if (const cConfigSection* ids = firstConfigSection(reader, SECTION_WHITELIST)) {
        // The list is emptied only when the file has a whitelist section; the count starts at 0,
        // so an unread count or one below 1 leaves the list empty, and a count above
        // YRL_WHITELIST_LIMIT reads only keys 0 up to the limit minus one.
        whitelist.clear();
        qint32 count = 0;
        ids->getInt(KEY_COUNT, &count);
        // Only devices the station knows, each once, and no more than it takes.
        for (int i = 0; i < qMin(count, YRL_WHITELIST_LIMIT); ++i) {
            // A key that is not read leaves 0xFFFF, which goes to addWhitelistId like any other
            // id.
            quint16 id = 0xFFFF;
            ids->getUShort(QString::number(i), &id);
            addWhitelistId(id);
        }
    }
}
