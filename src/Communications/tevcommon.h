/*
 * Declares the builders and parsers that every instrument shares, for the two-letter text commands
 * and for the binary FF and F1 commands of radio modems and hubs. A caller passes three byte
 * arrays to a builder, which fills them with the command code, the payload and the reply code it
 * expects. A builder and its parser are linked only by that reply code. For a read such as AB the
 * builder expects "ab", and mTevCommon_ReplyParsers maps "ab" to mTevCommon_ProcessABReply. Write
 * commands expect "aa", and no parser in that table handles "aa".
 */
#ifndef TEV_COMMUNICATIONS_TEVCOMMON_H
#define TEV_COMMUNICATIONS_TEVCOMMON_H

// The command set every instrument answers, and the binary set of radio
// modems and hubs over USB. Builders clear and fill the command code, the
// payload and the expected reply code. Parsers are called by the reply
// dispatcher under the instrument's data lock and must not take it again;
// each checks the payload length before reading.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

// Only pointers to these two types appear in this header, so forward declarations are enough and
// includers do not pull in the message and instrument headers.
struct commsMessage;
class c_Instrument;

// Widths of the name and comment fields of the instrument.
constexpr int INSTRUMENT_NAME_WIDTH = 28;
// SE cuts or pads the name to exactly this width with spaces, and SC does the same with the
// comment, so each payload is 28 bytes whatever the input length.
constexpr int INSTRUMENT_COMMENT_WIDTH = 28;

// The regional settings the "AN" command sends: the locale id as 8 digits,
// the decimal point and the list separator of the computer.
QByteArray mTevCommon_RegionalSettingsPayload();

// Every builder ends here. It clears all three arrays before appending, so reused buffers never
// keep bytes from an earlier command.
void mTevCommon_BuildCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                             const QByteArray& codeText, const QByteArray& payloadText,
                             const QByteArray& expectedText);

// Two-letter commands.
void mTevCommon_BuildABCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
// Each read builder from AB to SD sends an empty payload and expects its own two letters in lower
// case, e.g. AG expects "ag".
void mTevCommon_BuildAGCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mTevCommon_BuildAHCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mTevCommon_BuildALCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mTevCommon_BuildATCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mTevCommon_BuildADCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mTevCommon_BuildAOCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mTevCommon_BuildASCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mTevCommon_BuildAQCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mTevCommon_BuildAWCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mTevCommon_BuildAYCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mTevCommon_BuildSFCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mTevCommon_BuildSDCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
// The name is cut or padded to INSTRUMENT_NAME_WIDTH characters, and the command is acknowledged
// with "aa".
void mTevCommon_BuildSECommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                               const QString& name);
// The comment is cut or padded to INSTRUMENT_COMMENT_WIDTH characters, and the command is
// acknowledged with "aa".
void mTevCommon_BuildSCCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                               const QString& comment);
void mTevCommon_BuildAPCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                               const QDateTime& dateTime);
// The payload is built from the computer's current locale on every call. No argument is needed.
void mTevCommon_BuildANCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mTevCommon_BuildAXCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mTevCommon_BuildAFCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mTevCommon_BuildACCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                               const QString& text);
void mTevCommon_BuildAKCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                               const QString& text);
void mTevCommon_BuildAECommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                               const QString& text);
// XZ is the only builder whose expected reply code is empty. The other factory commands without
// arguments either expect "aa" or, for X0, X1, XG, XK and XN, their own letters in lower case.
void mTevCommon_BuildXZCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mTevCommon_BuildXACommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mTevCommon_BuildXECommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mTevCommon_BuildXMCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mTevCommon_BuildX0Command(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mTevCommon_BuildX1Command(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mTevCommon_BuildXGCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mTevCommon_BuildXKCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mTevCommon_BuildXNCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
// The current is narrowed to float before it is formatted as text with a decimal point.
void mTevCommon_BuildXBCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                               double currentMicroAmpere);
void mTevCommon_BuildXCCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                               float outputVoltage);
// The two values are formatted the same way and sent back to back, value 1 first.
void mTevCommon_BuildXDCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                               double calibrationValue1, double calibrationValue2);
// Only the whole part of the offset reaches the payload, bounded to the range -999 to 999.
void mTevCommon_BuildXFCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                               double rfOffset);
void mTevCommon_BuildXLCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                               float batteryCalibration);
// Unlike the other X commands, XO sends the two floats as raw bytes rather than as text.
void mTevCommon_BuildXOCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                               float calibration1, float calibration2);
void mTevCommon_BuildXODefaultCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);

// Binary commands of radio modems and hubs over USB.
void mTevCommon_BuildFF80Command(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mTevCommon_BuildFF82Command(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
// searchNumber is sent as 4 zero-padded digits. The reply expected is FF 01, which carries a count
// followed by 4-byte addresses.
void mTevCommon_BuildFF83Command(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                                 int searchNumber);
// The text goes out as Latin-1 bytes and FF 02 is expected in reply.
void mTevCommon_BuildFF84Command(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                                 const QString& text);
void mTevCommon_BuildFF85Command(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                                 const QString& text);
void mTevCommon_BuildFF86Command(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mTevCommon_BuildFF87Command(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
// The serial text goes out as Latin-1 bytes and FF 03 is expected in reply.
void mTevCommon_BuildFF88Command(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                                 const QString& comSerial);
void mTevCommon_BuildFF8BCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
// The F1 commands use 0xF1 as their first code byte and expect F1 replies: F180 expects F1 01, and
// F183 expects F1 04.
void mTevCommon_BuildF180Command(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mTevCommon_BuildF183Command(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);

// Reply parsers.
void mTevCommon_ProcessABReply(const commsMessage* message, c_Instrument* instrument);
// Each parser reads message->payload and writes into the instrument. Those that read fixed offsets
// call hasPayload first, which logs a short payload and makes the parser return without changing
// anything.
void mTevCommon_ProcessADReply(const commsMessage* message, c_Instrument* instrument);
void mTevCommon_ProcessAGReply(const commsMessage* message, c_Instrument* instrument);
void mTevCommon_ProcessAHReply(const commsMessage* message, c_Instrument* instrument);
void mTevCommon_ProcessALReply(const commsMessage* message, c_Instrument* instrument);
void mTevCommon_ProcessAOReply(const commsMessage* message, c_Instrument* instrument);
void mTevCommon_ProcessAQReply(const commsMessage* message, c_Instrument* instrument);
void mTevCommon_ProcessASReply(const commsMessage* message, c_Instrument* instrument);
void mTevCommon_ProcessATReply(const commsMessage* message, c_Instrument* instrument);
void mTevCommon_ProcessAWReply(const commsMessage* message, c_Instrument* instrument);
void mTevCommon_ProcessAYReply(const commsMessage* message, c_Instrument* instrument);
void mTevCommon_ProcessSDReply(const commsMessage* message, c_Instrument* instrument);
void mTevCommon_ProcessSFReply(const commsMessage* message, c_Instrument* instrument);
// The FF replies come from the radio modem, and the F1 replies below them come from a hub or modem
// over USB.
void mTevCommon_ProcessFF01Reply(const commsMessage* message, c_Instrument* instrument);
void mTevCommon_ProcessFF02Reply(const commsMessage* message, c_Instrument* instrument);
void mTevCommon_ProcessFF03Reply(const commsMessage* message, c_Instrument* instrument);
void mTevCommon_ProcessFF04Reply(const commsMessage* message, c_Instrument* instrument);
void mTevCommon_ProcessFF05Reply(const commsMessage* message, c_Instrument* instrument);
void mTevCommon_ProcessFF06Reply(const commsMessage* message, c_Instrument* instrument);
void mTevCommon_ProcessFF08Reply(const commsMessage* message, c_Instrument* instrument);
void mTevCommon_ProcessF101Reply(const commsMessage* message, c_Instrument* instrument);
void mTevCommon_ProcessF104Reply(const commsMessage* message, c_Instrument* instrument);

// The parsers above with their reply codes; the reply dispatcher starts its
// table with them.
struct CommonReplyParser
{
    // This is the first reply code byte: a lower-case letter for text replies, or 0xFF or 0xF1 for
    // binary ones.
    quint8 code0;
    quint8 code1;
    // The parser is called with the received message and the instrument it belongs to.
    void (*parser)(const commsMessage*, c_Instrument*);
};
// Builds a new vector on each call with 22 entries: 13 text codes, 2 F1 codes and 7 FF codes.
QVector<CommonReplyParser> mTevCommon_ReplyParsers();

#endif
