/*
 * Builds the fixed-width command payloads that the logger and the gauge share, and parses their
 * replies into the instrument's read-back record and channels. Each builder passes through
 * buildRead or buildAcknowledged to mTevCommon_BuildCommand: a read waits for the lowercase of its
 * own code, and a write waits for "aa". Each parser fetches the record with mLogger_ReadBack and
 * checks the payload length with mLogger_HasLength. It then cuts fields at fixed offsets with
 * mLogger_Field and decodes them. Conversion-object replies land in the object and row named by
 * the record's currentObject and currentRow cursor, which this file only reads.
 * registerLoggerFamilyReplyParsers enters each parser under both device types, once.
 */
#include "Instruments/GWN/Comms/loggercommands.h"

#include "Communications/commsmessage.h"
#include "Communications/conversionobject.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Communications/processcommsmessage.h"
#include "Communications/tevcommon.h"
#include "Helper/utility.h"
#include "Instruments/GWN/Comms/loggerfamilyconfiguration.h"

#include <mutex>

namespace {

// Reply code that every write waits for; buildAcknowledged passes it in place of the lowercase
// command code.
const QByteArray ACK = "aa";
// Width of every integer field (indexes, rows, counts, interval, live field); digits(7,
// INDEX_WIDTH) gives "0007".
constexpr int INDEX_WIDTH = 4;
// Width of the delayed start and suspend times in "CP", "cc" and "zc".
constexpr int TIME_WIDTH = 8;
// Layout of a conversion-object header reply: name at 0 for LOGGER_NAME_WIDTH bytes, size at 16
// for 4, unit at 20 for 16, so 16 + 4 + 16 = 36 bytes in all.
constexpr int HEADER_SIZE_OFFSET = 16;
constexpr int HEADER_UNIT_OFFSET = 20;
constexpr int HEADER_LENGTH = 36;
// A value that the instrument could not measure.
const QByteArray INVALID_VALUE = "- -";

// Common path of every builder; only the expected reply code differs between reads and writes.
void build(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, const char* codeText,
           const QByteArray& payloadText, const QByteArray& expectedText)
{
    mTevCommon_BuildCommand(code, payload, expectedReply, QByteArray(codeText), payloadText, expectedText);
}

// A read expects the lowercase of its code, so "CE" waits for "ce", the same key registerAll
// registers its parser under.
void buildRead(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, const char* codeText,
               const QByteArray& payloadText = QByteArray())
{
    build(code, payload, expectedReply, codeText, payloadText, QByteArray(codeText).toLower());
}

// A write expects ACK whatever its code is.
void buildAcknowledged(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, const char* codeText,
                       const QByteArray& payloadText = QByteArray())
{
    build(code, payload, expectedReply, codeText, payloadText, ACK);
}

// D(n): a negative number goes out as its unsigned 32-bit form.
QByteArray digits(qint64 value, int width)
{
    // For example, -1 becomes 4294967295, which needs more than four digits and so goes out whole.
    return GetZeroPaddedString(quint32(value), width).toLatin1();
}

QByteArray real(float value, int decimals)
{
    // Fixed-point text LOGGER_REAL_WIDTH (12) bytes wide with `decimals` places.
    return GetZeroPaddedFloatString(value, LOGGER_REAL_WIDTH, decimals).toLatin1();
}

QByteArray header(const ConversionObject& object)
{
    // Header payload of "CR" and "CL": 16 bytes of name, 4 digits of index and 16 bytes of unit,
    // 36 bytes in all.
    return loggerFixedText(object.name, LOGGER_NAME_WIDTH) + digits(object.conversionIndex, INDEX_WIDTH)
           + loggerFixedText(object.unit, LOGGER_NAME_WIDTH);
}

QByteArray objectAndCount(const ConversionObject& object)
{
    // qMax keeps a negative item count from going out in its unsigned 32-bit form; it is sent as
    // "0000".
    return digits(object.conversionIndex, INDEX_WIDTH) + digits(qMax(0, object.itemCount()), INDEX_WIDTH);
}

// --- parsing ---

QString replyName(const commsMessage* message)
{
    // The first two bytes of the reply code; only log lines use it.
    return QString::fromLatin1(message->code.left(2));
}

// A whole-payload integer reply into one field of the read-back record.
void decimalFields(const commsMessage* message, c_Instrument* instrument,
                   const QList<qint32 LoggerFamilyConfiguration::*>& fields)
{
    // Needs 4 bytes per field. Field i is read at offset 4 * i, in list order, so for "cz" the
    // 12-byte payload fills settling time from 0, average points from 4 and point spacing from 8.
    // A field that is not a number stores 0.
    LoggerFamilyConfiguration* record = mLogger_ReadBack(message, instrument);
    if (!record || !mLogger_HasLength(message, instrument, INDEX_WIDTH * fields.size()))
        return;
    for (int i = 0; i < fields.size(); ++i)
        record->*fields.at(i) = mLogger_DecimalField(mLogger_Field(message, i * INDEX_WIDTH, INDEX_WIDTH));
}

quint32 hexField(const QByteArray& field)
{
    // Surrounding blanks are trimmed before GetUIntFromHexString converts the text.
    return GetUIntFromHexString(QString::fromLatin1(field).trimmed());
}

// The conversion object the transfer cursor points at, or nullptr (logged).
ConversionObject* currentObject(const commsMessage* message, c_Instrument* instrument,
                                LoggerFamilyConfiguration** record)
{
    *record = mLogger_ReadBack(message, instrument);
    // A missing record has already been logged by mLogger_ReadBack. Callers use *record only after
    // a non-null object comes back.
    if (!*record)
        return nullptr;
    ConversionObject* object = (*record)->conversionObjectAt((*record)->currentObject);
    if (!object)
        mLogger_LogRefusal(message, instrument,
                           QString("no conversion object at position %1").arg((*record)->currentObject));
    return object;
}

// Fills the object at the cursor from a 36-byte header reply. An object that the size field marks
// as empty is stored as name "--" with no unit and size 0. Any other object takes the trimmed name
// and unit. modified is reset to 0 in both cases.
void processHeader(const commsMessage* message, c_Instrument* instrument, quint8 kind)
{
    LoggerFamilyConfiguration* record = nullptr;
    ConversionObject* object = currentObject(message, instrument, &record);
    if (!object || !mLogger_HasLength(message, instrument, HEADER_LENGTH))
        return;
    object->kind = kind;
    const int position = record->currentObject;
    // Tables are numbered by their position and scripts by position minus tableCount, so tables
    // come first in the record: with tableCount 3, a script at position 5 gets index 2.
    object->conversionIndex = quint16(kind == CONVERSION_TABLE ? position : position - record->tableCount);
    const int size = mLogger_DecimalOrInvalidField(mLogger_Field(message, HEADER_SIZE_OFFSET, INDEX_WIDTH));
    if (size == LOGGER_EMPTY_OBJECT_SIZE) {
        object->name = QStringLiteral("--");
        object->unit.clear();
        object->size = 0;
    } else {
        object->name = QString::fromUtf8(mLogger_Field(message, 0, LOGGER_NAME_WIDTH)).trimmed();
        object->unit = QString::fromUtf8(mLogger_Field(message, HEADER_UNIT_OFFSET, LOGGER_NAME_WIDTH)).trimmed();
        object->size = quint8(size);
    }
    object->modified = 0;
}

template <int Channel>
void valueAndUnitReply(const commsMessage* message, c_Instrument* instrument)
{
    // A reply shorter than 12 + 16 = 28 bytes is only logged. It is still parsed, and the fields
    // it lacks come out empty.
    mLogger_NoteShortLiveReply(message, instrument, LOGGER_REAL_WIDTH + LOGGER_NAME_WIDTH);
    mInstrument_ProcessChannelValueAndUnit(message->payload, Channel, instrument);
}

void registerAll()
{
    // Reply code to parser. "rl" through "ru" map in order to channels 0 through 9.
    const QList<QPair<const char*, ReplyParser>> parsers = {
        {"cz", mGWN_ProcessCZReply},
        {"c1", mGWN_ProcessC1Reply},
        {"ob", mGWN_ProcessOBReply},
        {"si", mGWN_ProcessSIReply},
        {"sz", mGWN_ProcessSZReply},
        {"zc", mGWN_ProcessZCReply},
        {"ce", mGWN_ProcessCEReply},
        {"cf", mGWN_ProcessCFReply},
        {"ch", mGWN_ProcessCHReply},
        {"ci", mGWN_ProcessCIReply},
        {"tl", mInstrument_ProcessTLReply},
        {"rl", mInstrument_ProcessChannel0ValueAndUnitReply},
        {"rm", mInstrument_ProcessChannel1ValueAndUnitReply},
        {"rn", mInstrument_ProcessChannel2ValueAndUnitReply},
        {"ro", mInstrument_ProcessChannel3ValueAndUnitReply},
        {"rp", mInstrument_ProcessChannel4ValueAndUnitReply},
        {"rq", mInstrument_ProcessChannel5ValueAndUnitReply},
        {"rr", mInstrument_ProcessChannel6ValueAndUnitReply},
        {"rs", mInstrument_ProcessChannel7ValueAndUnitReply},
        {"rt", mInstrument_ProcessChannel8ValueAndUnitReply},
        {"ru", mInstrument_ProcessChannel9ValueAndUnitReply}};
    // The same parser serves both device types.
    for (const auto& parser : parsers) {
        registerReplyParser(parser.first, DEVICE_TYPE_GWN, parser.second);
        registerReplyParser(parser.first, DEVICE_TYPE_ZOLT, parser.second);
    }
}

} // namespace

QByteArray loggerFixedText(const QString& text, int width)
{
    // GetUtf8BytesCutToWidth does the cutting, and leftJustified only pads, so the result is
    // `width` bytes when the cut text fits.
    return GetUtf8BytesCutToWidth(text, width).leftJustified(width, ' ');
}

// --- builders ---

void mInstrument_BuildCZCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply)
{
    buildRead(code, payload, expectedReply, "CZ");
}

void mInstrument_BuildC1Command(LoggerOut code, LoggerOut payload, LoggerOut expectedReply)
{
    buildRead(code, payload, expectedReply, "C1");
}

void mInstrument_BuildOBCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply)
{
    buildRead(code, payload, expectedReply, "OB");
}

// Payload is the index alone, for example "0003" for table 3.
void mInstrument_BuildCECommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, int index)
{
    buildRead(code, payload, expectedReply, "CE", digits(index, INDEX_WIDTH));
}

// Index then row, for example table 2, row 10 gives "00020010".
void mInstrument_BuildCFCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, int index, int row)
{
    buildRead(code, payload, expectedReply, "CF", digits(index, INDEX_WIDTH) + digits(row, INDEX_WIDTH));
}

void mInstrument_BuildCHCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, int index)
{
    buildRead(code, payload, expectedReply, "CH", digits(index, INDEX_WIDTH));
}

void mInstrument_BuildCICommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, int index, int row)
{
    buildRead(code, payload, expectedReply, "CI", digits(index, INDEX_WIDTH) + digits(row, INDEX_WIDTH));
}

void mInstrument_BuildCGCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, int channel)
{
    buildRead(code, payload, expectedReply, "CG", digits(channel, INDEX_WIDTH));
}

void mInstrument_BuildTLCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, int channel)
{
    // Payload is "UR" and a two-digit channel, so channel 3 gives "UR03". The TL parser reads the
    // channel from two digits at offset 2 of its reply.
    buildRead(code, payload, expectedReply, "TL", "UR" + digits(channel, 2));
}

void mInstrument_BuildRZCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, int index)
{
    buildRead(code, payload, expectedReply, "RZ", digits(index, INDEX_WIDTH));
}

void mInstrument_BuildCVCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply,
                                const c_Instrument& instrument, int channel)
{
    // A channel missing from deviceChannels sends conversion 0.
    const InstrumentChannel* working = instrument.deviceChannels.value(channel, nullptr);
    const quint16 conversion = working ? working->conversionIndex : quint16(0);
    buildAcknowledged(code, payload, expectedReply, "CV", digits(channel, INDEX_WIDTH) + digits(conversion, INDEX_WIDTH));
}

void mInstrument_BuildCRCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply,
                                const ConversionObject& table)
{
    buildAcknowledged(code, payload, expectedReply, "CR", header(table));
}

void mInstrument_BuildCSCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply,
                                const ConversionObject& table, int row)
{
    // A row past the table sends a default TablePoint. The payload is input (12), output (12),
    // index (4) and row (4), 32 bytes.
    const TablePoint* point = table.tablePointAt(row);
    const TablePoint value = point ? *point : TablePoint();
    buildAcknowledged(code, payload, expectedReply, "CS",
                      real(value.input, LOGGER_POINT_DECIMALS) + real(value.output, LOGGER_POINT_DECIMALS)
                          + digits(table.conversionIndex, INDEX_WIDTH) + digits(row, INDEX_WIDTH));
}

void mInstrument_BuildCTCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply,
                                const ConversionObject& table)
{
    buildAcknowledged(code, payload, expectedReply, "CT", objectAndCount(table));
}

void mInstrument_BuildCWCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply,
                                const ConversionObject& table)
{
    buildAcknowledged(code, payload, expectedReply, "CW", digits(table.conversionIndex, INDEX_WIDTH));
}

void mInstrument_BuildCUCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply)
{
    buildAcknowledged(code, payload, expectedReply, "CU");
}

void mInstrument_BuildCLCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply,
                                const ConversionObject& script)
{
    buildAcknowledged(code, payload, expectedReply, "CL", header(script));
}

void mInstrument_BuildCMCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply,
                                const ConversionObject& script, int row)
{
    const QByteArray* instruction = script.scriptInstructionAt(row);
    QByteArray bytes = instruction ? *instruction : QByteArray();
    // Padding with NUL or truncating to exactly SCRIPT_INSTRUCTION_SIZE keeps the index and row
    // that follow at a fixed offset.
    bytes = bytes.leftJustified(SCRIPT_INSTRUCTION_SIZE, '\0', true);
    buildAcknowledged(code, payload, expectedReply, "CM",
                      bytes + digits(script.conversionIndex, INDEX_WIDTH) + digits(row, INDEX_WIDTH));
}

void mInstrument_BuildCNCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply,
                                const ConversionObject& script)
{
    buildAcknowledged(code, payload, expectedReply, "CN", objectAndCount(script));
}

void mInstrument_BuildCKCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply,
                                const ConversionObject& script)
{
    buildAcknowledged(code, payload, expectedReply, "CK", digits(script.conversionIndex, INDEX_WIDTH));
}

void mInstrument_BuildCOCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply)
{
    buildAcknowledged(code, payload, expectedReply, "CO");
}

void mLogger_BuildCPCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, qint32 interval,
                            qint32 live, const c_Instrument& instrument)
{
    // 4 + 4 + 8 + 8 + 8 = 32 bytes, the same layout mLogger_ProcessModeReply reads from a long
    // "cc" reply.
    buildAcknowledged(code, payload, expectedReply, "CP",
                      digits(interval, INDEX_WIDTH) + digits(live, INDEX_WIDTH)
                          + digits(instrument.delayedStartTime, TIME_WIDTH)
                          + digits(instrument.suspendStartTime, TIME_WIDTH)
                          + digits(instrument.suspendStopTime, TIME_WIDTH));
}

void mGWN_BuildCYCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply,
                         const LoggerFamilyConfiguration& edited)
{
    buildAcknowledged(code, payload, expectedReply, "CY",
                      digits(edited.settlingTime, INDEX_WIDTH) + digits(edited.averagePoints, INDEX_WIDTH)
                          + digits(edited.pointSpacing, INDEX_WIDTH));
}

void mGWN_BuildC0Command(LoggerOut code, LoggerOut payload, LoggerOut expectedReply,
                         const LoggerFamilyConfiguration& edited)
{
    // The C1 parser reads this back as true only for the value 1.
    buildAcknowledged(code, payload, expectedReply, "C0", edited.negativeBuffering ? "0001" : "0000");
}

void mGWN_BuildSJCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply,
                         const LoggerFamilyConfiguration& edited)
{
    // Lowercase hex digits padded on the left to four, so 26 goes out as "001a". A wider value
    // goes out whole.
    buildAcknowledged(code, payload, expectedReply, "SJ",
                      QByteArray::number(edited.sdLoggingOptions, 16).rightJustified(INDEX_WIDTH, '0'));
}

// --- parsing helpers ---

void mLogger_LogRefusal(const commsMessage* message, c_Instrument* instrument, const QString& why)
{
    // Every refusal in this file goes through this one message form.
    instrument->communicationsLog()->addMessage(QString("Reply (%1) refused: %2").arg(replyName(message), why));
}

LoggerFamilyConfiguration* mLogger_ReadBack(const commsMessage* message, c_Instrument* instrument)
{
    // A missing record is logged here, so callers only return.
    auto* record = instrument->configurationAs<LoggerFamilyConfiguration>();
    if (!record)
        mLogger_LogRefusal(message, instrument, "no logger or gauge configuration");
    return record;
}

bool mLogger_HasLength(const commsMessage* message, c_Instrument* instrument, int length)
{
    // A longer payload passes, and its extra bytes are ignored.
    if (message->payload.size() >= length)
        return true;
    mLogger_LogRefusal(message, instrument,
                       QString("%1 bytes, at least %2 expected").arg(message->payload.size()).arg(length));
    return false;
}

QByteArray mLogger_Field(const commsMessage* message, int offset, int length)
{
    // QByteArray::mid gives fewer bytes past the end, which is why parsers check mLogger_HasLength
    // first.
    return message->payload.mid(offset, length);
}

QByteArray mLogger_WholeField(const QByteArray& payload, int offset, int length)
{
    // A field only partly present reads as empty, not cut. With a 20-byte payload, the value at
    // 0..12 is whole but the unit at 12..28 comes back empty.
    return payload.size() >= offset + length ? payload.mid(offset, length) : QByteArray();
}

void mLogger_NoteShortLiveReply(const commsMessage* message, c_Instrument* instrument, int length)
{
    // Only logs; the caller goes on to parse the reply.
    if (message->payload.size() >= length)
        return;
    instrument->communicationsLog()->addMessage(
        QString("Reply (%1) short: %2 bytes, %3 expected; the values it lacks read as not valid")
            .arg(replyName(message))
            .arg(message->payload.size())
            .arg(length));
}

int mLogger_DecimalField(const QByteArray& field)
{
    bool ok = false;
    // Trimming lets blank-padded numbers parse, so " 42 " gives 42. Text that is not a number
    // gives 0.
    const int value = field.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

int mLogger_DecimalOrInvalidField(const QByteArray& field)
{
    return GetIntFromByteArray(field);
}

bool mLogger_ProcessModeReply(const commsMessage* message, c_Instrument* instrument, qint32* liveField)
{
    // 8 bytes for interval and live field; 8 + 3 * 8 = 32 bytes when the times are present.
    constexpr int shortLength = 2 * INDEX_WIDTH;
    constexpr int longLength = shortLength + 3 * TIME_WIDTH;
    LoggerFamilyConfiguration* record = mLogger_ReadBack(message, instrument);
    if (!record || !mLogger_HasLength(message, instrument, shortLength))
        return false;
    record->measurementInterval = mLogger_DecimalField(mLogger_Field(message, 0, INDEX_WIDTH));
    if (liveField)
        *liveField = mLogger_DecimalField(mLogger_Field(message, INDEX_WIDTH, INDEX_WIDTH));
    // An 8-byte reply is the short form: no times are read, and it counts as success.
    if (message->payload.size() <= shortLength)
        return true;
    // From 9 to 31 bytes, mLogger_HasLength logs the reply, but the interval and live field are
    // already stored, so the result is still true and the times stay unchanged.
    if (!mLogger_HasLength(message, instrument, longLength))
        return true;
    instrument->delayedStartTime = mLogger_DecimalField(mLogger_Field(message, shortLength, TIME_WIDTH));
    instrument->suspendStartTime = mLogger_DecimalField(mLogger_Field(message, shortLength + TIME_WIDTH, TIME_WIDTH));
    instrument->suspendStopTime =
        mLogger_DecimalField(mLogger_Field(message, shortLength + 2 * TIME_WIDTH, TIME_WIDTH));
    return true;
}

// --- parsers ---

void mGWN_ProcessCZReply(const commsMessage* message, c_Instrument* instrument)
{
    decimalFields(message, instrument,
                  {&LoggerFamilyConfiguration::settlingTime, &LoggerFamilyConfiguration::averagePoints,
                   &LoggerFamilyConfiguration::pointSpacing});
}

void mGWN_ProcessC1Reply(const commsMessage* message, c_Instrument* instrument)
{
    LoggerFamilyConfiguration* record = mLogger_ReadBack(message, instrument);
    if (record && mLogger_HasLength(message, instrument, INDEX_WIDTH))
        record->negativeBuffering = mLogger_DecimalField(mLogger_Field(message, 0, INDEX_WIDTH)) == 1;
}

void mGWN_ProcessOBReply(const commsMessage* message, c_Instrument* instrument)
{
    LoggerFamilyConfiguration* record = mLogger_ReadBack(message, instrument);
    if (record && mLogger_HasLength(message, instrument, INDEX_WIDTH))
        record->boardCapabilities = hexField(mLogger_Field(message, 0, INDEX_WIDTH));
}

void mGWN_ProcessSIReply(const commsMessage* message, c_Instrument* instrument)
{
    LoggerFamilyConfiguration* record = mLogger_ReadBack(message, instrument);
    if (record && mLogger_HasLength(message, instrument, 1))
        record->sdLoggingOptions = hexField(message->payload);
}

void mGWN_ProcessSZReply(const commsMessage* message, c_Instrument* instrument)
{
    LoggerFamilyConfiguration* record = mLogger_ReadBack(message, instrument);
    // Four raw bytes, not text, are decoded by GetIntFromBytes.
    if (record && mLogger_HasLength(message, instrument, 4))
        record->statusFlags = quint32(GetIntFromBytes(message->payload.constData(), false));
}

void mGWN_ProcessZCReply(const commsMessage* message, c_Instrument* instrument)
{
    // Next measurement is at 0..8 and the suspend time at 12..20, so the 4 bytes between are not
    // read and 20 bytes are required.
    constexpr int suspendOffset = 12;
    LoggerFamilyConfiguration* record = mLogger_ReadBack(message, instrument);
    if (!record || !mLogger_HasLength(message, instrument, suspendOffset + TIME_WIDTH))
        return;
    record->nextMeasurementIn = mLogger_DecimalOrInvalidField(mLogger_Field(message, 0, TIME_WIDTH));
    record->suspendedUntil = mLogger_DecimalOrInvalidField(mLogger_Field(message, suspendOffset, TIME_WIDTH));
}

void mGWN_ProcessCEReply(const commsMessage* message, c_Instrument* instrument)
{
    processHeader(message, instrument, CONVERSION_TABLE);
}

void mGWN_ProcessCHReply(const commsMessage* message, c_Instrument* instrument)
{
    processHeader(message, instrument, CONVERSION_SCRIPT);
}

// A row repeated after a lost acknowledgement is not added twice.
void mGWN_ProcessCFReply(const commsMessage* message, c_Instrument* instrument)
{
    LoggerFamilyConfiguration* record = nullptr;
    ConversionObject* object = currentObject(message, instrument, &record);
    if (!object || !mLogger_HasLength(message, instrument, 2 * LOGGER_REAL_WIDTH))
        return;
    if (object->itemCount() >= int(record->currentRow) + 1)
        return;
    object->addTablePoint(GetFloatFromByteArray(mLogger_Field(message, 0, LOGGER_REAL_WIDTH)),
                          GetFloatFromByteArray(mLogger_Field(message, LOGGER_REAL_WIDTH, LOGGER_REAL_WIDTH)));
}

void mGWN_ProcessCIReply(const commsMessage* message, c_Instrument* instrument)
{
    LoggerFamilyConfiguration* record = nullptr;
    ConversionObject* object = currentObject(message, instrument, &record);
    if (!object || !mLogger_HasLength(message, instrument, SCRIPT_INSTRUCTION_SIZE))
        return;
    // The same rule as CF, for script instructions of SCRIPT_INSTRUCTION_SIZE bytes.
    if (object->itemCount() >= int(record->currentRow) + 1)
        return;
    object->addScriptInstruction(mLogger_Field(message, 0, SCRIPT_INSTRUCTION_SIZE));
}

void mInstrument_ProcessTLReply(const commsMessage* message, c_Instrument* instrument)
{
    constexpr int channelOffset = 2;
    constexpr int interceptOffset = 4;
    constexpr int slopeOffset = interceptOffset + LOGGER_REAL_WIDTH;
    // Needs 4 + 12 + 12 = 28 bytes. The channel is at 2..4, the intercept at 4..16 and the slope
    // at 16..28; bytes 0..1 are not read.
    if (!mLogger_HasLength(message, instrument, slopeOffset + LOGGER_REAL_WIDTH))
        return;
    const int channel = mLogger_DecimalOrInvalidField(mLogger_Field(message, channelOffset, 2));
    // A channel that is not a number reads as 2147483647 and is refused by the upper bounds.
    if (channel < 0 || channel >= LOGGER_MEASUREMENT_CHANNELS || channel >= instrument->channels.size()) {
        mLogger_LogRefusal(message, instrument, QString("no calibration channel %1").arg(channel));
        return;
    }
    InstrumentChannel* target = instrument->channels.at(channel);
    const float intercept = GetFloatFromByteArray(mLogger_Field(message, interceptOffset, LOGGER_REAL_WIDTH));
    const float slope = GetFloatFromByteArray(mLogger_Field(message, slopeOffset, LOGGER_REAL_WIDTH));
    // Only an exact slope of 1 with intercept 0 counts as no user calibration. The neutral pair is
    // then stored.
    const bool identity = slope == 1.0f && intercept == 0.0f;
    target->userCalExists = !identity;
    target->userCalSlope = identity ? 1.0f : slope;
    target->userCalIntercept = identity ? 0.0f : intercept;
}

void mInstrument_ProcessChannelValueAndUnit(const QByteArray& payload, int channel, c_Instrument* instrument)
{
    // A channel the instrument lacks is ignored without a log entry.
    if (channel < 0 || channel >= instrument->channels.size())
        return;
    InstrumentChannel* target = instrument->channels.at(channel);
    // The unit is set before the value is checked, so it updates even when the value is not valid.
    // It is empty when the reply is too short for it.
    target->unit = QString::fromUtf8(mLogger_WholeField(payload, LOGGER_REAL_WIDTH, LOGGER_NAME_WIDTH));
    const QByteArray value = mLogger_WholeField(payload, 0, LOGGER_REAL_WIDTH);
    // A value field missing from a short reply becomes NaN and is marked not valid.
    if (value.isEmpty()) {
        target->latestValue = GetNaN();
        target->latestValueValid = false;
        return;
    }
    // The marker keeps the previous latestValue but marks it not valid.
    if (value.contains(INVALID_VALUE)) {
        target->latestValueValid = false;
        return;
    }
    bool ok = false;
    target->latestValue = float(QString::fromLatin1(value).trimmed().toDouble(&ok));
    target->latestValueValid = ok;
}

// Each wrapper fixes its channel at compile time, so registerAll can pass a plain function per
// reply code.
void mInstrument_ProcessChannel0ValueAndUnitReply(const commsMessage* m, c_Instrument* i) { valueAndUnitReply<0>(m, i); }
void mInstrument_ProcessChannel1ValueAndUnitReply(const commsMessage* m, c_Instrument* i) { valueAndUnitReply<1>(m, i); }
void mInstrument_ProcessChannel2ValueAndUnitReply(const commsMessage* m, c_Instrument* i) { valueAndUnitReply<2>(m, i); }
void mInstrument_ProcessChannel3ValueAndUnitReply(const commsMessage* m, c_Instrument* i) { valueAndUnitReply<3>(m, i); }
void mInstrument_ProcessChannel4ValueAndUnitReply(const commsMessage* m, c_Instrument* i) { valueAndUnitReply<4>(m, i); }
void mInstrument_ProcessChannel5ValueAndUnitReply(const commsMessage* m, c_Instrument* i) { valueAndUnitReply<5>(m, i); }
void mInstrument_ProcessChannel6ValueAndUnitReply(const commsMessage* m, c_Instrument* i) { valueAndUnitReply<6>(m, i); }
void mInstrument_ProcessChannel7ValueAndUnitReply(const commsMessage* m, c_Instrument* i) { valueAndUnitReply<7>(m, i); }
void mInstrument_ProcessChannel8ValueAndUnitReply(const commsMessage* m, c_Instrument* i) { valueAndUnitReply<8>(m, i); }
void mInstrument_ProcessChannel9ValueAndUnitReply(const commsMessage* m, c_Instrument* i) { valueAndUnitReply<9>(m, i); }

QList<QByteArray> loggerFamilyReplyCodes()
{
    // 16 codes are listed here, and the loop adds "rb" through "ru", 20 more, for 36 codes. That
    // is more than registerAll registers parsers for.
    QList<QByteArray> codes = {"cc", "ca", "cz", "c1", "ob", "si", "sz", "zc", "ce", "cf",
                               "ch", "ci", "cg", "tl", "rz", "tr"};
    for (char second = 'b'; second <= 'u'; ++second)
        codes << QByteArray(1, 'r') + second;
    return codes;
}

void registerLoggerFamilyReplyParsers()
{
    // call_once runs registerAll a single time even when several threads call at once; later calls
    // return at once.
    static std::once_flag registered;
    std::call_once(registered, registerAll);
}
