#ifndef TEV_COMMUNICATIONS_REPLYFIELDS_H
#define TEV_COMMUNICATIONS_REPLYFIELDS_H

// Field readers shared by the reply parsers of the common set and of the
// handlers that enter their own parsers beside it.

#include <QByteArray>
#include <QString>

struct commsMessage;
class c_Instrument;

namespace replyfields {

// The reply code as four hex digits, for log lines.
QString codeText(const commsMessage* message);
// A reply shorter than its layout changes nothing; the instrument's log says why.
bool hasPayload(const commsMessage* message, c_Instrument* instrument, int minimumLength);
// A decimal field; INVALID_INT_VALUE when it is not a number.
int decimalAt(const QByteArray& payload, int offset, int length);

} // namespace replyfields

#endif
