#ifndef TEV_TESTS_HTTPSSERVER_H
#define TEV_TESTS_HTTPSSERVER_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

#include <functional>

class QSslSocket;

// A certificate authority made for one test run and a server certificate for
// 127.0.0.1 signed by it, written as PEM files into a folder by openssl.
struct TestCertificates
{
    QString caPath;
    QString certificatePath;
    QString keyPath;

    // False, with the reason, when openssl is missing or fails.
    bool create(const QString& folder, QString* error);
    // One more server certificate signed by this authority, for the given
    // subjectAltName ("DNS:localhost"), as <name>.pem and <name>.key next to
    // the others. Call after create().
    bool addServer(const QString& name, const QString& subjectAltName, QString* certificate, QString* key,
                   QString* error);
};

// A small HTTPS server on 127.0.0.1 for tests of web clients. It answers
// requests from a table of paths (other paths get 404), or through a handler
// that sees each request whole. Runs in the test's own thread and event loop.
class TestHttpsServer : public QTcpServer
{
    Q_OBJECT

public:
    struct Response
    {
        int status = 200;
        QByteArray body;
        // Without a length the body ends when the server closes the link.
        bool sendLength = true;
        // When not negative: only this many body bytes are sent, one more
        // 300 ms later, and the link is then held open, as a server that
        // stalls.
        int stallAfter = -1;
        // The answer comes this much later.
        int delayMs = 0;
        // Nothing is ever sent back; the link stays open.
        bool neverAnswer = false;
        // When not negative: the head and only this many body bytes are
        // sent, then the link is closed, as a server that drops it.
        int dropAfter = -1;
        // When not negative: the body is this many bytes, the body above
        // over and over (or "x" when it is empty), made only as the client
        // takes them, so that an answer of gigabytes costs the server
        // little memory.
        qint64 streamBytes = -1;
    };

    struct Request
    {
        QByteArray method;
        QString path;
        // The request line and header lines.
        QByteArray head;
        QByteArray body;

        QByteArray header(const QByteArray& name) const;
    };
    using Handler = std::function<Response(const Request&)>;

    explicit TestHttpsServer(QObject* parent = nullptr);

    bool start(const TestCertificates& certificates);
    void setResponse(const QString& path, const Response& response);
    void clearResponses();
    // Every request goes to the handler instead of the table.
    void setHandler(const Handler& handler) { m_handler = handler; }
    // Connections are closed as soon as they come, before any TLS.
    void setRefuseConnections(bool refuse) { m_refuse = refuse; }

    // "127.0.0.1:port"
    QString hostAndPort() const;
    // The items of a query string as a form-decoding server reads them
    // ("+" is a space, %XX a byte), in order.
    static QList<QPair<QString, QString>> formDecode(const QByteArray& query);
    // The user and secret of a Basic authorization header; false when the
    // header is not one.
    static bool basicCredentials(const QByteArray& header, QString* user, QString* secret);
    QUrl url(const QString& path) const;

    QStringList requestedPaths;
    // The request line and header lines of each request, as received.
    QList<QByteArray> requestHeads;
    // Stalled responses that have sent all they will send.
    int stalledResponses = 0;
    // Responses whose link was closed in the middle of the body.
    int droppedResponses = 0;
    // Delayed responses whose time came: sent, or dropped when the client
    // had closed the link by then.
    int lateResponsesDue = 0;
    // Body bytes of streamed responses handed to their links so far.
    qint64 streamedBytes = 0;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void readRequest(QSslSocket* socket);
    void answer(QSslSocket* socket, const Request& request);
    void send(QSslSocket* socket, const Response& response);
    void stream(QSslSocket* socket, const Response& response);

    QSslCertificate m_certificate;
    QSslKey m_key;
    QHash<QString, Response> m_responses;
    Handler m_handler;
    bool m_refuse = false;
};

#endif
