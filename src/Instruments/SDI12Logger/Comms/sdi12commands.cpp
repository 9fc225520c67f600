/*
 * Builds the logger's two-letter commands and parses its replies into the instrument's read-back
 * channels and the family's SDI12LoggerConfiguration record. Each builder lays out its payload and
 * passes it to mTevCommon_BuildCommand together with the command code and the reply it expects;
 * commands that are answered only by an acknowledgement expect "aa". Each parser first checks,
 * through usable or replyfield::bytes, that the record exists and that the payload covers the
 * layout it reads, and logs a refusal when either check fails. Replies are registered per device
 * type with a finder that supplies each parser with that device's record; the hub form swaps the
 * logger's CE parser for one that reads seconds.
 */
#include "Instruments/SDI12Logger/Comms/sdi12commands.h"

#include "Communications/commsmessage.h"
#include "Communications/conversionobject.h"
#include "Communications/deviceidmodel.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Communications/instrumentcommands.h"
#include "Communications/processcommsmessage.h"
#include "Communications/tevcommon.h"
#include "Helper/utility.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerconfiguration.h"
#include "Instruments/SDI12Logger/Comms/sdi12recordparts.h"
#include "Instruments/SDI12Logger/Comms/sdi12sensor.h"
#include "Instruments/YRL/Comms/yrlcommands.h"

namespace {

const char* const ACK = "aa";
// The DJ payload in bytes: channel 1, device id 2, five identity bytes, power supply 1, lookup
// table 2, pad 1, calibration flag 1, pad 3, two floats 8; in all 24.
constexpr int DJ_LENGTH = 24;
constexpr int POWER_LENGTH = 24;
// Four bytes for each power value.
constexpr int POWER_FLOATS_LENGTH = SDI12_POWER_VALUE_COUNT * 4;
// How many DU blocks the one schedule is read in.
constexpr int SCHEDULE_BLOCKS = SDI12_SCHEDULE_ITEMS / SDI12_SCHEDULE_BLOCK_ITEMS;
constexpr int SECONDS_PER_MINUTE = 60;

// Layout lengths of the replies.
constexpr int CA_LENGTH = 4;
constexpr int CB_LENGTH = 12;
constexpr int CC_LENGTH = 16;
constexpr int CE_LENGTH = 4;
constexpr int DI_LENGTH = 24;
constexpr int DG_LENGTH = 20;
constexpr int DU_LENGTH = 36;
constexpr int EL_LENGTH = 4;
constexpr int RB_LENGTH = 36;
// The last field read, the bus current at offset 28, ends at byte 32.
constexpr int SZ_LENGTH = 32;
constexpr int ZC_LENGTH = 4;

// Turns the code text and the expected reply text into byte arrays for mTevCommon_BuildCommand.
void build(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, const char* codeText, const QByteArray& bytes,
           const char* expectedText)
{
    mTevCommon_BuildCommand(code, payload, expectedReply, QByteArray(codeText), bytes, QByteArray(expectedText));
}

QByteArray byte(int value)
{
    return QByteArray(1, char(value));
}

QByteArray zeros(int count)
{
    return QByteArray(count, '\0');
}

QByteArray floatBytes(float value)
{
    QByteArray bytes;
    GetByteArrayFromFloat(value, bytes);
    return bytes;
}

// A text field: the trimmed text cut to the width, filled with zero bytes.
QByteArray textField(const QString& text, int width)
{
    const QByteArray bytes = GetUtf8BytesCutToWidth(text.trimmed(), width);
    // Example: the text "Ab" in a field of width 8 gives 2 text bytes followed by 6 zero bytes.
    return bytes + zeros(width - bytes.size());
}

// The record of the working list, or an unconfigured one for a channel the
// list does not hold. That one is never destroyed: the worker may still
// build a command while the process exits.
const InstrumentChannel& workingChannel(const c_Instrument* instrument, quint8 channel)
{
    static const InstrumentChannel* const unconfigured = new InstrumentChannel(nullptr);
    // value() gives nullptr for a channel number past the list's end, which then gets the
    // unconfigured record.
    const InstrumentChannel* record = instrument ? instrument->deviceChannels.value(channel, nullptr) : nullptr;
    return record ? *record : *unconfigured;
}

// --- parsing ---

quint8 byteAt(const QByteArray& payload, int offset)
{
    // Uses at(), so callers check the payload length first.
    return quint8(payload.at(offset));
}

quint16 shortAt(const QByteArray& payload, int offset)
{
    return GetShortFromBytes(payload, offset);
}

// The record and a payload that holds the reply's whole layout.
bool usable(const commsMessage* message, c_Instrument* instrument, const SDI12LoggerConfiguration* record,
            int length)
{
    // A missing record is logged and refused before the payload is checked at all.
    if (!record) {
        replyfield::refuse(message, instrument, QStringLiteral("no SDI-12 configuration"));
        return false;
    }
    // Length 0 is passed by replies whose layout is checked later in a shared body; CA, for
    // instance, passes 0 here and CA_LENGTH in sdi12StoreConversionHeader.
    return replyfield::bytes(message, instrument, length);
}

// The read-back channel the reply's first byte names, or nullptr (logged).
InstrumentChannel* replyChannel(const commsMessage* message, c_Instrument* instrument)
{
    const int channel = byteAt(message->payload, 0);
    // The number is looked up in the read-back list; value() gives nullptr for a number past its
    // end.
    InstrumentChannel* target = instrument->channels.value(channel, nullptr);
    if (!target)
        replyfield::refuse(message, instrument, QStringLiteral("no channel %1").arg(channel));
    return target;
}

// The conversion object of the reply's first two bytes, or nullptr (logged).
ConversionObject* replyObject(const commsMessage* message, c_Instrument* instrument,
                              const QList<ConversionObject*>& objects)
{
    const quint16 conversionId = shortAt(message->payload, 0);
    // value() gives nullptr for any index outside the list, so an id that the list does not hold
    // is refused instead of being read.
    ConversionObject* object = objects.value(findConversionObjectIn(objects, conversionId), nullptr);
    if (!object)
        replyfield::refuse(message, instrument, QStringLiteral("no conversion object %1").arg(conversionId));
    return object;
}

using RecordParser = void (*)(const commsMessage*, c_Instrument*, SDI12LoggerConfiguration*);

// Pairs a reply code with a parser that also takes the device's record.
struct RecordReply
{
    const char* code;
    RecordParser parser;
};

// Replies that both the logger and the hub form parse alike.
const RecordReply SHARED_REPLIES[] = {
    {"ca", mSDI12_ProcessCAReply}, {"cb", mSDI12_ProcessCBReply}, {"cc", mSDI12_ProcessCCReply},
    {"di", mSDI12_ProcessDIReply}, {"ds", mSDI12_ProcessDSReply}, {"rb", mSDI12_ProcessRBReply},
    {"sz", mSDI12_ProcessSZReply}, {"ua", mSDI12_ProcessUAReply}, {"uc", mSDI12_ProcessUCReply},
    {"ud", mSDI12_ProcessUDReply}, {"zc", mSDI12_ProcessZCReply}};
const RecordReply LOGGER_REPLIES[] = {
    {"ce", mSDI12_ProcessCEReply}, {"du", mSDI12_ProcessDUReply}, {"el", mSDI12_ProcessELReply}};
// The hub form's own CE reply, registered in place of the logger's CE.
const RecordReply HUB_REPLIES[] = {{"ce", mSDI12_ProcessCEHubReply}};

void registerRecordReply(int deviceType, const RecordReply& reply, const Sdi12RecordFinder& findRecord)
{
    const RecordParser parser = reply.parser;
    // The parser and the finder are captured by value; the record is looked up each time a reply
    // arrives and may be null, which usable then refuses.
    registerReplyParser(reply.code, deviceType, [parser, findRecord](const commsMessage* m, c_Instrument* i) {
        parser(m, i, findRecord(i));
    });
}

} // namespace

// --- builders ---

void mSDI12_BuildCACommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, quint16 conversionIndex)
{
    // The payload is the conversion object's index as a short; the reply's layout is read by
    // sdi12StoreConversionHeader.
    build(code, payload, expectedReply, "CA", GetByteArrayFromShort(conversionIndex), "ca");
}

void mSDI12_BuildCBCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, quint16 conversionIndex,
                           quint8 row)
{
    build(code, payload, expectedReply, "CB", GetByteArrayFromShort(conversionIndex) + byte(row), "cb");
}

void mSDI12_BuildCCCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, quint16 conversionIndex,
                           quint8 row)
{
    build(code, payload, expectedReply, "CC", GetByteArrayFromShort(conversionIndex) + byte(row), "cc");
}

void mSDI12_BuildCSCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, quint16 conversionIndex)
{
    // The index is padded with two zero bytes to make four.
    build(code, payload, expectedReply, "CS", GetByteArrayFromShort(conversionIndex) + zeros(2), ACK);
}

void mSDI12_BuildCLCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, quint16 conversionIndex)
{
    build(code, payload, expectedReply, "CL", GetByteArrayFromShort(conversionIndex) + zeros(2), ACK);
}

void mSDI12_BuildCUCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, const ConversionObject* table)
{
    // Without a table, id 0 and count 0 are sent; qMax keeps a negative item count from being
    // sent, and byte() keeps only the low 8 bits.
    const quint16 id = table ? table->conversionIndex : 0;
    const int count = table ? qMax(0, table->itemCount()) : 0;
    build(code, payload, expectedReply, "CU", GetByteArrayFromShort(id) + byte(count) + zeros(1), ACK);
}

void mSDI12_BuildCXCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply)
{
    build(code, payload, expectedReply, "CX", QByteArray(), ACK);
}

void mSDI12_BuildCOCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, quint32 interval)
{
    // The interval is sent as a signed 4-byte int.
    build(code, payload, expectedReply, "CO", GetByteArrayFromInt(qint32(interval)), ACK);
}

void mSDI12_BuildCOHubCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, quint32 intervalMinutes,
                              qint32 secondInterval)
{
    // The minutes are sent as seconds: 5 minutes gives 300.
    const int seconds = int(intervalMinutes * SECONDS_PER_MINUTE);
    build(code, payload, expectedReply, "CO", GetByteArrayFromShort(seconds) + GetByteArrayFromShort(secondInterval),
          ACK);
}

void mSDI12_BuildDICommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, quint8 channel)
{
    build(code, payload, expectedReply, "DI", byte(channel), "di");
}

void mSDI12_BuildDNCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, quint8 channel)
{
    build(code, payload, expectedReply, "DN", byte(channel), "dn");
}

void mSDI12_BuildDOCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply)
{
    build(code, payload, expectedReply, "DO", QByteArray(), ACK);
}

void mSDI12_BuildDJCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, const c_Instrument* instrument,
                           quint8 channel)
{
    // For a channel that the working list does not hold, the unconfigured record's fields are
    // sent.
    const InstrumentChannel& c = workingChannel(instrument, channel);
    QByteArray bytes = byte(channel) + GetByteArrayFromShort(c.deviceID);
    bytes += byte(c.type) + byte(c.subType) + byte(c.phyChan) + byte(c.deviceChan) + byte(c.resultNumber);
    bytes += byte(c.powerSupply) + GetByteArrayFromShort(c.lookupTable) + zeros(1);
    bytes += byte(c.userCalExists ? 1 : 0) + zeros(3);
    bytes += floatBytes(c.userCalSlope) + floatBytes(c.userCalIntercept);
    // Checks the layout length (see DJ_LENGTH) only in builds where Q_ASSERT is active.
    Q_ASSERT(bytes.size() == DJ_LENGTH);
    build(code, payload, expectedReply, "DJ", bytes, ACK);
}

void mSDI12_BuildDKCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, const c_Instrument* instrument,
                           quint8 channel)
{
    const InstrumentChannel& c = workingChannel(instrument, channel);
    // An unconfigured channel gets an empty name, so its text field is all zero bytes.
    const QString name = c.type == CHANNEL_TYPE_NONE ? QString() : c.name;
    build(code, payload, expectedReply, "DK", byte(channel) + zeros(3) + textField(name, SDI12_NAME_BYTES), ACK);
}

void mSDI12_BuildDMCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, const c_Instrument* instrument,
                           quint8 channel)
{
    const InstrumentChannel& c = workingChannel(instrument, channel);
    const QString unit = c.type == CHANNEL_TYPE_NONE ? QString() : c.unit;
    build(code, payload, expectedReply, "DM",
          byte(channel) + byte(1) + zeros(2) + textField(unit, SDI12_UNIT_BYTES), ACK);
}

void mSDI12_BuildDSCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply)
{
    build(code, payload, expectedReply, "DS", QByteArray(), "ds");
}

void mSDI12_BuildDTCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply,
                           const SDI12LoggerConfiguration& record)
{
    QByteArray bytes;
    // The floats go in the order of powerValues, so alwaysOn ends up at offset
    // POWER_FLOATS_LENGTH, where the DS reply carries it.
    for (float value : record.powerValues)
        bytes += floatBytes(value);
    // Zero bytes fill the payload up to POWER_LENGTH after the one alwaysOn byte.
    bytes += byte(record.alwaysOn) + zeros(POWER_LENGTH - POWER_FLOATS_LENGTH - 1);
    build(code, payload, expectedReply, "DT", bytes, ACK);
}

void mSDI12_BuildDUCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, quint8 schedule, quint8 block)
{
    // The DU reply is accepted only for schedule 0.
    build(code, payload, expectedReply, "DU", byte(schedule) + byte(block), "du");
}

void mSDI12_BuildDWCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply)
{
    build(code, payload, expectedReply, "DW", QByteArray(), ACK);
}

void mSDI12_BuildEKCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, quint8 option, quint8 value)
{
    QByteArray bytes = zeros(3) + byte(option);
    // The value byte follows the option only for data-with-CRC; the EL reply carries that same
    // value at byte 4.
    if (option == SDI12_OPTION_DATA_WITH_CRC)
        bytes += byte(value);
    build(code, payload, expectedReply, "EK", bytes, ACK);
}

void mSDI12_BuildELCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, quint8 option)
{
    build(code, payload, expectedReply, "EL", zeros(3) + byte(option), "el");
}

void mSDI12_BuildEMCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply)
{
    build(code, payload, expectedReply, "EM", QByteArray(), ACK);
}

void mSDI12_BuildUDCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply)
{
    build(code, payload, expectedReply, "UD", QByteArray(), "ud");
}

void mSDI12_BuildZECommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, quint8 flag)
{
    build(code, payload, expectedReply, "ZE", byte(flag) + zeros(3), ACK);
}

// --- parsers ---

void mSDI12_ProcessCAReply(const commsMessage* message, c_Instrument* instrument, SDI12LoggerConfiguration* record)
{
    // Length 0 here; sdi12StoreConversionHeader checks CA_LENGTH.
    if (usable(message, instrument, record, 0))
        sdi12StoreConversionHeader(message, instrument, record->conversionObjects);
}

void mSDI12_ProcessCBReply(const commsMessage* message, c_Instrument* instrument, SDI12LoggerConfiguration* record)
{
    if (usable(message, instrument, record, 0))
        sdi12StoreTablePoint(message, instrument, record->conversionObjects);
}

void mSDI12_ProcessCCReply(const commsMessage* message, c_Instrument* instrument, SDI12LoggerConfiguration* record)
{
    if (usable(message, instrument, record, 0))
        sdi12StoreScriptRow(message, instrument, record->conversionObjects);
}

void mSDI12_ProcessCEReply(const commsMessage* message, c_Instrument* instrument, SDI12LoggerConfiguration* record)
{
    // The interval is the payload's first 4 bytes, read by GetIntFromBytes.
    if (usable(message, instrument, record, CE_LENGTH))
        record->measurementInterval = quint32(GetIntFromBytes(message->payload, 0, true));
}

void mSDI12_ProcessCEHubReply(const commsMessage* message, c_Instrument* instrument,
                              SDI12LoggerConfiguration* record)
{
    if (!usable(message, instrument, record, CE_LENGTH))
        return;
    // The hub reports seconds, which integer division turns into minutes: 330 seconds reads as 5
    // minutes.
    record->measurementInterval = shortAt(message->payload, 0) / SECONDS_PER_MINUTE;
    record->secondIntervalValue = shortAt(message->payload, 2);
}

void mSDI12_ProcessDIReply(const commsMessage* message, c_Instrument* instrument, SDI12LoggerConfiguration* record)
{
    if (!usable(message, instrument, record, DI_LENGTH))
        return;
    InstrumentChannel* c = replyChannel(message, instrument);
    if (!c)
        return;
    const QByteArray& p = message->payload;
    sdi12ChannelIdentityFromReply(c, p);
    // Byte 0 names the channel and bytes 1 to 10 hold its identity; only a flag of exactly 1 at
    // byte 12 means a user calibration exists, with its slope at 16 and its intercept at 20.
    c->userCalExists = byteAt(p, 12) == 1;
    c->userCalSlope = GetFloatFromBytes(p, 16, 0.0f);
    c->userCalIntercept = GetFloatFromBytes(p, 20, 0.0f);
    // Texts are looked up only for configured channels, in the record's device id table.
    if (c->type != CHANNEL_TYPE_NONE)
        sdi12ChannelTextsFromTable(c, record->deviceIdTable());
}

// Needs no record, so it is registered directly without the finder.
void mSDI12_ProcessDGReply(const commsMessage* message, c_Instrument* instrument)
{
    if (!replyfield::bytes(message, instrument, DG_LENGTH))
        return;
    InstrumentChannel* c = replyChannel(message, instrument);
    if (!c)
        return;
    const QByteArray& p = message->payload;
    // The alarm flag is at byte 1 and the four thresholds follow at offsets 4, 8, 12 and 16.
    c->alarmEnabled = byteAt(p, 1);
    c->alarmHiThresholdHi = GetFloatFromBytes(p, 4, 0.0f);
    c->alarmHiThresholdLo = GetFloatFromBytes(p, 8, 0.0f);
    c->alarmLoThresholdHi = GetFloatFromBytes(p, 12, 0.0f);
    c->alarmLoThresholdLo = GetFloatFromBytes(p, 16, 0.0f);
}

void mSDI12_ProcessDSReply(const commsMessage* message, c_Instrument* instrument, SDI12LoggerConfiguration* record)
{
    // Only the floats are required; alwaysOn is read only when the reply carries a byte beyond
    // them, and otherwise keeps its value.
    if (!usable(message, instrument, record, POWER_FLOATS_LENGTH))
        return;
    const QByteArray& p = message->payload;
    for (int i = 0; i < SDI12_POWER_VALUE_COUNT; ++i)
        record->powerValues[size_t(i)] = GetFloatFromBytes(p, i * 4, 0.0f);
    record->powerValuesRead = true;
    if (p.size() > POWER_FLOATS_LENGTH)
        record->alwaysOn = byteAt(p, POWER_FLOATS_LENGTH);
}

void mSDI12_ProcessDUReply(const commsMessage* message, c_Instrument* instrument, SDI12LoggerConfiguration* record)
{
    if (!usable(message, instrument, record, DU_LENGTH))
        return;
    const QByteArray& p = message->payload;
    const int schedule = byteAt(p, 0);
    const int block = byteAt(p, 1);
    // Only schedule 0, with a block below SCHEDULE_BLOCKS, is taken; block b, entry i goes to
    // index b*SDI12_SCHEDULE_BLOCK_ITEMS+i, the entries being read from offset 4 on.
    if (schedule != 0 || block >= SCHEDULE_BLOCKS) {
        replyfield::refuse(message, instrument, QStringLiteral("no schedule %1 block %2").arg(schedule).arg(block));
        return;
    }
    for (int i = 0; i < SDI12_SCHEDULE_BLOCK_ITEMS; ++i)
        record->customSchedule.setEntry(block * SDI12_SCHEDULE_BLOCK_ITEMS + i, GetIntFromBytes(p, 4 + i * 4, true));
}

void mSDI12_ProcessELReply(const commsMessage* message, c_Instrument* instrument, SDI12LoggerConfiguration* record)
{
    if (!usable(message, instrument, record, EL_LENGTH))
        return;
    // Replies about any option other than data-with-CRC are ignored.
    if (byteAt(message->payload, 3) != SDI12_OPTION_DATA_WITH_CRC)
        return;
    // The value byte past the 4-byte layout is required; any nonzero value is stored as 1.
    if (replyfield::bytes(message, instrument, EL_LENGTH + 1))
        record->dataWithCrc = byteAt(message->payload, EL_LENGTH) != 0 ? 1 : 0;
}

void mSDI12_ProcessRBReply(const commsMessage* message, c_Instrument* instrument, SDI12LoggerConfiguration* record)
{
    if (!usable(message, instrument, record, RB_LENGTH))
        return;
    const QByteArray& p = message->payload;
    // The short at offset 0 names the first channel; the values follow from offset 4, 4 bytes
    // each.
    const int first = shortAt(p, 0);
    for (int i = 0; i < SDI12_LIVE_BLOCK_CHANNELS; ++i) {
        InstrumentChannel* channel = instrument->channels.value(first + i, nullptr);
        // Numbers past the read-back list are skipped, and the rest of the block is still read.
        if (!channel)
            continue;
        const int offset = 4 + i * 4;
        channel->latestValue = GetFloatFromBytes(p, offset, 0.0f);
        // The value is stored in any case; four 0xFF bytes only mark it as invalid.
        channel->latestValueValid = p.mid(offset, 4) != QByteArray(4, '\xFF');
    }
}

void mSDI12_ProcessSZReply(const commsMessage* message, c_Instrument* instrument, SDI12LoggerConfiguration* record)
{
    if (!usable(message, instrument, record, SZ_LENGTH))
        return;
    const QByteArray& p = message->payload;
    // Four status words at offsets 0, 4, 8 and 12, then the status shorts from 16, the bus voltage
    // at 24 and the current at 28.
    record->statusFlags = GetIntFromBytes(p, 0, false);
    record->statusWord2 = GetIntFromBytes(p, 4, false);
    record->statusWord3 = GetIntFromBytes(p, 8, false);
    record->nextMeasurementWord = GetIntFromBytes(p, 12, false);
    for (int i = 0; i < SDI12_STATUS_VALUE_COUNT; ++i)
        record->statusValues[size_t(i)] = shortAt(p, 16 + i * 2);
    record->busVoltage = GetFloatFromBytes(p, 24, 0.0f);
    record->busCurrent = GetFloatFromBytes(p, 28, 0.0f);
}

void mSDI12_ProcessUAReply(const commsMessage* message, c_Instrument* instrument, SDI12LoggerConfiguration* record)
{
    if (usable(message, instrument, record, 1))
        record->configurationModeState = byteAt(message->payload, 0);
}

void mSDI12_ProcessUCReply(const commsMessage* message, c_Instrument* instrument, SDI12LoggerConfiguration* record)
{
    // The completion flag goes into the record's bus inquiry, where the bus conversation reads it.
    if (usable(message, instrument, record, 0))
        sdi12StoreBusCompletion(message, instrument, record->busInquiry());
}

void mSDI12_ProcessUDReply(const commsMessage* message, c_Instrument* instrument, SDI12LoggerConfiguration* record)
{
    // The bus result goes into the record's bus inquiry, for readSdi12BusTaskResult to read.
    if (usable(message, instrument, record, 0))
        sdi12StoreBusResult(message, instrument, record->busInquiry());
}

void mSDI12_ProcessZCReply(const commsMessage* message, c_Instrument* instrument, SDI12LoggerConfiguration* record)
{
    if (usable(message, instrument, record, ZC_LENGTH))
        record->nextMeasurementWord = GetIntFromBytes(message->payload, 0, true);
}

// --- shared reply bodies ---

void sdi12ChannelTextsFromTable(InstrumentChannel* channel, const deviceIDModel* table)
{
    const int deviceChannel = channel->deviceChan;
    // Every lookup is keyed by the device id and the device channel; the texts for pages 1 to 4
    // are stored at indexes 0 to 3.
    channel->numFactors = table->channelTypeCode(channel->deviceID, deviceChannel);
    for (int which = 1; which <= 4; ++which)
        channel->pageTexts[size_t(which - 1)] = table->channelTypeText(channel->deviceID, deviceChannel, which);
    channel->model = table->deviceName(channel->deviceID);
    channel->auxText = table->channelInterface(channel->deviceID, deviceChannel);
}

void sdi12ChannelIdentityFromReply(InstrumentChannel* channel, const QByteArray& payload)
{
    // Offsets 1 to 10, the same layout as in DI, where byte 0 names the channel.
    channel->deviceID = shortAt(payload, 1);
    channel->type = byteAt(payload, 3);
    channel->subType = byteAt(payload, 4);
    channel->phyChan = byteAt(payload, 5);
    channel->deviceChan = byteAt(payload, 6);
    channel->resultNumber = byteAt(payload, 7);
    channel->powerSupply = byteAt(payload, 8);
    channel->lookupTable = shortAt(payload, 9);
}

void sdi12StoreConversionHeader(const commsMessage* message, c_Instrument* instrument,
                                const QList<ConversionObject*>& objects)
{
    if (!replyfield::bytes(message, instrument, CA_LENGTH))
        return;
    ConversionObject* object = replyObject(message, instrument, objects);
    if (!object)
        return;
    const QByteArray& p = message->payload;
    // Byte 2 holds the size and byte 3 the kind; both are set before isDefined is asked, and the
    // items are resized only for a defined object.
    object->kind = byteAt(p, 3);
    object->size = byteAt(p, 2);
    object->clearItems();
    if (object->isDefined())
        object->resize(object->size);
}

void sdi12StoreTablePoint(const commsMessage* message, c_Instrument* instrument,
                          const QList<ConversionObject*>& objects)
{
    if (!replyfield::bytes(message, instrument, CB_LENGTH))
        return;
    if (ConversionObject* object = replyObject(message, instrument, objects)) {
        const QByteArray& p = message->payload;
        // Byte 2 gives the row, and the two floats sit at offsets 4 and 8.
        object->setTablePoint(GetFloatFromBytes(p, 4, 0.0f), GetFloatFromBytes(p, 8, 0.0f), byteAt(p, 2));
    }
}

void sdi12StoreScriptRow(const commsMessage* message, c_Instrument* instrument,
                         const QList<ConversionObject*>& objects)
{
    if (!replyfield::bytes(message, instrument, CC_LENGTH))
        return;
    if (ConversionObject* object = replyObject(message, instrument, objects))
        object->setScriptInstruction(message->payload.mid(4, YRL_INSTRUCTION_BYTES), byteAt(message->payload, 2));
}

void sdi12StoreBusCompletion(const commsMessage* message, c_Instrument* instrument, sdi12Sensor* inquiry)
{
    if (replyfield::bytes(message, instrument, 1))
        inquiry->complete = byteAt(message->payload, 0) == 1 ? 1 : 0;
}

// The first byte gives the result's length (at most the inquiry's 36
// bytes); 0 takes the whole payload.
void sdi12StoreBusResult(const commsMessage* message, c_Instrument* instrument, sdi12Sensor* inquiry)
{
    if (!replyfield::bytes(message, instrument, 1))
        return;
    const QByteArray& p = message->payload;
    const int stated = byteAt(p, 0);
    // Example: a stated length of 10 takes 10 bytes; a stated length above SDI12_BUS_RESULT_LIMIT
    // is capped at it; the check that follows refuses a payload shorter than the length.
    const int length = stated == 0 ? p.size() : qMin(stated, SDI12_BUS_RESULT_LIMIT);
    if (replyfield::bytes(message, instrument, length))
        inquiry->resultBytes = p.left(length);
}

QList<QByteArray> sdi12ReplyCodes()
{
    QList<QByteArray> codes;
    // The hub's only code of its own, ce, is already listed through LOGGER_REPLIES.
    for (const RecordReply& reply : SHARED_REPLIES)
        codes << reply.code;
    for (const RecordReply& reply : LOGGER_REPLIES)
        codes << reply.code;
    // dg, dl and dn are registered apart from the tables, without a record.
    return codes << "dg" << "dl" << "dn";
}

void registerSdi12ReplyParsers(int deviceType, Sdi12ReplyForm_t form, const Sdi12RecordFinder& findRecord)
{
    for (const RecordReply& reply : SHARED_REPLIES)
        registerRecordReply(deviceType, reply, findRecord);
    // The form decides only which CE parser is registered.
    if (form == SDI12_FORM_LOGGER) {
        for (const RecordReply& reply : LOGGER_REPLIES)
            registerRecordReply(deviceType, reply, findRecord);
    } else {
        for (const RecordReply& reply : HUB_REPLIES)
            registerRecordReply(deviceType, reply, findRecord);
    }
    registerReplyParser("dg", deviceType, mSDI12_ProcessDGReply);
    registerReplyParser("dl", deviceType, mYRL_ProcessDLReply);
    registerReplyParser("dn", deviceType, mYRL_ProcessDNReply);
}

void registerSdi12LoggerReplyParsers()
{
    registerSdi12ReplyParsers(DEVICE_TYPE_SDI12_LOGGER, SDI12_FORM_LOGGER, [](c_Instrument* instrument) {
        // The finder may give null, for an instrument whose configuration is not an
        // SDI12LoggerConfiguration, and usable then refuses the reply.
        return instrument->configurationAs<SDI12LoggerConfiguration>();
    });
}
