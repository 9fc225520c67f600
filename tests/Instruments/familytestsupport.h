#ifndef TEV_TESTS_INSTRUMENTS_FAMILYTESTSUPPORT_H
#define TEV_TESTS_INSTRUMENTS_FAMILYTESTSUPPORT_H

// What the tests of every instrument family need around a handler's step
// machines and a page's queued requests: a family's simulated commands
// playing the instrument for a StepDriver, the hub worker's acceptance of
// another reply, and the requests a page queued.

#include "../Communications/simulatedreplies.h"

#include "Communications/instrument.h"
#include "Communications/requestobject.h"
#include "simfamilypart.h"

#include <QStringList>

namespace familytest {

using commstest::Exchange;
using commstest::StepDriver;

// Answers a prepared command the way the family's simulated commands do; a
// command in `wrongFor` draws a reply of another kind, and the common "AX"
// that the part leaves to the instrument is acknowledged as the instrument
// does. Any other command the part does not know draws no reply.
inline StepDriver::Responder answeredBy(tevsim::SimFamilyPart& part, QByteArray wrongFor = QByteArray())
{
    return [&part, wrongFor](const Exchange& e) {
        if (e.code == wrongFor)
            return commstest::reply("xx", "");
        tevsim::SimFrame frame;
        frame.code = e.code;
        frame.payload = e.payload;
        QByteArray code;
        QByteArray payload;
        if (part.answer(frame, code, payload))
            return commstest::reply(code, payload);
        return e.code == "AX" ? commstest::reply("aa", "") : commsMessage();
    };
}

// The same, with no reply at all to one command.
inline StepDriver::Responder silentFor(tevsim::SimFamilyPart& part, const QByteArray& code)
{
    const StepDriver::Responder answer = answeredBy(part);
    return [answer, code](const Exchange& e) { return e.code == code ? commsMessage() : answer(e); };
}

// The worker of a hub accepts another reply and says so (status 3).
inline StepDriver::StepCall acceptingWrong(StepDriver::StepCall call)
{
    return [call](int status, Exchange* e) {
        const int result = call(status, e);
        e->acceptWrongReply = 1;
        return result;
    };
}

// The command codes the driver sent, in order.
inline QStringList codes(const StepDriver& driver)
{
    QStringList list;
    for (const Exchange& e : driver.sent)
        list << QString::fromLatin1(e.code);
    return list;
}

// "CB CA AX" as a list.
inline QStringList split(const char* text)
{
    return QString(text).split(' ', Qt::SkipEmptyParts);
}

struct QueuedRequest
{
    int type;
    int request;
    int signal;
    bool flag;
};

// Takes every request a page queued, oldest first.
inline QList<QueuedRequest> takeRequests(c_Instrument& instrument)
{
    QList<QueuedRequest> list;
    for (const auto& r : instrument.takeAllRequests())
        list << QueuedRequest{r->requestType, r->request, r->signalNumber, r->continuousWhileServed};
    return list;
}

} // namespace familytest

#endif
