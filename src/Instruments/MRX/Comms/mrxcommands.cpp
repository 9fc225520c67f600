/*
 * Builds the heat-field sensor's binary commands and decodes its replies into the instrument's
 * read-back configuration record or its live channels. Every parser except "rb" first fetches the
 * record through readBack, which returns nullptr (and refuses the message) when the instrument has
 * no such record or the payload is shorter than the layout. It then reads fixed offsets with
 * byteAt, bigEndianWord and floatAt. MRX_REPLIES pairs each lowercase reply code with its parser.
 * The same table feeds both the one-time registration and mrxReplyCodes, so a new reply needs only
 * a new row.
 */
#include "Instruments/MRX/Comms/mrxcommands.h"

#include "Communications/commsmessage.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Communications/instrumentcommands.h"
#include "Communications/processcommsmessage.h"
#include "Communications/tevcommon.h"
#include "Helper/utility.h"
#include "Instruments/MRX/Comms/mrxconfiguration.h"

#include <mutex>

namespace {

// Payload byte 0 is the pair's first point and byte 1 the valid flag; the six floats start here,
// and 4 + 6 x 4 = 28 is MRX_RB_LENGTH.
constexpr int RB_FIRST_VALUE = 4;
// Any other flag value marks all six channels of the pair invalid.
constexpr quint8 RB_VALID = 1;

// The read-back record, or nullptr (logged) when the instrument has none:
// frames also arrive unasked, for instruments of other families.
mrxconfiguration* readBack(const commsMessage* message, c_Instrument* instrument)
{
    auto* record = instrument->configurationAs<mrxconfiguration>();
    if (!record)
        replyfield::refuse(message, instrument, "no heat-field sensor configuration");
    return record;
}

// The record when the reply holds its whole layout.
mrxconfiguration* readBack(const commsMessage* message, c_Instrument* instrument, int length)
{
    // Either failure, a missing record or a short payload, yields nullptr, so a parser returns
    // before writing any field.
    mrxconfiguration* record = readBack(message, instrument);
    return record && replyfield::bytes(message, instrument, length) ? record : nullptr;
}

quint8 byteAt(const QByteArray& payload, int offset)
{
    return quint8(payload.at(offset));
}

qint32 bigEndianWord(const QByteArray& payload, int offset)
{
    // true selects the most-significant-byte-first order that 32-bit words use; the SZ status
    // words pass false instead.
    return GetIntFromBytes(payload, offset, true);
}

float floatAt(const QByteArray& payload, int offset)
{
    return GetFloatFromBytes(payload, offset, 0.0f);
}

// A text field that ends at its first zero byte.
QString textField(const QByteArray& payload, int offset, int length)
{
    // Example: the bytes "AB", zero, "CD" give "AB"; a field with no zero byte keeps all its
    // bytes.
    const QByteArray field = payload.mid(offset, length);
    const int end = field.indexOf('\0');
    return QString::fromUtf8(end < 0 ? field : field.left(end));
}

struct MrxReply
{
    const char* code;
    void (*parser)(const commsMessage*, c_Instrument*);
};

// Codes are lowercase as the replies carry them; registerAll and mrxReplyCodes both walk this one
// table.
const MrxReply MRX_REPLIES[] = {{"ca", mMRX_ProcessCAReply}, {"cd", mMRX_ProcessCDReply},
                                {"zc", mMRX_ProcessZCReply}, {"sz", mMRX_ProcessSZReply},
                                {"re", mMRX_ProcessREReply}, {"rb", mMRX_ProcessRBReply}};

void registerAll()
{
    for (const MrxReply& reply : MRX_REPLIES)
        registerReplyParser(reply.code, DEVICE_TYPE_MRX, reply.parser);
}

} // namespace

// --- builders ---

void mMRX_BuildCBCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const mrxconfiguration& edited)
{
    // The field order matches offsets 0 to 15 of the CA reply, so a written block read back
    // through "CA" lands in the same record fields.
    QByteArray block;
    block.append(char(edited.measurementMode));
    block.append(char(edited.averagedSampleCount));
    block.append(char(edited.averagedSecondsApart));
    block.append(char(edited.sdLoggingFlags));
    block.append(GetByteArrayFromInt(edited.loggingInterval));
    block.append(GetByteArrayFromInt(edited.heatingDuration));
    QByteArray voltage;
    GetByteArrayFromFloat(edited.heaterVoltage, voltage);
    block.append(voltage);
    // The sensor acknowledges the write with "aa", not "cb".
    mTevCommon_BuildCommand(code, payload, expectedReply, "CB", block, "aa");
}

void mMRX_BuildRBCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply, int pairIndex)
{
    // The single payload byte is the pair's first point; for example, pairIndex 3 sends 6 and asks
    // for points 6 and 7.
    mTevCommon_BuildCommand(code, payload, expectedReply, "RB", QByteArray(1, char(pairIndex * 2)), "rb");
}

void mMRX_BuildRECommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    mTevCommon_BuildCommand(code, payload, expectedReply, "RE", QByteArray(), "re");
}

// --- parsers ---

void mMRX_ProcessCAReply(const commsMessage* message, c_Instrument* instrument)
{
    mrxconfiguration* record = readBack(message, instrument, MRX_CA_MINIMUM_LENGTH);
    if (!record)
        return;
    const QByteArray& p = message->payload;
    record->measurementMode = byteAt(p, 0);
    record->averagedSampleCount = byteAt(p, 1);
    record->averagedSecondsApart = byteAt(p, 2);
    record->sdLoggingFlags = byteAt(p, 3);
    record->loggingInterval = bigEndianWord(p, 4);
    record->heatingDuration = bigEndianWord(p, 8);
    record->heaterVoltage = floatAt(p, 12);
    // Firmware 121 reports an 8 cm heater as 6 cm, so that exact value from that firmware is
    // replaced before it is stored.
    float length = floatAt(p, 16);
    if (instrument->information.appFirmwareNumber == MRX_SHORT_HEATER_FIRMWARE
        && IsFloatEqual(length, MRX_REPORTED_SHORT_HEATER_CM))
        length = MRX_LONG_HEATER_CM;
    record->heaterLength = length;
    record->measurementPointCount = byteAt(p, 20);
    record->spareByte = byteAt(p, 21);
    // Older firmware sends no resistance; the record keeps the one it has.
    if (p.size() >= MRX_CA_RESISTANCE_LENGTH)
        record->heaterResistance = floatAt(p, 24);
}

void mMRX_ProcessCDReply(const commsMessage* message, c_Instrument* instrument)
{
    mrxconfiguration* record = readBack(message, instrument, MRX_CD_LENGTH);
    if (!record)
        return;
    const QByteArray& p = message->payload;
    record->cdValue = floatAt(p, 0);
    // 4 + 24 + 8 = 36 bytes, the whole of MRX_CD_LENGTH.
    record->cdText = textField(p, 4, 24);
    record->cdCode = textField(p, 28, 8);
}

void mMRX_ProcessZCReply(const commsMessage* message, c_Instrument* instrument)
{
    mrxconfiguration* record = readBack(message, instrument, MRX_ZC_LENGTH);
    if (!record)
        return;
    const QByteArray& p = message->payload;
    record->loggingCountdown = bigEndianWord(p, 0);
    record->zcSecondWord = bigEndianWord(p, 4);
    record->nextMeasurementStart = bigEndianWord(p, 8);
}

void mMRX_ProcessSZReply(const commsMessage* message, c_Instrument* instrument)
{
    mrxconfiguration* record = readBack(message, instrument, MRX_SZ_LENGTH);
    if (!record)
        return;
    const QByteArray& p = message->payload;
    for (int i = 0; i < 4; ++i) {
        // Status words pass false, least significant byte first; the four 16-bit values follow at
        // 16, 18, 20 and 22, ending at MRX_SZ_LENGTH.
        record->statusWords[size_t(i)] = GetIntFromBytes(p, i * 4, false);
        record->statusValues[size_t(i)] = GetShortFromBytes(p, 16 + i * 2);
    }
}

void mMRX_ProcessREReply(const commsMessage* message, c_Instrument* instrument)
{
    mrxconfiguration* record = readBack(message, instrument, MRX_RE_LENGTH);
    if (!record)
        return;
    // Eight results x 4 bytes fill the 32 bytes of MRX_RE_LENGTH.
    for (int i = 0; i < int(record->resultValues.size()); ++i)
        record->resultValues[size_t(i)] = double(floatAt(message->payload, i * 4));
}

// Two points: upper, lower and side temperature of point P, then of P + 1.
void mMRX_ProcessRBReply(const commsMessage* message, c_Instrument* instrument)
{
    // This reply needs no read-back record, only its full length, because it writes the live
    // channels.
    if (!replyfield::bytes(message, instrument, MRX_RB_LENGTH))
        return;
    const QByteArray& p = message->payload;
    // Example: point 6 gives channel 18, and count 6 covers channels 18 to 23, the last ones of
    // 24.
    const int first = byteAt(p, 0) * MRX_CHANNELS_PER_POINT;
    const int count = 2 * MRX_CHANNELS_PER_POINT;
    // Refusing here keeps channels.at within the list when the point is too high or the list is
    // short.
    if (first + count > instrument->channels.size()) {
        replyfield::refuse(message, instrument,
                           QString("point %1 lies beyond the instrument's %2 channels")
                               .arg(byteAt(p, 0))
                               .arg(instrument->channels.size()));
        return;
    }
    const bool valid = byteAt(p, 1) == RB_VALID;
    for (int i = 0; i < count; ++i) {
        InstrumentChannel* channel = instrument->channels.at(first + i);
        // An invalid reading clears the flag but leaves the previous latestValue in place.
        channel->latestValueValid = valid;
        if (valid)
            channel->latestValue = floatAt(p, RB_FIRST_VALUE + i * 4);
    }
}

QList<QByteArray> mrxReplyCodes()
{
    QList<QByteArray> codes;
    for (const MrxReply& reply : MRX_REPLIES)
        codes << QByteArray(reply.code);
    return codes;
}

void registerMrxReplyParsers()
{
    // call_once lets any number of callers register without entering a parser twice.
    static std::once_flag registered;
    std::call_once(registered, registerAll);
}
