/*
 * Simulates the sap flow meter's command set over a SimKlvRecord. answer takes the lock, lets a
 * lively record advance, then hands the request to answerWriteOrRead with the write and read
 * handlers. Reads format record fields into the instrument's fixed-width text. Writes parse fields
 * at fixed offsets back into the record and keep each payload in writes. Lively behaviour runs off
 * m_clock and m_cycleStartMs: the constructor places the start of the cycle, ZA and
 * startMeasurement restart it at now, and liven rolls it forward, sets the status and synthesises
 * values around m_restingChannels.
 */
#include "simklv.h"

#include <QMutexLocker>

#include <cmath>

namespace tevsim {

namespace {

// The status bits a measurement goes through, as the instrument reports them.
constexpr quint32 MEASURING = 1u << 2;
// A stage lasts from the previous entry's untilMs up to its own. At 20000 ms the first entry that
// ends later is the one ending at 25000, so its bit is reported.
struct Stage
{
    qint64 untilMs; // since the measurement began
    quint32 bit;
};
// Must stay in ascending order, because stageBit returns the first entry that ends after the given
// time.
const Stage MEASUREMENT_STAGES[] = {{3000, 1u << 3},   // initialising the converter
                                    {15000, 1u << 23}, // needle temperatures
                                    {25000, 1u << 4},  // initial reading
                                    {28000, 1u << 14}, // pulsing
                                    {88000, 1u << 5},  // 60 second wait
                                    {95000, 1u << 6},  // ratio
                                    {98000, 1u << 11}, // updating results
                                    {100000, 1u << 22}}; // saving the data file
// Equals the last stage's end, so stageBit is only asked about times inside a stage.
constexpr qint64 MEASUREMENT_MS = 100000;
// Coincides with the end of the initial-reading stage, where pulsing begins.
constexpr qint64 PULSE_AT_MS = 25000;
// Indexed by measurement mode 1 to 9; for example mode 3 gives 5 minutes.
const int INTERVAL_MINUTES[] = {0, 3, 4, 5, 6, 10, 15, 20, 30, 60};

// A code's position is its channel: "BA" is channel 0 and "RN" is channel 4. Channels 10 to 19 are
// read only through RT, RU and RV.
const QList<QByteArray> CHANNEL_READS = {"BA", "BB", "BC", "BD", "RN", "RO", "RP", "RQ", "RR", "RS"};
// The read and the write of a factor share a position, so CE and CR both address factor 0.
const QList<QByteArray> FACTOR_READS = {"CE", "CF", "CG", "CH", "CI", "CJ", "CK", "CL", "CM"};
const QList<QByteArray> FACTOR_WRITES = {"CR", "CS", "CT", "CU", "CV", "CW", "CX", "CY", "CZ"};

using simfield::digits;
using simfield::littleEndianWord;

// The instrument's 8-character factor: 4 decimals, zero-padded, the sign in
// place of the first padding zero.
QByteArray factorText(double value)
{
    // Example: -1.0 becomes "1.0000", is padded to "001.0000" and is signed as "-01.0000". The
    // text is not truncated, so values of 1000 or more give more than eight characters.
    QByteArray text = QByteArray::number(std::fabs(value), 'f', 4).rightJustified(8, '0');
    if (value < 0)
        text[0] = '-';
    return text;
}

// Eight-character fields of the channels from `first`, for RT, RU and RV.
QByteArray slices(const QList<QByteArray>& channels, int first, int count)
{
    QByteArray text;
    for (int channel = first; channel < first + count; ++channel)
        text += channels.value(channel, "--").rightJustified(8, ' ', true);
    return text;
}

qint64 intervalMs(int mode)
{
    // Mode 0 and any value outside 1 to 9 mean no schedule. Mode 3 gives 5 × 60000 = 300000 ms.
    return mode > 0 && mode < 10 ? qint64(INTERVAL_MINUTES[mode]) * 60000 : 0;
}

quint32 stageBit(qint64 sinceStartMs)
{
    for (const Stage& stage : MEASUREMENT_STAGES) {
        if (sinceStartMs < stage.untilMs)
            return stage.bit;
    }
    return 0;
}

// The heat pulse reaches a thermistor and fades: a rise of `peak` degrees
// tau seconds after the pulse.
double pulseRise(qint64 sinceStartMs, double peak, double tau)
{
    // The time is in seconds after the pulse. The curve is zero before the pulse and reaches
    // exactly `peak` at t = tau. For peak 1.35 and tau 18 this happens 43000 ms into the
    // measurement.
    const double t = double(sinceStartMs - PULSE_AT_MS) / 1000.0;
    return t > 0 ? peak * (t / tau) * std::exp(1.0 - t / tau) : 0.0;
}

} // namespace

SimKlv::SimKlv(const SimKlvRecord& record) : SimRecordPart(record), m_restingChannels(record.channels)
{
    m_clock.start();
    // The next scheduled measurement comes when the countdown ends.
    const qint64 interval = intervalMs(record.measurementMode);
    // Example: mode 3 and countdown 125 give a start of 125000 - 300000 = -175000 ms, so liven
    // reports 125 s left. Without a schedule the start lies a full measurement back, which means
    // the instrument is not measuring at time 0.
    m_cycleStartMs = interval > 0 ? qint64(record.countdown) * 1000 - interval : -MEASUREMENT_MS;
}

void SimKlv::recordChanged()
{
    m_restingChannels = m_record.channels;
}

void SimKlv::startMeasurement()
{
    QMutexLocker locker(&m_lock);
    // Taken under the same lock as answer, because liven reads and advances m_cycleStartMs.
    m_cycleStartMs = m_clock.elapsed();
}

bool SimKlv::answer(const SimFrame& request, QByteArray& replyCode, QByteArray& payload)
{
    const QByteArray& code = request.code;
    const QByteArray fields = simfield::withoutWordPadding(request.payload);
    QMutexLocker locker(&m_lock);
    // Runs before the reply is built, so status, countdown and channels reflect the moment of the
    // request. A still record keeps the values the test set.
    if (m_record.lively)
        liven();
    return answerWriteOrRead(
        code, replyCode, payload, [&] { return answerWrite(code, fields); }, [&] { return answerRead(code, payload); });
}

bool SimKlv::answerRead(const QByteArray& code, QByteArray& reply) const
{
    const SimKlvRecord& r = m_record;
    const int channel = CHANNEL_READS.indexOf(code);
    const int factor = FACTOR_READS.indexOf(code);
    if (channel >= 0)
        reply = r.channels.value(channel, "--");
    else if (factor >= 0)
        reply = factorText(r.factors.value(factor));
    else if (code == "C2")
        reply = r.instrumentText;
    else if (code == "CA")
        reply = digits(r.reportingOption, 4);
    else if (code == "CB")
        reply = digits(r.pulseEnergy, 4);
    else if (code == "CC")
        reply = digits(r.measurementMode, 4)
                + (r.longModeReply ? digits(r.delayedStart, 8) + digits(r.suspendStart, 8) + digits(r.suspendStop, 8)
                                   : QByteArray());
    else if (code == "CD")
        reply = digits(r.probeSpacing, 4);
    else if (code == "SI")
        reply = QByteArray::number(r.sdLogging, 16).toUpper().rightJustified(4, '0');
    else if (code == "C4")
        reply = digits(r.rawMeasurementsPerSecond, 4) + digits(r.rawMeasurementsAfterPulse, 8);
    else if (code == "SZ")
        reply = littleEndianWord(r.statusWord);
    else if (code == "ZC")
        reply = digits(r.countdown, 8) + digits(r.zcValue, 4) + digits(r.suspendUntil, 8);
    else if (code == "RT")
        reply = slices(r.channels, 10, 4);
    else if (code == "RU")
        reply = slices(r.channels, 14, 4);
    else if (code == "RV")
        reply = slices(r.channels, 18, 2);
    else
        return false;
    return true;
}

bool SimKlv::answerWrite(const QByteArray& code, const QByteArray& fields)
{
    SimKlvRecord& r = m_record;
    const int factor = FACTOR_WRITES.indexOf(code);
    bool ok = true;
    if (factor >= 0) {
        // The instrument reads a decimal point only; anything else leaves
        // the factor as it was.
        const double value = fields.trimmed().toDouble(&ok);
        // A rejected value still falls through to writes below, so the test sees what was sent.
        if (ok)
            r.factors[factor] = value;
    } else if (code == "CP") {
        // The layout mirrors the CC reply: mode in characters 0–3, then three 8-digit fields. A
        // field that does not parse becomes 0.
        r.measurementMode = fields.left(4).toInt();
        r.delayedStart = fields.mid(4, 8).toInt();
        r.suspendStart = fields.mid(12, 8).toInt();
        r.suspendStop = fields.mid(20, 8).toInt();
    } else if (code == "CN") {
        r.reportingOption = fields.left(4).toInt();
    } else if (code == "CO") {
        r.pulseEnergy = fields.left(4).toInt();
    } else if (code == "CQ") {
        r.probeSpacing = fields.left(4).toInt();
    } else if (code == "SJ") {
        // The SD logging word is written as hexadecimal, just as SI reports it.
        r.sdLogging = fields.left(4).toUInt(nullptr, 16);
    } else if (code == "C3") {
        r.rawMeasurementsPerSecond = fields.left(4).toInt();
        r.rawMeasurementsAfterPulse = fields.mid(4, 8).toInt();
    } else if (code == "ZA") {
        // Restarts the cycle and returns early, so ZA is counted but never recorded in writes.
        ++r.measurementsStarted;
        m_cycleStartMs = m_clock.elapsed();
        return true;
    } else if (code == "TA" || code == "TB" || code == "TC") {
        r.tests << code;
        return true;
    } else {
        return false;
    }
    // Only parameter writes reach this point. Each one replaces the previous payload for its code.
    r.writes.insert(code, fields);
    return true;
}

// The status, countdown and temperatures of the moment, and the results of
// the last measurement.
void SimKlv::liven()
{
    SimKlvRecord& r = m_record;
    const qint64 now = m_clock.elapsed();
    const qint64 interval = intervalMs(r.measurementMode);
    if (interval > 0 && now - m_cycleStartMs >= interval)
        m_cycleStartMs += (now - m_cycleStartMs) / interval * interval;
    const qint64 since = now - m_cycleStartMs;
    const bool measuring = since >= 0 && since < MEASUREMENT_MS;
    // Example: at since = 20000 the word is bit 2 together with the initial-reading bit 4, which
    // is 0x14.
    r.statusWord = measuring ? MEASURING | stageBit(since) : 0;
    // Whole seconds to the next cycle, clamped at 0. Without a schedule it is always 0.
    r.countdown = interval > 0 ? int(qMax<qint64>(0, interval - since) / 1000) : 0;

    const double peaks[] = {1.35, 1.10, 0.72, 0.61};
    const double taus[] = {18.0, 20.0, 24.0, 26.0};
    for (int channel = 0; channel < 4 && channel < r.channels.size(); ++channel) {
        const double resting = m_restingChannels.value(channel).toDouble();
        // A drift of at most ±0.04 degrees, with a slightly different period for each channel so
        // the four never move together.
        const double wander = 0.04 * std::sin(double(now) / (6000.0 + 900.0 * channel));
        const double value = resting + wander + pulseRise(since, peaks[channel], taus[channel]);
        r.channels[channel] = QByteArray::number(value, 'f', 3);
    }
    // Each measurement's results differ a little from the last one's.
    const double drift = 1.0 + 0.06 * std::sin(double(m_cycleStartMs) / 400000.0);
    for (int channel = 4; channel < r.channels.size() && channel < m_restingChannels.size(); ++channel)
        r.channels[channel] = QByteArray::number(m_restingChannels.at(channel).toDouble() * drift, 'f', 3);
}

} // namespace tevsim
