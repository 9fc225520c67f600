/*
 * Builds the psychrometer's outgoing commands and parses its replies. Each builder sends a
 * two-letter code, a fixed-width text payload taken from the edited or read-back TZPConfiguration,
 * and the reply code it expects through mTevCommon_BuildCommand. Reads expect their own code in
 * lower case; writes expect the acknowledgement. Each parser looks up the instrument's read-back
 * record, has the replyfield helpers check the reply's length, and writes only the fields that
 * convert. TZP_REPLIES pairs each reply code with its parser; registerTzpReplyParsers enters that
 * table once, and tzpReplyCodes lists the same codes.
 */
#include "Instruments/TZP/Comms/tzpcommands.h"

#include "Communications/commsmessage.h"
#include "Communications/instrument.h"
#include "Communications/instrumentcommands.h"
#include "Communications/processcommsmessage.h"
#include "Communications/tevcommon.h"
#include "Helper/utility.h"
#include "Instruments/TZP/Comms/tzpconfiguration.h"

#include <mutex>

namespace {

// The reply code every acknowledged write expects, in place of an echo of its own code.
const QByteArray ACK = "aa";
// Width of each of the two suspend fields at the end of CZ, which the builder always fills with
// zeros: 16 characters in all.
constexpr int SUSPEND_FIELD_WIDTH = 8;

// Common path of every builder: the builders differ only in code, payload and expected reply, and
// all of them end up here.
void build(TzpOut code, TzpOut payload, TzpOut expectedReply, const char* codeText, const QByteArray& payloadText,
           const QByteArray& expectedText)
{
    mTevCommon_BuildCommand(code, payload, expectedReply, QByteArray(codeText), payloadText, expectedText);
}

// A read has no payload and expects its own code in lower case, so BF expects "bf". Each code
// built this way has its lower-case form in TZP_REPLIES.
void buildRead(TzpOut code, TzpOut payload, TzpOut expectedReply, const char* codeText)
{
    build(code, payload, expectedReply, codeText, QByteArray(), QByteArray(codeText).toLower());
}

// A write: an optional payload, and ACK as the expected reply.
void buildAcknowledged(TzpOut code, TzpOut payload, TzpOut expectedReply, const char* codeText,
                       const QByteArray& payloadText = QByteArray())
{
    build(code, payload, expectedReply, codeText, payloadText, ACK);
}

// A negative value is clamped to 0 before the unsigned conversion, so -5 is sent as 0 padded to
// the width rather than as a wrapped unsigned value.
QByteArray digits(qint32 value, int width)
{
    return GetZeroPaddedString(quint32(qMax(0, value)), width).toLatin1();
}

// Called with 12 and 3. CJ sends two of these, which mTZP_ProcessCIReply reads back as two
// 12-character slices.
QByteArray real(float value)
{
    return GetZeroPaddedFloatString(value, 12, 3).toLatin1();
}

// A text left-justified with blanks to the width; a longer text goes whole.
QByteArray paddedText(const QString& text, int width)
{
    // The text is encoded as UTF-8, so a non-ASCII character takes more than one byte and the byte
    // count can exceed the width.
    return text.leftJustified(width, QLatin1Char(' ')).toUtf8();
}

QByteArray timeOfDay(const QTime& time)
{
    // Hours then minutes, so 07:30 becomes "0730", the same format timeField parses. An invalid
    // QTime gives an empty string.
    return time.toString("hhmm").toLatin1();
}

// --- parsing ---

// The read-back record, or nullptr (logged) when the instrument has none.
TZPConfiguration* readBack(const commsMessage* message, c_Instrument* instrument)
{
    auto* record = instrument->configurationAs<TZPConfiguration>();
    if (!record)
        replyfield::refuse(message, instrument, "no psychrometer configuration");
    return record;
}

// The record keeps its reals in single precision.
bool realField(const commsMessage* message, c_Instrument* instrument, const QString& field, float* value)
{
    // Parsed as a double by the shared helper and then narrowed. The target keeps its old value
    // when the helper refuses the field.
    double read = 0.0;
    if (!replyfield::real(message, instrument, field, &read))
        return false;
    *value = float(read);
    return true;
}

bool timeField(const commsMessage* message, c_Instrument* instrument, const QString& field, QTime* value)
{
    // A short slice or an impossible time such as "2500" fails isValid and is refused. The target
    // is written only on success.
    const QTime read = QTime::fromString(field, "hhmm");
    if (read.isValid())
        *value = read;
    else
        replyfield::refuse(message, instrument, QString("\"%1\" is not a time of day").arg(field));
    return read.isValid();
}

// A whole-text integer reply into one field of the read-back record.
void wholeInteger(const commsMessage* message, c_Instrument* instrument, qint32 TZPConfiguration::*field)
{
    // Asks replyfield::text for a length of 1, then parses the whole text it returns rather than a
    // slice.
    TZPConfiguration* record = readBack(message, instrument);
    QString text;
    if (record && replyfield::text(message, instrument, 1, &text))
        replyfield::integer(message, instrument, text, &(record->*field));
}

void wholeReal(const commsMessage* message, c_Instrument* instrument, float TZPConfiguration::*field)
{
    TZPConfiguration* record = readBack(message, instrument);
    QString text;
    if (record && replyfield::text(message, instrument, 1, &text))
        realField(message, instrument, text, &(record->*field));
}

void wholeText(const commsMessage* message, c_Instrument* instrument, QString TZPConfiguration::*field, bool trim)
{
    // No length check, so an empty reply stores an empty string. The caller chooses trimming: CG
    // and CH trim, while SB and SI keep their blanks.
    if (TZPConfiguration* record = readBack(message, instrument)) {
        const QString text = mInstrument_ReplyText(message);
        record->*field = trim ? text.trimmed() : text;
    }
}

// The match is exact and case-sensitive; callers pass the word already trimmed. An unknown word
// gives 0, the UNKNOWN value of both status enums.
int statusFromWord(const QString& word, const QList<QPair<const char*, int>>& table)
{
    for (const auto& entry : table) {
        if (word == QLatin1String(entry.first))
            return entry.second;
    }
    return 0;
}

// One dispatch entry: a lower-case reply code and the parser that handles it.
struct TzpReply
{
    const char* code;
    void (*parser)(const commsMessage*, c_Instrument*);
};

// The live-value reads map to the shared live-channel parsers by channel number, 0 to 11. "cr" is
// the odd one out: it feeds channel 4 (TZP_CHANNEL_CORRECTION_FACTOR). A code added here is also
// listed by tzpReplyCodes.
const TzpReply TZP_REPLIES[] = {
    {"cc", mTZP_ProcessCCReply}, {"cg", mTZP_ProcessCGReply}, {"ch", mTZP_ProcessCHReply},
    {"ci", mTZP_ProcessCIReply}, {"cp", mTZP_ProcessCPReply}, {"cq", mTZP_ProcessCQReply},
    {"cu", mTZP_ProcessCUReply}, {"cv", mTZP_ProcessCVReply}, {"cw", mTZP_ProcessCWReply},
    {"sa", mTZP_ProcessSAReply}, {"sb", mTZP_ProcessSBReply}, {"si", mTZP_ProcessSIReply},
    {"sk", mTZP_ProcessSKReply}, {"sm", mTZP_ProcessSMReply}, {"so", mTZP_ProcessSOReply},
    {"sp", mTZP_ProcessSPReply}, {"sz", mTZP_ProcessSZReply}, {"zc", mTZP_ProcessZCReply},
    {"bf", mInstrument_ProcessLiveChannel0Reply}, {"bh", mInstrument_ProcessLiveChannel1Reply},
    {"bk", mInstrument_ProcessLiveChannel2Reply}, {"bl", mInstrument_ProcessLiveChannel3Reply},
    {"cr", mInstrument_ProcessLiveChannel4Reply}, {"bn", mInstrument_ProcessLiveChannel5Reply},
    {"bo", mInstrument_ProcessLiveChannel6Reply}, {"bp", mInstrument_ProcessLiveChannel7Reply},
    {"bq", mInstrument_ProcessLiveChannel8Reply}, {"br", mInstrument_ProcessLiveChannel9Reply},
    {"bs", mInstrument_ProcessLiveChannel10Reply}, {"bt", mInstrument_ProcessLiveChannel11Reply}};

// Registers each table entry for DEVICE_TYPE_TZP. It is reached only through the once_flag in
// registerTzpReplyParsers.
void registerAll()
{
    for (const TzpReply& reply : TZP_REPLIES)
        registerReplyParser(reply.code, DEVICE_TYPE_TZP, reply.parser);
}

} // namespace

// --- builders ---

void mTZP_BuildAMCommand(TzpOut c, TzpOut p, TzpOut e) { buildAcknowledged(c, p, e, "AM"); }
void mTZP_BuildBFCommand(TzpOut c, TzpOut p, TzpOut e) { buildRead(c, p, e, "BF"); }
void mTZP_BuildBHCommand(TzpOut c, TzpOut p, TzpOut e) { buildRead(c, p, e, "BH"); }
void mTZP_BuildBKCommand(TzpOut c, TzpOut p, TzpOut e) { buildRead(c, p, e, "BK"); }
void mTZP_BuildBLCommand(TzpOut c, TzpOut p, TzpOut e) { buildRead(c, p, e, "BL"); }
void mTZP_BuildBNCommand(TzpOut c, TzpOut p, TzpOut e) { buildRead(c, p, e, "BN"); }
void mTZP_BuildBOCommand(TzpOut c, TzpOut p, TzpOut e) { buildRead(c, p, e, "BO"); }
void mTZP_BuildBPCommand(TzpOut c, TzpOut p, TzpOut e) { buildRead(c, p, e, "BP"); }
void mTZP_BuildBQCommand(TzpOut c, TzpOut p, TzpOut e) { buildRead(c, p, e, "BQ"); }
void mTZP_BuildBRCommand(TzpOut c, TzpOut p, TzpOut e) { buildRead(c, p, e, "BR"); }
void mTZP_BuildBSCommand(TzpOut c, TzpOut p, TzpOut e) { buildRead(c, p, e, "BS"); }
void mTZP_BuildBTCommand(TzpOut c, TzpOut p, TzpOut e) { buildRead(c, p, e, "BT"); }

// The payload is a 4-digit index followed by the row padded to TZP_HISTORY_ROW_WIDTH, so index 3
// gives "0003" plus 24 characters. A negative index is treated like one past the end: CD is still
// built, with an empty payload.
void mTZP_BuildCDCommand(TzpOut c, TzpOut p, TzpOut e, const TZPConfiguration& edited, int index)
{
    QByteArray payload;
    if (index >= 0 && index < edited.historyRows.size())
        payload = digits(index, 4) + paddedText(edited.historyRows.at(index), TZP_HISTORY_ROW_WIDTH);
    buildAcknowledged(c, p, e, "CD", payload);
}

// Sent without a payload and answered by "cw", so its result lands in fileWriteStatus through
// mTZP_ProcessCWReply rather than arriving as ACK.
void mTZP_BuildCECommand(TzpOut c, TzpOut p, TzpOut e) { build(c, p, e, "CE", QByteArray(), "cw"); }

void mTZP_BuildCFCommand(TzpOut c, TzpOut p, TzpOut e, const TZPConfiguration& edited)
{
    buildAcknowledged(c, p, e, "CF", paddedText(edited.calibrationComment, TZP_COMMENT_WIDTH));
}

void mTZP_BuildCJCommand(TzpOut c, TzpOut p, TzpOut e, const TZPConfiguration& edited)
{
    // C1 then C2, in the order mTZP_ProcessCIReply reads them.
    buildAcknowledged(c, p, e, "CJ", real(edited.temperatureCorrectionC1) + real(edited.temperatureCorrectionC2));
}

void mTZP_BuildCMCommand(TzpOut c, TzpOut p, TzpOut e, const TZPConfiguration& edited)
{
    buildAcknowledged(c, p, e, "CM", real(edited.intercept));
}

void mTZP_BuildCNCommand(TzpOut c, TzpOut p, TzpOut e, const TZPConfiguration& edited)
{
    buildAcknowledged(c, p, e, "CN", real(edited.slope));
}

void mTZP_BuildCPCommand(TzpOut c, TzpOut p, TzpOut e) { buildRead(c, p, e, "CP"); }
void mTZP_BuildCQCommand(TzpOut c, TzpOut p, TzpOut e) { buildRead(c, p, e, "CQ"); }
void mTZP_BuildCRCommand(TzpOut c, TzpOut p, TzpOut e) { buildRead(c, p, e, "CR"); }

void mTZP_BuildCSCommand(TzpOut c, TzpOut p, TzpOut e, const TZPConfiguration& edited)
{
    // waitingTime in a 12-digit field; CU reads it back as the whole reply text.
    buildAcknowledged(c, p, e, "CS", digits(edited.waitingTime, 12));
}

void mTZP_BuildCTCommand(TzpOut c, TzpOut p, TzpOut e, const TZPConfiguration& edited)
{
    // coolingTime in a 12-digit field; CV reads it back as the whole reply text.
    buildAcknowledged(c, p, e, "CT", digits(edited.coolingTime, 12));
}

void mTZP_BuildCUCommand(TzpOut c, TzpOut p, TzpOut e) { buildRead(c, p, e, "CU"); }
void mTZP_BuildCVCommand(TzpOut c, TzpOut p, TzpOut e) { buildRead(c, p, e, "CV"); }
void mTZP_BuildCWCommand(TzpOut c, TzpOut p, TzpOut e) { buildRead(c, p, e, "CW"); }

void mTZP_BuildCZCommand(TzpOut c, TzpOut p, TzpOut e, const TZPConfiguration& edited, qint32 delayedStart)
{
    // The payload is 32 characters: interval (4), live logging interval (4), delayed start (8),
    // then 16 zeros. These are the offsets mTZP_ProcessCCReply slices. For example, interval 15,
    // live logging 5 and delayed start 0 give "0015", "0005", "00000000" and 16 zeros.
    const QByteArray zeros(SUSPEND_FIELD_WIDTH, '0');
    buildAcknowledged(c, p, e, "CZ",
                      digits(edited.measurementInterval, 4) + digits(edited.liveLoggingInterval, 4)
                          + digits(delayedStart, 8) + zeros + zeros);
}

// The first two CZ fields only: interval 0250 (TZP_LIVE_MODE) and live logging interval 0000.
void mTZP_BuildCZLiveCommand(TzpOut c, TzpOut p, TzpOut e) { buildAcknowledged(c, p, e, "CZ", "02500000"); }
// The same two fields, all zeros: an interval of 0 is TZP_MANUAL_MODE.
void mTZP_BuildCZManualCommand(TzpOut c, TzpOut p, TzpOut e) { buildAcknowledged(c, p, e, "CZ", "00000000"); }
void mTZP_BuildEDCommand(TzpOut c, TzpOut p, TzpOut e) { buildAcknowledged(c, p, e, "ED"); }
void mTZP_BuildEECommand(TzpOut c, TzpOut p, TzpOut e) { buildAcknowledged(c, p, e, "EE"); }

void mTZP_BuildSACommand(TzpOut c, TzpOut p, TzpOut e, const TZPConfiguration& edited)
{
    // Answered by "sa" with a status word, not ACK. SB reads the padded serial back untrimmed.
    build(c, p, e, "SA", paddedText(edited.headSerialNumber, TZP_HEAD_SERIAL_WIDTH), "sa");
}

void mTZP_BuildSBCommand(TzpOut c, TzpOut p, TzpOut e) { buildRead(c, p, e, "SB"); }

void mTZP_BuildSJCommand(TzpOut c, TzpOut p, TzpOut e, const TZPConfiguration& edited)
{
    // Sent exactly as stored, with no padding. SI stores its reply untouched, so a value read back
    // can be written back unchanged.
    buildAcknowledged(c, p, e, "SJ", edited.sdLoggingOptions.toUtf8());
}

void mTZP_BuildSKCommand(TzpOut c, TzpOut p, TzpOut e) { buildRead(c, p, e, "SK"); }

void mTZP_BuildSLCommand(TzpOut c, TzpOut p, TzpOut e, const TZPConfiguration& edited)
{
    // Two 4-digit fields, duration then wait, which is the order SK parses.
    buildAcknowledged(c, p, e, "SL", digits(edited.warmingDuration, 4) + digits(edited.warmingWait, 4));
}

void mTZP_BuildSMCommand(TzpOut c, TzpOut p, TzpOut e) { buildRead(c, p, e, "SM"); }

void mTZP_BuildSNCommand(TzpOut c, TzpOut p, TzpOut e, const TZPConfiguration& edited)
{
    // 16 characters: duration (4), four zeros, then from and to as hhmm. When heating is always
    // allowed, eight zeros replace the window. SM parses the same offsets and skips characters 4
    // to 8.
    QByteArray payload = digits(edited.chamberHeatingDuration, 4) + "0000";
    if (edited.chamberHeatingAlwaysAllowed)
        payload += "00000000";
    else
        payload += timeOfDay(edited.chamberHeatingFrom) + timeOfDay(edited.chamberHeatingTo);
    buildAcknowledged(c, p, e, "SN", payload);
}

void mTZP_BuildSOCommand(TzpOut c, TzpOut p, TzpOut e) { buildRead(c, p, e, "SO"); }

void mTZP_BuildSPCommand(TzpOut c, TzpOut p, TzpOut e, int pointIndex)
{
    // Asks for one stored point by its 4-digit index. Each "sp" reply appends to storedPoints, so
    // the order of the replies sets the order of the list.
    build(c, p, e, "SP", digits(pointIndex, 4), "sp");
}

void mTZP_BuildZDCommand(TzpOut c, TzpOut p, TzpOut e, const TZPConfiguration& readBackRecord)
{
    // Taken from the read-back record, not the edited one: diagnosticKind then diagnosticDuration,
    // 4 digits each.
    buildAcknowledged(c, p, e, "ZD",
                      digits(readBackRecord.diagnosticKind, 4) + digits(readBackRecord.diagnosticDuration, 4));
}

// --- parsers ---

void mTZP_ProcessCCReply(const commsMessage* message, c_Instrument* instrument)
{
    // Needs at least 8 characters. "MANU0005" sets the manual flag and live logging 5, leaving
    // measurementInterval as it was. "00150005" sets interval 15 and clears the flag. A refused
    // interval leaves the flag unchanged.
    TZPConfiguration* record = readBack(message, instrument);
    QString text;
    if (!record || !replyfield::text(message, instrument, 8, &text))
        return;
    const QString mode = text.left(4);
    if (mode == QLatin1String("MANU")) {
        record->manualModeReported = true;
    } else if (replyfield::integer(message, instrument, mode, &record->measurementInterval)) {
        record->manualModeReported = false;
    }
    replyfield::integer(message, instrument, text.mid(4, 4), &record->liveLoggingInterval);
    // The delayed start and the suspend window come only with a long reply.
    if (text.size() <= 8)
        return;
    // A reply of 9 to 31 characters is refused as a whole, so none of the three long fields is
    // written. All three go into the instrument record, not the read-back record.
    if (text.size() < 32) {
        replyfield::refuse(message, instrument, "delayed start and suspend window cut short");
        return;
    }
    replyfield::integer(message, instrument, text.mid(8, 8), &instrument->delayedStartTime);
    replyfield::integer(message, instrument, text.mid(16, 8), &instrument->suspendStartTime);
    replyfield::integer(message, instrument, text.mid(24, 8), &instrument->suspendStopTime);
}

void mTZP_ProcessCGReply(const commsMessage* m, c_Instrument* i)
{
    wholeText(m, i, &TZPConfiguration::calibrationComment, true);
}

void mTZP_ProcessCHReply(const commsMessage* m, c_Instrument* i)
{
    wholeText(m, i, &TZPConfiguration::calibrationSerialNumber, true);
}

void mTZP_ProcessCIReply(const commsMessage* message, c_Instrument* instrument)
{
    // Needs 24 characters. Each constant is stored on its own, so a bad C2 does not stop a good C1
    // from being written.
    TZPConfiguration* record = readBack(message, instrument);
    QString text;
    if (!record || !replyfield::text(message, instrument, 24, &text))
        return;
    realField(message, instrument, text.left(12), &record->temperatureCorrectionC1);
    realField(message, instrument, text.mid(12, 12), &record->temperatureCorrectionC2);
}

void mTZP_ProcessCPReply(const commsMessage* m, c_Instrument* i) { wholeReal(m, i, &TZPConfiguration::intercept); }
void mTZP_ProcessCQReply(const commsMessage* m, c_Instrument* i) { wholeReal(m, i, &TZPConfiguration::slope); }
void mTZP_ProcessCUReply(const commsMessage* m, c_Instrument* i) { wholeInteger(m, i, &TZPConfiguration::waitingTime); }
void mTZP_ProcessCVReply(const commsMessage* m, c_Instrument* i) { wholeInteger(m, i, &TZPConfiguration::coolingTime); }

void mTZP_ProcessCWReply(const commsMessage* message, c_Instrument* instrument)
{
    if (TZPConfiguration* record = readBack(message, instrument)) {
        // An unknown or empty word stores TZP_FILE_UNKNOWN (0), overwriting any earlier result.
        record->fileWriteStatus = statusFromWord(mInstrument_ReplyText(message).trimmed(),
                                                 {{"OK", TZP_FILE_OK},
                                                  {"BAD", TZP_FILE_BAD},
                                                  {"NOCD", TZP_FILE_NO_CARD},
                                                  {"USE", TZP_FILE_IN_USE}});
    }
}

void mTZP_ProcessSAReply(const commsMessage* message, c_Instrument* instrument)
{
    if (TZPConfiguration* record = readBack(message, instrument)) {
        // As with CW, an unknown word overwrites the status with TZP_HEAD_UNKNOWN (0).
        record->headSerialStatus = statusFromWord(mInstrument_ReplyText(message).trimmed(),
                                                  {{"OK", TZP_HEAD_OK}, {"NOCD", TZP_HEAD_NO_CARD}, {"NFIL", TZP_HEAD_NO_FILE}});
    }
}

void mTZP_ProcessSBReply(const commsMessage* m, c_Instrument* i)
{
    wholeText(m, i, &TZPConfiguration::headSerialNumber, false);
}

void mTZP_ProcessSIReply(const commsMessage* m, c_Instrument* i)
{
    wholeText(m, i, &TZPConfiguration::sdLoggingOptions, false);
}

void mTZP_ProcessSKReply(const commsMessage* message, c_Instrument* instrument)
{
    // Eight characters: warmingDuration then warmingWait, the layout SL sends.
    TZPConfiguration* record = readBack(message, instrument);
    QString text;
    if (!record || !replyfield::text(message, instrument, 8, &text))
        return;
    replyfield::integer(message, instrument, text.left(4), &record->warmingDuration);
    replyfield::integer(message, instrument, text.mid(4, 4), &record->warmingWait);
}

void mTZP_ProcessSMReply(const commsMessage* message, c_Instrument* instrument)
{
    // Needs 16 characters; characters 4 to 8 are not read. A bad time is refused on its own and
    // does not undo the fields already written.
    TZPConfiguration* record = readBack(message, instrument);
    QString text;
    if (!record || !replyfield::text(message, instrument, 16, &text))
        return;
    replyfield::integer(message, instrument, text.left(4), &record->chamberHeatingDuration);
    timeField(message, instrument, text.mid(8, 4), &record->chamberHeatingFrom);
    timeField(message, instrument, text.mid(12, 4), &record->chamberHeatingTo);
}

void mTZP_ProcessSOReply(const commsMessage* message, c_Instrument* instrument)
{
    // Only the count; the points themselves arrive one per SP reply.
    TZPConfiguration* record = readBack(message, instrument);
    QString text;
    if (record && replyfield::text(message, instrument, 4, &text))
        replyfield::integer(message, instrument, text.left(4), &record->storedPointCount);
}

void mTZP_ProcessSPReply(const commsMessage* message, c_Instrument* instrument)
{
    // A point is appended only when it parses as a real. Nothing here empties storedPoints, so
    // repeated reads add to the list rather than replacing it.
    TZPConfiguration* record = readBack(message, instrument);
    QString text;
    float point = 0;
    if (record && replyfield::text(message, instrument, 12, &text) && realField(message, instrument, text.left(12), &point))
        record->storedPoints.append(point);
}

void mTZP_ProcessSZReply(const commsMessage* message, c_Instrument* instrument)
{
    TZPConfiguration* record = readBack(message, instrument);
    if (!record)
        return;
    // A binary reply, not text: it needs 4 payload bytes. GetIntFromBytes reads them with false as
    // its second argument, and the value is kept as TzpStatusBit_t flags.
    if (!replyfield::bytes(message, instrument, 4))
        return;
    record->statusFlags = quint32(GetIntFromBytes(message->payload.constData(), false));
}

void mTZP_ProcessZCReply(const commsMessage* message, c_Instrument* instrument)
{
    // Needs 16 characters: countdown, then suspend, 8 digits each. A value below zero can parse
    // but is not stored, so the unsigned fields keep their previous values.
    TZPConfiguration* record = readBack(message, instrument);
    QString text;
    if (!record || !replyfield::text(message, instrument, 16, &text))
        return;
    qint32 countdown = 0;
    qint32 suspend = 0;
    if (replyfield::integer(message, instrument, text.left(8), &countdown) && countdown >= 0)
        record->nextMeasurementCountdown = quint32(countdown);
    if (replyfield::integer(message, instrument, text.mid(8, 8), &suspend) && suspend >= 0)
        record->suspendUntil = quint32(suspend);
}

QList<QByteArray> tzpReplyCodes()
{
    // Built from the same table as registration, so the listed codes and the registered codes
    // always match.
    QList<QByteArray> codes;
    for (const TzpReply& reply : TZP_REPLIES)
        codes << QByteArray(reply.code);
    return codes;
}

void registerTzpReplyParsers()
{
    // std::call_once makes repeat calls do nothing, even from several threads, so registerAll runs
    // once per process.
    static std::once_flag registered;
    std::call_once(registered, registerAll);
}
