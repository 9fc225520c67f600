/*
 * Builds the weather station's wire commands and parses its "dl" and "dn" replies. Each builder
 * assembles a payload with the small byte helpers below and hands the two-letter code, the payload
 * and the expected reply code to mTevCommon_BuildCommand through build. The payload comes from the
 * instrument's working channel list, a YRLConfiguration record or a conversion object. Builders
 * whose code ends a write expect "aa". The rest expect their own code in lower case. Channel
 * builders read the working list through workingChannel, so a channel missing from it still gives
 * a payload of full length. Both reply parsers go through channelText, which writes only into the
 * read-back list.
 */
#include "Instruments/YRL/Comms/yrlcommands.h"

#include "Communications/commsmessage.h"
#include "Communications/conversionobject.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Communications/instrumentcommands.h"
#include "Communications/tevcommon.h"
#include "Helper/utility.h"
#include "Instruments/YRL/Comms/yrlconfiguration.h"
#include "Widgets/customschedule.h"

namespace {

// Schedule items per "DV" command, so block 2 carries items 16 to 23.
constexpr int SCHEDULE_BLOCK_ITEMS = 8;
// In a "dl" or "dn" payload, byte 0 names the channel and the text field starts at byte 4.
constexpr int TEXT_OFFSET = 4;
constexpr int NAME_BYTES = 28;
constexpr int UNIT_BYTES = 16;

// Turns the literal codes into byte arrays; the common builder fills all three outputs.
void build(QByteArray* code, QByteArray* payload, QByteArray* expectedReply, const char* codeText,
           const QByteArray& payloadBytes, const char* expectedText)
{
    mTevCommon_BuildCommand(code, payload, expectedReply, QByteArray(codeText), payloadBytes,
                            QByteArray(expectedText));
}

// Only the low 8 bits of value survive, so -1 goes out as 0xFF and 256 as 0x00.
QByteArray byte(int value)
{
    return QByteArray(1, char(value));
}

// A conversion id, a row or count byte and a zero byte.
QByteArray objectHeader(quint16 conversionId, int rowOrCount)
{
    // Four bytes with the id most significant byte first; for example, id 0x0102 and row 5 give 01
    // 02 05 00.
    return GetByteArrayFromShort(conversionId) + byte(rowOrCount) + byte(0);
}

// Four bytes, least significant first, as the header's layout rule says for floats.
QByteArray floatBytes(float value)
{
    QByteArray bytes;
    GetByteArrayFromFloat(value, bytes);
    return bytes;
}

QByteArray zeros(int count)
{
    return QByteArray(count, '\0');
}

// The record of the working list, or an unconfigured one for a channel the
// list does not hold. That one is never destroyed: the worker may still
// build a command while the process exits.
const InstrumentChannel& workingChannel(const c_Instrument* instrument, quint8 channel)
{
    static const InstrumentChannel* const unconfigured = new InstrumentChannel(nullptr);
    const InstrumentChannel* record = instrument ? instrument->deviceChannels.value(channel, nullptr) : nullptr;
    return record ? *record : *unconfigured;
}

// 1 channel byte, 1 enable byte, 2 zero bytes and four 4-byte thresholds.
constexpr int ALARM_CHANNEL_BYTES = 20;
// 12 bytes of ids and flags, 16 bytes of factors, and 4 bytes of interval mode and interval.
constexpr int CHANNEL_RECORD_BYTES = 32;
constexpr int INTERVAL_BYTES = 3;
constexpr int ALARM_RECEIVER_BYTES = 4;
// 4 header bytes plus 15 two-byte ids make 34 bytes; the rest is filled with 0xFF.
constexpr int WHITELIST_BYTES = 36;
constexpr int SDI12_OPTION_OFFSET = 4;

// The text of a field of the payload, up to its first zero byte, into the
// read-back channel the reply's first byte names.
void channelText(const commsMessage* message, c_Instrument* instrument, int textBytes, QString InstrumentChannel::*field)
{
    // The reply must hold the header and the whole field, 32 bytes for a name or 20 for a unit; a
    // shorter one returns here untouched.
    if (!replyfield::bytes(message, instrument, TEXT_OFFSET + textBytes))
        return;
    // Read unsigned, so a byte above 127 names channels 128 to 255 instead of a negative number.
    const int channel = quint8(message->payload.at(0));
    InstrumentChannel* target = instrument->channels.value(channel, nullptr);
    // A channel number the read-back list does not hold is refused, not added.
    if (!target) {
        replyfield::refuse(message, instrument, QStringLiteral("no channel %1").arg(channel));
        return;
    }
    const QByteArray text = message->payload.mid(TEXT_OFFSET, textBytes);
    // With no zero byte the whole field is taken, for example a name filling all 28 bytes.
    const int end = text.indexOf('\0');
    // The member pointer lets the name and unit parsers share this code.
    target->*field = QString::fromUtf8(end < 0 ? text : text.left(end));
}

} // namespace

void mYRL_BuildDGCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply, quint8 channel)
{
    build(code, payload, expectedReply, "DG", byte(channel), "dg");
}

void mYRL_BuildDLCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply, quint8 channel)
{
    build(code, payload, expectedReply, "DL", byte(channel), "dl");
}

void mYRL_BuildRBCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply, quint8 firstChannel)
{
    build(code, payload, expectedReply, "RB", byte(firstChannel), "rb");
}

void mYRL_BuildCDCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply, quint16 conversionId)
{
    // Removal sends only the 4-byte header, with its row byte 0.
    build(code, payload, expectedReply, "CD", objectHeader(conversionId, 0), "aa");
}

void mYRL_BuildCMCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const ConversionObject& script, quint8 row)
{
    const QByteArray* instruction = script.scriptInstructionAt(row);
    // The instruction is cut to 12 bytes and padded with zeros, so a missing row sends 12 zero
    // bytes; the payload is always 16 bytes.
    QByteArray bytes = instruction ? instruction->left(YRL_INSTRUCTION_BYTES) : QByteArray();
    bytes.append(QByteArray(YRL_INSTRUCTION_BYTES - bytes.size(), '\0'));
    build(code, payload, expectedReply, "CM", objectHeader(script.conversionIndex, row) + bytes, "aa");
}

void mYRL_BuildCTCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const ConversionObject& table, quint8 row)
{
    const TablePoint* point = table.tablePointAt(row);
    // A row the table lacks sends a default-constructed point; the payload is the header plus
    // input and output, 12 bytes.
    const TablePoint values = point ? *point : TablePoint();
    build(code, payload, expectedReply, "CT",
          objectHeader(table.conversionIndex, row) + floatBytes(values.input) + floatBytes(values.output), "aa");
}

void mYRL_BuildCNCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const ConversionObject& script)
{
    // A negative item count is clamped to 0, because byte() would otherwise send -1 as 0xFF.
    build(code, payload, expectedReply, "CN", objectHeader(script.conversionIndex, qMax(0, script.itemCount())),
          "aa");
}

void mYRL_BuildDPCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    build(code, payload, expectedReply, "DP", QByteArray(), "aa");
}

void mYRL_BuildUACommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply, quint8 state)
{
    build(code, payload, expectedReply, "UA", byte(state), "ua");
}

void mYRL_BuildUBCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const QByteArray& requestBytes)
{
    build(code, payload, expectedReply, "UB", requestBytes, "aa");
}

void mYRL_BuildUCCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    build(code, payload, expectedReply, "UC", QByteArray(), "uc");
}

void mYRL_BuildDVCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply, quint8 scheduleNumber,
                         quint8 block, const CustomSchedule& schedule)
{
    // The payload is the schedule number, the block and two zero bytes, then eight 32-bit items,
    // 36 bytes in all. Block 1 sends items 8 to 15.
    QByteArray bytes = byte(scheduleNumber) + byte(block) + byte(0) + byte(0);
    for (int i = 0; i < SCHEDULE_BLOCK_ITEMS; ++i)
        bytes += GetByteArrayFromInt(schedule.entry(block * SCHEDULE_BLOCK_ITEMS + i));
    build(code, payload, expectedReply, "DV", bytes, "aa");
}

void mYRL_ProcessDLReply(const commsMessage* message, c_Instrument* instrument)
{
    channelText(message, instrument, NAME_BYTES, &InstrumentChannel::name);
}

void mYRL_ProcessDNReply(const commsMessage* message, c_Instrument* instrument)
{
    channelText(message, instrument, UNIT_BYTES, &InstrumentChannel::unit);
}

// --- the weather station's own builders ---

void mYRL_BuildDHCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const c_Instrument* instrument, quint8 channel)
{
    const InstrumentChannel& c = workingChannel(instrument, channel);
    // The enable flag goes out as a single byte.
    QByteArray bytes = byte(channel) + byte(c.alarmEnabled) + zeros(2);
    bytes += floatBytes(c.alarmHiThresholdHi) + floatBytes(c.alarmHiThresholdLo);
    bytes += floatBytes(c.alarmLoThresholdHi) + floatBytes(c.alarmLoThresholdLo);
    Q_ASSERT(bytes.size() == ALARM_CHANNEL_BYTES);
    build(code, payload, expectedReply, "DH", bytes, "aa");
}

// The interval word's low 24 bits go out; its mode travels in its own byte.
void mYRL_BuildDJCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const c_Instrument* instrument, quint8 channel)
{
    const InstrumentChannel& c = workingChannel(instrument, channel);
    QByteArray bytes = byte(channel) + GetByteArrayFromShort(c.deviceID);
    bytes += byte(c.type) + byte(c.subType) + byte(c.phyChan) + byte(c.deviceChan) + byte(c.resultNumber);
    bytes += byte(c.powerSupply) + GetByteArrayFromShort(c.lookupTable) + zeros(1);
    bytes += floatBytes(c.factor1) + floatBytes(c.factor2) + floatBytes(c.factor3) + floatBytes(c.factor4);
    // Integers go most significant byte first, so right(3) keeps the low 24 bits. For example,
    // 0x01012345 sends 01 23 45 and loses its top byte.
    bytes += byte(c.measurementIntervalType) + GetByteArrayFromInt(qint32(c.measurementInterval)).right(INTERVAL_BYTES);
    Q_ASSERT(bytes.size() == CHANNEL_RECORD_BYTES);
    build(code, payload, expectedReply, "DJ", bytes, "aa");
}

void mYRL_BuildDMCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const c_Instrument* instrument, quint8 channel)
{
    const InstrumentChannel& c = workingChannel(instrument, channel);
    // A channel of type none sends an empty unit, meaning 16 zero bytes. Any other type sends its
    // trimmed unit cut to 16 bytes and padded with zeros, giving a 20-byte payload.
    const QByteArray unit = c.type == CHANNEL_TYPE_NONE ? QByteArray() : GetUtf8BytesCutToWidth(c.unit.trimmed(), UNIT_BYTES);
    build(code, payload, expectedReply, "DM", byte(channel) + zeros(3) + unit + zeros(UNIT_BYTES - unit.size()), "aa");
}

void mYRL_BuildDTCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const YRLConfiguration& record)
{
    // Five power floats, the always-on byte and three zero bytes make 24 bytes.
    QByteArray bytes = floatBytes(record.psMain) + floatBytes(record.psSecondary) + floatBytes(record.psExtra1)
                       + floatBytes(record.psExtra2) + floatBytes(record.psExtra3);
    build(code, payload, expectedReply, "DT", bytes + byte(record.alwaysOn) + zeros(3), "aa");
}

void mYRL_BuildEACommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const YRLConfiguration& record)
{
    // Four leading zero bytes, then the seven factors in this fixed order, 32 bytes.
    QByteArray bytes = zeros(4);
    for (float factor : {record.mw, record.cp, record.rs, record.kc, record.z, record.hc, record.ze})
        bytes += floatBytes(factor);
    build(code, payload, expectedReply, "EA", bytes, "aa");
}

// Always the four bytes of a serial number; a receiver of another length
// is cut or filled with zero bytes.
void mYRL_BuildEGCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const YRLConfiguration& record)
{
    const QByteArray receiver = record.alarmReceiver.left(ALARM_RECEIVER_BYTES);
    build(code, payload, expectedReply, "EG", receiver + zeros(ALARM_RECEIVER_BYTES - receiver.size()), "aa");
}

void mYRL_BuildEICommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const YRLConfiguration& record)
{
    // The refresh time is reinterpreted as signed and sent as 4 bytes, most significant first.
    build(code, payload, expectedReply, "EI", GetByteArrayFromInt(qint32(record.refreshTime)), "aa");
}

void mYRL_BuildEDCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const YRLConfiguration& record)
{
    // One zero byte, then five pairs of an input channel byte and its float value, 26 bytes.
    QByteArray bytes = zeros(1);
    bytes += byte(record.rhChannel) + floatBytes(record.rhVal);
    bytes += byte(record.tempChannel) + floatBytes(record.tempVal);
    bytes += byte(record.windspeedChannel) + floatBytes(record.windspeedVal);
    bytes += byte(record.solarradiationChannel) + floatBytes(record.solarradiationVal);
    bytes += byte(record.bpChannel) + floatBytes(record.bpVal);
    build(code, payload, expectedReply, "ED", bytes, "aa");
}

// Ids block x 15 to block x 15 + 14 of the whitelist, 0xFF where it has none.
void mYRL_BuildDXCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const YRLConfiguration& record, quint8 block)
{
    // For example, block 1 of a 17-id whitelist sends positions 15 and 16, then 13 entries of FF
    // FF. Any block past the list's end sends only 0xFF ids.
    QByteArray bytes = byte(block) + zeros(3);
    for (int i = 0; i < YRL_WHITELIST_BLOCK_IDS; ++i) {
        const int position = block * YRL_WHITELIST_BLOCK_IDS + i;
        bytes += position < record.whitelist.size() ? GetByteArrayFromShort(record.whitelist.at(position))
                                                    : QByteArray(2, '\xFF');
    }
    // The loop always ends at 34 bytes, so this appends two 0xFF bytes.
    bytes += QByteArray(WHITELIST_BYTES - bytes.size(), '\xFF');
    build(code, payload, expectedReply, "DX", bytes, "aa");
}

void mYRL_BuildEKCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const YRLConfiguration& record)
{
    // Four zero bytes precede the two option bytes.
    build(code, payload, expectedReply, "EK",
          zeros(SDI12_OPTION_OFFSET) + byte(record.sdi12Option1) + byte(record.sdi12Option2), "aa");
}

void mYRL_BuildEFCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    build(code, payload, expectedReply, "EF", QByteArray(), "aa");
}

void mYRL_BuildDZCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    build(code, payload, expectedReply, "DZ", QByteArray(), "aa");
}

void mYRL_BuildZFCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply, quint8 firstChannel)
{
    build(code, payload, expectedReply, "ZF", byte(firstChannel), "zf");
}

void mYRL_BuildDYCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply, quint8 block)
{
    build(code, payload, expectedReply, "DY", byte(block), "dy");
}

void mYRL_BuildDECommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    build(code, payload, expectedReply, "DE", QByteArray(), "de");
}

void mYRL_BuildDFCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply, quint8 number)
{
    build(code, payload, expectedReply, "DF", byte(number), "df");
}

void mYRL_BuildEBCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    // The payload is a single zero byte.
    build(code, payload, expectedReply, "EB", zeros(1), "eb");
}

void mYRL_BuildEECommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    build(code, payload, expectedReply, "EE", QByteArray(), "ee");
}

void mYRL_BuildEHCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    build(code, payload, expectedReply, "EH", QByteArray(), "eh");
}

void mYRL_BuildEJCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    build(code, payload, expectedReply, "EJ", QByteArray(), "ej");
}

void mYRL_BuildELCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    // The payload is four zero bytes.
    build(code, payload, expectedReply, "EL", zeros(4), "el");
}
