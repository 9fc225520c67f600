#ifndef TEV_TESTS_SIMULATEDREPLIES_H
#define TEV_TESTS_SIMULATEDREPLIES_H

#include "Communications/commsmessage.h"
#include "Communications/instrument.h"
#include "Communications/instrumenthandler.h"
#include "Communications/processcommsmessage.h"
#include "commstestsupport.h"

#include <QByteArray>
#include <QMap>
#include <QVector>

#include <functional>

namespace commstest {

// One command a handler step prepared.
struct Exchange
{
    QByteArray code;
    QByteArray payload;
    QByteArray address;
    QByteArray expectedReply;
    unsigned packetType = 99;
    int timeoutMs = 12345;
    int acceptWrongReply = 1;
    int retries = 12345;
};

// Plays the communications worker towards one handler step without a port:
// each prepared command is answered by the simulated instrument, the reply is
// dispatched into the record, and the step is called again with the status.
class StepDriver
{
public:
    using StepCall = std::function<int(int replyStatus, Exchange* out)>;
    // Answers a command; an empty code means no reply.
    using Responder = std::function<commsMessage(const Exchange&)>;

    StepDriver(c_Instrument* instrument, Responder responder) : m_instrument(instrument), m_respond(responder) {}

    // Runs until the step returns something other than send or call again;
    // -100 when it never does within the bound.
    int run(const StepCall& step, int maxCalls = 200)
    {
        for (int call = 0; call < maxCalls; ++call) {
            Exchange exchange;
            const int result = step(status, &exchange);
            if (result == STEP_SEND) {
                sent << exchange;
                exchangeOnce(exchange);
                continue;
            }
            if (result != STEP_CALL_AGAIN && result != STEP_NOT_HANDLED)
                return result;
        }
        return -100;
    }

    void exchangeOnce(const Exchange& exchange)
    {
        const commsMessage answer = m_respond(exchange);
        if (answer.code.isEmpty()) {
            status = REPLY_NONE;
        } else if (answer.code == exchange.expectedReply) {
            ProcessCommsMessage(&answer, m_instrument);
            status = REPLY_RECEIVED;
        } else {
            status = exchange.acceptWrongReply ? REPLY_WRONG_ACCEPTED : REPLY_NONE;
        }
    }

    // The codes of the commands sent, as text.
    QStringList codes() const
    {
        QStringList list;
        for (const Exchange& e : sent)
            list << QString::fromLatin1(e.code);
        return list;
    }

    QStringList sentCodes() const
    {
        QStringList codes;
        for (const Exchange& e : sent)
            codes << (e.code.at(0) == '\xFF' || e.code.at(0) == '\xF1' ? QString(e.code.toHex().toUpper())
                                                                       : QString::fromLatin1(e.code))
                      + QString::number(e.packetType);
        return codes;
    }

    int status = REPLY_RECEIVED;
    QVector<Exchange> sent;

private:
    c_Instrument* m_instrument;
    Responder m_respond;
};

// Calls of the three step operations with the exchange's fields as outputs.
inline StepDriver::StepCall loadStep(InstrumentHandler* handler)
{
    return [handler](int status, Exchange* e) {
        return handler->loadConfiguration(status, &e->code, &e->payload, &e->address, &e->expectedReply,
                                          &e->packetType, &e->timeoutMs, &e->acceptWrongReply, &e->retries);
    };
}

inline StepDriver::StepCall continuousStep(InstrumentHandler* handler)
{
    return [handler](int status, Exchange* e) {
        return handler->runContinuous(status, &e->code, &e->payload, &e->address, &e->expectedReply,
                                      &e->packetType, &e->timeoutMs, &e->acceptWrongReply, &e->retries);
    };
}

inline StepDriver::StepCall requestStep(InstrumentHandler* handler, int request)
{
    return [handler, request](int status, Exchange* e) {
        return handler->handleRequest(status, request, &e->code, &e->payload, &e->address, &e->expectedReply,
                                      &e->packetType, &e->timeoutMs, &e->acceptWrongReply, &e->retries);
    };
}

} // namespace commstest

#endif
