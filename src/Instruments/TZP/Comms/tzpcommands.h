#ifndef TEV_INSTRUMENTS_TZP_COMMS_TZPCOMMANDS_H
#define TEV_INSTRUMENTS_TZP_COMMS_TZPCOMMANDS_H

// The psychrometer's command set. Payloads are fixed-width text: integers
// zero-padded, reals in fixed point, texts padded with blanks (a longer text
// goes out whole). Builders clear and fill the command code, the payload and
// the expected reply code; the records they read are the caller's, under the
// instrument's data lock. Parsers run under the data lock too (the reply
// dispatcher holds it) and write the read-back record or the live channels;
// each checks the length of its fields first, and a field that is not a
// number is refused: the record keeps its value and the log says why.

#include <QByteArray>
#include <QStringList>

struct commsMessage;
class TZPConfiguration;
class c_Instrument;

// Field widths of the text fields.
constexpr int TZP_COMMENT_WIDTH = 24;
constexpr int TZP_HISTORY_ROW_WIDTH = 24;
constexpr int TZP_HEAD_SERIAL_WIDTH = 28;
// History rows CD sends for one calibration: indexes 0 to 11.
constexpr int TZP_HISTORY_COMMAND_COUNT = 12;

// Results of a calibration file write ("cw") and of a head serial write ("sa").
enum TzpFileWriteStatus_t { TZP_FILE_UNKNOWN = 0, TZP_FILE_OK = 1, TZP_FILE_BAD = 2, TZP_FILE_NO_CARD = 3, TZP_FILE_IN_USE = 4 };
enum TzpHeadSerialStatus_t { TZP_HEAD_UNKNOWN = 0, TZP_HEAD_OK = 1, TZP_HEAD_NO_CARD = 2, TZP_HEAD_NO_FILE = 3 };

using TzpOut = QByteArray*;

void mTZP_BuildAMCommand(TzpOut code, TzpOut payload, TzpOut expectedReply);
void mTZP_BuildBFCommand(TzpOut code, TzpOut payload, TzpOut expectedReply);
void mTZP_BuildBHCommand(TzpOut code, TzpOut payload, TzpOut expectedReply);
void mTZP_BuildBKCommand(TzpOut code, TzpOut payload, TzpOut expectedReply);
void mTZP_BuildBLCommand(TzpOut code, TzpOut payload, TzpOut expectedReply);
void mTZP_BuildBNCommand(TzpOut code, TzpOut payload, TzpOut expectedReply);
void mTZP_BuildBOCommand(TzpOut code, TzpOut payload, TzpOut expectedReply);
void mTZP_BuildBPCommand(TzpOut code, TzpOut payload, TzpOut expectedReply);
void mTZP_BuildBQCommand(TzpOut code, TzpOut payload, TzpOut expectedReply);
void mTZP_BuildBRCommand(TzpOut code, TzpOut payload, TzpOut expectedReply);
void mTZP_BuildBSCommand(TzpOut code, TzpOut payload, TzpOut expectedReply);
void mTZP_BuildBTCommand(TzpOut code, TzpOut payload, TzpOut expectedReply);
// Row `index` of the history rows; no payload at all past the last row.
void mTZP_BuildCDCommand(TzpOut code, TzpOut payload, TzpOut expectedReply, const TZPConfiguration& edited, int index);
void mTZP_BuildCECommand(TzpOut code, TzpOut payload, TzpOut expectedReply);
void mTZP_BuildCFCommand(TzpOut code, TzpOut payload, TzpOut expectedReply, const TZPConfiguration& edited);
void mTZP_BuildCJCommand(TzpOut code, TzpOut payload, TzpOut expectedReply, const TZPConfiguration& edited);
void mTZP_BuildCMCommand(TzpOut code, TzpOut payload, TzpOut expectedReply, const TZPConfiguration& edited);
void mTZP_BuildCNCommand(TzpOut code, TzpOut payload, TzpOut expectedReply, const TZPConfiguration& edited);
void mTZP_BuildCPCommand(TzpOut code, TzpOut payload, TzpOut expectedReply);
void mTZP_BuildCQCommand(TzpOut code, TzpOut payload, TzpOut expectedReply);
void mTZP_BuildCRCommand(TzpOut code, TzpOut payload, TzpOut expectedReply);
void mTZP_BuildCSCommand(TzpOut code, TzpOut payload, TzpOut expectedReply, const TZPConfiguration& edited);
void mTZP_BuildCTCommand(TzpOut code, TzpOut payload, TzpOut expectedReply, const TZPConfiguration& edited);
void mTZP_BuildCUCommand(TzpOut code, TzpOut payload, TzpOut expectedReply);
void mTZP_BuildCVCommand(TzpOut code, TzpOut payload, TzpOut expectedReply);
void mTZP_BuildCWCommand(TzpOut code, TzpOut payload, TzpOut expectedReply);
// The measurement mode with the instrument record's delayed start; the
// suspend window always goes out as zeros.
void mTZP_BuildCZCommand(TzpOut code, TzpOut payload, TzpOut expectedReply, const TZPConfiguration& edited,
                         qint32 delayedStart);
void mTZP_BuildCZLiveCommand(TzpOut code, TzpOut payload, TzpOut expectedReply);
void mTZP_BuildCZManualCommand(TzpOut code, TzpOut payload, TzpOut expectedReply);
void mTZP_BuildEDCommand(TzpOut code, TzpOut payload, TzpOut expectedReply);
void mTZP_BuildEECommand(TzpOut code, TzpOut payload, TzpOut expectedReply);
void mTZP_BuildSACommand(TzpOut code, TzpOut payload, TzpOut expectedReply, const TZPConfiguration& edited);
void mTZP_BuildSBCommand(TzpOut code, TzpOut payload, TzpOut expectedReply);
void mTZP_BuildSJCommand(TzpOut code, TzpOut payload, TzpOut expectedReply, const TZPConfiguration& edited);
void mTZP_BuildSKCommand(TzpOut code, TzpOut payload, TzpOut expectedReply);
void mTZP_BuildSLCommand(TzpOut code, TzpOut payload, TzpOut expectedReply, const TZPConfiguration& edited);
void mTZP_BuildSMCommand(TzpOut code, TzpOut payload, TzpOut expectedReply);
void mTZP_BuildSNCommand(TzpOut code, TzpOut payload, TzpOut expectedReply, const TZPConfiguration& edited);
void mTZP_BuildSOCommand(TzpOut code, TzpOut payload, TzpOut expectedReply);
void mTZP_BuildSPCommand(TzpOut code, TzpOut payload, TzpOut expectedReply, int pointIndex);
// The diagnostic to run, from the read-back record (the head test sets it).
void mTZP_BuildZDCommand(TzpOut code, TzpOut payload, TzpOut expectedReply, const TZPConfiguration& readBack);

void mTZP_ProcessCCReply(const commsMessage* message, c_Instrument* instrument);
void mTZP_ProcessCGReply(const commsMessage* message, c_Instrument* instrument);
void mTZP_ProcessCHReply(const commsMessage* message, c_Instrument* instrument);
void mTZP_ProcessCIReply(const commsMessage* message, c_Instrument* instrument);
void mTZP_ProcessCPReply(const commsMessage* message, c_Instrument* instrument);
void mTZP_ProcessCQReply(const commsMessage* message, c_Instrument* instrument);
void mTZP_ProcessCUReply(const commsMessage* message, c_Instrument* instrument);
void mTZP_ProcessCVReply(const commsMessage* message, c_Instrument* instrument);
void mTZP_ProcessCWReply(const commsMessage* message, c_Instrument* instrument);
void mTZP_ProcessSAReply(const commsMessage* message, c_Instrument* instrument);
void mTZP_ProcessSBReply(const commsMessage* message, c_Instrument* instrument);
void mTZP_ProcessSIReply(const commsMessage* message, c_Instrument* instrument);
void mTZP_ProcessSKReply(const commsMessage* message, c_Instrument* instrument);
void mTZP_ProcessSMReply(const commsMessage* message, c_Instrument* instrument);
void mTZP_ProcessSOReply(const commsMessage* message, c_Instrument* instrument);
void mTZP_ProcessSPReply(const commsMessage* message, c_Instrument* instrument);
void mTZP_ProcessSZReply(const commsMessage* message, c_Instrument* instrument);
void mTZP_ProcessZCReply(const commsMessage* message, c_Instrument* instrument);

// The reply codes the psychrometer answers with, for the reply dispatcher.
QList<QByteArray> tzpReplyCodes();
// Enters every parser above and the live-channel replies for device type 2;
// once is enough, more does no harm.
void registerTzpReplyParsers();

#endif
