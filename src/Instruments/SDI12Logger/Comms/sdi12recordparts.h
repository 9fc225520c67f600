#ifndef TEV_INSTRUMENTS_SDI12LOGGER_COMMS_SDI12RECORDPARTS_H
#define TEV_INSTRUMENTS_SDI12LOGGER_COMMS_SDI12RECORDPARTS_H

// What the configuration records of the SDI-12 logger and the weather
// station share: their channel-slot lists, their default conversion objects
// from a device-ID table, and the reading and comparing of their sectioned
// configuration-cache files. The callers hold the instrument's data lock
// wherever a list of the instrument is touched.

#include <QList>
#include <QString>

#include <functional>

class ConversionObject;
class InstrumentChannel;
class QObject;
class c_Instrument;
class cConfigSection;
class cConfigWriter;
class deviceIDModel;

// The list becomes count unconfigured channel records (the old ones are deleted).
void resetToFreeChannels(QList<InstrumentChannel*>& list, int count);
// Records whose type is not "unconfigured".
int countConfiguredChannels(const QList<InstrumentChannel*>& list);

// -1 when none matches; the first match wins.
int findConversionObjectIn(const QList<ConversionObject*>& objects, quint16 conversionIndex);
int findConversionObjectForChannelIn(const QList<ConversionObject*>& objects, quint16 deviceId,
                                     quint8 deviceChannel);
// One undefined object (the old ones are deleted) for every channel of the
// table that has a conversion index, in the table's order.
void rebuildConversionObjectsFrom(const deviceIDModel& table, QList<ConversionObject*>& objects);

// --- configuration-cache files ---
cConfigSection* firstConfigSection(cConfigWriter& file, const QString& name);
// False for a file whose product id names another model; a file without
// its header section says nothing against this one.
bool isConfigurationFileOfModel(cConfigWriter& file, const QString& modelCode);
// The strict form for a file the user picks: its header section must be
// there and name this model.
bool namesConfigurationFileModel(cConfigWriter& file, const QString& modelCode);
// The "channel" sections in file order into the records from the first on;
// their "index" keys are not used, sections beyond the list are ignored.
void readChannelSections(cConfigWriter& reader, const QList<InstrumentChannel*>& channels);
// The position in objects of the one with the section's device id and
// device channel; -1 when none has them.
int conversionSlotOfSection(const cConfigSection& section, const QList<ConversionObject*>& objects);
// Each of the first objects.size() "conversionObject" sections into the
// object of the same device id and device channel.
void readConversionObjectSections(cConfigWriter& reader, const QList<ConversionObject*>& objects);
// Compares the "channel" sections with the instrument's working list (the
// caller holds the data lock): true when every one equals the record at its
// "index". Lines naming the differing channels ("Channel n: fields\r\n")
// are collected only when the connection is in administrator mode.
bool workingChannelsMatchFile(cConfigWriter& reader, const c_Instrument& instrument, int skippedFields,
                              QString* lines);
// Writes a cache or configuration file: the header section (the model code
// and the current date), then the caller's sections under the instrument's
// data lock, then what shows the file whole (closeConfigurationFile). An
// empty path means the default one, whose folder is made.
bool writeConfigurationFileWith(c_Instrument* instrument, const QString& path, const QString& defaultPath,
                                const QString& modelCode, const std::function<void(cConfigWriter&)>& writeSections);
// The texts that differ between the families' comparisons of a cache file
// with the instrument.
struct CacheComparisonTexts
{
    QString countDiffers;
    QString countLineFormat; // %1 the instrument's count, %2 the cache's
    QString questionFormat;  // %1 the cache's date
    int skippedFields = 0;   // fields the channel comparison leaves out
};
// Compares a cache file with the instrument's working list: a match for a
// file without sections; false (nothing to say) for a file of another model
// or one without its configuration section; otherwise *match and the
// message the user is asked with (no match, saying why, for a file whose
// channels are not in the order of their slots). Takes the instrument's
// data lock.
bool compareCacheWithInstrument(cConfigWriter& reader, c_Instrument* instrument, const QString& modelCode,
                                const CacheComparisonTexts& texts, bool* match, QString* message);
// Reads the cache file in the background; the record's slot
// configurationFileReadComplete(cConfigWriterAsync*) receives the finished
// reader, a child of the record.
void startConfigurationFileRead(QObject* record, const QString& path);

#endif
