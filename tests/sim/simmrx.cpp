/*
 * Simulates a heat-field sensor's command set on a binary record part. answerWrite stores CB
 * configuration blocks and counts ZA starts and AX closes. answerRead builds the CA, CD, SZ, ZC,
 * RE and RB blocks from the record. Both run under the part's lock. With lively set, temperatures
 * wander, SZ shows a measurement for MEASURING_MS after ZA, and the ZC countdown follows the
 * clock; otherwise every block comes straight from the record.
 */
#include "simmrx.h"

#include <QDateTime>
#include <QMutexLocker>

#include <cmath>

namespace tevsim {

namespace {

// After ZA, status shows measuring only for the first 5 s, then measuring and running until 20 s
// have passed.
constexpr int INITIALISING_MS = 5000;
constexpr int MEASURING_MS = 20000;
constexpr qint32 STATUS_MEASURING = 0x02000000;
constexpr qint32 STATUS_RUNNING = 0x04000000;

using simfield::bigEndianShort;
using simfield::littleEndianFloat;
using simfield::littleEndianWord;

QByteArray bigEndian32(qint32 value)
{
    return simfield::bigEndianWord(quint32(value));
}

// A zero-terminated text in a field of that width.
QByteArray textField(const QByteArray& text, int width)
{
    // With width 8, "MRX0001" fits with one NUL; a longer text is cut to 7 characters plus the
    // NUL.
    return text.left(width - 1).leftJustified(width, '\0');
}

} // namespace

SimMrxRecord::SimMrxRecord()
{
    // A stem that is warmer above the heater than below it.
    for (int point = 0; point < 8; ++point) {
        // Channel point*3 + k holds point's upper, lower and side temperature: point 0 gets 18.0,
        // 17.25 and 17.5, and point 7 gets 21.5, 19.0 and 20.125.
        temperatures[size_t(point * 3)] = 18.0f + 0.5f * float(point);
        temperatures[size_t(point * 3 + 1)] = 17.25f + 0.25f * float(point);
        temperatures[size_t(point * 3 + 2)] = 17.5f + 0.375f * float(point);
    }
}

SimMrx::SimMrx(const SimMrxRecord& record) : SimBinaryRecordPart(record)
{
}

bool SimMrx::answerWrite(const QByteArray& code, const QByteArray& payload)
{
    SimMrxRecord& r = m_record;
    // A CB shorter than 16 bytes is not taken as a write and falls to answerRead, which does not
    // know CB either. Bytes 4-7 and 8-11 are big-endian words, and 12-15 a little-endian float.
    if (code == "CB" && payload.size() >= 16) {
        r.configurationBlocks << payload.left(16);
        r.measurementMode = quint8(payload.at(0));
        r.averagedSampleCount = quint8(payload.at(1));
        r.averagedSecondsApart = quint8(payload.at(2));
        r.sdLoggingFlags = quint8(payload.at(3));
        r.loggingInterval = qint32(simfield::bigEndianWordAt(payload, 4));
        r.heatingDuration = qint32(simfield::bigEndianWordAt(payload, 8));
        r.heaterVoltage = simfield::littleEndianFloatAt(payload, 12);
    } else if (code == "ZA") {
        ++r.measurementsStarted;
        // A measurement that runs is not started again.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // ZA is counted every time but restarts the timer only once the previous measurement has
        // ended.
        if (now >= m_measurementEndsMs)
            m_measurementEndsMs = now + MEASURING_MS;
    } else if (code == "AX") {
        ++r.writesClosed;
    } else {
        return false;
    }
    return true;
}

bool SimMrx::answerRead(const QByteArray& code, const QByteArray& payload, QByteArray& reply)
{
    SimMrxRecord& r = m_record;
    if (code == "CA") {
        reply = configurationBlock(r);
    } else if (code == "CD") {
        reply = littleEndianFloat(r.cdValue) + textField(r.cdText, 24) + textField(r.cdCode, 8);
    } else if (code == "SZ") {
        reply = statusBlock();
    } else if (code == "ZC") {
        reply = countdownBlock();
    } else if (code == "RE") {
        for (float value : r.results)
            reply += littleEndianFloat(value);
    } else if (code == "RB" && !payload.isEmpty()) {
        // An RB with an empty payload is not taken.
        const int first = quint8(payload.at(0));
        r.pointsAsked << first;
        // A copy, so the wandering lively values are never stored in the record.
        SimMrxRecord shown = r;
        for (int channel = 0; channel < 24; ++channel)
            shown.temperatures[size_t(channel)] = temperature(channel);
        reply = temperatureBlock(shown, first);
    } else {
        return false;
    }
    return true;
}

QByteArray SimMrx::configurationBlock(const SimMrxRecord& r)
{
    QByteArray block;
    block.append(char(r.measurementMode));
    block.append(char(r.averagedSampleCount));
    block.append(char(r.averagedSecondsApart));
    block.append(char(r.sdLoggingFlags));
    block += bigEndian32(r.loggingInterval) + bigEndian32(r.heatingDuration);
    block += littleEndianFloat(r.heaterVoltage) + littleEndianFloat(r.heaterLength);
    block.append(char(r.pointCount));
    block.append(char(r.spareByte));
    block += QByteArray(2, '\0') + littleEndianFloat(r.heaterResistance);
    // The full block is 28 bytes; caLength cuts it to 22 or 24.
    return block.left(r.caLength);
}

QByteArray SimMrx::temperatureBlock(const SimMrxRecord& r, int firstPoint)
{
    // The flag is 1 only if neither point of the pair is listed invalid.
    const bool valid = !r.invalidPoints.contains(firstPoint) && !r.invalidPoints.contains(firstPoint + 1);
    QByteArray block;
    block.append(char(firstPoint));
    block.append(char(valid ? 1 : 0));
    block.append(QByteArray(2, '\0'));
    for (int i = 0; i < 6; ++i) {
        // Sends six floats for points first and first+1; channels past 23 go out as 0, so point 7
        // sends channels 21-23 and three zeros.
        const int channel = firstPoint * 3 + i;
        block += littleEndianFloat(channel < 24 ? r.temperatures[size_t(channel)] : 0.0f);
    }
    return block;
}

QByteArray SimMrx::statusBlock() const
{
    std::array<qint32, 4> words = m_record.statusWords;
    const qint64 left = m_measurementEndsMs - QDateTime::currentMSecsSinceEpoch();
    if (m_record.lively && left > 0)
        words[0] |= left > MEASURING_MS - INITIALISING_MS ? STATUS_MEASURING : STATUS_MEASURING | STATUS_RUNNING;
    QByteArray block;
    for (qint32 word : words)
        block += littleEndianWord(quint32(word));
    for (quint16 value : m_record.statusValues)
        block += bigEndianShort(value);
    return block;
}

QByteArray SimMrx::countdownBlock() const
{
    const SimMrxRecord& r = m_record;
    qint32 countdown = r.loggingCountdown;
    qint32 next = r.nextMeasurementStart;
    // The low 21 bits hold seconds, and flags above them are kept.
    const int interval = r.loggingInterval & 0x1FFFFF;
    if (r.lively && interval > 0 && countdown >= 0) {
        // Logged measurements on whole multiples of the interval of the day.
        const int now = QTime::currentTime().msecsSinceStartOfDay() / 1000;
        // Interval 600 at 3725 s after midnight: wait = 600 - 125 = 475, next = 4200.
        const int wait = interval - now % interval;
        countdown = (countdown & ~0x1FFFFF) | wait;
        // Wraps past midnight.
        next = (now + wait) % 86400;
    }
    return bigEndian32(countdown) + bigEndian32(r.zcSecondWord) + bigEndian32(next);
}

float SimMrx::temperature(int channel) const
{
    const float base = m_record.temperatures[size_t(channel)];
    if (!m_record.lively)
        return base;
    // A 10-minute cycle; each channel's swing of ±1.5 degrees has a period set by channel % 3 and
    // a phase set by the channel.
    const double t = double(QDateTime::currentMSecsSinceEpoch() % 600000) / 1000.0;
    return base + float(1.5 * std::sin(t / (4.0 + channel % 3) + channel));
}

} // namespace tevsim
