/*
 * Runs a check of a psychrometer head and reports it through signals. run() resets the per-run
 * results, switches the instrument to live mode and checks the chamber temperature and
 * thermocouple ranges. It then drives the Peltier cooling, Peltier warming and chamber heating
 * diagnostics in that order. Each diagnostic is started by writing its kind and duration into the
 * shared read-back configuration and queueing a request; the test then polls the status word and
 * channels under the instrument's data mutex. Request completions arrive through requestHandled()
 * into a mutex-guarded record that awaitRequest() polls, and every wait ends early once stop()
 * sets its flag and wakes the event.
 */
#include "Instruments/TZP/Widgets/tzpautotest.h"

#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Communications/requestobject.h"
#include "Helper/utility.h"
#include "Helper/wakeevent.h"
#include "Helper/workerthread.h"
#include "Instruments/TZP/Comms/chtzp.h"
#include "Instruments/TZP/Comms/tzpconfiguration.h"

#include <QElapsedTimer>
#include <QMutexLocker>

namespace {
// Step numbers the stepUpdate signal reports; the steps run in this order, the first two together.
enum Step_t { CHAMBER_TEMPERATURE = 0, THERMOCOUPLE = 1, PELTIER_COOLING = 2, PELTIER_WARMING = 3, CHAMBER_HEATING = 4 };
// Diagnostic kinds written to the read-back configuration before a diagnostic request is queued.
enum Diagnostic_t { DIAGNOSTIC_COOLING = 1, DIAGNOSTIC_WARMING = 2, DIAGNOSTIC_CHAMBER = 3 };
constexpr int PELTIER_DURATION = 5000;
constexpr int CHAMBER_DURATION = 20;
// Thermocouple threshold in uV, shared by both Peltier steps.
constexpr double PELTIER_THRESHOLD_UV = 1000;
} // namespace

tzpAutoTest::tzpAutoTest(c_Instrument* instrument, WakeEvent* wake, QThread* thread, const TzpHeadTestTiming& timing)
    : m_instrument(instrument)
    , m_readBack(instrument->configurationAs<TZPConfiguration>())
    , m_wake(wake)
    , m_thread(thread)
    , m_timing(timing)
{
    // The thread's stop request calls stop(), so ending the worker thread also ends any wait in
    // progress.
    WorkerThread::setStopRequestFor(thread, [this] { stop(); });
}

void tzpAutoTest::stop()
{
    // The flag is set before waking, so a woken wait sees it and returns WAIT_STOPPED.
    m_stop = true;
    m_wake->wakeAll();
}

void tzpAutoTest::requestHandled(bool OK, int Request)
{
    QMutexLocker locker(&m_mutex);
    m_lastRequest = Request;
    m_lastOk = OK;
}

void tzpAutoTest::run()
{
    // Reset so the same object can run the test again; a stopped run prints its own line instead
    // of the pass or fail verdict.
    m_alreadyLive = m_coolingSeen = m_warmingSeen = m_failed = false;
    m_before = m_after = 0;
    emit clearOutput();
    emit testStarted();
    runSteps();
    if (m_stop)
        emit printLine("Head test stopped");
    else
        emit printLine(m_failed ? "Head test - FAIL!" : "Head test - OK");
    emit finished(this);
}

void tzpAutoTest::runSteps()
{
    if (!m_readBack)
        return;
    // When live mode cannot be reached, both first steps are already marked failed and the
    // diagnostics are skipped.
    if (!switchToLiveMode())
        return;
    checkChamberAndThermocouple();
    // The stop flag is checked between steps; a step that fails does not end the test, only a stop
    // does.
    for (auto step : {&tzpAutoTest::peltierCooling, &tzpAutoTest::peltierWarming, &tzpAutoTest::chamberHeating}) {
        if (m_stop)
            return;
        (this->*step)();
    }
}

bool tzpAutoTest::switchToLiveMode()
{
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // When the instrument is already in live mode, the request is skipped and the shorter
        // settle time is used.
        m_alreadyLive = m_readBack && m_readBack->measurementInterval == TZP_LIVE_MODE;
    }
    if (!m_alreadyLive) {
        queueRequest(TZP_REQUEST_LIVE_MODE);
        const Wait_t live = awaitRequest(TZP_REQUEST_LIVE_MODE);
        if (live != WAIT_MET) {
            failStep(CHAMBER_TEMPERATURE, live);
            failStep(THERMOCOUPLE, live);
            return false;
        }
        // Records the mode the instrument accepted in the read-back copy, so later readers see
        // live mode before the next status update.
        QMutexLocker locker(m_instrument->dataMutex());
        m_readBack->measurementInterval = TZP_LIVE_MODE;
    }
    // Live mode counts as ready only when the live-ready bit is set and the ADC is no longer
    // initialising.
    const Wait_t ready = pollUntil([this] {
        const quint32 flags = statusFlags();
        return (flags & TZP_STATUS_LIVE_READY) && !(flags & TZP_STATUS_INITIALISING_ADC);
    });
    if (ready != WAIT_MET) {
        failStep(CHAMBER_TEMPERATURE, ready);
        failStep(THERMOCOUPLE, ready);
        return false;
    }
    emit stepUpdate(CHAMBER_TEMPERATURE, STEP_RUNNING, "running");
    emit stepUpdate(THERMOCOUPLE, STEP_RUNNING, "running");
    // With the default timing this is 2000 ms when already live and 10000 ms after switching;
    // false only when stopped during it.
    return sleep(m_alreadyLive ? m_timing.settleInLiveModeMs : m_timing.settleMs);
}

void tzpAutoTest::checkChamberAndThermocouple()
{
    const double t = channel(TZP_CHANNEL_CHAMBER_TEMPERATURE);
    emit printLine("Chamber temperature is " + number(t) + " deg.C");
    // Inclusive ranges: -20 to 50 deg.C here and -50 to 50 uV for the thermocouple; 51 deg.C
    // fails.
    if (t >= -20 && t <= 50) {
        emit stepUpdate(CHAMBER_TEMPERATURE, STEP_PASSED, "passed " + number(t) + " deg.C");
    } else {
        emit stepUpdate(CHAMBER_TEMPERATURE, STEP_FAILED, "failed " + number(t) + " deg.C");
        m_failed = true;
    }
    const double v = channel(TZP_CHANNEL_THERMOCOUPLE);
    emit printLine("Thermocouple C is " + number(v) + " uV");
    if (v >= -50 && v <= 50) {
        emit stepUpdate(THERMOCOUPLE, STEP_PASSED, "passed " + number(v) + " uV");
    } else {
        emit stepUpdate(THERMOCOUPLE, STEP_FAILED, "failed " + number(v) + " uV");
        m_failed = true;
    }
}

void tzpAutoTest::peltierCooling()
{
    emit printLine("Start Peltier Cooling");
    // Cooling passes when the thermocouple rises above 1000 uV while the cooling bit is set;
    // warming passes when it falls below.
    const PeltierStep cooling{PELTIER_COOLING, DIAGNOSTIC_COOLING, TZP_STATUS_PELTIER_COOLING, true,
                              "Peltier cooling active", "Peltier cooling completed"};
    m_coolingSeen = watchPeltier(cooling);
}

void tzpAutoTest::peltierWarming()
{
    emit printLine("Start Peltier warming");
    const PeltierStep warming{PELTIER_WARMING, DIAGNOSTIC_WARMING, TZP_STATUS_PELTIER_WARMING_TEST, false,
                              "Peltier warming active", "Peltier warming completed"};
    m_warmingSeen = watchPeltier(warming);
}

// Runs the diagnostic, waits for its status bit to come and go, and passes
// the step when the thermocouple crossed the threshold the right way
// meanwhile. Whether it did.
bool tzpAutoTest::watchPeltier(const PeltierStep& peltier)
{
    emit stepUpdate(peltier.step, STEP_RUNNING, "running");
    if (!runDiagnostic(peltier.step, peltier.diagnostic, PELTIER_DURATION))
        return false;
    // First waits for the diagnostic's bit to appear, so the wait for it to clear cannot end
    // before the instrument has started.
    Wait_t wait = pollUntil([this, &peltier] { return (statusFlags() & peltier.statusBit) != 0; });
    if (wait != WAIT_MET) {
        failStep(peltier.step, wait);
        return false;
    }
    emit printLine(peltier.activeText);
    bool seen = false;
    // Every poll samples the thermocouple, so one reading past the threshold while the bit is set
    // is enough: for cooling, readings 200, 1200, 300 pass.
    wait = pollUntil([this, &peltier, &seen] {
        const double value = channel(TZP_CHANNEL_THERMOCOUPLE);
        if (peltier.above ? value > PELTIER_THRESHOLD_UV : value < PELTIER_THRESHOLD_UV)
            seen = true;
        return (statusFlags() & peltier.statusBit) == 0;
    });
    if (wait != WAIT_MET) {
        failStep(peltier.step, wait);
        return false;
    }
    emit printLine(peltier.completedText);
    if (seen) {
        emit stepUpdate(peltier.step, STEP_PASSED, "OK");
    } else {
        emit stepUpdate(peltier.step, STEP_FAILED, "FAILED!");
        m_failed = true;
    }
    return seen;
}

void tzpAutoTest::chamberHeating()
{
    emit stepUpdate(CHAMBER_HEATING, STEP_RUNNING, "running");
    emit printLine("Wait for chamber temperature");
    // Settles before the first reading; when stopped here, the step is left running without a
    // verdict.
    if (!sleep(m_timing.chamberSettleMs))
        return;
    m_before = channel(TZP_CHANNEL_CHAMBER_TEMPERATURE);
    emit printLine("Initial chamber temperature: " + number(m_before) + " deg.C");
    if (!runDiagnostic(CHAMBER_HEATING, DIAGNOSTIC_CHAMBER, CHAMBER_DURATION))
        return;
    Wait_t wait = pollUntil([this] { return (statusFlags() & TZP_STATUS_CHAMBER_HEATING) != 0; });
    if (wait != WAIT_MET)
        return failStep(CHAMBER_HEATING, wait);
    emit printLine("Chamber warming on");
    wait = pollUntil([this] { return (statusFlags() & TZP_STATUS_CHAMBER_HEATING) == 0; });
    if (wait != WAIT_MET)
        return failStep(CHAMBER_HEATING, wait);
    emit printLine("Chamber warming stopped");
    m_after = channel(TZP_CHANNEL_CHAMBER_TEMPERATURE);
    emit printLine("Post warming chamber temperature: " + number(m_after) + " deg.C");
    const auto inRange = [](double t) { return t > -10 && t < 60; };
    // Both readings must lie strictly between -10 and 60 deg.C before the rise is judged.
    if (!inRange(m_before) || !inRange(m_after)) {
        emit stepUpdate(CHAMBER_HEATING, STEP_FAILED, "FAILED!");
        emit printLine("Measured chamber temperatures are outside valid range");
        m_failed = true;
    } else if (m_before + 0.1 < m_after) {
        emit stepUpdate(CHAMBER_HEATING, STEP_PASSED, "OK");
        emit printLine("Chamber temperature rise sufficient: " + number(m_after - m_before) + " deg.C");
    } else {
        emit stepUpdate(CHAMBER_HEATING, STEP_FAILED, "FAILED!");
        emit printLine("Chamber temperature rise insufficient: " + number(m_after - m_before) + " deg.C");
        m_failed = true;
    }
}

bool tzpAutoTest::runDiagnostic(int step, int kind, int duration)
{
    {
        // Kind and duration are in place in the read-back configuration before the request is
        // queued.
        QMutexLocker locker(m_instrument->dataMutex());
        m_readBack->diagnosticKind = kind;
        m_readBack->diagnosticDuration = duration;
    }
    queueRequest(TZP_REQUEST_RUN_DIAGNOSTIC);
    const Wait_t wait = awaitRequest(TZP_REQUEST_RUN_DIAGNOSTIC);
    if (wait != WAIT_MET)
        failStep(step, wait);
    return wait == WAIT_MET;
}

// A completion of an earlier request must not stand in for this one's, so
// the last completion is forgotten before the request is queued.
void tzpAutoTest::queueRequest(int request)
{
    {
        QMutexLocker locker(&m_mutex);
        m_lastRequest = -1;
        m_lastOk = false;
    }
    m_instrument->addRequest(REQUEST_TYPE_FAMILY, request, REQUEST_SIGNAL_DATA_TAB, false);
}

tzpAutoTest::Wait_t tzpAutoTest::awaitRequest(int request)
{
    bool failedRequest = false;
    const Wait_t wait = pollUntil([this, request, &failedRequest] {
        QMutexLocker locker(&m_mutex);
        // A completion of this request with OK false still ends the wait and becomes
        // WAIT_REQUEST_FAILED; completions of other requests are ignored.
        failedRequest = m_lastRequest == request && !m_lastOk;
        return m_lastRequest == request;
    });
    if (wait == WAIT_MET && failedRequest)
        return WAIT_REQUEST_FAILED;
    return wait;
}

tzpAutoTest::Wait_t tzpAutoTest::pollUntil(const std::function<bool()>& condition)
{
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        // A stop wins over a met condition, and the condition is tried once before the limit is
        // checked, even with a step limit of zero.
        if (m_stop)
            return WAIT_STOPPED;
        if (condition())
            return WAIT_MET;
        if (elapsed.elapsed() >= m_timing.stepLimitMs)
            return WAIT_TIMED_OUT;
        // Each wait lasts at least 1 ms, even with pollMs at 0, and ends early on wakeAll().
        m_wake->wait(ulong(qMax(1, m_timing.pollMs)));
    }
}

void tzpAutoTest::failStep(int step, Wait_t why)
{
    // A stop is not a failure: the step keeps its state and run() prints the stopped line.
    if (why == WAIT_STOPPED)
        return;
    m_failed = true;
    emit stepUpdate(step, STEP_FAILED, "FAILED!");
    emit printLine(why == WAIT_REQUEST_FAILED ? QStringLiteral("The instrument did not carry out the request")
                                              : QStringLiteral("No answer from the instrument in time"));
}

bool tzpAutoTest::sleep(int ms)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!m_stop && elapsed.elapsed() < ms)
        m_wake->wait(ulong(qMax<qint64>(1, ms - elapsed.elapsed())));
    return !m_stop;
}

quint32 tzpAutoTest::statusFlags() const
{
    QMutexLocker locker(m_instrument->dataMutex());
    // Reads 0 without a read-back configuration, so a wait for a bit to appear times out and a
    // wait for it to clear ends at once.
    return m_readBack ? m_readBack->statusFlags : 0;
}

double tzpAutoTest::channel(int index) const
{
    QMutexLocker locker(m_instrument->dataMutex());
    const InstrumentChannel* c = m_instrument->channels.value(index);
    // A missing channel reads as 0.0.
    return c ? double(c->latestValue) : 0.0;
}

QString tzpAutoTest::number(double value) const
{
    // Two decimals, after narrowing to float.
    return GetStringFromFloat(float(value), 2);
}
