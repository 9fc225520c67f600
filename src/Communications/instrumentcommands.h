#ifndef TEV_COMMUNICATIONS_INSTRUMENTCOMMANDS_H
#define TEV_COMMUNICATIONS_INSTRUMENTCOMMANDS_H

// Commands and replies that several instrument families share: reads without
// a payload whose reply is the command in lower case, and the live-value
// replies that each fill one live channel of the instrument record. Builders
// clear and fill the command code, the payload and the expected reply code.
// Parsers run under the instrument's data lock (the reply dispatcher holds it).

#include <QByteArray>
#include <QString>

struct commsMessage;
class c_Instrument;

void mInstrument_BuildCACommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mInstrument_BuildCCCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mInstrument_BuildCDCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mInstrument_BuildCECommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mInstrument_BuildCGCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mInstrument_BuildCHCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mInstrument_BuildCICommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mInstrument_BuildSICommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mInstrument_BuildSZCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mInstrument_BuildZCCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
// The reverse-Peltier test; answered by "aa".
void mInstrument_BuildECCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
// Starts a measurement now; answered by "aa".
void mInstrument_BuildZACommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);

// The text of a reply: its payload up to the first zero byte.
QString mInstrument_ReplyText(const commsMessage* message);

// One live value into channel `channel` of the instrument: a text holding
// "--" anywhere marks the channel not valid and keeps its value; any other
// text is read as the instrument writes numbers, with a decimal point
// whatever the computer's locale, and the channel is valid exactly when it
// was a number. A channel the instrument does not have is left alone.
void mInstrument_ProcessLiveChannelValue(const QString& text, int channel, c_Instrument* instrument);

// The live-value replies of channels 0 to 11: the whole reply text into the
// channel of that number.
void mInstrument_ProcessLiveChannel0Reply(const commsMessage* message, c_Instrument* instrument);
void mInstrument_ProcessLiveChannel1Reply(const commsMessage* message, c_Instrument* instrument);
void mInstrument_ProcessLiveChannel2Reply(const commsMessage* message, c_Instrument* instrument);
void mInstrument_ProcessLiveChannel3Reply(const commsMessage* message, c_Instrument* instrument);
void mInstrument_ProcessLiveChannel4Reply(const commsMessage* message, c_Instrument* instrument);
void mInstrument_ProcessLiveChannel5Reply(const commsMessage* message, c_Instrument* instrument);
void mInstrument_ProcessLiveChannel6Reply(const commsMessage* message, c_Instrument* instrument);
void mInstrument_ProcessLiveChannel7Reply(const commsMessage* message, c_Instrument* instrument);
void mInstrument_ProcessLiveChannel8Reply(const commsMessage* message, c_Instrument* instrument);
void mInstrument_ProcessLiveChannel9Reply(const commsMessage* message, c_Instrument* instrument);
void mInstrument_ProcessLiveChannel10Reply(const commsMessage* message, c_Instrument* instrument);
void mInstrument_ProcessLiveChannel11Reply(const commsMessage* message, c_Instrument* instrument);

// Reading the fields of a reply. A field that is missing or does not convert
// is refused: the value stays as it was and the instrument's communications
// log says why ("Reply (cf) refused: ..."). Numbers are read as the
// instruments write them, with a decimal point whatever the locale.
namespace replyfield {
void refuse(const commsMessage* message, c_Instrument* instrument, const QString& why);
// The reply text when it holds at least minimumLength characters.
bool text(const commsMessage* message, c_Instrument* instrument, int minimumLength, QString* text);
// Whether a binary reply holds at least minimumLength bytes.
bool bytes(const commsMessage* message, c_Instrument* instrument, int minimumLength);
bool integer(const commsMessage* message, c_Instrument* instrument, const QString& field, qint32* value);
bool real(const commsMessage* message, c_Instrument* instrument, const QString& field, double* value);
bool hexadecimal(const commsMessage* message, c_Instrument* instrument, const QString& field, quint32* value);
} // namespace replyfield

#endif
