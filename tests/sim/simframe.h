#ifndef TEV_TESTS_SIM_SIMFRAME_H
#define TEV_TESTS_SIM_SIMFRAME_H

#include <QByteArray>
#include <QList>

#include <optional>

// The simulated devices' own view of the instrument bus frame, written apart
// from the program's codec so that a fault in one cannot hide behind the
// same fault in the other.
namespace tevsim {

struct SimFrame
{
    quint8 type = 0;
    quint8 flag = 0x01;
    QByteArray destination = QByteArray(4, '\0');
    QByteArray source = QByteArray(4, '\0');
    QByteArray code;
    quint8 lengthByte = 0;
    QByteArray payload;

    // A frame whose length byte is the payload size, as the devices send.
    static SimFrame reply(const QByteArray& code, const QByteArray& payload);
    // That frame sent back from the given address to whoever sent the
    // request, with the request's packet type.
    static SimFrame answering(const SimFrame& request, const QByteArray& source, const QByteArray& code,
                              const QByteArray& payload);
    // The payload padded with zeros to whole 4-byte words and the length
    // byte 0x30 plus the number of words, as the program sends.
    void padToWords();
};

// Payload fields as the devices write and read them.
namespace simfield {
// The acknowledgement code of a command that returns nothing.
inline const QByteArray kAck = "aa";
// A two-byte code such as FF 87.
QByteArray code(quint8 first, quint8 second);
// A text cut or padded with blanks to the width.
QByteArray fixedText(const QByteArray& text, int width);
// A whole number zero-padded to the width; a longer one is cut to the width
// unless keepWhole says otherwise.
QByteArray digits(qint64 value, int width, bool keepWhole = false);
// A real in fixed point with the decimals, blank-padded to the width.
QByteArray real(double value, int decimals, int width);
// The payload without the zero bytes the program pads it with to whole
// words; the firmware reads texts up to them.
QByteArray withoutWordPadding(QByteArray payload);
// Binary fields: 32-bit words least or most significant byte first, 16-bit
// values most significant byte first, IEEE-754 floats least significant
// byte first; and the two that binary commands carry back.
QByteArray littleEndianWord(quint32 value);
QByteArray bigEndianWord(quint32 value);
QByteArray bigEndianShort(quint16 value);
QByteArray littleEndianFloat(float value);
quint32 bigEndianWordAt(const QByteArray& bytes, int offset);
float littleEndianFloatAt(const QByteArray& bytes, int offset);
// A single byte; the byte at the offset and the 16-bit value most
// significant byte first there, 0 past the end of a short payload.
QByteArray byte(int value);
quint8 byteAt(const QByteArray& bytes, int offset);
quint16 bigEndianShortAt(const QByteArray& bytes, int offset);
// A text cut or padded with zero bytes to the width.
QByteArray zeroFilled(const QByteArray& text, int width);
// A text field of the program's payload, up to its first zero byte.
QByteArray textAt(const QByteArray& payload, int offset);
} // namespace simfield

namespace simcodec {
// The body between the flags before stuffing: length, type, flag, the two
// addresses, code, length byte, payload and the big-endian byte sum. A
// sumError is added to the sum, to send a damaged frame on purpose.
QByteArray body(const SimFrame& frame, int sumError = 0);
// Stuffs a body and puts a flag on either side.
QByteArray frameBits(const QByteArray& body);
// The body back from the bits between two flags; none when six 1 bits
// follow each other.
std::optional<QByteArray> bodyBits(const QByteArray& stuffed);
QByteArray encode(const SimFrame& frame, int sumError = 0);
// A frame from the bits between two flags; none when it is short, damaged
// or its sum does not match.
std::optional<SimFrame> decode(const QByteArray& stuffed);
} // namespace simcodec

// Cuts a received byte stream at the flags; every non-empty run between two
// flags is a candidate body. Runs longer than any frame are dropped.
class SimFrameSplitter
{
public:
    QList<QByteArray> feed(const QByteArray& bytes);

private:
    static constexpr int kLongestRun = 320;
    QByteArray m_run;
    bool m_inFrame = false;
};

} // namespace tevsim

#endif
