/*
 * Base packet: its constructors set only the QObject parent, encode returns empty bytes and decode
 * ignores its input, so subclasses supply both.
 */
#include "ddabstractpacket.h"

DDAbstractPacket::DDAbstractPacket(QObject* parent)
    : QObject(parent)
{
}

DDAbstractPacket::DDAbstractPacket(const QByteArray& bytes, QObject* parent)
    : QObject(parent)
{
    Q_UNUSED(bytes)
}

DDAbstractPacket::DDAbstractPacket(const DDAbstractPacket& other)
    : QObject(other.parent())
{
}

QByteArray DDAbstractPacket::encode() const
{
    return QByteArray();
}

void DDAbstractPacket::decode(const QByteArray& bytes)
{
    Q_UNUSED(bytes)
}
