#ifndef TEV_INSTRUMENTS_SDI12LOGGER_COMMS_CONFIGURATIONFILECHECK_H
#define TEV_INSTRUMENTS_SDI12LOGGER_COMMS_CONFIGURATIONFILECHECK_H

// What the SDI-12 logger and the weather station do with one of their
// configuration files (the cache or a file the user picked) before anything
// of it is taken or sent: the file is read without touching the record and
// refused when it is too large, of another model, larger than the record,
// holds a section more often than the family's file does or places its
// channels otherwise than the comparison with the device would; then it is
// checked to be whole. A file the program writes carries the number of its
// conversion objects next to the number of its channels and ends with a
// closing section that counts the sections before it, so a file cut short
// anywhere shows it. Files written before lack both: when nothing they
// declare is missing they still cannot be shown whole, and the user decides.

#include <QList>
#include <QString>
#include <QStringList>

class ConversionObject;
class InstrumentChannel;
class c_Instrument;
class cConfigWriter;

// One kind of section that a family's file holds a fixed number of times,
// and the keys each needs.
struct ConfigurationSectionRule
{
    ConfigurationSectionRule() = default;
    ConfigurationSectionRule(const QString& sectionName, int timesHeld, const QStringList& sectionKeys,
                             const QString& itemCountKey = QString(), int itemLimit = 0,
                             const QString& itemRefusal = QString())
        : name(sectionName), occurrences(timesHeld), keys(sectionKeys), countKey(itemCountKey),
          countLimit(itemLimit), countRefusal(itemRefusal)
    {
    }

    QString name;
    int occurrences = 1;
    QStringList keys;
    // When set, this key's value n asks for the keys "0" to "n-1" as well;
    // n may not exceed countLimit, what the record holds. countRefusal says
    // so (%1 the count, %2 the device, %3 the limit).
    QString countKey;
    int countLimit = 0;
    QString countRefusal;
};

// The rule of a family's "customSchedule" sections: how many the file
// holds, and the most times each schedule holds.
ConfigurationSectionRule scheduleSectionRule(int occurrences, int items);

// What of a family's file does not depend on the record; the messages name
// the device. A file holding one of the sections more often than its rule
// says is refused.
struct ConfigurationFileCapacity
{
    QString deviceName;
    QList<ConfigurationSectionRule> sections;
};

// Reads file.fileName() into file without taking anything of it. False,
// with *error saying why (also written to the instrument's communications
// log), for no file name, a file too large, one that cannot be read, one of
// another model, one holding a section more often than the family's file
// does, one holding more than the capacity and the record's channel slots
// and conversion objects (read under the instrument's data lock) have room
// for, or one whose channels do not come in the order of their slots.
bool openConfigurationFile(cConfigWriter& file, const QString& modelCode, const ConfigurationFileCapacity& capacity,
                           const qint32& channelCount, const QList<ConversionObject*>& objects,
                           c_Instrument* instrument, QString* error);
// Whether the file's last read took it: false, with *error saying why
// (also logged), for a file too large to be a configuration or one that
// could not be read.
bool configurationFileWasRead(const cConfigWriter& file, const QString& deviceName, c_Instrument* instrument,
                              QString* error);
// A file's "channel" sections fill the channel slots in file order, while
// its comparison with the device places each at its "index": the two agree
// only when every index names a slot and is above the one before. False,
// with *reason, for a file where they do not. Sections without an index
// are left to the wholeness check.
bool channelSectionsInSlotOrder(cConfigWriter& file, int slotCount, QString* reason);

enum class ConfigurationFileWholeness {
    Whole,    // everything it declares is there, up to its closing section
    Unproven, // an older file: nothing it declares is missing, but it has no end to show
    Broken    // something it declares is missing or contradicts it
};

struct ConfigurationFileCheck
{
    ConfigurationFileWholeness wholeness = ConfigurationFileWholeness::Broken;
    QStringList missing; // what a broken file lacks, in file order
    QString missingText() const { return missing.join(QStringLiteral("; ")); }
};

// The header ("configurationFile": product id and date), "configuration"
// with its channel count, the family's sections, as many complete "channel"
// sections as it declares, complete "conversionObject" sections (as many as
// it declares, where it does) and the closing section.
ConfigurationFileCheck checkConfigurationFileWhole(cConfigWriter& file, const QList<ConfigurationSectionRule>& rules);

// Adds to a file about to be written what shows later that it is whole:
// the number of its conversion objects and the closing section.
void closeConfigurationFile(cConfigWriter& writer);

// Configured channels and defined conversion objects.
struct ConfigurationCounts
{
    int channels = 0;
    int conversionObjects = 0;
};
// What the instrument has now: its read-back channel list and the record's
// conversion objects. Takes the instrument's data lock.
ConfigurationCounts countsOfInstrument(c_Instrument* instrument, const QList<ConversionObject*>& objects);
// What it will have once the file was sent: the file's channels (as many
// as the record has slots for) and the conversion objects the file fills,
// with the record's other defined ones where a load keeps them. Takes the
// instrument's data lock.
ConfigurationCounts countsAfterSendingFile(c_Instrument* instrument, cConfigWriter& file, const qint32& channelCount,
                                           const QList<ConversionObject*>& objects, bool othersKept);

#endif
