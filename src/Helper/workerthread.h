#ifndef TEV_HELPER_WORKERTHREAD_H
#define TEV_HELPER_WORKERTHREAD_H

#include <QDeadlineTimer>
#include <QList>
#include <QThread>

#include <functional>

// A thread of the program's own workers. However the process ends (exit()
// called from anywhere, as Qt's display plugin does when the display goes
// away, or a return from main), none of these threads runs on while the
// static objects it may use are destroyed: the end first asks every running
// one to stop and waits for all of them, at most kExitWaitMs, before any
// static object built before the thread started is destroyed. When one is
// still running then, the process ends at once with its exit status and
// destroys nothing more. The same holds for the windows that main deletes
// once its event loop has returned (processEnding). What is left of the end
// once the workers have stopped keeps to the end's limit too (stopAllOrEnd).
class WorkerThread : public QThread
{
    Q_OBJECT
public:
    // Long enough for a worker to see its request in hand through and close
    // what it opened on a device (CommsTiming::windUpLimitMs).
    static constexpr int kExitWaitMs = 5000;

    // A thread that serves other workers (a transport that carries their
    // bytes, a countdown they read) is stopped only once the others have
    // ended, so that they can still wind up through it.
    enum StopOrder { StopWithOthers, StopAfterOthers };

    explicit WorkerThread(QObject* parent = nullptr);
    ~WorkerThread() override;

    // How the worker that runs on this thread is asked to stop, besides the
    // thread's interruption request and the end of its event loop. It is
    // called from another thread, at any time from start() until run() has
    // returned, so it may only use what lives at least that long. Given
    // before start().
    void setStopRequest(std::function<void()> stop, StopOrder order = StopWithOthers);
    // The same for a worker given a thread of any kind: nothing when it is
    // not a WorkerThread.
    static void setStopRequestFor(QThread* thread, std::function<void()> stop, StopOrder order = StopWithOthers);

    // Asks every running worker thread but the caller's own to stop and
    // waits until all of them have ended, at most limitMs; true when none is
    // left running.
    static bool stopAll(int limitMs);
    // stopAll() within kExitWaitMs; a worker still running then uses what
    // the process is about to destroy, so the process ends there with the
    // status (endUntidied). From then on the rest of the end (the libraries'
    // own waits: Qt waits for every name lookup still running as its
    // application object goes, and a lookup that the name server leaves
    // unanswered runs for minutes) has the end's limit, after which the
    // process ends with the status. Called once the program's own state is
    // written; an end that finishes in time ends as it would have.
    static void stopAllOrEnd(int status);

    // From here on the process ends with that status: main's event loop has
    // returned and the windows go. The waits of their owners for workers
    // asked to stop (awaitEnd, endDeadline) then last at most limitMs; before,
    // as long as the workers take to see the request.
    static void processEnding(int status, int limitMs = kExitWaitMs);
    // When a wait for workers asked to stop gives up: never while the process
    // runs, at the end's limit once it ends.
    static QDeadlineTimer endDeadline();
    // Asks the thread to stop as the end of the process asks every one: its
    // interruption, the end of its event loop and its worker's stop request.
    static void askToStop(QThread* thread);
    // Waits until each of the threads has ended, all within one endDeadline().
    // A thread still running after it uses what its owner is about to free:
    // the process ends there (endUntidied).
    static void awaitEnd(const QList<QThread*>& threads);
    // Ends the process at once with the status it is ending with (1 when it
    // was not ending), or with the one given: says so on the standard error
    // and flushes the standard streams first, and destroys nothing more, as
    // a worker still uses what would go next.
    [[noreturn]] static void endUntidied();
    [[noreturn]] static void endUntidied(int status);

protected:
    void run() override;

private:
    static bool stopInOrder(StopOrder order, const QDeadlineTimer& deadline);
    static void endWithinLimit(int status);
    [[noreturn]] static void endNow(int status, const char* why);
    void requestStop();
    bool hasEnded();

    // Both under the list's lock.
    std::function<void()> m_stop;
    StopOrder m_order = StopWithOthers;
};

#endif
