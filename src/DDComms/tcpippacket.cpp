/*
 * Builds and checks frames of the TLS link, and cuts a received byte stream into them. TcpIpPacket
 * turns its fields into a frame with encode() and fills them from a frame with decode().
 * TcpIpPacketise runs a byte-wise state machine that hunts for the start marker, reads the length
 * field, then copies the body in blocks and hands each finished frame to a TcpIpPacket, which is
 * queued under its id when valid.
 */
#include "tcpippacket.h"

#include "Helper/utility.h"

#include <QDebug>

namespace TcpIpFrame {

QByteArray startMarker()
{
    return QByteArray(kStartMarkerBytes, 4);
}

QByteArray endMarker()
{
    return QByteArray(kEndMarkerBytes, 4);
}

quint32 byteSum(const QByteArray& bytes, int count)
{
    quint32 sum = 0;
    // Counting stops at the array's end, so a count beyond its size sums every byte.
    const int end = qMin(count, bytes.size());
    for (int i = 0; i < end; ++i)
        sum += quint8(bytes.at(i));
    return sum;
}

} // namespace TcpIpFrame

using namespace TcpIpFrame;

TcpIpPacket::TcpIpPacket(const QByteArray& frame)
    : DDAbstractPacket(nullptr)
{
    decode(frame);
}

QByteArray TcpIpPacket::encode() const
{
    if (m_payload.size() > kMaxPayload)
        return QByteArray();
    QByteArray frame;
    frame.reserve(m_payload.size() + kOverhead);
    frame += startMarker();
    frame += GetByteArrayFromShort(m_payload.size());
    frame += GetByteArrayFromShort(m_id);
    frame += GetByteArrayFromShort(m_secondField);
    frame += m_payload;
    frame += endMarker();
    // The sum covers the markers, header and payload, and it is appended only after being
    // computed, so it never includes itself.
    frame += GetByteArrayFromInt(qint32(byteSum(frame, frame.size())));
    return frame;
}

void TcpIpPacket::decode(const QByteArray& frame)
{
    m_valid = false;
    if (frame.size() < kOverhead)
        return;
    // The end marker sits just before the 4-byte sum: with a 2-byte payload the frame is 20 bytes,
    // the marker is at 12 and the sum is at 16.
    const int sumOffset = frame.size() - 4;
    if (frame.mid(frame.size() - kTrailerSize, 4) != endMarker())
        return;
    if (quint32(GetIntFromBytes(frame, sumOffset, true)) != byteSum(frame, sumOffset))
        return;
    m_id = GetShortFromBytes(frame, kIdOffset);
    m_secondField = GetShortFromBytes(frame, kSecondFieldOffset);
    // The payload length comes from the frame size less the overhead, not from the length field;
    // for example, a 20-byte frame gives 2 bytes from offset 10.
    m_payload = frame.mid(kHeaderSize, frame.size() - kOverhead);
    m_receiveTime = QDateTime::currentDateTime();
    m_valid = true;
}

TcpIpPacketise::TcpIpPacketise(DDAbstractInterface* interface, QObject* parent)
    : DDAbstractPacketise(interface, parent)
{
}

void TcpIpPacketise::decode(QByteArray bytes)
{
    // An index walks the chunk: nothing is removed from its front, so a
    // stream costs the same whether it comes in one piece or byte by byte.
    int at = 0;
    while (at < bytes.size()) {
        if (m_state == Body)
            at += appendBody(bytes, at);
        else
            decodeHeaderByte(bytes.at(at++));
    }
}

void TcpIpPacketise::decodeHeaderByte(char byte)
{
    switch (m_state) {
    case Hunt:
        huntFrom(byte);
        return;
    case StartMarker2:
    case StartMarker3:
    case StartMarker4:
        // m_state doubles as the index of the expected marker byte, since StartMarker2 has the
        // value 1.
        if (byte != kStartMarkerBytes[m_state]) {
            // The byte that broke the marker may itself begin the next one.
            huntFrom(byte);
            return;
        }
        m_frame.append(byte);
        m_state = State(m_state + 1);
        return;
    case Length:
        m_frame.append(byte);
        if (m_frame.size() < kLengthOffset + 2)
            return;
        {
            const int length = GetShortFromBytes(m_frame, kLengthOffset);
            // An oversized length drops the partial frame and hunting resumes with the next byte;
            // the length bytes are not rescanned for a marker.
            if (length > kMaxPayload) {
                m_state = Hunt;
                return;
            }
            // With a 2-byte payload the frame holds 6 bytes here, so 14 are still missing.
            m_missing = length + kOverhead - m_frame.size();
            m_frame.reserve(length + kOverhead);
            m_state = Body;
        }
        return;
    case Body:
        return;
    }
}

void TcpIpPacketise::huntFrom(char byte)
{
    m_state = Hunt;
    if (byte != kStartMarkerBytes[0])
        return;
    m_frame.clear();
    m_frame.append(byte);
    m_state = StartMarker2;
}

int TcpIpPacketise::appendBody(const QByteArray& bytes, int at)
{
    const int taken = qMin(m_missing, bytes.size() - at);
    m_frame.append(bytes.constData() + at, taken);
    m_missing -= taken;
    if (m_missing == 0)
        completeFrame();
    return taken;
}

void TcpIpPacketise::completeFrame()
{
    auto packet = std::make_unique<TcpIpPacket>(m_frame);
    m_frame.clear();
    m_state = Hunt;
    if (!packet->isValid())
        return;
    const int id = packet->id();
    if (queuePacket(id, std::move(packet)))
        emit readyRead(id);
    else
        qDebug() << "TCP/IP frame with id" << id << "beyond the packet queues dropped";
}
