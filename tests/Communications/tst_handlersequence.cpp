// What a family handler's step operation answers for each outcome of its
// command sequence.
#include "Communications/handlersequence.h"
#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"

#include <QSignalSpy>
#include <QtTest>

// QTest data columns need these types registered as metatypes.
Q_DECLARE_METATYPE(FamilySequence_t)
Q_DECLARE_METATYPE(HandlerSequence::Outcome_t)

class tst_handlersequence : public QObject
{
    Q_OBJECT

private slots:
    void familyStepResults_data();
    void familyStepResults();
    void wrongReplyGoesToTheGivenLog();
    void remoteDestination_data();
    void remoteDestination();
    void stepsAddedByWork();
};

namespace {
// Holds one of each value a step may set, plus a StepOutputs pointing at them, so a test reads
// what advance wrote straight from the members. The pointers refer to this object, so an Outputs
// must not be copied or moved.
struct Outputs
{
    QByteArray code, payload, address, expectedReply;
    unsigned int packetType = 0;
    int timeoutMs = 0, acceptWrongReply = 0, retries = 0;
    StepOutputs out{&code, &payload, &address, &expectedReply, &packetType, &timeoutMs, &acceptWrongReply, &retries};
};

// The step only sets the code, so the code shows which step prepared each packet.
HandlerSequence::Step sending(const QByteArray& code)
{
    HandlerSequence::Step step;
    step.send = [code](const StepOutputs& out) { *out.code = code; };
    return step;
}
} // namespace

void tst_handlersequence::familyStepResults_data()
{
    QTest::addColumn<FamilySequence_t>("sequence");
    QTest::addColumn<HandlerSequence::Outcome_t>("outcome");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("passesEnded");
    QTest::addColumn<int>("logged");
    const struct
    {
        const char* name;
        FamilySequence_t sequence;
    } sequences[] = {{"load", FAMILY_LOAD}, {"live", FAMILY_CONTINUOUS}, {"request", FAMILY_REQUEST}};
    // Outcomes other than WRONG_REPLY answer the same for every family, except that a finished
    // live pass also emits sig_RunContinuousComplete once.
    for (const auto& s : sequences) {
        const bool live = s.sequence == FAMILY_CONTINUOUS;
        QTest::addRow("%s prepared", s.name) << s.sequence << HandlerSequence::PREPARED << int(STEP_SEND) << 0 << 0;
        QTest::addRow("%s restarted", s.name) << s.sequence << HandlerSequence::RESTARTED << int(STEP_CALL_AGAIN) << 0
                                              << 0;
        QTest::addRow("%s finished", s.name) << s.sequence << HandlerSequence::FINISHED << int(STEP_FINISHED)
                                             << (live ? 1 : 0) << 0;
        QTest::addRow("%s no reply", s.name) << s.sequence << HandlerSequence::NO_REPLY << int(STEP_START_OVER) << 0
                                             << 0;
    }
    // WRONG_REPLY depends on the family: load starts over, live finishes the pass and ends it, and
    // request fails. All three write one log message.
    QTest::newRow("load wrong reply") << FAMILY_LOAD << HandlerSequence::WRONG_REPLY << int(STEP_START_OVER) << 0 << 1;
    QTest::newRow("live wrong reply") << FAMILY_CONTINUOUS << HandlerSequence::WRONG_REPLY << int(STEP_FINISHED) << 1
                                      << 1;
    QTest::newRow("request wrong reply") << FAMILY_REQUEST << HandlerSequence::WRONG_REPLY << int(STEP_FAILED) << 0
                                         << 1;
}

void tst_handlersequence::familyStepResults()
{
    QFETCH(FamilySequence_t, sequence);
    QFETCH(HandlerSequence::Outcome_t, outcome);
    c_Instrument instrument;
    InstrumentHandler handler(&instrument);
    QSignalSpy passEnded(&handler, &InstrumentHandler::sig_RunContinuousComplete);
    QTEST(familyStepResult(&handler, sequence, outcome), "result");
    QTEST(passEnded.count(), "passesEnded");
    // With no log argument, the wrong-reply message lands in the communications log.
    QTEST(int(instrument.communicationsLog()->messageCount()), "logged");
}

void tst_handlersequence::wrongReplyGoesToTheGivenLog()
{
    c_Instrument instrument;
    InstrumentHandler handler(&instrument);
    // When a log is given, the message goes there and not to the communications log.
    familyStepResult(&handler, FAMILY_REQUEST, HandlerSequence::WRONG_REPLY, instrument.psychrometerLog());
    QCOMPARE(int(instrument.psychrometerLog()->messageCount()), 1);
    QCOMPARE(int(instrument.communicationsLog()->messageCount()), 0);
}

void tst_handlersequence::remoteDestination_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("remoteDestination");
    QTest::addColumn<QByteArray>("address");
    const int toConnection = HandlerSequence::REMOTE_TO_CONNECTION;
    const int toInstrument = HandlerSequence::REMOTE_TO_INSTRUMENT;
    // Direct USB uses the app address and radio uses the connection address whatever the setting;
    // only a remote connection follows it, and with REMOTE_TO_INSTRUMENT it switches to the app
    // address.
    QTest::newRow("direct") << int(CONNECTION_DIRECT_USB) << toConnection << QByteArray("50607080");
    QTest::newRow("direct, to instrument") << int(CONNECTION_DIRECT_USB) << toInstrument << QByteArray("50607080");
    QTest::newRow("radio") << int(CONNECTION_RADIO_MODEM) << toConnection << QByteArray("a1a2a3a4");
    QTest::newRow("radio, to instrument") << int(CONNECTION_RADIO_MODEM) << toInstrument << QByteArray("a1a2a3a4");
    QTest::newRow("remote") << int(CONNECTION_REMOTE) << toConnection << QByteArray("a1a2a3a4");
    QTest::newRow("remote, to instrument") << int(CONNECTION_REMOTE) << toInstrument << QByteArray("50607080");
}

void tst_handlersequence::remoteDestination()
{
    QFETCH(int, kind);
    QFETCH(int, remoteDestination);
    c_Instrument instrument;
    DeviceConnection connection;
    connection.connectionKind = kind;
    connection.address = QByteArray::fromHex("a1a2a3a4");
    instrument.connection = &connection;
    instrument.information.appAddress = QByteArray::fromHex("50607080");
    HandlerSequence sequence{HandlerSequence::RemoteDestination_t(remoteDestination)};
    Outputs o;
    // On the first call with no reply, advance takes steps from the factory and prepares the first
    // send, filling in the address. Every row expects packet type 2.
    QCOMPARE(sequence.advance(REPLY_NONE, o.out, &instrument, [] { return HandlerSequence::Steps{sending("ZA")}; }),
             HandlerSequence::PREPARED);
    QTEST(o.address.toHex(), "address");
    QCOMPARE(o.packetType, 2u);
}

// insertNext puts steps right after the running work, append at the end.
void tst_handlersequence::stepsAddedByWork()
{
    c_Instrument instrument;
    HandlerSequence sequence;
    HandlerSequence::Step grow;
    // This step has run but no send. While running, it queues B1 and B2 next and D at the end, so
    // it never shows up in the sent list.
    grow.run = [&sequence] {
        sequence.insertNext({sending("B1"), sending("B2")});
        sequence.append({sending("D")});
        return true;
    };
    const auto steps = [&] { return HandlerSequence::Steps{sending("A"), grow, sending("C")}; };
    Outputs o;
    QStringList sent;
    HandlerSequence::Outcome_t outcome = sequence.advance(REPLY_NONE, o.out, &instrument, steps);
    // Each PREPARED leaves a code to record; REPLY_RECEIVED then moves on until the sequence
    // answers FINISHED.
    while (outcome == HandlerSequence::PREPARED) {
        sent << QString::fromLatin1(o.code);
        outcome = sequence.advance(REPLY_RECEIVED, o.out, &instrument, steps);
    }
    QCOMPARE(outcome, HandlerSequence::FINISHED);
    QCOMPARE(sent, QStringList({"A", "B1", "B2", "C", "D"}));
}

QTEST_GUILESS_MAIN(tst_handlersequence)
#include "tst_handlersequence.moc"
