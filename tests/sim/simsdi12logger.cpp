/*
 * Simulates an SDI-12 logger on top of SimBinaryRecordPart, holding a SimSdi12LoggerRecord that
 * the program's writes change and that read replies encode in the logger's binary layouts.
 * answerWrite and answerRead first offer each code to the shared SimSdi12Station handlers for
 * channel slots, the bus and conversions, then handle the logger's own codes, and return false for
 * anything else. The bus port and the conversion being written persist between calls, so a
 * sequence such as UB, UC, UD or CS, CT, CU works across several commands. hubForm switches the
 * interval codes to two 16-bit fields.
 */
#include "simsdi12logger.h"

#include <QMutexLocker>

namespace tevsim {

namespace {

using namespace simfield;

// Schedule entries per DU/DV block; the 48-entry schedule holds six blocks, hence block limits of
// 0-5.
constexpr int SCHEDULE_BLOCK = 8;

// The physical channel, device channel and result number hold the address and measurement
// characters as bytes, e.g. '1' gives 0x31.
SimSdi12Channel sensorChannel(quint16 deviceId, char address, char measurement, char result, const QByteArray& name,
                              const QByteArray& unit, float value)
{
    SimSdi12Channel c;
    c.deviceId = deviceId;
    c.type = 9;
    c.subType = 2;
    c.physicalChannel = quint8(address);
    c.deviceChannel = quint8(measurement);
    c.resultNumber = quint8(result);
    c.name = name;
    c.unit = unit;
    c.value = value;
    return c;
}

} // namespace

SimSdi12LoggerRecord::SimSdi12LoggerRecord()
{
    // Every schedule entry starts at -1.
    schedule.fill(-1);
}

SimSdi12Logger::SimSdi12Logger(const SimSdi12LoggerRecord& record) : SimBinaryRecordPart(record)
{
}

SimSdi12LoggerRecord SimSdi12Logger::sampleRecord()
{
    // Seven sensor channels fill slots 0-6 at addresses '1' and '2', slot 7 gets a type-7 channel
    // using conversion 362, and the bus map lists the two sensors those channels read.
    SimSdi12LoggerRecord r;
    const QList<SimSdi12Channel> channels = {
        sensorChannel(201, '1', '0', '0', "Dielectric_1", "e", 21.4f),
        sensorChannel(201, '1', '0', '1', "Electrical Conductivity_1", "dS/m", 0.42f),
        sensorChannel(201, '1', '0', '2', "Soil Temperature_1", "deg.C", 17.8f),
        sensorChannel(217, '2', '0', '0', "Solar_2", "W/m^2", 512.0f),
        sensorChannel(217, '2', '0', '4', "Wind Speed_2", "m/s", 3.2f),
        sensorChannel(217, '2', '0', '7', "Air Temperature_2", "deg.C", 22.6f),
        sensorChannel(217, '2', '0', ':', "Relative Humidity_2", "RH", 0.61f)};
    for (int i = 0; i < channels.size(); ++i)
        r.channels[size_t(i)] = channels.at(i);
    // channels.size() is 7, so this is the slot just after the sensor channels.
    SimSdi12Channel& dewPoint = r.channels[size_t(channels.size())];
    dewPoint = sensorChannel(10, char(0), char(0), char(0), "Dew Point", "deg.C", 14.9f);
    dewPoint.type = 7;
    dewPoint.subType = 0;
    dewPoint.lookupTable = 362;
    r.conversions[362].kind = 2;
    r.conversions[362].instructions = {QByteArray::fromHex("000101000000204000000000")};
    r.bus['1'] = {"13", "DECAGON", "5TE", "410", "S5TE0042", false};
    r.bus['2'] = {"14", "METER", "ATM41", "212", "", false};
    return r;
}

SimSdi12LoggerRecord SimSdi12Logger::hubModuleRecord()
{
    const SimSdi12LoggerRecord sample = sampleRecord();
    // Copies the sample, puts two channels in slots 0 and 1 and shifts the sample's channels up by
    // two, so its type-7 channel moves from slot 7 to slot 9 and its conversion is re-keyed from
    // 362 to 407.
    SimSdi12LoggerRecord r = sample;
    r.hubForm = true;
    r.warmupSeconds = 10;
    SimSdi12Channel& supply = r.channels[0];
    supply = sensorChannel(0xFFFF, char(0), char(0), char(0), "Supply Voltage", "V", 12.6f);
    supply.type = 6;
    supply.subType = 0;
    SimSdi12Channel& inbuilt = r.channels[1];
    inbuilt = sensorChannel(0xFFFF, char(1), char(0), char(0), "Module Temperature", "deg.C", 24.5f);
    inbuilt.type = 4;
    inbuilt.subType = 0;
    // i + 2 < 255 stops at the array's end, so the sample's slots 253 and 254 are dropped.
    for (int i = 0; i + 2 < int(r.channels.size()); ++i)
        r.channels[size_t(i + 2)] = sample.channels[size_t(i)];
    // Clearing first leaves 407 as the only conversion.
    r.conversions.clear();
    for (SimSdi12Channel& channel : r.channels) {
        if (channel.type == 7)
            channel.lookupTable = 407;
    }
    r.conversions[407] = sample.conversions.value(362);
    return r;
}

// --- writes ---

bool SimSdi12Logger::answerWrite(const QByteArray& code, const QByteArray& payload)
{
    SimSdi12LoggerRecord& r = m_record;
    // A code claimed by an earlier handler never reaches the later ones or the logger's own codes
    // below.
    if (answerChannelWrite(code, payload) || SimSdi12Station::answerWrite(r, m_busPort, code, payload)
        || SimSdi12Station::answerConversionWrite(r, m_conversionBeingWritten, code, payload))
        return true;
    // In hub form, CO carries the interval and the warm-up as two 16-bit fields; otherwise it
    // carries one 32-bit interval.
    if (code == "CO" && r.hubForm) {
        r.measurementInterval = bigEndianShortAt(payload, 0);
        r.warmupSeconds = bigEndianShortAt(payload, 2);
    } else if (code == "CO") {
        r.measurementInterval = bigEndianWordAt(payload, 0);
    } else if (code == "DT") {
        SimSdi12Station::writePower(r.powerValues, r.alwaysOn, payload);
    } else if (code == "DV" && byteAt(payload, 0) == 0 && byteAt(payload, 1) < 6) {
        for (int i = 0; i < SCHEDULE_BLOCK; ++i)
            r.schedule[size_t(byteAt(payload, 1) * SCHEDULE_BLOCK + i)] = qint32(bigEndianWordAt(payload, 4 + i * 4));
    } else if (code == "EK") {
        // Only a write whose byte 3 is 0 sets the CRC flag; others are accepted without change.
        if (byteAt(payload, 3) == 0)
            r.dataWithCrc = byteAt(payload, 4);
    } else if (code == "EM") {
        ++r.optionWritesClosed;
    } else {
        return false;
    }
    return true;
}

bool SimSdi12Logger::answerChannelWrite(const QByteArray& code, const QByteArray& payload)
{
    // Byte 0 is the slot; values above 254 use slot 254, so the index stays inside the 255-slot
    // array.
    SimSdi12Channel& c = m_record.channels[size_t(qMin(int(byteAt(payload, 0)), 254))];
    if (!SimSdi12Station::answerChannelWrite(m_record, c, code, payload))
        return false;
    // DJ's logger layout adds the calibration flag at byte 12 and slope and intercept as
    // little-endian floats at 16 and 20, after the shared fields.
    if (code == "DJ") {
        c.userCalibration = byteAt(payload, 12) == 1;
        c.slope = littleEndianFloatAt(payload, 16);
        c.intercept = littleEndianFloatAt(payload, 20);
    }
    return true;
}

// --- reads ---

bool SimSdi12Logger::answerRead(const QByteArray& code, const QByteArray& payload, QByteArray& reply)
{
    SimSdi12LoggerRecord& r = m_record;
    // The slot is clamped the same way for the lookup, but replies echo the unclamped index.
    const int index = byteAt(payload, 0);
    const SimSdi12Channel& c = r.channels[size_t(qMin(index, 254))];
    if (SimSdi12Station::answerConversionRead(r, code, payload, reply)
        || SimSdi12Station::answerBus(r, m_busPort, code, payload, reply)
        || SimSdi12Station::answerSlotRead(c, index, code, reply))
        return true;
    if (code == "CE" && r.hubForm) {
        reply = bigEndianShort(quint16(r.measurementInterval)) + bigEndianShort(r.warmupSeconds);
    } else if (code == "CE") {
        reply = bigEndianWord(r.measurementInterval);
    } else if (code == "DI") {
        reply = channelRecord(c, index);
    } else if (code == "DS") {
        reply = SimSdi12Station::power(r.powerValues, r.alwaysOn);
    } else if (code == "DU") {
        // The lookup is clamped to block 5 while the reply echoes the request's two bytes, e.g. a
        // request for block 9 echoes 9 and carries block 5's entries.
        const int block = qMin(int(byteAt(payload, 1)), 5);
        reply = byte(byteAt(payload, 0)) + byte(byteAt(payload, 1)) + QByteArray(2, '\0');
        for (int i = 0; i < SCHEDULE_BLOCK; ++i)
            reply += bigEndianWord(quint32(r.schedule[size_t(block * SCHEDULE_BLOCK + i)]));
    } else if (code == "EL") {
        // Echoes byte 3 and puts the CRC flag at byte 4, the same positions EK writes.
        reply = QByteArray(3, '\0') + byte(byteAt(payload, 3)) + byte(r.dataWithCrc) + QByteArray(3, '\0');
    } else if (code == "ZC") {
        reply = bigEndianWord(quint32(nextMeasurement(r)));
    } else if (code == "SZ") {
        reply = statusBlock(r);
    } else if (code == "RB") {
        // Each RB request's first slot is recorded for tests.
        r.blocksAsked << index;
        reply = liveBlock(index);
    } else {
        return false;
    }
    return true;
}

QByteArray SimSdi12Logger::channelRecord(const SimSdi12Channel& c, int index)
{
    // The shared 12-byte head, then the calibration flag, three zero bytes, slope and intercept:
    // 24 bytes, matching the DJ offsets.
    return SimSdi12Station::channelRecordHead(c, index) + byte(c.userCalibration ? 1 : 0) + QByteArray(3, '\0')
           + littleEndianFloat(c.slope) + littleEndianFloat(c.intercept);
}

// A lively logger measures on the quarter hour.
qint32 SimSdi12Logger::nextMeasurement(const SimSdi12LoggerRecord& r)
{
    return r.lively ? SimSdi12Station::nextQuarterHour() : r.nextMeasurementWord;
}

QByteArray SimSdi12Logger::statusBlock(const SimSdi12LoggerRecord& r)
{
    // Four little-endian 32-bit words, the status values as big-endian 16-bit, then bus voltage
    // and current as little-endian floats.
    QByteArray block = littleEndianWord(quint32(r.statusFlags)) + littleEndianWord(quint32(r.statusWord2))
                       + littleEndianWord(quint32(r.statusWord3)) + littleEndianWord(quint32(nextMeasurement(r)));
    for (quint16 value : r.statusValues)
        block += bigEndianShort(value);
    return block + littleEndianFloat(r.busVoltage) + littleEndianFloat(r.busCurrent);
}

QByteArray SimSdi12Logger::liveBlock(int first) const
{
    // The slot as a big-endian 16-bit number plus two zero bytes, then eight 4-byte values. Slots
    // past 254 or not valid give FF FF FF FF, e.g. first 250 gives at most five values and three
    // FF words.
    QByteArray block = bigEndianShort(quint16(first)) + QByteArray(2, '\0');
    const double t = SimSdi12Station::wanderTime();
    for (int i = 0; i < 8; ++i) {
        const int index = first + i;
        if (index >= 255) {
            block += QByteArray(4, '\xFF');
            continue;
        }
        const SimSdi12Channel& c = m_record.channels[size_t(index)];
        if (!c.valid) {
            block += QByteArray(4, '\xFF');
            continue;
        }
        // wander adds nothing unless the record is lively.
        block += littleEndianFloat(c.value + SimSdi12Station::wander(m_record, c.value, index, t));
    }
    return block;
}

} // namespace tevsim
