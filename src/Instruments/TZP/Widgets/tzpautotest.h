#ifndef TEV_INSTRUMENTS_TZP_WIDGETS_TZPAUTOTEST_H
#define TEV_INSTRUMENTS_TZP_WIDGETS_TZPAUTOTEST_H

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

class QThread;
class TZPConfiguration;
class WakeEvent;
class c_Instrument;

// The waits of the head test, in milliseconds; tests shorten them.
struct TzpHeadTestTiming
{
    int pollMs = 100;
    int settleMs = 10000;         // after switching live mode on
    int settleInLiveModeMs = 2000; // when the instrument already was in live mode
    int chamberSettleMs = 5000;   // before the chamber heating step
    // The longest any one wait for a request or a status bit may take; the
    // step then fails and the test goes on.
    int stepLimitMs = 60000;
};

// The five-step check of a psychrometer head, run on a thread of its own:
// live mode, chamber temperature and thermocouple within range, then the
// Peltier cooling, Peltier warming and chamber heating diagnostics watched
// through the status word and the live channels. Every wait is bounded and
// stop() ends the test at its next wait.
class tzpAutoTest : public QObject
{
    Q_OBJECT
public:
    enum StepStatus_t { STEP_RUNNING = 1, STEP_PASSED = 2, STEP_FAILED = 3 };

    tzpAutoTest(c_Instrument* instrument, WakeEvent* wake, QThread* thread,
                const TzpHeadTestTiming& timing = TzpHeadTestTiming());

    // From any thread.
    void stop();
    bool failed() const { return m_failed; }

signals:
    void finished(tzpAutoTest* obj);
    void printLine(QString text);
    void clearOutput();
    void stepUpdate(int step, int status, QString text);
    void testStarted();

public slots:
    void run();
    void requestHandled(bool OK, int Request);

private:
    enum Wait_t { WAIT_MET, WAIT_TIMED_OUT, WAIT_STOPPED, WAIT_REQUEST_FAILED };

    // One of the two Peltier steps.
    struct PeltierStep
    {
        int step;
        int diagnostic;
        quint32 statusBit;
        bool above; // the thermocouple must rise above the threshold (else fall below)
        const char* activeText;
        const char* completedText;
    };

    void runSteps();
    bool watchPeltier(const PeltierStep& peltier);
    bool switchToLiveMode();
    void checkChamberAndThermocouple();
    void peltierCooling();
    void peltierWarming();
    void chamberHeating();
    bool runDiagnostic(int step, int kind, int duration);
    // Polls until the condition holds, at most the step limit.
    Wait_t pollUntil(const std::function<bool()>& condition);
    Wait_t awaitRequest(int request);
    // Marks the step failed because a wait ended without its condition.
    void failStep(int step, Wait_t why);
    bool sleep(int ms);
    void queueRequest(int request);

    quint32 statusFlags() const;
    double channel(int index) const;
    QString number(double value) const;

    c_Instrument* m_instrument;
    TZPConfiguration* m_readBack;
    WakeEvent* m_wake;
    QThread* m_thread;
    TzpHeadTestTiming m_timing;
    std::atomic<bool> m_stop{false};

    QMutex m_mutex; // guards the last completion
    int m_lastRequest = -1;
    bool m_lastOk = false;

    bool m_alreadyLive = false;
    bool m_coolingSeen = false;
    bool m_warmingSeen = false;
    double m_before = 0;
    double m_after = 0;
    bool m_failed = false;
};

#endif
