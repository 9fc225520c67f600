#ifndef TEV_COMMUNICATIONS_TEVBUSPACKET_H
#define TEV_COMMUNICATIONS_TEVBUSPACKET_H

#include "Communications/commsmessage.h"
#include "DDComms/ddabstractpacket.h"
#include "DDComms/ddabstractpacketise.h"

#include <QByteArray>

#include <optional>

class SerialPortInterface;

// Limits of the instrument bus frame: the frame length byte counts the whole
// unstuffed body (16 bytes of header and sum plus the payload).
namespace TevBus {
constexpr int kHeaderAndSum = 16;
constexpr int kMaxBody = 255;
constexpr int kMaxPayload = kMaxBody - kHeaderAndSum;     // 239
constexpr int kMaxWordPayload = kMaxPayload / 4 * 4;      // 236
// The longest stuffed form of a 255-byte body: one extra bit per five.
constexpr int kMaxStuffedBody = (kMaxBody * 8 + kMaxBody * 8 / 5 + 7) / 8;
constexpr quint8 kFlag = 0x7E;
} // namespace TevBus

// One instrument bus frame: a flag, the bit-stuffed body and a closing flag.
class TevBusPacket : public DDAbstractPacket
{
    Q_OBJECT
public:
    // A packet to send: source FA FA FA FA, flag 0, payload padded to whole
    // words when wordFlag is 1. Not valid (and never framed) when the payload
    // does not fit one frame.
    TevBusPacket(const QByteArray& code, const QByteArray& payload, const QByteArray& address, int type,
                 int wordFlag, QObject* parent = nullptr);
    // A received frame, flags included.
    explicit TevBusPacket(const QByteArray& raw, QObject* parent = nullptr);
    // Copies every field but the raw frame.
    TevBusPacket(const TevBusPacket& other);

    // The framed bytes, flags included; empty when the payload cannot be framed.
    QByteArray encode() const override;
    void decode(const QByteArray& raw) override;
    void padPayload();

    quint8 codeByte(int i) const;
    QByteArray code() const { return m_code; }
    QByteArray payload() const { return m_payload; }
    QByteArray destinationAddress() const { return m_destination; }
    QByteArray sourceAddress() const { return m_source; }
    quint8 lengthByte() const { return m_lengthByte; }
    quint8 packetType() const { return m_type; }
    quint8 flag() const { return m_flag; }
    quint8 wordFlag() const { return m_wordFlag; }
    bool isValid() const { return m_valid; }
    QByteArray rawFrame() const { return m_raw; }

    commsMessage toCommsMessage() const;

    static QByteArray stuffBits(const QByteArray& body);
    static QByteArray unstuffBits(const QByteArray& bits, int limit = 0);

private:
    QByteArray m_destination;
    QByteArray m_source;
    QByteArray m_code;
    quint8 m_lengthByte = 0;
    QByteArray m_payload;
    quint8 m_type = 0;
    quint8 m_flag = 0;
    quint8 m_wordFlag = 0;
    bool m_valid = false;
    QByteArray m_raw;
};

// A packet handed back by a queue of the transport layer, as the bus frame it
// is; null, and the packet deleted, when it is something else.
std::unique_ptr<TevBusPacket> asBusPacket(std::unique_ptr<DDAbstractPacket> packet);

// The stream framer: collects the bytes between an opening and a closing
// flag and queues every valid frame in queue 0.
class TevBusPacketise : public DDAbstractPacketise
{
    Q_OBJECT
public:
    // Frames are cut in the transport's own thread, as its bytes arrive, so
    // a frame passes from the transport to its reader once.
    explicit TevBusPacketise(SerialPortInterface* port, QObject* parent = nullptr);
    ~TevBusPacketise() override;

    // Takes the oldest received frame; null when none is queued.
    std::unique_ptr<TevBusPacket> takeBusPacket();

protected:
    void decode(QByteArray received) override;
    int awaitedBytes() const override;

private:
    void feed(char byte);
    void finishFrame();

    enum FramerState { Hunting = 0, Collecting = 1 };
    FramerState m_state = Hunting;
    QByteArray m_buffer;
};

// Bit stuffing with both flags added, and its reverse on the bits between
// two flags: a null array when six 1 bits follow each other; with a limit
// above 0 the result stops at that many bytes.
QByteArray stuffFrameBits(const QByteArray& body);
QByteArray unstuffFrameBits(const QByteArray& bits, int limit = 0);

// An outgoing message: the record's raw frame carries both flags. A payload
// that does not fit one frame gives a record with empty frames.
commsMessage makeCommsMessage(const QByteArray& code, const QByteArray& payload, const QByteArray& address,
                              quint8 type, bool wordFlag);
// As above with the code (2 bytes) and the address (4 bytes) given as bytes;
// the record keeps the given flag, the frame carries 0x01 as always.
commsMessage makeCommsMessage(const char* code, const char* address, const QByteArray& payload, quint8 type,
                              quint8 flag, bool wordFlag);
// A message from the stuffed body between two flags (flags not included);
// none when the body is not a valid frame.
std::optional<commsMessage> parseCommsMessage(const QByteArray& stuffedBody);

#endif
