/*
 * Builds the shared read commands and parses the replies that several instrument families use.
 * Each builder hands a two-letter code, an empty payload and the reply code it waits for to
 * mTevCommon_BuildCommand. The live-channel reply functions pass the reply text from
 * mInstrument_ReplyText to mInstrument_ProcessLiveChannelValue, which sets latestValue and
 * latestValueValid of one InstrumentChannel. The replyfield helpers each convert one reply field;
 * when a conversion fails they leave the output as it was and log the reason through refuse.
 */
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
    // Every read goes out with an empty payload, and the reply it waits for is the code in lower
    // case: "SZ" waits for "sz".
    mTevCommon_BuildCommand(code, payload, expectedReply, codeText, QByteArray(), codeText.toLower());
}

// The channel number is a template argument, so the twelve reply functions below share one body
// with their channel fixed at compile time.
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

void mInstrument_BuildCECommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    buildRead(code, payload, expectedReply, "CE");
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

void mInstrument_BuildECCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    // Unlike the reads, EC and ZA wait for "aa" rather than their own code in lower case.
    mTevCommon_BuildCommand(code, payload, expectedReply, "EC", QByteArray(), "aa");
}

void mInstrument_BuildZACommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply)
{
    mTevCommon_BuildCommand(code, payload, expectedReply, "ZA", QByteArray(), "aa");
}

QString mInstrument_ReplyText(const commsMessage* message)
{
    const QByteArray& payload = message->payload;
    // With no zero byte the whole payload is the text; with one, only the bytes before it count,
    // so a payload of "12.5", a zero byte and "xx" gives "12.5".
    const int end = payload.indexOf('\0');
    return QString::fromUtf8(end < 0 ? payload : payload.left(end));
}

void mInstrument_ProcessLiveChannelValue(const QString& text, int channel, c_Instrument* instrument)
{
    // The bound check comes first because an instrument may have fewer than twelve channels: the
    // channel-11 reply on an instrument with 8 channels is logged and dropped, and nothing is
    // written.
    if (channel < 0 || channel >= instrument->channels.size()) {
        instrument->communicationsLog()->addMessage(
            QString("Live value for channel %1 ignored: the instrument has %2 channels")
                .arg(channel)
                .arg(instrument->channels.size()));
        return;
    }
    InstrumentChannel* target = instrument->channels.at(channel);
    // This test runs before any parsing and only clears the valid flag, so latestValue keeps the
    // last good reading.
    if (text.contains(QLatin1String("--"))) {
        target->latestValueValid = false;
        return;
    }
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // Text that is not a number stores 0 and clears the flag, so readers must check
    // latestValueValid before they use latestValue.
    target->latestValue = ok ? float(value) : 0.0f;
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

namespace replyfield {

void refuse(const commsMessage* message, c_Instrument* instrument, const QString& why)
{
    // Only the first two bytes of the message code go into the log line.
    instrument->communicationsLog()->addMessage(
        QString("Reply (%1) refused: %2").arg(QString::fromLatin1(message->code.left(2)), why));
}

bool text(const commsMessage* message, c_Instrument* instrument, int minimumLength, QString* text)
{
    *text = mInstrument_ReplyText(message);
    // The length counts characters of the text up to the first zero byte, so zero padding does not
    // help a short reply pass; *text is filled even when the check fails.
    if (text->size() >= minimumLength)
        return true;
    refuse(message, instrument, QString("%1 characters, at least %2 expected").arg(text->size()).arg(minimumLength));
    return false;
}

bool bytes(const commsMessage* message, c_Instrument* instrument, int minimumLength)
{
    // Unlike text, this counts the raw payload bytes, zero bytes included.
    const int size = message->payload.size();
    if (size >= minimumLength)
        return true;
    refuse(message, instrument, QString("%1 bytes, at least %2 expected").arg(size).arg(minimumLength));
    return false;
}

bool integer(const commsMessage* message, c_Instrument* instrument, const QString& field, qint32* value)
{
    bool ok = false;
    // Base 10 keeps a leading zero from meaning octal: "010" reads as 10.
    const qint32 read = field.trimmed().toInt(&ok, 10);
    // On failure *value is not touched, so a caller can set a default before the call.
    if (ok)
        *value = read;
    else
        refuse(message, instrument, QString("\"%1\" is not a whole number").arg(field));
    return ok;
}

bool real(const commsMessage* message, c_Instrument* instrument, const QString& field, double* value)
{
    bool ok = false;
    const double read = field.trimmed().toDouble(&ok);
    if (ok)
        *value = read;
    else
        refuse(message, instrument, QString("\"%1\" is not a number").arg(field));
    return ok;
}

bool hexadecimal(const commsMessage* message, c_Instrument* instrument, const QString& field, quint32* value)
{
    bool ok = false;
    // Base 16: "1F" gives 31, and a value too large for 32 bits fails and is refused.
    const quint32 read = field.trimmed().toUInt(&ok, 16);
    if (ok)
        *value = read;
    else
        refuse(message, instrument, QString("\"%1\" is not a hexadecimal number").arg(field));
    return ok;
}

} // namespace replyfield
