#ifndef TEV_COMMUNICATIONS_COMMUNICATIONSHANDLER_H
#define TEV_COMMUNICATIONS_COMMUNICATIONSHANDLER_H

#include "Communications/unfinishedwrite.h"
#include "Helper/wakeevent.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>

class InstrumentHandler;
class QThread;
class TevUsbPacketManager;
class TimerControlHandler;
class c_Instrument;

// The waits of the communications worker, in milliseconds. The defaults are
// the instrument bus's own; tests shorten them.
struct CommsTiming
{
    int defaultTimeoutMs = 300; // a step's time-out below 0 or above the limit
    int defaultRetries = 20;    // a step's retries below 0
    int powerDownPauseMs = 100; // between two power-down commands
    int portOpenLimitMs = 5000; // the longest wait for the port to open
    int idlePauseMs = 50;       // a pass that sent nothing sleeps this long unless a request comes
    // The longest a stop in the middle of a request spends seeing the
    // command in hand through and closing what the request opened.
    int windUpLimitMs = 3000;
};

// The worker that talks to one connected instrument for as long as its window
// is open. runComms() is one blocking loop on a thread of its own: it opens
// the port, runs the load steps of its handlers, then alternates between the
// continuous steps and the queued requests, sending each prepared command and
// waiting for the reply with a time-out and retries. The loop's thread turns
// no event loop while the loop runs, so other threads reach the worker only
// through stopComms() and the link's direct signals. The link lives in the
// thread that made the worker, which must turn an event loop.
class CommunicationsHandler : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxTimeoutMs = 30000;
    static constexpr int kMaxRetries = 255;
    static constexpr int kLoadFailureLimit = 10;
    static constexpr int kPowerDownAttempts = 5;
    static constexpr int kRequestPassSeconds = 5;

    // States of the loop.
    enum State_t {
        STATE_OPEN = 0,
        STATE_LOAD = 1,
        STATE_CONTINUOUS = 2,
        STATE_TAKE_REQUEST = 3,
        STATE_FIND_HANDLER = 4,
        STATE_REQUEST = 5,
        STATE_POWER_DOWN = 6,
        STATE_EXCHANGE = 7,
        STATE_CLOSE = 8
    };

    // On a WorkerThread the worker is stopped (stopComms) when the process
    // ends; it then outlives the thread's run.
    CommunicationsHandler(QString portName, QThread* thread, c_Instrument* instrument, TimerControlHandler* timers);
    ~CommunicationsHandler() override;

    // Before the thread starts.
    void setTiming(const CommsTiming& timing);
    CommsTiming timing() const { return m_timing; }
    QThread* commsThread() const { return m_commsThread; }

    // Sets the link's rate and sleeps until the port has opened or failed, at
    // most the timing's open limit; answers the link's state (2 open). The
    // link already knows its port.
    int OpenSerialPort(QString port, qint32 baud);

    // The wait of one attempt of an exchange, which the step also keeps as its
    // time-out: out-of-range time-outs fall back to the default, and a step
    // that asked for exactly 20 attempts waits longer on its second attempt
    // and a little shorter on the others.
    static int attemptWaitMs(int timeoutMs, int requestedRetries, int attemptsLeft, int defaultTimeoutMs = 300);

    // From any thread: whether the request in hand changes the device's
    // settings (its handler says so), or the write it is a part of goes on
    // in a further request.
    bool isWriting() const { return m_writing; }

signals:
    void finished();
    void newDeviceInformation(QString Information);
    void openPort(QString port);
    void closePort();
    void setBaud(qint32 baud);
    void sig_ch_connectionStatus(bool connected);
    void tevInstrumentGeneralValuesUpdated();
    void sig_ch_LoadConfigurationProgressChanged(QString message, double progress);
    void deviceContinuousValuesUpdated();
    void requestHandled(int requesttype, int request, bool completed, int signal, QString Message);
    void sig_ch_fileDownloadProgressChanged(double progress);
    void sig_requestProgressChanged(int request, QString message, double progress);
    void fileRequestComplete(bool OK);

public slots:
    void runComms();
    // Called directly from another thread: the loop ends after the state in
    // hand, at most one wait later. A stop that comes before the loop has
    // started holds: the loop then ends at once. A request in hand is then
    // wound up (its command in hand seen through, what it opened on the
    // device closed) within the timing's wind-up limit before the link closes.
    void stopComms();
    void sl_fileHandlerProgressChanged(double progress);
    void sl_LoadConfigurationProgressChanged(QString message, double progress);
    void MessageRecieved(QString Message);
    void handle_readyRead();
    void handle_finished();

private slots:
    void handle_connectionStateChanged(int connectionState);
    void handle_requestAdded();

private:
    // The command a handler step prepares.
    struct OutgoingCommand
    {
        QByteArray code;
        QByteArray payload;
        QByteArray address;
        QByteArray expectedReply;
        unsigned int packetType = 0;
        int timeoutMs = -1;
        int acceptWrongReply = 0;
        int retries = -1;
    };

    // The request taken from the queue.
    struct CurrentRequest
    {
        int type = 0;
        int request = 0;
        int signal = 0;
        bool flag = false;
        WritePart part = WritePart::Whole;
    };

    struct LoopState
    {
        int state = STATE_OPEN;
        // Where an exchange goes back to, after a reply and after its last
        // failed attempt alike.
        int returnState = STATE_OPEN;
        int attemptsLeft = 0;
        int handlerIndex = 0;
        InstrumentHandler* requestHandler = nullptr;
        int replyStatus = 1;
        bool sentThisPass = false;
    };

    enum ReplyOutcome { NO_REPLY, WRONG_REPLIES, ANSWERED };

    // What the loop needs of the connection record, read under the data lock.
    struct ConnectionFacts
    {
        int kind = 0;
        int deviceClass = 0;
        qint32 baud = 0;
        QByteArray address;
    };

    void setUpHandlers();
    void setUpCommonHandlers();
    void setUpRequestTypeHandlers();
    void setUpFamilyHandler(int deviceType);
    InstrumentHandler* adopt(InstrumentHandler* handler);
    void deleteHandlers();
    void resetHandlers();

    void runState();
    void openState();
    void loadState();
    void continuousState();
    void takeRequestState();
    void serveWorkerRequest();
    void findHandlerState();
    void requestState();
    void powerDownState();
    void exchangeState();
    void closeState();
    void windUpRequest();
    void finishExchange(const QDeadlineTimer& deadline);
    int boundedWait(int waitMs) const;
    bool linkUp() const;
    void endLoop();

    void startExchange(int callingState);
    void giveUpExchange(TevUsbPacketManager* link);
    bool sendHeldCommand(TevUsbPacketManager* link);
    ReplyOutcome awaitReply(TevUsbPacketManager* link, int waitMs);
    ReplyOutcome readReplies(TevUsbPacketManager* link);
    void useAttempt();
    void waitForLinkOpen(TevUsbPacketManager* link);
    void idleIfNothingSent();

    void finishRequest(bool completed);
    void releaseRequest(bool completed);
    void reportRequest(const CurrentRequest& request, bool completed);
    void dropQueuedRequests();
    void reportUnfinishedRequests();

    ConnectionFacts connectionFacts() const;
    void markConnected();
    void markDisconnected();
    bool requestPassDue();
    void log(const QString& text);

    QString m_portName;
    c_Instrument* m_instrument;                // not owned
    std::atomic<TevUsbPacketManager*> m_link;  // owned
    QThread* m_commsThread;                    // not owned
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_writing{false};
    UnfinishedWriteTracker m_writes;
    WakeEvent m_wake;
    TimerControlHandler* m_timers;             // not owned
    int m_requestCountdown = 0;
    CurrentRequest m_request;
    OutgoingCommand m_out;
    int m_powerDownAttempts = 0;
    int m_loadFailures = 0;
    CommsTiming m_timing;
    LoopState m_loop;
    // Cuts an exchange's waits short while a request is wound up.
    QDeadlineTimer m_exchangeDeadline{QDeadlineTimer::Forever};

    QList<InstrumentHandler*> m_loadList;
    QList<InstrumentHandler*> m_continuousList;
    QList<InstrumentHandler*> m_requestList;
    QList<InstrumentHandler*> m_handlers; // each handler once, owned
};

#endif
