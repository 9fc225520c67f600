/*
 * Builds and reads instrument bus frames: a header, the payload and a two-byte sum form a body,
 * which is bit-stuffed and placed between two flag bytes. Outgoing data passes through buildBody
 * and then stuffFrameBits, either from outgoingMessage or from TevBusPacket::encode. Incoming
 * bytes reach TevBusPacketise::feed, which collects everything from one flag to the next and hands
 * it to TevBusPacket. TevBusPacket unstuffs and checks the frame through decodeStuffedBody. Valid
 * frames are queued in queue 0 and announced by readyRead. The framer's m_state and m_buffer carry
 * a partial frame from one decode call to the next.
 */
#include "tevbuspacket.h"

#include "DDComms/serialportinterface.h"

namespace {

const QByteArray kProgramAddress("\xFA\xFA\xFA\xFA", 4);

// Cuts a field to its fixed width or fills it with zero bytes. A 2-byte address, for example,
// gains two trailing zeros.
QByteArray fixedSize(const QByteArray& bytes, int size)
{
    QByteArray result = bytes.left(size);
    if (result.size() < size)
        result.append(QByteArray(size - result.size(), '\0'));
    return result;
}

int payloadLimit(bool wordFlag)
{
    return wordFlag ? TevBus::kMaxWordPayload : TevBus::kMaxPayload;
}

// Pads to whole 4-byte words when asked and gives the frame's length byte.
quint8 padForFrame(QByteArray& payload, bool wordFlag)
{
    if (!wordFlag)
        return quint8(payload.size());
    // For example, a 10-byte payload gains two zero bytes to reach 12, and the length byte becomes
    // 0x30 + 3 = 0x33.
    const int remainder = payload.size() % 4;
    if (remainder != 0)
        payload.append(QByteArray(4 - remainder, '\0'));
    return quint8(0x30 + payload.size() / 4);
}

// The sum wraps modulo 65536.
quint16 byteSum(const QByteArray& bytes, int count)
{
    quint16 sum = 0;
    for (int i = 0; i < count; ++i)
        sum = quint16(sum + quint8(bytes.at(i)));
    return sum;
}

struct BusFields
{
    quint8 type = 0;
    QByteArray destination;
    QByteArray source;
    QByteArray code;
    quint8 lengthByte = 0;
    QByteArray payload;
};

// The unstuffed body with its sum; empty when the payload is too long.
QByteArray buildBody(const BusFields& fields)
{
    if (fields.payload.size() > TevBus::kMaxPayload)
        return QByteArray();
    QByteArray body;
    body.reserve(fields.payload.size() + TevBus::kHeaderAndSum);
    body.append(char(fields.payload.size() + TevBus::kHeaderAndSum));
    body.append(char(fields.type & 0x1F));
    body.append(char(0x01));
    body.append(fixedSize(fields.destination, 4));
    body.append(fixedSize(fields.source, 4));
    body.append(fixedSize(fields.code, 2));
    body.append(char(fields.lengthByte));
    body.append(fields.payload);
    const quint16 sum = byteSum(body, body.size());
    body.append(char(sum >> 8));
    body.append(char(sum & 0xFF));
    return body;
}

struct DecodedBody
{
    BusFields fields;
    quint8 flag = 0;
    quint16 sum = 0;
    QByteArray unstuffed;
};

std::optional<DecodedBody> decodeStuffedBody(const QByteArray& stuffed)
{
    // One byte past the longest valid body is enough to refuse it unsummed.
    const QByteArray body = unstuffFrameBits(stuffed, TevBus::kMaxBody + 1);
    // The unstuff limit of kMaxBody + 1 lets an over-long body be refused here without unstuffing
    // all of it.
    if (body.size() < TevBus::kHeaderAndSum || body.size() > TevBus::kMaxBody)
        return std::nullopt;
    const int size = body.size();
    // The sum covers every byte before the two sum bytes themselves.
    const quint16 sum = byteSum(body, size - 2);
    if (quint8(body.at(size - 2)) != (sum >> 8) || quint8(body.at(size - 1)) != (sum & 0xFF))
        return std::nullopt;
    DecodedBody decoded;
    decoded.fields.type = quint8(body.at(1));
    decoded.flag = quint8(body.at(2));
    decoded.fields.destination = body.mid(3, 4);
    decoded.fields.source = body.mid(7, 4);
    decoded.fields.code = body.mid(11, 2);
    decoded.fields.lengthByte = quint8(body.at(13));
    decoded.fields.payload = body.mid(14, size - TevBus::kHeaderAndSum);
    decoded.sum = sum;
    decoded.unstuffed = body;
    return decoded;
}

commsMessage outgoingMessage(const BusFields& given, quint8 flag, bool wordFlag)
{
    BusFields fields = given;
    // The source is always the program address, whatever the caller gave.
    fields.source = kProgramAddress;
    commsMessage message;
    message.destinationAddress = fixedSize(fields.destination, 4);
    message.sourceAddress = fields.source;
    message.code = fixedSize(fields.code, 2);
    message.packetType = fields.type;
    message.flag = flag;
    // When the payload is too long, the record keeps its addresses and code, but its payload,
    // length, sum and frames stay empty or zero.
    if (fields.payload.size() > payloadLimit(wordFlag))
        return message;
    fields.lengthByte = padForFrame(fields.payload, wordFlag);
    message.payload = fields.payload;
    message.length = fields.lengthByte;
    message.unstuffedFrame = buildBody(fields);
    const int size = message.unstuffedFrame.size();
    // buildBody cannot return an empty body here. The padded payload is at most 236 bytes with the
    // word flag and 239 without, both within kMaxPayload.
    message.sum = quint16(quint8(message.unstuffedFrame.at(size - 2)) << 8 | quint8(message.unstuffedFrame.at(size - 1)));
    message.rawFrame = stuffFrameBits(message.unstuffedFrame);
    return message;
}

} // namespace

QByteArray stuffFrameBits(const QByteArray& body)
{
    QByteArray out;
    // Stuffing adds at most one bit per five, so the reserve covers that growth, both flags and a
    // partial last byte.
    out.reserve(body.size() + body.size() / 5 + 3);
    out.append(char(TevBus::kFlag));
    quint8 pending = 0;
    int pendingBits = 0;
    // Packs bits into a byte most significant bit first, writing out each full byte.
    auto put = [&](bool bit) {
        pending = quint8(pending << 1 | (bit ? 1 : 0));
        if (++pendingBits == 8) {
            out.append(char(pending));
            pending = 0;
            pendingBits = 0;
        }
    };
    int ones = 0;
    for (const char byte : body) {
        for (int mask = 0x80; mask != 0; mask >>= 1) {
            const bool bit = (quint8(byte) & mask) != 0;
            put(bit);
            ones = bit ? ones + 1 : 0;
            // After five 1 bits in a row a 0 bit is inserted. For example, the byte 0xFF goes out
            // as the nine bits 11111 0 111, so no run of ones in the body can match the flag.
            if (ones == 5) {
                put(false);
                ones = 0;
            }
        }
    }
    // A partial last byte is filled with 0 bits at its low end. Unstuffing drops those bits
    // because they never make up a whole byte.
    if (pendingBits > 0)
        out.append(char(pending << (8 - pendingBits)));
    out.append(char(TevBus::kFlag));
    return out;
}

QByteArray unstuffFrameBits(const QByteArray& bits, int limit)
{
    QByteArray out;
    out.reserve(bits.size());
    quint8 pending = 0;
    int pendingBits = 0;
    int ones = 0;
    for (const char byte : bits) {
        for (int mask = 0x80; mask != 0; mask >>= 1) {
            // Once six 1 bits have arrived in a row, the next bit makes the whole result empty.
            if (ones >= 6)
                return QByteArray();
            const bool bit = (quint8(byte) & mask) != 0;
            if (bit) {
                ++ones;
            } else {
                // A 0 bit right after exactly five 1 bits is the stuffed bit and is dropped.
                const bool stuffed = ones == 5;
                ones = 0;
                if (stuffed)
                    continue;
            }
            pending = quint8(pending << 1 | (bit ? 1 : 0));
            if (++pendingBits < 8)
                continue;
            out.append(char(pending));
            pending = 0;
            pendingBits = 0;
            // When the limit is reached the result is returned at once, and the remaining bits are
            // left unread.
            if (limit > 0 && out.size() >= limit)
                return out;
        }
    }
    return out;
}

commsMessage makeCommsMessage(const QByteArray& code, const QByteArray& payload, const QByteArray& address,
                              quint8 type, bool wordFlag)
{
    BusFields fields;
    fields.type = type;
    fields.destination = address;
    fields.code = code;
    fields.payload = payload;
    return outgoingMessage(fields, 0, wordFlag);
}

commsMessage makeCommsMessage(const char* code, const char* address, const QByteArray& payload, quint8 type,
                              quint8 flag, bool wordFlag)
{
    BusFields fields;
    fields.type = type;
    // Exactly four code bytes and two address bytes are read, so a non-null pointer must have that
    // many bytes. A null pointer gives an empty field, which fixedSize then fills with zeros.
    fields.destination = address ? QByteArray(address, 4) : QByteArray();
    fields.code = code ? QByteArray(code, 2) : QByteArray();
    fields.payload = payload;
    return outgoingMessage(fields, flag, wordFlag);
}

std::optional<commsMessage> parseCommsMessage(const QByteArray& stuffedBody)
{
    const std::optional<DecodedBody> decoded = decodeStuffedBody(stuffedBody);
    if (!decoded)
        return std::nullopt;
    commsMessage message;
    message.destinationAddress = decoded->fields.destination;
    message.sourceAddress = decoded->fields.source;
    message.code = decoded->fields.code;
    message.length = decoded->fields.lengthByte;
    message.payload = decoded->fields.payload;
    message.sum = decoded->sum;
    message.packetType = decoded->fields.type;
    message.flag = decoded->flag;
    message.unstuffedFrame = decoded->unstuffed;
    message.rawFrame = stuffedBody;
    return message;
}

TevBusPacket::TevBusPacket(const QByteArray& code, const QByteArray& payload, const QByteArray& address, int type,
                           int wordFlag, QObject* parent)
    : DDAbstractPacket(parent)
    , m_destination(fixedSize(address, 4))
    , m_source(kProgramAddress)
    , m_code(fixedSize(code, 2))
    , m_payload(payload)
    , m_type(quint8(type))
    , m_wordFlag(quint8(wordFlag))
{
    // Padding comes first, so the fit is checked against the padded size. For example, 237 bytes
    // with word flag 1 become 240, which is above 236, so the packet is invalid.
    padPayload();
    m_valid = m_payload.size() <= payloadLimit(m_wordFlag == 1);
}

TevBusPacket::TevBusPacket(const QByteArray& raw, QObject* parent)
    : DDAbstractPacket(raw, parent)
{
    decode(raw);
}

TevBusPacket::TevBusPacket(const TevBusPacket& other)
    : DDAbstractPacket(other)
    , m_destination(other.m_destination)
    , m_source(other.m_source)
    , m_code(other.m_code)
    , m_lengthByte(other.m_lengthByte)
    , m_payload(other.m_payload)
    , m_type(other.m_type)
    , m_flag(other.m_flag)
    , m_wordFlag(other.m_wordFlag)
    , m_valid(other.m_valid)
{
}

void TevBusPacket::padPayload()
{
    m_lengthByte = padForFrame(m_payload, m_wordFlag == 1);
}

QByteArray TevBusPacket::encode() const
{
    if (m_payload.size() > payloadLimit(m_wordFlag == 1))
        return QByteArray();
    BusFields fields;
    fields.type = m_type;
    fields.destination = m_destination;
    fields.source = m_source;
    fields.code = m_code;
    fields.lengthByte = m_lengthByte;
    fields.payload = m_payload;
    return stuffBits(buildBody(fields));
}

void TevBusPacket::decode(const QByteArray& raw)
{
    m_valid = false;
    m_raw = raw;
    // A frame needs both flags and at least one byte between them. The flags are cut off before
    // decoding.
    if (raw.size() < 3)
        return;
    const std::optional<DecodedBody> decoded = decodeStuffedBody(raw.mid(1, raw.size() - 2));
    if (!decoded)
        return;
    m_type = decoded->fields.type;
    m_flag = decoded->flag;
    m_destination = decoded->fields.destination;
    m_source = decoded->fields.source;
    m_code = decoded->fields.code;
    m_lengthByte = decoded->fields.lengthByte;
    m_payload = decoded->fields.payload;
    m_valid = true;
}

quint8 TevBusPacket::codeByte(int i) const
{
    // Any index other than 0 or 1, or a code too short to hold that index, gives 0.
    return (i == 0 || i == 1) && i < m_code.size() ? quint8(m_code.at(i)) : 0;
}

commsMessage TevBusPacket::toCommsMessage() const
{
    commsMessage message;
    message.packetType = m_type;
    message.flag = m_flag;
    message.destinationAddress = m_destination;
    message.sourceAddress = m_source;
    message.code = m_code;
    // Parsers read the length byte (a list entry carries its time only when
    // the byte says so).
    message.length = m_lengthByte;
    message.payload = m_payload;
    return message;
}

QByteArray TevBusPacket::stuffBits(const QByteArray& body)
{
    return stuffFrameBits(body);
}

QByteArray TevBusPacket::unstuffBits(const QByteArray& bits, int limit)
{
    return unstuffFrameBits(bits, limit);
}

TevBusPacketise::TevBusPacketise(SerialPortInterface* port, QObject* parent)
    : DDAbstractPacketise(nullptr, parent, DecodeIn::TransportThread)
{
    // Room for the longest stuffed body plus both flags.
    m_buffer.reserve(TevBus::kMaxStuffedBody + 2);
    // Queue 0 exists from the start, so hasPacket(0) asks a real queue.
    ensureQueue(0);
    // Started only now: the transport's thread decodes through this object,
    // which must be whole before the first bytes come.
    if (port)
        setInterface(port);
}

TevBusPacketise::~TevBusPacketise()
{
    releaseTransports();
}

std::unique_ptr<TevBusPacket> asBusPacket(std::unique_ptr<DDAbstractPacket> packet)
{
    auto* frame = qobject_cast<TevBusPacket*>(packet.get());
    if (!frame)
        return nullptr;
    // Ownership moves to the new pointer only after the cast has succeeded. When the cast fails,
    // the packet is deleted as its unique_ptr goes out of scope.
    packet.release();
    return std::unique_ptr<TevBusPacket>(frame);
}

std::unique_ptr<TevBusPacket> TevBusPacketise::takeBusPacket()
{
    return asBusPacket(takePacket(0));
}

void TevBusPacketise::decode(QByteArray received)
{
    for (const char byte : received)
        feed(byte);
}

// Example: a buffer of the opening flag and two bytes whose first body byte is 20 gives max(16 - 3
// + 1, 1 + 20 + 1 - 3) = 19.
int TevBusPacketise::awaitedBytes() const
{
    if (m_state != Collecting)
        return 0;
    // No frame ends before its header and sum, and the closing flag.
    int awaited = qMax(0, TevBus::kHeaderAndSum - m_buffer.size()) + 1;
    // The body's first byte is its length; stuffing only adds to it on the
    // line, so the rest of the frame is at least that long.
    const QByteArray first = unstuffFrameBits(m_buffer.mid(1, 2), 1);
    if (!first.isEmpty())
        awaited = qMax(awaited, 1 + int(quint8(first.at(0))) + 1 - m_buffer.size());
    return awaited;
}

void TevBusPacketise::feed(char byte)
{
    const bool isFlag = quint8(byte) == TevBus::kFlag;
    // Bytes before an opening flag are ignored.
    if (m_state == Hunting) {
        if (isFlag) {
            m_buffer = QByteArray(1, char(TevBus::kFlag));
            m_state = Collecting;
        }
        return;
    }
    if (!isFlag) {
        // Longer than any valid frame: drop it and hunt for the next flag.
        if (m_buffer.size() > TevBus::kMaxStuffedBody) {
            m_buffer.clear();
            m_state = Hunting;
            return;
        }
        m_buffer.append(byte);
        return;
    }
    // A flag that comes too early, such as a second flag right after the opening one, is treated
    // as a new opening flag.
    if (m_buffer.size() < TevBus::kHeaderAndSum) {
        m_buffer = QByteArray(1, char(TevBus::kFlag));
        return;
    }
    m_buffer.append(byte);
    finishFrame();
}

void TevBusPacketise::finishFrame()
{
    // State returns to Hunting after every frame, so the next frame needs a flag of its own to
    // open it. Invalid frames are dropped without any signal.
    auto packet = std::make_unique<TevBusPacket>(m_buffer);
    m_buffer.clear();
    m_state = Hunting;
    if (!packet->isValid())
        return;
    queuePacket(0, std::move(packet));
    emit readyRead(0);
}
