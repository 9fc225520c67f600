#include "HUB/Comms/chhubchannel.h"

#include "Communications/instrument.h"
#include "Communications/instrumentcommands.h"
#include "Communications/requestobject.h"
#include "HUB/Comms/hubconfiguration.h"
#include "Instruments/SDI12Logger/Comms/sdi12commands.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerconfiguration.h"
#include "Instruments/YRL/Comms/yrlcommands.h"


namespace {

constexpr int OPEN_CHANNEL_WRITE_TIMEOUT_MS = 1500;
constexpr int CONVERSIONS_DONE_TIMEOUT_MS = 2000;
// The load's share of the progress as the common load counts it: the
// channel reads start at step 3 of 19.
constexpr int LOAD_CHANNELS_STEP = 3;
constexpr int LOAD_LAST_STEP = 19;

} // namespace

chHubChannel::chHubChannel(c_Instrument* hub, SDI12LoggerConfiguration* readBack, SDI12LoggerConfiguration* edited)
    : chSDI12(hub), m_readBack(readBack), m_edited(edited)
{
    m_servedRequestType = REQUEST_TYPE_HUB_SDI12;
}

SDI12LoggerConfiguration* chHubChannel::readBackRecord(c_Instrument* hub)
{
    const auto* record = hub->configurationAs<HubConfiguration>();
    return record ? record->sdi12Configuration() : nullptr;
}

SDI12LoggerConfiguration* chHubChannel::editedRecord(c_Instrument* hub)
{
    const auto* record = hub->editedConfigurationAs<HubConfiguration>();
    return record ? record->sdi12Configuration() : nullptr;
}

SDI12LoggerConfiguration* chHubChannel::readBack() const
{
    return m_readBack ? m_readBack : chSDI12::readBack();
}

SDI12LoggerConfiguration* chHubChannel::edited() const
{
    return m_edited ? m_edited : chSDI12::edited();
}

chHubChannel::Steps chHubChannel::loadSteps()
{
    const bool alarms = applicationFirmware() >= HUB_SDI12_ALARMS_IN_LOAD_FIRMWARE;
    Steps steps;
    steps << loadProgressValue(20, QStringLiteral("Loading Configuration"));
    steps << command(mInstrument_BuildCECommand) << command(mSDI12_BuildDSCommand);
    steps << loadProgressValue(40)
          << loadProgressValue(InstrumentHandler::loadProgress(LOAD_CHANNELS_STEP, 1, LOAD_LAST_STEP));
    steps << workingListKeptForAWaitingWrite() << channelReads(0, alarms, LOAD_PROGRESS);
    steps << loadProgressValue(80) << conversionHeaderReads(true) << conversionRowReads(true);
    steps << command([](const StepOutputs& out) { mYRL_BuildUACommand(out.code, out.payload, out.expectedReply, 0); });
    return steps << loadProgressValue(InstrumentHandler::loadProgress(LOAD_LAST_STEP, 1, LOAD_LAST_STEP));
}

// A channel write queued while the hub was silent waits for this load and
// then sends the working list: it stays as the user left it, and the page
// takes the channels read once the write has ended.
chHubChannel::Step chHubChannel::workingListKeptForAWaitingWrite()
{
    return work([this] {
        const bool writeWaits = m_instrument->hasQueuedRequest(REQUEST_TYPE_HUB_SDI12, SDI12_REQUEST_WRITE_CHANNELS);
        insertNext({channelListsReset(writeWaits)});
        return true;
    });
}

chHubChannel::Steps chHubChannel::requestSteps(int request)
{
    switch (request) {
    case SDI12_REQUEST_WRITE_CHANNELS: return channelWriteSteps();
    case HUB_SDI12_REQUEST_WRITE_POWER_AND_INTERVAL: return powerAndIntervalWriteSteps();
    default: return chSDI12::requestSteps(request);
    }
}

// The working list up to its first unconfigured channel, the conversion
// objects the page changed, then the channels read back.
chHubChannel::Steps chHubChannel::channelWriteSteps()
{
    Steps steps;
    steps << requestProgress(0) << requestProgress(5);
    steps << command(mSDI12_BuildDOCommand, OPEN_CHANNEL_WRITE_TIMEOUT_MS);
    steps << channelWrites(0) << command(mYRL_BuildDPCommand) << conversionUpload();
    steps << command(mSDI12_BuildCXCommand, CONVERSIONS_DONE_TIMEOUT_MS);
    return steps << channelReads(0, true, REQUEST_PROGRESS);
}

// The interval and the power settings are read back as the load reads
// them: the page shows the read-back record after the write, and the next
// write starts from what it shows.
chHubChannel::Steps chHubChannel::powerAndIntervalWriteSteps()
{
    Steps steps;
    steps << command([this](const StepOutputs& o) { mSDI12_BuildDTCommand(o.code, o.payload, o.expectedReply, *edited()); });
    steps << command([this](const StepOutputs& o) {
        mSDI12_BuildCOHubCommand(o.code, o.payload, o.expectedReply, edited()->measurementInterval,
                                 edited()->secondIntervalValue);
    });
    return steps << command(mInstrument_BuildCECommand) << command(mSDI12_BuildDSCommand);
}

void registerHubSdi12ReplyParsers()
{
    registerSdi12ReplyParsers(DEVICE_TYPE_HUB, SDI12_FORM_HUB,
                              [](c_Instrument* hub) { return chHubChannel::readBackRecord(hub); });
}
