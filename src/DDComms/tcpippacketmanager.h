#ifndef TEV_DDCOMMS_TCPIPPACKETMANAGER_H
#define TEV_DDCOMMS_TCPIPPACKETMANAGER_H

#include <QObject>
#include <QString>

class QTimer;
class TcpIpPacketise;

// Owns the TLS link to the maker's server and its framer. Idle until
// openSocket() (or startSocket()) opens the link; the link then closes after
// 5 s without a frame at first, later after 90 s without one. Lives in a
// thread with an event loop (the window's).
class TcpIpPacketManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFirstIdleTimeoutMs = 5000;
    static constexpr int kIdleTimeoutMs = 90000;

    // Opens nothing yet.
    TcpIpPacketManager(const QString& host, const QString& port, QObject* parent = nullptr);
    // Ends a link that is still open, waiting for its thread.
    ~TcpIpPacketManager() override;

    // True when no link exists. Otherwise the link is asked to end, the
    // answer is false and finished() follows once it has.
    bool close();

    // Shorter idle time-outs for tests; set before the link opens.
    void setIdleTimeouts(int firstMs, int afterFrameMs);

signals:
    void readyRead(int id);
    // The link has ended and its thread has been released.
    void finished();
    void openSocket();

public slots:
    void handle_readyRead(int connid);
    void handle_finished();
    void handle_timeout();
    void startSocket();

private:
    QString m_host;
    QString m_port;
    TcpIpPacketise* m_packetiser = nullptr;
    QTimer* m_idleTimer;
    bool m_timerStarted = false;
    int m_afterFrameTimeoutMs = kIdleTimeoutMs;
};

#endif
