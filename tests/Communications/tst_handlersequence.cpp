// What a family handler's step operation answers for each outcome of its
// command sequence.
#include "Communications/handlersequence.h"
#include "Communications/instrument.h"

#include <QSignalSpy>
#include <QtTest>

Q_DECLARE_METATYPE(FamilySequence_t)
Q_DECLARE_METATYPE(HandlerSequence::Outcome_t)

class tst_handlersequence : public QObject
{
    Q_OBJECT

private slots:
    void familyStepResults_data();
    void familyStepResults();
};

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
    QTEST(int(instrument.communicationsLog()->messageCount()), "logged");
}

QTEST_GUILESS_MAIN(tst_handlersequence)
#include "tst_handlersequence.moc"
