// The weather station's reply parsers. Each finds the read-back record as the
// instrument's first configuration object and refuses (and logs) a reply
// that is too short for its layout or names something the record does not
// hold.
#include "Instruments/YRL/Comms/yrlcommands.h"

#include "Communications/commsmessage.h"
#include "Communications/conversionobject.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Communications/instrumentcommands.h"
#include "Communications/processcommsmessage.h"
#include "Helper/utility.h"
#include "Instruments/SDI12Logger/Comms/sdi12commands.h"
#include "Instruments/YRL/Comms/yrlconfiguration.h"
#include "Instruments/YRL/Comms/yrldeviceiddefinitions.h"

namespace {

// Layout lengths of the replies.
constexpr int SZ_LENGTH = 24;
// Each length is the fewest payload bytes its parser reads; record refuses any reply shorter than
// that.
constexpr int ZC_LENGTH = 4;
// Four channel bytes plus four 4-byte words: 4 + 16 = 20.
constexpr int ZF_LENGTH = 20;
// Four index bytes plus four pairs of 4-byte floats: 4 + 32 = 36.
constexpr int RB_LENGTH = 36;
constexpr int DS_LENGTH = 20;
constexpr int DU_LENGTH = 36;
// DI's fields end with the three interval bytes at offsets 29 to 31.
constexpr int DI_LENGTH = 32;
// Four leading bytes, then fifteen 2-byte ids: 4 + 30 = 34.
constexpr int DY_LENGTH = 34;
// DF reads bytes 1 to 6.
constexpr int DF_LENGTH = 7;
// A status byte and three more, then seven 4-byte factors: 4 + 28 = 32.
constexpr int EB_LENGTH = 32;
// A status byte, then five 5-byte inputs of a channel byte and a float each: 1 + 25 = 26.
constexpr int EE_LENGTH = 26;
constexpr int EH_LENGTH = 4;
constexpr int EJ_LENGTH = 4;
// EL's status is its fourth byte (offset 3), followed by two option bytes: 6 bytes in all.
constexpr int EL_STATUS_LENGTH = 4;
constexpr int EL_LENGTH = 6;
// Index byte 0x65 gives channel 5 under the narrow mask but 37 under the wide one; its 0x40 bit
// marks the value valid either way.
constexpr quint8 NARROW_CHANNEL_MASK = 0x1F;
constexpr quint8 WIDE_CHANNEL_MASK = 0x3F;
constexpr quint8 VALUE_VALID_BIT = 0x40;

quint8 byteAt(const QByteArray& payload, int offset)
{
    return quint8(payload.at(offset));
}

quint16 shortAt(const QByteArray& payload, int offset)
{
    return GetShortFromBytes(payload, offset);
}

float floatAt(const QByteArray& payload, int offset)
{
    return GetFloatFromBytes(payload, offset, 0.0f);
}

// The read-back record, when the reply holds its whole layout.
YRLConfiguration* record(const commsMessage* message, c_Instrument* instrument, int length)
{
    // The record must exist before any length is checked; the conversion and bus replies pass 0
    // and leave the payload to the shared SDI-12 store helpers.
    auto* readBack = instrument->configurationAs<YRLConfiguration>();
    if (!readBack) {
        replyfield::refuse(message, instrument, QStringLiteral("no weather-station configuration"));
        return nullptr;
    }
    return replyfield::bytes(message, instrument, length) ? readBack : nullptr;
}

InstrumentChannel* readBackChannel(const commsMessage* message, c_Instrument* instrument, int channel)
{
    // A channel number the instrument does not hold gives nullptr and a logged refusal, and
    // callers skip that channel.
    InstrumentChannel* target = instrument->channels.value(channel, nullptr);
    if (!target)
        replyfield::refuse(message, instrument, QStringLiteral("no channel %1").arg(channel));
    return target;
}

// A reply that starts with a status byte carries its values only when the
// status is 0.
YRLConfiguration* recordWithValues(const commsMessage* message, c_Instrument* instrument, int statusOffset,
                                   int length)
{
    // The status byte's presence is checked first, so a short reply is refused before the byte is
    // read; a non-zero status returns nullptr without a refusal, and only a zero status goes on to
    // the full length check. For EL that means 4 bytes with the status at offset 3, then 6.
    YRLConfiguration* r = record(message, instrument, statusOffset + 1);
    if (!r || byteAt(message->payload, statusOffset) != 0)
        return nullptr;
    return replyfield::bytes(message, instrument, length) ? r : nullptr;
}

struct Reply
{
    const char* code;
    void (*parser)(const commsMessage*, c_Instrument*);
};

// Both yrlReplyCodes and registerYrlReplyParsers walk this code-to-parser table, so the codes
// listed and the codes registered are the same; "dg" uses the SDI-12 logger's parser.
const Reply REPLIES[] = {
    {"sz", mYRL_ProcessSZReply}, {"zc", mYRL_ProcessZCReply}, {"zf", mYRL_ProcessZFReply},
    {"rb", mYRL_ProcessRBReply}, {"ds", mYRL_ProcessDSReply}, {"du", mYRL_ProcessDUReply},
    {"di", mYRL_ProcessDIReply}, {"dg", mSDI12_ProcessDGReply}, {"dl", mYRL_ProcessDLReply},
    {"dn", mYRL_ProcessDNReply}, {"dy", mYRL_ProcessDYReply}, {"de", mYRL_ProcessDEReply},
    {"df", mYRL_ProcessDFReply}, {"ca", mYRL_ProcessCAReply}, {"cb", mYRL_ProcessCBReply},
    {"cc", mYRL_ProcessCCReply}, {"eb", mYRL_ProcessEBReply}, {"ee", mYRL_ProcessEEReply},
    {"eh", mYRL_ProcessEHReply}, {"ej", mYRL_ProcessEJReply}, {"el", mYRL_ProcessELReply},
    {"ua", mYRL_ProcessUAReply}, {"uc", mYRL_ProcessUCReply}, {"ud", mYRL_ProcessUDReply}};

} // namespace

void mYRL_ProcessSZReply(const commsMessage* message, c_Instrument* instrument)
{
    YRLConfiguration* r = record(message, instrument, SZ_LENGTH);
    if (!r)
        return;
    const QByteArray& p = message->payload;
    // Four words sit at offsets 0, 4, 8 and 12, read with the false flag where the other replies
    // pass true; the shorts follow from offset 16, two bytes each.
    r->statusFlags = quint32(GetIntFromBytes(p, 0, false));
    r->statusWord1 = quint32(GetIntFromBytes(p, 4, false));
    r->statusWord2 = quint32(GetIntFromBytes(p, 8, false));
    r->nextMeasurementWord = GetIntFromBytes(p, 12, false);
    for (int i = 0; i < int(r->statusShorts.size()); ++i)
        r->statusShorts[size_t(i)] = shortAt(p, 16 + i * 2);
}

void mYRL_ProcessZCReply(const commsMessage* message, c_Instrument* instrument)
{
    if (YRLConfiguration* r = record(message, instrument, ZC_LENGTH))
        r->nextMeasurementWord = GetIntFromBytes(message->payload, 0, true);
}

// Four channel numbers, then each one's next-measurement word.
void mYRL_ProcessZFReply(const commsMessage* message, c_Instrument* instrument)
{
    if (!record(message, instrument, ZF_LENGTH))
        return;
    const QByteArray& p = message->payload;
    for (int k = 0; k < YRL_LIVE_BLOCK_CHANNELS; ++k) {
        // Channel k's number is byte k and its word starts at 4 + 4k, e.g. k 2 reads bytes 12 to
        // 15; an unknown channel is refused while the other three are still stored.
        if (InstrumentChannel* channel = readBackChannel(message, instrument, byteAt(p, k)))
            channel->auxValue1 = quint32(GetIntFromBytes(p, 4 + 4 * k, true));
    }
}

// Four index bytes (channel in the low five or, from firmware 211, six bits;
// bit 6 the value's validity), then each channel's raw value and value.
void mYRL_ProcessRBReply(const commsMessage* message, c_Instrument* instrument)
{
    if (!record(message, instrument, RB_LENGTH))
        return;
    const QByteArray& p = message->payload;
    // The mask is chosen from the instrument's application firmware number as each reply arrives.
    const bool wide = instrument->information.appFirmwareNumber >= YRL_WIDE_CHANNEL_INDEX_FIRMWARE;
    for (int k = 0; k < YRL_LIVE_BLOCK_CHANNELS; ++k) {
        const quint8 index = byteAt(p, k);
        InstrumentChannel* channel =
            readBackChannel(message, instrument, index & (wide ? WIDE_CHANNEL_MASK : NARROW_CHANNEL_MASK));
        if (!channel)
            continue;
        channel->latestValueValid = index & VALUE_VALID_BIT;
        // Pair k holds the raw value at 4 + 8k and the value at 8 + 8k, e.g. k 1 at 12 and 16.
        channel->rawValue = floatAt(p, 4 + 8 * k);
        channel->latestValue = floatAt(p, 8 + 8 * k);
    }
}

void mYRL_ProcessDSReply(const commsMessage* message, c_Instrument* instrument)
{
    YRLConfiguration* r = record(message, instrument, DS_LENGTH);
    if (!r)
        return;
    const QByteArray& p = message->payload;
    r->psMain = floatAt(p, 0);
    r->psSecondary = floatAt(p, 4);
    r->psExtra1 = floatAt(p, 8);
    r->psExtra2 = floatAt(p, 12);
    r->psExtra3 = floatAt(p, 16);
    // The always-on byte is optional: a reply of exactly 20 bytes leaves alwaysOn as it was.
    if (p.size() > DS_LENGTH)
        r->alwaysOn = byteAt(p, DS_LENGTH);
}

void mYRL_ProcessDUReply(const commsMessage* message, c_Instrument* instrument)
{
    YRLConfiguration* r = record(message, instrument, DU_LENGTH);
    if (!r)
        return;
    const QByteArray& p = message->payload;
    const int schedule = byteAt(p, 0);
    const int block = byteAt(p, 1);
    // Both header bytes are bounds-checked before use, so a bad schedule or block is refused with
    // nothing written.
    if (schedule >= YRL_SCHEDULE_COUNT || block >= YRL_SCHEDULE_ITEMS / YRL_SCHEDULE_BLOCK_ITEMS) {
        replyfield::refuse(message, instrument, QStringLiteral("no schedule %1 block %2").arg(schedule).arg(block));
        return;
    }
    for (int i = 0; i < YRL_SCHEDULE_BLOCK_ITEMS; ++i) {
        // Entry i of block b lands at item b × YRL_SCHEDULE_BLOCK_ITEMS + i, read from offset 4 +
        // 4i.
        r->customSchedules[size_t(schedule)].setEntry(block * YRL_SCHEDULE_BLOCK_ITEMS + i,
                                                      GetIntFromBytes(p, 4 + i * 4, true));
    }
}

// An unconfigured channel keeps its texts, factors and interval.
void mYRL_ProcessDIReply(const commsMessage* message, c_Instrument* instrument)
{
    YRLConfiguration* r = record(message, instrument, DI_LENGTH);
    // The channel number is byte 0; a missing record or an unknown channel stops the parse here.
    InstrumentChannel* c = r ? readBackChannel(message, instrument, byteAt(message->payload, 0)) : nullptr;
    if (!c)
        return;
    const QByteArray& p = message->payload;
    sdi12ChannelIdentityFromReply(c, p);
    if (c->type == CHANNEL_TYPE_NONE)
        return;
    sdi12ChannelTextsFromTable(c, r->deviceDefinitions);
    // The factors sit at 12, 16, 20 and 24, followed by the interval type at 28.
    c->factor1 = floatAt(p, 12);
    c->factor2 = floatAt(p, 16);
    c->factor3 = floatAt(p, 20);
    c->factor4 = floatAt(p, 24);
    c->measurementIntervalType = byteAt(p, 28);
    // Three bytes, high first: 0x00, 0x01, 0x2C give 300.
    c->measurementInterval = quint32(byteAt(p, 29)) << 16 | quint32(byteAt(p, 30)) << 8 | byteAt(p, 31);
}

// Fifteen ids; fillers and ids the table does not know are dropped.
void mYRL_ProcessDYReply(const commsMessage* message, c_Instrument* instrument)
{
    YRLConfiguration* r = record(message, instrument, DY_LENGTH);
    if (!r)
        return;
    // Id i sits at 4 + 2i; addWhitelistId decides which ids are kept.
    for (int i = 0; i < YRL_WHITELIST_BLOCK_IDS; ++i)
        r->addWhitelistId(shortAt(message->payload, 4 + 2 * i));
}

void mYRL_ProcessDEReply(const commsMessage* message, c_Instrument* instrument)
{
    if (YRLConfiguration* r = record(message, instrument, 1))
        r->availableChannelCount = byteAt(message->payload, 0);
}

// Into the first free available channel, with the table's texts.
void mYRL_ProcessDFReply(const commsMessage* message, c_Instrument* instrument)
{
    YRLConfiguration* r = record(message, instrument, DF_LENGTH);
    if (!r)
        return;
    // When no free slot is found, value gives nullptr and the reply is refused.
    InstrumentChannel* c = r->availableChannels.value(r->firstFreeAvailableChannel(), nullptr);
    if (!c) {
        replyfield::refuse(message, instrument, QStringLiteral("no free available-channel slot"));
        return;
    }
    const QByteArray& p = message->payload;
    // Bytes 0 and 4 are not read; the device id comes from bytes 1 and 2, the type from 3, the
    // physical channel from 5 and the device channel from 6.
    c->deviceID = shortAt(p, 1);
    c->type = byteAt(p, 3);
    c->phyChan = byteAt(p, 5);
    c->deviceChan = byteAt(p, 6);
    const YRLDeviceIDDefinitions* table = r->deviceDefinitions;
    sdi12ChannelTextsFromTable(c, table);
    // Name, unit and raw unit are then set from the table by device id and device channel.
    c->name = table->channelName(c->deviceID, c->deviceChan);
    c->unit = table->channelUnit(c->deviceID, c->deviceChan);
    c->rawunit = table->channelThirdText(c->deviceID, c->deviceChan);
}

void mYRL_ProcessCAReply(const commsMessage* message, c_Instrument* instrument)
{
    if (YRLConfiguration* r = record(message, instrument, 0))
        sdi12StoreConversionHeader(message, instrument, r->conversionObjects);
}

void mYRL_ProcessCBReply(const commsMessage* message, c_Instrument* instrument)
{
    if (YRLConfiguration* r = record(message, instrument, 0))
        sdi12StoreTablePoint(message, instrument, r->conversionObjects);
}

void mYRL_ProcessCCReply(const commsMessage* message, c_Instrument* instrument)
{
    if (YRLConfiguration* r = record(message, instrument, 0))
        sdi12StoreScriptRow(message, instrument, r->conversionObjects);
}

void mYRL_ProcessEBReply(const commsMessage* message, c_Instrument* instrument)
{
    YRLConfiguration* r = recordWithValues(message, instrument, 0, EB_LENGTH);
    if (!r)
        return;
    const QByteArray& p = message->payload;
    // Same order as the file's factors: mw, cp, rs, kc, z, hc and ze at offsets 4 to 28, after the
    // status byte and three more.
    float* factors[] = {&r->mw, &r->cp, &r->rs, &r->kc, &r->z, &r->hc, &r->ze};
    for (int i = 0; i < int(std::size(factors)); ++i)
        *factors[i] = floatAt(p, 4 + 4 * i);
}

void mYRL_ProcessEEReply(const commsMessage* message, c_Instrument* instrument)
{
    YRLConfiguration* r = recordWithValues(message, instrument, 0, EE_LENGTH);
    if (!r)
        return;
    const QByteArray& p = message->payload;
    const QPair<quint8*, float*> inputs[] = {{&r->rhChannel, &r->rhVal},
                                             {&r->tempChannel, &r->tempVal},
                                             {&r->windspeedChannel, &r->windspeedVal},
                                             {&r->solarradiationChannel, &r->solarradiationVal},
                                             {&r->bpChannel, &r->bpVal}};
    // Input i has its channel byte at 1 + 5i and its float at 2 + 5i, e.g. bp (i 4) at 21 and 22
    // to 25, ending on the last of the 26 bytes.
    for (int i = 0; i < int(std::size(inputs)); ++i) {
        *inputs[i].first = byteAt(p, 1 + 5 * i);
        *inputs[i].second = floatAt(p, 2 + 5 * i);
    }
}

void mYRL_ProcessEHReply(const commsMessage* message, c_Instrument* instrument)
{
    if (YRLConfiguration* r = record(message, instrument, EH_LENGTH))
        r->alarmReceiver = message->payload.left(EH_LENGTH);
}

void mYRL_ProcessEJReply(const commsMessage* message, c_Instrument* instrument)
{
    // Taken as received from the first four bytes.
    if (YRLConfiguration* r = record(message, instrument, EJ_LENGTH))
        r->refreshTime = quint32(GetIntFromBytes(message->payload, 0, true));
}

void mYRL_ProcessELReply(const commsMessage* message, c_Instrument* instrument)
{
    YRLConfiguration* r = recordWithValues(message, instrument, EL_STATUS_LENGTH - 1, EL_LENGTH);
    if (!r)
        return;
    // The two option bytes follow the status byte at offset 3.
    r->sdi12Option1 = byteAt(message->payload, 4);
    r->sdi12Option2 = byteAt(message->payload, 5);
}

void mYRL_ProcessUAReply(const commsMessage* message, c_Instrument* instrument)
{
    if (YRLConfiguration* r = record(message, instrument, 1))
        r->sdi12ModeState = byteAt(message->payload, 0);
}

void mYRL_ProcessUCReply(const commsMessage* message, c_Instrument* instrument)
{
    // The completion and result replies both go to busInquiry through the SDI-12 helpers.
    if (YRLConfiguration* r = record(message, instrument, 0))
        sdi12StoreBusCompletion(message, instrument, r->busInquiry);
}

void mYRL_ProcessUDReply(const commsMessage* message, c_Instrument* instrument)
{
    if (YRLConfiguration* r = record(message, instrument, 0))
        sdi12StoreBusResult(message, instrument, r->busInquiry);
}

QList<QByteArray> yrlReplyCodes()
{
    // Codes are collected in table order.
    QList<QByteArray> codes;
    for (const Reply& reply : REPLIES)
        codes << reply.code;
    return codes;
}

void registerYrlReplyParsers()
{
    // Each code is registered for DEVICE_TYPE_YRL only.
    for (const Reply& reply : REPLIES)
        registerReplyParser(reply.code, DEVICE_TYPE_YRL, reply.parser);
}
