#include "Instruments/MRX/Comms/chmrx.h"

#include "Communications/familyhandlerregistry.h"
#include "Communications/instrument.h"
#include "Communications/instrumentcommands.h"
#include "Communications/requestobject.h"
#include "Communications/tevcommon.h"
#include "Instruments/MRX/Comms/mrxcommands.h"
#include "Instruments/MRX/Comms/mrxconfiguration.h"

#include <QMutexLocker>

chMRX::chMRX(c_Instrument* instrument)
    : SequencedHandler(instrument)
    , m_blankReadBack(std::make_unique<mrxconfiguration>(nullptr))
    , m_blankEdited(std::make_unique<mrxconfiguration>(nullptr))
{
    m_servedRequestType = REQUEST_TYPE_FAMILY;
    registerMrxReplyParsers();
}

chMRX::~chMRX() = default;

// --- the sequences ---

chMRX::Steps chMRX::loadSteps()
{
    return {loadProgress("Loading Configuration", 20.0), command(mInstrument_BuildCACommand),
            loadProgress(QString(), 25.0),               command(mInstrument_BuildCDCommand),
            loadProgress(QString(), 30.0),               command(mInstrument_BuildSZCommand),
            loadProgress(QString(), 100.0)};
}

// Every pair of the points the sensor reported (its last "ca" reply); the
// first pair is always read, so a probe that reports fewer than two points
// still has it asked for.
chMRX::Steps chMRX::continuousSteps()
{
    int pairs = 0;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        pairs = qMax(1, readBack()->measurementPointCount / 2);
    }
    Steps steps;
    for (int pair = 0; pair < pairs; ++pair)
        steps << pairCommand(pair);
    return steps << command(mMRX_BuildRECommand) << command(mInstrument_BuildSZCommand) << measurementIfAsked()
                 << command(mInstrument_BuildZCCommand);
}

bool chMRX::changesSettings(int request) const
{
    return request == MRX_REQUEST_WRITE_CONFIGURATION;
}

chMRX::Steps chMRX::requestSteps(int request)
{
    switch (request) {
    case MRX_REQUEST_START_MEASUREMENT: return {command(mInstrument_BuildZACommand)};
    case MRX_REQUEST_WRITE_CONFIGURATION: {
        const Step write = command([this](const StepOutputs& out) {
            mMRX_BuildCBCommand(out.code, out.payload, out.expectedReply, *edited());
        });
        return {write, command(mInstrument_BuildCACommand), command(mTevCommon_BuildAXCommand)};
    }
    default: return {};
    }
}

// --- steps ---

chMRX::Step chMRX::pairCommand(int pairIndex) const
{
    return command([pairIndex](const StepOutputs& out) {
        mMRX_BuildRBCommand(out.code, out.payload, out.expectedReply, pairIndex);
    });
}

chMRX::Step chMRX::loadProgress(const QString& message, double percent)
{
    return work([this, message, percent] {
        emit sig_LoadConfigurationProgressChanged(message, percent);
        return true;
    });
}

// The data tab's live mode asks for a measurement through the read-back
// record's flag; the pass takes it, and ends with "ZA" after "ZC".
chMRX::Step chMRX::measurementIfAsked()
{
    return work([this] {
        bool asked = false;
        {
            QMutexLocker locker(m_instrument->dataMutex());
            mrxconfiguration* record = readBack();
            asked = record->startMeasurementFlag == 1;
            record->startMeasurementFlag = 0;
        }
        if (asked)
            appendToRunning({command(mInstrument_BuildZACommand)});
        return true;
    });
}

// The family's window makes both records before the worker starts; a
// handler that finds none works on blank records of its own, which the
// reply parsers never fill.
mrxconfiguration* chMRX::readBack() const
{
    auto* record = m_instrument->configurationAs<mrxconfiguration>();
    return record ? record : m_blankReadBack.get();
}

mrxconfiguration* chMRX::edited() const
{
    auto* record = m_instrument->editedConfigurationAs<mrxconfiguration>();
    return record ? record : m_blankEdited.get();
}

void registerMrxHandlers()
{
    registerMrxReplyParsers();
    FamilyHandlerEntry entry;
    entry.create = [](c_Instrument* instrument) -> InstrumentHandler* { return new chMRX(instrument); };
    registerFamilyHandler(DEVICE_TYPE_MRX, entry);
}
