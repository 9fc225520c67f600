/*
 * Simulates the command set that the logger (GWN) and the gauge (ZOLT) share, with each family's
 * own variants. answer takes the lock and passes both the unpadded fields and the raw payload,
 * since some commands read bytes at fixed positions of the request as sent. Reads try the live
 * values first, then format record fields into fixed-width text. Writes are rejected unless their
 * code is in ACKNOWLEDGED. Conversion-object upload then goes to answerObjectWrite, which builds
 * m_pending from a header and its rows until a close stores it. Gauge model blocks sent with TQ
 * wait in pendingBlocks until TS commits them all.
 */
#include "simlogger.h"

#include <QMutexLocker>

#include <cmath>

namespace tevsim {

namespace {

constexpr int OBJECT_COUNT = 5;
// Bounds the channel commands in channelOf and sizes the per-channel lists of sampleRecord.
constexpr int CHANNELS = 10;

using simfield::fixedText;
using simfield::littleEndianWord;

// The logger's fields hold a value wider than the field whole.
QByteArray digits(qint64 value, int width)
{
    return simfield::digits(value, width, true);
}

QByteArray hexDigits(quint32 value)
{
    // Four uppercase hex digits, for example 0x5 gives "0005".
    return QByteArray::number(value, 16).toUpper().rightJustified(4, '0');
}

// A real as the instruments write it: fixed point, blank-padded.
QByteArray real(double value, int decimals, int width = 12)
{
    return simfield::real(value, decimals, width);
}

// Reals the program sends carry its locale's decimal separator.
float realField(const QByteArray& text)
{
    // Example: " 1,05 " becomes 1.05. Text that does not parse yields 0.
    QByteArray plain = text.trimmed();
    plain.replace(',', '.');
    return plain.toFloat();
}

int number(const QByteArray& fields, int offset, int width)
{
    // A blank or non-numeric field reads as 0, so a short payload gives zeros rather than an
    // error.
    return fields.mid(offset, width).trimmed().toInt();
}


// The live commands of channel 0 follow each other in the alphabet.
int channelOf(const QByteArray& code, char first)
{
    // Example: with first 'B', "RD" is channel 2; with first 'L', "RL" is channel 0. RB to RK and
    // RL to RU therefore never overlap.
    if (code.size() != 2 || code.at(0) != 'R')
        return -1;
    const int channel = code.at(1) - first;
    return channel >= 0 && channel < CHANNELS ? channel : -1;
}

// A logger configured by input pairs has two channels per single-ended pair
// and one per differential pair.
int pairedChannelCount(quint16 inputConfiguration)
{
    // Two bits per pair, from bit 0 upwards; the value 3 marks a differential pair. For example
    // 0x0003 gives 1 + 4 × 2 = 9 channels, and 0 gives 10.
    int count = 0;
    for (int pair = 0; pair < 5; ++pair)
        count += ((inputConfiguration >> (2 * pair)) & 3) == 3 ? 1 : 2;
    return count;
}

// Writes outside this list are refused before any parsing. It covers both the parameter writes and
// the object upload codes.
const QList<QByteArray> ACKNOWLEDGED = {"ZA", "CP", "CY", "CX", "C0", "SJ", "CV", "CR", "CS", "CT", "CW", "CU",
                                        "CL", "CM", "CN", "CK", "CO", "TQ", "TS", "TM", "TK", "TO", "ZD"};

SimConversionObject table(const QByteArray& name, const QByteArray& unit, const QList<QPair<float, float>>& points)
{
    SimConversionObject object;
    object.present = true;
    object.name = name;
    object.unit = unit;
    object.points = points;
    return object;
}

SimConversionObject script(const QByteArray& name, const QByteArray& unit, int lines)
{
    SimConversionObject object;
    object.present = true;
    object.name = name;
    object.unit = unit;
    for (int line = 0; line < lines; ++line)
        object.instructions << QByteArray("\x01\x02\x00\x00", 4) + digits(line, 8);
    return object;
}

} // namespace

// The family stays fixed for the part's lifetime. It selects the live-read form and the
// family-only behaviour of CA, CX, RB and TR.
SimLogger::SimLogger(Family_t family, const SimLoggerRecord& record) : SimRecordPart(record), m_family(family)
{
}

SimLoggerRecord SimLogger::sampleRecord(Family_t family)
{
    SimLoggerRecord r;
    // Tables 0 and 2 and script 0 are filled; the remaining objects are absent and read as size
    // 255.
    r.tables = {table("Flow", "l/h", {{0.0f, 0.0f}, {100.0f, 12.5f}, {250.0f, 40.0f}}), SimConversionObject(),
                table("Level", "cm", {{-5.0f, 0.0f}, {2500.0f, 300.0f}}), SimConversionObject(), SimConversionObject()};
    r.scripts = {script("Doubled", "mV", 2), SimConversionObject(), SimConversionObject(), SimConversionObject(),
                 SimConversionObject()};
    for (int channel = 0; channel < CHANNELS; ++channel) {
        r.calibrations << qMakePair(0.0f, 1.0f);
        r.rawValues << QByteArray::number(120.5 + channel * 10, 'f', 3);
        r.values << QByteArray::number(15.25 + channel, 'f', 3);
        r.units << (channel == 0 ? QByteArray("l/h") : QByteArray("mV"));
        r.results << QByteArray::number(1.5 + channel, 'f', 3);
        r.gaugeValues << float(12.5 + channel * 0.5);
    }
    // Only channel 1 gets a non-identity calibration, so a test can tell which channel a read came
    // from.
    r.calibrations[1] = qMakePair(-0.25f, 1.05f);
    if (family == ZOLT) {
        r.channelCount = 10;
        r.reportInputConfiguration = false;
        r.modelBlocks = {modelBlock(0, 0, {1.01f, -0.5f, 0.98f, 0.25f}),
                         modelBlock(1, 0, {0.1f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}),
                         modelBlock(2, 0, {0.2f, 0.9f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}),
                         modelBlock(3, 0, {152.5f, 3.25f})};
    }
    return r;
}

QByteArray SimLogger::modelBlock(int block, quint8 fitModel, const QList<float>& values)
{
    QByteArray bytes(4, '\0');
    bytes[0] = char(block);
    bytes[1] = char(fitModel);
    for (float value : values)
        bytes += simfield::littleEndianFloat(value);
    return bytes;
}

bool SimLogger::answer(const SimFrame& request, QByteArray& replyCode, QByteArray& payload)
{
    const QByteArray& code = request.code;
    const QByteArray fields = simfield::withoutWordPadding(request.payload);
    QMutexLocker locker(&m_lock);
    return answerWriteOrRead(
        code, replyCode, payload, [&] { return answerWrite(code, fields, request.payload); },
        [&] { return answerRead(code, fields, request.payload, payload); });
}

QByteArray SimLogger::header(const SimConversionObject& object) const
{
    if (!object.present)
        return fixedText("", 16) + "0255" + fixedText("", 16);
    // For a table the size is its point count, otherwise its instruction count. For example "Flow"
    // with three points reports "0003".
    const int size = object.points.isEmpty() ? object.instructions.size() : object.points.size();
    return fixedText(object.name, 16) + digits(size, 4) + fixedText(object.unit, 16);
}

bool SimLogger::answerRead(const QByteArray& code, const QByteArray& fields, const QByteArray& raw,
                           QByteArray& reply) const
{
    const SimLoggerRecord& r = m_record;
    // Live reads take precedence over every other read.
    if (answerLiveRead(code, raw, reply))
        return true;
    if (code == "CC") {
        reply = digits(r.measurementInterval, 4) + digits(r.live, 4);
        if (r.longModeReply)
            reply += digits(r.delayedStart, 8) + digits(r.suspendStart, 8) + digits(r.suspendStop, 8);
    } else if (code == "CA") {
        // A channel count of 0 means the count is derived from the pair word. Only GWN appends the
        // input word, and only when reportInputConfiguration is set.
        reply = digits(r.channelCount == 0 ? pairedChannelCount(r.inputConfiguration) : r.channelCount, 4);
        if (m_family == GWN && r.reportInputConfiguration)
            reply += hexDigits(r.inputConfiguration);
    } else if (code == "CZ") {
        reply = digits(r.settlingTime, 4) + digits(r.averagePoints, 4) + digits(r.pointSpacing, 4);
    } else if (code == "C1") {
        reply = r.negativeBuffering ? "0001" : "0000";
    } else if (code == "OB") {
        reply = hexDigits(r.boardCapabilities);
    } else if (code == "SI") {
        reply = hexDigits(r.sdLogging);
    } else if (code == "SZ") {
        reply = littleEndianWord(r.statusWord);
    } else if (code == "ZC") {
        reply = digits(r.countdown, 8) + "0000" + digits(r.suspendUntil, 8);
    } else if (code == "CE" || code == "CH") {
        const QList<SimConversionObject>& set = code == "CE" ? r.tables : r.scripts;
        // CE reads a table header and CH a script header. An index out of range gets a default,
        // absent object and therefore the size-255 header.
        reply = header(set.value(number(fields, 0, 4)));
    } else if (code == "CF") {
        // The table index sits in characters 0–3 and the point index in 4–7. A missing table or
        // point answers 0 and 0.
        const QPair<float, float> point = r.tables.value(number(fields, 0, 4)).points.value(number(fields, 4, 4));
        reply = real(double(point.first), 4) + real(double(point.second), 4);
    } else if (code == "CI") {
        // Zero bytes pad the instruction to 12; a missing one is sent as 12 zero bytes.
        reply = r.scripts.value(number(fields, 0, 4)).instructions.value(number(fields, 4, 4)).leftJustified(12, '\0');
    } else if (code == "CG") {
        const int channel = number(fields, 0, 4);
        // A channel without an entry reports conversion 250.
        reply = digits(channel, 4) + digits(r.conversions.value(channel, 250), 4);
    } else if (code == "TL") {
        // The channel sits in characters 2–3. A missing calibration is answered as the identity:
        // intercept 0, slope 1.
        const int channel = number(fields, 2, 2);
        const QPair<float, float> calibration = r.calibrations.value(channel, qMakePair(0.0f, 1.0f));
        reply = "UR" + digits(channel, 2) + real(double(calibration.first), 3) + real(double(calibration.second), 3);
    } else if (code == "RZ") {
        const int index = number(fields, 0, 4);
        // Reply layout: the index, the result right-justified to 12, then 8 blanks. A missing
        // index answers "- -".
        reply = digits(index, 4) + r.results.value(index, "- -").rightJustified(12, ' ') + QByteArray(8, ' ');
    } else if (code == "TR" && m_family == ZOLT) {
        // Gauge only: the block number is the first raw byte. An unknown block answers an empty
        // payload.
        reply = r.modelBlocks.value(raw.isEmpty() ? 0 : quint8(raw.at(0)));
    } else {
        return false;
    }
    return true;
}

bool SimLogger::answerLiveRead(const QByteArray& code, const QByteArray& raw, QByteArray& reply) const
{
    const SimLoggerRecord& r = m_record;
    if (m_family == ZOLT) {
        if (code != "RB")
            return false;
        // The channel is the first raw byte. Header byte 1 is the validity flag, so NaN or an
        // unknown channel sends 0.0 with the flag cleared.
        const int channel = raw.isEmpty() ? 0 : quint8(raw.at(0));
        const float value = r.gaugeValues.value(channel, std::nanf(""));
        QByteArray head(4, '\0');
        head[0] = char(channel);
        head[1] = std::isnan(value) ? 0 : 1;
        reply = head + simfield::littleEndianFloat(std::isnan(value) ? 0.0f : value);
        return true;
    }
    const int rawChannel = channelOf(code, 'B');
    if (rawChannel >= 0) {
        reply = r.rawValues.value(rawChannel, "- -");
        return true;
    }
    const int valueChannel = channelOf(code, 'L');
    if (valueChannel >= 0) {
        reply = r.values.value(valueChannel, "- -").rightJustified(12, ' ')
                + fixedText(r.units.value(valueChannel), 16);
        return true;
    }
    return false;
}

bool SimLogger::answerWrite(const QByteArray& code, const QByteArray& fields, const QByteArray& raw)
{
    if (!ACKNOWLEDGED.contains(code))
        return false;
    SimLoggerRecord& r = m_record;
    // Upload codes are taken first. Everything else acknowledged falls through to the parameter
    // writes below.
    if (answerObjectWrite(code, fields, raw))
        return true;
    if (code == "ZA") {
        ++r.measurementsStarted;
    } else if (code == "ZD") {
        ++r.zeroings;
    } else if (code == "CP") {
        // Offsets 0, 4, 8, 16 and 24 mirror the CC reply.
        r.measurementInterval = number(fields, 0, 4);
        r.live = number(fields, 4, 4);
        r.delayedStart = number(fields, 8, 8);
        r.suspendStart = number(fields, 16, 8);
        r.suspendStop = number(fields, 24, 8);
    } else if (code == "CY") {
        r.settlingTime = number(fields, 0, 4);
        r.averagePoints = number(fields, 4, 4);
        r.pointSpacing = number(fields, 8, 4);
    } else if (code == "CX") {
        r.channelCount = number(fields, 0, 4);
        // Only GWN carries the hex input word, in characters 4–7.
        if (m_family == GWN)
            r.inputConfiguration = quint16(fields.mid(4, 4).toUInt(nullptr, 16));
    } else if (code == "C0") {
        r.negativeBuffering = number(fields, 0, 4) == 1;
    } else if (code == "SJ") {
        r.sdLogging = fields.toUInt(nullptr, 16);
    } else if (code == "CV") {
        // channelWrites records every write, while conversions changes only for a channel already
        // in the list.
        r.channelWrites.insert(number(fields, 0, 4), number(fields, 4, 4));
        if (number(fields, 0, 4) < r.conversions.size())
            r.conversions[number(fields, 0, 4)] = number(fields, 4, 4);
    } else if (code == "TQ") {
        // TQ only queues the block; nothing changes until TS.
        r.pendingBlocks << raw;
    } else if (code == "TS") {
        ++r.modelCommits;
        // Each block replaces the model block named by its first byte. Blocks beyond the list are
        // dropped, and the queue is emptied either way.
        for (const QByteArray& block : qAsConst(r.pendingBlocks)) {
            const int index = quint8(block.at(0));
            if (index < r.modelBlocks.size())
                r.modelBlocks[index] = block;
        }
        r.pendingBlocks.clear();
    } else if (code == "TM" || code == "TK") {
        const int channel = number(fields, 2, 2);
        if (channel < r.calibrations.size()) {
            // TM resets the channel to the identity. TK takes the intercept from characters 4–15
            // and the slope from 16–27.
            r.calibrations[channel] = code == "TM" ? qMakePair(0.0f, 1.0f)
                                                   : qMakePair(realField(fields.mid(4, 12)), realField(fields.mid(16, 12)));
        }
    } else if (code == "TO") {
        ++r.calibrationCommits;
    }
    return true;
}

// The conversion-object upload: a header opens an object, rows fill it and
// the close stores it; an erase empties it.
bool SimLogger::answerObjectWrite(const QByteArray& code, const QByteArray& fields, const QByteArray& raw)
{
    SimLoggerRecord& r = m_record;
    // These codes act on tables; every other code here acts on scripts, although CS, CM, CU and CO
    // never touch the set.
    const QList<QByteArray> tableCodes = {"CR", "CS", "CT", "CW"};
    QList<SimConversionObject>& set = tableCodes.contains(code) ? r.tables : r.scripts;
    if (code == "CR" || code == "CL") {
        // A header starts a fresh object. The name lies in raw bytes 0–15 and the unit in bytes
        // 20–35, skipping the 4-character size field, as in the header replies.
        m_pending = SimConversionObject();
        m_pending.present = true;
        m_pending.name = raw.left(16).trimmed();
        m_pending.unit = raw.mid(20, 16).trimmed();
    } else if (code == "CS") {
        // A table row carries two 12-character reals: input, then output.
        m_pending.points << qMakePair(realField(fields.mid(0, 12)), realField(fields.mid(12, 12)));
    } else if (code == "CM") {
        m_pending.instructions << raw.left(12);
    } else if (code == "CT" || code == "CN") {
        // The close stores a copy and leaves m_pending as it was, so a second close stores the
        // same object again.
        const int index = number(fields, 0, 4);
        if (index < set.size())
            set[index] = m_pending;
    } else if (code == "CW" || code == "CK") {
        // An erase makes the slot absent, so its header reads as size 255.
        const int index = number(fields, 0, 4);
        if (index < set.size())
            set[index] = SimConversionObject();
    } else if (code == "CU") {
        ++r.tableReinitialisations;
    } else if (code == "CO") {
        ++r.scriptReinitialisations;
    } else {
        return false;
    }
    return true;
}

} // namespace tevsim
