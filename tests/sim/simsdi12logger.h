#ifndef TEV_TESTS_SIM_SIMSDI12LOGGER_H
#define TEV_TESTS_SIM_SIMSDI12LOGGER_H

#include "simfamilypart.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>

#include <array>
#include <functional>
#include <type_traits>

namespace tevsim {

// One of the logger's 255 channel slots; type 255 is a free slot.
struct SimSdi12Channel
{
    quint16 deviceId = 0xFFFF;
    quint8 type = 255;
    quint8 subType = 255;
    quint8 physicalChannel = 255;
    quint8 deviceChannel = 255;
    quint8 resultNumber = 0;
    quint8 powerSupply = 0;
    quint16 lookupTable = 0;
    bool userCalibration = false;
    float slope = 1.0f;
    float intercept = 0.0f;
    QByteArray name;
    QByteArray unit;
    quint8 alarmEnabled = 0;
    std::array<float, 4> alarms{}; // high-high, high-low, low-high, low-low
    float value = 0.0f;
    bool valid = true; // false: "rb" sends FF FF FF FF
};

// A conversion object by its conversion id: kind 0 undefined, 1 table,
// 2 script.
struct SimSdi12Conversion
{
    quint8 kind = 0;
    QList<QPair<float, float>> points;
    QList<QByteArray> instructions; // 12 bytes each
};

// A sensor on the logger's SDI-12 bus, with the fields of its
// identification.
struct SimSdi12BusSensor
{
    QByteArray sdiVersion = "13";
    QByteArray vendor;  // 8 characters
    QByteArray model;   // 6 characters
    QByteArray version; // 3 characters
    QByteArray information;
    bool neverCompletes = false; // operations at its address never finish
};

// The SDI-12 bus behind a logger's "UB", "UC" and "UD" (the weather station
// has the same): one operation at a time, which finishes after a number of
// polls unless its sensor never completes.
class SimSdi12BusPort
{
public:
    // "UB": the request bytes, cut to the length their first byte gives.
    void start(const QByteArray& request, int pollsBeforeComplete);
    // "UC": whether the operation has finished.
    bool poll(const QMap<char, SimSdi12BusSensor>& bus);
    // "UD": its result, as the logger delivers it.
    QByteArray result(QMap<char, SimSdi12BusSensor>& bus) const;

private:
    QByteArray m_pending;
    int m_pollsLeft = 0;
};

// What a simulated SDI-12 logger holds and what the program wrote to it.
// Values go out in the logger's binary layouts.
struct SimSdi12LoggerRecord
{
    std::array<SimSdi12Channel, 255> channels;
    QMap<quint16, SimSdi12Conversion> conversions;
    std::array<qint32, 48> schedule;
    quint32 measurementInterval = 900; // seconds in a hub's form
    // A hub's SDI-12 module: "CE" and "CO" carry the interval in seconds and
    // the warm-up time, 16 bits each.
    bool hubForm = false;
    quint16 warmupSeconds = 0;
    std::array<float, 5> powerValues{{12.0f, 11.5f, 0.5f, 30.0f, 2.0f}};
    quint8 alwaysOn = 0;
    quint8 dataWithCrc = 0;
    qint32 statusFlags = 0;
    qint32 statusWord2 = 0;
    qint32 statusWord3 = 0;
    qint32 nextMeasurementWord = 3600;
    std::array<quint16, 4> statusValues{{1, 2, 3, 4}};
    float busVoltage = 12.1f;
    float busCurrent = 35.0f;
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
    QList<quint8> writeBrackets;    // ZE flags, in order
    QList<int> channelsWritten;     // DJ channels
    int channelWritesClosed = 0;    // DP
    // Where channelsWritten stood at the last "DO": the slots not written
    // from there to "DP" are cleared, as the station keeps only the list it
    // was sent.
    int channelWritesOpenedAt = -1;
    int conversionWritesClosed = 0; // CX
    QList<quint16> conversionsRemoved; // CD
    int scheduleWritesClosed = 0;   // DW
    int optionWritesClosed = 0;     // EM
    int saves = 0;                  // AX
    int measurementsStarted = 0;    // ZA
    QList<QByteArray> busRequests;  // UB
    int busPolls = 0;               // UC
    QList<int> blocksAsked;         // RB first channels

    SimSdi12LoggerRecord();
};

// The SDI-12 logger's command set (device type 11) for a SimInstrument,
// with its SDI-12 bus.
// At "DP": every slot not written since the "DO" goes back to unconfigured,
// as a station keeps only the channel list it was sent. Used on the records
// of the simulated logger and weather station.
template <typename Record>
void closeChannelWrites(Record& record)
{
    if (record.channelWritesOpenedAt < 0)
        return;
    using Channel = std::decay_t<decltype(record.channels[0])>;
    const QList<int> written = record.channelsWritten.mid(record.channelWritesOpenedAt);
    for (int slot = 0; slot < int(record.channels.size()); ++slot) {
        if (!written.contains(slot))
            record.channels[size_t(slot)] = Channel();
    }
    record.channelWritesOpenedAt = -1;
}

class SimSdi12Logger : public SimFamilyPart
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

    SimSdi12LoggerRecord record() const;
    void setRecord(const SimSdi12LoggerRecord& record);
    void update(const std::function<void(SimSdi12LoggerRecord&)>& change);

    bool answer(const SimFrame& request, QByteArray& replyCode, QByteArray& payload) override;

    // The layouts as the logger sends them, for tests that build replies.
    static QByteArray channelRecord(const SimSdi12Channel& channel, int index);
    static QByteArray statusBlock(const SimSdi12LoggerRecord& record);
    static QByteArray identificationResult(char address, const SimSdi12BusSensor& sensor);
    static qint32 nextMeasurement(const SimSdi12LoggerRecord& record);

    // The conversion-object commands, which the weather station answers
    // alike: an object is written between its opening ("CS", "CL") and its
    // closing ("CU", "CN") and takes its new rows only then.
    struct ConversionWrites
    {
        SimSdi12Conversion beingWritten;
        QList<quint16>* removed = nullptr; // "CD"
        int* closed = nullptr;             // "CX"
    };
    static bool answerConversionWrite(QMap<quint16, SimSdi12Conversion>& conversions, ConversionWrites& writes,
                                      const QByteArray& code, const QByteArray& payload);
    static bool answerConversionRead(const QMap<quint16, SimSdi12Conversion>& conversions, const QByteArray& code,
                                     const QByteArray& payload, QByteArray& reply);

private:
    bool answerWrite(const QByteArray& code, const QByteArray& payload);
    bool answerChannelWrite(const QByteArray& code, const QByteArray& payload);
    bool answerRead(const QByteArray& code, const QByteArray& payload, QByteArray& reply);
    bool answerBus(const QByteArray& code, const QByteArray& payload, QByteArray& reply);
    QByteArray liveBlock(int first) const;

    mutable QMutex m_lock;
    SimSdi12LoggerRecord m_record;
    SimSdi12BusPort m_busPort;
    ConversionWrites m_conversionWrites;
};

} // namespace tevsim

#endif
