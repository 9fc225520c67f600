#ifndef TEV_DATAVIEW_TEVDATA_TWAITINGWORKER_H
#define TEV_DATAVIEW_TEVDATA_TWAITINGWORKER_H

#include "Helper/wakeevent.h"

#include <QObject>
#include <atomic>

class QThread;
class TevData;

// A worker that runs other data sets' imports one after another, each on a
// thread prepared for it, and sleeps until each has ended. The data set's
// end reaches it directly on the thread where the data set reports it, so
// an end that comes before the sleep begins is not lost. The owner may stop
// it from any thread; it then stops waiting at once.
class tWaitingWorker : public QObject
{
    Q_OBJECT
public:
    // Asks the worker to end at the next step.
    void stop();
    // The same, and returns once the worker's work has ended (as
    // WorkerThread::endDeadline bounds the wait). The worker never waits for
    // the caller's thread, so the GUI thread may call it.
    void stopAndWait();

signals:
    void progress(int portion, int id);
    void progress(int portion);
    void stage(QString stageName, int minimum, int maximum, int id);
    void stage(QString stageName, int minimum, int maximum);

public slots:
    void handle_importFinished();

protected:
    // Starts the data set's import through start and waits for its end,
    // passing its progress and stages on; false when none was started.
    template <class Start>
    bool runAndWait(TevData* data, Start start)
    {
        connectTo(data);
        const bool started = start();
        if (started)
            waitForEnd();
        disconnectFrom();
        return started;
    }
    bool isStopping() const { return stopping; }
    // Called last in the work slot.
    void endWork();

private:
    void connectTo(TevData* data);
    void disconnectFrom();
    void waitForEnd();

    WakeEvent wake;
    std::atomic<bool> importEnded{false};
    std::atomic<bool> stopping{false};
    WakeEvent ended;
    std::atomic<bool> done{false};
    QMetaObject::Connection connections[3];
};

#endif
