#ifndef TEV_TESTS_TCPIPFRAMETESTSUPPORT_H
#define TEV_TESTS_TCPIPFRAMETESTSUPPORT_H

#include "DDComms/tcpippacket.h"
#include "testsupport.h"

#include <QByteArray>

#include <memory>

namespace tcpipframetest {

// A frame built here byte by byte, independent of the program's encoder, so
// that a fault in the encoder cannot hide behind the same fault here.
inline QByteArray frame(quint16 id, quint16 second, const QByteArray& payload)
{
    const int length = payload.size();
    QByteArray bytes = testsupport::hex("C9 40 14 D3");
    bytes += char(length >> 8);
    bytes += char(length & 0xFF);
    bytes += char(id >> 8);
    bytes += char(id & 0xFF);
    bytes += char(second >> 8);
    bytes += char(second & 0xFF);
    bytes += payload;
    bytes += testsupport::hex("96 CC 6F 19");
    quint32 sum = 0;
    for (char byte : bytes)
        sum += quint8(byte);
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += char((sum >> shift) & 0xFF);
    return bytes;
}

// The oldest frame of queue id; null when there is none.
inline std::unique_ptr<TcpIpPacket> takeFrame(DDAbstractPacketise& packetiser, int id)
{
    return std::unique_ptr<TcpIpPacket>(static_cast<TcpIpPacket*>(packetiser.takePacket(id).release()));
}

} // namespace tcpipframetest

#endif
