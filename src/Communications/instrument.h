#ifndef TEV_COMMUNICATIONS_INSTRUMENT_H
#define TEV_COMMUNICATIONS_INSTRUMENT_H

#include "Communications/deviceinformation.h"
#include "Communications/instrumentfiletransfer.h"
#include "Communications/requestobject.h"
#include "Helper/applicationmessagehandler.h"

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <array>
#include <memory>
#include <vector>

class DeviceConnection;
class InstrumentChannel;

// Device types, derived from the application processor's model code.
enum DeviceType_t {
    DEVICE_TYPE_UNKNOWN = 0,
    DEVICE_TYPE_FACTORY = 1,
    DEVICE_TYPE_TZP = 2,
    DEVICE_TYPE_KLV = 3,
    DEVICE_TYPE_GWN = 4,
    DEVICE_TYPE_ZOLT = 5,
    DEVICE_TYPE_YRL = 8,
    DEVICE_TYPE_MRX = 9,
    DEVICE_TYPE_SDI12_LOGGER = 11,
    DEVICE_TYPE_RADIO_MODEM = 12,
    DEVICE_TYPE_HUB = 13
};

// Indexes of the feature flags that have a reader.
enum FeatureFlag_t {
    FEATURE_COM_INFORMATION = 0, // the load sequence first asks the COM processor for "AH"
    FEATURE_BATTERY_VOLTAGE = 1,
    FEATURE_BATTERY_TEMPERATURE = 2,
    FEATURE_EXTERNAL_SUPPLY = 3,
    FEATURE_FLAG_COUNT = 7
};

constexpr int NO_DELAYED_START = 99999;
constexpr int RADIO_RANGE_LIMIT = 10;
constexpr int SIGNAL_HISTORY_LENGTH = 15;
// Which of the two FF 08 readings a signal level holds: how strongly the
// modem hears the instrument, and how strongly the instrument hears it.
constexpr int SIGNAL_LEVEL_LOCAL = 0;
constexpr int SIGNAL_LEVEL_REMOTE = 1;
// A reading is an RSSI magnitude; anything else is kept as the out-of-range
// value, which also weighs on the mean.
constexpr int SIGNAL_LEVEL_MIN = 6;
constexpr int SIGNAL_LEVEL_MAX = 99;
constexpr int SIGNAL_LEVEL_OUT_OF_RANGE = 100;
constexpr bool isValidSignalLevel(int level)
{
    return level >= SIGNAL_LEVEL_MIN && level <= SIGNAL_LEVEL_MAX;
}

int deviceTypeFromModelCode(QString code);

// One radio signal level of the signal test with the history its mean is
// taken over.
struct SignalLevel
{
    int level = 0;
    int mean = 0;
    QVector<int> history;
};

// What the instrument answered last; kept for every dispatched reply.
struct LastReply
{
    quint8 code0 = 0;
    quint8 code1 = 0;
    quint8 length = 0;
    QByteArray payload;
    quint8 packetType = 0;
};

// Everything the program knows about one connected instrument. Reply parsers
// write it and pages read it under the data lock; the request queue has a
// lock of its own, and the two are never held together.
class c_Instrument : public QObject
{
    Q_OBJECT
public:
    explicit c_Instrument(QObject* parent = nullptr);
    ~c_Instrument() override;

    // Request queue. part places a configuration write's request in the
    // write a page sends in several requests.
    void addRequest(int requestType, int request, int signal, bool flag, WritePart part = WritePart::Whole);
    c_RequestObject* firstRequest() const; // caller holds the request lock
    void removeFirstRequest();
    // Takes the first request out of the queue in one hold of the request
    // lock; the caller owns it. nullptr when the queue is empty.
    std::unique_ptr<c_RequestObject> takeFirstRequest();
    // Takes every queued request, oldest first; the caller owns them.
    std::vector<std::unique_ptr<c_RequestObject>> takeAllRequests();
    void clearRequests();
    bool isRequestQueueEmpty();
    bool hasQueuedRequest(int requestType, int request);
    void lockRequests();
    void unlockRequests();

    void lockData();
    void unlockData();
    QMutex* dataMutex();

    void updateFeatureFlags();
    bool featureFlag(int index) const;
    bool isGwnFamilySensor() const;
    bool isGwnSensor() const;

    ApplicationMessageHandler* communicationsLog();
    ApplicationMessageHandler* psychrometerLog();
    ApplicationMessageHandler* fileLog();

    // The read-back configuration as the family's record type; nullptr when
    // it is absent or of another type (a stray frame must not reach it).
    template <typename Record>
    Record* configurationAs() const
    {
        return qobject_cast<Record*>(configuration.data());
    }
    template <typename Record>
    Record* editedConfigurationAs() const
    {
        return qobject_cast<Record*>(editedConfiguration.data());
    }

    // --- data, under the data lock ---
    DeviceConnection* connection = nullptr; // not owned
    int deviceType = DEVICE_TYPE_UNKNOWN;
    DeviceInformation information;

    // Owned channel lists; the families with configurable channels fill them.
    QList<InstrumentChannel*> channels;
    QList<InstrumentChannel*> deviceChannels;

    InstrumentFileTransfer fileTransfer;
    std::array<bool, FEATURE_FLAG_COUNT> featureFlags{};

    // Radio modem values.
    bool rfLinkUp = false;          // FF 05
    qint32 radioSignalNumber = 0;   // FF 03
    bool ff06Flag = false;          // FF 06
    QString ff02Text;               // FF 02
    QString ff04Text;               // FF 04
    QByteArray ff04Bytes;
    QList<QByteArray> radioRangeAddresses; // FF 01, at most RADIO_RANGE_LIMIT
    quint8 radioRangeCount = 0;
    std::array<SignalLevel, 2> signalLevels; // FF 08, by SIGNAL_LEVEL_LOCAL / _REMOTE
    // The radio signal test's counts: every frame it wrote, and the replies
    // that came with a valid local reading.
    int rfPacketsSent = 0;
    int rfPacketsReceived = 0;

    // The family's records: what the instrument reported, and the copy that
    // pages edit and builders read (the factory setup keeps its record here).
    QPointer<QObject> configuration;
    QPointer<QObject> editedConfiguration;

    // Seconds after midnight.
    qint32 delayedStartTime = NO_DELAYED_START;
    qint32 suspendStartTime = 0;
    qint32 suspendStopTime = 0;

    QDir folder; // where the file pages put downloaded files
    // The serial of the hub a remote instrument is reached through.
    QString parentHubSerial;
    LastReply lastReply;

signals:
    void requestAdded();

private:
    QMutex m_dataMutex;
    QMutex m_requestMutex;
    QList<c_RequestObject*> m_requests;
    ApplicationMessageHandler m_communicationsLog;
    ApplicationMessageHandler m_psychrometerLog;
    ApplicationMessageHandler m_fileLog;
};

#endif
