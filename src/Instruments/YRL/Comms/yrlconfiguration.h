#ifndef TEV_INSTRUMENTS_YRL_COMMS_YRLCONFIGURATION_H
#define TEV_INSTRUMENTS_YRL_COMMS_YRLCONFIGURATION_H

#include "Instruments/SDI12Logger/Comms/sdi12cachedrecord.h"
#include "Widgets/customschedule.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <array>

class ConversionObject;
class InstrumentChannel;
class YRLDeviceIDDefinitions;
class c_Instrument;
class cConfigWriter;
class cConfigWriterAsync;
class sdi12Sensor;

// Sizes of the weather station's lists.
constexpr int YRL_CHANNEL_COUNT = 40;
constexpr int YRL_LARGE_CHANNEL_COUNT = 64;      // from firmware YRL_LARGE_CHANNELS_FIRMWARE
constexpr int YRL_LARGE_CHANNELS_FIRMWARE = 220;
constexpr int YRL_AVAILABLE_CHANNEL_CAPACITY = 200;
constexpr int YRL_SCHEDULE_COUNT = 3;
constexpr int YRL_SCHEDULE_ITEMS = 24;
constexpr int YRL_SCHEDULE_BLOCK_ITEMS = 8;
// How many device ids the station's whitelist takes (two blocks of 15).
constexpr int YRL_WHITELIST_BLOCK_IDS = 15;
constexpr int YRL_WHITELIST_LIMIT = 2 * YRL_WHITELIST_BLOCK_IDS;
// Channels per live-value block ("ZF", "RB").
constexpr int YRL_LIVE_BLOCK_CHANNELS = 4;

// Status flag word bits the data tab reads.
constexpr quint32 YRL_STATUS_MEASUREMENT_STARTED = 1u << 25; // initialising or running
constexpr quint32 YRL_STATUS_MEASUREMENT_RUNNING = 1u << 26;

// How messages name the station.
extern const QString YRL_DEVICE_NAME;
// Texts of the comparison of the cache with the instrument that are the
// weather station's own (the others are the SDI-12 logger's).
extern const QString YRL_CACHE_COUNT_DIFFERS;
extern const QString YRL_CACHE_COUNT_LINE_FORMAT; // %1 the instrument's count, %2 the cache's
extern const QString YRL_CACHE_QUESTION_FORMAT;   // %1 the cache's date

// What the program knows of one weather station apart from its channel
// records: the status words of the live pass, the SDI-12 configuration mode,
// the device-ID table, the channels the attached devices offer, the device
// whitelist, three custom schedules, the conversion objects, power,
// evapotranspiration factors, the inputs of the inbuilt functions, the alarm
// receiver and the SDI-12 bus inquiry. The channels are the instrument's two
// lists (c_Instrument::channels read back, c_Instrument::deviceChannels
// edited), which this record makes and resets. Everything is shared with the
// communications thread: fields are read and written under the instrument's
// data lock. The record also keeps the station's configuration in a cache
// file and compares it with the instrument.
class YRLConfiguration : public Sdi12CachedRecord
{
    Q_OBJECT
public:
    // Resets the instrument's channel lists under its data lock, so it is
    // made without that lock held.
    YRLConfiguration(QObject* parent, c_Instrument* instrument);
    ~YRLConfiguration() override;

    // --- under the instrument's data lock ---
    void resetChannelList();
    void resetInstrumentChannels(bool readBackOnly);
    void rebuildConversionObjects();
    int configuredChannelCount() const;
    int whitelistIndexOf(quint16 deviceId) const;
    // Ignores an id already listed or one the device-ID table does not know.
    void addWhitelistId(quint16 deviceId);
    int findConversionObjectForChannel(quint16 deviceId, quint8 deviceChannel) const;
    int findConversionObject(quint16 conversionIndex) const;
    ConversionObject* conversionObjectAt(int index) const { return conversionObjects.value(index, nullptr); }
    int firstFreeAvailableChannel() const;

    // --- the cache file; an empty path means the instrument's default cache ---
    // Written under the instrument's data lock; read as the base reads it.
    bool writeConfigurationFile(bool useWorkingList, const QString& path = QString());
    // The station's halves and checks of a file (it keeps the conversion
    // objects a file does not hold).
    bool openConfigurationFile(cConfigWriter& file) override;
    void takeConfigurationFile(cConfigWriter& file, bool full) override;
    ConfigurationFileCheck checkWhole(cConfigWriter& file) const override;
    ConfigurationCounts countsNow() const override;
    ConfigurationCounts countsAfterSending(cConfigWriter& file) const override;

    quint32 statusFlags = 0;
    quint32 statusWord1 = 0;
    quint32 statusWord2 = 0;
    // Negative: none scheduled; bit 27 low power, bit 30 tomorrow, low 21
    // bits seconds of the day.
    qint32 nextMeasurementWord = 0;
    quint8 sdi12ModeState = 0;
    quint8 sdi12ModeRequest = 0;
    std::array<quint16, 4> statusShorts{};
    YRLDeviceIDDefinitions* deviceDefinitions;
    qint32 availableChannelCount = 0;
    QList<InstrumentChannel*> availableChannels;
    QList<quint16> whitelist;
    std::array<CustomSchedule, YRL_SCHEDULE_COUNT> customSchedules;
    QList<ConversionObject*> conversionObjects;
    qint32 liveChannelCount = 0;
    qint32 liveBlockCount = 0;
    qint32 channelCount = YRL_CHANNEL_COUNT;
    qint32 availableChannelCapacity = YRL_AVAILABLE_CHANNEL_CAPACITY;
    float psMain = 0;
    float psSecondary = 0;
    float psExtra1 = 0;
    float psExtra2 = 0;
    float psExtra3 = 0;
    quint8 alwaysOn = 0;
    float mw = 0;
    float cp = 0;
    float rs = 0;
    float kc = 0;
    float z = 0;
    float hc = 0;
    float ze = 0;
    quint8 rhChannel = 0;
    float rhVal = 0;
    quint8 tempChannel = 0;
    float tempVal = 0;
    quint8 windspeedChannel = 0;
    float windspeedVal = 0;
    quint8 solarradiationChannel = 0;
    float solarradiationVal = 0;
    quint8 bpChannel = 0;
    float bpVal = 0;
    QByteArray alarmReceiver;
    quint32 refreshTime = 0;
    // The SDI-12 bus inquiry (a child of the record).
    sdi12Sensor* busInquiry;
    quint8 sdi12Option1 = 0;
    quint8 sdi12Option2 = 0;

private:
    YRLConfiguration* readBackCopy();
    void writeSections(cConfigWriter& writer, bool useWorkingList);
    void readSchedules(cConfigWriter& reader);
    void readSettings(cConfigWriter& reader);
};

#endif
