#ifndef TEV_DEVICESETUP_COMMS_FACTORYREPLIES_H
#define TEV_DEVICESETUP_COMMS_FACTORYREPLIES_H

// The replies of the factory commands, stored in the board record
// (deviceConfiguration) that the factory device setup puts in the instrument.
// Without that record a reply changes nothing but the log.

struct commsMessage;
class c_Instrument;

void mTevCommon_ProcessX0Reply(const commsMessage* message, c_Instrument* instrument);
void mTevCommon_ProcessX1Reply(const commsMessage* message, c_Instrument* instrument);
void mTevCommon_ProcessXGReply(const commsMessage* message, c_Instrument* instrument);
void mTevCommon_ProcessXKReply(const commsMessage* message, c_Instrument* instrument);
void mTevCommon_ProcessXNReply(const commsMessage* message, c_Instrument* instrument);

// Enters the parsers above in the reply dispatcher's table for every device
// type, as the common replies are; registerDeviceSetupHandler does it too.
void registerFactoryReplyParsers();

#endif
