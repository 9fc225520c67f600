#ifndef TEV_DDCOMMS_TCPIPPACKET_H
#define TEV_DDCOMMS_TCPIPPACKET_H

#include "ddabstractpacket.h"
#include "ddabstractpacketise.h"

#include <QByteArray>
#include <QDateTime>

// The frame of the TLS link to the maker's server, numbers big-endian:
// start marker C9 40 14 D3, payload length (16 bits, at most 10000), id (16
// bits, also the queue the frame goes to), a second 16-bit field carried
// unchanged, the payload, end marker 96 CC 6F 19, and the 32-bit wrapping sum
// of every byte before the sum.
namespace TcpIpFrame {
constexpr int kHeaderSize = 10;
constexpr int kTrailerSize = 8;
constexpr int kOverhead = kHeaderSize + kTrailerSize;   // 18
constexpr int kMaxPayload = 10000;
constexpr int kLengthOffset = 4;
constexpr int kIdOffset = 6;
constexpr int kSecondFieldOffset = 8;
constexpr char kStartMarkerBytes[] = "\xC9\x40\x14\xD3";
constexpr char kEndMarkerBytes[] = "\x96\xCC\x6F\x19";
QByteArray startMarker();
QByteArray endMarker();
quint32 byteSum(const QByteArray& bytes, int count);
} // namespace TcpIpFrame

class TcpIpPacket : public DDAbstractPacket
{
    Q_OBJECT
public:
    // A received frame, markers and sum included.
    explicit TcpIpPacket(const QByteArray& frame);

    // The frame from the current fields; empty when the payload is longer
    // than a frame may carry.
    QByteArray encode() const override;
    // Valid only when the end marker and the sum hold; the start marker and
    // the length field are the framer's business.
    void decode(const QByteArray& frame) override;

    quint16 id() const { return m_id; }
    quint16 secondField() const { return m_secondField; }
    QByteArray payload() const { return m_payload; }
    QDateTime receiveTime() const { return m_receiveTime; }
    bool isValid() const { return m_valid; }

private:
    quint16 m_id = 0;
    quint16 m_secondField = 0;
    QByteArray m_payload;
    QDateTime m_receiveTime;
    bool m_valid = false;
};

// Cuts the link's byte stream into frames and queues each valid one under
// its id. Work is linear in the bytes received however the stream is split.
// A frame whose id lies beyond the framework's queue limit is dropped.
class TcpIpPacketise : public DDAbstractPacketise
{
    Q_OBJECT
public:
    explicit TcpIpPacketise(DDAbstractInterface* interface, QObject* parent = nullptr);

protected:
    void decode(QByteArray bytes) override;

private:
    enum State { Hunt, StartMarker2, StartMarker3, StartMarker4, Length, Body };

    void decodeHeaderByte(char byte);
    void huntFrom(char byte);
    int appendBody(const QByteArray& bytes, int at);
    void completeFrame();

    State m_state = Hunt;
    QByteArray m_frame;
    // In the body: the frame bytes still missing.
    int m_missing = 0;
};

#endif
