#ifndef TEV_TESTS_SIM_SIMYRL_H
#define TEV_TESTS_SIM_SIMYRL_H

#include "simrecordpart.h"
#include "simsdi12station.h"

#include <QByteArray>
#include <QList>
#include <QMap>

#include <array>
#include <functional>

namespace tevsim {

// One of the weather station's 64 channel slots.
struct SimYrlChannel : SimSdi12ChannelSlot
{
    std::array<float, 4> factors{};
    quint8 intervalType = 0;
    quint32 interval = 0; // 24 bits on the wire
    float rawValue = 0.0f;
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
struct SimYrlRecord : SimSdi12StationRecord
{
    std::array<SimYrlChannel, 64> channels;
    std::array<std::array<qint32, 24>, 3> schedules;
    QList<quint16> whitelist;
    QList<SimYrlAvailableChannel> available;
    std::array<float, 5> power{{13.8f, 12.0f, 0.5f, 30.0f, 2.0f}};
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
    std::array<quint16, 4> statusShorts{{1, 2, 3, 4}};

    // Written by the program.
    QList<int> alarmsWritten;       // DH channels
    int userOptionWritesClosed = 0; // EF
    int whitelistWritesClosed = 0;  // DZ
    int ecCount = 0;                // EC

    SimYrlRecord();
};

// The weather station's command set (device type 8) for a SimInstrument,
// with an SDI-12 bus behind it.
class SimYrl : public SimBinaryRecordPart<SimYrlRecord>
{
public:
    static constexpr const char* kModelCode = "0011";

    explicit SimYrl(const SimYrlRecord& record = SimYrlRecord());

    // A station with eleven channels of its own sensors, functions and an
    // SDI-12 sensor, two conversion objects, a schedule and a whitelist.
    static SimYrlRecord sampleRecord();

    // The layouts as the station sends them, for tests that build replies.
    static QByteArray channelRecord(const SimYrlChannel& channel, int index);
    static QByteArray statusBlock(const SimYrlRecord& record);

private:
    bool answerWrite(const QByteArray& code, const QByteArray& payload) override;
    bool answerChannelWrite(const QByteArray& code, const QByteArray& payload);
    bool answerSettingWrite(const QByteArray& code, const QByteArray& payload);
    bool answerRead(const QByteArray& code, const QByteArray& payload, QByteArray& reply) override;
    bool answerChannelRead(const QByteArray& code, const QByteArray& payload, QByteArray& reply);
    bool answerSettingRead(const QByteArray& code, const QByteArray& payload, QByteArray& reply);
    QByteArray liveBlock(int first);
    QByteArray nextMeasurementBlock(int first) const;
    qint32 nextMeasurement() const;

    SimSdi12BusPort m_busPort;
    SimSdi12Conversion m_conversionBeingWritten;
};

} // namespace tevsim

#endif
