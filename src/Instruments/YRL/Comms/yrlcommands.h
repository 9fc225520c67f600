#ifndef TEV_INSTRUMENTS_YRL_COMMS_YRLCOMMANDS_H
#define TEV_INSTRUMENTS_YRL_COMMS_YRLCOMMANDS_H

// The weather station's command set (device type 8): its builders (some of
// which the SDI-12 logger and a hub's SDI-12 side send as they are) and its
// reply parsers (the channel name and unit ones shared with them). Binary
// payloads: 16-bit and 32-bit integers most significant byte first, floats
// least significant byte first. Builders clear and fill the command code,
// the payload and the expected reply code; the caller holds the data lock
// while they read a record. Parsers run under the data lock (the reply
// dispatcher holds it), fill the instrument's read-back YRLConfiguration and
// read-back channel list, and check the reply's length first: a reply too
// short for its layout changes nothing and is logged, and so is one for a
// channel, schedule or conversion object the record does not hold. Texts
// longer than their field are cut at a character boundary.

#include <QByteArray>
#include <QList>

struct commsMessage;
class ConversionObject;
class CustomSchedule;
class YRLConfiguration;
class c_Instrument;

// Width of a script instruction on the wire.
constexpr int YRL_INSTRUCTION_BYTES = 12;

void mYRL_BuildDGCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply, quint8 channel);
void mYRL_BuildDLCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply, quint8 channel);
void mYRL_BuildRBCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply, quint8 firstChannel);
// Conversion objects: remove one; one script instruction or table point;
// the end of an object's write with its item count.
void mYRL_BuildCDCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply, quint16 conversionId);
void mYRL_BuildCMCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const ConversionObject& script, quint8 row);
void mYRL_BuildCTCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const ConversionObject& table, quint8 row);
void mYRL_BuildCNCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const ConversionObject& script);
void mYRL_BuildDPCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
// SDI-12 configuration mode and bus operations.
void mYRL_BuildUACommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply, quint8 state);
void mYRL_BuildUBCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const QByteArray& requestBytes);
void mYRL_BuildUCCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
// Items block x 8 to block x 8 + 7 of the schedule (-1 for an item it does
// not have).
void mYRL_BuildDVCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply, quint8 scheduleNumber,
                         quint8 block, const CustomSchedule& schedule);

// A channel's name ("dl") and unit ("dn") into the instrument's read-back
// channel list.
void mYRL_ProcessDLReply(const commsMessage* message, c_Instrument* instrument);
void mYRL_ProcessDNReply(const commsMessage* message, c_Instrument* instrument);

// --- the weather station's own builders ---
// Channel writes from the working list: alarms, record, unit.
void mYRL_BuildDHCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const c_Instrument* instrument, quint8 channel);
void mYRL_BuildDJCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const c_Instrument* instrument, quint8 channel);
void mYRL_BuildDMCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const c_Instrument* instrument, quint8 channel);
// Writes from a record: power, evapotranspiration factors, alarm receiver
// and refresh time, inbuilt-function inputs, one block of 15 whitelist ids,
// SDI-12 options.
void mYRL_BuildDTCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const YRLConfiguration& record);
void mYRL_BuildEACommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const YRLConfiguration& record);
void mYRL_BuildEGCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const YRLConfiguration& record);
void mYRL_BuildEICommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const YRLConfiguration& record);
void mYRL_BuildEDCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const YRLConfiguration& record);
void mYRL_BuildDXCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const YRLConfiguration& record, quint8 block);
void mYRL_BuildEKCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const YRLConfiguration& record);
// Ends of the user-option and whitelist writes.
void mYRL_BuildEFCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mYRL_BuildDZCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
// Reads: next-measurement words of a block of four channels, a whitelist
// block, the available-channel count and one available channel, factors,
// inbuilt inputs, alarm receiver, refresh time, SDI-12 options.
void mYRL_BuildZFCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply, quint8 firstChannel);
void mYRL_BuildDYCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply, quint8 block);
void mYRL_BuildDECommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mYRL_BuildDFCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply, quint8 number);
void mYRL_BuildEBCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mYRL_BuildEECommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mYRL_BuildEHCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mYRL_BuildEJCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);
void mYRL_BuildELCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);

// --- the weather station's own parsers ---
void mYRL_ProcessSZReply(const commsMessage* message, c_Instrument* instrument);
void mYRL_ProcessZCReply(const commsMessage* message, c_Instrument* instrument);
void mYRL_ProcessZFReply(const commsMessage* message, c_Instrument* instrument);
void mYRL_ProcessRBReply(const commsMessage* message, c_Instrument* instrument);
void mYRL_ProcessDSReply(const commsMessage* message, c_Instrument* instrument);
void mYRL_ProcessDUReply(const commsMessage* message, c_Instrument* instrument);
void mYRL_ProcessDIReply(const commsMessage* message, c_Instrument* instrument);
void mYRL_ProcessDYReply(const commsMessage* message, c_Instrument* instrument);
void mYRL_ProcessDEReply(const commsMessage* message, c_Instrument* instrument);
void mYRL_ProcessDFReply(const commsMessage* message, c_Instrument* instrument);
void mYRL_ProcessCAReply(const commsMessage* message, c_Instrument* instrument);
void mYRL_ProcessCBReply(const commsMessage* message, c_Instrument* instrument);
void mYRL_ProcessCCReply(const commsMessage* message, c_Instrument* instrument);
void mYRL_ProcessEBReply(const commsMessage* message, c_Instrument* instrument);
void mYRL_ProcessEEReply(const commsMessage* message, c_Instrument* instrument);
void mYRL_ProcessEHReply(const commsMessage* message, c_Instrument* instrument);
void mYRL_ProcessEJReply(const commsMessage* message, c_Instrument* instrument);
void mYRL_ProcessELReply(const commsMessage* message, c_Instrument* instrument);
void mYRL_ProcessUAReply(const commsMessage* message, c_Instrument* instrument);
void mYRL_ProcessUCReply(const commsMessage* message, c_Instrument* instrument);
void mYRL_ProcessUDReply(const commsMessage* message, c_Instrument* instrument);

// Firmware from which "rb" names channels with six bits instead of five.
constexpr int YRL_WIDE_CHANNEL_INDEX_FIRMWARE = 211;

// Every reply code of the set, for the reply dispatcher.
QList<QByteArray> yrlReplyCodes();
// Enters the parsers for device type 8; once is enough, more does no harm.
void registerYrlReplyParsers();

#endif
