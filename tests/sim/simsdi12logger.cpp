#include "simsdi12logger.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QTime>

#include <cmath>

namespace tevsim {

namespace {

using simfield::bigEndianShort;
using simfield::bigEndianWord;
using simfield::bigEndianWordAt;
using simfield::littleEndianFloat;
using simfield::littleEndianFloatAt;
using simfield::littleEndianWord;

constexpr int SCHEDULE_BLOCK = 8;
constexpr int RESULT_LIMIT = 36;
constexpr int INFORMATION_LIMIT = 13;

quint8 byteAt(const QByteArray& bytes, int offset)
{
    return offset < bytes.size() ? quint8(bytes.at(offset)) : 0;
}

quint16 shortAt(const QByteArray& bytes, int offset)
{
    return quint16(byteAt(bytes, offset) << 8 | byteAt(bytes, offset + 1));
}

QByteArray byte(int value)
{
    return QByteArray(1, char(value));
}

// A text in a zero-filled field of the width.
QByteArray zeroFilled(const QByteArray& text, int width)
{
    return text.left(width).leftJustified(width, '\0');
}

// A text field of the program's payload, up to its first zero byte.
QByteArray textAt(const QByteArray& payload, int offset)
{
    const QByteArray field = payload.mid(offset);
    const int end = field.indexOf('\0');
    return end < 0 ? field : field.left(end);
}

// Fixed-width identification fields, blank-padded as sensors send them.
QByteArray padded(const QByteArray& text, int width)
{
    return text.left(width).leftJustified(width, ' ');
}

QByteArray failure(int operation, char address)
{
    return byte(4) + byte(operation) + byte(0) + QByteArray(1, address);
}

QByteArray success(int operation, char address)
{
    return byte(4) + byte(operation) + byte(1) + QByteArray(1, address);
}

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
    schedule.fill(-1);
}

SimSdi12Logger::SimSdi12Logger(const SimSdi12LoggerRecord& record) : m_record(record)
{
}

SimSdi12LoggerRecord SimSdi12Logger::sampleRecord()
{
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
    for (int i = 0; i + 2 < int(r.channels.size()); ++i)
        r.channels[size_t(i + 2)] = sample.channels[size_t(i)];
    r.conversions.clear();
    for (SimSdi12Channel& channel : r.channels) {
        if (channel.type == 7)
            channel.lookupTable = 407;
    }
    r.conversions[407] = sample.conversions.value(362);
    return r;
}

SimSdi12LoggerRecord SimSdi12Logger::record() const
{
    QMutexLocker locker(&m_lock);
    return m_record;
}

void SimSdi12Logger::setRecord(const SimSdi12LoggerRecord& record)
{
    QMutexLocker locker(&m_lock);
    m_record = record;
}

void SimSdi12Logger::update(const std::function<void(SimSdi12LoggerRecord&)>& change)
{
    QMutexLocker locker(&m_lock);
    change(m_record);
}

bool SimSdi12Logger::answer(const SimFrame& request, QByteArray& replyCode, QByteArray& payload)
{
    const QByteArray& code = request.code;
    QMutexLocker locker(&m_lock);
    if (answerWrite(code, request.payload)) {
        replyCode = simfield::kAck;
    } else if (answerRead(code, request.payload, payload)) {
        replyCode = code.toLower();
    } else {
        return false;
    }
    if (m_record.replyOverrides.contains(code))
        payload = m_record.replyOverrides.value(code);
    if (m_record.wrongReplies.contains(code))
        replyCode = m_record.wrongReplies.value(code);
    return true;
}

// --- writes ---

bool SimSdi12Logger::answerWrite(const QByteArray& code, const QByteArray& payload)
{
    SimSdi12LoggerRecord& r = m_record;
    m_conversionWrites.removed = &r.conversionsRemoved;
    m_conversionWrites.closed = &r.conversionWritesClosed;
    if (answerChannelWrite(code, payload) || answerConversionWrite(r.conversions, m_conversionWrites, code, payload))
        return true;
    if (code == "ZE") {
        r.writeBrackets << byteAt(payload, 0);
    } else if (code == "CO" && r.hubForm) {
        r.measurementInterval = shortAt(payload, 0);
        r.warmupSeconds = shortAt(payload, 2);
    } else if (code == "CO") {
        r.measurementInterval = bigEndianWordAt(payload, 0);
    } else if (code == "DT") {
        for (int i = 0; i < 5; ++i)
            r.powerValues[size_t(i)] = littleEndianFloatAt(payload, i * 4);
        r.alwaysOn = byteAt(payload, 20);
    } else if (code == "DV" && byteAt(payload, 0) == 0 && byteAt(payload, 1) < 6) {
        for (int i = 0; i < SCHEDULE_BLOCK; ++i)
            r.schedule[size_t(byteAt(payload, 1) * SCHEDULE_BLOCK + i)] = qint32(bigEndianWordAt(payload, 4 + i * 4));
    } else if (code == "DW") {
        ++r.scheduleWritesClosed;
    } else if (code == "EK") {
        if (byteAt(payload, 3) == 0)
            r.dataWithCrc = byteAt(payload, 4);
    } else if (code == "EM") {
        ++r.optionWritesClosed;
    } else if (code == "AX") {
        ++r.saves;
    } else if (code == "ZA") {
        ++r.measurementsStarted;
    } else if (code == "UB") {
        r.busRequests << payload.left(byteAt(payload, 0) + 1);
        m_busPort.start(r.busRequests.last(), r.pollsBeforeComplete);
    } else {
        return false;
    }
    return true;
}

bool SimSdi12Logger::answerChannelWrite(const QByteArray& code, const QByteArray& payload)
{
    SimSdi12LoggerRecord& r = m_record;
    const int index = byteAt(payload, 0);
    SimSdi12Channel& c = r.channels[size_t(qMin(index, 254))];
    if (code == "DO") {
        r.channelWritesOpenedAt = r.channelsWritten.size();
        return true;
    } else if (code == "DJ") {
        r.channelsWritten << index;
        c.deviceId = shortAt(payload, 1);
        c.type = byteAt(payload, 3);
        c.subType = byteAt(payload, 4);
        c.physicalChannel = byteAt(payload, 5);
        c.deviceChannel = byteAt(payload, 6);
        c.resultNumber = byteAt(payload, 7);
        c.powerSupply = byteAt(payload, 8);
        c.lookupTable = shortAt(payload, 9);
        c.userCalibration = byteAt(payload, 12) == 1;
        c.slope = littleEndianFloatAt(payload, 16);
        c.intercept = littleEndianFloatAt(payload, 20);
    } else if (code == "DK") {
        c.name = textAt(payload, 4);
    } else if (code == "DM") {
        c.unit = textAt(payload, 4);
    } else if (code == "DP") {
        ++r.channelWritesClosed;
        closeChannelWrites(r);
    } else {
        return false;
    }
    return true;
}

bool SimSdi12Logger::answerConversionWrite(QMap<quint16, SimSdi12Conversion>& conversions, ConversionWrites& writes,
                                           const QByteArray& code, const QByteArray& payload)
{
    SimSdi12Conversion& object = writes.beingWritten;
    const quint16 id = shortAt(payload, 0);
    const int row = byteAt(payload, 2);
    if (code == "CS" || code == "CL") {
        object = SimSdi12Conversion();
        object.kind = code == "CS" ? 1 : 2;
    } else if (code == "CT") {
        while (object.points.size() <= row)
            object.points << qMakePair(0.0f, 0.0f);
        object.points[row] = qMakePair(littleEndianFloatAt(payload, 4), littleEndianFloatAt(payload, 8));
    } else if (code == "CM") {
        while (object.instructions.size() <= row)
            object.instructions << QByteArray(12, '\0');
        object.instructions[row] = payload.mid(4, 12);
    } else if (code == "CU" || code == "CN") {
        object.points = object.points.mid(0, code == "CU" ? row : 0);
        object.instructions = object.instructions.mid(0, code == "CN" ? row : 0);
        conversions[id] = object;
    } else if (code == "CD") {
        conversions.remove(id);
        if (writes.removed)
            *writes.removed << id;
    } else if (code == "CX") {
        if (writes.closed)
            ++*writes.closed;
    } else {
        return false;
    }
    return true;
}

// --- reads ---

bool SimSdi12Logger::answerRead(const QByteArray& code, const QByteArray& payload, QByteArray& reply)
{
    const SimSdi12LoggerRecord& r = m_record;
    const int index = byteAt(payload, 0);
    const SimSdi12Channel& c = r.channels[size_t(qMin(index, 254))];
    if (answerConversionRead(r.conversions, code, payload, reply) || answerBus(code, payload, reply))
        return true;
    if (code == "CE" && r.hubForm) {
        reply = bigEndianShort(quint16(r.measurementInterval)) + bigEndianShort(r.warmupSeconds);
    } else if (code == "CE") {
        reply = bigEndianWord(r.measurementInterval);
    } else if (code == "DI") {
        reply = channelRecord(c, index);
    } else if (code == "DG") {
        reply = byte(index) + byte(c.alarmEnabled) + QByteArray(2, '\0');
        for (float alarm : c.alarms)
            reply += littleEndianFloat(alarm);
    } else if (code == "DL") {
        reply = byte(index) + QByteArray(3, '\0') + zeroFilled(c.name, 28);
    } else if (code == "DN") {
        reply = byte(index) + QByteArray(3, '\0') + zeroFilled(c.unit, 16);
    } else if (code == "DS") {
        for (float value : r.powerValues)
            reply += littleEndianFloat(value);
        reply += byte(r.alwaysOn) + QByteArray(3, '\0');
    } else if (code == "DU") {
        const int block = qMin(int(byteAt(payload, 1)), 5);
        reply = byte(byteAt(payload, 0)) + byte(byteAt(payload, 1)) + QByteArray(2, '\0');
        for (int i = 0; i < SCHEDULE_BLOCK; ++i)
            reply += bigEndianWord(quint32(r.schedule[size_t(block * SCHEDULE_BLOCK + i)]));
    } else if (code == "EL") {
        reply = QByteArray(3, '\0') + byte(byteAt(payload, 3)) + byte(r.dataWithCrc) + QByteArray(3, '\0');
    } else if (code == "ZC") {
        reply = bigEndianWord(quint32(nextMeasurement(r)));
    } else if (code == "SZ") {
        reply = statusBlock(r);
    } else if (code == "RB") {
        m_record.blocksAsked << index;
        reply = liveBlock(index);
    } else {
        return false;
    }
    return true;
}

bool SimSdi12Logger::answerConversionRead(const QMap<quint16, SimSdi12Conversion>& conversions, const QByteArray& code,
                                          const QByteArray& payload, QByteArray& reply)
{
    const quint16 id = shortAt(payload, 0);
    const int row = byteAt(payload, 2);
    const SimSdi12Conversion object = conversions.value(id);
    const QByteArray header = bigEndianShort(id);
    if (code == "CA") {
        const int count = object.kind == 1 ? object.points.size() : object.instructions.size();
        reply = header + byte(object.kind == 0 ? 0 : count) + byte(object.kind);
    } else if (code == "CB") {
        const QPair<float, float> point = object.points.value(row);
        reply = header + byte(row) + byte(0) + littleEndianFloat(point.first) + littleEndianFloat(point.second);
    } else if (code == "CC") {
        reply = header + byte(row) + byte(0) + zeroFilled(object.instructions.value(row), 12);
    } else {
        return false;
    }
    return true;
}

bool SimSdi12Logger::answerBus(const QByteArray& code, const QByteArray& payload, QByteArray& reply)
{
    if (code == "UA") {
        m_record.configurationMode = byteAt(payload, 0);
        reply = byte(m_record.configurationMode);
    } else if (code == "UC") {
        ++m_record.busPolls;
        reply = byte(m_busPort.poll(m_record.bus) ? 1 : 0);
    } else if (code == "UD") {
        reply = m_busPort.result(m_record.bus);
    } else {
        return false;
    }
    return true;
}

void SimSdi12BusPort::start(const QByteArray& request, int pollsBeforeComplete)
{
    m_pending = request;
    m_pollsLeft = pollsBeforeComplete;
}

bool SimSdi12BusPort::poll(const QMap<char, SimSdi12BusSensor>& bus)
{
    const char address = char(byteAt(m_pending, 2));
    const bool stuck = bus.contains(address) && bus.value(address).neverCompletes;
    const bool done = !m_pending.isEmpty() && !stuck && m_pollsLeft <= 0;
    --m_pollsLeft;
    return done;
}

// The result of the operation "UB" started.
QByteArray SimSdi12BusPort::result(QMap<char, SimSdi12BusSensor>& bus) const
{
    const int operation = byteAt(m_pending, 1);
    const char address = char(byteAt(m_pending, 2));
    switch (operation) {
    case 1: return bus.contains(address) ? success(1, address) : failure(1, address);
    case 2: return bus.size() == 1 ? success(2, bus.firstKey()) : failure(2, '?');
    case 3:
        return bus.contains(address) ? SimSdi12Logger::identificationResult(address, bus.value(address))
                                     : failure(3, address);
    case 4: {
        const char newAddress = char(byteAt(m_pending, 3));
        if (!bus.contains(address) || bus.contains(newAddress))
            return failure(4, address);
        bus.insert(newAddress, bus.take(address));
        return success(4, newAddress);
    }
    default: return failure(operation, address);
    }
}

QByteArray SimSdi12Logger::identificationResult(char address, const SimSdi12BusSensor& sensor)
{
    QByteArray result = byte(0) + byte(3) + byte(1) + QByteArray(1, address);
    result += padded(sensor.sdiVersion, 2) + padded(sensor.vendor, 8) + padded(sensor.model, 6)
              + padded(sensor.version, 3) + sensor.information.left(INFORMATION_LIMIT);
    result[0] = char(qMin(result.size(), RESULT_LIMIT));
    return result;
}

QByteArray SimSdi12Logger::channelRecord(const SimSdi12Channel& c, int index)
{
    QByteArray record = byte(index) + bigEndianShort(c.deviceId) + byte(c.type) + byte(c.subType)
                        + byte(c.physicalChannel) + byte(c.deviceChannel) + byte(c.resultNumber) + byte(c.powerSupply)
                        + bigEndianShort(c.lookupTable) + byte(0) + byte(c.userCalibration ? 1 : 0)
                        + QByteArray(3, '\0');
    return record + littleEndianFloat(c.slope) + littleEndianFloat(c.intercept);
}

// A lively logger measures on the quarter hour.
qint32 SimSdi12Logger::nextMeasurement(const SimSdi12LoggerRecord& r)
{
    if (!r.lively)
        return r.nextMeasurementWord;
    const int now = QTime::currentTime().msecsSinceStartOfDay() / 1000;
    return (now / 900 + 1) * 900 % 86400;
}

QByteArray SimSdi12Logger::statusBlock(const SimSdi12LoggerRecord& r)
{
    QByteArray block = littleEndianWord(quint32(r.statusFlags)) + littleEndianWord(quint32(r.statusWord2))
                       + littleEndianWord(quint32(r.statusWord3)) + littleEndianWord(quint32(nextMeasurement(r)));
    for (quint16 value : r.statusValues)
        block += bigEndianShort(value);
    return block + littleEndianFloat(r.busVoltage) + littleEndianFloat(r.busCurrent);
}

QByteArray SimSdi12Logger::liveBlock(int first) const
{
    QByteArray block = bigEndianShort(quint16(first)) + QByteArray(2, '\0');
    const double t = double(QDateTime::currentMSecsSinceEpoch() % 600000) / 1000.0;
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
        const float wander = m_record.lively ? float(0.02 * std::fabs(c.value) * std::sin(t / 7.0 + index)) : 0.0f;
        block += littleEndianFloat(c.value + wander);
    }
    return block;
}

} // namespace tevsim
