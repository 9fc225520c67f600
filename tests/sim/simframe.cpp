/*
 * Implements the simulated devices' frame codec and payload field helpers. Encoding builds a body
 * (length, header, payload and a 16-bit byte sum), stuffs a 0 bit after every five 1 bits, packs
 * the bits most significant first and wraps them in flag bytes. Receiving runs the other way:
 * SimFrameSplitter cuts the stream at flags, bodyBits removes the stuffing and refuses six 1 bits
 * in a row, and decode checks the size and sum before reading fields at fixed offsets. Stuffing
 * seldom ends on a byte boundary, so the last byte is padded with 0 bits on the way out and the
 * leftover bits are dropped on the way in.
 */
#include "simframe.h"

#include <cstring>
#include <vector>

namespace tevsim {

namespace {

constexpr char kFlagByte = char(0x7E);

QByteArray exactly(const QByteArray& bytes, int size)
{
    // resize leaves new bytes unset, so the loop zeroes them; longer input is cut, so each address
    // and the code always keep their fixed widths.
    QByteArray copy = bytes;
    copy.resize(size);
    for (int i = bytes.size(); i < size; ++i)
        copy[i] = '\0';
    return copy;
}

std::vector<bool> toBits(const QByteArray& bytes)
{
    std::vector<bool> bits;
    bits.reserve(size_t(bytes.size()) * 8);
    for (unsigned char byte : bytes) {
        for (int shift = 7; shift >= 0; --shift)
            bits.push_back(((byte >> shift) & 1) != 0);
    }
    return bits;
}

// Packs bits most significant first; a last partial byte is kept, padded
// with 0 bits, only when asked.
QByteArray toBytes(const std::vector<bool>& bits, bool keepPartial)
{
    QByteArray bytes;
    const size_t whole = bits.size() / 8;
    for (size_t i = 0; i < whole; ++i) {
        unsigned value = 0;
        for (size_t b = 0; b < 8; ++b)
            value = (value << 1) | (bits[i * 8 + b] ? 1u : 0u);
        bytes.append(char(value));
    }
    const size_t rest = bits.size() % 8;
    if (keepPartial && rest != 0) {
        unsigned value = 0;
        for (size_t b = 0; b < rest; ++b)
            value = (value << 1) | (bits[whole * 8 + b] ? 1u : 0u);
        // The partial bits move to the top of the byte: three bits 101 become 10100000.
        bytes.append(char(value << (8 - rest)));
    }
    return bytes;
}

} // namespace

SimFrame SimFrame::reply(const QByteArray& code, const QByteArray& payload)
{
    SimFrame frame;
    frame.code = code;
    frame.payload = payload;
    frame.lengthByte = quint8(payload.size());
    return frame;
}

SimFrame SimFrame::answering(const SimFrame& request, const QByteArray& source, const QByteArray& code,
                             const QByteArray& payload)
{
    SimFrame frame = reply(code, payload);
    frame.type = request.type;
    frame.destination = request.source;
    frame.source = source;
    return frame;
}

void SimFrame::padToWords()
{
    while (payload.size() % 4 != 0)
        payload.append('\0');
    // A 5-byte payload grows to 8 bytes, which is two words, so the length byte is 0x32.
    lengthByte = quint8(0x30 + payload.size() / 4);
}

namespace simfield {

QByteArray code(quint8 first, quint8 second)
{
    const char bytes[2] = {char(first), char(second)};
    return QByteArray(bytes, 2);
}

QByteArray fixedText(const QByteArray& text, int width)
{
    return text.leftJustified(width, ' ', true);
}

QByteArray digits(qint64 value, int width, bool keepWhole)
{
    // With truncation the leftmost characters are kept: digits(12345, 4) gives "1234".
    return QByteArray::number(value).rightJustified(width, '0', !keepWhole);
}

QByteArray real(double value, int decimals, int width)
{
    return QByteArray::number(value, 'f', decimals).rightJustified(width, ' ');
}

QByteArray withoutWordPadding(QByteArray payload)
{
    // Every trailing zero is stripped, including zeros that belong to the payload's own data.
    while (payload.endsWith('\0'))
        payload.chop(1);
    return payload;
}

QByteArray littleEndianWord(quint32 value)
{
    QByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((value >> shift) & 0xFF));
    return bytes;
}

QByteArray bigEndianWord(quint32 value)
{
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
    return bytes;
}

QByteArray bigEndianShort(quint16 value)
{
    return QByteArray(1, char(value >> 8)) + char(value & 0xFF);
}

QByteArray littleEndianFloat(float value)
{
    quint32 bits = 0;
    // Copies the float's bit pattern into an integer unchanged, so the word keeps the IEEE-754
    // bits.
    std::memcpy(&bits, &value, sizeof bits);
    return littleEndianWord(bits);
}

quint32 bigEndianWordAt(const QByteArray& bytes, int offset)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | quint8(bytes.at(offset + i));
    return value;
}

float littleEndianFloatAt(const QByteArray& bytes, int offset)
{
    quint32 bits = 0;
    // The loop starts at the highest offset, so the byte at the offset ends up least significant.
    for (int i = 3; i >= 0; --i)
        bits = (bits << 8) | quint8(bytes.at(offset + i));
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QByteArray byte(int value)
{
    return QByteArray(1, char(value));
}

quint8 byteAt(const QByteArray& bytes, int offset)
{
    return offset < bytes.size() ? quint8(bytes.at(offset)) : 0;
}

quint16 bigEndianShortAt(const QByteArray& bytes, int offset)
{
    return quint16(byteAt(bytes, offset) << 8 | byteAt(bytes, offset + 1));
}

QByteArray zeroFilled(const QByteArray& text, int width)
{
    return text.left(width).leftJustified(width, '\0');
}

QByteArray textAt(const QByteArray& payload, int offset)
{
    const QByteArray field = payload.mid(offset);
    // A field with no zero byte runs to the end of the payload.
    const int end = field.indexOf('\0');
    return end < 0 ? field : field.left(end);
}

} // namespace simfield

namespace simcodec {

QByteArray body(const SimFrame& frame, int sumError)
{
    QByteArray out;
    // The 16 covers the fixed fields: three header bytes, two 4-byte addresses, the 2-byte code,
    // the length byte and the 2-byte sum.
    out.append(char(16 + frame.payload.size()));
    out.append(char(frame.type & 0x1F));
    out.append(char(frame.flag));
    out.append(exactly(frame.destination, 4));
    out.append(exactly(frame.source, 4));
    out.append(exactly(frame.code, 2));
    out.append(char(frame.lengthByte));
    out.append(frame.payload);
    // The sum adds every byte before it plus sumError, keeps 16 bits and sends the high byte
    // first. A sum of 0x1234 ends in 12 34, and a sumError of 1 sends 12 35, which decode refuses.
    unsigned total = 0;
    for (unsigned char byte : out)
        total += byte;
    total = (total + unsigned(sumError)) & 0xFFFF;
    out.append(char(total >> 8));
    out.append(char(total & 0xFF));
    return out;
}

QByteArray frameBits(const QByteArray& body)
{
    std::vector<bool> stuffed;
    int run = 0;
    for (bool bit : toBits(body)) {
        stuffed.push_back(bit);
        // A 0 bit resets the count, and the 0 inserted after five 1 bits keeps the data from ever
        // showing the six 1 bits of a flag.
        run = bit ? run + 1 : 0;
        if (run == 5) {
            stuffed.push_back(false);
            run = 0;
        }
    }
    // Any 0 bits padding the last byte are dropped by the receiver, because they never make up a
    // whole byte.
    return kFlagByte + toBytes(stuffed, true) + kFlagByte;
}

std::optional<QByteArray> bodyBits(const QByteArray& stuffed)
{
    std::vector<bool> plain;
    int run = 0;
    for (bool bit : toBits(stuffed)) {
        if (run == 6)
            return std::nullopt;
        // A 0 bit after five 1 bits is stuffing, so it is dropped and ends the run.
        if (!bit && run == 5) {
            run = 0;
            continue;
        }
        plain.push_back(bit);
        run = bit ? run + 1 : 0;
    }
    return toBytes(plain, false);
}

QByteArray encode(const SimFrame& frame, int sumError)
{
    return frameBits(body(frame, sumError));
}

std::optional<SimFrame> decode(const QByteArray& stuffed)
{
    const std::optional<QByteArray> plain = bodyBits(stuffed);
    // 16 bytes is a frame with an empty payload. The leading length byte is not compared; the
    // payload is whatever lies between the fixed fields and the sum.
    if (!plain || plain->size() < 16 || plain->size() > 255)
        return std::nullopt;
    const QByteArray& b = *plain;
    unsigned total = 0;
    for (int i = 0; i < b.size() - 2; ++i)
        total += quint8(b[i]);
    // The last two bytes carry the sum high byte first and are left out of the total.
    const unsigned carried = unsigned(quint8(b[b.size() - 2])) * 256 + quint8(b[b.size() - 1]);
    if ((total & 0xFFFF) != carried)
        return std::nullopt;
    SimFrame frame;
    frame.type = quint8(b[1]);
    frame.flag = quint8(b[2]);
    frame.destination = b.mid(3, 4);
    frame.source = b.mid(7, 4);
    frame.code = b.mid(11, 2);
    frame.lengthByte = quint8(b[13]);
    // The payload is everything after the 14 header bytes and before the 2 sum bytes.
    frame.payload = b.mid(14, b.size() - 16);
    return frame;
}

} // namespace simcodec

QList<QByteArray> SimFrameSplitter::feed(const QByteArray& bytes)
{
    QList<QByteArray> runs;
    // m_run and m_inFrame persist between calls, so a frame split across several reads still comes
    // out whole.
    for (char byte : bytes) {
        if (byte == kFlagByte) {
            // A flag both ends one frame and starts the next, so frames can share a flag;
            // back-to-back flags give an empty run, which is skipped.
            if (m_inFrame && !m_run.isEmpty())
                runs.append(m_run);
            m_run.clear();
            m_inFrame = true;
            continue;
        }
        // Bytes before the first flag, or after an overlong run, are ignored.
        if (!m_inFrame)
            continue;
        // An overlong run is thrown away, and bytes are skipped until a flag starts afresh.
        if (m_run.size() >= kLongestRun) {
            m_run.clear();
            m_inFrame = false;
            continue;
        }
        m_run.append(byte);
    }
    return runs;
}

} // namespace tevsim
