#ifndef TEV_HUB_COMMS_HUBSTATEMACHINES_H
#define TEV_HUB_COMMS_HUBSTATEMACHINES_H

#include "Communications/unfinishedwrite.h"
#include "DDComms/ddabstractstatemachine.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>

class HubConfiguration;
class InstrumentHandler;
class c_Instrument;
class c_NetmapRequestObject;

// The hub worker's main machine: loads the hub through its load handlers,
// polls it between requests and runs the requests queued on the instrument,
// one command at a time, each sent again after every time-out until its
// retries run out. Every request it takes ends in requestHandled, failed
// ones included, and so does every request a reload or a disconnect takes
// out of the queue. A request queued while the hub does not answer waits
// for the load that follows; every load starts from the hub's own. When the
// worker stops in the middle of a request, the machine winds it up: the
// command in hand is seen through, the request's handler closes what the
// request opened on the hub, and the machine stops.
class HubMainStateMachine : public DDAbstractStateMachine
{
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 300;
    static constexpr int kRetries = 10;

    enum State_t { LOAD = 0, CONTINUOUS = 1, TAKE_REQUEST = 2, FIND_HANDLER = 3, RUN_REQUEST = 4, WAIT_REPLY = 5,
                   STOPPED = 6 };

    // writes: the record of the hub's configuration writes, which the push
    // machine shares; it outlives the machine.
    HubMainStateMachine(c_Instrument* instrument, UnfinishedWriteTracker* writes, QObject* parent = nullptr);
    ~HubMainStateMachine() override;

    void step() override;
    int state() const { return m_state; }
    bool isWaitingForReply() const { return m_state == WAIT_REPLY || m_state == STOPPED; }
    // From any thread: whether the request in hand changes the hub's
    // settings (its handler says so).
    bool isWriting() const { return m_writing; }
    bool hasRequestInHand() const { return m_haveRequest && m_requestHandler; }
    // From here on the request in hand is wound up instead of run on, and
    // the machine stops once it has been (at once without a request).
    void windUp();
    // Winding up: the command in hand is taken as unanswered.
    void abandonReply();
    int connectionFailures() const { return m_connectionFailures; }
    // The handlers the machine owns, in order of construction.
    QList<InstrumentHandler*> handlers() const { return m_handlers; }

signals:
    void sig_ch_connectionStatus(bool connected);
    void requestHandled(int requesttype, int request, bool completed, int signal, QString Message);
    void sig_ch_LoadConfigurationProgressChanged(QString message, double progress);
    void deviceContinuousValuesUpdated();
    void sig_ch_fileDownloadProgressChanged(double progress);
    void sig_requestProgressChanged(int request, QString message, double progress);
    void sig_LoadConfigurationComplete();

public slots:
    void sl_fileHandlerProgressChanged(double progress);

private:
    struct Command
    {
        QByteArray code;
        QByteArray payload;
        QByteArray address;
        QByteArray expectedReply;
        unsigned int packetType = 0;
        int timeoutMs = -1;
        int retries = -1;
        int acceptWrongReply = 0;
    };
    struct Request
    {
        int type = 0;
        int code = 0;
        int signal = 0;
        bool flag = false;
    };

    InstrumentHandler* adopt(InstrumentHandler* handler, bool load, bool continuous);
    // After the hub's own load: a hub with the SDI-12 module gets the
    // module's handler once, loaded next and in the live pass.
    void adoptSdi12HandlerIfFitted();
    void loadStep();
    void continuousStep();
    void takeRequestStep();
    void findHandlerStep();
    void runRequestStep();
    void windUpStep();
    void waitReplyStep();
    void sendCommand(int replyState, int timeoutState);
    void finishRequest(bool completed);
    void markConnected(bool connected);
    void dropQueuedRequests();
    void reload();
    void loadFromTheFirstHandler();
    void loadAfterLostReply();

    c_Instrument* m_instrument; // not owned
    QList<InstrumentHandler*> m_handlers;
    QList<InstrumentHandler*> m_loadList;
    QList<InstrumentHandler*> m_continuousList;
    QList<InstrumentHandler*> m_requestList;
    Request m_request;
    bool m_haveRequest = false;
    Command m_command;
    int m_connectionFailures = 0;
    int m_state = LOAD;
    int m_replyState = LOAD;
    int m_timeoutState = LOAD;
    int m_handlerIndex = 0;
    InstrumentHandler* m_requestHandler = nullptr;
    InstrumentHandler* m_sdi12Handler = nullptr;
    int m_replyStatus = 1;
    bool m_windingUp = false;
    std::atomic<bool> m_writing{false};
    UnfinishedWriteTracker* m_writes; // not owned
};

// The hub worker's push machine: carries push requests through the hub's
// radio network. It adds a ping every second (and the extra-information
// request on newer firmware), the requests the pages queue on the hub
// record, acknowledges every push frame from the hub, hands each frame to
// the live requests and drops requests a minute after they were sent. A
// request the hub refuses, or one dropped unanswered, is reported once.
class HubPushStateMachine : public DDAbstractStateMachine
{
    Q_OBJECT
public:
    static constexpr int kPushTimeoutMs = 1000;
    static constexpr int kRetries = 10;
    static constexpr int kPingIntervalMs = 1000;
    static constexpr int kMostLiveForPing = 3;
    static constexpr qint64 kExpiryMs = 59999;
    static constexpr int kExtraInfoFirmware = 211;

    HubPushStateMachine(c_Instrument* instrument, UnfinishedWriteTracker* writes, QObject* parent = nullptr);
    ~HubPushStateMachine() override;

    void step() override;
    // From any thread: whether a push that changes the hub's settings is
    // queued or live.
    bool isWriting() const;
    int liveCount() const { return m_requests.size(); }
    QList<c_NetmapRequestObject*> liveRequests() const { return m_requests; }
    // The instrument's SD-card status code for the hub's SD code.
    static int instrumentSdState(int hubSdCode);

signals:
    void pushRequestFinished(int request);
    void pushRequestStarted(int request);
    // The hub refused the request (its error text), or it went unanswered.
    void pushRequestFailed(int request, QString reason);
    // A push that changes the hub's settings has ended, whichever way.
    void settingsWriteEnded();

private:
    void handleReceived();
    void settle(c_NetmapRequestObject* request);
    void addPings();
    void sendPendingAndExpire();
    void addQueuedRequest();
    void addRequest(int type, const QByteArray& payload);
    void endWrite(const c_NetmapRequestObject* request, bool completed);
    bool liveOfType(int type) const;
    QString hubId() const;

    c_Instrument* m_instrument; // not owned
    UnfinishedWriteTracker* m_writes; // not owned
    QList<c_NetmapRequestObject*> m_requests; // owned
    QList<const c_NetmapRequestObject*> m_openWrites; // of m_requests
    qint64 m_pingStartMs = 0;
    bool m_pingClockStarted = false;
};

#endif
