#ifndef TEV_DDCOMMS_DDABSTRACTPACKET_H
#define TEV_DDCOMMS_DDABSTRACTPACKET_H

#include <QByteArray>
#include <QObject>

// A packet that encodes itself to wire bytes and decodes itself from them.
class DDAbstractPacket : public QObject
{
    Q_OBJECT
public:
    explicit DDAbstractPacket(QObject* parent = nullptr);
    // The base ignores the bytes; a subclass decodes them in its own
    // constructor, where its decode() is the one that runs.
    DDAbstractPacket(const QByteArray& bytes, QObject* parent);
    // Takes over only the other packet's parent; subclasses copy their fields.
    DDAbstractPacket(const DDAbstractPacket& other);
    DDAbstractPacket& operator=(const DDAbstractPacket&) = delete;

    virtual QByteArray encode() const;
    virtual void decode(const QByteArray& bytes);
};

#endif
