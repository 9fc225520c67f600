#ifndef TEV_TESTS_FAMILYSIMREPLIES_H
#define TEV_TESTS_FAMILYSIMREPLIES_H

// Answers for a StepDriver from the simulated commands of an instrument
// family (tests linking tevsim).

#include "simfamilypart.h"
#include "simulatedreplies.h"

namespace commstest {

// Answers a prepared command the way the simulated instrument would: from
// its family part, "AX" and "AF" acknowledged as the common set does. A command of
// the code wrongFor is answered "xx"; one of the code silentFor not at all.
inline StepDriver::Responder familyAnswer(tevsim::SimFamilyPart& part, const QByteArray& wrongFor = QByteArray(),
                                          const QByteArray& silentFor = QByteArray())
{
    return [&part, wrongFor, silentFor](const Exchange& e) {
        if (e.code == silentFor)
            return commsMessage();
        if (e.code == wrongFor)
            return reply("xx", "");
        if (e.code == "AX" || e.code == "AF")
            return reply("aa", "");
        QByteArray code;
        QByteArray payload;
        tevsim::SimFrame frame;
        frame.code = e.code;
        frame.payload = e.payload;
        if (!part.answer(frame, code, payload))
            return commsMessage();
        return reply(code, payload);
    };
}

// The worker of a hub accepts another reply and says so (status 3).
inline StepDriver::StepCall acceptingWrongReplies(StepDriver::StepCall call)
{
    return [call](int status, Exchange* e) {
        const int result = call(status, e);
        e->acceptWrongReply = 1;
        return result;
    };
}

} // namespace commstest

#endif
