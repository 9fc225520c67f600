#ifndef TEV_INSTRUMENTS_MRX_COMMS_CHMRX_H
#define TEV_INSTRUMENTS_MRX_COMMS_CHMRX_H

#include "Communications/sequencedhandler.h"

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
// requests above. A command answered by another reply did not do what it
// asked: the write fails there (its read-back and "AX" are not sent), the
// load starts over, and the live pass ends.
class chMRX : public SequencedHandler
{
    Q_OBJECT
public:
    explicit chMRX(c_Instrument* instrument);
    ~chMRX() override;

    // Its configuration write: the settings, then "AX" that keeps them.
    bool changesSettings(int request) const override;

signals:
    void NewMessage(QString Message);

private:
    Steps loadSteps() override;
    Steps continuousSteps() override;
    Steps requestSteps(int request) override;

    Step pairCommand(int pairIndex) const;
    Step loadProgress(const QString& message, double percent);
    Step measurementIfAsked();

    mrxconfiguration* readBack() const;
    mrxconfiguration* edited() const;

    std::unique_ptr<mrxconfiguration> m_blankReadBack;
    std::unique_ptr<mrxconfiguration> m_blankEdited;
};

// Enters the sensor's reply parsers and its handler for device type 9; once
// is enough, more does no harm.
void registerMrxHandlers();

#endif
