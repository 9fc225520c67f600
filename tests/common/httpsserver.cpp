/*
 * A local HTTPS server for tests, with certificates made by the openssl command-line tool. The
 * tool first makes a throwaway authority and a server key signed by it, and can sign more server
 * names later. The server listens on a free loopback port and collects each request's bytes on its
 * socket until the head and the body have arrived. A response is then chosen from a handler or a
 * per-path table. It is sent at once, after a delay, cut short, stalled, streamed in bulk or never
 * sent. The public counters record what happened so that tests can wait on them and check them.
 */
#include "httpsserver.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {
// Output is merged into one channel so that a failure's message carries what openssl printed; a
// run that exceeds 30 seconds, crashes or exits nonzero fails.
bool runOpenssl(const QString& folder, const QStringList& arguments, QString* error)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("openssl", arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        *error = "openssl " + arguments.join(' ') + ": " + process.errorString() + " "
            + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

// Arguments for a new P-256 elliptic-curve key, written without a passphrase so the server can
// load it unattended.
const QStringList kNewEcKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

// A key <name>.key and a certificate <name>.pem for a server, signed by the
// authority ca.pem/ca.key in the folder.
bool signServer(const QString& folder, const QString& name, const QString& commonName,
                const QString& subjectAltName, QString* error)
{
    // The extensions file makes the certificate a non-authority server certificate, valid for the
    // given subject alternative name, as hostname checks need.
    QFile extensions(QDir(folder).filePath(name + ".ext"));
    if (!extensions.open(QIODevice::WriteOnly)) {
        *error = "cannot write " + extensions.fileName();
        return false;
    }
    extensions.write("basicConstraints=CA:FALSE\n"
                     "keyUsage=digitalSignature,keyEncipherment\n"
                     "extendedKeyUsage=serverAuth\n"
                     "subjectAltName="
                     + subjectAltName.toLatin1() + "\n");
    extensions.close();
    // Makes a key and a signing request, then signs the request with the authority;
    // -CAcreateserial lets the first signing create the serial file.
    return runOpenssl(folder,
                      QStringList{"req"} + kNewEcKey
                          + QStringList{"-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=" + commonName},
                      error)
        && runOpenssl(folder,
                      {"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                       "-out", name + ".pem", "-days", "2", "-extfile", name + ".ext"},
                      error);
}

QByteArray statusText(int status)
{
    switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 401: return "Unauthorized";
    // Any status not listed gets the generic reason text "Status".
    default: return "Status";
    }
}
} // namespace

QList<QPair<QString, QString>> TestHttpsServer::formDecode(const QByteArray& query)
{
    QList<QPair<QString, QString>> items;
    for (QByteArray part : query.split('&')) {
        if (part.isEmpty())
            continue;
        // '+' becomes a space before percent decoding, so an encoded "%2B" still decodes to a
        // literal '+'. For example, "a=1&b&&c=x%20y" gives (a, "1"), (b, "") and (c, "x y").
        part.replace('+', ' ');
        const int equals = part.indexOf('=');
        const QByteArray name = equals < 0 ? part : part.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : part.mid(equals + 1);
        items.append({QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return items;
}

bool TestHttpsServer::basicCredentials(const QByteArray& header, QString* user, QString* secret)
{
    if (!header.startsWith("Basic "))
        return false;
    const QString pair = QString::fromUtf8(QByteArray::fromBase64(header.mid(6)));
    // The split is at the first colon, so the secret may itself contain colons.
    const int colon = pair.indexOf(':');
    if (colon < 0)
        return false;
    *user = pair.left(colon);
    *secret = pair.mid(colon + 1);
    return true;
}

bool TestCertificates::create(const QString& folder, QString* error)
{
    QDir().mkpath(folder);
    // The authority is made first, because signServer signs with ca.pem and ca.key from the same
    // folder.
    const bool made =
        runOpenssl(folder,
                   QStringList{"req", "-x509"} + kNewEcKey
                       + QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=TEV Test CA"},
                   error)
        && signServer(folder, "server", "127.0.0.1", "IP:127.0.0.1", error);
    // The paths are set even when creation failed; the return value tells whether the files exist.
    caPath = QDir(folder).filePath("ca.pem");
    certificatePath = QDir(folder).filePath("server.pem");
    keyPath = QDir(folder).filePath("server.key");
    return made;
}

bool TestCertificates::addServer(const QString& name, const QString& subjectAltName, QString* certificate,
                                 QString* key, QString* error)
{
    // New server files go beside the authority, so create() must have succeeded first; the name
    // also becomes the certificate's common name.
    const QDir folder = QFileInfo(caPath).absoluteDir();
    *certificate = folder.filePath(name + ".pem");
    *key = folder.filePath(name + ".key");
    return signServer(folder.absolutePath(), name, name, subjectAltName, error);
}

TestHttpsServer::TestHttpsServer(QObject* parent)
    : QTcpServer(parent)
{
}

bool TestHttpsServer::start(const TestCertificates& certificates)
{
    m_certificate = QSslCertificate(testsupport::readFile(certificates.certificatePath), QSsl::Pem);
    m_key = QSslKey(testsupport::readFile(certificates.keyPath), QSsl::Ec, QSsl::Pem);
    if (m_certificate.isNull() || m_key.isNull())
        return false;
    // Port 0 lets the system choose a free port, which hostAndPort() reads back from serverPort().
    return listen(QHostAddress::LocalHost, 0);
}

void TestHttpsServer::setResponse(const QString& path, const Response& response)
{
    m_responses.insert(path, response);
}

// Besides the table of responses, this resets the request log and every counter, so a test can
// start over with the same server.
void TestHttpsServer::clearResponses()
{
    m_responses.clear();
    requestedPaths.clear();
    requestHeads.clear();
    stalledResponses = 0;
    droppedResponses = 0;
    lateResponsesDue = 0;
    streamedBytes = 0;
}

QString TestHttpsServer::hostAndPort() const
{
    return "127.0.0.1:" + QString::number(serverPort());
}

QUrl TestHttpsServer::url(const QString& path) const
{
    return QUrl("https://" + hostAndPort() + path);
}

QByteArray TestHttpsServer::Request::header(const QByteArray& name) const
{
    for (const QByteArray& line : head.split('\n')) {
        const int colon = line.indexOf(':');
        // Header names compare without regard to case, and the first matching line wins; trimmed()
        // also drops the '\r' left by splitting at '\n'.
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return QByteArray();
}

void TestHttpsServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // The connection is accepted and then cut at once, so clients see a refused or reset
    // connection rather than a timeout.
    if (m_refuse) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->setLocalCertificate(m_certificate);
    socket->setPrivateKey(m_key);
    connect(socket, &QSslSocket::readyRead, this, [this, socket] { readRequest(socket); });
    // The socket is deleted once the client disconnects, which the delayed and stalled replies
    // below guard against with QPointer.
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    socket->startServerEncryption();
}

void TestHttpsServer::readRequest(QSslSocket* socket)
{
    // readyRead may deliver a request in several pieces, so the bytes so far are kept in a socket
    // property until the whole request has arrived.
    QByteArray received = socket->property("received").toByteArray() + socket->readAll();
    const int end = received.indexOf("\r\n\r\n");
    Request request;
    request.head = received.left(end + 2);
    const int length = request.header("Content-Length").toInt();
    // The request is complete once the blank line ends the head and the Content-Length body bytes
    // follow it; for example, with the head ending at offset 100 and a length of 10, 114 bytes are
    // needed.
    if (end < 0 || received.size() < end + 4 + length) {
        socket->setProperty("received", received);
        return;
    }
    socket->setProperty("received", QByteArray());
    const QList<QByteArray> requestLine = received.left(received.indexOf("\r\n")).split(' ');
    request.method = requestLine.value(0);
    request.path = QString::fromLatin1(requestLine.value(1));
    request.body = received.mid(end + 4, length);
    requestHeads.append(request.head);
    answer(socket, request);
}

void TestHttpsServer::answer(QSslSocket* socket, const Request& request)
{
    requestedPaths.append(request.path);
    Response response{404, "Not Found", true, -1};
    // A handler, when set, takes precedence over the per-path table; with neither, the request
    // gets a 404.
    if (m_handler)
        response = m_handler(request);
    else if (m_responses.contains(request.path))
        response = m_responses.value(request.path);
    // Neither a reply nor a disconnect is sent: the client is left waiting until it gives up.
    if (response.neverAnswer)
        return;
    if (response.delayMs > 0) {
        QPointer<QSslSocket> guarded(socket);
        QTimer::singleShot(response.delayMs, this, [this, guarded, response] {
            if (guarded)
                send(guarded, response);
            // The counter rises even when the socket is already gone, so a test can wait for every
            // delay to pass.
            ++lateResponsesDue;
        });
        return;
    }
    send(socket, response);
}

void TestHttpsServer::send(QSslSocket* socket, const Response& response)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + statusText(response.status) + "\r\n";
    head += "Content-Type: application/octet-stream\r\nConnection: close\r\n";
    // A streamed response announces its full streamed length, not the size of its pattern body.
    const qint64 length = response.streamBytes >= 0 ? response.streamBytes : response.body.size();
    if (response.sendLength)
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    socket->write(head + "\r\n");
    if (response.streamBytes >= 0) {
        stream(socket, response);
        return;
    }
    // The length already announced is the full body's, so the client gets a short body followed by
    // the end of the connection.
    if (response.dropAfter >= 0) {
        socket->write(response.body.left(response.dropAfter));
        ++droppedResponses;
        socket->disconnectFromHost();
        return;
    }
    if (response.stallAfter >= 0) {
        socket->write(response.body.left(response.stallAfter));
        // Clients report progress at most every 150 ms or so: one more byte a
        // little later makes sure the partial body is reported before the
        // server falls silent.
        const QByteArray late = response.body.mid(response.stallAfter, 1);
        QPointer<QSslSocket> guarded(socket);
        QTimer::singleShot(300, this, [this, guarded, late] {
            if (guarded)
                guarded->write(late);
            ++stalledResponses;
        });
        return;
    }
    socket->write(response.body);
    socket->disconnectFromHost();
}

void TestHttpsServer::stream(QSslSocket* socket, const Response& response)
{
    // Without a body, a 64 KiB block of 'x' is repeated until the length is reached.
    const QByteArray pattern = response.body.isEmpty() ? QByteArray(64 * 1024, 'x') : response.body;
    const qint64 waitingMost = 1024 * 1024;
    // The count is shared, so every call of the refill lambda, from any signal, sees the same
    // remaining bytes.
    auto left = std::make_shared<qint64>(response.streamBytes);
    const auto refill = [this, socket, pattern, left, waitingMost] {
        // At most about 1 MiB is queued, plain and encrypted together, and more is written as
        // encrypted bytes leave. For example, 100000 bytes with the default pattern go out as
        // 65536 and then 34464.
        while (*left > 0 && socket->bytesToWrite() + socket->encryptedBytesToWrite() < waitingMost) {
            const QByteArray part = pattern.left(int(std::min<qint64>(*left, pattern.size())));
            socket->write(part);
            *left -= part.size();
            streamedBytes += part.size();
        }
        // -1 marks the stream as done, so later encryptedBytesWritten signals do not disconnect
        // again; a streamBytes of 0 disconnects at once after the head.
        if (*left == 0) {
            *left = -1;
            socket->disconnectFromHost();
        }
    };
    connect(socket, &QSslSocket::encryptedBytesWritten, socket, refill);
    refill();
}
