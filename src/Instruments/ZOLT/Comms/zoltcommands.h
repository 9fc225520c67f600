#ifndef TEV_INSTRUMENTS_ZOLT_COMMS_ZOLTCOMMANDS_H
#define TEV_INSTRUMENTS_ZOLT_COMMS_ZOLTCOMMANDS_H

// The stem-diameter gauge's own commands and replies (device type 5),
// beside the set it shares with the logger (loggercommands.h). The model
// blocks and live values are little-endian floats.

#include "Instruments/GWN/Comms/loggercommands.h"

class ZOLTConfiguration;

// Payload sizes of the four model blocks.
constexpr int ZOLT_MODEL_BLOCK_SIZES[] = {20, 36, 36, 12};

// The commands and parsers the gauge shares with the logger, by the gauge's names.
inline constexpr auto& mZOLT_BuildCYCommand = mGWN_BuildCYCommand;
inline constexpr auto& mZOLT_BuildC0Command = mGWN_BuildC0Command;
inline constexpr auto& mZOLT_BuildSJCommand = mGWN_BuildSJCommand;
inline constexpr auto& mZOLT_ProcessCZReply = mGWN_ProcessCZReply;
inline constexpr auto& mZOLT_ProcessC1Reply = mGWN_ProcessC1Reply;
inline constexpr auto& mZOLT_ProcessOBReply = mGWN_ProcessOBReply;
inline constexpr auto& mZOLT_ProcessSIReply = mGWN_ProcessSIReply;
inline constexpr auto& mZOLT_ProcessSZReply = mGWN_ProcessSZReply;
inline constexpr auto& mZOLT_ProcessZCReply = mGWN_ProcessZCReply;
inline constexpr auto& mZOLT_ProcessCEReply = mGWN_ProcessCEReply;
inline constexpr auto& mZOLT_ProcessCFReply = mGWN_ProcessCFReply;
inline constexpr auto& mZOLT_ProcessCHReply = mGWN_ProcessCHReply;
inline constexpr auto& mZOLT_ProcessCIReply = mGWN_ProcessCIReply;

// The live value of channel `channel` ("rb", a float).
void mZOLT_BuildRBCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, int channel);
// Model block 0 to 3: read ("TR"), write ("TQ"), then commit ("TS").
void mZOLT_BuildTRCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, int block);
void mZOLT_BuildTQCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, const ZOLTConfiguration& edited,
                          int block);
void mZOLT_BuildTSCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply);
void mZOLT_BuildCPCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, const ZOLTConfiguration& edited,
                          const c_Instrument& instrument);
void mZOLT_BuildCXCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, const ZOLTConfiguration& edited);
// The user calibration of the read-back record's calibrationChannel:
// cleared ("TM") or written ("TK"), then both end with "TO".
void mZOLT_BuildTMCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, const ZOLTConfiguration& readBack);
void mZOLT_BuildTKCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, const ZOLTConfiguration& readBack);
void mZOLT_BuildTOCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply);
// Zeroes the measurements.
void mZOLT_BuildZDCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply);

// One model block's bytes, as "TQ" sends and "tr" returns them.
QByteArray mZOLT_ModelBlock(const ZOLTConfiguration& record, int block);

void mZOLT_ProcessCCReply(const commsMessage* message, c_Instrument* instrument);
void mZOLT_ProcessCAReply(const commsMessage* message, c_Instrument* instrument);
void mZOLT_ProcessRBReply(const commsMessage* message, c_Instrument* instrument);
void mZOLT_ProcessRZReply(const commsMessage* message, c_Instrument* instrument);
void mZOLT_ProcessTRReply(const commsMessage* message, c_Instrument* instrument);
// A result text into channel `channel`'s resultValue: NaN when it is "- -"
// or not a number.
void mZOLT_ProcessResultValue(const QString& text, int channel, c_Instrument* instrument);

// Enters the gauge's parsers (its own and the shared ones) for device type
// 5; its "cg" replies are dropped. Once is enough, more does no harm.
void registerZoltReplyParsers();

#endif
