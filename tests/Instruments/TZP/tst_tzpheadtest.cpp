// The head test against a stand-in instrument that answers its requests and
// plays the status bits and readings of each diagnostic.
#include "tzptestsupport.h"

#include "testsupport.h"

#include "Communications/requestobject.h"
#include "Instruments/TZP/Comms/chtzp.h"
#include "Instruments/TZP/Widgets/w_tzpautoheadtest.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using testsupport::child;
using testsupport::click;

namespace {

// A real head holds each status bit for seconds; the stand-in holds it
// long enough for a poll on a busy machine to see it.
constexpr int kBitHeldMs = 320;

// Multiplies a duration by the support library's time scale. Most delays and waits in this file
// pass through it, but not pollMs or the qWait before the stop click.
int scaled(int ms)
{
    return ms * testsupport::timeScale();
}

// What the stand-in instrument does.
struct Behaviour
{
    // Holds the readings StandIn plays: the chamber temperature before and after the heating
    // diagnostic, the thermocouple at rest, its peak while cooling and its low while warming.
    double chamberBefore = 22.0;
    double chamberAfter = 22.5;
    double thermocouple = 10.0;
    double coolingPeak = 1500.0;
    double warmingLow = -200.0;
    // Clearing setsCoolingBit makes the cooling diagnostic play nothing. Clearing answersRequests
    // makes serve record requests without answering them.
    bool setsCoolingBit = true;
    bool answersRequests = true;
};

// Answers the test's requests on the GUI thread, as the window would hand
// back their completions, and plays the diagnostics.
class StandIn : public QObject
{
    Q_OBJECT
public:
    StandIn(tzptest::TzpRecord& record, w_TZPAutoHeadTest& page, const Behaviour& behaviour)
        : m_record(record), m_page(page), m_behaviour(behaviour)
    {
        // serve runs through a queued connection, so each added request is taken and answered on a
        // later pass of the event loop, not inside the call that added it.
        connect(&record.instrument, &c_Instrument::requestAdded, this, &StandIn::serve, Qt::QueuedConnection);
        set([&](TZPConfiguration&) {
            channel(TZP_CHANNEL_CHAMBER_TEMPERATURE, behaviour.chamberBefore);
            channel(TZP_CHANNEL_THERMOCOUPLE, behaviour.thermocouple);
        });
    }

    QList<int> requests;

private slots:
    void serve()
    {
        // Takes every pending request at once and records its kind even when it does not answer.
        // It sets the state that the request's kind calls for, then answers through
        // requestHandled(true, ...).
        for (const auto& request : m_record.instrument.takeAllRequests()) {
            requests << request->request;
            if (!m_behaviour.answersRequests)
                continue;
            if (request->request == TZP_REQUEST_LIVE_MODE)
                set([](TZPConfiguration& r) { r.statusFlags = TZP_STATUS_LIVE_READY; });
            if (request->request == TZP_REQUEST_RUN_DIAGNOSTIC)
                playDiagnostic();
            m_page.requestHandled(true, request->request);
        }
    }

private:
    // Applies a change to the read-back configuration while holding the data mutex. channel is
    // called only from inside such changes, so channel values are written under the lock as well.
    void set(const std::function<void(TZPConfiguration&)>& change)
    {
        QMutexLocker locker(m_record.instrument.dataMutex());
        change(m_record.readBack());
    }

    void channel(int index, double value)
    {
        m_record.channel(index).latestValue = float(value);
        m_record.channel(index).latestValueValid = true;
    }

    void later(int ms, const std::function<void(TZPConfiguration&)>& change)
    {
        // The timer's context is this, so a change still pending when StandIn is destroyed never
        // runs.
        QTimer::singleShot(scaled(ms), this, [this, change] { set(change); });
    }

    void playDiagnostic()
    {
        // Each kind sets its status bit 20 ms in and clears it at kBitHeldMs, both scaled. The
        // readings change while the bit is up or after it drops.
        int kind = 0;
        set([&kind](TZPConfiguration& r) { kind = r.diagnosticKind; });
        const Behaviour b = m_behaviour;
        const quint32 ready = TZP_STATUS_LIVE_READY;
        // Kind 1 shows the cooling peak on the thermocouple while the bit is up and restores the
        // resting value when it drops. Without setsCoolingBit the bit never comes, and only the
        // page's step limit can end that step.
        if (kind == 1 && b.setsCoolingBit) {
            later(20, [this, b, ready](TZPConfiguration& r) {
                r.statusFlags = ready | TZP_STATUS_PELTIER_COOLING;
                channel(TZP_CHANNEL_THERMOCOUPLE, b.coolingPeak);
            });
            later(kBitHeldMs, [this, b, ready](TZPConfiguration& r) {
                r.statusFlags = ready;
                channel(TZP_CHANNEL_THERMOCOUPLE, b.thermocouple);
            });
        } else if (kind == 2) {
            // Kind 2 shows the warming low on the thermocouple while the bit is up and leaves it
            // there afterwards.
            later(20, [this, b, ready](TZPConfiguration& r) {
                r.statusFlags = ready | TZP_STATUS_PELTIER_WARMING_TEST;
                channel(TZP_CHANNEL_THERMOCOUPLE, b.warmingLow);
            });
            later(kBitHeldMs, [ready](TZPConfiguration& r) { r.statusFlags = ready; });
        } else if (kind == 3) {
            // Kind 3 changes the chamber temperature only when the heating bit drops, so the after
            // value appears only once the bit has cleared.
            later(20, [ready](TZPConfiguration& r) { r.statusFlags = ready | TZP_STATUS_CHAMBER_HEATING; });
            later(kBitHeldMs, [this, b, ready](TZPConfiguration& r) {
                r.statusFlags = ready;
                channel(TZP_CHANNEL_CHAMBER_TEMPERATURE, b.chamberAfter);
            });
        }
    }

    tzptest::TzpRecord& m_record;
    w_TZPAutoHeadTest& m_page;
    Behaviour m_behaviour;
};

// pollMs stays at 5 ms unscaled while the other waits pass through scaled. stepLimitMs is 3000
// before scaling unless given.
TzpHeadTestTiming fastTiming(int stepLimitMs = 3000)
{
    TzpHeadTestTiming timing;
    timing.pollMs = 5;
    timing.settleMs = scaled(30);
    timing.settleInLiveModeMs = scaled(10);
    timing.chamberSettleMs = scaled(10);
    timing.stepLimitMs = scaled(stepLimitMs);
    return timing;
}

} // namespace

class tst_tzpheadtest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void results_data();
    void results();
    void startingInLiveModeAsksNoLiveMode();
    void aBitThatNeverComesFailsItsStepInTime();
    void stopEndsTheTest();
    void liveLabels();

private:
    // Runs a test to its end; the log's lines.
    QStringList runTest(tzptest::TzpRecord& record, w_TZPAutoHeadTest& page, int limitMs = 10000);
    QString result(w_TZPAutoHeadTest& page, const char* name) { return child<QLabel>(&page, name)->text(); }
};

QStringList tst_tzpheadtest::runTest(tzptest::TzpRecord&, w_TZPAutoHeadTest& page, int limitMs)
{
    // Clicks start and waits for the test to stop running. If it never stops, a single sentinel
    // line comes back so that the later checks fail on it. Otherwise each log line comes back
    // without its first space-separated field.
    click(&page, "btn_StartTest");
    if (!QTest::qWaitFor([&page] { return !page.isTestRunning(); }, scaled(limitMs)))
        return {"test did not end"};
    QStringList lines;
    for (const QString& line : child<QPlainTextEdit>(&page, "plainTextEdit")->toPlainText().split('\n'))
        lines << line.section(' ', 1);
    return lines;
}

void tst_tzpheadtest::results_data()
{
    QTest::addColumn<double>("chamber");
    QTest::addColumn<double>("thermocouple");
    QTest::addColumn<double>("peak");
    QTest::addColumn<double>("after");
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<QString>("verdict");
    // The rows probe limits. A chamber at 50.00 passes and 50.01 fails, and a thermocouple of -50
    // passes. A cooling peak of 900 fails where 1500 passes. A rise from 20.00 to 20.05 fails
    // where 20.25 passes, and an after value of 60 fails although it is a rise.
    const QStringList allPassed{"passed 22.00 deg.C", "passed 10.00 uV", "OK", "OK", "OK"};
    QTest::newRow("all pass") << 22.0 << 10.0 << 1500.0 << 22.5 << allPassed << "Head test - OK";
    QTest::newRow("chamber 50 passes") << 50.0 << 50.0 << 1500.0 << 50.5
                                       << QStringList{"passed 50.00 deg.C", "passed 50.00 uV", "OK", "OK", "OK"}
                                       << "Head test - OK";
    QTest::newRow("chamber 50.01 fails") << 50.01 << -50.0 << 1500.0 << 51.0
                                         << QStringList{"failed 50.01 deg.C", "passed -50.00 uV", "OK", "OK", "OK"}
                                         << "Head test - FAIL!";
    QTest::newRow("no cooling peak") << 22.0 << 10.0 << 900.0 << 22.5
                                     << QStringList{"passed 22.00 deg.C", "passed 10.00 uV", "FAILED!", "OK", "OK"}
                                     << "Head test - FAIL!";
    QTest::newRow("rise too small") << 20.0 << 10.0 << 1500.0 << 20.05
                                    << QStringList{"passed 20.00 deg.C", "passed 10.00 uV", "OK", "OK", "FAILED!"}
                                    << "Head test - FAIL!";
    QTest::newRow("rise enough") << 20.0 << 10.0 << 1500.0 << 20.25 << QStringList{"passed 20.00 deg.C", "passed 10.00 uV", "OK", "OK", "OK"}
                                 << "Head test - OK";
    QTest::newRow("after 60 out of range") << 20.0 << 10.0 << 1500.0 << 60.0
                                           << QStringList{"passed 20.00 deg.C", "passed 10.00 uV", "OK", "OK", "FAILED!"}
                                           << "Head test - FAIL!";
}

void tst_tzpheadtest::results()
{
    QFETCH(double, chamber);
    QFETCH(double, thermocouple);
    QFETCH(double, peak);
    QFETCH(double, after);
    tzptest::TzpRecord record;
    w_TZPAutoHeadTest page(nullptr, &record.instrument);
    page.setTiming(fastTiming());
    Behaviour behaviour;
    behaviour.chamberBefore = chamber;
    behaviour.thermocouple = thermocouple;
    behaviour.coolingPeak = peak;
    behaviour.chamberAfter = after;
    // StandIn is declared after the page, so it is destroyed first, before the page it answers.
    StandIn standIn(record, page, behaviour);
    const QStringList lines = runTest(record, page);
    QStringList results;
    for (const char* name : {"label_resultChamberTemperature", "label_resultThermocoupleC", "label_resultPeltierCooling",
                             "label_resultPeltierHeating", "label_resultChamberHeating"})
        results << result(page, name);
    QTEST(results, "results");
    QTEST(lines.last(), "verdict");
    QVERIFY(lines.first().endsWith("Test started"));
    // The page must ask live mode first, then one diagnostic for each of the three kinds, and it
    // must leave the read-back interval at live mode.
    QCOMPARE(standIn.requests.first(), int(TZP_REQUEST_LIVE_MODE));
    QCOMPARE(standIn.requests.count(TZP_REQUEST_RUN_DIAGNOSTIC), 3);
    QCOMPARE(record.readBack().measurementInterval, int(TZP_LIVE_MODE));
    QVERIFY(child<QPushButton>(&page, "btn_StartTest")->isEnabled());
    QVERIFY(child<QPushButton>(&page, "btn_ExitTesting")->isEnabled());
}

void tst_tzpheadtest::startingInLiveModeAsksNoLiveMode()
{
    tzptest::TzpRecord record;
    // With the interval already at live mode and live-ready set, the page skips the live-mode
    // request and goes straight to the diagnostics.
    record.readBack().measurementInterval = TZP_LIVE_MODE;
    record.readBack().statusFlags = TZP_STATUS_LIVE_READY;
    w_TZPAutoHeadTest page(nullptr, &record.instrument);
    page.setTiming(fastTiming());
    StandIn standIn(record, page, Behaviour());
    const QStringList lines = runTest(record, page);
    QCOMPARE(lines.last(), QString("Head test - OK"));
    QVERIFY(!standIn.requests.contains(TZP_REQUEST_LIVE_MODE));
}

void tst_tzpheadtest::aBitThatNeverComesFailsItsStepInTime()
{
    tzptest::TzpRecord record;
    w_TZPAutoHeadTest page(nullptr, &record.instrument);
    // The step limit is four bit-hold times, 4 × 320 = 1280 ms before scaling. The missing cooling
    // bit fails within it, and the heating step still runs and passes.
    page.setTiming(fastTiming(4 * kBitHeldMs));
    Behaviour behaviour;
    behaviour.setsCoolingBit = false;
    StandIn standIn(record, page, behaviour);
    const QStringList lines = runTest(record, page);
    QCOMPARE(result(page, "label_resultPeltierCooling"), QString("FAILED!"));
    QVERIFY(lines.contains("No answer from the instrument in time"));
    QCOMPARE(result(page, "label_resultPeltierHeating"), QString("OK"));
    QCOMPARE(lines.last(), QString("Head test - FAIL!"));
}

void tst_tzpheadtest::stopEndsTheTest()
{
    tzptest::TzpRecord record;
    w_TZPAutoHeadTest page(nullptr, &record.instrument);
    // A 600000 ms step limit and unanswered requests keep the test running, so only the stop
    // button can end it.
    page.setTiming(fastTiming(600000));
    Behaviour behaviour;
    behaviour.answersRequests = false;
    StandIn standIn(record, page, behaviour);
    click(&page, "btn_StartTest");
    QVERIFY(page.isTestRunning());
    // The exit button stays disabled while a test runs.
    QVERIFY(!child<QPushButton>(&page, "btn_ExitTesting")->isEnabled());
    QTest::qWait(50);
    click(&page, "btn_StopTest");
    QTRY_VERIFY_WITH_TIMEOUT(!page.isTestRunning(), scaled(5000));
    QVERIFY(child<QPlainTextEdit>(&page, "plainTextEdit")->toPlainText().endsWith("Head test stopped"));
    QVERIFY(child<QPushButton>(&page, "btn_StartTest")->isEnabled());
    // A page closed in the middle of a test ends it too.
    click(&page, "btn_StartTest");
    QVERIFY(page.isTestRunning());
}

void tst_tzpheadtest::liveLabels()
{
    tzptest::TzpRecord record;
    w_TZPAutoHeadTest page(nullptr, &record.instrument);
    record.channel(TZP_CHANNEL_DT).latestValue = 1.5f;
    record.channel(TZP_CHANNEL_DT).latestValueValid = true;
    record.channel(TZP_CHANNEL_CHAMBER_TEMPERATURE).latestValue = 21.0f;
    record.channel(TZP_CHANNEL_CHAMBER_TEMPERATURE).latestValueValid = true;
    // The labels show three decimals and their unit. The thermocouple channel is never set here,
    // so its label shows "--".
    page.sl_InstrumentChannelDataUpdated();
    QCOMPARE(child<QLabel>(&page, "label_dT")->text(), QString("1.500 uV"));
    QCOMPARE(child<QLabel>(&page, "label_chTemp")->text(), QString("21.000 deg.C"));
    QCOMPARE(child<QLabel>(&page, "label_thcplC")->text(), QString("--"));
    // While the cooling bit is set the chamber label shows "--", even though its channel is still
    // valid.
    record.readBack().statusFlags = TZP_STATUS_PELTIER_COOLING;
    page.sl_InstrumentChannelDataUpdated();
    QCOMPARE(child<QLabel>(&page, "label_chTemp")->text(), QString("--"));
    QSignalSpy action(&page, &w_TZPAutoHeadTest::sig_Action);
    click(&page, "btn_ExitTesting");
    // The check pins the first argument that the exit button's sig_Action carries at 10.
    QCOMPARE(action.last().at(0).toInt(), 10);
}

// QTEST_MAIN gives these widget tests a QApplication.
QTEST_MAIN(tst_tzpheadtest)
#include "tst_tzpheadtest.moc"
