// The TLS transport, its framer and the link manager against a TLS server on
// 127.0.0.1 run by the test (Qt's own TLS, on OpenSSL), with certificate
// authorities made for the run.
#include "DDComms/mbedtlsinterface.h"
#include "DDComms/tcpiplinksettings.h"
#include "DDComms/tcpippacket.h"
#include "DDComms/tcpippacketmanager.h"
#include "Helper/utility.h"
#include "httpsserver.h"
#include "tcpipframetestsupport.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpServer>
#include <QtTest>

namespace {

using testsupport::readFile;

// Waits stretched for runs under a sanitizer. The link's end is awaited
// with QTRY rather than QSignalSpy::wait: on a slow run it can come while an
// earlier QTRY still spins the event loop, and wait() only sees a later one.
int scaled(int ms)
{
    // Multiplies every budget by the run's time scale; at a scale of 3, for example, 1000 ms
    // becomes 3000 ms.
    return ms * testsupport::timeScale();
}

// How long a wait for an event of the link or the server may last: a
// handshake under a sanitizer on a loaded machine takes seconds.
int eventMs()
{
    return scaled(5000);
}

// Every frame in these tests uses the same fixed 0x55AA word, so cases differ only in id and
// payload.
QByteArray frame(quint16 id, const QByteArray& payload)
{
    return tcpipframetest::frame(id, 0x55AA, payload);
}

// One TLS client at a time; plain TCP only when asked (a server that never
// answers the handshake).
class TlsServer : public QTcpServer
{
public:
    // The PEM certificate and EC key are loaded before listening. If either file is missing or
    // unreadable, the certificate or key is null and start returns false without listening. Port 0
    // lets the system pick a free port, which port() reads back.
    bool start(const QString& certificatePath, const QString& keyPath, bool speakTls = true)
    {
        m_certificate = QSslCertificate(readFile(certificatePath), QSsl::Pem);
        m_key = QSslKey(readFile(keyPath), QSsl::Ec, QSsl::Pem);
        m_speakTls = speakTls;
        return !m_certificate.isNull() && !m_key.isNull() && listen(QHostAddress::LocalHost, 0);
    }
    // Given as a string because Link and TcpIpPacketManager take host and port as strings.
    QString port() const { return QString::number(serverPort()); }
    // False until a client has connected and finished its handshake. QPointer also makes it false
    // once the socket is deleted.
    bool encrypted() const { return client && client->isEncrypted(); }

    // Flushing after every one-byte write pushes each byte out on its own, so the link must build
    // a frame from many tiny reads. A client must already exist.
    void sendBytewise(const QByteArray& bytes)
    {
        // Each byte leaves in a record of its own.
        for (char byte : bytes) {
            client->write(&byte, 1);
            client->flush();
        }
    }

    // The latest accepted socket. Tests dereference it only after encrypted() or connections shows
    // that a client exists.
    QPointer<QSslSocket> client;
    // Plaintext gathered by the readyRead handler. It stays empty when the server does not speak
    // TLS.
    QByteArray received;
    // Counts accepted TCP connections, including those whose handshake never completes or fails.
    int connections = 0;

protected:
    // The socket is parented to the server, so it is freed with the server. In plain mode no
    // certificate, read handler or encryption is set up, so a client's handshake gets no answer.
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        ++connections;
        client = socket;
        if (!m_speakTls)
            return;
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { received += socket->readAll(); });
        socket->startServerEncryption();
    }

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
    bool m_speakTls = true;
};

// The states a link went through, recorded in the link's own thread.
class StateLog : public QObject
{
public:
    // The direct connection runs the slot in the emitting thread, so every state is logged even
    // while the test thread's event loop is not turning. The mutex guards the list against reads
    // from the test thread.
    explicit StateLog(DDAbstractPacketise* link)
    {
        connect(
            link, &DDAbstractPacketise::connectionStateChanged, this,
            [this](int state) {
                QMutexLocker locker(&m_mutex);
                m_states.append(state);
            },
            Qt::DirectConnection);
    }
    // Returns a copy taken under the lock, so callers compare a stable list.
    QList<int> states() const
    {
        QMutexLocker locker(&m_mutex);
        return m_states;
    }

private:
    mutable QMutex m_mutex;
    QList<int> m_states;
};

// Members are built in declaration order: the interface, then the packetiser with no interface
// yet, then the log and spies on it. Only after that does setInterface start the link.
struct Link
{
    Link(const QString& host, const QString& port, int readTimeoutMs = MbedTlsInterface::kDefaultReadTimeoutMs)
        : interface(makeInterface(host, port, readTimeoutMs))
        , packetiser(nullptr)
        , states(&packetiser)
        , ended(&packetiser, &DDAbstractPacketise::finished)
        , ready(&packetiser, SIGNAL(readyRead(int)))
    {
        // Started only now, so that the log sees the first state.
        packetiser.setInterface(interface);
    }
    // Static so that it can run in the member-initialiser list, before the packetiser exists. Link
    // keeps the raw pointer and never deletes it.
    static MbedTlsInterface* makeInterface(const QString& host, const QString& port, int readTimeoutMs)
    {
        auto* made = new MbedTlsInterface(host, port);
        made->setReadTimeout(readTimeoutMs);
        return made;
    }
    // Wraps the raw bytes as one TcpIpPacket and writes it through the packetiser.
    void send(const QByteArray& bytes)
    {
        const TcpIpPacket packet(bytes);
        packetiser.write(&packet);
    }
    // Takes the next packet queued under this id, through the shared frame helper.
    std::unique_ptr<TcpIpPacket> take(int id) { return tcpipframetest::takeFrame(packetiser, id); }

    MbedTlsInterface* interface;
    TcpIpPacketise packetiser;
    StateLog states;
    QSignalSpy ended;
    // The string-based SIGNAL selects the readyRead(int) overload; the packetiser also has an
    // argumentless readyRead.
    QSignalSpy ready;
};

} // namespace

class tst_TlsTransport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void trustedServerExchangesFrames();
    void framesInOneByteRecords();
    void lengthLimitOverTheLink();
    void foreignAuthorityIsRefused();
    void wrongHostNameIsRefused();
    void missingHostNeverConnects();
    void closeNotifyEndsClosed();
    void tcpCloseWithoutNotifyEndsClosed();
    void silentServerStaysConnected();
    void stopEndsAWaitingLinkAtOnce();
    void stopDuringAStalledHandshakeIsPrompt();
    void serverGoingAwayMidExchangeEndsTheLink();

    void managerReportsFramesAndClosesWhenIdle();
    void managerClosesWhenNothingArrivesAtFirst();
    void managerCloseWaitsForTheLinkToEnd();
    void managerSeesTheServerGo();

private:
    void connectTrusted(TlsServer& server, Link& link);

    // m_authority signs the localhost and wrong-name certificates. m_foreignAuthority signs a
    // localhost certificate the link is not pointed at, because init names only m_authority's CA
    // file.
    TestCertificates m_authority;
    TestCertificates m_foreignAuthority;
    QString m_localhostCertificate, m_localhostKey;
    QString m_wrongNameCertificate, m_wrongNameKey;
    QString m_foreignCertificate, m_foreignKey;
};

// Both authorities and their three server certificates are created once, under the run's test
// home. Any failure stops the run with the helper's message.
void tst_TlsTransport::initTestCase()
{
    QString error;
    const QString home = testsupport::testHome();
    QVERIFY2(m_authority.create(home + "/ca", &error), qPrintable(error));
    QVERIFY2(m_authority.addServer("localhost", "DNS:localhost", &m_localhostCertificate, &m_localhostKey, &error),
             qPrintable(error));
    QVERIFY2(m_authority.addServer("wrongname", "DNS:wrong.example", &m_wrongNameCertificate, &m_wrongNameKey,
                                   &error),
             qPrintable(error));
    QVERIFY2(m_foreignAuthority.create(home + "/foreign", &error), qPrintable(error));
    QVERIFY2(m_foreignAuthority.addServer("localhost", "DNS:localhost", &m_foreignCertificate, &m_foreignKey,
                                          &error),
             qPrintable(error));
}

// Before each test, the CA-file setting is pointed at the run's own authority, so every link
// starts from the same trust.
void tst_TlsTransport::init()
{
    setGeneralSetting(cTcpIpLinkSettings::CA_FILE_KEY, m_authority.caPath);
}

// Waits on both ends. The link must reach state 2 and the server's socket must be encrypted, so a
// test that writes through server.client next writes over a finished handshake.
void tst_TlsTransport::connectTrusted(TlsServer& server, Link& link)
{
    QTRY_COMPARE_WITH_TIMEOUT(link.packetiser.connectionState(), 2, eventMs());
    QTRY_VERIFY_WITH_TIMEOUT(server.encrypted(), eventMs());
}

// The exact state list {1, 2} shows no other state was reported on the way up. A frame then goes
// out to the server and another comes back; the readyRead argument is the frame's id, 2.
void tst_TlsTransport::trustedServerExchangesFrames()
{
    TlsServer server;
    QVERIFY(server.start(m_localhostCertificate, m_localhostKey));
    Link link("localhost", server.port());
    connectTrusted(server, link);
    QCOMPARE(link.states.states(), (QList<int>{1, 2}));

    const QByteArray outgoing = frame(4, "from the program");
    link.send(outgoing);
    QTRY_COMPARE_WITH_TIMEOUT(server.received, outgoing, eventMs());

    server.client->write(frame(2, "from the server"));
    QVERIFY(link.ready.wait());
    QCOMPARE(link.ready.first().first().toInt(), 2);
    QCOMPARE(link.take(2)->payload(), QByteArray("from the server"));
}

// The two frames arrive as about forty one-byte records, and both must still be cut whole, which
// gives two readyRead signals.
void tst_TlsTransport::framesInOneByteRecords()
{
    TlsServer server;
    QVERIFY(server.start(m_localhostCertificate, m_localhostKey));
    Link link("localhost", server.port());
    connectTrusted(server, link);
    server.sendBytewise(frame(1, "split") + frame(1, "twice"));
    QTRY_COMPARE_WITH_TIMEOUT(link.ready.count(), 2, eventMs());
    QCOMPARE(link.take(1)->payload(), QByteArray("split"));
    QCOMPARE(link.take(1)->payload(), QByteArray("twice"));
}

// A 10000-byte payload is accepted, a 10001-byte one is not queued, and frame 3 arriving shows the
// stream stayed in step after the refusal. The two readyRead signals are for frames 1 and 3.
void tst_TlsTransport::lengthLimitOverTheLink()
{
    TlsServer server;
    QVERIFY(server.start(m_localhostCertificate, m_localhostKey));
    Link link("localhost", server.port());
    connectTrusted(server, link);
    server.client->write(frame(1, QByteArray(10000, '\0')) + frame(2, QByteArray(10001, '\0')) + frame(3, "end"));
    QTRY_VERIFY_WITH_TIMEOUT(link.packetiser.hasPacket(3), eventMs());
    QCOMPARE(link.take(1)->payload().size(), 10000);
    QVERIFY(!link.packetiser.hasPacket(2));
    QCOMPARE(link.ready.count(), 2);
}

// The TCP connection is made (one connection), but the link refuses the unknown authority. It goes
// straight from 1 to 3, and the server never sees an encrypted socket.
void tst_TlsTransport::foreignAuthorityIsRefused()
{
    TlsServer server;
    QVERIFY(server.start(m_foreignCertificate, m_foreignKey));
    Link link("localhost", server.port());
    QTRY_COMPARE_WITH_TIMEOUT(link.ended.count(), 1, eventMs());
    QCOMPARE(link.states.states(), (QList<int>{1, 3}));
    QCOMPARE(link.packetiser.connectionState(), 3);
    QCOMPARE(server.connections, 1);
    QVERIFY(!server.encrypted());
}

// The certificate names wrong.example while the link dials localhost, so the check fails after one
// connection.
void tst_TlsTransport::wrongHostNameIsRefused()
{
    TlsServer server;
    QVERIFY(server.start(m_wrongNameCertificate, m_wrongNameKey));
    Link link("localhost", server.port());
    QTRY_COMPARE_WITH_TIMEOUT(link.ended.count(), 1, eventMs());
    QCOMPARE(link.states.states(), (QList<int>{1, 3}));
    QCOMPARE(server.connections, 1);

    // A certificate for the name but reached under another name is refused
    // as well.
    TlsServer named;
    QVERIFY(named.start(m_localhostCertificate, m_localhostKey));
    Link byAddress("127.0.0.1", named.port());
    QTRY_COMPARE_WITH_TIMEOUT(byAddress.ended.count(), 1, eventMs());
    QCOMPARE(byAddress.states.states(), (QList<int>{1, 3}));
}

// With an empty host the link still reports 1 and then 3, but the server counts no connection at
// all.
void tst_TlsTransport::missingHostNeverConnects()
{
    TlsServer server;
    QVERIFY(server.start(m_localhostCertificate, m_localhostKey));
    Link link("", server.port());
    QTRY_COMPARE_WITH_TIMEOUT(link.ended.count(), 1, eventMs());
    QCOMPARE(link.states.states(), (QList<int>{1, 3}));
    QCOMPARE(server.connections, 0);
}

// An orderly disconnect from the server's side must end the link in state 3 after {1, 2}.
void tst_TlsTransport::closeNotifyEndsClosed()
{
    TlsServer server;
    QVERIFY(server.start(m_localhostCertificate, m_localhostKey));
    Link link("localhost", server.port());
    connectTrusted(server, link);
    server.client->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(link.ended.count(), 1, eventMs());
    QCOMPARE(link.states.states(), (QList<int>{1, 2, 3}));
    QCOMPARE(link.packetiser.connectionState(), 3);
}

void tst_TlsTransport::tcpCloseWithoutNotifyEndsClosed()
{
    TlsServer server;
    QVERIFY(server.start(m_localhostCertificate, m_localhostKey));
    Link link("localhost", server.port());
    connectTrusted(server, link);
    // abort drops the TCP connection at once, without an orderly TLS close, and the link must
    // still end cleanly.
    server.client->abort();
    QTRY_COMPARE_WITH_TIMEOUT(link.ended.count(), 1, eventMs());
    QCOMPARE(link.states.states(), (QList<int>{1, 2, 3}));
    QCOMPARE(link.packetiser.connectionState(), 3);
}

// The read timeout is 10 ms, so 600 ms of silence runs about 60 timed-out reads. None of them may
// end the link, and a frame sent afterwards must still arrive.
void tst_TlsTransport::silentServerStaysConnected()
{
    TlsServer server;
    QVERIFY(server.start(m_localhostCertificate, m_localhostKey));
    Link link("localhost", server.port(), 10);
    connectTrusted(server, link);
    // Far more read time-outs than the idle limit.
    QTest::qWait(600);
    QCOMPARE(link.packetiser.connectionState(), 2);
    QCOMPARE(link.ended.count(), 0);
    server.client->write(frame(0, "still there"));
    QTRY_VERIFY_WITH_TIMEOUT(link.packetiser.hasPacket(0), eventMs());
}

// The write reaching the server within a second shows the loop is not stuck in its long read. stop
// then returns false because a link was running.
void tst_TlsTransport::stopEndsAWaitingLinkAtOnce()
{
    TlsServer server;
    QVERIFY(server.start(m_localhostCertificate, m_localhostKey));
    Link link("localhost", server.port());
    connectTrusted(server, link);
    // The loop is in a read that would wait 5 s; a write is sent at once.
    link.send(frame(1, "prompt"));
    QTRY_COMPARE_WITH_TIMEOUT(server.received, frame(1, "prompt"), scaled(1000));
    // Stretched under a sanitizer, but always well short of the read's 5 s.
    const int promptMs = qMin(scaled(1000), 4000);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!link.packetiser.stop());
    QTRY_COMPARE_WITH_TIMEOUT(link.ended.count(), 1, promptMs);
    QVERIFY(timer.elapsed() < promptMs);
    QCOMPARE(link.packetiser.connectionState(), 3);
}

// The server accepts TCP but never answers the handshake, so the link stays in state 1. stop must
// end it within scaled(1000), with no state 2 ever reported.
void tst_TlsTransport::stopDuringAStalledHandshakeIsPrompt()
{
    TlsServer silent;
    QVERIFY(silent.start(m_localhostCertificate, m_localhostKey, false));
    Link link("localhost", silent.port());
    QTRY_COMPARE_WITH_TIMEOUT(silent.connections, 1, eventMs());
    QCOMPARE(link.packetiser.connectionState(), 1);
    QElapsedTimer timer;
    timer.start();
    link.packetiser.stop();
    QTRY_COMPARE_WITH_TIMEOUT(link.ended.count(), 1, scaled(1000));
    QVERIFY(timer.elapsed() < scaled(1000));
    QCOMPARE(link.states.states(), (QList<int>{1, 3}));
}

// 400 frames of just over 10000 bytes each are about 4 MB. Waiting for 100000 bytes at the server
// shows the exchange is under way. Closing the listener as well as the client leaves nothing to
// reach. Only the last logged state is checked.
void tst_TlsTransport::serverGoingAwayMidExchangeEndsTheLink()
{
    TlsServer server;
    QVERIFY(server.start(m_localhostCertificate, m_localhostKey));
    Link link("localhost", server.port());
    connectTrusted(server, link);
    // More than the socket buffers take, so the link is still writing when
    // the server goes.
    const QByteArray big = frame(1, QByteArray(10000, 'b'));
    for (int i = 0; i < 400; ++i)
        link.send(big);
    QTRY_VERIFY_WITH_TIMEOUT(server.received.size() > 100000, eventMs());
    server.client->abort();
    server.close();
    QTRY_COMPARE_WITH_TIMEOUT(link.ended.count(), 1, eventMs());
    QCOMPARE(link.packetiser.connectionState(), 3);
    QCOMPARE(link.states.states().last(), 3);
}

// The first idle limit is 3000 ms, yet the manager must finish within scaled(2000) after the
// frame. So the 300 ms limit is the one that applies once a frame has come. close returns true
// once the link has ended.
void tst_TlsTransport::managerReportsFramesAndClosesWhenIdle()
{
    TlsServer server;
    QVERIFY(server.start(m_localhostCertificate, m_localhostKey));
    TcpIpPacketManager manager("localhost", server.port());
    manager.setIdleTimeouts(3000, 300);
    QSignalSpy ready(&manager, &TcpIpPacketManager::readyRead);
    QSignalSpy finished(&manager, &TcpIpPacketManager::finished);
    manager.startSocket();
    QTRY_VERIFY_WITH_TIMEOUT(server.encrypted(), eventMs());
    server.client->write(frame(7, "hello"));
    QVERIFY(ready.wait());
    QCOMPARE(ready.first().first().toInt(), 7);
    QElapsedTimer timer;
    timer.start();
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), scaled(2000));
    QVERIFY(timer.elapsed() < scaled(2000));
    QVERIFY(manager.close());
}

// Emitting openSocket directly starts the link as startSocket does. The second limit, 90000 ms, is
// far past the wait, so only the 300 ms limit can end a link that never receives a frame.
void tst_TlsTransport::managerClosesWhenNothingArrivesAtFirst()
{
    TlsServer server;
    QVERIFY(server.start(m_localhostCertificate, m_localhostKey));
    TcpIpPacketManager manager("localhost", server.port());
    manager.setIdleTimeouts(300, 90000);
    QSignalSpy finished(&manager, &TcpIpPacketManager::finished);
    emit manager.openSocket();
    QTRY_VERIFY_WITH_TIMEOUT(server.encrypted(), eventMs());
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), scaled(2000));
    QVERIFY(manager.close());
}

// Two startSocket calls give one connection. close returns false while the link is still running,
// then true after exactly one finished signal.
void tst_TlsTransport::managerCloseWaitsForTheLinkToEnd()
{
    TlsServer server;
    QVERIFY(server.start(m_localhostCertificate, m_localhostKey));
    TcpIpPacketManager manager("localhost", server.port());
    QSignalSpy finished(&manager, &TcpIpPacketManager::finished);
    manager.startSocket();
    manager.startSocket();
    QTRY_VERIFY_WITH_TIMEOUT(server.encrypted(), eventMs());
    QCOMPARE(server.connections, 1);
    QVERIFY(!manager.close());
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), scaled(1000));
    QCOMPARE(finished.count(), 1);
    QVERIFY(manager.close());
}

// An abrupt drop by the server must reach the manager as finished, after which close reports true.
void tst_TlsTransport::managerSeesTheServerGo()
{
    TlsServer server;
    QVERIFY(server.start(m_localhostCertificate, m_localhostKey));
    TcpIpPacketManager manager("localhost", server.port());
    QSignalSpy finished(&manager, &TcpIpPacketManager::finished);
    manager.startSocket();
    QTRY_VERIFY_WITH_TIMEOUT(server.encrypted(), eventMs());
    server.client->abort();
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), scaled(2000));
    QVERIFY(manager.close());
}

QTEST_GUILESS_MAIN(tst_TlsTransport)
#include "tst_tlstransport.moc"
