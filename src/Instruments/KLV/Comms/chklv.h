#ifndef TEV_INSTRUMENTS_KLV_COMMS_CHKLV_H
#define TEV_INSTRUMENTS_KLV_COMMS_CHKLV_H

#include "Communications/sequencedhandler.h"

#include <memory>

class KLVConfiguration;

// The sap flow meter's requests (request type 3).
enum KlvRequest_t {
    KLV_REQUEST_START_MEASUREMENT = 0,
    KLV_REQUEST_READ_RESULTS = 1,
    KLV_REQUEST_WRITE_MEASUREMENT_OPTIONS = 2,
    KLV_REQUEST_WRITE_CORRECTION_FACTORS = 3,
    KLV_REQUEST_WRITE_SD_LOGGING = 4,
    KLV_REQUEST_WRITE_ALL = 5,
    KLV_REQUEST_THERMISTOR_TEST = 6,
    KLV_REQUEST_PULSE_TEST = 7,
    KLV_REQUEST_SD_CARD_TEST = 8
};

// The sap flow meter's command handler: the load when the connection opens,
// the live values and status between requests, and the requests of request
// type 3. On a direct or radio line every write is read back; an instrument
// behind a hub (remote) gets the writes alone. A request or a load ends
// finished only when every command it sent was answered by its own reply: a
// reply of another kind fails a request and starts the load over, so a write
// that stopped half-way is never reported done.
class chKLV : public SequencedHandler
{
    Q_OBJECT
public:
    explicit chKLV(c_Instrument* instrument);
    ~chKLV() override;

    // Its configuration writes: each sends several settings.
    bool changesSettings(int request) const override;

private:
    using RecordBuilder = void (*)(QByteArray*, QByteArray*, QByteArray*, const KLVConfiguration*);

    Steps loadSteps() override;
    Steps continuousSteps() override;
    Steps requestSteps(int request) override;
    Steps measurementOptionSteps(bool remote) const;
    Steps correctionFactorSteps(bool remote) const;
    Steps sdLoggingSteps(bool remote, bool rawTemperature) const;

    Step editedCommand(RecordBuilder build) const;
    Step suspendAndDelayCommand() const;
    Step loadProgress(const QString& message, int state);

    bool knowsRawTemperatureMode() const;
    KLVConfiguration* edited() const;

    std::unique_ptr<KLVConfiguration> m_blankEdited;
};

// Enters the sap flow meter's reply parsers and its handler for device type
// 3; once is enough, more does no harm.
void registerKlvHandlers();

#endif
