#ifndef TEV_REMOTEDEVICE_REMOTEDEVICEAPI_H
#define TEV_REMOTEDEVICE_REMOTEDEVICEAPI_H

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>

class QTimer;
class TwoWayCommsApi;

// The login and request state of the hub-configuration service: one per
// remote-device chooser, shared with the instrument windows of remote
// instruments. It logs in, refreshes the instrument list every minute while
// logged in and idle, reads every answer of the service and announces the
// results. Each signal of a state fires only when the value changed.
//
// Each answer is read as the answer of the request that asked for it, so an
// extract answer can never be taken for an instrument or a list. request()
// is the kind of the newest request still on its way, 0 when none is.
class RemoteDeviceAPI : public QObject
{
    Q_OBJECT
public:
    enum LoginState {
        NeverLoggedIn = 0,
        LoggingIn = 1,
        CredentialsRefused = 2,
        LoggedIn = 3,
        LoggedOut = 5,
        ServerError = 6,
    };
    enum Request {
        Idle = 0,
        LoginList = 1,
        KeepAliveList = 2,
        InstrumentConfiguration = 3,
        ConfigurationUpload = 4,
        ExtractRequest = 5,
    };
    static constexpr int KeepAliveIntervalMs = 60000;

    // The service of the settings (host and web-API key).
    explicit RemoteDeviceAPI(QObject* parent = nullptr);
    // For tests and tools: the key and the host given.
    RemoteDeviceAPI(const QString& key, const QString& host, QObject* parent = nullptr);

    void login(const QString& user, const QString& password);
    // Forgets the credentials and every request on its way: their answers
    // are not read, and an upload among them is reported as failed.
    void logout();
    void getInstrument(const QString& serial);
    // Sends nothing unless logged in.
    void forceExtract(const QString& parentHubSerial, const QString& instrumentSerial, bool remember);

    // Posts one instrument's wrapped commands; the answer comes as
    // configurationUpdated(ok, requestCode), also when the upload fails on
    // the network. Sends nothing, and reports failure at once, unless
    // logged in.
    void uploadConfiguration(const QString& parentHubSerial, const QString& instrumentSerial, const QByteArray& data,
                             int requestCode);
    // One command in the form a hub forwards: length byte, code, length
    // character, payload padded in place with 0x00 to a multiple of 4,
    // control byte, expected reply code.
    static QByteArray wrapCommand(const QByteArray& code, QByteArray& payload, const QByteArray& expected, bool flag,
                                  int b, int c);

    int loginState() const { return m_loginState; }
    int request() const { return m_request; }
    QDateTime lastRefreshed() const { return m_lastRefreshed; }
    bool downloadActive() const { return m_downloadActive; }
    bool isLoggedIn() const { return m_loginState == LoggedIn; }
    QString username() const;
    TwoWayCommsApi* webClient() const { return m_client; }

    // Tests shorten the minute between refreshes.
    void setKeepAliveInterval(int milliseconds);
    int keepAliveInterval() const;

signals:
    void listReady(QJsonObject listAsJson);
    void instrumentReady(QJsonObject instrumentAsJson);
    void downloadProgress(qlonglong received, qlonglong total);
    void downloadActiveChanged(bool downloadActive);
    void configurationUpdated(bool, int);
    void loginStateChanged(int login);
    void lastRefreshedChanged(QDateTime lastRefreshed);
    void requestChanged(int request);
    void forceExtractSuccessChanged(QString parentHubSerial, QString instrumentSerial, bool success);

public slots:
    void addInstrumentRequest();
    // A body that no request of this object asked for: only an accepted
    // extract in it is taken.
    void handle_packetAvailable(QByteArray data);
    void handle_apiError();
    void setDownloadActive(bool downloadActive);
    void keepAlive();

private:
    struct Sent
    {
        Request kind = Idle;
        int requestCode = 0;
    };

    void connectClient();
    void track(int number, Request kind, int requestCode = 0);
    void handleReply(int number, const QByteArray& data);
    void handleFailure(int number);
    void readAnswer(const Sent& sent, const QByteArray& data);
    void setLoginState(int state);
    void setRequest(int request);
    void setLastRefreshed(const QDateTime& time);
    void updateRequestFromFlight();
    void reportUploadFailed(int requestCode);
    void forgetRequestsInFlight();

    TwoWayCommsApi* m_client;
    bool m_downloadActive = false;
    int m_loginState = NeverLoggedIn;
    int m_request = Idle;
    int m_requestCode = 0;
    QTimer* m_keepAliveTimer;
    QDateTime m_lastRefreshed;
    // By request number, so the newest is the last.
    QMap<int, Sent> m_inFlight;
};

#endif
