#ifndef TEV_TESTS_SIM_SIMFAMILYPART_H
#define TEV_TESTS_SIM_SIMFAMILYPART_H

#include "simframe.h"

#include <QByteArray>

namespace tevsim {

// The commands of one instrument family, answered from a record of its own.
// A SimInstrument given a part asks it first about every request; the part
// keeps its record behind a lock of its own, since tests script it from
// their thread while the device answers from its own.
class SimFamilyPart
{
public:
    virtual ~SimFamilyPart() = default;
    // The reply code and payload to the request; false for a command the
    // family does not answer (the instrument's common set then does).
    virtual bool answer(const SimFrame& request, QByteArray& replyCode, QByteArray& payload) = 0;
};

} // namespace tevsim

#endif
