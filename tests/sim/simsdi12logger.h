#ifndef TEV_TESTS_SIM_SIMSDI12LOGGER_H
#define TEV_TESTS_SIM_SIMSDI12LOGGER_H

#include "simrecordpart.h"
#include "simsdi12station.h"

#include <QByteArray>
#include <QList>
#include <QMap>

#include <array>
#include <functional>

namespace tevsim {

// One of the logger's 255 channel slots; "rb" sends FF FF FF FF for one
// not valid.
struct SimSdi12Channel : SimSdi12ChannelSlot
{
    bool userCalibration = false;
    float slope = 1.0f;
    float intercept = 0.0f;
};

// What a simulated SDI-12 logger holds and what the program wrote to it.
// Values go out in the logger's binary layouts.
struct SimSdi12LoggerRecord : SimSdi12StationRecord
{
    std::array<SimSdi12Channel, 255> channels;
    std::array<qint32, 48> schedule;
    quint32 measurementInterval = 900; // seconds in a hub's form
    // A hub's SDI-12 module: "CE" and "CO" carry the interval in seconds and
    // the warm-up time, 16 bits each.
    bool hubForm = false;
    quint16 warmupSeconds = 0;
    std::array<float, 5> powerValues{{12.0f, 11.5f, 0.5f, 30.0f, 2.0f}};
    quint8 dataWithCrc = 0;
    qint32 statusFlags = 0;
    qint32 statusWord2 = 0;
    qint32 statusWord3 = 0;
    std::array<quint16, 4> statusValues{{1, 2, 3, 4}};
    float busVoltage = 12.1f;
    float busCurrent = 35.0f;

    // Written by the program.
    int optionWritesClosed = 0; // EM

    SimSdi12LoggerRecord();
};

// The SDI-12 logger's command set (device type 11) for a SimInstrument,
// with its SDI-12 bus.
class SimSdi12Logger : public SimBinaryRecordPart<SimSdi12LoggerRecord>
{
public:
    static constexpr const char* kModelCode = "0020";

    explicit SimSdi12Logger(const SimSdi12LoggerRecord& record = SimSdi12LoggerRecord());

    // A logger with channels of two sensors on its bus and a virtual channel.
    static SimSdi12LoggerRecord sampleRecord();
    // A hub's SDI-12 module: its supply-voltage (type 6) and inbuilt
    // (type 4) channels first, then the sample's channels, its virtual
    // channel converted by the hub's first script object.
    static SimSdi12LoggerRecord hubModuleRecord();

    // The layouts as the logger sends them, for tests that build replies.
    static QByteArray channelRecord(const SimSdi12Channel& channel, int index);
    static QByteArray statusBlock(const SimSdi12LoggerRecord& record);
    static qint32 nextMeasurement(const SimSdi12LoggerRecord& record);

private:
    bool answerWrite(const QByteArray& code, const QByteArray& payload) override;
    bool answerChannelWrite(const QByteArray& code, const QByteArray& payload);
    bool answerRead(const QByteArray& code, const QByteArray& payload, QByteArray& reply) override;
    QByteArray liveBlock(int first) const;

    SimSdi12BusPort m_busPort;
    SimSdi12Conversion m_conversionBeingWritten;
};

} // namespace tevsim

#endif
