#ifndef TEV_TESTS_SIM_SIMSDI12STATION_H
#define TEV_TESTS_SIM_SIMSDI12STATION_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>

#include <array>
#include <type_traits>

// What the simulated SDI-12 logger and weather station share: they are one
// module in the instruments, with the same channel slots, conversion
// objects, SDI-12 bus and bookkeeping of what the program wrote, and answer
// those commands alike.
namespace tevsim {

// A conversion object by its conversion id: kind 0 undefined, 1 table,
// 2 script.
struct SimSdi12Conversion
{
    quint8 kind = 0;
    QList<QPair<float, float>> points;
    QList<QByteArray> instructions; // 12 bytes each
};

// A sensor on the SDI-12 bus, with the fields of its identification.
struct SimSdi12BusSensor
{
    QByteArray sdiVersion = "13";
    QByteArray vendor;  // 8 characters
    QByteArray model;   // 6 characters
    QByteArray version; // 3 characters
    QByteArray information;
    bool neverCompletes = false; // operations at its address never finish
};

// The SDI-12 bus behind "UB", "UC" and "UD": one operation at a time, which
// finishes after a number of polls unless its sensor never completes.
class SimSdi12BusPort
{
public:
    // "UB": the request bytes, cut to the length their first byte gives.
    void start(const QByteArray& request, int pollsBeforeComplete);
    // "UC": whether the operation has finished.
    bool poll(const QMap<char, SimSdi12BusSensor>& bus);
    // "UD": its result, as the instrument delivers it.
    QByteArray result(QMap<char, SimSdi12BusSensor>& bus) const;

    // The result of an identification, as a sensor's answer comes back.
    static QByteArray identificationResult(char address, const SimSdi12BusSensor& sensor);

private:
    QByteArray m_pending;
    int m_pollsLeft = 0;
};

// What a channel slot holds in both instruments; type 255 is a free slot.
struct SimSdi12ChannelSlot
{
    quint16 deviceId = 0xFFFF;
    quint8 type = 255;
    quint8 subType = 255;
    quint8 physicalChannel = 255;
    quint8 deviceChannel = 255;
    quint8 resultNumber = 0;
    quint8 powerSupply = 0;
    quint16 lookupTable = 0;
    QByteArray name;
    QByteArray unit;
    quint8 alarmEnabled = 0;
    std::array<float, 4> alarms{}; // high-high, high-low, low-high, low-low
    float value = 0.0f;
    bool valid = true;
};

// What both instruments' records hold beside their channels and settings,
// and what the program wrote to them.
struct SimSdi12StationRecord
{
    QMap<quint16, SimSdi12Conversion> conversions;
    quint8 alwaysOn = 0;
    qint32 nextMeasurementWord = 3600;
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
    QList<quint8> writeBrackets; // ZE flags, in order
    QList<int> channelsWritten;  // DJ channels
    int channelWritesClosed = 0; // DP
    // Where channelsWritten stood at the last "DO": the slots not written
    // from there to "DP" are cleared, as the instrument keeps only the list
    // it was sent.
    int channelWritesOpenedAt = -1;
    int conversionWritesClosed = 0;    // CX
    QList<quint16> conversionsRemoved; // CD
    int scheduleWritesClosed = 0;      // DW
    int saves = 0;                     // AX
    int measurementsStarted = 0;       // ZA
    QList<QByteArray> busRequests;     // UB
    int busPolls = 0;                  // UC
    QList<int> blocksAsked;            // RB first channels
};

// At "DP": every slot not written since the "DO" goes back to unconfigured,
// as an instrument keeps only the channel list it was sent.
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

// The commands both instruments answer alike. Each answer is false for a
// command it does not take.
class SimSdi12Station
{
public:
    // "ZE", "DW", "AX", "ZA" and "UB" (which starts the bus operation).
    static bool answerWrite(SimSdi12StationRecord& record, SimSdi12BusPort& busPort, const QByteArray& code,
                            const QByteArray& payload);
    // "DO", "DK", "DM" and "DP" on the slot the payload names, and the
    // fields "DJ" writes to every slot; the instrument's own "DJ" fields
    // follow.
    template <typename Record, typename Channel>
    static bool answerChannelWrite(Record& record, Channel& slot, const QByteArray& code, const QByteArray& payload)
    {
        if (!answerSlotWrite(record, slot, code, payload))
            return false;
        if (code == "DP")
            closeChannelWrites(record);
        return true;
    }
    // "DG", "DL" and "DN" of the slot at the index.
    static bool answerSlotRead(const SimSdi12ChannelSlot& slot, int index, const QByteArray& code, QByteArray& reply);
    // A channel record's first fields ("DI"), up to the instrument's own.
    static QByteArray channelRecordHead(const SimSdi12ChannelSlot& slot, int index);
    // "UA", "UC" and "UD".
    static bool answerBus(SimSdi12StationRecord& record, SimSdi12BusPort& busPort, const QByteArray& code,
                          const QByteArray& payload, QByteArray& reply);
    // "DT" and "DS": the power values and the always-on flag.
    static void writePower(std::array<float, 5>& values, quint8& alwaysOn, const QByteArray& payload);
    static QByteArray power(const std::array<float, 5>& values, quint8 alwaysOn);

    // The conversion-object commands: an object is written between its
    // opening ("CS", "CL") and its closing ("CU", "CN") and takes its new
    // rows only then.
    static bool answerConversionWrite(SimSdi12StationRecord& record, SimSdi12Conversion& beingWritten,
                                      const QByteArray& code, const QByteArray& payload);
    static bool answerConversionRead(const SimSdi12StationRecord& record, const QByteArray& code,
                                     const QByteArray& payload, QByteArray& reply);

    // A lively instrument's next measurement, on the quarter hour, in
    // seconds after midnight.
    static qint32 nextQuarterHour();
    // The seconds into the ten-minute cycle live values wander over, and how
    // far a lively instrument's value of that channel has wandered then.
    static double wanderTime();
    static float wander(const SimSdi12StationRecord& record, float value, int index, double time);

private:
    static bool answerSlotWrite(SimSdi12StationRecord& record, SimSdi12ChannelSlot& slot, const QByteArray& code,
                                const QByteArray& payload);
};

} // namespace tevsim

#endif
