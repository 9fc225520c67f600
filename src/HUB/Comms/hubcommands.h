#ifndef TEV_HUB_COMMS_HUBCOMMANDS_H
#define TEV_HUB_COMMS_HUBCOMMANDS_H

// The hub's binary message set: builders of the FE and F1 commands (code
// bytes, payload, expected reply code), including the paged network-map
// commands, and the parsers of the replies, which write the hub's read-back
// configuration under the instrument's data lock. Integers go most
// significant byte first, floats least significant byte first, texts as
// UTF-8 filled with zero bytes to their field.

#include <QByteArray>
#include <QDateTime>
#include <QString>

class CustomSchedule;
class HubConfiguration;
class c_Instrument;
struct HubNetworkNode;
struct HubNetworkLink;
struct commsMessage;

using HubOut = QByteArray*;

// Field widths of the texts written to the hub.
constexpr int HUB_ACCESS_POINT_WIDTH = 65;
constexpr int HUB_SIM_PIN_WIDTH = 10;
constexpr int HUB_SERVER_ADDRESS_WIDTH = 100;
constexpr int HUB_SCHEDULE_ROWS = 6;

// The table byte of the schedule commands: 0 the cellular upload schedule, 1 the file-sync schedule.
quint8 hubScheduleTableByte(bool cellularTable);

// Reads.
void mGSMKWD_BuildFE8CCommand(HubOut code, HubOut payload, HubOut expectedReply);
void mGSMKWD_BuildFEA7Command(HubOut code, HubOut payload, HubOut expectedReply);
void mGSMKWD_BuildFE97Command(HubOut code, HubOut payload, HubOut expectedReply);
void mGSMKWD_BuildFE99Command(HubOut code, HubOut payload, HubOut expectedReply);
void mGSMKWD_BuildFEB9Command(HubOut code, HubOut payload, HubOut expectedReply);
void mGSMKWD_BuildFEBBCommand(HubOut code, HubOut payload, HubOut expectedReply);
void mGSMKWD_BuildFEB7Command(HubOut code, HubOut payload, HubOut expectedReply);
void mGSMKWD_BuildFE9BCommand(HubOut code, HubOut payload, HubOut expectedReply);
void mGSMKWD_BuildFE9DCommand(HubOut code, HubOut payload, HubOut expectedReply);
void mGSMKWD_BuildFE9FCommand(HubOut code, HubOut payload, HubOut expectedReply);
void mGSMKWD_BuildFEB0Command(HubOut code, HubOut payload, HubOut expectedReply);
void mGSMKWD_BuildFEA2Command(HubOut code, HubOut payload, HubOut expectedReply, int row, bool cellularTable);
void mGSMKWD_BuildF193Command(HubOut code, HubOut payload, HubOut expectedReply);

// Writes, answered F1 00 (the clock "aa").
void mGSMKWD_BuildFE96Command(HubOut code, HubOut payload, HubOut expectedReply, bool enabled);
void mGSMKWD_BuildFE98Command(HubOut code, HubOut payload, HubOut expectedReply, const QString& accessPoint);
void mGSMKWD_BuildFEB8Command(HubOut code, HubOut payload, HubOut expectedReply, const QString& user);
void mGSMKWD_BuildFEBACommand(HubOut code, HubOut payload, HubOut expectedReply, const QString& password);
void mGSMKWD_BuildFE9ACommand(HubOut code, HubOut payload, HubOut expectedReply, const QString& simPin);
void mGSMKWD_BuildFE9CCommand(HubOut code, HubOut payload, HubOut expectedReply, const QString& serverAddress);
void mGSMKWD_BuildFE9ECommand(HubOut code, HubOut payload, HubOut expectedReply, quint16 port);
void mGSMKWD_BuildFEA0Command(HubOut code, HubOut payload, HubOut expectedReply);
void mGSMKWD_BuildFEA1Command(HubOut code, HubOut payload, HubOut expectedReply, const CustomSchedule& schedule,
                              int row, bool cellularTable);
void mGSMKWD_BuildFEA3Command(HubOut code, HubOut payload, HubOut expectedReply, bool cellularTable);
void mGSMKWD_BuildFEA8TestCommand(HubOut code, HubOut payload, HubOut expectedReply, const QString& action);
void mGSMKWD_BuildFEA8ConnectCommand(HubOut code, HubOut payload, HubOut expectedReply, const QString& action);
void mGSMKWD_BuildFEA8DisconnectCommand(HubOut code, HubOut payload, HubOut expectedReply, const QString& action);
void mGSMKWD_BuildFE8DCommand(HubOut code, HubOut payload, HubOut expectedReply, const QDateTime& clock);

// The network map.
void mGSMKWD_BuildFEABCommand(HubOut code, HubOut payload, HubOut expectedReply, const QString& lastNodeId);
void mGSMKWD_BuildFEACCommand(HubOut code, HubOut payload, HubOut expectedReply, const HubNetworkNode& node);
void mGSMKWD_BuildFEAFCommand(HubOut code, HubOut payload, HubOut expectedReply, const HubNetworkNode& node);
// The first page of a node's links without a cursor, the following pages with it.
void mGSMKWD_BuildFEAACommand(HubOut code, HubOut payload, HubOut expectedReply, const HubNetworkNode& node,
                              const QByteArray& linkCursor);
void mGSMKWD_BuildFEADCommand(HubOut code, HubOut payload, HubOut expectedReply, const HubNetworkLink& link);
void mGSMKWD_BuildFEAECommand(HubOut code, HubOut payload, HubOut expectedReply, const HubNetworkLink& link);

// Replies; each takes the data lock's holder's word that it is held.
void mGSMKWD_ProcessFE0EReply(const commsMessage* message, c_Instrument* instrument);
void mGSMKWD_ProcessFE0FReply(const commsMessage* message, c_Instrument* instrument);
void mGSMKWD_ProcessFE22Reply(const commsMessage* message, c_Instrument* instrument);
void mGSMKWD_ProcessFE23Reply(const commsMessage* message, c_Instrument* instrument);
void mGSMKWD_ProcessFE10Reply(const commsMessage* message, c_Instrument* instrument);
void mGSMKWD_ProcessFE11Reply(const commsMessage* message, c_Instrument* instrument);
void mGSMKWD_ProcessFE12Reply(const commsMessage* message, c_Instrument* instrument);
void mGSMKWD_ProcessFE21Reply(const commsMessage* message, c_Instrument* instrument);
void mGSMKWD_ProcessFE17Reply(const commsMessage* message, c_Instrument* instrument);
void mGSMKWD_ProcessFE13Reply(const commsMessage* message, c_Instrument* instrument);
void mGSMKWD_ProcessFE1EReply(const commsMessage* message, c_Instrument* instrument);
void mGSMKWD_ProcessF109Reply(const commsMessage* message, c_Instrument* instrument);
void mGSMKWD_ProcessGetHubListReply(const commsMessage* message, c_Instrument* instrument);
void mGSMKWD_ProcessFE1AReply(const commsMessage* message, c_Instrument* instrument);
void mGSMKWD_ProcessFE1DReply(const commsMessage* message, c_Instrument* instrument);
void mGSMKWD_ProcessFE18Reply(const commsMessage* message, c_Instrument* instrument);
void mGSMKWD_ProcessFE1BReply(const commsMessage* message, c_Instrument* instrument);
void mGSMKWD_ProcessFE1CReply(const commsMessage* message, c_Instrument* instrument);

// One 16-byte link record into the map; answers the 8 id bytes (source then
// destination), empty for a record of another length.
QByteArray mGSMKWD_ParseLinkRecords(const QByteArray& record, HubConfiguration* configuration);

// Enters the parsers for the hub's device type.
void registerHubReplyParsers();

#endif
