#ifndef TEV_COMMUNICATIONS_COMMSMESSAGE_H
#define TEV_COMMUNICATIONS_COMMSMESSAGE_H

#include <QByteArray>
#include <QtGlobal>

// Which part of a device a bus frame is for. An instrument has two processors
// that answer separately, so the reply's type decides which half of the
// instrument's identity it fills.
enum PacketType_t : quint8 {
    PACKET_TYPE_MODEM = 0,
    PACKET_TYPE_HUB = PACKET_TYPE_MODEM, // a hub's own commands travel like a modem's
    PACKET_TYPE_COM = 1,                 // the instrument's communication processor
    PACKET_TYPE_APP = 2                  // the instrument's application processor
};

// One bus message as the reply parsers see it. Fields a builder does not set
// are zero or empty. The record belongs to whoever built it; the dispatcher
// only reads it.
struct commsMessage
{
    QByteArray destinationAddress; // 4 bytes
    QByteArray sourceAddress;      // 4 bytes
    QByteArray code;               // 2 bytes
    quint8 length = 0;             // the frame's length byte
    QByteArray payload;
    quint16 sum = 0;
    quint8 packetType = 0;
    quint8 flag = 0;
    QByteArray unstuffedFrame; // the body, sum included
    QByteArray rawFrame;       // the stuffed body

    quint8 codeByte(int index) const
    {
        return (index == 0 || index == 1) && code.size() > index ? quint8(code.at(index)) : 0;
    }
};

#endif
