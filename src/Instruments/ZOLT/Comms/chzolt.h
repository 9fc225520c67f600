#ifndef TEV_INSTRUMENTS_ZOLT_COMMS_CHZOLT_H
#define TEV_INSTRUMENTS_ZOLT_COMMS_CHZOLT_H

#include "Instruments/GWN/Comms/loggerfamilyhandler.h"

class ZOLTConfiguration;

// The gauge's own requests, after the shared ones (LoggerRequest_t).
enum ZoltRequest_t {
    ZOLT_REQUEST_WRITE_MODEL = 6,
    ZOLT_REQUEST_WRITE_SD_LOGGING = 7,
    ZOLT_REQUEST_CLEAR_CALIBRATION = 8,
    ZOLT_REQUEST_WRITE_CALIBRATION = 9,
    ZOLT_REQUEST_ZERO = 10
};

// The command handler of the ZOLT stem-diameter gauge (device type 5): the
// load of its configuration and measurement model, its ten live values while
// it measures, and its requests (request type 3). Its conversion objects
// are read only by an upload (request 4).
class chZOLT : public LoggerFamilyHandler
{
    Q_OBJECT
public:
    static constexpr int LOAD_LAST_STATE = 22;

    explicit chZOLT(c_Instrument* instrument);

    bool changesSettings(int request) const override;

protected:
    Steps loadSteps() override;
    Steps continuousSteps() override;
    Steps familyRequestSteps(int request) override;
    Step modeWrite() override;
    Step channelCountWrite() override;

private:
    Step progress(int state, const QString& message = QString());
    Step nameChannels();
    Steps modelReads() const;
    Steps modelWriteSteps();
    Steps calibrationSteps(bool clear);
    ZOLTConfiguration* gaugeReadBack() const;
    ZOLTConfiguration* gaugeEdited() const;
};

// Enters the gauge's reply parsers and its handler for device type 5; once
// is enough, more does no harm.
void registerZoltHandlers();

#endif
