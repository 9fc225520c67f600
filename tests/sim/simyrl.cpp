/*
 * Simulates an SDI-12 station's binary command set over a SimYrlRecord. It reuses SimSdi12Station
 * for the commands both instruments share and adds its own channel factors and intervals,
 * schedules, whitelist, settings and live blocks. answerWrite and answerRead each pass a code
 * along a chain of handlers and stop at the first that takes it, so the station's own handlers
 * come before the shared ones. m_busPort and m_conversionBeingWritten carry the SDI-12 operation
 * and the open conversion object from one command to the next. In lively mode the next measurement
 * falls on the quarter hour and live values wander.
 */
#include "simyrl.h"

#include <QMutexLocker>

namespace tevsim {

namespace {

using namespace simfield;

// Slot indexes from payloads are clamped to CHANNELS - 1, so an index of 70 reaches slot 63. A
// schedule block holds 8 entries, a whitelist block 15 ids and a live block 4 channels.
constexpr int CHANNELS = 64;
constexpr int SCHEDULE_BLOCK = 8;
constexpr int WHITELIST_BLOCK = 15;
constexpr int LIVE_BLOCK = 4;
constexpr quint8 VALID_BIT = 0x40;

QByteArray zeros(int count)
{
    return QByteArray(count, '\0');
}

// Each sample sensor starts with subType and physicalChannel 0, interval type 2 and an interval of
// 600.
SimYrlChannel sensor(quint16 deviceId, quint8 type, quint8 deviceChannel, const QByteArray& name,
                     const QByteArray& unit, float value, float rawValue)
{
    SimYrlChannel c;
    c.deviceId = deviceId;
    c.type = type;
    c.subType = 0;
    c.physicalChannel = 0;
    c.deviceChannel = deviceChannel;
    c.name = name;
    c.unit = unit;
    c.value = value;
    c.rawValue = rawValue;
    c.intervalType = 2;
    c.interval = 600;
    return c;
}

} // namespace

SimYrlRecord::SimYrlRecord()
{
    // Unset schedule entries hold -1, which DU sends back as the word 0xFFFFFFFF.
    for (auto& schedule : schedules)
        schedule.fill(-1);
}

SimYrl::SimYrl(const SimYrlRecord& record) : SimBinaryRecordPart(record)
{
}

SimYrlRecord SimYrl::sampleRecord()
{
    SimYrlRecord r;
    const QList<SimYrlChannel> channels = {
        sensor(2, 0, 0, "Air Temperature", "deg. C", 18.4f, 418.0f),
        sensor(2, 0, 1, "Relative Humidity", "%", 64.2f, 642.0f),
        sensor(3, 1, 0, "Wind Speed", "m/s", 3.4f, 5.1f),
        sensor(4, 0, 0, "Wind Direction", "degrees", 212.0f, 1060.0f),
        sensor(5, 0, 0, "Solar Radiation", "W m^-2", 431.0f, 86.2f),
        sensor(8, 1, 0, "Rain Gauge", "mm", 0.2f, 1.0f),
        sensor(7, 4, 0, "Internal Pressure Sensor", "mbar", 1012.3f, 0.0f),
        sensor(11, 6, 0, "Battery Voltage", "V", 12.6f, 0.0f),
        sensor(24, 8, 0, "Evapotranspiration", "mm/hr", 0.21f, 0.0f),
        sensor(12, 7, 0, "Dew Point", "deg. C", 11.2f, 0.0f),
        sensor(46, 9, 0, "Soil Moisture", "%", 23.5f, 0.0f)};
    // The eleven sample channels fill slots 0 to 10.
    for (int i = 0; i < channels.size(); ++i)
        r.channels[size_t(i)] = channels.at(i);
    r.channels[2].factors[0] = 3.0f;
    // The soil-moisture slot names its channels by the characters '1' and '0'. '1' is also the
    // address of the bus sensor added below.
    r.channels[10].physicalChannel = '1';
    r.channels[10].deviceChannel = '0';
    r.channels[10].subType = 0;
    // The dew point converts through object 59, a script of one 12-byte instruction.
    r.channels[9].lookupTable = 59;
    r.conversions[50].kind = 1;
    r.conversions[50].points = {{0.0f, -40.0f}, {1000.0f, 60.0f}};
    r.conversions[59].kind = 2;
    r.conversions[59].instructions = {QByteArray::fromHex("000101000000204000000000")};
    // Schedule 0 measures at 6 * 3600 = 21600, 43200 and 64800 seconds.
    r.schedules[0][0] = 6 * 3600;
    r.schedules[0][1] = 12 * 3600;
    r.schedules[0][2] = 18 * 3600;
    r.whitelist = {10, 1, 2, 3};
    r.available = {{10, 2, 0, 0}, {10, 2, 0, 4}, {10, 2, 0, 6}, {10, 2, 0, 7}, {1, 3, 0, 0}, {1, 3, 0, 1}};
    // One bus sensor at address '1' with SDI-12 version "13", whose operations do finish.
    r.bus['1'] = {"13", "DECAGON", "5TE", "410", "S5TE0042", false};
    return r;
}

// --- writes ---

bool SimYrl::answerWrite(const QByteArray& code, const QByteArray& payload)
{
    SimYrlRecord& r = m_record;
    // Tried in order: channel writes, settings, the shared writes, then the conversion writes. DV,
    // the station's own schedule write, comes last.
    if (answerChannelWrite(code, payload) || answerSettingWrite(code, payload)
        || SimSdi12Station::answerWrite(r, m_busPort, code, payload)
        || SimSdi12Station::answerConversionWrite(r, m_conversionBeingWritten, code, payload))
        return true;
    // DV's first byte picks the schedule and the second an eight-entry block, both below 3; the
    // words follow from offset 4. Schedule 0, block 1 fills entries 8 to 15. Out-of-range bytes
    // leave the code untaken.
    if (code == "DV" && byteAt(payload, 0) < 3 && byteAt(payload, 1) < 3) {
        auto& schedule = r.schedules[byteAt(payload, 0)];
        for (int i = 0; i < SCHEDULE_BLOCK; ++i)
            schedule[size_t(byteAt(payload, 1) * SCHEDULE_BLOCK + i)] = qint32(bigEndianWordAt(payload, 4 + i * 4));
        return true;
    }
    return false;
}

bool SimYrl::answerChannelWrite(const QByteArray& code, const QByteArray& payload)
{
    SimYrlRecord& r = m_record;
    // The slot is clamped to 63, but alarmsWritten keeps the index as sent.
    const int index = byteAt(payload, 0);
    SimYrlChannel& c = r.channels[size_t(qMin(index, CHANNELS - 1))];
    if (code == "DH") {
        r.alarmsWritten << index;
        // DH carries the enable byte at offset 1 and the four alarm floats at offsets 4, 8, 12 and
        // 16.
        c.alarmEnabled = byteAt(payload, 1);
        for (int i = 0; i < 4; ++i)
            c.alarms[size_t(i)] = littleEndianFloatAt(payload, 4 + 4 * i);
        return true;
    }
    // At DP the shared write also clears every slot not written since the last DO.
    if (!SimSdi12Station::answerChannelWrite(r, c, code, payload))
        return false;
    // DJ's own tail holds four factors from offset 12 and the interval type at 28. The 24-bit
    // interval has its high byte at 29 and its low short at 30, so bytes 00 02 58 give 600.
    if (code == "DJ") {
        for (int i = 0; i < 4; ++i)
            c.factors[size_t(i)] = littleEndianFloatAt(payload, 12 + 4 * i);
        c.intervalType = byteAt(payload, 28);
        c.interval = quint32(byteAt(payload, 29)) << 16 | quint32(bigEndianShortAt(payload, 30));
    }
    return true;
}

bool SimYrl::answerSettingWrite(const QByteArray& code, const QByteArray& payload)
{
    SimYrlRecord& r = m_record;
    if (code == "DT") {
        SimSdi12Station::writePower(r.power, r.alwaysOn, payload);
    } else if (code == "EA") {
        // Seven factors from offset 4. EB reads them back after four zero bytes.
        for (int i = 0; i < 7; ++i)
            r.factors[size_t(i)] = littleEndianFloatAt(payload, 4 + i * 4);
    } else if (code == "EG") {
        r.alarmReceiver = payload;
    } else if (code == "EI") {
        r.refreshTime = bigEndianWordAt(payload, 0);
    } else if (code == "EC") {
        ++r.ecCount;
    } else if (code == "ED") {
        // Five pairs of a channel byte and a float, five bytes apart from offset 1. EE answers in
        // the same layout after one zero byte.
        for (int i = 0; i < 5; ++i) {
            r.inbuiltChannels[size_t(i)] = byteAt(payload, 1 + 5 * i);
            r.inbuiltValues[size_t(i)] = littleEndianFloatAt(payload, 2 + 5 * i);
        }
    } else if (code == "EF") {
        ++r.userOptionWritesClosed;
    } else if (code == "DX") {
        // The two blocks of 15 slots; 0xFFFF marks an empty one.
        QVector<quint16> slots(2 * WHITELIST_BLOCK, 0xFFFF);
        // The current whitelist is laid over the two blocks. The block named by the first byte
        // (anything above 1 counts as 1) is replaced by the 15 ids from offset 4, and the list is
        // rebuilt without empty slots. From {10, 1, 2, 3}, writing 5 and then empties to block 1
        // gives {10, 1, 2, 3, 5}; writing 7 and then empties to block 0 gives {7}.
        for (int i = 0; i < qMin(r.whitelist.size(), slots.size()); ++i)
            slots[i] = r.whitelist.at(i);
        const int block = qMin(int(byteAt(payload, 0)), 1);
        for (int i = 0; i < WHITELIST_BLOCK; ++i)
            slots[block * WHITELIST_BLOCK + i] = bigEndianShortAt(payload, 4 + 2 * i);
        r.whitelist.clear();
        for (quint16 id : qAsConst(slots)) {
            if (id != 0xFFFF)
                r.whitelist << id;
        }
    } else if (code == "DZ") {
        ++r.whitelistWritesClosed;
    } else if (code == "EK") {
        // The two options sit at offsets 4 and 5, where EL returns them.
        r.sdi12Option1 = byteAt(payload, 4);
        r.sdi12Option2 = byteAt(payload, 5);
    } else {
        return false;
    }
    return true;
}

// --- reads ---

bool SimYrl::answerRead(const QByteArray& code, const QByteArray& payload, QByteArray& reply)
{
    SimYrlRecord& r = m_record;
    if (answerChannelRead(code, payload, reply) || answerSettingRead(code, payload, reply)
        || SimSdi12Station::answerConversionRead(r, code, payload, reply)
        || SimSdi12Station::answerBus(r, m_busPort, code, payload, reply))
        return true;
    if (code == "ZC") {
        // ZC sends the value big-endian, while the status block carries the same value
        // little-endian.
        reply = bigEndianWord(quint32(nextMeasurement()));
    } else if (code == "SZ") {
        // The next-measurement word is the status block's fourth word, bytes 12 to 15, which
        // lively mode overwrites.
        reply = statusBlock(r);
        // A lively station's status names the same quarter hour as "ZC".
        if (r.lively)
            reply.replace(12, 4, littleEndianWord(quint32(nextMeasurement())));
    } else if (code == "ZF") {
        reply = nextMeasurementBlock(byteAt(payload, 0));
    } else if (code == "RB") {
        r.blocksAsked << byteAt(payload, 0);
        reply = liveBlock(byteAt(payload, 0));
    } else if (code == "DU") {
        // The schedule and block are clamped to 2 for the lookup, but the reply echoes the bytes
        // as sent. Eight big-endian words follow, 36 bytes in all.
        const int schedule = qMin(int(byteAt(payload, 0)), 2);
        const int block = qMin(int(byteAt(payload, 1)), 2);
        reply = byte(byteAt(payload, 0)) + byte(byteAt(payload, 1)) + zeros(2);
        for (int i = 0; i < SCHEDULE_BLOCK; ++i)
            reply += bigEndianWord(quint32(r.schedules[size_t(schedule)][size_t(block * SCHEDULE_BLOCK + i)]));
    } else {
        return false;
    }
    return true;
}

bool SimYrl::answerChannelRead(const QByteArray& code, const QByteArray& payload, QByteArray& reply)
{
    const SimYrlRecord& r = m_record;
    const int index = byteAt(payload, 0);
    const SimYrlChannel& c = r.channels[size_t(qMin(index, CHANNELS - 1))];
    // The shared DG, DL and DN are tried first, on the clamped slot with the index as sent.
    if (SimSdi12Station::answerSlotRead(c, index, code, reply))
        return true;
    if (code == "DI") {
        reply = channelRecord(c, index);
    } else if (code == "DE") {
        // DE sends the number of available channels in one byte, then three zero bytes.
        reply = byte(r.available.size()) + zeros(3);
    } else if (code == "DF") {
        // An index past the available list gives a default entry. The reply is eight bytes: 0, the
        // id big-endian, type, 0, physical channel, device channel, 0.
        const SimYrlAvailableChannel a = r.available.value(index);
        reply = byte(0) + bigEndianShort(a.deviceId) + byte(a.type) + byte(0) + byte(a.physicalChannel)
                + byte(a.deviceChannel) + byte(0);
    } else {
        return false;
    }
    return true;
}

bool SimYrl::answerSettingRead(const QByteArray& code, const QByteArray& payload, QByteArray& reply)
{
    const SimYrlRecord& r = m_record;
    if (code == "DS") {
        reply = SimSdi12Station::power(r.power, r.alwaysOn);
    } else if (code == "DY") {
        // The reply is the block number (0 or 1), then 15 ids with 0xFFFF where the whitelist has
        // none. The sample record's block 0 is 10, 1, 2, 3 followed by eleven 0xFFFF.
        const int block = qMin(int(byteAt(payload, 0)), 1);
        reply = byte(block) + zeros(3);
        for (int i = 0; i < WHITELIST_BLOCK; ++i)
            reply += bigEndianShort(r.whitelist.value(block * WHITELIST_BLOCK + i, 0xFFFF));
    } else if (code == "EB") {
        reply = zeros(4);
        for (float factor : r.factors)
            reply += littleEndianFloat(factor);
    } else if (code == "EE") {
        reply = zeros(1);
        for (int i = 0; i < 5; ++i)
            reply += byte(r.inbuiltChannels[size_t(i)]) + littleEndianFloat(r.inbuiltValues[size_t(i)]);
    } else if (code == "EH") {
        reply = zeroFilled(r.alarmReceiver, 4);
    } else if (code == "EJ") {
        reply = bigEndianWord(r.refreshTime);
    } else if (code == "EL") {
        reply = zeros(4) + byte(r.sdi12Option1) + byte(r.sdi12Option2) + zeros(2);
    } else {
        return false;
    }
    return true;
}

QByteArray SimYrl::channelRecord(const SimYrlChannel& c, int index)
{
    // The shared head comes first, then the four factors little-endian, the interval type and the
    // interval's low three big-endian bytes: 00 02 58 for 600.
    QByteArray record = SimSdi12Station::channelRecordHead(c, index);
    for (float factor : c.factors)
        record += littleEndianFloat(factor);
    return record + byte(c.intervalType) + bigEndianWord(c.interval).right(3);
}

QByteArray SimYrl::statusBlock(const SimYrlRecord& r)
{
    // Four little-endian words come first, which puts the next-measurement word at bytes 12 to 15.
    // The status shorts follow big-endian.
    QByteArray block = littleEndianWord(r.statusFlags) + littleEndianWord(r.statusWord1)
                       + littleEndianWord(r.statusWord2) + littleEndianWord(quint32(r.nextMeasurementWord));
    for (quint16 value : r.statusShorts)
        block += bigEndianShort(value);
    return block;
}

// A lively station measures on the quarter hour.
qint32 SimYrl::nextMeasurement() const
{
    return m_record.lively ? SimSdi12Station::nextQuarterHour() : m_record.nextMeasurementWord;
}

QByteArray SimYrl::nextMeasurementBlock(int first) const
{
    QByteArray numbers;
    QByteArray words;
    // Four index bytes, then four big-endian words. Indexes clamp at 63, so a first of 62 lists
    // 62, 63, 63, 63; a lively station gives all four the same quarter hour.
    for (int i = 0; i < LIVE_BLOCK; ++i) {
        const int index = qMin(first + i, CHANNELS - 1);
        numbers += byte(index);
        words += bigEndianWord(quint32(m_record.lively ? nextMeasurement() : m_record.channels[size_t(index)].nextMeasurementWord));
    }
    return numbers + words;
}

// Four index bytes (bit 6 a valid value), then each channel's raw value and value.
QByteArray SimYrl::liveBlock(int first)
{
    QByteArray indexes;
    QByteArray values;
    // One time serves the whole block, so its four channels wander from the same moment.
    const double t = SimSdi12Station::wanderTime();
    for (int i = 0; i < LIVE_BLOCK; ++i) {
        const int index = qMin(first + i, CHANNELS - 1);
        const SimYrlChannel& c = m_record.channels[size_t(index)];
        // A slot is valid only when its type is not 255 and its valid flag is set. A valid slot 5
        // goes out as 0x45; indexes up to 63 (0x3F) never reach bit 6.
        const bool valid = c.type != 255 && c.valid;
        indexes += byte(index | (valid ? VALID_BIT : 0));
        // The raw value goes out as stored; only the converted value gets the wander offset.
        values += littleEndianFloat(c.rawValue)
                  + littleEndianFloat(c.value + SimSdi12Station::wander(m_record, c.value, index, t));
    }
    return indexes + values;
}

} // namespace tevsim
