/*
 * Builds the sap flow meter's two-letter text commands and parses their replies into the
 * instrument's read-back KLVConfiguration, its timing fields or its live channels. A read sends
 * the bare code and expects the same code in lower case; a write or test sends a fixed-width
 * payload and expects the acknowledgement aa. Integers go out as zero-padded 4- or 8-digit fields,
 * factors as 12-character decimals and logging options as four upper-case hex digits. The parsers
 * slice replies at the same widths, so a write and its read-back agree. One table pairs each reply
 * code with its parser and feeds both registration and klvReplyCodes.
 */
#include "Instruments/KLV/Comms/klvcommands.h"

#include "Communications/commsmessage.h"
#include "Communications/instrument.h"
#include "Communications/instrumentcommands.h"
#include "Communications/processcommsmessage.h"
#include "Communications/tevcommon.h"
#include "Helper/utility.h"
#include "Instruments/KLV/Comms/klvconfiguration.h"

#include <mutex>

namespace {

const QByteArray ACK = "aa";
constexpr int SHORT_FIELD = 4;
constexpr int LONG_FIELD = 8;
constexpr int FACTOR_WIDTH = 12;
// Correction factors travel as 12 characters with 4 decimal places; their read-backs use only the
// first eight characters of the reply.
constexpr int FACTOR_DECIMALS = 4;
// A measurement-mode reply of this length carries no delayed start or
// suspend period.
constexpr int MODE_ONLY_LENGTH = 4;
// Four mode characters and three eight-digit times: 4 + 3 × 8 = 28.
constexpr int MODE_AND_TIMES_LENGTH = 28;
// An 8-digit countdown, a 4-digit value and an 8-digit time: 8 + 4 + 8 = 20.
constexpr int COUNTDOWN_LENGTH = 20;
// Four digits per second and eight after the pulse: 4 + 8 = 12.
constexpr int RAW_MODE_LENGTH = 12;
// The SZ reply's status word is binary, not text.
constexpr int STATUS_WORD_BYTES = 4;

// The expected reply is the code in lower case, so CF waits for cf, the code its parser is entered
// under in KLV_REPLIES.
void buildRead(KlvOut code, KlvOut payload, KlvOut expectedReply, const char* codeText)
{
    mTevCommon_BuildCommand(code, payload, expectedReply, QByteArray(codeText), QByteArray(),
                            QByteArray(codeText).toLower());
}

// With no payload given, as for the TA, TB and TC tests, only the code goes out.
void buildAcknowledged(KlvOut code, KlvOut payload, KlvOut expectedReply, const char* codeText,
                       const QByteArray& payloadText = QByteArray())
{
    mTevCommon_BuildCommand(code, payload, expectedReply, QByteArray(codeText), payloadText, ACK);
}

// Negative values never go out as digits: they would not fit the field.
QByteArray digits(qint64 value, int width)
{
    // Values are clamped to 0..0xFFFFFFFF before padding, so -5 goes out as zero.
    return GetZeroPaddedString(quint32(qBound<qint64>(0, value, 0xFFFFFFFFLL)), width).toLatin1();
}

QByteArray factor(double value)
{
    // The value is narrowed to float first, which keeps about seven significant digits of it.
    return GetZeroPaddedFloatStringWithPoint(float(value), FACTOR_WIDTH, FACTOR_DECIMALS).toLatin1();
}

void buildFactor(KlvOut code, KlvOut payload, KlvOut expectedReply, const char* codeText, double value)
{
    buildAcknowledged(code, payload, expectedReply, codeText, factor(value));
}

// --- parsing ---

KLVConfiguration* readBack(const commsMessage* message, c_Instrument* instrument)
{
    // The read-back record is the instrument's configuration, not the edited one; when there is
    // none the reply is refused and callers store nothing.
    auto* record = instrument->configurationAs<KLVConfiguration>();
    if (!record)
        replyfield::refuse(message, instrument, "no sap flow meter configuration");
    return record;
}

// A setting of 0 to 255; a larger or negative number would be stored as
// another setting, so it is refused like text.
bool byteField(const commsMessage* message, c_Instrument* instrument, const QString& field, quint8* value)
{
    qint32 read = 0;
    if (!replyfield::integer(message, instrument, field, &read))
        return false;
    // A reply of 0300 reads as 300 and is refused, leaving the setting as it was.
    if (read < 0 || read > 255) {
        replyfield::refuse(message, instrument, QString("%1 is not a setting").arg(read));
        return false;
    }
    *value = quint8(read);
    return true;
}

// The first four characters into one 8-bit setting of the read-back record.
void leadingByte(const commsMessage* message, c_Instrument* instrument, quint8 KLVConfiguration::*field)
{
    KLVConfiguration* record = readBack(message, instrument);
    QString text;
    // Only the first four characters count; the rest of the reply is ignored.
    if (record && replyfield::text(message, instrument, SHORT_FIELD, &text))
        byteField(message, instrument, text.left(SHORT_FIELD), &(record->*field));
}

// The first eight characters into one correction factor.
void leadingFactor(const commsMessage* message, c_Instrument* instrument, double KLVConfiguration::*field)
{
    KLVConfiguration* record = readBack(message, instrument);
    QString text;
    if (record && replyfield::text(message, instrument, LONG_FIELD, &text))
        replyfield::real(message, instrument, text.left(LONG_FIELD), &(record->*field));
}

// Eight-character live values into consecutive channels; a reply too short
// for all of them changes none.
void liveSlices(const commsMessage* message, c_Instrument* instrument, int firstChannel, int count)
{
    QString text;
    // RT asks for 4 × 8 = 32 characters; channel firstChannel + i takes characters 8i to 8i + 7.
    if (!replyfield::text(message, instrument, count * LONG_FIELD, &text))
        return;
    for (int i = 0; i < count; ++i)
        mInstrument_ProcessLiveChannelValue(text.mid(i * LONG_FIELD, LONG_FIELD), firstChannel + i, instrument);
}

struct KlvReply
{
    const char* code;
    void (*parser)(const commsMessage*, c_Instrument*);
};

// Registration and klvReplyCodes both walk this table, so a reply added here is both parsed and
// listed. The ba to bd and rn to rs replies go to the shared live channel parsers 0 to 9.
const KlvReply KLV_REPLIES[] = {
    {"c2", mKLV_ProcessC2Reply}, {"ca", mKLV_ProcessCAReply}, {"cb", mKLV_ProcessCBReply},
    {"cc", mKLV_ProcessCCReply}, {"cd", mKLV_ProcessCDReply}, {"ce", mKLV_ProcessCEReply},
    {"cf", mKLV_ProcessCFReply}, {"cg", mKLV_ProcessCGReply}, {"ch", mKLV_ProcessCHReply},
    {"ci", mKLV_ProcessCIReply}, {"cj", mKLV_ProcessCJReply}, {"ck", mKLV_ProcessCKReply},
    {"cl", mKLV_ProcessCLReply}, {"cm", mKLV_ProcessCMReply}, {"si", mKLV_ProcessSIReply},
    {"c4", mKLV_ProcessC4Reply}, {"sz", mKLV_ProcessSZReply}, {"zc", mKLV_ProcessZCReply},
    {"rt", mKLV_ProcessRTReply}, {"ru", mKLV_ProcessRUReply}, {"rv", mKLV_ProcessRVReply},
    {"ba", mInstrument_ProcessLiveChannel0Reply}, {"bb", mInstrument_ProcessLiveChannel1Reply},
    {"bc", mInstrument_ProcessLiveChannel2Reply}, {"bd", mInstrument_ProcessLiveChannel3Reply},
    {"rn", mInstrument_ProcessLiveChannel4Reply}, {"ro", mInstrument_ProcessLiveChannel5Reply},
    {"rp", mInstrument_ProcessLiveChannel6Reply}, {"rq", mInstrument_ProcessLiveChannel7Reply},
    {"rr", mInstrument_ProcessLiveChannel8Reply}, {"rs", mInstrument_ProcessLiveChannel9Reply}};

void registerAll()
{
    for (const KlvReply& reply : KLV_REPLIES)
        registerReplyParser(reply.code, DEVICE_TYPE_KLV, reply.parser);
}

} // namespace

// --- builders ---

void mKLV_BuildC2Command(KlvOut c, KlvOut p, KlvOut e) { buildRead(c, p, e, "C2"); }
void mKLV_BuildCBCommand(KlvOut c, KlvOut p, KlvOut e) { buildRead(c, p, e, "CB"); }
void mKLV_BuildCFCommand(KlvOut c, KlvOut p, KlvOut e) { buildRead(c, p, e, "CF"); }
void mKLV_BuildCJCommand(KlvOut c, KlvOut p, KlvOut e) { buildRead(c, p, e, "CJ"); }
void mKLV_BuildCKCommand(KlvOut c, KlvOut p, KlvOut e) { buildRead(c, p, e, "CK"); }
void mKLV_BuildCLCommand(KlvOut c, KlvOut p, KlvOut e) { buildRead(c, p, e, "CL"); }
void mKLV_BuildCMCommand(KlvOut c, KlvOut p, KlvOut e) { buildRead(c, p, e, "CM"); }
void mKLV_BuildC4Command(KlvOut c, KlvOut p, KlvOut e) { buildRead(c, p, e, "C4"); }
void mKLV_BuildBACommand(KlvOut c, KlvOut p, KlvOut e) { buildRead(c, p, e, "BA"); }
void mKLV_BuildBBCommand(KlvOut c, KlvOut p, KlvOut e) { buildRead(c, p, e, "BB"); }
void mKLV_BuildBCCommand(KlvOut c, KlvOut p, KlvOut e) { buildRead(c, p, e, "BC"); }
void mKLV_BuildBDCommand(KlvOut c, KlvOut p, KlvOut e) { buildRead(c, p, e, "BD"); }
void mKLV_BuildRNCommand(KlvOut c, KlvOut p, KlvOut e) { buildRead(c, p, e, "RN"); }
void mKLV_BuildROCommand(KlvOut c, KlvOut p, KlvOut e) { buildRead(c, p, e, "RO"); }
void mKLV_BuildRPCommand(KlvOut c, KlvOut p, KlvOut e) { buildRead(c, p, e, "RP"); }
void mKLV_BuildRQCommand(KlvOut c, KlvOut p, KlvOut e) { buildRead(c, p, e, "RQ"); }
void mKLV_BuildRRCommand(KlvOut c, KlvOut p, KlvOut e) { buildRead(c, p, e, "RR"); }
void mKLV_BuildRSCommand(KlvOut c, KlvOut p, KlvOut e) { buildRead(c, p, e, "RS"); }
void mKLV_BuildRTCommand(KlvOut c, KlvOut p, KlvOut e) { buildRead(c, p, e, "RT"); }
void mKLV_BuildRUCommand(KlvOut c, KlvOut p, KlvOut e) { buildRead(c, p, e, "RU"); }
void mKLV_BuildRVCommand(KlvOut c, KlvOut p, KlvOut e) { buildRead(c, p, e, "RV"); }

void mKLV_BuildCPCommand(KlvOut c, KlvOut p, KlvOut e, const c_Instrument* instrument)
{
    // With no edited record the mode goes out as 0; the times come from the instrument whatever
    // the record.
    const auto* edited = instrument->editedConfigurationAs<KLVConfiguration>();
    const quint8 mode = edited ? edited->measurementMode : 0;
    // The payload is 4 + 8 + 8 + 8 = 28 digits, the layout the CC reply is parsed with, so the CC
    // read-back fills the same fields CP writes.
    buildAcknowledged(c, p, e, "CP",
                      digits(mode, SHORT_FIELD) + digits(instrument->delayedStartTime, LONG_FIELD)
                          + digits(instrument->suspendStartTime, LONG_FIELD)
                          + digits(instrument->suspendStopTime, LONG_FIELD));
}

void mKLV_BuildCNCommand(KlvOut c, KlvOut p, KlvOut e, const KLVConfiguration* edited)
{
    buildAcknowledged(c, p, e, "CN", digits(edited->reportingOption, SHORT_FIELD));
}

void mKLV_BuildCOCommand(KlvOut c, KlvOut p, KlvOut e, const KLVConfiguration* edited)
{
    buildAcknowledged(c, p, e, "CO", digits(edited->pulseEnergy, SHORT_FIELD));
}

void mKLV_BuildCQCommand(KlvOut c, KlvOut p, KlvOut e, const KLVConfiguration* edited)
{
    buildAcknowledged(c, p, e, "CQ", digits(edited->probeSpacing, SHORT_FIELD));
}

void mKLV_BuildCRCommand(KlvOut c, KlvOut p, KlvOut e, const KLVConfiguration* r) { buildFactor(c, p, e, "CR", r->blaMultiplierOuter); }
void mKLV_BuildCSCommand(KlvOut c, KlvOut p, KlvOut e, const KLVConfiguration* r) { buildFactor(c, p, e, "CS", r->blaOffsetOuter); }
void mKLV_BuildCTCommand(KlvOut c, KlvOut p, KlvOut e, const KLVConfiguration* r) { buildFactor(c, p, e, "CT", r->blaMultiplierInner); }
void mKLV_BuildCUCommand(KlvOut c, KlvOut p, KlvOut e, const KLVConfiguration* r) { buildFactor(c, p, e, "CU", r->blaOffsetInner); }
void mKLV_BuildCVCommand(KlvOut c, KlvOut p, KlvOut e, const KLVConfiguration* r) { buildFactor(c, p, e, "CV", r->thermalDiffusivity); }
void mKLV_BuildCWCommand(KlvOut c, KlvOut p, KlvOut e, const KLVConfiguration* r) { buildFactor(c, p, e, "CW", r->woundingCoefficient); }
void mKLV_BuildCXCommand(KlvOut c, KlvOut p, KlvOut e, const KLVConfiguration* r) { buildFactor(c, p, e, "CX", r->vsFactor); }
void mKLV_BuildCYCommand(KlvOut c, KlvOut p, KlvOut e, const KLVConfiguration* r) { buildFactor(c, p, e, "CY", r->sapwoodAreaOuter); }
void mKLV_BuildCZCommand(KlvOut c, KlvOut p, KlvOut e, const KLVConfiguration* r) { buildFactor(c, p, e, "CZ", r->sapwoodAreaInner); }

void mKLV_BuildSJCommand(KlvOut c, KlvOut p, KlvOut e, const KLVConfiguration* edited)
{
    // Four upper-case hex digits: options 26 go out as 001A, the form SI's reply is parsed from as
    // hexadecimal.
    const QString hex = QString("%1").arg(quint32(edited->sdLoggingOptions), SHORT_FIELD, 16, QChar('0')).toUpper();
    buildAcknowledged(c, p, e, "SJ", hex.toLatin1());
}

void mKLV_BuildC3Command(KlvOut c, KlvOut p, KlvOut e, const KLVConfiguration* edited)
{
    // 4 + 8 = 12 digits, the RAW_MODE_LENGTH layout the C4 reply is read back with.
    buildAcknowledged(c, p, e, "C3",
                      digits(edited->rawMeasurementsPerSecond, SHORT_FIELD)
                          + digits(edited->rawMeasurementsAfterPulse, LONG_FIELD));
}

void mKLV_BuildTACommand(KlvOut c, KlvOut p, KlvOut e) { buildAcknowledged(c, p, e, "TA"); }
void mKLV_BuildTBCommand(KlvOut c, KlvOut p, KlvOut e) { buildAcknowledged(c, p, e, "TB"); }
void mKLV_BuildTCCommand(KlvOut c, KlvOut p, KlvOut e) { buildAcknowledged(c, p, e, "TC"); }

// --- parsers ---

void mKLV_ProcessC2Reply(const commsMessage* message, c_Instrument* instrument)
{
    // The whole reply text is stored as the instrument's text.
    if (KLVConfiguration* record = readBack(message, instrument))
        record->instrumentText = mInstrument_ReplyText(message);
}

// CA, CB and CD read back the settings CN, CO and CQ write.
void mKLV_ProcessCAReply(const commsMessage* m, c_Instrument* i) { leadingByte(m, i, &KLVConfiguration::reportingOption); }
void mKLV_ProcessCBReply(const commsMessage* m, c_Instrument* i) { leadingByte(m, i, &KLVConfiguration::pulseEnergy); }
void mKLV_ProcessCDReply(const commsMessage* m, c_Instrument* i) { leadingByte(m, i, &KLVConfiguration::probeSpacing); }

void mKLV_ProcessCCReply(const commsMessage* message, c_Instrument* instrument)
{
    KLVConfiguration* record = readBack(message, instrument);
    QString text;
    if (!record || !replyfield::text(message, instrument, MODE_ONLY_LENGTH, &text))
        return;
    // The mode is stored even when the times that follow are refused, and a bad mode does not stop
    // the times being read.
    byteField(message, instrument, text.left(SHORT_FIELD), &record->measurementMode);
    // Firmware without a delayed start or suspend period sends the mode alone.
    if (text.size() == MODE_ONLY_LENGTH) {
        instrument->delayedStartTime = NO_DELAYED_START;
        instrument->suspendStartTime = 0;
        instrument->suspendStopTime = 0;
        return;
    }
    // Lengths 5 to 27 cannot hold all three times and are refused, after the mode has been stored.
    if (text.size() < MODE_AND_TIMES_LENGTH) {
        replyfield::refuse(message, instrument, "delayed start and suspend period cut short");
        return;
    }
    // From a 28-character reply: mode in 0 to 3, delayed start in 4 to 11, suspend start in 12 to
    // 19 and stop in 20 to 27.
    replyfield::integer(message, instrument, text.mid(4, LONG_FIELD), &instrument->delayedStartTime);
    replyfield::integer(message, instrument, text.mid(12, LONG_FIELD), &instrument->suspendStartTime);
    replyfield::integer(message, instrument, text.mid(20, LONG_FIELD), &instrument->suspendStopTime);
}

void mKLV_ProcessCEReply(const commsMessage* m, c_Instrument* i) { leadingFactor(m, i, &KLVConfiguration::blaMultiplierOuter); }
void mKLV_ProcessCFReply(const commsMessage* m, c_Instrument* i) { leadingFactor(m, i, &KLVConfiguration::blaOffsetOuter); }
void mKLV_ProcessCGReply(const commsMessage* m, c_Instrument* i) { leadingFactor(m, i, &KLVConfiguration::blaMultiplierInner); }
void mKLV_ProcessCHReply(const commsMessage* m, c_Instrument* i) { leadingFactor(m, i, &KLVConfiguration::blaOffsetInner); }
void mKLV_ProcessCIReply(const commsMessage* m, c_Instrument* i) { leadingFactor(m, i, &KLVConfiguration::thermalDiffusivity); }
void mKLV_ProcessCJReply(const commsMessage* m, c_Instrument* i) { leadingFactor(m, i, &KLVConfiguration::woundingCoefficient); }
void mKLV_ProcessCKReply(const commsMessage* m, c_Instrument* i) { leadingFactor(m, i, &KLVConfiguration::vsFactor); }
void mKLV_ProcessCLReply(const commsMessage* m, c_Instrument* i) { leadingFactor(m, i, &KLVConfiguration::sapwoodAreaOuter); }
void mKLV_ProcessCMReply(const commsMessage* m, c_Instrument* i) { leadingFactor(m, i, &KLVConfiguration::sapwoodAreaInner); }

void mKLV_ProcessSIReply(const commsMessage* message, c_Instrument* instrument)
{
    KLVConfiguration* record = readBack(message, instrument);
    QString text;
    quint32 options = 0;
    // The whole reply text is read as hexadecimal, and the setting changes only when that
    // succeeds.
    if (record && replyfield::text(message, instrument, 1, &text)
        && replyfield::hexadecimal(message, instrument, text, &options))
        record->sdLoggingOptions = qint32(options);
}

void mKLV_ProcessC4Reply(const commsMessage* message, c_Instrument* instrument)
{
    KLVConfiguration* record = readBack(message, instrument);
    QString text;
    if (!record || !replyfield::text(message, instrument, RAW_MODE_LENGTH, &text))
        return;
    // Characters 0 to 3 are the measurements per second, 4 to 11 those after the pulse.
    replyfield::integer(message, instrument, text.left(SHORT_FIELD), &record->rawMeasurementsPerSecond);
    replyfield::integer(message, instrument, text.mid(SHORT_FIELD, LONG_FIELD), &record->rawMeasurementsAfterPulse);
}

void mKLV_ProcessSZReply(const commsMessage* message, c_Instrument* instrument)
{
    KLVConfiguration* record = readBack(message, instrument);
    if (!record)
        return;
    // The payload is checked before the first four bytes are read, so a short reply is refused
    // instead of read past its end.
    if (message->payload.size() < STATUS_WORD_BYTES) {
        replyfield::refuse(message, instrument,
                           QString("%1 bytes, %2 expected").arg(message->payload.size()).arg(STATUS_WORD_BYTES));
        return;
    }
    record->statusFlags = GetIntFromBytes(message->payload.constData(), false);
}

void mKLV_ProcessZCReply(const commsMessage* message, c_Instrument* instrument)
{
    KLVConfiguration* record = readBack(message, instrument);
    QString text;
    if (!record || !replyfield::text(message, instrument, COUNTDOWN_LENGTH, &text))
        return;
    // Characters 0 to 7 are the countdown, 8 to 11 the ZC value and 12 to 19 the suspend end.
    replyfield::integer(message, instrument, text.left(LONG_FIELD), &record->nextMeasurementCountdown);
    replyfield::integer(message, instrument, text.mid(8, SHORT_FIELD), &record->zcValue);
    replyfield::integer(message, instrument, text.mid(12, LONG_FIELD), &record->suspendUntil);
}

// Each fills consecutive channel numbers from the one named: RT and RU four, RV two.
void mKLV_ProcessRTReply(const commsMessage* m, c_Instrument* i) { liveSlices(m, i, KLV_CHANNEL_MAX_DOWNSTREAM_OUTER, 4); }
void mKLV_ProcessRUReply(const commsMessage* m, c_Instrument* i) { liveSlices(m, i, KLV_CHANNEL_AVERAGE_RISE_OUTER, 4); }
void mKLV_ProcessRVReply(const commsMessage* m, c_Instrument* i) { liveSlices(m, i, KLV_CHANNEL_RATIO_INNER, 2); }

// The codes in table order, each as it is registered.
QList<QByteArray> klvReplyCodes()
{
    QList<QByteArray> codes;
    for (const KlvReply& reply : KLV_REPLIES)
        codes << QByteArray(reply.code);
    return codes;
}

void registerKlvReplyParsers()
{
    // std::call_once runs registerAll a single time, even with concurrent callers, which wait
    // until it is done.
    static std::once_flag registered;
    std::call_once(registered, registerAll);
}
