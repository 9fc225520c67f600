#ifndef TEV_HUB_COMMS_HUBUSBCOMMS_H
#define TEV_HUB_COMMS_HUBUSBCOMMS_H

#include "Communications/unfinishedwrite.h"
#include "Helper/wakeevent.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class HubMainStateMachine;
class HubPushStateMachine;
class TevBusPacket;
class TevUsbPacketManager;
class c_Instrument;

// The worker of a hub connection. runComms() is one loop on the worker's
// own thread: each pass routes one received frame (push frames FA and FB to
// the push machine, the rest to the main machine), sends what the machines
// queued or what is due again, steps both machines and waits at most 10 ms.
// Stopped in the middle of a request, it passes on with the main machine
// alone, within the wind-up limit, until the request is wound up (see
// HubMainStateMachine). The link lives in the thread that made the worker
// and signals it directly.
class HubUsbComms : public QObject
{
    Q_OBJECT
public:
    static constexpr qint32 kHubBaud = 115200;
    static constexpr int kPassMs = 10;
    static constexpr int kConnectingWaitMs = 500;
    static constexpr int kMostReopenWaits = 10;
    static constexpr int kWindUpLimitMs = 3000;

    HubUsbComms(const QString& portName, c_Instrument* instrument);
    ~HubUsbComms() override;

    void setRunning(bool running);
    bool isRunning() const;
    // Before the thread starts: the longest a stop spends winding up the
    // request in hand.
    void setWindUpLimit(int ms) { m_windUpLimitMs = ms; }
    // From any thread: whether the request in hand, or a push queued or
    // live, changes the hub's settings.
    bool isWriting() const;
    HubMainStateMachine* mainMachine() const { return m_main; }
    HubPushStateMachine* pushMachine() const { return m_push; }
    bool pushTrafficEnabled() const { return m_pushEnabled; }

signals:
    void finished();
    void deviceContinuousValuesUpdated();
    void pushRequestFinished(int);
    void pushRequestStarted(int);
    void pushRequestFailed(int request, QString reason);
    void sig_ch_connectionStatus(bool connected);
    // A write that ran beside the requests (a push) has ended.
    void writeEnded();

public slots:
    void runComms();
    void handle_pausePushMessages(bool pause);
    void handle_readyRead();
    void handle_finished();
    void handle_pushRequestFinished(int request);
    void handle_pushRequestStarted(int request);

private:
    void pass(TevUsbPacketManager* link, bool withPush = true);
    void windUp(TevUsbPacketManager* link);
    void routeOneFrame(TevUsbPacketManager* link);
    void sendMain(TevUsbPacketManager* link);
    void sendPush(TevUsbPacketManager* link);
    void waitForLink(TevUsbPacketManager* link);
    void markDisconnected();

    std::atomic<TevUsbPacketManager*> m_link; // owned
    QString m_portName;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_pushEnabled{true};
    int m_reopenTries = 0;
    int m_windUpLimitMs = kWindUpLimitMs;
    WakeEvent m_wake;
    // The configuration writes of both machines: a write is unfinished until
    // every write open beside it has ended too.
    UnfinishedWriteTracker m_writes;
    HubMainStateMachine* m_main;
    HubPushStateMachine* m_push;
    std::unique_ptr<TevBusPacket> m_lastPushFrame;
    c_Instrument* m_instrument; // not owned
};

#endif
