#include "workerthread.h"

#include <QDeadlineTimer>
#include <QSet>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include <stdlib.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// How often a wait for the threads' end looks again: the last steps of a
// thread (its finished() signal) announce nothing.
constexpr std::chrono::milliseconds kEndPoll(2);

struct ThreadList
{
    std::mutex mutex;
    std::condition_variable changed;
    QSet<WorkerThread*> threads;
};

// Never destroyed: threads still end, and the exit still waits for them,
// while the static objects are destroyed.
ThreadList& threadList()
{
    static ThreadList* const list = new ThreadList;
    return *list;
}

// Set once, when the process begins to end.
std::atomic<bool> ending{false};
std::atomic<int> endingStatus{EXIT_FAILURE};
std::atomic<int> endLimitMs{WorkerThread::kExitWaitMs};
// Set once the rest of the end has its limit.
std::atomic<bool> endWatched{false};

void stopWorkersAtExit(int status, void*)
{
    WorkerThread::stopAllOrEnd(status);
}

} // namespace

WorkerThread::WorkerThread(QObject* parent)
    : QThread(parent)
{
    // The exit runs its hooks in the reverse order of their entry: entered
    // anew at every start, the hook runs before any static object built
    // before that start is destroyed.
    connect(this, &QThread::started, this, [] { on_exit(stopWorkersAtExit, nullptr); }, Qt::DirectConnection);
    std::lock_guard<std::mutex> lock(threadList().mutex);
    threadList().threads.insert(this);
}

WorkerThread::~WorkerThread()
{
    std::lock_guard<std::mutex> lock(threadList().mutex);
    threadList().threads.remove(this);
    threadList().changed.notify_all();
}

void WorkerThread::setStopRequest(std::function<void()> stop, StopOrder order)
{
    std::lock_guard<std::mutex> lock(threadList().mutex);
    m_stop = std::move(stop);
    m_order = order;
}

void WorkerThread::setStopRequestFor(QThread* thread, std::function<void()> stop, StopOrder order)
{
    if (auto* worker = qobject_cast<WorkerThread*>(thread))
        worker->setStopRequest(std::move(stop), order);
}

void WorkerThread::run()
{
    QThread::run();
    // The worker may be gone from here on.
    std::lock_guard<std::mutex> lock(threadList().mutex);
    m_stop = nullptr;
    threadList().changed.notify_all();
}

bool WorkerThread::stopAll(int limitMs)
{
    const QDeadlineTimer deadline(qMax(0, limitMs));
    return stopInOrder(StopWithOthers, deadline) && stopInOrder(StopAfterOthers, deadline);
}

bool WorkerThread::stopInOrder(StopOrder order, const QDeadlineTimer& deadline)
{
    ThreadList& list = threadList();
    std::unique_lock<std::mutex> lock(list.mutex);
    QSet<WorkerThread*> asked;
    for (;;) {
        bool running = false;
        for (WorkerThread* thread : qAsConst(list.threads)) {
            if (thread == QThread::currentThread() || thread->m_order != order || thread->hasEnded())
                continue;
            running = true;
            // Threads that a stopping worker starts are asked too.
            if (!asked.contains(thread)) {
                asked.insert(thread);
                thread->requestStop();
            }
        }
        if (!running)
            return true;
        if (deadline.hasExpired())
            return false;
        list.changed.wait_for(lock, kEndPoll);
    }
}

void WorkerThread::stopAllOrEnd(int status)
{
    if (!stopAll(kExitWaitMs))
        endUntidied(status);
    endWithinLimit(status);
}

// A thread that nobody waits for and that uses nothing the end destroys: it
// ends with the process, and ends the process when the end takes too long.
void WorkerThread::endWithinLimit(int status)
{
    if (endWatched.exchange(true))
        return;
    const std::chrono::milliseconds limit(endLimitMs.load());
    try {
        std::thread([status, limit] {
            // Not taken for a worker by whoever counts the threads left.
            pthread_setname_np(pthread_self(), "end limit");
            std::this_thread::sleep_for(limit);
            endNow(status, "The end of the process did not finish in time (a name lookup still running, say); "
                           "the process ends without tidying up.\n");
        }).detach();
    } catch (const std::system_error&) {
        endWatched = false;
    }
}

void WorkerThread::processEnding(int status, int limitMs)
{
    endingStatus = status;
    endLimitMs = qMax(0, limitMs);
    ending = true;
}

QDeadlineTimer WorkerThread::endDeadline()
{
    return ending ? QDeadlineTimer(endLimitMs.load()) : QDeadlineTimer(QDeadlineTimer::Forever);
}

void WorkerThread::askToStop(QThread* thread)
{
    std::lock_guard<std::mutex> lock(threadList().mutex);
    auto* worker = qobject_cast<WorkerThread*>(thread);
    if (worker && threadList().threads.contains(worker)) {
        worker->requestStop();
        return;
    }
    thread->requestInterruption();
    thread->quit();
}

void WorkerThread::awaitEnd(const QList<QThread*>& threads)
{
    const QDeadlineTimer deadline = endDeadline();
    for (QThread* thread : threads) {
        if (!thread->wait(deadline))
            endUntidied();
    }
}

void WorkerThread::endUntidied()
{
    endUntidied(endingStatus);
}

void WorkerThread::endUntidied(int status)
{
    endNow(status, "Worker threads did not stop in time; the process ends without tidying up.\n");
}

void WorkerThread::endNow(int status, const char* why)
{
    std::fputs(why, stderr);
    std::fflush(nullptr);
    _exit(status);
}

void WorkerThread::requestStop()
{
    if (!isRunning())
        return;
    requestInterruption();
    quit();
    if (m_stop)
        m_stop();
}

bool WorkerThread::hasEnded()
{
    return wait(QDeadlineTimer(0));
}
