#ifndef TEV_INSTRUMENTS_GWN_COMMS_LOGGERCOMMANDS_H
#define TEV_INSTRUMENTS_GWN_COMMS_LOGGERCOMMANDS_H

// The command set the multi-channel logger (device type 4) and the
// stem-diameter gauge (device type 5) share. Payloads are fixed-width text:
// integers zero-padded on the left (a number that needs more digits goes out
// whole), reals in fixed point with the default locale's decimal separator,
// names and units as UTF-8 cut at a character boundary and padded with
// blanks to their field. Builders clear and fill the command code, the
// payload and the expected reply code; the caller holds the instrument's
// data lock while they read a record. Parsers run under the data lock (the
// reply dispatcher holds it) and write the read-back record and channels;
// each checks that the reply holds its fields first, and a reply too short
// for them changes nothing and is logged.

#include <QByteArray>
#include <QList>
#include <QString>

struct commsMessage;
class ConversionObject;
class LoggerFamilyConfiguration;
class c_Instrument;

using LoggerOut = QByteArray*;

// Widths of the fixed fields.
constexpr int LOGGER_NAME_WIDTH = 16;
constexpr int LOGGER_REAL_WIDTH = 12;
constexpr int LOGGER_POINT_DECIMALS = 4;
constexpr int LOGGER_CALIBRATION_DECIMALS = 3;

// A text as UTF-8 in exactly `width` bytes: cut at a character boundary,
// then padded with blanks.
QByteArray loggerFixedText(const QString& text, int width);

// Reads without a payload.
void mInstrument_BuildCZCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply);
void mInstrument_BuildC1Command(LoggerOut code, LoggerOut payload, LoggerOut expectedReply);
void mInstrument_BuildOBCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply);

// Conversion objects: the header and one row of table `index` ("CE", "CF")
// and of script `index` ("CH", "CI").
void mInstrument_BuildCECommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, int index);
void mInstrument_BuildCFCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, int index, int row);
void mInstrument_BuildCHCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, int index);
void mInstrument_BuildCICommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, int index, int row);
// The conversion of one channel; the user calibration of one channel.
void mInstrument_BuildCGCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, int channel);
void mInstrument_BuildTLCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, int channel);
// One result of the last measurement.
void mInstrument_BuildRZCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, int index);

// Writes, each answered by "aa".
// The conversion of channel `channel` of the instrument's working channel list.
void mInstrument_BuildCVCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply,
                                const c_Instrument& instrument, int channel);
void mInstrument_BuildCRCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply,
                                const ConversionObject& table);
void mInstrument_BuildCSCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply,
                                const ConversionObject& table, int row);
void mInstrument_BuildCTCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply,
                                const ConversionObject& table);
void mInstrument_BuildCWCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply,
                                const ConversionObject& table);
void mInstrument_BuildCUCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply);
void mInstrument_BuildCLCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply,
                                const ConversionObject& script);
void mInstrument_BuildCMCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply,
                                const ConversionObject& script, int row);
void mInstrument_BuildCNCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply,
                                const ConversionObject& script);
void mInstrument_BuildCKCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply,
                                const ConversionObject& script);
void mInstrument_BuildCOCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply);

// The measurement mode: interval, the family's live field, then the
// instrument record's delayed start and suspend window.
void mLogger_BuildCPCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, qint32 interval,
                            qint32 live, const c_Instrument& instrument);
// The writes that read the same fields in both families' records.
void mGWN_BuildCYCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply,
                         const LoggerFamilyConfiguration& edited);
void mGWN_BuildC0Command(LoggerOut code, LoggerOut payload, LoggerOut expectedReply,
                         const LoggerFamilyConfiguration& edited);
void mGWN_BuildSJCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply,
                         const LoggerFamilyConfiguration& edited);

// Parsers of the replies that mean the same for both families.
void mGWN_ProcessCZReply(const commsMessage* message, c_Instrument* instrument);
void mGWN_ProcessC1Reply(const commsMessage* message, c_Instrument* instrument);
void mGWN_ProcessOBReply(const commsMessage* message, c_Instrument* instrument);
void mGWN_ProcessSIReply(const commsMessage* message, c_Instrument* instrument);
void mGWN_ProcessSZReply(const commsMessage* message, c_Instrument* instrument);
void mGWN_ProcessZCReply(const commsMessage* message, c_Instrument* instrument);
void mGWN_ProcessCEReply(const commsMessage* message, c_Instrument* instrument);
void mGWN_ProcessCFReply(const commsMessage* message, c_Instrument* instrument);
void mGWN_ProcessCHReply(const commsMessage* message, c_Instrument* instrument);
void mGWN_ProcessCIReply(const commsMessage* message, c_Instrument* instrument);
void mInstrument_ProcessTLReply(const commsMessage* message, c_Instrument* instrument);
// Value and unit of channel `channel` ("rl".."ru").
void mInstrument_ProcessChannelValueAndUnit(const QByteArray& payload, int channel, c_Instrument* instrument);
void mInstrument_ProcessChannel0ValueAndUnitReply(const commsMessage* message, c_Instrument* instrument);
void mInstrument_ProcessChannel1ValueAndUnitReply(const commsMessage* message, c_Instrument* instrument);
void mInstrument_ProcessChannel2ValueAndUnitReply(const commsMessage* message, c_Instrument* instrument);
void mInstrument_ProcessChannel3ValueAndUnitReply(const commsMessage* message, c_Instrument* instrument);
void mInstrument_ProcessChannel4ValueAndUnitReply(const commsMessage* message, c_Instrument* instrument);
void mInstrument_ProcessChannel5ValueAndUnitReply(const commsMessage* message, c_Instrument* instrument);
void mInstrument_ProcessChannel6ValueAndUnitReply(const commsMessage* message, c_Instrument* instrument);
void mInstrument_ProcessChannel7ValueAndUnitReply(const commsMessage* message, c_Instrument* instrument);
void mInstrument_ProcessChannel8ValueAndUnitReply(const commsMessage* message, c_Instrument* instrument);
void mInstrument_ProcessChannel9ValueAndUnitReply(const commsMessage* message, c_Instrument* instrument);

// The parts of "cc" both families read: the interval and the live field of
// the family (nullptr: none), then the delayed start and suspend window when
// the reply carries them. False when the reply was too short.
bool mLogger_ProcessModeReply(const commsMessage* message, c_Instrument* instrument, qint32* liveField);
// The read-back record of either family, or nullptr (logged) when the
// instrument has none.
LoggerFamilyConfiguration* mLogger_ReadBack(const commsMessage* message, c_Instrument* instrument);
// The payload when it holds at least `length` bytes; logs and returns false
// otherwise.
bool mLogger_HasLength(const commsMessage* message, c_Instrument* instrument, int length);
// Logs a reply that was refused, with the reason.
void mLogger_LogRefusal(const commsMessage* message, c_Instrument* instrument, const QString& why);
// Fixed fields of a reply, as the instruments write them.
QByteArray mLogger_Field(const commsMessage* message, int offset, int length);
// A field the payload holds whole, or nothing: a live reply cut short leaves
// the fields it lacks empty, so that they read as not a number.
QByteArray mLogger_WholeField(const QByteArray& payload, int offset, int length);
// Logs a live reply shorter than `length`; it is read all the same.
void mLogger_NoteShortLiveReply(const commsMessage* message, c_Instrument* instrument, int length);
int mLogger_DecimalField(const QByteArray& field);        // 0 when not a number
int mLogger_DecimalOrInvalidField(const QByteArray& field); // 2147483647 when not a number

// Every reply code of the logger and the gauge, for the reply dispatcher.
QList<QByteArray> loggerFamilyReplyCodes();

// Enters the parsers both families share, for device types 4 and 5; once is
// enough, more does no harm.
void registerLoggerFamilyReplyParsers();

#endif
