/*
 * Gives InstrumentHandler its defaults: every step entry point returns STEP_NOT_HANDLED, nothing
 * is written or closed, and loadProgress maps the load position onto 20 to 100.
 */
#include "Communications/instrumenthandler.h"

#include <QtGlobal>

InstrumentHandler::InstrumentHandler(c_Instrument* instrument) : QObject(nullptr), m_instrument(instrument)
{
}

double InstrumentHandler::loadProgress(int value, int first, int last)
{
    constexpr double floor = 20;
    constexpr double ceiling = 100;
    // An empty range would divide by zero, so progress jumps from 20 to 100 once value reaches
    // last.
    if (last == first)
        return value >= last ? ceiling : floor;
    // The fraction covers 80 points above the floor: value 5 between 0 and 10 gives 0.5 * 80 + 20
    // = 60, and values outside the range clamp to 20 or 100.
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

bool InstrumentHandler::writesConfiguration(int) const
{
    return false;
}

bool InstrumentHandler::changesSettings(int request) const
{
    return writesConfiguration(request);
}

int InstrumentHandler::windUpRequest(const StepOutputs&)
{
    return STEP_FAILED;
}

void InstrumentHandler::resetSteps()
{
    for (HandlerStep* step : {&m_loadStep, &m_continuousStep, &m_requestStep}) {
        step->current = 0;
        step->afterReply = 0;
    }
}
