/*
 * Builds the GWN logger's command texts and parses its replies into the instrument's
 * GWNConfiguration record and channel list. Each builder fills the code, payload and
 * expected-reply outputs. The parsers are keyed by lowercase reply code and entered for
 * DEVICE_TYPE_GWN exactly once, under a std::call_once flag. Reply payloads are read as fixed
 * 4-character fields: CA gives the channel count and an optional input word, and CG binds a
 * channel to a conversion and renames it. Result (RZ) and raw-value replies both end in
 * mGWN_ProcessChannelRawValue.
 */
#include "Instruments/GWN/Comms/gwncommands.h"

#include "Communications/commsmessage.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Communications/instrumentcommands.h"
#include "Communications/processcommsmessage.h"
#include "Communications/tevcommon.h"
#include "Helper/utility.h"
#include "Instruments/GWN/Comms/gwnconfiguration.h"

#include <mutex>

namespace {

// Width of every numeric field in these payloads; it also sets the zero padding of the CX channel
// count.
constexpr int FIELD_WIDTH = 4;
// An RZ result's value follows its 4-character index and spans 12 characters, so a full RZ payload
// has 16.
constexpr int RESULT_VALUE_OFFSET = 4;
constexpr int RESULT_VALUE_WIDTH = 12;

// The live commands of channel 0 follow each other in the alphabet.
QByteArray channelCode(char first, int channel)
{
    // The channel is clamped to 0..9. With first 'B': channel 3 gives "RE", and channel 12 is
    // clamped to 9 and gives "RK". With 'L', channel 9 gives "RU".
    return QByteArray(1, 'R') + char(first + qBound(0, channel, LOGGER_MEASUREMENT_CHANNELS - 1));
}

void buildChannelRead(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, char first, int channel)
{
    const QByteArray codeText = channelCode(first, channel);
    // The payload is empty, and the expected reply is the lowercase code ("re"), which matches the
    // parser keys.
    mTevCommon_BuildCommand(code, payload, expectedReply, codeText, QByteArray(), codeText.toLower());
}

GWNConfiguration* gwnReadBack(const commsMessage* message, c_Instrument* instrument)
{
    auto* record = instrument->configurationAs<GWNConfiguration>();
    // Yields null, after logging a refusal, when the instrument has no GWNConfiguration; callers
    // must then stop.
    if (!record)
        mLogger_LogRefusal(message, instrument, "no logger configuration");
    return record;
}

// The channel is a template argument so that each reply code maps to a plain function with the
// ReplyParser signature.
template <int Channel>
void rawValueReply(const commsMessage* message, c_Instrument* instrument)
{
    mGWN_ProcessChannelRawValue(QString::fromLatin1(message->payload), Channel, instrument);
}

void registerAll()
{
    // The shared logger parsers are entered first and the logger's own after them. "rb".."rk" map
    // to channels 0 to 9, matching the codes built by channelCode with 'B'.
    registerLoggerFamilyReplyParsers();
    const QList<QPair<const char*, ReplyParser>> parsers = {
        {"cc", mGWN_ProcessCCReply},
        {"ca", mGWN_ProcessCAReply},
        {"cg", mGWN_ProcessCGReply},
        {"rz", mGWN_ProcessRZReply},
        {"rb", mGWN_ProcessChannel0RawValueReply},
        {"rc", mGWN_ProcessChannel1RawValueReply},
        {"rd", mGWN_ProcessChannel2RawValueReply},
        {"re", mGWN_ProcessChannel3RawValueReply},
        {"rf", mGWN_ProcessChannel4RawValueReply},
        {"rg", mGWN_ProcessChannel5RawValueReply},
        {"rh", mGWN_ProcessChannel6RawValueReply},
        {"ri", mGWN_ProcessChannel7RawValueReply},
        {"rj", mGWN_ProcessChannel8RawValueReply},
        {"rk", mGWN_ProcessChannel9RawValueReply}};
    for (const auto& parser : parsers)
        registerReplyParser(parser.first, DEVICE_TYPE_GWN, parser.second);
}

} // namespace

void mGWN_BuildRawValueCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, int channel)
{
    buildChannelRead(code, payload, expectedReply, 'B', channel);
}

void mGWN_BuildValueAndUnitCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, int channel)
{
    buildChannelRead(code, payload, expectedReply, 'L', channel);
}

void mGWN_BuildCPCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, const GWNConfiguration& edited,
                         const c_Instrument& instrument)
{
    mLogger_BuildCPCommand(code, payload, expectedReply, edited.measurementInterval, edited.liveMeasurementTiming,
                           instrument);
}

void mGWN_BuildCXCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, const GWNConfiguration& edited)
{
    const QByteArray fields = GetZeroPaddedString(quint32(edited.channelCount), FIELD_WIDTH).toLatin1()
                              + GetHexStringFromShort(edited.inputConfiguration).toLatin1();
    // The payload is the count zero-padded to 4 digits followed by the input configuration in hex;
    // for example, count 5 starts with "0005". The logger answers "aa".
    mTevCommon_BuildCommand(code, payload, expectedReply, "CX", fields, "aa");
}

void mGWN_ProcessCCReply(const commsMessage* message, c_Instrument* instrument)
{
    // The shared mode parser stores the live timing directly in the record's
    // liveMeasurementTiming.
    if (GWNConfiguration* record = gwnReadBack(message, instrument))
        mLogger_ProcessModeReply(message, instrument, &record->liveMeasurementTiming);
}

// The channel types are cleared so that the channel replies that follow
// name the channels the logger now has.
void mGWN_ProcessCAReply(const commsMessage* message, c_Instrument* instrument)
{
    // 8 characters: the count plus the 4-character input word.
    constexpr int withInputWord = 2 * FIELD_WIDTH;
    GWNConfiguration* record = gwnReadBack(message, instrument);
    if (!record || !mLogger_HasLength(message, instrument, FIELD_WIDTH))
        return;
    record->channelCount = mLogger_DecimalField(mLogger_Field(message, 0, FIELD_WIDTH));
    // A 4-character payload sets only the count and leaves inputConfiguration and its reported
    // flag unchanged. A longer payload must also pass the 8-character check before the word is
    // read.
    if (message->payload.size() > FIELD_WIDTH && mLogger_HasLength(message, instrument, withInputWord)) {
        record->inputConfiguration =
            quint16(GetUIntFromHexString(QString::fromLatin1(mLogger_Field(message, FIELD_WIDTH, FIELD_WIDTH))));
        record->inputConfigurationReported = true;
    }
    // Every channel, including the result channels, is cleared, not just the first channelCount.
    for (InstrumentChannel* channel : qAsConst(instrument->channels))
        channel->type = CHANNEL_TYPE_NONE;
}

void mGWN_ProcessCGReply(const commsMessage* message, c_Instrument* instrument)
{
    GWNConfiguration* record = gwnReadBack(message, instrument);
    if (!record || !mLogger_HasLength(message, instrument, 2 * FIELD_WIDTH))
        return;
    const int channel = mLogger_DecimalOrInvalidField(mLogger_Field(message, 0, FIELD_WIDTH));
    const int conversion = mLogger_DecimalOrInvalidField(mLogger_Field(message, FIELD_WIDTH, FIELD_WIDTH));
    // Rejects negative indexes and any index past the channel list, with a logged refusal.
    if (channel < 0 || channel >= instrument->channels.size()) {
        mLogger_LogRefusal(message, instrument, QString("no channel %1").arg(channel));
        return;
    }
    InstrumentChannel* target = instrument->channels.at(channel);
    target->conversionIndex = quint16(conversion);
    // The description is set after conversionIndex, because setChannelDescription reads that
    // index.
    record->setChannelDescription(target, channel);
}

// Results land in the ten channels after the measurement channels.
// Without its index a result belongs nowhere; without its value it reads
// as not valid.
void mGWN_ProcessRZReply(const commsMessage* message, c_Instrument* instrument)
{
    // No configuration record is needed, since a result writes only to channels.
    if (!mLogger_HasLength(message, instrument, FIELD_WIDTH))
        return;
    const int index = mLogger_DecimalField(mLogger_Field(message, 0, FIELD_WIDTH));
    if (index < 0 || index >= LOGGER_MEASUREMENT_CHANNELS) {
        mLogger_LogRefusal(message, instrument, QString("no result %1").arg(index));
        return;
    }
    // A reply shorter than 16 characters is noted, and the value is still taken from what is
    // there.
    mLogger_NoteShortLiveReply(message, instrument, RESULT_VALUE_OFFSET + RESULT_VALUE_WIDTH);
    const QByteArray value = mLogger_WholeField(message->payload, RESULT_VALUE_OFFSET, RESULT_VALUE_WIDTH);
    // For example, result index 2 goes to channel 12 (10 + 2).
    mGWN_ProcessChannelRawValue(QString::fromLatin1(value), LOGGER_MEASUREMENT_CHANNELS + index, instrument);
}

void mGWN_ProcessChannelRawValue(const QString& text, int channel, c_Instrument* instrument)
{
    // An out-of-range channel is dropped without any log.
    if (channel < 0 || channel >= instrument->channels.size())
        return;
    InstrumentChannel* target = instrument->channels.at(channel);
    // A "- -" reading marks the value not valid and sets the raw value to 0.
    if (text.contains(QLatin1String("- -"))) {
        target->latestValueValid = false;
        target->rawValue = 0;
        return;
    }
    bool ok = false;
    const double value = GetDoubleFromLocaleString(text.trimmed(), &ok);
    // Empty text stores NaN; any other text stores the parsed number. In both cases the validity
    // follows ok.
    target->rawValue = text.isEmpty() ? GetNaN() : float(value);
    target->latestValueValid = ok;
}

void mGWN_ProcessChannel0RawValueReply(const commsMessage* m, c_Instrument* i) { rawValueReply<0>(m, i); }
void mGWN_ProcessChannel1RawValueReply(const commsMessage* m, c_Instrument* i) { rawValueReply<1>(m, i); }
void mGWN_ProcessChannel2RawValueReply(const commsMessage* m, c_Instrument* i) { rawValueReply<2>(m, i); }
void mGWN_ProcessChannel3RawValueReply(const commsMessage* m, c_Instrument* i) { rawValueReply<3>(m, i); }
void mGWN_ProcessChannel4RawValueReply(const commsMessage* m, c_Instrument* i) { rawValueReply<4>(m, i); }
void mGWN_ProcessChannel5RawValueReply(const commsMessage* m, c_Instrument* i) { rawValueReply<5>(m, i); }
void mGWN_ProcessChannel6RawValueReply(const commsMessage* m, c_Instrument* i) { rawValueReply<6>(m, i); }
void mGWN_ProcessChannel7RawValueReply(const commsMessage* m, c_Instrument* i) { rawValueReply<7>(m, i); }
void mGWN_ProcessChannel8RawValueReply(const commsMessage* m, c_Instrument* i) { rawValueReply<8>(m, i); }
void mGWN_ProcessChannel9RawValueReply(const commsMessage* m, c_Instrument* i) { rawValueReply<9>(m, i); }

void registerGwnReplyParsers()
{
    static std::once_flag registered;
    // Safe across threads and repeated calls: registerAll runs only on the first call.
    std::call_once(registered, registerAll);
}
