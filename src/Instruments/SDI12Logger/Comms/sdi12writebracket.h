#ifndef TEV_INSTRUMENTS_SDI12LOGGER_COMMS_SDI12WRITEBRACKET_H
#define TEV_INSTRUMENTS_SDI12LOGGER_COMMS_SDI12WRITEBRACKET_H

#include "Communications/handlersequence.h"

#include <QString>

#include <functional>

class c_Instrument;

// A configuration write opened with "ZE 0" is closed with "ZE 1" whatever
// happens in between: a station left open keeps its measurements stopped.
// A failure after the opening, or the connection closing in the middle of
// the write, sends the closing command first; the failure is reported on the
// call after it, answered or not. Used by the handlers of the SDI-12 logger
// and the weather station (and the hub's SDI-12 side).
class Sdi12WriteBracket
{
public:
    void reset();
    // The builder of a handler's "ZE" step: building it marks the write open
    // ("ZE 0") or closed ("ZE 1").
    std::function<void(const StepOutputs&)> commandBuilder(quint8 flag);
    // True, with the failure to report, when the last call sent the closing
    // command in place of a failure.
    bool takeDeferredFailure(int* failure);
    // A failure (or start-over) while the write is open prepares the closing
    // "ZE 1" into the outputs and answers STEP_SEND; any other result is
    // answered unchanged.
    int closeOnFailure(int result, c_Instrument* instrument, const StepOutputs& out);
    // The connection closes in the middle of a request: an open write
    // prepares the closing "ZE 1" and answers STEP_SEND; otherwise (and on
    // the call after the closing command) STEP_FAILED ends the request.
    int windUp(c_Instrument* instrument, const StepOutputs& out);

private:
    int sendClose(int failure, c_Instrument* instrument, const StepOutputs& out, const QString& why);

    bool m_open = false;
    int m_deferredFailure = -1;
};

#endif
