#ifndef TEV_TESTS_DATAVIEW_FAKEDATABASE_H
#define TEV_TESTS_DATAVIEW_FAKEDATABASE_H

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

namespace cloudtesting {

// A server on 127.0.0.1 in the place of the cloud database, for what a real
// one does not do: it stays silent once a client is connected, or it speaks
// just enough of the protocol (without TLS) to ask for a way of signing in
// that sends the password itself, and to answer every statement with a
// request for a file of the client's. It keeps every byte clients sent.
// It serves from the event loop of the thread that made it.
class FakeDatabase : public QObject
{
    Q_OBJECT
public:
    ~FakeDatabase() override;
    bool start();
    int port() const { return int(server.serverPort()); }

    // Accepts connections and never answers.
    bool silent = false;
    // The way of signing in the greeting names, and one asked for after the
    // client's answer (none when empty).
    QByteArray greetingPlugin = "mysql_native_password";
    QByteArray switchPlugin;
    // The file a statement is answered with a request for (none when empty).
    QByteArray requestedFile;

    int connections() const { return connectionCount; }
    // Every client that came has gone.
    bool clientsLeft() const { return connectionCount > 0 && clients.isEmpty(); }
    QByteArray received() const { return bytes; }

private:
    enum class Phase { Answer, SwitchAnswer, Commands, File };
    struct Packet
    {
        quint8 sequence = 0;
        QByteArray payload;
    };

    void accept();
    void serve(QTcpSocket* client);
    void answer(QTcpSocket* client, const Packet& packet);
    static void send(QTcpSocket* client, quint8 sequence, const QByteArray& payload);
    QByteArray greeting() const;

    QTcpServer server;
    QHash<QTcpSocket*, Phase> clients;
    QHash<QTcpSocket*, QByteArray> pending;
    QByteArray bytes;
    int connectionCount = 0;
};

} // namespace cloudtesting

#endif
