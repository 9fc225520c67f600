#ifndef TEV_TESTS_HTTPSSERVER_H
#define TEV_TESTS_HTTPSSERVER_H

#include <QByteArray>
#include <QHash>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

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

// A small HTTPS server on 127.0.0.1 for tests of web clients. It answers GET
// requests from a table of paths; other paths get 404. Runs in the test's
// own thread and event loop.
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
    };

    explicit TestHttpsServer(QObject* parent = nullptr);

    bool start(const TestCertificates& certificates);
    void setResponse(const QString& path, const Response& response);
    void clearResponses();

    // "127.0.0.1:port"
    QString hostAndPort() const;
    QUrl url(const QString& path) const;

    QStringList requestedPaths;
    // The request line and header lines of each request, as received.
    QList<QByteArray> requestHeads;
    // Stalled responses that have sent all they will send.
    int stalledResponses = 0;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void readRequest(QSslSocket* socket);
    void answer(QSslSocket* socket, const QString& path);

    QSslCertificate m_certificate;
    QSslKey m_key;
    QHash<QString, Response> m_responses;
};

#endif
