#ifndef TEV_INSTRUMENTS_GWN_COMMS_GWNCOMMANDS_H
#define TEV_INSTRUMENTS_GWN_COMMS_GWNCOMMANDS_H

// The multi-channel logger's own commands and replies (device type 4),
// beside the set it shares with the gauge (loggercommands.h).

#include "Instruments/GWN/Comms/loggercommands.h"

class GWNConfiguration;

// The raw reading ("RB".."RK") and the converted value with its unit
// ("RL".."RU") of channel 0 to 9.
void mGWN_BuildRawValueCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, int channel);
void mGWN_BuildValueAndUnitCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, int channel);
void mGWN_BuildCPCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, const GWNConfiguration& edited,
                         const c_Instrument& instrument);
void mGWN_BuildCXCommand(LoggerOut code, LoggerOut payload, LoggerOut expectedReply, const GWNConfiguration& edited);

void mGWN_ProcessCCReply(const commsMessage* message, c_Instrument* instrument);
void mGWN_ProcessCAReply(const commsMessage* message, c_Instrument* instrument);
void mGWN_ProcessCGReply(const commsMessage* message, c_Instrument* instrument);
void mGWN_ProcessRZReply(const commsMessage* message, c_Instrument* instrument);
// A raw reading into channel `channel`: "- -" marks it not valid.
void mGWN_ProcessChannelRawValue(const QString& text, int channel, c_Instrument* instrument);
void mGWN_ProcessChannel0RawValueReply(const commsMessage* message, c_Instrument* instrument);
void mGWN_ProcessChannel1RawValueReply(const commsMessage* message, c_Instrument* instrument);
void mGWN_ProcessChannel2RawValueReply(const commsMessage* message, c_Instrument* instrument);
void mGWN_ProcessChannel3RawValueReply(const commsMessage* message, c_Instrument* instrument);
void mGWN_ProcessChannel4RawValueReply(const commsMessage* message, c_Instrument* instrument);
void mGWN_ProcessChannel5RawValueReply(const commsMessage* message, c_Instrument* instrument);
void mGWN_ProcessChannel6RawValueReply(const commsMessage* message, c_Instrument* instrument);
void mGWN_ProcessChannel7RawValueReply(const commsMessage* message, c_Instrument* instrument);
void mGWN_ProcessChannel8RawValueReply(const commsMessage* message, c_Instrument* instrument);
void mGWN_ProcessChannel9RawValueReply(const commsMessage* message, c_Instrument* instrument);

// Enters the logger's parsers (its own and the shared ones) for device type
// 4; once is enough, more does no harm.
void registerGwnReplyParsers();

#endif
