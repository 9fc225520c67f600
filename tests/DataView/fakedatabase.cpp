/*
 * Plays the server side of the MySQL client protocol on a local TCP port for tests. accept
 * registers each new socket in the Answer phase and, unless silent, sends the greeting. serve
 * buffers each client's bytes and cuts them into packets. answer then moves that client through
 * the sign-in reply, an optional plugin switch, statements and file upload. Every byte from any
 * client is appended to one shared buffer.
 */
#include "fakedatabase.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QtEndian>

namespace cloudtesting {

namespace {
// The capabilities the greeting offers: long passwords and flags, a
// database named at connect, local files, the 4.1 protocol, transactions,
// secure connection, multiple results and signing in by plugin; no TLS.
constexpr quint32 Capabilities = 0x1 | 0x4 | 0x8 | 0x80 | 0x200 | 0x2000 | 0x8000 | 0x10000 | 0x20000 | 0x80000;
const QByteArray Challenge = "abcdefghijklmnopqrst";
constexpr char ComQuery = 0x03;

// Writes the lowest size bytes of value, least significant first: littleEndian(300, 3) gives 0x2C,
// 0x01, 0x00.
QByteArray littleEndian(quint32 value, int size)
{
    QByteArray out;
    for (int i = 0; i < size; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
    return out;
}

QByteArray okPacket()
{
    return QByteArray("\x00\x00\x00\x02\x00\x00\x00", 7);
}
} // namespace

// The sockets are children of the QTcpServer member, which is destroyed after the hashes declared
// below it. Cutting their connections to this first keeps the disconnected handler from touching
// hashes that are already gone.
FakeDatabase::~FakeDatabase()
{
    // The clients go with the server, after what they report to.
    for (QTcpSocket* client : clients.keys())
        client->disconnect(this);
}

bool FakeDatabase::start()
{
    connect(&server, &QTcpServer::newConnection, this, &FakeDatabase::accept);
    return server.listen(QHostAddress::LocalHost);
}

void FakeDatabase::accept()
{
    while (QTcpSocket* client = server.nextPendingConnection()) {
        ++connectionCount;
        clients.insert(client, Phase::Answer);
        connect(client, &QTcpSocket::readyRead, this, [this, client] { serve(client); });
        connect(client, &QTcpSocket::disconnected, this, [this, client] {
            // Bytes still unread at disconnect are kept too, and the socket is deleted later
            // rather than inside its own signal.
            bytes += client->readAll();
            clients.remove(client);
            pending.remove(client);
            client->deleteLater();
        });
        if (!silent)
            send(client, 0, greeting());
    }
}

QByteArray FakeDatabase::greeting() const
{
    QByteArray payload;
    // Follows the version-10 handshake layout of the MySQL protocol; the challenge is split into 8
    // and 12 bytes, and the length byte counts its terminator (21).
    payload += char(10);
    payload += QByteArray("5.7.40-fake", 12);
    payload += littleEndian(7, 4);
    payload += Challenge.left(8) + QByteArray(1, '\0');
    payload += littleEndian(Capabilities & 0xFFFF, 2);
    payload += char(0x21);
    payload += littleEndian(0x0002, 2);
    payload += littleEndian(Capabilities >> 16, 2);
    payload += char(Challenge.size() + 1);
    payload += QByteArray(10, '\0');
    payload += Challenge.mid(8) + QByteArray(1, '\0');
    payload += greetingPlugin + QByteArray(1, '\0');
    return payload;
}

void FakeDatabase::send(QTcpSocket* client, quint8 sequence, const QByteArray& payload)
{
    // Each packet is a three-byte little-endian length, the sequence byte and the payload, so a
    // 7-byte payload with sequence 2 starts 07 00 00 02.
    client->write(littleEndian(quint32(payload.size()), 3) + char(sequence) + payload);
}

void FakeDatabase::serve(QTcpSocket* client)
{
    const QByteArray arrived = client->readAll();
    bytes += arrived;
    if (silent)
        return;
    QByteArray& buffer = pending[client];
    buffer += arrived;
    while (buffer.size() >= 4) {
        const int length = int(quint8(buffer[0])) | int(quint8(buffer[1])) << 8 | int(quint8(buffer[2])) << 16;
        // An incomplete packet waits in the client's buffer: with 10 bytes buffered and a length
        // of 8, 12 are needed.
        if (buffer.size() < 4 + length)
            return;
        const Packet packet{quint8(buffer[3]), buffer.mid(4, length)};
        buffer.remove(0, 4 + length);
        answer(client, packet);
    }
}

void FakeDatabase::answer(QTcpSocket* client, const Packet& packet)
{
    // Replies carry the client's sequence plus one, wrapping from 255 to 0 through quint8.
    const quint8 next = quint8(packet.sequence + 1);
    Phase& phase = clients[client];
    switch (phase) {
    case Phase::Answer:
        if (!switchPlugin.isEmpty()) {
            send(client, next, QByteArray(1, char(0xFE)) + switchPlugin + '\0' + Challenge + '\0');
            phase = Phase::SwitchAnswer;
            return;
        }
        send(client, next, okPacket());
        phase = Phase::Commands;
        return;
    case Phase::SwitchAnswer:
        send(client, next, okPacket());
        phase = Phase::Commands;
        return;
    case Phase::Commands:
        // Only queries get a reply; any other command is recorded and left unanswered.
        if (packet.payload.startsWith(ComQuery) && !requestedFile.isEmpty()) {
            send(client, next, QByteArray(1, char(0xFB)) + requestedFile);
            phase = Phase::File;
        } else if (packet.payload.startsWith(ComQuery)) {
            send(client, next, okPacket());
        }
        return;
    case Phase::File:
        // The file ends with an empty packet.
        if (packet.payload.isEmpty()) {
            // Until the empty packet arrives, file packets are only recorded by serve; the closing
            // OK returns the client to statements.
            send(client, next, okPacket());
            phase = Phase::Commands;
        }
        return;
    }
}

} // namespace cloudtesting
