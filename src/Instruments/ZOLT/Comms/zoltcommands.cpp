/*
 * Builds the gauge's command frames and parses its replies into the read-back ZOLTConfiguration
 * and the instrument's channels. Every builder passes a two-letter code, a payload and the
 * expected reply to mTevCommon_BuildCommand. Reads expect the lower-case echo of their code, and
 * writes expect "aa". A model block is a four-byte number word followed by its floats. The encoder
 * and the "tr" parser both walk the same blockValues list, so the order of fields on the wire is
 * defined in one place. Each parser checks the length first and logs a refusal rather than writing
 * out of range.
 */
#include "Instruments/ZOLT/Comms/zoltcommands.h"

#include "Communications/commsmessage.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Communications/processcommsmessage.h"
#include "Communications/tevcommon.h"
#include "Helper/utility.h"
#include "Instruments/ZOLT/Comms/zoltconfiguration.h"

#include <mutex>

namespace {

// Width of a decimal text field, such as the CX count or the result index of an "rz" reply.
constexpr int FIELD_WIDTH = 4;
constexpr int FLOAT_SIZE = 4;
// Width of the result text that follows the index in an "rz" reply.
constexpr int RESULT_VALUE_WIDTH = 12;
// The acknowledgement every write command expects in reply.
const QByteArray ACK = "aa";

// A block or channel number followed by three zero bytes.
QByteArray numberWord(int number)
{
    QByteArray word(FLOAT_SIZE, '\0');
    // Only the low byte carries the number, so numberWord(2) gives 02 00 00 00; numbers above 255
    // are truncated to their low byte.
    word[0] = char(number);
    return word;
}

// The floats of one model block, in their order on the wire; Record is the
// record, constant or not.
template <typename Record>
auto blockValues(Record& record, int block) -> QVector<decltype(&record.d1Slope)>
{
    QVector<decltype(&record.d1Slope)> values;
    switch (block) {
    case 0: values = {&record.d1Slope, &record.d1Offset, &record.d2Slope, &record.d2Offset}; break;
    case 1:
        for (auto& value : record.d1Coefficients)
            values << &value;
        break;
    case 2:
        for (auto& value : record.d2Coefficients)
            values << &value;
        break;
    case 3: values = {&record.startingStemDiameter, &record.startingBarkDepth}; break;
    default: break;
    }
    return values;
}

QByteArray calibrationChannel(const ZOLTConfiguration& readBack)
{
    // The two-digit channel follows "UR", so channel 3 gives "UR03".
    return "UR" + GetZeroPaddedString(readBack.calibrationChannel, 2).toLatin1();
}

ZOLTConfiguration* zoltReadBack(const commsMessage* message, c_Instrument* instrument)
{
    // A null return means the instrument's record is not a ZOLTConfiguration; the refusal is
    // logged and every caller then skips the reply.
    auto* record = instrument->configurationAs<ZOLTConfiguration>();
    if (!record)
        mLogger_LogRefusal(message, instrument, "no gauge configuration");
    return record;
}

// The "cg" reply is consumed with no effect on any record or channel.
void dropReply(const commsMessage*, c_Instrument*)
{
}

void registerAll()
{
    // The shared logger parsers are entered before the gauge's own list.
    registerLoggerFamilyReplyParsers();
    const QList<QPair<const char*, ReplyParser>> parsers = {{"cc", mZOLT_ProcessCCReply}, {"ca", mZOLT_ProcessCAReply},
                                                            {"rb", mZOLT_ProcessRBReply}, {"rz", mZOLT_ProcessRZReply},
                                                            {"tr", mZOLT_ProcessTRReply}, {"cg", dropReply}};
    for (const auto& parser : parsers)
        registerReplyParser(parser.first, DEVICE_TYPE_ZOLT, parser.second);
}

} // namespace

void mZOLT_BuildRBCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, int channel)
{
    mTevCommon_BuildCommand(code, payload, expectedReply, "RB", numberWord(channel), "rb");
}

void mZOLT_BuildTRCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, int block)
{
    mTevCommon_BuildCommand(code, payload, expectedReply, "TR", numberWord(block), "tr");
}

QByteArray mZOLT_ModelBlock(const ZOLTConfiguration& record, int block)
{
    QByteArray bytes = numberWord(block);
    // Block 0 keeps the fit model in byte 1 of its number word, so the header is 00, fitModel, 00,
    // 00.
    if (block == 0)
        bytes[1] = char(record.fitModel);
    // For block 3 this gives 03 00 00 00 followed by startingStemDiameter and startingBarkDepth,
    // 12 bytes in all.
    for (const float* value : blockValues(record, block)) {
        QByteArray floatBytes;
        GetByteArrayFromFloat(*value, floatBytes);
        bytes += floatBytes;
    }
    return bytes;
}

void mZOLT_BuildTQCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, const ZOLTConfiguration& edited,
                          int block)
{
    mTevCommon_BuildCommand(code, payload, expectedReply, "TQ", mZOLT_ModelBlock(edited, block), ACK);
}

void mZOLT_BuildTSCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply)
{
    mTevCommon_BuildCommand(code, payload, expectedReply, "TS", QByteArray(), ACK);
}

void mZOLT_BuildCPCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, const ZOLTConfiguration& edited,
                          const c_Instrument& instrument)
{
    mLogger_BuildCPCommand(code, payload, expectedReply, edited.measurementInterval, edited.liveLoggingInterval,
                           instrument);
}

void mZOLT_BuildCXCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, const ZOLTConfiguration& edited)
{
    // The channel count goes out as four zero-padded digits, so 10 becomes "0010".
    mTevCommon_BuildCommand(code, payload, expectedReply, "CX",
                            GetZeroPaddedString(quint32(edited.channelCount), FIELD_WIDTH).toLatin1(), ACK);
}

void mZOLT_BuildTMCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, const ZOLTConfiguration& readBack)
{
    mTevCommon_BuildCommand(code, payload, expectedReply, "TM", calibrationChannel(readBack), ACK);
}

void mZOLT_BuildTKCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, const ZOLTConfiguration& readBack)
{
    const QByteArray fields =
        calibrationChannel(readBack)
        + GetZeroPaddedFloatString(readBack.calibrationIntercept, LOGGER_REAL_WIDTH, LOGGER_CALIBRATION_DECIMALS).toLatin1()
        + GetZeroPaddedFloatString(readBack.calibrationSlope, LOGGER_REAL_WIDTH, LOGGER_CALIBRATION_DECIMALS).toLatin1();
    mTevCommon_BuildCommand(code, payload, expectedReply, "TK", fields, ACK);
}

void mZOLT_BuildTOCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply)
{
    mTevCommon_BuildCommand(code, payload, expectedReply, "TO", QByteArray(), ACK);
}

void mZOLT_BuildZDCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply)
{
    // ZD always sends 1 in its number word.
    mTevCommon_BuildCommand(code, payload, expectedReply, "ZD", numberWord(1), ACK);
}

void mZOLT_ProcessCCReply(const commsMessage* message, c_Instrument* instrument)
{
    if (ZOLTConfiguration* record = zoltReadBack(message, instrument))
        mLogger_ProcessModeReply(message, instrument, &record->liveLoggingInterval);
}

void mZOLT_ProcessCAReply(const commsMessage* message, c_Instrument* instrument)
{
    ZOLTConfiguration* record = zoltReadBack(message, instrument);
    if (record && mLogger_HasLength(message, instrument, 1))
        record->channelCount = mLogger_DecimalField(message->payload);
}

// A reply cut short names its channel all the same: a missing flag reads as
// "not valid", a missing value as not a number.
void mZOLT_ProcessRBReply(const commsMessage* message, c_Instrument* instrument)
{
    if (!mLogger_HasLength(message, instrument, 1))
        return;
    // The channel byte is read as unsigned, so it is 0 to 255 and only the upper bound needs
    // checking.
    const int channel = quint8(message->payload.at(0));
    if (channel >= instrument->channels.size()) {
        mLogger_LogRefusal(message, instrument, QString("no channel %1").arg(channel));
        return;
    }
    // A short reply is noted but still parsed as far as it goes.
    mLogger_NoteShortLiveReply(message, instrument, 2 * FLOAT_SIZE);
    InstrumentChannel* target = instrument->channels.at(channel);
    // Byte 1 is the valid flag, and the float begins at offset 4, so a full reply has 8 bytes. A
    // 5-byte reply with its flag set ends as NaN and is marked invalid. A valid, complete reply
    // keeps the old value only if GetFloatFromBytes falls back to it.
    target->latestValueValid = message->payload.size() > 1 && message->payload.at(1) != 0;
    if (!target->latestValueValid)
        return;
    if (message->payload.size() < 2 * FLOAT_SIZE) {
        target->latestValue = GetNaN();
        target->latestValueValid = false;
        return;
    }
    target->latestValue = GetFloatFromBytes(message->payload, FLOAT_SIZE, target->latestValue);
}

void mZOLT_ProcessRZReply(const commsMessage* message, c_Instrument* instrument)
{
    if (!mLogger_HasLength(message, instrument, FIELD_WIDTH))
        return;
    // The first four characters give the result index, and the 12-character value starts at offset
    // 4.
    const int index = mLogger_DecimalField(mLogger_Field(message, 0, FIELD_WIDTH));
    if (index < 0 || index >= LOGGER_MEASUREMENT_CHANNELS) {
        mLogger_LogRefusal(message, instrument, QString("no result %1").arg(index));
        return;
    }
    mLogger_NoteShortLiveReply(message, instrument, FIELD_WIDTH + RESULT_VALUE_WIDTH);
    mZOLT_ProcessResultValue(QString::fromLatin1(mLogger_WholeField(message->payload, FIELD_WIDTH, RESULT_VALUE_WIDTH)),
                             index, instrument);
}

void mZOLT_ProcessResultValue(const QString& text, int channel, c_Instrument* instrument)
{
    // An index with no channel is ignored rather than refused.
    if (channel < 0 || channel >= instrument->channels.size())
        return;
    bool ok = false;
    const double value = GetDoubleFromLocaleString(text.trimmed(), &ok);
    // "- -" marks a missing result, so such text gives NaN even if part of it would parse.
    instrument->channels.at(channel)->resultValue =
        ok && !text.contains(QLatin1String("- -")) ? float(value) : GetNaN();
}

void mZOLT_ProcessTRReply(const commsMessage* message, c_Instrument* instrument)
{
    ZOLTConfiguration* record = zoltReadBack(message, instrument);
    if (!record || !mLogger_HasLength(message, instrument, 1))
        return;
    const int block = quint8(message->payload.at(0));
    if (block >= ZOLT_MODEL_BLOCK_COUNT) {
        mLogger_LogRefusal(message, instrument, QString("no model block %1").arg(block));
        return;
    }
    // Only now is the full length checked, against this block's size; for example, block 1 needs
    // 36 bytes.
    if (!mLogger_HasLength(message, instrument, ZOLT_MODEL_BLOCK_SIZES[block]))
        return;
    if (block == 0)
        record->fitModel = quint8(message->payload.at(1));
    // The floats start after the number word: block 1 reads eight floats at offsets 4, 8 and so on
    // up to 32.
    int offset = FLOAT_SIZE;
    for (float* value : blockValues(*record, block)) {
        *value = GetFloatFromBytes(message->payload, offset, *value);
        offset += FLOAT_SIZE;
    }
}

void registerZoltReplyParsers()
{
    // std::call_once makes repeated calls, from any thread, register the list only once.
    static std::once_flag registered;
    std::call_once(registered, registerAll);
}
