/*
 * Opens a TLS client connection with mbedTLS over a non-blocking TCP socket, then pumps bytes both
 * ways in run(). open() goes through its steps in order: it seeds the random generator, loads the
 * trusted authorities, resolves and connects, sets up a session that requires verification against
 * the host name, and shakes hands. mbedTLS reaches the socket only through the static send and
 * receive callbacks. Each callback first polls the socket together with an eventfd that wakeLoop()
 * writes, so a write or a stop cuts any wait short. m_inLoop picks the waits: the open time-out
 * before run() enters its loop, the loop's read wait afterwards.
 */
#include "mbedtlsinterface.h"

#include "tcpiplinksettings.h"

#include <QDebug>
#include <QFile>
#include <QThread>
#include <QUrl>

#include <mbedtls/error.h>

#include <cerrno>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Fed to the random generator along with the entropy; not a secret.
const char kPersonalisation[] = "tevtcpiplnk";

// These two codes mean the call must be repeated once the socket is ready. The handshake loop and
// the write loop both retry on them.
bool isWant(int result)
{
    return result == MBEDTLS_ERR_SSL_WANT_READ || result == MBEDTLS_ERR_SSL_WANT_WRITE;
}

// mbedTLS codes are negative, so the text shows the negated value in hex, padded to four digits.
// For example, -0x50 prints as "-0x0050" followed by the library's description.
QString errorText(int code)
{
    char text[160] = {};
    mbedtls_strerror(code, text, sizeof text);
    return QStringLiteral("-0x%1 %2").arg(-code, 4, 16, QLatin1Char('0')).arg(QString::fromLatin1(text));
}

// The walk stops at the first certificate with no raw bytes. An initialised but empty chain
// therefore counts as 0.
int certificateCount(const mbedtls_x509_crt& chain)
{
    int count = 0;
    for (const mbedtls_x509_crt* certificate = &chain; certificate && certificate->raw.len > 0;
         certificate = certificate->next)
        ++count;
    return count;
}

// Installed as the library's debug output. The stream and the level are ignored.
void writeLibraryDebug(void* stream, int level, const char* file, int line, const char* text)
{
    Q_UNUSED(stream)
    Q_UNUSED(level)
    qDebug("%s:%04d: %s", file, line, text);
}

// Reads the outcome of a non-blocking connect. If getsockopt itself fails, its errno is returned
// in place of the socket's error.
int socketErrorCode(int fd)
{
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return errno;
    return error;
}

} // namespace

// Every context is initialised here so that the destructor can free them all even when open()
// never ran. The eventfd may be -1; open() checks it.
MbedTlsInterface::MbedTlsInterface(const QString& host, const QString& port, QObject* parent)
    : DDAbstractInterface(parent)
    , m_host(host.trimmed())
    , m_port(port.trimmed())
    , m_caFile(cTcpIpLinkSettings::caFile())
    , m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    mbedtls_net_init(&m_net);
    mbedtls_ssl_init(&m_ssl);
    mbedtls_ssl_config_init(&m_config);
    mbedtls_x509_crt_init(&m_authorities);
    mbedtls_ctr_drbg_init(&m_random);
    mbedtls_entropy_init(&m_entropy);
}

MbedTlsInterface::~MbedTlsInterface()
{
    mbedtls_net_free(&m_net);
    mbedtls_x509_crt_free(&m_authorities);
    mbedtls_ssl_free(&m_ssl);
    mbedtls_ssl_config_free(&m_config);
    mbedtls_ctr_drbg_free(&m_random);
    mbedtls_entropy_free(&m_entropy);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

// Each step runs only when the one before returned 0, so the first failure's code is the one
// logged and returned. On failure only the socket is freed; the other contexts are kept until
// destruction.
int MbedTlsInterface::open()
{
    if (m_host.isEmpty()) {
        qWarning() << "TLS link: no server host name is configured";
        return MBEDTLS_ERR_NET_UNKNOWN_HOST;
    }
    // Without the eventfd, no wait could be cut short by a stop or a write.
    if (m_wakeFd < 0)
        return MBEDTLS_ERR_NET_SOCKET_FAILED;
    int result = seedRandom();
    if (result == 0)
        result = loadTrustedAuthorities();
    if (result == 0)
        result = connectSocket();
    if (result == 0)
        result = setUpSession();
    if (result == 0)
        result = handshake();
    if (result != 0) {
        qWarning().noquote() << "TLS link to" << m_host + ":" + m_port << "failed:" << errorText(result);
        mbedtls_net_free(&m_net);
    }
    return result;
}

int MbedTlsInterface::seedRandom()
{
    // The length leaves out the string's terminating NUL.
    return mbedtls_ctr_drbg_seed(&m_random, mbedtls_entropy_func, &m_entropy,
                                 reinterpret_cast<const unsigned char*>(kPersonalisation),
                                 sizeof kPersonalisation - 1);
}

int MbedTlsInterface::loadTrustedAuthorities()
{
    // The system bundle may hold entries the library cannot read; those are
    // skipped. A missing bundle leaves only the CA file of the settings.
    mbedtls_x509_crt_parse_file(&m_authorities, cTcpIpLinkSettings::SYSTEM_CA_BUNDLE);
    if (!m_caFile.isEmpty()) {
        // Counting before and after shows whether the file added anything. parse_file returns a
        // positive count of the entries it skipped, so a result of zero or more alone does not
        // prove a certificate was read.
        const int before = certificateCount(m_authorities);
        const int result = mbedtls_x509_crt_parse_file(&m_authorities, QFile::encodeName(m_caFile).constData());
        if (result < 0 || certificateCount(m_authorities) == before) {
            qWarning() << "TLS link: the certificate authority file" << m_caFile << "holds no readable certificate";
            return result < 0 ? result : MBEDTLS_ERR_X509_INVALID_FORMAT;
        }
    }
    // With no configured file, an empty or missing system bundle leaves nothing to verify against.
    // That case is reported as a file error.
    return certificateCount(m_authorities) > 0 ? 0 : MBEDTLS_ERR_X509_FILE_IO_ERROR;
}

int MbedTlsInterface::connectSocket()
{
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // AI_NUMERICSERV makes resolution fail for a port that is not a number.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* addresses = nullptr;
    if (::getaddrinfo(m_host.toUtf8().constData(), m_port.toLatin1().constData(), &hints, &addresses) != 0)
        return MBEDTLS_ERR_NET_UNKNOWN_HOST;
    int result = MBEDTLS_ERR_NET_UNKNOWN_HOST;
    // Addresses are tried in resolver order until one connects or a stop is requested. The result
    // is that of the last address tried, or unknown host when none was tried.
    for (const addrinfo* address = addresses; address && !stopRequested(); address = address->ai_next) {
        result = connectTo(address);
        if (result == 0)
            break;
    }
    ::freeaddrinfo(addresses);
    return result;
}

int MbedTlsInterface::connectTo(const addrinfo* address)
{
    // The socket stays non-blocking: every send and receive first waits on
    // it together with the wake-up, so no call can block past a stop.
    const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            address->ai_protocol);
    if (fd < 0)
        return MBEDTLS_ERR_NET_SOCKET_FAILED;
    m_net.fd = fd;
    // A connect can finish at once; otherwise EINPROGRESS means it completes in the background.
    if (::connect(fd, address->ai_addr, address->ai_addrlen) == 0)
        return 0;
    // Waits for writability up to the open time-out, then reads SO_ERROR to see whether the
    // connect worked. A time-out, a wake-up or a poll error all count as failure.
    if (errno == EINPROGRESS && waitForSocket(POLLOUT, kOpenTimeoutMs) == SocketReady && socketErrorCode(fd) == 0)
        return 0;
    // Closes the failed socket so that the next address starts on a fresh one.
    mbedtls_net_free(&m_net);
    return MBEDTLS_ERR_NET_CONNECT_FAILED;
}

int MbedTlsInterface::setUpSession()
{
    int result = mbedtls_ssl_config_defaults(&m_config, MBEDTLS_SSL_IS_CLIENT, MBEDTLS_SSL_TRANSPORT_STREAM,
                                             MBEDTLS_SSL_PRESET_DEFAULT);
    if (result != 0)
        return result;
    mbedtls_ssl_conf_authmode(&m_config, MBEDTLS_SSL_VERIFY_REQUIRED);
    mbedtls_ssl_conf_ca_chain(&m_config, &m_authorities, nullptr);
    mbedtls_ssl_conf_rng(&m_config, mbedtls_ctr_drbg_random, &m_random);
    mbedtls_ssl_conf_dbg(&m_config, writeLibraryDebug, nullptr);
    result = mbedtls_ssl_setup(&m_ssl, &m_config);
    if (result != 0)
        return result;
    // Sets the name sent to the server and the one its certificate is
    // checked against.
    const QByteArray serverName = QUrl::toAce(m_host);
    // toAce() gives an empty result for a name it cannot convert.
    if (serverName.isEmpty())
        return MBEDTLS_ERR_NET_UNKNOWN_HOST;
    result = mbedtls_ssl_set_hostname(&m_ssl, serverName.constData());
    if (result != 0)
        return result;
    // The receive callback is the one that takes a time-out, which lets it return
    // MBEDTLS_ERR_SSL_TIMEOUT; receiveOnce() reports that as Quiet.
    mbedtls_ssl_set_bio(&m_ssl, this, sendToSocket, nullptr, receiveFromSocket);
    return 0;
}

int MbedTlsInterface::handshake()
{
    int result;
    do {
        result = mbedtls_ssl_handshake(&m_ssl);
    } while (isWant(result) && !stopRequested());
    // The verification result is checked again after a successful handshake.
    if (result == 0 && mbedtls_ssl_get_verify_result(&m_ssl) != 0)
        result = MBEDTLS_ERR_X509_CERT_VERIFY_FAILED;
    if (result == MBEDTLS_ERR_X509_CERT_VERIFY_FAILED)
        reportRefusedCertificate();
    return result;
}

void MbedTlsInterface::reportRefusedCertificate()
{
    const uint32_t flags = mbedtls_ssl_get_verify_result(&m_ssl);
    char text[512] = {};
    mbedtls_x509_crt_verify_info(text, sizeof text, "  ! ", flags);
    qWarning().noquote() << "TLS link: the certificate of" << m_host << "was refused:\n" << text;
}

void MbedTlsInterface::run()
{
    m_inLoop = true;
    int idleEvents = 0;
    // Each pass sends what is pending, then reads once. The loop ends on a failed send, on a read
    // that ended the connection, or after more than kMaxIdleEvents want results in a row.
    while (commsRunning()) {
        const SendResult sent = sendPending();
        if (sent == SendResult::Failed)
            break;
        // With bytes still waiting to be sent, the read does not wait, so the next pass resumes
        // sending at once. Otherwise the read waits up to the read time-out for a record or a
        // wake-up.
        m_readWaitMs = sent == SendResult::BytesLeft ? 0 : m_readTimeoutMs;
        const ReadResult result = receiveOnce();
        if (result == ReadResult::Ended)
            break;
        // A received chunk resets the idle count. A Quiet read neither resets it nor adds to it.
        if (result == ReadResult::Received)
            idleEvents = 0;
        else if (result == ReadResult::Idle && ++idleEvents > kMaxIdleEvents)
            break;
        QThread::msleep(kPassSleepMs);
    }
    // After the loop, the callbacks fall back to the open time-out. The socket is freed, and the
    // state and the running flag both show the end.
    m_inLoop = false;
    setState(Closed);
    setCommsRunning(false);
    mbedtls_net_free(&m_net);
}

MbedTlsInterface::SendResult MbedTlsInterface::sendPending()
{
    // peekTransmit() leaves the bytes queued; only the count that was actually written is removed.
    const QByteArray pending = peekTransmit();
    if (pending.isEmpty())
        return SendResult::AllSent;
    int written;
    do {
        written = mbedtls_ssl_write(&m_ssl, reinterpret_cast<const unsigned char*>(pending.constData()),
                                    size_t(pending.size()));
    } while (isWant(written) && commsRunning());
    if (written > 0) {
        // A record may take only part of the bytes; the rest goes next pass.
        removeTransmitted(written);
        return written < pending.size() ? SendResult::BytesLeft : SendResult::AllSent;
    }
    // A want code here means the write loop ended on a stop. The bytes stay queued.
    if (isWant(written))
        return SendResult::BytesLeft;
    // The library allows no further use of a connection whose write failed.
    qWarning().noquote() << "TLS link: write failed:" << errorText(written);
    return SendResult::Failed;
}

MbedTlsInterface::ReadResult MbedTlsInterface::receiveOnce()
{
    unsigned char buffer[kReadChunk];
    // Reads at most kReadChunk bytes of one record per pass.
    const int result = mbedtls_ssl_read(&m_ssl, buffer, kReadChunk);
    if (result > 0) {
        appendReceived(QByteArray(reinterpret_cast<const char*>(buffer), result));
        return ReadResult::Received;
    }
    if (result == MBEDTLS_ERR_SSL_TIMEOUT)
        return ReadResult::Quiet;
    if (isWant(result))
        return ReadResult::Idle;
    // The server's close notification, the end of the stream without one, or
    // a failure: none of them leaves a connection that can be read again.
    if (result != MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY)
        qWarning().noquote() << "TLS link: connection ended:" << (result == 0 ? QStringLiteral("end of stream")
                                                                              : errorText(result));
    return ReadResult::Ended;
}

void MbedTlsInterface::wakeLoop()
{
    DDAbstractInterface::wakeLoop();
    // Before the loop runs only a stop may cut a wait short: a write then
    // just waits for the loop.
    if (m_wakeFd >= 0 && (m_inLoop || stopRequested()))
        ::eventfd_write(m_wakeFd, 1);
}

MbedTlsInterface::SocketWait MbedTlsInterface::waitForSocket(short events, int timeoutMs)
{
    pollfd waits[2] = {{m_net.fd, events, 0}, {m_wakeFd, POLLIN, 0}};
    int ready;
    do {
        // A poll interrupted by a signal is restarted with the full time-out.
        ready = ::poll(waits, 2, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return SocketError;
    if (ready == 0)
        return SocketTimeout;
    // The socket comes first: bytes that are there are taken even when a
    // stop is pending.
    if (waits[0].revents != 0)
        return SocketReady;
    // Reading the eventfd resets its counter to zero, so the next wait blocks again.
    drainWakeUps();
    return SocketWoken;
}

void MbedTlsInterface::drainWakeUps()
{
    eventfd_t count;
    ::eventfd_read(m_wakeFd, &count);
}

int MbedTlsInterface::sendToSocket(void* context, const unsigned char* bytes, size_t length)
{
    auto* self = static_cast<MbedTlsInterface*>(context);
    // Inside the loop the wait is the read time-out; during the handshake it is the open time-out.
    const SocketWait wait = self->waitForSocket(POLLOUT, self->m_inLoop ? self->m_readTimeoutMs : kOpenTimeoutMs);
    // A time-out or wake-up is returned as a want code, so mbedTLS hands it to the write loop.
    // That loop repeats only while comms are running, or the handshake loop only until a stop.
    if (wait == SocketTimeout || wait == SocketWoken)
        return MBEDTLS_ERR_SSL_WANT_WRITE;
    if (wait == SocketError)
        return MBEDTLS_ERR_NET_SEND_FAILED;
    // No SIGPIPE when the server has gone: the failure comes back as a code.
    const ssize_t sent = ::send(self->m_net.fd, bytes, length, MSG_NOSIGNAL);
    if (sent >= 0)
        return int(sent);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return MBEDTLS_ERR_SSL_WANT_WRITE;
    if (errno == EPIPE || errno == ECONNRESET)
        return MBEDTLS_ERR_NET_CONN_RESET;
    return MBEDTLS_ERR_NET_SEND_FAILED;
}

int MbedTlsInterface::receiveFromSocket(void* context, unsigned char* bytes, size_t length, uint32_t timeoutMs)
{
    auto* self = static_cast<MbedTlsInterface*>(context);
    // The waits are the interface's own: the open time-out while connecting,
    // then the loop's read wait.
    Q_UNUSED(timeoutMs)
    const int waitMs = self->m_inLoop ? self->m_readWaitMs : kOpenTimeoutMs;
    const SocketWait wait = self->waitForSocket(POLLIN, waitMs);
    // A wake-up counts as a wait that ended without a record: the loop then
    // sends what was written or sees the stop.
    if (wait == SocketTimeout || wait == SocketWoken)
        return MBEDTLS_ERR_SSL_TIMEOUT;
    if (wait == SocketError)
        return MBEDTLS_ERR_NET_RECV_FAILED;
    // The socket polled readable, so a would-block result here is rare. It is still mapped to
    // WANT_READ, which counts toward the loop's idle limit.
    const ssize_t received = ::recv(self->m_net.fd, bytes, length, 0);
    if (received >= 0)
        return int(received);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return MBEDTLS_ERR_SSL_WANT_READ;
    if (errno == EPIPE || errno == ECONNRESET)
        return MBEDTLS_ERR_NET_CONN_RESET;
    return MBEDTLS_ERR_NET_RECV_FAILED;
}
