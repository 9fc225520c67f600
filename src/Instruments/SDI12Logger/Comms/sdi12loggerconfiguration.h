#ifndef TEV_INSTRUMENTS_SDI12LOGGER_COMMS_SDI12LOGGERCONFIGURATION_H
#define TEV_INSTRUMENTS_SDI12LOGGER_COMMS_SDI12LOGGERCONFIGURATION_H

#include "Instruments/SDI12Logger/Comms/sdi12cachedrecord.h"
#include "Widgets/customschedule.h"

#include <QList>
#include <QObject>
#include <QString>

#include <array>

class ConversionObject;
class InstrumentChannel;
class c_Instrument;
class cConfigSection;
class cConfigWriter;
class cConfigWriterAsync;
class deviceIDModel;
class sdi12Sensor;

// Sizes of the logger's lists.
constexpr int SDI12_CHANNEL_COUNT = 255;
constexpr int SDI12_SPARE_CHANNEL_COUNT = 100;
constexpr int SDI12_SCHEDULE_ITEMS = 48;
constexpr int SDI12_SCHEDULE_BLOCK_ITEMS = 8;
constexpr int SDI12_POWER_VALUE_COUNT = 5;
constexpr int SDI12_STATUS_VALUE_COUNT = 4;
// Channels per live-value block ("RB").
constexpr int SDI12_LIVE_BLOCK_CHANNELS = 8;

// Status flag word bits the data tab reads.
constexpr qint32 SDI12_STATUS_MEASUREMENT_STARTED = 1 << 25; // initialising or running
constexpr qint32 SDI12_STATUS_MEASUREMENT_RUNNING = 1 << 26;

// How messages name the logger.
extern const QString SDI12_DEVICE_NAME;
// Texts of the comparison of the cache with the instrument.
extern const QString SDI12_CACHE_DIFFERENCES_HEADING;
extern const QString SDI12_CACHE_CHANNELS_DIFFER;
extern const QString SDI12_CACHE_COUNT_DIFFERS;
extern const QString SDI12_CACHE_QUESTION_FORMAT; // %1: the cache's date
extern const QString SDI12_CACHE_QUESTION_CHOICES;

// The path of an instrument's configuration cache: the data folder, the
// identifier reduced to a safe base name, ".cfg". Empty when nothing of the
// identifier is usable as a file name.
QString sdi12CachePath(const QString& identifier);

// What the program knows of one SDI-12 logger (or of a hub's SDI-12 side):
// live status words, the SDI-12 bus state, interval, power and logger
// options, the custom schedule and the conversion objects its channels may
// use. The channels themselves are the instrument's two lists: the
// read-back list (c_Instrument::channels) and the working list
// (c_Instrument::deviceChannels). The reply parsers write the record under
// the instrument's data lock; pages take the lock around what they read and
// write. The record also keeps a cached copy of the logger's configuration
// in a sectioned file and compares it with the instrument.
class SDI12LoggerConfiguration : public Sdi12CachedRecord
{
    Q_OBJECT
public:
    // Takes the table over. Resets the instrument's channel lists under the
    // instrument's data lock, so it is made without that lock held.
    SDI12LoggerConfiguration(QObject* parent, c_Instrument* instrument, deviceIDModel* definitions);
    ~SDI12LoggerConfiguration() override;

    deviceIDModel* deviceIdTable() const { return m_deviceIdTable; }
    sdi12Sensor* busInquiry() const { return m_busInquiry; }

    // -1 when there is none.
    int findConversionObjectForChannel(quint16 deviceId, quint8 deviceChannel) const;
    int findConversionObject(quint16 conversionId) const;
    ConversionObject* conversionObjectAt(int index) const { return conversionObjects.value(index, nullptr); }

    void resetChannelList();
    // The caller holds the instrument's data lock: the read-back list, and
    // the working list too unless keepWorking, become channelCount
    // unconfigured records.
    void resetInstrumentChannels(bool keepWorking);
    // One undefined slot for every channel of the device-ID table that has
    // a conversion code.
    void resetConversionObjects();
    // Configured records of the working list; the caller holds the data lock.
    int configuredChannelCount() const;

    // The cache file (an empty path means the instrument's default cache)
    // written under the instrument's data lock; read as the base reads it.
    bool writeConfigurationFile(bool workingChannels, const QString& path = QString());
    // The logger's halves and checks of a file.
    bool openConfigurationFile(cConfigWriter& file) override;
    void takeConfigurationFile(cConfigWriter& file, bool full) override;
    ConfigurationFileCheck checkWhole(cConfigWriter& file) const override;
    ConfigurationCounts countsNow() const override;
    ConfigurationCounts countsAfterSending(cConfigWriter& file) const override;

    // --- under the instrument's data lock ---
    qint32 statusFlags = 0;
    qint32 statusWord2 = 0;
    qint32 statusWord3 = 0;
    // Negative: none scheduled; bit 27 low power, bit 30 tomorrow, low 21
    // bits seconds of the day.
    qint32 nextMeasurementWord = 0;
    quint8 configurationModeState = 0;
    quint8 requestedConfigurationModeState = 0;
    std::array<quint16, SDI12_STATUS_VALUE_COUNT> statusValues{};
    QList<InstrumentChannel*> spareChannels;
    CustomSchedule customSchedule{SDI12_SCHEDULE_ITEMS};
    QList<ConversionObject*> conversionObjects;
    qint32 liveChannelCount = 0;
    qint32 liveBlockCount = 0;
    qint32 channelCount = SDI12_CHANNEL_COUNT;
    qint32 spareChannelCount = SDI12_SPARE_CHANNEL_COUNT;
    quint32 measurementInterval = 0; // the measurement-interval word; minutes on a hub
    qint32 secondIntervalValue = 0;  // a hub's only
    float busVoltage = 0;            // V
    float busCurrent = 0;            // mA
    std::array<float, SDI12_POWER_VALUE_COUNT> powerValues{};
    // True once a "ds" reply filled the power values: until then they are
    // the constructor's zeros, which must never be written to a logger.
    bool powerValuesRead = false;
    quint8 alwaysOn = 0;
    quint8 dataWithCrc = 0;

private:
    SDI12LoggerConfiguration* readBackCopy() const;
    void writeSections(cConfigWriter& writer, bool workingChannels);
    void readOptionSections(cConfigWriter& reader);
    void readConversionSections(cConfigWriter& reader);

    deviceIDModel* m_deviceIdTable;
    sdi12Sensor* m_busInquiry;
};

#endif
