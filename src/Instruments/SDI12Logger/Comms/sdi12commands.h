#ifndef TEV_INSTRUMENTS_SDI12LOGGER_COMMS_SDI12COMMANDS_H
#define TEV_INSTRUMENTS_SDI12LOGGER_COMMS_SDI12COMMANDS_H

// The SDI-12 logger's command set (device type 11), which a hub's SDI-12
// side (device type 13) and in part the weather station share. Binary
// payloads: 16-bit and 32-bit integers most significant byte first (but the
// four words of "sz", least significant first), floats least significant
// byte first, texts as UTF-8 cut at a character boundary to their field and
// filled with zero bytes. Builders clear and fill the command code, the
// payload and the expected reply code; the caller holds the instrument's
// data lock while they read a record or a channel list. Parsers run under
// the data lock (the reply dispatcher holds it), fill the SDI-12 record the
// instrument's device type points them at and its read-back channel list,
// and check the reply's length first: a reply too short for its layout
// changes nothing and is logged, and so is one for a channel, schedule block
// or conversion object the record does not hold.

#include <QByteArray>
#include <QList>

#include <functional>

struct commsMessage;
class ConversionObject;
class InstrumentChannel;
class SDI12LoggerConfiguration;
class c_Instrument;
class deviceIDModel;
class sdi12Sensor;

// Field widths of the channel texts ("DK", "DM").
constexpr int SDI12_NAME_BYTES = 28;
constexpr int SDI12_UNIT_BYTES = 16;
// The brackets of a configuration write ("ZE").
constexpr quint8 SDI12_WRITE_START = 0;
constexpr quint8 SDI12_WRITE_END = 1;
// The logger option that says whether SDI-12 data are asked with a CRC.
constexpr quint8 SDI12_OPTION_DATA_WITH_CRC = 0;

using Sdi12Out = QByteArray*;

// --- builders ---
// Conversion objects: a header read, a table point or script row read, the
// start of a table or script write, the end of a table write, the end of
// every conversion write.
void mSDI12_BuildCACommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, quint16 conversionIndex);
void mSDI12_BuildCBCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, quint16 conversionIndex,
                           quint8 row);
void mSDI12_BuildCCCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, quint16 conversionIndex,
                           quint8 row);
void mSDI12_BuildCSCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, quint16 conversionIndex);
void mSDI12_BuildCLCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, quint16 conversionIndex);
void mSDI12_BuildCUCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, const ConversionObject* table);
void mSDI12_BuildCXCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply);
// The measurement interval: the logger's 32-bit word; a hub's minutes
// (sent as seconds in 16 bits) and its second interval value.
void mSDI12_BuildCOCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, quint32 interval);
void mSDI12_BuildCOHubCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, quint32 intervalMinutes,
                              qint32 secondInterval);
// Channels: reads of a channel record and of its unit; the frame of a
// channel write and the writes of channel `channel` of the instrument's
// working list (record, name, unit).
void mSDI12_BuildDICommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, quint8 channel);
void mSDI12_BuildDNCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, quint8 channel);
void mSDI12_BuildDOCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply);
void mSDI12_BuildDJCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, const c_Instrument* instrument,
                           quint8 channel);
void mSDI12_BuildDKCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, const c_Instrument* instrument,
                           quint8 channel);
void mSDI12_BuildDMCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, const c_Instrument* instrument,
                           quint8 channel);
// Power settings: read, and write from the record.
void mSDI12_BuildDSCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply);
void mSDI12_BuildDTCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply,
                           const SDI12LoggerConfiguration& record);
// Schedule: read one block of 8 items; end of the writes.
void mSDI12_BuildDUCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, quint8 schedule, quint8 block);
void mSDI12_BuildDWCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply);
// Logger options: write one (the CRC option carries its value), read one,
// end of the writes.
void mSDI12_BuildEKCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, quint8 option, quint8 value);
void mSDI12_BuildELCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, quint8 option);
void mSDI12_BuildEMCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply);
// The result of an SDI-12 bus operation.
void mSDI12_BuildUDCommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply);
// The bracket of a configuration write.
void mSDI12_BuildZECommand(Sdi12Out code, Sdi12Out payload, Sdi12Out expectedReply, quint8 flag);

// --- parsers: (reply, instrument, the SDI-12 record to fill) ---
void mSDI12_ProcessCAReply(const commsMessage* message, c_Instrument* instrument, SDI12LoggerConfiguration* record);
void mSDI12_ProcessCBReply(const commsMessage* message, c_Instrument* instrument, SDI12LoggerConfiguration* record);
void mSDI12_ProcessCCReply(const commsMessage* message, c_Instrument* instrument, SDI12LoggerConfiguration* record);
void mSDI12_ProcessCEReply(const commsMessage* message, c_Instrument* instrument, SDI12LoggerConfiguration* record);
void mSDI12_ProcessCEHubReply(const commsMessage* message, c_Instrument* instrument,
                              SDI12LoggerConfiguration* record);
void mSDI12_ProcessDIReply(const commsMessage* message, c_Instrument* instrument, SDI12LoggerConfiguration* record);
void mSDI12_ProcessDSReply(const commsMessage* message, c_Instrument* instrument, SDI12LoggerConfiguration* record);
void mSDI12_ProcessDUReply(const commsMessage* message, c_Instrument* instrument, SDI12LoggerConfiguration* record);
void mSDI12_ProcessELReply(const commsMessage* message, c_Instrument* instrument, SDI12LoggerConfiguration* record);
void mSDI12_ProcessRBReply(const commsMessage* message, c_Instrument* instrument, SDI12LoggerConfiguration* record);
void mSDI12_ProcessSZReply(const commsMessage* message, c_Instrument* instrument, SDI12LoggerConfiguration* record);
void mSDI12_ProcessUAReply(const commsMessage* message, c_Instrument* instrument, SDI12LoggerConfiguration* record);
void mSDI12_ProcessUCReply(const commsMessage* message, c_Instrument* instrument, SDI12LoggerConfiguration* record);
void mSDI12_ProcessUDReply(const commsMessage* message, c_Instrument* instrument, SDI12LoggerConfiguration* record);
void mSDI12_ProcessZCReply(const commsMessage* message, c_Instrument* instrument, SDI12LoggerConfiguration* record);
// The alarm settings of a read-back channel; needs no SDI-12 record (the
// weather station's replies come here too).
void mSDI12_ProcessDGReply(const commsMessage* message, c_Instrument* instrument);

// --- reply bodies the weather station's parsers share ---
// The texts of a configured channel from a device-ID table: its factor
// count and factor labels, model and interface.
void sdi12ChannelTextsFromTable(InstrumentChannel* channel, const deviceIDModel* table);
// What a "di" reply (its length checked) says of every channel, configured
// or not: device id, type, subtype, physical and device channel, result
// number, power supply and lookup table.
void sdi12ChannelIdentityFromReply(InstrumentChannel* channel, const QByteArray& payload);
// "ca", "cb" and "cc" into the first of the objects that has the reply's
// conversion index; "uc" and "ud" into a bus inquiry. A reply too short for
// its layout, or for an object that is not there, changes nothing (logged).
void sdi12StoreConversionHeader(const commsMessage* message, c_Instrument* instrument,
                                const QList<ConversionObject*>& objects);
void sdi12StoreTablePoint(const commsMessage* message, c_Instrument* instrument,
                          const QList<ConversionObject*>& objects);
void sdi12StoreScriptRow(const commsMessage* message, c_Instrument* instrument,
                         const QList<ConversionObject*>& objects);
void sdi12StoreBusCompletion(const commsMessage* message, c_Instrument* instrument, sdi12Sensor* inquiry);
void sdi12StoreBusResult(const commsMessage* message, c_Instrument* instrument, sdi12Sensor* inquiry);

// Every reply code of the set, for the reply dispatcher.
QList<QByteArray> sdi12ReplyCodes();

// Which forms of the replies a device type answers with.
enum Sdi12ReplyForm_t {
    SDI12_FORM_LOGGER, // "ce" as the 32-bit word, and "du" and "el"
    SDI12_FORM_HUB     // "ce" in seconds with the second interval value
};
// The SDI-12 record of an instrument of one device type; nullptr when it
// has none (the reply is then refused and logged).
using Sdi12RecordFinder = std::function<SDI12LoggerConfiguration*(c_Instrument*)>;

// Enters the set's parsers for one device type; a later call for the same
// type replaces the earlier entries.
void registerSdi12ReplyParsers(int deviceType, Sdi12ReplyForm_t form, const Sdi12RecordFinder& findRecord);
// The SDI-12 logger's own: device type 11, its read-back record.
void registerSdi12LoggerReplyParsers();

#endif
