#ifndef TEV_INSTRUMENTS_MRX_COMMS_CHMRX_H
#define TEV_INSTRUMENTS_MRX_COMMS_CHMRX_H

#include "Communications/instrumenthandler.h"

#include <functional>
#include <memory>

class mrxconfiguration;

// The heat-field sensor's requests (request type 3).
enum MrxRequest_t {
    MRX_REQUEST_START_MEASUREMENT = 0,   // "ZA"
    MRX_REQUEST_WRITE_CONFIGURATION = 1  // "CB", "CA", "AX"
};

// The heat-field sensor's command handler: the load ("CA", "CD", "SZ") when
// the connection opens; the live pass ("RB" for every pair of points, "RE",
// "SZ", "ZC", and "ZA" when the data tab asked for a measurement); and the
// requests above. Each machine prepares one command per call and waits for
// its outcome. A command answered by another reply did not do what it
// asked: the write fails there (its read-back and "AX" are not sent), the
// load starts over, and the live pass ends.
class chMRX : public InstrumentHandler
{
    Q_OBJECT
public:
    explicit chMRX(c_Instrument* instrument);
    ~chMRX() override;

    int loadConfiguration(int replyStatus, QByteArray* code, QByteArray* payload, QByteArray* address,
                          QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs, int* acceptWrongReply,
                          int* retries) override;
    int runContinuous(int replyStatus, QByteArray* code, QByteArray* payload, QByteArray* address,
                      QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs, int* acceptWrongReply,
                      int* retries) override;
    int handleRequest(int replyStatus, int request, QByteArray* code, QByteArray* payload, QByteArray* address,
                      QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs, int* acceptWrongReply,
                      int* retries) override;
    void reset() override;

signals:
    void NewMessage(QString Message);

private:
    enum Machine_t { LOAD, CONTINUOUS, REQUEST };
    using Builder = void (*)(QByteArray*, QByteArray*, QByteArray*);

    int runMachine(HandlerStep& step, Machine_t machine, int replyStatus, const StepOutputs& out,
                   const std::function<int()>& advance);
    int loadStep(const StepOutputs& out);
    int continuousStep(const StepOutputs& out);
    int requestStep(int request, const StepOutputs& out);
    int firstRequestState(int request) const;
    // Called again after a command: moves on when its reply arrived, else
    // ends the machine as the outcome demands.
    int afterReply(HandlerStep& step, Machine_t machine, int replyStatus);
    // Prepares a command under the data lock and waits for its reply, then
    // goes on with the state `next`.
    int send(HandlerStep& step, const StepOutputs& out, Builder build, int next);
    int sendBuilt(HandlerStep& step, const StepOutputs& out, const std::function<void()>& build, int next);
    bool takeStartMeasurementFlag();
    int pairCount() const;

    mrxconfiguration* readBack() const;
    mrxconfiguration* edited() const;

    std::unique_ptr<mrxconfiguration> m_blankReadBack;
    std::unique_ptr<mrxconfiguration> m_blankEdited;
    quint8 m_pairIndex = 0;
};

// Enters the sensor's reply parsers and its handler for device type 9; once
// is enough, more does no harm.
void registerMrxHandlers();

#endif
