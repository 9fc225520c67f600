/*
 * Lets a worker run another data set's import and sleep until it ends. runAndWait connects to the
 * data set, starts the import, blocks in waitForEnd and then drops its three connections. One wake
 * event ends that sleep on an import end or a stop. The other tells stopAndWait that endWork has
 * run.
 */
#include "twaitingworker.h"

#include "tevdata.h"

#include "Helper/workerthread.h"

#include <climits>

void tWaitingWorker::stop()
{
    stopping = true;
    wake.wakeAll();
}

void tWaitingWorker::stopAndWait()
{
    stop();
    // If the work slot has not called endWork by the deadline, the end is handed to
    // WorkerThread::endUntidied instead of keeping the caller blocked.
    if (!ended.waitUntil(WorkerThread::endDeadline(), [this] { return done.load(); }))
        WorkerThread::endUntidied();
}

void tWaitingWorker::endWork()
{
    done = true;
    ended.wakeAll();
}

void tWaitingWorker::handle_importFinished()
{
    importEnded = true;
    wake.wakeAll();
}

// Only the connections made here are taken away afterwards; whoever else
// listens to the data set keeps listening.
void tWaitingWorker::connectTo(TevData* data)
{
    // Cleared before connecting, so the end of a previous import cannot end this wait at once.
    importEnded = false;
    connections[0] = connect(data, &TevData::importFinished, this, &tWaitingWorker::handle_importFinished,
                             Qt::DirectConnection);
    connections[1] = connect(data, QOverload<int>::of(&TevData::progress), this,
                             QOverload<int>::of(&tWaitingWorker::progress), Qt::DirectConnection);
    connections[2] = connect(data, QOverload<QString, int, int>::of(&TevData::stage), this,
                             QOverload<QString, int, int>::of(&tWaitingWorker::stage), Qt::DirectConnection);
}

void tWaitingWorker::disconnectFrom()
{
    for (QMetaObject::Connection& connection : connections)
        disconnect(connection);
}

void tWaitingWorker::waitForEnd()
{
    wake.waitFor(ULONG_MAX, [this] { return importEnded.load() || stopping.load(); });
}
