#ifndef TEV_INSTRUMENTS_TZP_COMMS_CHTZP_H
#define TEV_INSTRUMENTS_TZP_COMMS_CHTZP_H

#include "Communications/instrumenthandler.h"

#include <QVector>

#include <functional>
#include <memory>

class TZPConfiguration;

// The psychrometer's requests (request type 3).
enum TzpRequest_t {
    TZP_REQUEST_START_MEASUREMENT = 0,
    TZP_REQUEST_READ_RESULTS = 1,
    TZP_REQUEST_WRITE_MEASUREMENT = 2,
    TZP_REQUEST_WRITE_HEAD_SERIAL = 3,
    TZP_REQUEST_WRITE_DIAGNOSTICS = 4,
    TZP_REQUEST_WRITE_SD_LOGGING = 5,
    TZP_REQUEST_WRITE_ALL = 6,
    TZP_REQUEST_READ_COOLING_CURVE = 7,
    TZP_REQUEST_PELTIER_TEST = 8,
    TZP_REQUEST_REVERSE_PELTIER_TEST = 9,
    TZP_REQUEST_CHAMBER_HEAT_TEST = 10,
    TZP_REQUEST_WRITE_CALIBRATION = 11,
    TZP_REQUEST_LIVE_MODE = 12,
    TZP_REQUEST_MANUAL_MODE = 13,
    TZP_REQUEST_RUN_DIAGNOSTIC = 14
};

// The psychrometer's command handler: the load sequence when the connection
// opens, the live values between requests, and the requests of request type
// 3. Each sequence is a list of steps made when it starts (the firmware and
// the kind of connection decide which commands it holds) and sent one step
// per call. A sequence ends finished only when every command it sent was
// answered by its own reply: a reply of another kind fails a request and
// starts the load over, so a write that stopped half-way is never reported
// done.
class chTZP : public InstrumentHandler
{
    Q_OBJECT
public:
    static constexpr int HEAD_SERIAL_TIMEOUT_MS = 3000;
    static constexpr int FILE_WRITE_TIMEOUT_MS = 10000;

    explicit chTZP(c_Instrument* instrument);
    ~chTZP() override;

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

private:
    // One step: either a command to send (built under the data lock) or
    // work done between two commands, which may add steps or end the
    // sequence (false: finished).
    struct Step
    {
        std::function<void(const StepOutputs&)> send;
        int timeoutMs = DEFAULT_TIMEOUT_MS;
        std::function<bool()> run;
    };
    struct Sequence
    {
        QVector<Step> steps;
        int next = 0;
        bool started = false;
        bool awaitingReply = false;
    };
    enum SequenceKind_t { LOAD, CONTINUOUS, REQUEST };
    using Builder = void (*)(QByteArray*, QByteArray*, QByteArray*);
    using RecordBuilder = void (*)(QByteArray*, QByteArray*, QByteArray*, const TZPConfiguration&);

    int runSequence(Sequence& sequence, SequenceKind_t kind, int replyStatus, const StepOutputs& out,
                    const std::function<QVector<Step>()>& makeSteps);
    int endOnReply(Sequence& sequence, SequenceKind_t kind, int replyStatus);
    void setTransport(const StepOutputs& out, int timeoutMs);

    QVector<Step> loadSteps();
    QVector<Step> continuousSteps();
    QVector<Step> requestSteps(int request);
    QVector<Step> measurementWriteSteps(bool remote);
    QVector<Step> sdLoggingWriteSteps(bool remote);
    QVector<Step> diagnosticsWriteSteps(bool remote, bool correction);
    QVector<Step> coolingCurveSteps();
    QVector<Step> calibrationSteps();
    QVector<Step> historySteps();

    Step command(Builder build, int timeoutMs = DEFAULT_TIMEOUT_MS) const;
    Step editedCommand(RecordBuilder build, int timeoutMs = DEFAULT_TIMEOUT_MS) const;
    Step delayedStartCommand() const;
    Step progress(int request, double percent);
    Step loadProgress(const QString& message, int stateNumber);
    Step logFileStatus(bool history);

    bool isRemote() const;
    bool knowsTemperatureCorrection() const;
    TZPConfiguration* readBack() const;
    TZPConfiguration* edited() const;

    std::unique_ptr<TZPConfiguration> m_blankReadBack;
    std::unique_ptr<TZPConfiguration> m_blankEdited;
    Sequence m_load;
    Sequence m_continuous;
    Sequence m_request;
};

// Enters the psychrometer's reply parsers and its handler for device type 2;
// once is enough, more does no harm.
void registerTzpHandlers();

#endif
