#ifndef TEV_INSTRUMENTS_YRL_COMMS_CHYRL_H
#define TEV_INSTRUMENTS_YRL_COMMS_CHYRL_H

#include "Instruments/SDI12Logger/Comms/chsdi12.h"

#include <memory>

class YRLConfiguration;

// The weather station's requests (request type 3).
enum YrlRequest_t {
    YRL_REQUEST_WRITE_CHANNELS = 0,   // channels, conversion objects, schedules
    YRL_REQUEST_WRITE_USER_OPTIONS = 1,
    YRL_REQUEST_WRITE_ADMINISTRATOR_SETTINGS = 2,
    YRL_REQUEST_START_MEASUREMENT = 3,
    YRL_REQUEST_CONFIGURATION_MODE = 4, // to the read-back record's requested state
    YRL_REQUEST_BUS_OPERATION = 5,      // the read-back record's bus inquiry
    YRL_REQUEST_WRITE_SDI12_OPTIONS = 6
};

// Firmware gates of the weather station's application processor.
constexpr int YRL_ALARMS_FIRMWARE = 124;        // channel alarms, alarm receiver and refresh time
constexpr int YRL_CONFIGURATION_MODE_FIRMWARE = 211;
constexpr int YRL_SDI12_OPTIONS_FIRMWARE = 241;

// The weather station's command handler (device type 8): the load after
// connecting, the live pass, and the requests above, one command per call.
// A command answered by another reply did not do what it asked: the request
// fails (what is left of it is not sent), the load starts over, the live
// pass ends. A bus operation that does not finish within the polling limits
// of the SDI-12 logger's handler fails.
class chYRL : public Sdi12FamilyHandler
{
    Q_OBJECT
public:
    explicit chYRL(c_Instrument* instrument);
    ~chYRL() override;

    bool writesConfiguration(int request) const override;

private:
    Steps loadSteps() override;
    Steps continuousSteps() override;
    Steps requestSteps(int request) override;

    Step progressStep(Progress_t progress, double percent, const QString& message = QString());
    Steps scheduleReads(Progress_t progress);
    Step channelCountForFirmware(int firmware);
    Step channelReads(int channel, bool withAlarms, Progress_t progress);
    Step availableChannelReads(Progress_t progress, double base);
    Steps settingReads(int firmware);
    Steps channelWriteSteps();
    Step channelWrites(int channel, bool withAlarms);
    Steps userOptionSteps();
    Steps administratorSteps();
    Steps sdi12OptionSteps();

    YRLConfiguration* readBack() const;
    YRLConfiguration* edited() const;
    const QList<ConversionObject*>& readBackConversionObjects() const override;
    ConversionObject* editedConversionObjectAt(int index) const override;

    std::unique_ptr<YRLConfiguration> m_blankReadBack;
    std::unique_ptr<YRLConfiguration> m_blankEdited;
};

// Enters the weather station's reply parsers and its handler for device
// type 8; once is enough, more does no harm.
void registerYrlHandlers();

#endif
