#include "Instruments/YRL/Comms/yrlcommands.h"

#include "Communications/commsmessage.h"
#include "Communications/conversionobject.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Communications/instrumentcommands.h"
#include "Communications/tevcommon.h"
#include "Helper/utility.h"
#include "Widgets/customschedule.h"

namespace {

constexpr int SCHEDULE_BLOCK_ITEMS = 8;
constexpr int TEXT_OFFSET = 4;
constexpr int NAME_BYTES = 28;
constexpr int UNIT_BYTES = 16;

void build(QByteArray* code, QByteArray* payload, QByteArray* expectedReply, const char* codeText,
           const QByteArray& payloadBytes, const char* expectedText)
{
    mTevCommon_BuildCommand(code, payload, expectedReply, QByteArray(codeText), payloadBytes,
                            QByteArray(expectedText));
}

QByteArray byte(int value)
{
    return QByteArray(1, char(value));
}

// A conversion id, a row or count byte and a zero byte.
QByteArray objectHeader(quint16 conversionId, int rowOrCount)
{
    return GetByteArrayFromShort(conversionId) + byte(rowOrCount) + byte(0);
}

QByteArray floatBytes(float value)
{
    QByteArray bytes;
    GetByteArrayFromFloat(value, bytes);
    return bytes;
}

// The text of a field of the payload, up to its first zero byte, into the
// read-back channel the reply's first byte names.
void channelText(const commsMessage* message, c_Instrument* instrument, int textBytes, QString InstrumentChannel::*field)
{
    if (!replyfield::bytes(message, instrument, TEXT_OFFSET + textBytes))
        return;
    const int channel = quint8(message->payload.at(0));
    InstrumentChannel* target = instrument->channels.value(channel, nullptr);
    if (!target) {
        replyfield::refuse(message, instrument, QStringLiteral("no channel %1").arg(channel));
        return;
    }
    const QByteArray text = message->payload.mid(TEXT_OFFSET, textBytes);
    const int end = text.indexOf('\0');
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
    build(code, payload, expectedReply, "CD", objectHeader(conversionId, 0), "aa");
}

void mYRL_BuildCMCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const ConversionObject& script, quint8 row)
{
    const QByteArray* instruction = script.scriptInstructionAt(row);
    QByteArray bytes = instruction ? instruction->left(YRL_INSTRUCTION_BYTES) : QByteArray();
    bytes.append(QByteArray(YRL_INSTRUCTION_BYTES - bytes.size(), '\0'));
    build(code, payload, expectedReply, "CM", objectHeader(script.conversionIndex, row) + bytes, "aa");
}

void mYRL_BuildCTCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const ConversionObject& table, quint8 row)
{
    const TablePoint* point = table.tablePointAt(row);
    const TablePoint values = point ? *point : TablePoint();
    build(code, payload, expectedReply, "CT",
          objectHeader(table.conversionIndex, row) + floatBytes(values.input) + floatBytes(values.output), "aa");
}

void mYRL_BuildCNCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const ConversionObject& script)
{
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
