#include "Communications/instrumentcommands.h"

#include "Communications/commsmessage.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Communications/tevcommon.h"
#include "Helper/utility.h"

namespace {
// A read whose reply code is the command's in lower case.
void buildRead(QByteArray* code, QByteArray* payload, QByteArray* expectedReply, const QByteArray& codeText)
{
    mTevCommon_BuildCommand(code, payload, expectedReply, codeText, QByteArray(), codeText.toLower());
}

template <int Channel>
void liveChannelReply(const commsMessage* message, c_Instrument* instrument)
{
    mInstrument_ProcessLiveChannelValue(mInstrument_ReplyText(message), Channel, instrument);
}
} // namespace

void mInstrument_BuildCACommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    buildRead(code, payload, expectedReply, "CA");
}

void mInstrument_BuildCCCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    buildRead(code, payload, expectedReply, "CC");
}

void mInstrument_BuildCDCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    buildRead(code, payload, expectedReply, "CD");
}

void mInstrument_BuildCGCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    buildRead(code, payload, expectedReply, "CG");
}

void mInstrument_BuildCHCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    buildRead(code, payload, expectedReply, "CH");
}

void mInstrument_BuildCICommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    buildRead(code, payload, expectedReply, "CI");
}

void mInstrument_BuildSICommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    buildRead(code, payload, expectedReply, "SI");
}

void mInstrument_BuildSZCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    buildRead(code, payload, expectedReply, "SZ");
}

void mInstrument_BuildZCCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    buildRead(code, payload, expectedReply, "ZC");
}

void mInstrument_BuildZACommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    mTevCommon_BuildCommand(code, payload, expectedReply, "ZA", QByteArray(), "aa");
}

void mInstrument_BuildECCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    mTevCommon_BuildCommand(code, payload, expectedReply, "EC", QByteArray(), "aa");
}

bool mInstrument_HasPayload(const commsMessage* message, c_Instrument* instrument, int minimumLength)
{
    if (message->payload.size() >= minimumLength)
        return true;
    instrument->communicationsLog()->addMessage(QString("Reply (%1) too short: %2 bytes, at least %3 expected")
                                                    .arg(QString::fromLatin1(message->code.toHex()))
                                                    .arg(message->payload.size())
                                                    .arg(minimumLength));
    return false;
}

QString mInstrument_ReplyText(const commsMessage* message)
{
    const QByteArray& payload = message->payload;
    const int end = payload.indexOf('\0');
    return QString::fromUtf8(end < 0 ? payload : payload.left(end));
}

void mInstrument_ProcessLiveChannelValue(const QString& text, int channel, c_Instrument* instrument)
{
    if (channel < 0 || channel >= instrument->channels.size()) {
        instrument->communicationsLog()->addMessage(
            QString("Live value for channel %1 ignored: the instrument has %2 channels")
                .arg(channel)
                .arg(instrument->channels.size()));
        return;
    }
    InstrumentChannel* target = instrument->channels.at(channel);
    if (text.contains(QLatin1String("--"))) {
        target->latestValueValid = false;
        return;
    }
    bool ok = false;
    const double value = GetDoubleFromLocaleString(text.trimmed(), &ok);
    target->latestValue = float(value);
    target->latestValueValid = ok;
}

void mInstrument_ProcessLiveChannel0Reply(const commsMessage* m, c_Instrument* i) { liveChannelReply<0>(m, i); }
void mInstrument_ProcessLiveChannel1Reply(const commsMessage* m, c_Instrument* i) { liveChannelReply<1>(m, i); }
void mInstrument_ProcessLiveChannel2Reply(const commsMessage* m, c_Instrument* i) { liveChannelReply<2>(m, i); }
void mInstrument_ProcessLiveChannel3Reply(const commsMessage* m, c_Instrument* i) { liveChannelReply<3>(m, i); }
void mInstrument_ProcessLiveChannel4Reply(const commsMessage* m, c_Instrument* i) { liveChannelReply<4>(m, i); }
void mInstrument_ProcessLiveChannel5Reply(const commsMessage* m, c_Instrument* i) { liveChannelReply<5>(m, i); }
void mInstrument_ProcessLiveChannel6Reply(const commsMessage* m, c_Instrument* i) { liveChannelReply<6>(m, i); }
void mInstrument_ProcessLiveChannel7Reply(const commsMessage* m, c_Instrument* i) { liveChannelReply<7>(m, i); }
void mInstrument_ProcessLiveChannel8Reply(const commsMessage* m, c_Instrument* i) { liveChannelReply<8>(m, i); }
void mInstrument_ProcessLiveChannel9Reply(const commsMessage* m, c_Instrument* i) { liveChannelReply<9>(m, i); }
void mInstrument_ProcessLiveChannel10Reply(const commsMessage* m, c_Instrument* i) { liveChannelReply<10>(m, i); }
void mInstrument_ProcessLiveChannel11Reply(const commsMessage* m, c_Instrument* i) { liveChannelReply<11>(m, i); }
