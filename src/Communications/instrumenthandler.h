#ifndef TEV_COMMUNICATIONS_INSTRUMENTHANDLER_H
#define TEV_COMMUNICATIONS_INSTRUMENTHANDLER_H

#include <QByteArray>
#include <QObject>
#include <QString>

class c_Instrument;

// What a handler step asks of the communications worker.
enum StepResult_t {
    STEP_NOT_HANDLED = -1, // the base: call again
    STEP_SEND = 0,         // a command is prepared
    STEP_CALL_AGAIN = 1,
    STEP_FINISHED = 2,
    STEP_FAILED = 3,
    STEP_START_OVER = 4,   // connection lost: reopen and reload
    STEP_GIVE_UP = 5       // load only: the worker stops
};

// How the command a step prepared last time ended.
enum ReplyStatus_t {
    REPLY_RESTART = 0,         // restart the sequence (the common handler)
    REPLY_RECEIVED = 1,        // the expected reply arrived and is stored
    REPLY_NONE = 2,            // no reply after all attempts
    REPLY_WRONG_ACCEPTED = 3,  // another reply arrived and was accepted
    // No exchange of this worker ends so; handlers take it like a wrong reply
    // so that an unfinished command is never reported as done.
    REPLY_FAILED_ELSEWHERE = 4
};

constexpr int DEFAULT_TIMEOUT_MS = -1; // the worker's 300 ms
constexpr int DEFAULT_RETRIES = -1;    // the worker's 20 attempts

// One step machine of a handler.
struct HandlerStep
{
    int current = 0;
    int afterReply = 0;
    qint32 value = 0; // for the subclass's own use
};

// The outputs of a step that prepares a command, gathered so that subclasses
// can pass them on; every pointer is the worker's and never null.
struct StepOutputs
{
    QByteArray* code;
    QByteArray* payload;
    QByteArray* address;
    QByteArray* expectedReply;
    unsigned int* packetType;
    int* timeoutMs;
    int* acceptWrongReply;
    int* retries;

    // The worker's time-out and attempts, and no wrong reply accepted.
    void useWorkerDefaults() const
    {
        *timeoutMs = DEFAULT_TIMEOUT_MS;
        *retries = DEFAULT_RETRIES;
        *acceptWrongReply = 0;
    }
};

// Base of every instrument command handler. A handler never touches the port:
// each call of a step either prepares one command for the worker to send or
// says that it wants to be called again, is finished, failed, or needs the
// connection restarted. The worker calls the same step again with the outcome.
class InstrumentHandler : public QObject
{
    Q_OBJECT
public:
    explicit InstrumentHandler(c_Instrument* instrument);

    int servedRequestType() const { return m_servedRequestType; }
    bool runsDuringRequests() const { return m_runsDuringRequests; }
    c_Instrument* instrument() const { return m_instrument; }

    // Progress of the load sequence: 20 to 100 as value goes from first to last.
    static double loadProgress(int value, int first, int last);

    // Whether the request changes the device's settings, so that stopping
    // in its middle leaves the device half written: closing the window in
    // its middle asks first. The base writes nothing.
    virtual bool writesConfiguration(int request) const;
    // Whether the request changes the device's settings, so that a request
    // ended early may leave the device holding part of them: the worker
    // keeps that fact until a write to the device completes
    // (Communications/unfinishedwrite.h). The base takes the requests of
    // writesConfiguration.
    virtual bool changesSettings(int request) const;
    // Called in place of handleRequest when the worker stops in the middle
    // of a request: the handler prepares what closes what the request opened
    // on the device (STEP_SEND) and is called again once it has been
    // answered or given up; any other result ends the request. The base has
    // nothing to close.
    virtual int windUpRequest(const StepOutputs& out);

public slots:
    virtual int loadConfiguration(int replyStatus, QByteArray* code, QByteArray* payload, QByteArray* address,
                                  QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs,
                                  int* acceptWrongReply, int* retries);
    virtual int runContinuous(int replyStatus, QByteArray* code, QByteArray* payload, QByteArray* address,
                              QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs,
                              int* acceptWrongReply, int* retries);
    virtual int handleRequest(int replyStatus, int request, QByteArray* code, QByteArray* payload,
                              QByteArray* address, QByteArray* expectedReply, unsigned int* packetType,
                              int* timeoutMs, int* acceptWrongReply, int* retries);
    virtual void reset();

signals:
    void sig_LoadConfigurationProgressChanged(QString message, double progress);
    void sig_RunContinuousComplete();
    void sig_HandleRequestProgressChanged(int request, QString message, double progress);
    void connectionOpened();
    void writeLog(QString text, int type);

protected:
    // Puts the current step and the step after the reply of all three step
    // machines back to 0; the subclass's own values stay.
    void resetSteps();

    int m_servedRequestType = -1; // serves no request type until a subclass sets it
    bool m_runsDuringRequests = false;
    HandlerStep m_loadStep;
    HandlerStep m_continuousStep;
    HandlerStep m_requestStep;
    c_Instrument* m_instrument; // not owned
};

#endif
