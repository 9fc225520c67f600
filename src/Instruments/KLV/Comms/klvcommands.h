#ifndef TEV_INSTRUMENTS_KLV_COMMS_KLVCOMMANDS_H
#define TEV_INSTRUMENTS_KLV_COMMS_KLVCOMMANDS_H

// The sap flow meter's command set. Payloads are fixed-width text: whole
// numbers zero-padded to 4 or 8 digits, correction factors as 12.4 numbers
// (zero-padded, a leading '-' for negative values, always with a decimal
// point), the SD logging options as 4 upper-case hexadecimal digits.
// Builders clear and fill the command code, the payload and the expected
// reply code; the write builders read the edited record (and CP the
// instrument's delayed start and suspend period), which the pages fill
// before they queue the request. Parsers run under the instrument's data
// lock (the reply dispatcher holds it) and write the read-back record, the
// instrument's times or the channels. Each checks the length of its fields
// first; a reply too short or a field that does not convert is refused and
// logged, and what the record held stays.

#include <QByteArray>
#include <QList>

struct commsMessage;
class KLVConfiguration;
class c_Instrument;

using KlvOut = QByteArray*;

// Reads.
void mKLV_BuildC2Command(KlvOut code, KlvOut payload, KlvOut expectedReply);
void mKLV_BuildCBCommand(KlvOut code, KlvOut payload, KlvOut expectedReply);
void mKLV_BuildCFCommand(KlvOut code, KlvOut payload, KlvOut expectedReply);
void mKLV_BuildCJCommand(KlvOut code, KlvOut payload, KlvOut expectedReply);
void mKLV_BuildCKCommand(KlvOut code, KlvOut payload, KlvOut expectedReply);
void mKLV_BuildCLCommand(KlvOut code, KlvOut payload, KlvOut expectedReply);
void mKLV_BuildCMCommand(KlvOut code, KlvOut payload, KlvOut expectedReply);
void mKLV_BuildC4Command(KlvOut code, KlvOut payload, KlvOut expectedReply);
void mKLV_BuildBACommand(KlvOut code, KlvOut payload, KlvOut expectedReply);
void mKLV_BuildBBCommand(KlvOut code, KlvOut payload, KlvOut expectedReply);
void mKLV_BuildBCCommand(KlvOut code, KlvOut payload, KlvOut expectedReply);
void mKLV_BuildBDCommand(KlvOut code, KlvOut payload, KlvOut expectedReply);
void mKLV_BuildRNCommand(KlvOut code, KlvOut payload, KlvOut expectedReply);
void mKLV_BuildROCommand(KlvOut code, KlvOut payload, KlvOut expectedReply);
void mKLV_BuildRPCommand(KlvOut code, KlvOut payload, KlvOut expectedReply);
void mKLV_BuildRQCommand(KlvOut code, KlvOut payload, KlvOut expectedReply);
void mKLV_BuildRRCommand(KlvOut code, KlvOut payload, KlvOut expectedReply);
void mKLV_BuildRSCommand(KlvOut code, KlvOut payload, KlvOut expectedReply);
void mKLV_BuildRTCommand(KlvOut code, KlvOut payload, KlvOut expectedReply);
void mKLV_BuildRUCommand(KlvOut code, KlvOut payload, KlvOut expectedReply);
void mKLV_BuildRVCommand(KlvOut code, KlvOut payload, KlvOut expectedReply);

// Writes, each answered by "aa".
void mKLV_BuildCPCommand(KlvOut code, KlvOut payload, KlvOut expectedReply, const c_Instrument* instrument);
void mKLV_BuildCNCommand(KlvOut code, KlvOut payload, KlvOut expectedReply, const KLVConfiguration* edited);
void mKLV_BuildCOCommand(KlvOut code, KlvOut payload, KlvOut expectedReply, const KLVConfiguration* edited);
void mKLV_BuildCQCommand(KlvOut code, KlvOut payload, KlvOut expectedReply, const KLVConfiguration* edited);
void mKLV_BuildCRCommand(KlvOut code, KlvOut payload, KlvOut expectedReply, const KLVConfiguration* edited);
void mKLV_BuildCSCommand(KlvOut code, KlvOut payload, KlvOut expectedReply, const KLVConfiguration* edited);
void mKLV_BuildCTCommand(KlvOut code, KlvOut payload, KlvOut expectedReply, const KLVConfiguration* edited);
void mKLV_BuildCUCommand(KlvOut code, KlvOut payload, KlvOut expectedReply, const KLVConfiguration* edited);
void mKLV_BuildCVCommand(KlvOut code, KlvOut payload, KlvOut expectedReply, const KLVConfiguration* edited);
void mKLV_BuildCWCommand(KlvOut code, KlvOut payload, KlvOut expectedReply, const KLVConfiguration* edited);
void mKLV_BuildCXCommand(KlvOut code, KlvOut payload, KlvOut expectedReply, const KLVConfiguration* edited);
void mKLV_BuildCYCommand(KlvOut code, KlvOut payload, KlvOut expectedReply, const KLVConfiguration* edited);
void mKLV_BuildCZCommand(KlvOut code, KlvOut payload, KlvOut expectedReply, const KLVConfiguration* edited);
void mKLV_BuildSJCommand(KlvOut code, KlvOut payload, KlvOut expectedReply, const KLVConfiguration* edited);
void mKLV_BuildC3Command(KlvOut code, KlvOut payload, KlvOut expectedReply, const KLVConfiguration* edited);

// The production tests, each answered by "aa".
void mKLV_BuildTACommand(KlvOut code, KlvOut payload, KlvOut expectedReply); // pulse test
void mKLV_BuildTBCommand(KlvOut code, KlvOut payload, KlvOut expectedReply); // thermistor test
void mKLV_BuildTCCommand(KlvOut code, KlvOut payload, KlvOut expectedReply); // SD-card test

void mKLV_ProcessC2Reply(const commsMessage* message, c_Instrument* instrument);
void mKLV_ProcessCAReply(const commsMessage* message, c_Instrument* instrument);
void mKLV_ProcessCBReply(const commsMessage* message, c_Instrument* instrument);
void mKLV_ProcessCCReply(const commsMessage* message, c_Instrument* instrument);
void mKLV_ProcessCDReply(const commsMessage* message, c_Instrument* instrument);
void mKLV_ProcessCEReply(const commsMessage* message, c_Instrument* instrument);
void mKLV_ProcessCFReply(const commsMessage* message, c_Instrument* instrument);
void mKLV_ProcessCGReply(const commsMessage* message, c_Instrument* instrument);
void mKLV_ProcessCHReply(const commsMessage* message, c_Instrument* instrument);
void mKLV_ProcessCIReply(const commsMessage* message, c_Instrument* instrument);
void mKLV_ProcessCJReply(const commsMessage* message, c_Instrument* instrument);
void mKLV_ProcessCKReply(const commsMessage* message, c_Instrument* instrument);
void mKLV_ProcessCLReply(const commsMessage* message, c_Instrument* instrument);
void mKLV_ProcessCMReply(const commsMessage* message, c_Instrument* instrument);
void mKLV_ProcessSIReply(const commsMessage* message, c_Instrument* instrument);
void mKLV_ProcessC4Reply(const commsMessage* message, c_Instrument* instrument);
void mKLV_ProcessSZReply(const commsMessage* message, c_Instrument* instrument);
void mKLV_ProcessZCReply(const commsMessage* message, c_Instrument* instrument);
void mKLV_ProcessRTReply(const commsMessage* message, c_Instrument* instrument);
void mKLV_ProcessRUReply(const commsMessage* message, c_Instrument* instrument);
void mKLV_ProcessRVReply(const commsMessage* message, c_Instrument* instrument);

// The reply codes the sap flow meter answers with, for the reply dispatcher.
QList<QByteArray> klvReplyCodes();
// Enters every parser above and the live-channel replies for device type 3;
// once is enough, more does no harm.
void registerKlvReplyParsers();

#endif
