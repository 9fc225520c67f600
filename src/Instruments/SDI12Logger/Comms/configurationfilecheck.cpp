/*
 * Checks a configuration file of an SDI-12 family instrument before it is applied, and stamps a
 * written file so that a later check can prove it complete. openConfigurationFile reads the file,
 * then refuses it if the read failed, if it belongs to another model, if it does not fit the
 * record's slots, if it repeats a section, or if its channels are out of slot order.
 * checkConfigurationFileWhole walks the same file with WholenessCheck and collects what is
 * missing. closeConfigurationFile writes the object count and the closing section that checkEnd
 * later verifies. The two count functions report channels and defined conversion objects, both
 * read under the instrument's data lock.
 */
#include "Instruments/SDI12Logger/Comms/configurationfilecheck.h"

#include "Communications/conversionobject.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Helper/configwriter.h"
#include "Instruments/SDI12Logger/Comms/sdi12recordparts.h"

#include <QMutexLocker>
#include <QPair>
#include <QSet>

#include <functional>

namespace {

const QString SECTION_FILE = QStringLiteral("configurationFile");
const QString SECTION_CONFIGURATION = QStringLiteral("configuration");
const QString SECTION_SCHEDULE = QStringLiteral("customSchedule");
const QString SECTION_CHANNEL = QStringLiteral("channel");
const QString SECTION_CONVERSION = QStringLiteral("conversionObject");
const QString SECTION_END = QStringLiteral("endOfFile");
const QString KEY_PRODUCT = QStringLiteral("productId");
const QString KEY_DATE = QStringLiteral("date");
const QString KEY_CONFIGURED = QStringLiteral("numberOfConfiguredChannels");
const QString KEY_OBJECTS = QStringLiteral("numberOfConversionObjects");
const QString KEY_SECTIONS = QStringLiteral("numberOfSections");
const QString KEY_INDEX = QStringLiteral("index");
const QString KEY_ITEMS = QStringLiteral("numberOfItems");
// Keys named one by one in a message; the rest are counted.
constexpr int KEYS_NAMED = 4;

// error must point somewhere, because it is written even when there is no instrument to log the
// reason to; the function always returns false, so callers can write return refuse(...).
bool refuse(c_Instrument* instrument, QString* error, const QString& reason)
{
    *error = reason;
    if (instrument)
        instrument->communicationsLog()->addMessage(reason);
    return false;
}

// A whole number not below 0 under the key; -1 when there is none.
int countAt(const cConfigSection* section, const QString& key)
{
    qint32 count = -1;
    if (section)
        section->getInt(key, &count);
    // Any negative value is clamped to -1, so a stored -5 reads the same as a missing count and
    // callers need test only for -1.
    return qMax(count, -1);
}

// Slots of the record, read under the instrument's data lock.
struct RecordRoom
{
    int channels = 0;
    int conversionObjects = 0;
};

// Sections a family's file holds once whatever the family: its header, its
// configuration and its closing section.
const QStringList& sectionsOfEveryFile()
{
    static const QStringList names{SECTION_FILE, SECTION_CONFIGURATION, SECTION_END};
    return names;
}

// Reading only the first of two sections that belong once would let the
// second pass unchecked.
bool holdsNoSectionTooOften(cConfigWriter& file, const ConfigurationFileCapacity& room, c_Instrument* instrument,
                            QString* error)
{
    // Each entry pairs a section name with the most times it may appear. Files that hold too few
    // sections are left to the wholeness check; this function refuses only excess.
    QList<QPair<QString, int>> held;
    for (const QString& name : sectionsOfEveryFile())
        held.append({name, 1});
    for (const ConfigurationSectionRule& rule : room.sections)
        held.append({rule.name, rule.occurrences});
    for (const auto& section : qAsConst(held)) {
        const int count = file.getSections(section.first).size();
        if (count > section.second) {
            return refuse(instrument, error,
                          QStringLiteral("The configuration file holds %1 \"%2\" sections; a %3 configuration "
                                         "holds %4.")
                              .arg(count)
                              .arg(section.first, room.deviceName)
                              .arg(section.second));
        }
    }
    return true;
}

// Every section's count against what the record holds, before anything is
// built from it.
bool countsFitTheRecord(cConfigWriter& file, const ConfigurationFileCapacity& room, c_Instrument* instrument,
                        QString* error)
{
    for (const ConfigurationSectionRule& rule : room.sections) {
        if (rule.countKey.isEmpty())
            continue;
        for (const cConfigSection* section : file.getSections(rule.name)) {
            // The count starts at 0, so a section whose count does not read as a number is not
            // refused here.
            qint32 count = 0;
            section->getInt(rule.countKey, &count);
            // The refusal text takes its arguments in this order: the count, the device name, then
            // the limit, as in scheduleSectionRule's message.
            if (count < 0 || count > rule.countLimit)
                return refuse(instrument, error,
                              rule.countRefusal.arg(count).arg(room.deviceName).arg(rule.countLimit));
        }
    }
    return true;
}

// Checks the number of channel sections and conversion object sections against the record's slots
// first, then each section's item count. Both section lists are counted whether or not their
// sections are complete.
bool fitsTheCapacity(cConfigWriter& file, const ConfigurationFileCapacity& room, const RecordRoom& recordRoom,
                     c_Instrument* instrument, QString* error)
{
    const QString device = room.deviceName;
    const int channels = file.getSections(SECTION_CHANNEL).size();
    if (channels > recordRoom.channels) {
        return refuse(instrument, error,
                      QStringLiteral("The configuration file holds %1 channels; this %2 has room for %3.")
                          .arg(channels)
                          .arg(device)
                          .arg(recordRoom.channels));
    }
    const int objects = file.getSections(SECTION_CONVERSION).size();
    if (objects > recordRoom.conversionObjects) {
        return refuse(instrument, error,
                      QStringLiteral("The configuration file holds %1 conversion objects; this %2 has room for %3.")
                          .arg(objects)
                          .arg(device)
                          .arg(recordRoom.conversionObjects));
    }
    return countsFitTheRecord(file, room, instrument, error);
}

// Why a channel section cannot come after one at the previous index;
// empty when it can.
QString misplacementOf(const cConfigSection& section, int previous, int slotCount)
{
    // The index starts at -1, so a missing or unreadable index falls into the out-of-range case.
    qint32 index = -1;
    section.getInt(KEY_INDEX, &index);
    // With previous starting at -1, indexes 0, 2, 1 pass 0 and 2; the third section is refused as
    // "the index 1 after 2".
    if (index < 0 || index >= slotCount)
        return QStringLiteral("has the index %1, which names none of the %2 channel slots.")
            .arg(section.valueText(KEY_INDEX).mid(1))
            .arg(slotCount);
    if (index == previous)
        return QStringLiteral("repeats the index %1.").arg(index);
    if (index < previous)
        return QStringLiteral("has the index %1 after %2: channels come in the order of their indices.")
            .arg(index)
            .arg(previous);
    return QString();
}

QStringList keysWrittenBy(const std::function<void(cConfigSection*)>& write)
{
    // The probe section has an empty name and is thrown away; only the names of the keys it
    // received are kept.
    cConfigSection probe{QString()};
    write(&probe);
    return probe.entries().keys();
}

// What the program writes for every channel and every conversion object.
const QStringList& channelKeys()
{
    // The expected keys are whatever writeConfig writes for a default channel, plus the index key.
    // They are computed once, on the first call, and reused after that.
    static const QStringList keys =
        keysWrittenBy([](cConfigSection* section) { InstrumentChannel().writeConfig(section); }) << KEY_INDEX;
    return keys;
}

const QStringList& conversionObjectKeys()
{
    static const QStringList keys =
        keysWrittenBy([](cConfigSection* section) { ConversionObject().writeConfig(section); });
    return keys;
}

QString listOfKeys(const QStringList& keys)
{
    // With six absent keys this gives the first four joined by commas, followed by "and 2 more".
    QString text = QStringList(keys.mid(0, KEYS_NAMED)).join(QStringLiteral(", "));
    if (keys.size() > KEYS_NAMED)
        text += QStringLiteral(" and %1 more").arg(keys.size() - KEYS_NAMED);
    return text;
}

// Collects, in file order, what a file lacks of what it declares.
class WholenessCheck
{
public:
    explicit WholenessCheck(cConfigWriter& file) : m_file(file) {}

    ConfigurationFileCheck run(const QList<ConfigurationSectionRule>& rules)
    {
        // The header and the configuration section are checked with fixed key lists, then each
        // family rule in the order given, so the messages follow the file's usual order.
        checkSections({SECTION_FILE, 1, {KEY_PRODUCT, KEY_DATE}, QString()});
        checkSections({SECTION_CONFIGURATION, 1, {KEY_CONFIGURED}, QString()});
        for (const ConfigurationSectionRule& rule : rules)
            checkSections(rule);
        const cConfigSection* configuration = firstConfigSection(m_file, SECTION_CONFIGURATION);
        // A configuration section without the channel count gives -1 here, and the number of
        // channel sections is then not compared.
        checkRepeated(SECTION_CHANNEL, QStringLiteral("channel"), channelKeys(), countAt(configuration, KEY_CONFIGURED));
        // The object count is compared only when the key is present. Files that do not write it
        // are not called short.
        const bool objectsCounted = configuration && configuration->hasKey(KEY_OBJECTS);
        checkRepeated(SECTION_CONVERSION, QStringLiteral("conversion object"), conversionObjectKeys(),
                      objectsCounted ? countAt(configuration, KEY_OBJECTS) : -1);
        const bool closed = checkEnd(objectsCounted);
        ConfigurationFileCheck result;
        result.missing = m_missing;
        // Any missing piece makes the file Broken. Otherwise it is Whole only when the closing
        // section proves the file complete; without that proof it is Unproven.
        if (!m_missing.isEmpty())
            result.wholeness = ConfigurationFileWholeness::Broken;
        else
            result.wholeness = closed ? ConfigurationFileWholeness::Whole : ConfigurationFileWholeness::Unproven;
        return result;
    }

private:
    void checkSections(const ConfigurationSectionRule& rule)
    {
        const QList<cConfigSection*> sections = m_file.getSections(rule.name);
        // For a section that belongs once, the message names the section itself rather than giving
        // a count. For repeated sections the message gives how many are absent, or how many are
        // present where fewer belong.
        if (sections.isEmpty() && rule.occurrences == 1)
            m_missing << QStringLiteral("the \"%1\" section").arg(rule.name);
        else if (sections.size() < rule.occurrences)
            m_missing << QStringLiteral("%1 of the %2 \"%3\" sections")
                             .arg(rule.occurrences - sections.size())
                             .arg(rule.occurrences)
                             .arg(rule.name);
        else if (sections.size() > rule.occurrences)
            m_missing << QStringLiteral("%1 \"%2\" sections where %3 belong")
                             .arg(sections.size())
                             .arg(rule.name)
                             .arg(rule.occurrences);
        for (const cConfigSection* section : sections)
            checkKeys(section, QStringLiteral("the \"%1\" section").arg(rule.name), rule.keys, rule);
    }

    // rule.countKey, when set, names the keys of the items as well.
    void checkKeys(const cConfigSection* section, const QString& what, const QStringList& keys,
                   const ConfigurationSectionRule& rule = ConfigurationSectionRule())
    {
        QStringList absent;
        for (const QString& key : keys) {
            if (!section->hasKey(key))
                absent << key;
        }
        const QString& countKey = rule.countKey;
        // items stays 0 when the rule has no count key, so no item keys are demanded.
        const int items = countKey.isEmpty() ? 0 : countAt(section, countKey);
        // A count key that is present but reads below 0 is listed as absent, because the count
        // cannot be used.
        if (!countKey.isEmpty() && section->hasKey(countKey) && items < 0)
            absent << countKey;
        // No key is named for a count beyond what the record holds.
        if (items > rule.countLimit)
            m_missing << QStringLiteral("%1 counts %2 items where at most %3 belong").arg(what).arg(items).arg(
                rule.countLimit);
        // The item keys are "0" to items - 1, capped at the limit. For example, numberOfItems 3
        // needs keys "0", "1" and "2".
        for (int i = 0; i < items && i < rule.countLimit; ++i) {
            if (!section->hasKey(QString::number(i)))
                absent << QString::number(i);
        }
        if (!absent.isEmpty())
            m_missing << QStringLiteral("%1 lacks %2").arg(what, listOfKeys(absent));
    }

    // declared -1: the file does not say how many there are.
    void checkRepeated(const QString& name, const QString& what, const QStringList& keys, int declared)
    {
        const QList<cConfigSection*> sections = m_file.getSections(name);
        if (declared >= 0 && sections.size() < declared)
            m_missing << QStringLiteral("%1 of the %2 %3s the file declares")
                             .arg(declared - sections.size())
                             .arg(declared)
                             .arg(what);
        else if (declared >= 0 && sections.size() > declared)
            m_missing << QStringLiteral("%1 %2s where the file declares %3").arg(sections.size()).arg(what).arg(declared);
        // Sections are named from 1 in file order, for example "channel 2", and each one is
        // checked for every expected key.
        for (int i = 0; i < sections.size(); ++i)
            checkKeys(sections.at(i), QStringLiteral("%1 %2").arg(what).arg(i + 1), keys);
    }

    // True when the file ends with a closing section that counts the
    // sections before it. A file that counts its conversion objects was
    // written with one, so without it the file was cut short.
    bool checkEnd(bool written)
    {
        const QList<cConfigSection*> ends = m_file.getSections(SECTION_END);
        if (ends.isEmpty()) {
            if (written)
                m_missing << QStringLiteral("the closing section (the file was cut short)");
            return false;
        }
        const QList<cConfigSection*>& all = m_file.sections();
        // closeConfigurationFile stores the number of sections before the closing one. A file with
        // header, configuration, three channels and two objects stores 7; read back it has 8
        // sections, and 8 - 1 matches.
        if (ends.size() > 1 || all.last() != ends.first() || countAt(ends.first(), KEY_SECTIONS) != all.size() - 1) {
            m_missing << QStringLiteral("a closing section that ends the file and counts its %1 sections")
                             .arg(all.size() - 1);
            return false;
        }
        return true;
    }

    cConfigWriter& m_file;
    QStringList m_missing;
};

} // namespace

bool openConfigurationFile(cConfigWriter& file, const QString& modelCode, const ConfigurationFileCapacity& capacity,
                           const qint32& channelCount, const QList<ConversionObject*>& objects,
                           c_Instrument* instrument, QString* error)
{
    const QString path = file.fileName();
    // The file is not read when there is no path or no instrument.
    if (path.isEmpty() || !instrument)
        return refuse(instrument, error,
                      QStringLiteral("There is no configuration file for this %1.").arg(capacity.deviceName));
    file.readConfig();
    if (!configurationFileWasRead(file, capacity.deviceName, instrument, error))
        return false;
    if (!isConfigurationFileOfModel(file, modelCode))
        return refuse(instrument, error,
                      QStringLiteral("The configuration file %1 belongs to another kind of instrument.").arg(path));
    RecordRoom recordRoom;
    {
        // The channel count and the object list size are copied under the data lock, so the checks
        // below compare against one fixed pair of numbers without holding the lock.
        QMutexLocker locker(instrument->dataMutex());
        recordRoom.channels = channelCount;
        recordRoom.conversionObjects = objects.size();
    }
    // The capacity checks run before the repetition check, so a file with too many channels is
    // refused for that before anything else.
    if (!fitsTheCapacity(file, capacity, recordRoom, instrument, error)
        || !holdsNoSectionTooOften(file, capacity, instrument, error))
        return false;
    QString reason;
    // refuse is reached only when the order check fails; it logs the reason and stores it in
    // error.
    return channelSectionsInSlotOrder(file, recordRoom.channels, &reason) || refuse(instrument, error, reason);
}

ConfigurationSectionRule scheduleSectionRule(int occurrences, int items)
{
    // The fields are, in order: the section name, how often it occurs, the keys every schedule
    // section needs, the key that counts its times, the most times allowed, and the refusal
    // message.
    return {SECTION_SCHEDULE,
            occurrences,
            {KEY_INDEX, KEY_ITEMS},
            KEY_ITEMS,
            items,
            QStringLiteral("The configuration file holds a schedule of %1 times; a %2 schedule has room for %3.")};
}

bool configurationFileWasRead(const cConfigWriter& file, const QString& deviceName, c_Instrument* instrument,
                              QString* error)
{
    switch (file.lastReadStatus()) {
    // Only a successful read passes. A file that is too large gets its own message; every other
    // status is reported as unreadable.
    case cConfigWriter::ReadStatus::Read: return true;
    case cConfigWriter::ReadStatus::TooLarge:
        return refuse(instrument, error,
                      QStringLiteral("The configuration file %1 is too large to be a %2 configuration.")
                          .arg(file.fileName(), deviceName));
    default:
        return refuse(instrument, error,
                      QStringLiteral("The configuration file %1 could not be read.").arg(file.fileName()));
    }
}

bool channelSectionsInSlotOrder(cConfigWriter& file, int slotCount, QString* reason)
{
    const QList<cConfigSection*> sections = file.getSections(SECTION_CHANNEL);
    int previous = -1;
    for (int i = 0; i < sections.size(); ++i) {
        // A channel without an index is skipped here, and WholenessCheck reports the missing key
        // instead. The next indexed channel is then compared with the last index that was read.
        if (!sections.at(i)->hasKey(KEY_INDEX))
            continue;
        *reason = misplacementOf(*sections.at(i), previous, slotCount);
        if (!reason->isEmpty()) {
            *reason = QStringLiteral("Channel %1 of the configuration file %2").arg(i + 1).arg(*reason);
            return false;
        }
        // previous advances only after a section passes, so each index must be greater than the
        // one before it.
        sections.at(i)->getInt(KEY_INDEX, &previous);
    }
    return true;
}

ConfigurationFileCheck checkConfigurationFileWhole(cConfigWriter& file, const QList<ConfigurationSectionRule>& rules)
{
    return WholenessCheck(file).run(rules);
}

void closeConfigurationFile(cConfigWriter& writer)
{
    if (cConfigSection* configuration = firstConfigSection(writer, SECTION_CONFIGURATION))
        configuration->setInt(KEY_OBJECTS, writer.getSections(SECTION_CONVERSION).size());
    // The sections are counted before the closing one is added, so the stored number excludes that
    // section, matching checkEnd's all.size() - 1.
    const int sections = writer.sections().size();
    writer.addSection(SECTION_END)->setInt(KEY_SECTIONS, sections);
}

ConfigurationCounts countsOfInstrument(c_Instrument* instrument, const QList<ConversionObject*>& objects)
{
    ConfigurationCounts counts;
    // Without an instrument, the default counts are returned.
    if (!instrument)
        return counts;
    QMutexLocker locker(instrument->dataMutex());
    counts.channels = countConfiguredChannels(instrument->channels);
    for (const ConversionObject* object : objects)
        counts.conversionObjects += object->isDefined() ? 1 : 0;
    return counts;
}

ConfigurationCounts countsAfterSendingFile(c_Instrument* instrument, cConfigWriter& file, const qint32& channelCount,
                                           const QList<ConversionObject*>& objects, bool othersKept)
{
    ConfigurationCounts counts;
    if (!instrument)
        return counts;
    QMutexLocker locker(instrument->dataMutex());
    // Channel sections beyond the record's slots are not counted.
    counts.channels = qMin(file.getSections(SECTION_CHANNEL).size(), int(channelCount));
    QList<int> defined;
    const QList<cConfigSection*> sections = file.getSections(SECTION_CONVERSION);
    // Only as many sections as the record has slots are mapped to a slot.
    for (int i = 0; i < qMin(sections.size(), objects.size()); ++i)
        defined << conversionSlotOfSection(*sections.at(i), objects);
    // When othersKept is set, the slots already defined also count, because sending the file
    // leaves them in place.
    for (int slot = 0; othersKept && slot < objects.size(); ++slot) {
        if (objects.at(slot)->isDefined())
            defined << slot;
    }
    // A -1 marks a section that maps to no slot. Duplicates are then merged: slots 0, 2 and -1
    // from the file plus kept slots 2 and 4 give {0, 2, 4}, which is 3.
    defined.removeAll(-1);
    counts.conversionObjects = QSet<int>(defined.cbegin(), defined.cend()).size();
    return counts;
}
