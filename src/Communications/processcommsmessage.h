#ifndef TEV_COMMUNICATIONS_PROCESSCOMMSMESSAGE_H
#define TEV_COMMUNICATIONS_PROCESSCOMMSMESSAGE_H

#include <QtGlobal>

#include <functional>

struct commsMessage;
class c_Instrument;

// A reply parser stores the values of one reply in the instrument record. It
// runs under the instrument's data lock, which is not recursive: a parser
// never takes it again. Frames also arrive unasked (discovery dispatches
// whatever it receives), so a parser reaches the family's record only through
// c_Instrument::configurationAs and checks the payload length before reading.
using ReplyParser = std::function<void(const commsMessage*, c_Instrument*)>;

// Device type of the replies that mean the same for every instrument.
constexpr int ANY_DEVICE_TYPE = -1;

// One table keyed by the two reply code bytes and the device type. Families
// enter their own replies; an entry for the instrument's device type is
// preferred to an ANY_DEVICE_TYPE entry of the same code. A later
// registration of the same key replaces the earlier one.
void registerReplyParser(quint8 code0, quint8 code1, int deviceType, ReplyParser parser);
void registerReplyParser(const char* letterCode, int deviceType, ReplyParser parser);
void unregisterReplyParser(quint8 code0, quint8 code1, int deviceType);
bool hasReplyParser(quint8 code0, quint8 code1, int deviceType);

// Keeps a copy of the reply in the instrument record, then runs the one parser
// registered for its code and the instrument's device type, all under the
// instrument's data lock. A code without a parser changes only the copy.
void ProcessCommsMessage(const commsMessage* message, c_Instrument* instrument);

// The copy of the last reply; the caller holds the data lock.
void mTevCommon_KeepLastReply(const commsMessage* message, c_Instrument* instrument);

#endif
