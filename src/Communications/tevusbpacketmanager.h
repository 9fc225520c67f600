#ifndef TEV_COMMUNICATIONS_TEVUSBPACKETMANAGER_H
#define TEV_COMMUNICATIONS_TEVUSBPACKETMANAGER_H

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>

#include <memory>

class TevBusPacket;
class TevBusPacketise;
class SerialPortInterface;

// The link to one instrument port: a serial transport under the bus framer,
// the one outgoing packet a worker wants sent (again on every retry) and the
// received packets. The manager and its framer live in the thread that made
// them, which must turn an event loop; the worker calls in from its own
// thread. Each received packet raises readyRead() at once, in the transport's
// thread, so a worker waiting for a reply connects it directly.
class TevUsbPacketManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int kReceiveTimeoutMs = 500;

    TevUsbPacketManager(const QString& portName, qint32 baud, QObject* parent = nullptr);
    ~TevUsbPacketManager() override;

    // A new transport at the new rate; nothing when the rate is unchanged.
    void setBaud(qint32 baud);
    // A new transport at the current rate.
    void reopen();
    // 0 not yet running, 1 connecting, 2 connected, 3 closed.
    int connectionState() const;

    void setPacket(const QByteArray& code, const QByteArray& payload, const QByteArray& address, quint8 type);
    void setPacketCopy(const TevBusPacket* packet);
    void sendPacket();
    // Writes a packet beside the current one, which stays as it is.
    void writePacket(const TevBusPacket* packet);
    const TevBusPacket* currentPacket() const;

    bool hasPacket() const;
    std::unique_ptr<TevBusPacket> takePacket();

    // Asks the transport to end; finished() follows once it has, also when
    // it had already ended. True when it was not running.
    bool close();

    QString portName() const { return m_portName; }
    qint32 baud() const;

signals:
    void readyRead();
    void finished();
    // Relayed at once from the transport's thread; connect directly.
    void connectionStateChanged(int connectionState);

public slots:
    void handle_readyRead(int connid);
    void handle_readyRead();
    void handle_finished();

private:
    SerialPortInterface* makeTransport() const;

    mutable QMutex m_mutex;
    TevBusPacketise* m_framer = nullptr;
    std::unique_ptr<TevBusPacket> m_packet;
    bool m_closing = false; // under m_mutex
    qint32 m_baud;
    QString m_portName;
};

#endif
