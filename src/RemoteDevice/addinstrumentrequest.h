#ifndef TEV_REMOTEDEVICE_ADDINSTRUMENTREQUEST_H
#define TEV_REMOTEDEVICE_ADDINSTRUMENTREQUEST_H

// The commands of one configuration request for an instrument behind a hub.
// The instrument family's command handler runs without a link, as if every
// command had been answered; each command it prepares is wrapped in the form
// the hub forwards to the instrument:
//   L (1 byte: m + 7, this byte included), the two command code bytes,
//   the length character 0x30 + m / 4, the payload padded with 0x00 to m
//   bytes (a multiple of 4), a control byte and the expected reply code.
// The upload is the wrapped commands one after the other.

#include <QByteArray>
#include <QString>

class InstrumentHandler;
class c_Instrument;

namespace remoteupload {

// The control byte of every uploaded command: flag clear, 7 and 2.
constexpr bool UPLOAD_FLAG = false;
constexpr int UPLOAD_CONTROL_HIGH = 7;
constexpr int UPLOAD_CONTROL_LOW = 2;
// The most payload bytes a wrapped command holds: its length byte counts
// the payload and seven bytes around it.
constexpr int MAX_PAYLOAD = 248;
// A handler that has neither finished nor failed after this many steps is
// taken as failed.
constexpr int STEP_LIMIT = 100000;

// Pads the payload in place with 0x00 to a multiple of 4 and returns the
// wrapped command; an empty array (the payload left as it was) when the
// padded payload does not fit the length byte.
QByteArray wrapCommand(const QByteArray& code, QByteArray* payload, const QByteArray& expected, bool flag,
                       int controlHigh, int controlLow);

// Whether instruments of the device type can be configured through a hub.
bool hasRemoteHandler(int deviceType);

struct Upload
{
    bool ok = false;
    QByteArray bytes; // the wrapped commands, in the order prepared
    int commandCount = 0;
    QString error; // why nothing may be uploaded
};

// Runs the handler's request with reply status 1 until it finishes; fails
// when the handler fails or a command cannot be wrapped.
Upload runWithoutLink(InstrumentHandler* handler, int request);
// The same with a fresh handler of the instrument's device type.
Upload prepare(c_Instrument* instrument, int request);

} // namespace remoteupload

#endif
