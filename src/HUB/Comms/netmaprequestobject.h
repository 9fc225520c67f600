#ifndef TEV_HUB_COMMS_NETMAPREQUESTOBJECT_H
#define TEV_HUB_COMMS_NETMAPREQUESTOBJECT_H

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

class HubConfiguration;

// What a received push frame did to a request.
enum eNetmapPushStateUpdate { PUSH_NOT_MINE = 0, PUSH_UNCHANGED = 1, PUSH_CHANGED = 2 };

// The push request types the hub network carries.
enum NetmapPushType_t {
    PUSH_PING = 0,
    PUSH_DISCOVER = 1,
    PUSH_SET_LOGGING = 2,
    PUSH_CLEAR_MAP = 4,
    PUSH_CONFIG_BLOCK = 15,
    PUSH_DELETE_FILE = 21,
    PUSH_HUB_SYNC = 10,
    PUSH_SET_HUB_DETAILS = 23,
    PUSH_EXTRA_INFO = 29,
    PUSH_TYPE_COUNT = 35
};

// One push request through the hub's radio network: its type, destination,
// packet id and payload, the frame built from them, its state and error,
// and the rules that tell whether a received frame belongs to it. A frame
// belongs to a request only when it carries the request's packet id, so a
// late reply to an earlier request never settles a later one.
class c_NetmapRequestObject : public QObject
{
    Q_OBJECT
public:
    enum State_t { STATE_UNINIT, STATE_PENDING, STATE_DEVICE, STATE_ACKNOWLEDGED, STATE_STARTED, STATE_FINISHED,
                   STATE_FAILED };
    static constexpr int kDeleteFilePayload = 13;

    // Milliseconds on a monotonic clock.
    using Clock = std::function<qint64()>;

    c_NetmapRequestObject(int type, quint8 destination1, quint8 destination2, const QByteArray& payload,
                          HubConfiguration* configuration, const Clock& clock = Clock());

    // Seeds the process-wide packet-id counter with a random value 0..254.
    static void resetPid();
    // For tests: the next request takes this id.
    static void setNextPid(quint8 pid);
    static QString typeName(int type);
    // Whether a push of the type changes the hub's settings.
    static bool changesSettings(int type);
    static QString stateName(int state);
    static QString errorName(int error);

    void setType(int type, quint8 destination1, quint8 destination2);
    void buildPacket();
    void markSent();
    qint64 msecsSinceSent() const;
    // 1 when nothing changes, else 2 (and updated() is emitted).
    int setState(int state, int error);
    int checkReply(const QByteArray& code, const QByteArray& payload);

    int type() const { return m_type; }
    int state() const { return m_state; }
    int error() const { return m_error; }
    bool isValid() const { return m_valid; }
    bool isSent() const { return m_sent; }
    quint8 packetId() const { return m_packetId; }
    quint8 requestCode() const { return m_requestCode; }
    quint8 replyCode() const { return m_replyCode; }
    QByteArray payload() const { return m_payload; }
    QByteArray replyData() const { return m_replyData; }
    QByteArray frameBytes() const { return m_frameBytes; }
    QByteArray dataBytes() const { return m_dataBytes; }
    QString stateText() const { return m_stateText; }
    QString errorText() const { return m_errorText; }
    QString payloadHex() const { return m_payloadHex; }
    QDateTime finishedTime() const { return m_finishedTime; }

signals:
    void updated(c_NetmapRequestObject* arg);

private:
    bool belongsHere(const QByteArray& payload, quint8 first, quint8 second) const;
    int checkAcknowledgement(const QByteArray& payload);
    int checkTypedReply();
    qint64 now() const;

    quint8 m_packetId = 0;
    quint8 m_destination1 = 0;
    quint8 m_destination2 = 0;
    QByteArray m_payload;
    QByteArray m_replyData;
    HubConfiguration* m_configuration; // not owned
    bool m_valid = false;
    int m_type = -1;
    QByteArray m_frameBytes;
    quint8 m_code0 = 0xFA;
    quint8 m_requestCode = 0;
    quint8 m_replyCode = 0;
    QByteArray m_dataBytes;
    QString m_typeName;
    QString m_stateText;
    QString m_errorText;
    QString m_payloadHex;
    int m_state = STATE_UNINIT;
    int m_error = 0;
    Clock m_clock;
    QDateTime m_sentTime;
    qint64 m_sentAtMs = 0;
    bool m_sent = false;
    QDateTime m_acknowledgedTime;
    bool m_acknowledgedStamped = false;
    QDateTime m_finishedTime;
    bool m_finishedStamped = false;
    QDateTime m_lastChange;
};

// The payload of a "set logging" push: the link's source and destination
// ids (4 bytes each) and 1 to log it, 0 not to.
QByteArray hubSetLoggingPayload(const QString& sourceId, const QString& destinationId, bool logging);
// The payload of a "set hub details" push: the name in Latin-1 cut or
// filled with spaces to 20 bytes, then longitude and latitude as floats.
QByteArray hubSetDetailsPayload(const QString& name, float longitude, float latitude);

#endif
