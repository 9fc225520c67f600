#ifndef TEV_INSTRUMENTS_TZP_COMMS_CHTZP_H
#define TEV_INSTRUMENTS_TZP_COMMS_CHTZP_H

#include "Communications/sequencedhandler.h"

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
// 3. A wrong reply is logged in the psychrometer's log.
class chTZP : public SequencedHandler
{
    Q_OBJECT
public:
    static constexpr int HEAD_SERIAL_TIMEOUT_MS = 3000;
    static constexpr int FILE_WRITE_TIMEOUT_MS = 10000;

    explicit chTZP(c_Instrument* instrument);
    ~chTZP() override;

    // Its configuration writes: each sends several settings.
    bool changesSettings(int request) const override;

private:
    using RecordBuilder = void (*)(QByteArray*, QByteArray*, QByteArray*, const TZPConfiguration&);

    Steps loadSteps() override;
    Steps continuousSteps() override;
    Steps requestSteps(int request) override;
    Steps measurementWriteSteps(bool remote);
    Steps sdLoggingWriteSteps(bool remote);
    Steps diagnosticsWriteSteps(bool remote, bool correction);
    Steps coolingCurveSteps();
    Steps calibrationSteps();
    Steps historySteps();

    Step editedCommand(RecordBuilder build, int timeoutMs = DEFAULT_TIMEOUT_MS) const;
    Step delayedStartCommand() const;
    Step loadProgress(const QString& message, int stateNumber);
    Step logFileStatus(bool history);

    bool knowsTemperatureCorrection() const;
    TZPConfiguration* readBack() const;
    TZPConfiguration* edited() const;

    std::unique_ptr<TZPConfiguration> m_blankReadBack;
    std::unique_ptr<TZPConfiguration> m_blankEdited;
};

// Enters the psychrometer's reply parsers and its handler for device type 2;
// once is enough, more does no harm.
void registerTzpHandlers();

#endif
