#ifndef TEV_INSTRUMENTS_YRL_COMMS_YRLCOMMANDS_H
#define TEV_INSTRUMENTS_YRL_COMMS_YRLCOMMANDS_H

// The weather station's commands that the SDI-12 logger (and a hub's SDI-12
// side) send as they are, and its two replies that they share. Binary
// payloads: 16-bit and 32-bit integers most significant byte first, floats
// least significant byte first. Builders clear and fill the command code,
// the payload and the expected reply code; the caller holds the data lock
// while they read a record. Parsers run under the data lock (the reply
// dispatcher holds it) and check the reply's length first: a reply too
// short for its layout changes nothing and is logged.

#include <QByteArray>

struct commsMessage;
class ConversionObject;
class CustomSchedule;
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

#endif
