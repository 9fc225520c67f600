#ifndef TEV_DDCOMMS_MBEDTLSINTERFACE_H
#define TEV_DDCOMMS_MBEDTLSINTERFACE_H

#include "ddabstractinterface.h"

#include <QString>

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/net_sockets.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>

#include <atomic>

struct addrinfo;

// The byte pipe of a TLS client connection. The server must present a
// certificate that chains to the system's authorities or to those of the CA
// file named in the settings, issued for the host name the link connects to;
// anything else refuses the link. Every wait on the socket (connect,
// handshake, read, write) is bounded by the read time-out and is cut short
// when the link is asked to stop, so the loop's thread always ends promptly.
class MbedTlsInterface : public DDAbstractInterface
{
    Q_OBJECT
public:
    static constexpr int kDefaultReadTimeoutMs = 5000;
    // The longest wait for the server while connecting and shaking hands.
    static constexpr int kOpenTimeoutMs = 5000;
    // Passes in a row that neither received nor timed out before the link is
    // taken for dead.
    static constexpr int kMaxIdleEvents = 20;
    static constexpr int kReadChunk = 1023;
    static constexpr int kPassSleepMs = 5;

    // The host is both where the link connects and the name the server's
    // certificate must carry. The CA file setting is read here.
    MbedTlsInterface(const QString& host, const QString& port, QObject* parent = nullptr);
    ~MbedTlsInterface() override;

    // How long a read of the running link waits for a record; set before
    // the interface starts.
    void setReadTimeout(int ms) { m_readTimeoutMs = ms; }

protected:
    int open() override;
    void run() override;
    void wakeLoop() override;

private:
    enum class SendResult { AllSent, BytesLeft, Failed };
    enum class ReadResult { Received, Quiet, Idle, Ended };
    enum SocketWait { SocketReady, SocketTimeout, SocketWoken, SocketError };

    int seedRandom();
    int loadTrustedAuthorities();
    int connectSocket();
    int connectTo(const addrinfo* address);
    int setUpSession();
    int handshake();
    void reportRefusedCertificate();

    SendResult sendPending();
    ReadResult receiveOnce();

    SocketWait waitForSocket(short events, int timeoutMs);
    void drainWakeUps();
    static int sendToSocket(void* context, const unsigned char* bytes, size_t length);
    static int receiveFromSocket(void* context, unsigned char* bytes, size_t length, uint32_t timeoutMs);

    const QString m_host;
    const QString m_port;
    const QString m_caFile;
    int m_readTimeoutMs = kDefaultReadTimeoutMs;
    // The wait of the loop's next read: none while bytes are left to send.
    int m_readWaitMs = kDefaultReadTimeoutMs;

    // Signalled by a stop, and by a write once the loop runs, so that a wait
    // on the socket ends at once.
    int m_wakeFd = -1;
    std::atomic<bool> m_inLoop{false};

    mbedtls_net_context m_net;
    mbedtls_entropy_context m_entropy;
    mbedtls_ctr_drbg_context m_random;
    mbedtls_ssl_context m_ssl;
    mbedtls_ssl_config m_config;
    mbedtls_x509_crt m_authorities;
};

#endif
