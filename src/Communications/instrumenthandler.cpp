#include "Communications/instrumenthandler.h"

#include "Communications/commsmessage.h"
#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"

#include <QtGlobal>

InstrumentHandler::InstrumentHandler(c_Instrument* instrument) : QObject(nullptr), m_instrument(instrument)
{
}

double InstrumentHandler::loadProgress(int value, int first, int last)
{
    constexpr double floor = 20;
    constexpr double ceiling = 100;
    if (last == first)
        return value >= last ? ceiling : floor;
    const double progress = (double(value - first) / double(last - first)) * 100 * 0.8 + 20;
    return qBound(floor, progress, ceiling);
}

int InstrumentHandler::loadConfiguration(int, QByteArray*, QByteArray*, QByteArray*, QByteArray*, unsigned int*,
                                         int*, int*, int*)
{
    return STEP_NOT_HANDLED;
}

int InstrumentHandler::runContinuous(int, QByteArray*, QByteArray*, QByteArray*, QByteArray*, unsigned int*, int*,
                                     int*, int*)
{
    return STEP_NOT_HANDLED;
}

int InstrumentHandler::handleRequest(int, int, QByteArray*, QByteArray*, QByteArray*, QByteArray*, unsigned int*,
                                     int*, int*, int*)
{
    return STEP_NOT_HANDLED;
}

void InstrumentHandler::reset()
{
}

void InstrumentHandler::resetSteps()
{
    for (HandlerStep* step : {&m_loadStep, &m_continuousStep, &m_requestStep}) {
        step->current = 0;
        step->afterReply = 0;
    }
}

void InstrumentHandler::addressApplicationProcessor(const StepOutputs& out) const
{
    *out.packetType = PACKET_TYPE_APP;
    const DeviceConnection* connection = m_instrument->connection;
    const bool direct = !connection || connection->connectionKind == CONNECTION_DIRECT_USB;
    const QByteArray& address = direct ? m_instrument->information.appAddress : connection->address;
    *out.address = address.leftJustified(4, '\0', true);
}
