#ifndef TEV_TESTS_HUB_HUBSIMLOOP_H
#define TEV_TESTS_HUB_HUBSIMLOOP_H

// Runs a hub handler's sequences against the simulated hub's message set in
// the test's own thread: each prepared command goes to the simulator, its
// reply through the reply dispatcher, and the handler is called again.

#include "hubtestsupport.h"

#include "simhub.h"
#include "Communications/instrumenthandler.h"

#include <functional>

namespace hubtest {

struct SequenceRun
{
    QList<QByteArray> codes;    // the commands sent, in order
    QList<QByteArray> payloads; // their payloads
    QList<unsigned int> packetTypes;
    QList<QByteArray> addresses;
    QList<int> timeouts; // -1: the worker's
    int result = -1;
};

// The simulated hub's answer to a frame: its own messages and push
// traffic, or its SDI-12 module's.
inline QList<tevsim::SimFrame> answer(tevsim::SimHubMessages& hub, const tevsim::SimFrame& frame,
                                      const QByteArray& address)
{
    if (tevsim::SimHubMessages::isHubCode(frame.code))
        return hub.respond(frame, address);
    QByteArray replyCode;
    QByteArray payload;
    if (hub.sdi12Answer(frame, replyCode, payload))
        return {tevsim::SimFrame::answering(frame, address, replyCode, payload)};
    return {};
}

// step(replyStatus, outputs) is one call of the sequence under test.
using SequenceStep = std::function<int(int, const StepOutputs&)>;

// Answers: the simulator's reply unless drop(code) says the command goes
// unanswered (the handler then hears REPLY_NONE).
inline SequenceRun runSequence(c_Instrument& instrument, tevsim::SimHubMessages& hub, const SequenceStep& step,
                               const std::function<bool(const QByteArray&)>& drop = nullptr, int limit = 5000)
{
    SequenceRun run;
    QByteArray code, payload, address, expected;
    unsigned int packetType = 0;
    int timeout = 0, accept = 0, retries = 0;
    const StepOutputs out{&code, &payload, &address, &expected, &packetType, &timeout, &accept, &retries};
    int status = REPLY_RECEIVED;
    for (int calls = 0; calls < limit; ++calls) {
        const int result = step(status, out);
        status = REPLY_RECEIVED;
        if (result == STEP_CALL_AGAIN || result == STEP_NOT_HANDLED)
            continue;
        if (result != STEP_SEND) {
            run.result = result;
            return run;
        }
        run.codes << code;
        run.payloads << payload;
        run.packetTypes << packetType;
        run.addresses << address;
        run.timeouts << timeout;
        if (drop && drop(code)) {
            status = REPLY_NONE;
            continue;
        }
        tevsim::SimFrame frame;
        frame.code = code;
        frame.payload = payload;
        frame.destination = address;
        const QList<tevsim::SimFrame> replies = answer(hub, frame, address);
        bool answered = false;
        for (const tevsim::SimFrame& reply : replies) {
            if (reply.code == expected) {
                feed(instrument, reply.code, reply.payload);
                answered = true;
            }
        }
        if (!answered) {
            // The identity commands belong to the radio modem part of the simulated hub.
            if (code == QByteArray::fromHex("F180"))
                feed(instrument, QByteArray::fromHex("F101"), "HUB00321");
            else if (code == QByteArray::fromHex("F183"))
                feed(instrument, QByteArray::fromHex("F104"),
                     QByteArray("R1-2-1\0\0" "03032023", 16) + instrument.information.appModelCode.toLatin1());
            else
                status = REPLY_NONE;
        }
    }
    return run;
}

inline QStringList hexCodes(const QList<QByteArray>& codes)
{
    QStringList list;
    for (const QByteArray& code : codes)
        list << QString::fromLatin1(code.toHex().toUpper());
    return list;
}

} // namespace hubtest

#endif
