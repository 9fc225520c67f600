#ifndef TEV_INSTRUMENTS_MRX_COMMS_MRXCOMMANDS_H
#define TEV_INSTRUMENTS_MRX_COMMS_MRXCOMMANDS_H

// The heat-field sensor's own commands and its replies. Unlike the text
// families its blocks are binary: bytes, 32-bit words most significant byte
// first, 16-bit values most significant byte first, status words least
// significant byte first and IEEE-754 floats least significant byte first.
// Builders clear and fill the command code, the payload and the expected
// reply code. Parsers run under the instrument's data lock (the reply
// dispatcher holds it) and write the read-back record or the live channels;
// a reply shorter than its layout changes nothing and is logged.
//
// The sensor also answers the shared reads "CA", "CD", "SZ", "ZC", the
// measurement start "ZA" (Communications/instrumentcommands.h) and the
// common "AX" that closes a configuration write.

#include <QByteArray>
#include <QList>

struct commsMessage;
class c_Instrument;
class mrxconfiguration;

// Reply lengths.
constexpr int MRX_CA_MINIMUM_LENGTH = 22;
constexpr int MRX_CA_RESISTANCE_LENGTH = 28; // with the heater resistance
constexpr int MRX_CB_LENGTH = 16;
constexpr int MRX_CD_LENGTH = 36;
constexpr int MRX_ZC_LENGTH = 12;
constexpr int MRX_SZ_LENGTH = 24;
constexpr int MRX_RE_LENGTH = 32;
constexpr int MRX_RB_LENGTH = 28;

// Writes the configuration block of the edited record.
void mMRX_BuildCBCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                         const mrxconfiguration& edited);
// Reads the temperatures of the pair of points that starts at point
// pairIndex x 2.
void mMRX_BuildRBCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply, int pairIndex);
void mMRX_BuildRECommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply);

void mMRX_ProcessCAReply(const commsMessage* message, c_Instrument* instrument);
void mMRX_ProcessCDReply(const commsMessage* message, c_Instrument* instrument);
void mMRX_ProcessZCReply(const commsMessage* message, c_Instrument* instrument);
void mMRX_ProcessSZReply(const commsMessage* message, c_Instrument* instrument);
void mMRX_ProcessREReply(const commsMessage* message, c_Instrument* instrument);
void mMRX_ProcessRBReply(const commsMessage* message, c_Instrument* instrument);

// The reply codes the sensor answers with, for the reply dispatcher.
QList<QByteArray> mrxReplyCodes();
// Enters every parser above for device type 9; once is enough, more does no
// harm.
void registerMrxReplyParsers();

#endif
