/*
 * Shared SDI-12 behaviour for the simulated logger and hub module. A bus port runs one sensor
 * operation: "UB" starts it, "UC" polls it and "UD" collects the result. Its operations read and
 * change the record's map of sensors by address, so a re-addressed sensor answers at its new
 * address from then on. Each answer function returns true only for a code it recognises, so a
 * device can chain them and fall back to its own codes. Further helpers encode the shared reply
 * layouts (channel head, power values, conversion objects) and make live values drift over time.
 */
#include "simsdi12station.h"

#include "simframe.h"

#include <QDateTime>
#include <QTime>

#include <cmath>

namespace tevsim {

namespace {

using namespace simfield;

// Cap on the length byte of an identification result.
constexpr int RESULT_LIMIT = 36;
// Identification's free text is cut to this many bytes.
constexpr int INFORMATION_LIMIT = 13;

// Fixed-width identification fields, blank-padded as sensors send them.
QByteArray padded(const QByteArray& text, int width)
{
    // Cuts or blank-pads to exactly width, e.g. "METER" in 8 gives "METER   ".
    return text.left(width).leftJustified(width, ' ');
}

QByteArray failure(int operation, char address)
{
    // Four-byte result: length 4, the operation, status 0 and the address; success below differs
    // only in status 1.
    return byte(4) + byte(operation) + byte(0) + QByteArray(1, address);
}

QByteArray success(int operation, char address)
{
    return byte(4) + byte(operation) + byte(1) + QByteArray(1, address);
}

} // namespace

// --- the bus ---

void SimSdi12BusPort::start(const QByteArray& request, int pollsBeforeComplete)
{
    // A new request replaces any pending one and restarts the poll count.
    m_pending = request;
    m_pollsLeft = pollsBeforeComplete;
}

bool SimSdi12BusPort::poll(const QMap<char, SimSdi12BusSensor>& bus)
{
    const char address = char(byteAt(m_pending, 2));
    const bool stuck = bus.contains(address) && bus.value(address).neverCompletes;
    // Completes once the count has run out, so with pollsBeforeComplete 2 the first two polls say
    // 0 and the third says 1. A sensor marked neverCompletes, or an empty request, keeps it at 0;
    // the count falls on every poll.
    const bool done = !m_pending.isEmpty() && !stuck && m_pollsLeft <= 0;
    --m_pollsLeft;
    return done;
}

// The result of the operation "UB" started.
QByteArray SimSdi12BusPort::result(QMap<char, SimSdi12BusSensor>& bus) const
{
    // Byte 1 is the operation and byte 2 the address. Operation 1 checks the address, and 2 finds
    // the only sensor, failing with '?' unless exactly one is on the bus. Operation 3 identifies,
    // and 4 moves a sensor to the address in byte 3.
    const int operation = byteAt(m_pending, 1);
    const char address = char(byteAt(m_pending, 2));
    switch (operation) {
    case 1: return bus.contains(address) ? success(1, address) : failure(1, address);
    case 2: return bus.size() == 1 ? success(2, bus.firstKey()) : failure(2, '?');
    case 3: return bus.contains(address) ? identificationResult(address, bus.value(address)) : failure(3, address);
    case 4: {
        const char newAddress = char(byteAt(m_pending, 3));
        // A move from an empty address or onto an occupied one fails and leaves the bus unchanged.
        if (!bus.contains(address) || bus.contains(newAddress))
            return failure(4, address);
        bus.insert(newAddress, bus.take(address));
        return success(4, newAddress);
    }
    default: return failure(operation, address);
    }
}

QByteArray SimSdi12BusPort::identificationResult(char address, const SimSdi12BusSensor& sensor)
{
    // A 4-byte head, then blank-padded fields of 2, 8, 6 and 3 bytes and up to 13 bytes of
    // information. Byte 0 then becomes the total length capped at 36, e.g. 4 + 19 + 13 = 36.
    QByteArray result = byte(0) + byte(3) + byte(1) + QByteArray(1, address);
    result += padded(sensor.sdiVersion, 2) + padded(sensor.vendor, 8) + padded(sensor.model, 6)
              + padded(sensor.version, 3) + sensor.information.left(INFORMATION_LIMIT);
    result[0] = char(qMin(result.size(), RESULT_LIMIT));
    return result;
}

bool SimSdi12Station::answerBus(SimSdi12StationRecord& r, SimSdi12BusPort& busPort, const QByteArray& code,
                                const QByteArray& payload, QByteArray& reply)
{
    if (code == "UA") {
        // The mode is stored and echoed back.
        r.configurationMode = byteAt(payload, 0);
        reply = byte(r.configurationMode);
    } else if (code == "UC") {
        // Every poll is counted, whether or not it completes.
        ++r.busPolls;
        reply = byte(busPort.poll(r.bus) ? 1 : 0);
    } else if (code == "UD") {
        reply = busPort.result(r.bus);
    } else {
        return false;
    }
    return true;
}

// --- writes ---

bool SimSdi12Station::answerWrite(SimSdi12StationRecord& r, SimSdi12BusPort& busPort, const QByteArray& code,
                                  const QByteArray& payload)
{
    if (code == "ZE") {
        r.writeBrackets << byteAt(payload, 0);
    } else if (code == "DW") {
        ++r.scheduleWritesClosed;
    } else if (code == "AX") {
        ++r.saves;
    } else if (code == "ZA") {
        ++r.measurementsStarted;
    } else if (code == "UB") {
        // Byte 0 gives the request length after itself, so the kept request is that many bytes
        // plus the length byte; the bus port works on this copy.
        r.busRequests << payload.left(byteAt(payload, 0) + 1);
        busPort.start(r.busRequests.last(), r.pollsBeforeComplete);
    } else {
        return false;
    }
    return true;
}

bool SimSdi12Station::answerSlotWrite(SimSdi12StationRecord& r, SimSdi12ChannelSlot& c, const QByteArray& code,
                                      const QByteArray& payload)
{
    const int index = byteAt(payload, 0);
    if (code == "DO") {
        // Marks where the current batch of channel writes starts in channelsWritten.
        r.channelWritesOpenedAt = r.channelsWritten.size();
    } else if (code == "DJ") {
        // DJ layout: 16-bit device id at byte 1, then type, subtype, physical channel, device
        // channel, result number and power supply, and a 16-bit lookup table at byte 9.
        r.channelsWritten << index;
        c.deviceId = bigEndianShortAt(payload, 1);
        c.type = byteAt(payload, 3);
        c.subType = byteAt(payload, 4);
        c.physicalChannel = byteAt(payload, 5);
        c.deviceChannel = byteAt(payload, 6);
        c.resultNumber = byteAt(payload, 7);
        c.powerSupply = byteAt(payload, 8);
        c.lookupTable = bigEndianShortAt(payload, 9);
    } else if (code == "DK") {
        c.name = simfield::textAt(payload, 4);
    } else if (code == "DM") {
        c.unit = simfield::textAt(payload, 4);
    } else if (code == "DP") {
        ++r.channelWritesClosed;
    } else {
        return false;
    }
    return true;
}

void SimSdi12Station::writePower(std::array<float, 5>& values, quint8& alwaysOn, const QByteArray& payload)
{
    // Five little-endian floats in bytes 0-19 and the always-on byte at 20, the same layout power
    // sends back.
    for (int i = 0; i < 5; ++i)
        values[size_t(i)] = littleEndianFloatAt(payload, i * 4);
    alwaysOn = byteAt(payload, 20);
}

bool SimSdi12Station::answerConversionWrite(SimSdi12StationRecord& r, SimSdi12Conversion& object,
                                            const QByteArray& code, const QByteArray& payload)
{
    // Every conversion code carries the object id in bytes 0-1 and a row in byte 2, even where
    // they are unused.
    const quint16 id = bigEndianShortAt(payload, 0);
    const int row = byteAt(payload, 2);
    if (code == "CS" || code == "CL") {
        // CS or CL starts a fresh object of kind 1 or 2 in the caller's buffer; nothing reaches
        // the record until CU or CN.
        object = SimSdi12Conversion();
        object.kind = code == "CS" ? 1 : 2;
    } else if (code == "CT") {
        // Rows may arrive out of order; skipped rows are filled with zeros.
        while (object.points.size() <= row)
            object.points << qMakePair(0.0f, 0.0f);
        object.points[row] = qMakePair(littleEndianFloatAt(payload, 4), littleEndianFloatAt(payload, 8));
    } else if (code == "CM") {
        while (object.instructions.size() <= row)
            object.instructions << QByteArray(12, '\0');
        object.instructions[row] = payload.mid(4, 12);
    } else if (code == "CU" || code == "CN") {
        // CU keeps the first row points and drops every instruction, and CN does the reverse; the
        // object then replaces any earlier one under its id. E.g. CU with row 3 keeps points 0-2.
        object.points = object.points.mid(0, code == "CU" ? row : 0);
        object.instructions = object.instructions.mid(0, code == "CN" ? row : 0);
        r.conversions[id] = object;
    } else if (code == "CD") {
        r.conversions.remove(id);
        r.conversionsRemoved << id;
    } else if (code == "CX") {
        ++r.conversionWritesClosed;
    } else {
        return false;
    }
    return true;
}

// --- reads ---

bool SimSdi12Station::answerSlotRead(const SimSdi12ChannelSlot& c, int index, const QByteArray& code,
                                     QByteArray& reply)
{
    if (code == "DG") {
        // Slot, alarm flag and two zero bytes, then each alarm as a little-endian float.
        reply = byte(index) + byte(c.alarmEnabled) + QByteArray(2, '\0');
        for (float alarm : c.alarms)
            reply += littleEndianFloat(alarm);
    } else if (code == "DL") {
        // The name is zero-filled to 28 bytes, and the unit below to 16, each after the slot and
        // three zero bytes.
        reply = byte(index) + QByteArray(3, '\0') + zeroFilled(c.name, 28);
    } else if (code == "DN") {
        reply = byte(index) + QByteArray(3, '\0') + zeroFilled(c.unit, 16);
    } else {
        return false;
    }
    return true;
}

QByteArray SimSdi12Station::channelRecordHead(const SimSdi12ChannelSlot& c, int index)
{
    // A 12-byte head: slot, 16-bit device id, six single-byte fields, 16-bit lookup table and a
    // zero byte, at the offsets DJ writes.
    return byte(index) + bigEndianShort(c.deviceId) + byte(c.type) + byte(c.subType) + byte(c.physicalChannel)
           + byte(c.deviceChannel) + byte(c.resultNumber) + byte(c.powerSupply) + bigEndianShort(c.lookupTable)
           + byte(0);
}

QByteArray SimSdi12Station::power(const std::array<float, 5>& values, quint8 alwaysOn)
{
    QByteArray reply;
    for (float value : values)
        reply += littleEndianFloat(value);
    return reply + byte(alwaysOn) + QByteArray(3, '\0');
}

bool SimSdi12Station::answerConversionRead(const SimSdi12StationRecord& r, const QByteArray& code,
                                           const QByteArray& payload, QByteArray& reply)
{
    const quint16 id = bigEndianShortAt(payload, 0);
    const int row = byteAt(payload, 2);
    // value gives a default-constructed object for an unknown id, so reads of it still answer.
    const SimSdi12Conversion object = r.conversions.value(id);
    const QByteArray header = bigEndianShort(id);
    if (code == "CA") {
        // Kind 1 counts points and other kinds count instructions; kind 0 reports a count of 0.
        const int count = object.kind == 1 ? object.points.size() : object.instructions.size();
        reply = header + byte(object.kind == 0 ? 0 : count) + byte(object.kind);
    } else if (code == "CB") {
        // A row beyond the list reads as zeros, as does a missing instruction below.
        const QPair<float, float> point = object.points.value(row);
        reply = header + byte(row) + byte(0) + littleEndianFloat(point.first) + littleEndianFloat(point.second);
    } else if (code == "CC") {
        reply = header + byte(row) + byte(0) + zeroFilled(object.instructions.value(row), 12);
    } else {
        return false;
    }
    return true;
}

// --- liveliness ---

qint32 SimSdi12Station::nextQuarterHour()
{
    const int now = QTime::currentTime().msecsSinceStartOfDay() / 1000;
    // Seconds since local midnight rounded up to the next multiple of 900, wrapping to 0, e.g.
    // 36450 s (10:07:30) gives 36900, and 85800 s (23:50) gives 0. A time exactly on a quarter
    // hour moves to the next one.
    return (now / 900 + 1) * 900 % 86400;
}

double SimSdi12Station::wanderTime()
{
    // Seconds within the current ten-minute window, from 0 to just under 600, so the drift pattern
    // repeats every ten minutes.
    return double(QDateTime::currentMSecsSinceEpoch() % 600000) / 1000.0;
}

float SimSdi12Station::wander(const SimSdi12StationRecord& r, float value, int index, double time)
{
    // Up to 2% of the value's magnitude, with a period of about 44 seconds and a phase shifted by
    // slot index, so channels do not move together.
    return r.lively ? float(0.02 * std::fabs(value) * std::sin(time / 7.0 + index)) : 0.0f;
}

} // namespace tevsim
