#ifndef TEV_TESTS_SIM_SIMYRL_H
#define TEV_TESTS_SIM_SIMYRL_H

#include "simfamilypart.h"
#include "simsdi12logger.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>

#include <array>
#include <functional>

namespace tevsim {

// One of the weather station's 64 channel slots; type 255 is a free slot.
struct SimYrlChannel
{
    quint16 deviceId = 0xFFFF;
    quint8 type = 255;
    quint8 subType = 255;
    quint8 physicalChannel = 255;
    quint8 deviceChannel = 255;
    quint8 resultNumber = 0;
    quint8 powerSupply = 0;
    quint16 lookupTable = 0;
    std::array<float, 4> factors{};
    quint8 intervalType = 0;
    quint32 interval = 0; // 24 bits on the wire
    QByteArray name;
    QByteArray unit;
    quint8 alarmEnabled = 0;
    std::array<float, 4> alarms{}; // high-high, high-low, low-high, low-low
    float value = 0.0f;
    float rawValue = 0.0f;
    bool valid = true;
    qint32 nextMeasurementWord = 3600;
};

// A channel an attached device offers ("df").
struct SimYrlAvailableChannel
{
    quint16 deviceId = 0;
    quint8 type = 0;
    quint8 physicalChannel = 0;
    quint8 deviceChannel = 0;
};

// What a simulated weather station holds and what the program wrote to it.
// Values go out in the station's binary layouts.
struct SimYrlRecord
{
    std::array<SimYrlChannel, 64> channels;
    QMap<quint16, SimSdi12Conversion> conversions;
    std::array<std::array<qint32, 24>, 3> schedules;
    QList<quint16> whitelist;
    QList<SimYrlAvailableChannel> available;
    std::array<float, 5> power{{13.8f, 12.0f, 0.5f, 30.0f, 2.0f}};
    quint8 alwaysOn = 0;
    std::array<float, 7> factors{{0.408f, 900.0f, 0.34f, 1.0f, 12.0f, 0.5f, 0.2f}};
    std::array<quint8, 5> inbuiltChannels{};
    std::array<float, 5> inbuiltValues{{60.0f, 20.0f, 2.0f, 400.0f, 1013.0f}};
    QByteArray alarmReceiver = QByteArray::fromHex("00000000");
    quint32 refreshTime = 0;
    quint8 sdi12Option1 = 0;
    quint8 sdi12Option2 = 0;
    quint32 statusFlags = 0;
    quint32 statusWord1 = 0;
    quint32 statusWord2 = 0;
    qint32 nextMeasurementWord = 3600;
    std::array<quint16, 4> statusShorts{{1, 2, 3, 4}};
    quint8 configurationMode = 0;
    QMap<char, SimSdi12BusSensor> bus;
    // "UC" answers "not finished" this many times after each "UB".
    int pollsBeforeComplete = 1;
    // A payload sent instead of the computed one, and another reply code, by
    // command code.
    QMap<QByteArray, QByteArray> replyOverrides;
    QMap<QByteArray, QByteArray> wrongReplies;
    // Live values that wander with time and a next measurement on the
    // quarter hour (for trying the program; tests keep everything still).
    bool lively = false;

    // Written by the program.
    QList<quint8> writeBrackets;       // ZE flags, in order
    QList<int> channelsWritten;        // DJ channels
    QList<int> alarmsWritten;          // DH channels
    int channelWritesClosed = 0;       // DP
    // Where channelsWritten stood at the last "DO": the slots not written
    // from there to "DP" are cleared, as the station keeps only the list it
    // was sent.
    int channelWritesOpenedAt = -1;
    int conversionWritesClosed = 0;    // CX
    QList<quint16> conversionsRemoved; // CD
    int scheduleWritesClosed = 0;      // DW
    int userOptionWritesClosed = 0;    // EF
    int whitelistWritesClosed = 0;     // DZ
    int ecCount = 0;                   // EC
    int saves = 0;                     // AX
    int measurementsStarted = 0;       // ZA
    QList<QByteArray> busRequests;     // UB
    int busPolls = 0;                  // UC
    QList<int> blocksAsked;            // RB first channels

    SimYrlRecord();
};

// The weather station's command set (device type 8) for a SimInstrument,
// with an SDI-12 bus behind it.
class SimYrl : public SimFamilyPart
{
public:
    static constexpr const char* kModelCode = "0011";

    explicit SimYrl(const SimYrlRecord& record = SimYrlRecord());

    // A station with eleven channels of its own sensors, functions and an
    // SDI-12 sensor, two conversion objects, a schedule and a whitelist.
    static SimYrlRecord sampleRecord();

    SimYrlRecord record() const;
    void setRecord(const SimYrlRecord& record);
    void update(const std::function<void(SimYrlRecord&)>& change);

    bool answer(const SimFrame& request, QByteArray& replyCode, QByteArray& payload) override;

    // The layouts as the station sends them, for tests that build replies.
    static QByteArray channelRecord(const SimYrlChannel& channel, int index);
    static QByteArray statusBlock(const SimYrlRecord& record);

private:
    bool answerWrite(const QByteArray& code, const QByteArray& payload);
    bool answerChannelWrite(const QByteArray& code, const QByteArray& payload);
    bool answerSettingWrite(const QByteArray& code, const QByteArray& payload);
    bool answerRead(const QByteArray& code, const QByteArray& payload, QByteArray& reply);
    bool answerChannelRead(const QByteArray& code, const QByteArray& payload, QByteArray& reply);
    bool answerSettingRead(const QByteArray& code, const QByteArray& payload, QByteArray& reply);
    bool answerBus(const QByteArray& code, QByteArray& reply);
    QByteArray liveBlock(int first);
    QByteArray nextMeasurementBlock(int first) const;
    qint32 nextMeasurement() const;

    mutable QMutex m_lock;
    SimYrlRecord m_record;
    SimSdi12BusPort m_busPort;
    SimSdi12Logger::ConversionWrites m_conversionWrites;
};

} // namespace tevsim

#endif
