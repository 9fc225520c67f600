#ifndef TEV_HUB_COMMS_CHHUBCHANNEL_H
#define TEV_HUB_COMMS_CHHUBCHANNEL_H

#include "Instruments/SDI12Logger/Comms/chsdi12.h"

class HubConfiguration;

// Requests of a hub's SDI-12 side (request type 4) that differ from the
// SDI-12 logger's: the interval request writes the power settings and the
// measurement interval with its warm-up time.
enum HubSdi12Request_t { HUB_SDI12_REQUEST_WRITE_POWER_AND_INTERVAL = 6 };

// Firmware from which a hub's load reads the channel alarms ("DG").
constexpr int HUB_SDI12_ALARMS_IN_LOAD_FIRMWARE = 124;

// The command handler of a hub's SDI-12 expansion module (request type 4):
// the SDI-12 logger's command set sent to the hub, on the SDI-12 records
// inside the hub's two configurations. Its load reads the interval in the
// hub's form, the power settings, the channels up to the first unconfigured
// one (keeping the working list while a channel write waits for the load),
// the conversion objects and leaves the configuration mode; its live
// pass and its bus operation are the logger's. A channel write is not
// bracketed by "ZE"; the power and conversion write is, and always closes
// what it opened. The interval request sends "DT" and the hub's "CO", then
// reads both back.
class chHubChannel : public chSDI12
{
    Q_OBJECT
public:
    chHubChannel(c_Instrument* hub, SDI12LoggerConfiguration* readBack, SDI12LoggerConfiguration* edited);

    // The SDI-12 record of a hub's read-back or edited configuration; null
    // when the instrument has no hub record. The caller holds the data lock.
    static SDI12LoggerConfiguration* readBackRecord(c_Instrument* hub);
    static SDI12LoggerConfiguration* editedRecord(c_Instrument* hub);

protected:
    Steps loadSteps() override;
    Steps requestSteps(int request) override;
    SDI12LoggerConfiguration* readBack() const override;
    SDI12LoggerConfiguration* edited() const override;

private:
    Step workingListKeptForAWaitingWrite();
    Steps channelWriteSteps();
    Steps powerAndIntervalWriteSteps();

    SDI12LoggerConfiguration* m_readBack;
    SDI12LoggerConfiguration* m_edited;
};

// Enters the SDI-12 reply parsers for a hub (device type 13, the hub's
// forms), filling the SDI-12 record of its read-back configuration.
void registerHubSdi12ReplyParsers();

#endif
