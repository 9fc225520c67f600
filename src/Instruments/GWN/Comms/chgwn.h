#ifndef TEV_INSTRUMENTS_GWN_COMMS_CHGWN_H
#define TEV_INSTRUMENTS_GWN_COMMS_CHGWN_H

#include "Instruments/GWN/Comms/loggerfamilyhandler.h"

// The logger's own requests, after the shared ones (LoggerRequest_t).
enum GwnRequest_t {
    GWN_REQUEST_WRITE_SD_LOGGING = 6,
    // The measurement options once more (the same commands as request 2).
    GWN_REQUEST_WRITE_MEASUREMENT_AGAIN = 7
};

// The command handler of the GWN multi-channel logger (device type 4): the
// load of its configuration with its conversion tables and scripts, the
// live values while a measurement or continuous conversion runs, and its
// requests (request type 3).
class chGWN : public LoggerFamilyHandler
{
    Q_OBJECT
public:
    // The last state of the load, whose share of the progress is 100.
    static constexpr int LOAD_LAST_STATE = 18;

    explicit chGWN(c_Instrument* instrument);

    bool changesSettings(int request) const override;

protected:
    Steps loadSteps() override;
    Steps continuousSteps() override;
    Steps familyRequestSteps(int request) override;
    Step modeWrite() override;
    Step channelCountWrite() override;

private:
    Step progress(int state, const QString& message = QString());
    Steps liveChannelReads() const;
};

// Enters the logger's reply parsers and its handler for device type 4; once
// is enough, more does no harm.
void registerGwnHandlers();

#endif
