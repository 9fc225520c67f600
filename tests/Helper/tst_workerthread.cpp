#include "Helper/workerthread.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

class tst_WorkerThread : public QObject
{
    Q_OBJECT

private slots:
    void stopAllEndsRunningWorkers_data();
    void stopAllEndsRunningWorkers();
    void servingThreadsStopAfterTheOthers();
    void stopAllGivesUpAtItsLimit();
    void endedRunIsNotAskedToStop();
    void exitStopsWorkersBeforeStaticsGo();
    void childExitsWhileWorkerReadsStatic();
    void aWorkerThatDoesNotStopEndsTheProcessAtTheEnd();
    void childEndsWhileAWorkerDoesNotStop();
};

namespace {

int scaled(int ms)
{
    return ms * testsupport::timeScale();
}

const char* const CHILD_VARIABLE = "TEV_WORKERTHREAD_CHILD";
constexpr int CHILD_EXIT_CODE = 7;
constexpr int CHILD_ENDING_STATUS = 5;

// Stands for the program's tables that workers read: it reports its own
// destruction to whoever still reads it.
struct ReadTable
{
    ~ReadTable() { destroyed = true; }
    std::atomic<bool> destroyed{false};
};

// Says so when it is destroyed.
struct Farewell
{
    ~Farewell()
    {
        std::fputs("a static object was destroyed\n", stdout);
        std::fflush(stdout);
    }
};

QProcess* startChild(const QString& testFunction)
{
    auto* child = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(CHILD_VARIABLE, "1");
    child->setProcessEnvironment(environment);
    child->setProcessChannelMode(QProcess::MergedChannels);
    child->start(QCoreApplication::applicationFilePath(), {testFunction});
    return child;
}

} // namespace

void tst_WorkerThread::stopAllEndsRunningWorkers_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("event loop only") << "loop";
    QTest::newRow("loop ended by its stop request") << "request";
    QTest::newRow("loop ended by the interruption") << "interruption";
}

void tst_WorkerThread::stopAllEndsRunningWorkers()
{
    QFETCH(QString, kind);
    std::atomic<bool> stopAsked{false};
    WorkerThread thread;
    if (kind == "request")
        thread.setStopRequest([&stopAsked] { stopAsked = true; });
    if (kind != "loop") {
        connect(&thread, &QThread::started, &thread, [&] {
            while (!stopAsked && !QThread::currentThread()->isInterruptionRequested())
                QThread::msleep(1);
        }, Qt::DirectConnection);
    }
    thread.start();
    QVERIFY(thread.isRunning());

    QVERIFY(WorkerThread::stopAll(scaled(5000)));
    QVERIFY(thread.isFinished());
    QCOMPARE(bool(stopAsked), kind == "request");
}

// A worker winds up through the transport it sends on: the transport's
// thread must still run then.
void tst_WorkerThread::servingThreadsStopAfterTheOthers()
{
    WorkerThread transport;
    WorkerThread worker;
    std::atomic<bool> workerStopAsked{false};
    std::atomic<bool> transportRanWhileWorkerWoundUp{false};
    std::atomic<bool> workerEndedBeforeTransportAsked{false};
    worker.setStopRequest([&] { workerStopAsked = true; });
    transport.setStopRequest([&] { workerEndedBeforeTransportAsked = worker.wait(0); },
                             WorkerThread::StopAfterOthers);
    connect(&worker, &QThread::started, &worker, [&] {
        while (!workerStopAsked)
            QThread::msleep(1);
        QThread::msleep(20);
        transportRanWhileWorkerWoundUp = transport.isRunning();
    }, Qt::DirectConnection);
    transport.start();
    worker.start();

    QVERIFY(WorkerThread::stopAll(scaled(5000)));
    QVERIFY(transportRanWhileWorkerWoundUp);
    QVERIFY(workerEndedBeforeTransportAsked);
    QVERIFY(transport.isFinished());
}

void tst_WorkerThread::stopAllGivesUpAtItsLimit()
{
    std::atomic<bool> released{false};
    WorkerThread stuck;
    connect(&stuck, &QThread::started, &stuck, [&released] {
        while (!released)
            QThread::msleep(1);
    }, Qt::DirectConnection);
    stuck.start();

    QElapsedTimer clock;
    clock.start();
    QVERIFY(!WorkerThread::stopAll(200));
    QVERIFY(clock.elapsed() >= 200);
    QVERIFY(clock.elapsed() < scaled(3000));
    QVERIFY(stuck.isRunning());
    released = true;
    QVERIFY(stuck.wait(scaled(5000)));
}

// Once its run is over a worker may be deleted while its thread object
// lives on: it must not be asked to stop then.
void tst_WorkerThread::endedRunIsNotAskedToStop()
{
    int stopRequests = 0;
    WorkerThread ended;
    ended.setStopRequest([&stopRequests] { ++stopRequests; });
    ended.start();
    ended.quit();
    QVERIFY(ended.wait(scaled(5000)));
    WorkerThread neverStarted;
    neverStarted.setStopRequest([&stopRequests] { ++stopRequests; });

    QVERIFY(WorkerThread::stopAll(0));
    QCOMPARE(stopRequests, 0);
}

// The process ends with exit() while a worker reads a table built before
// the worker started: the worker is stopped before the table is destroyed,
// and the process ends with the status it was given.
void tst_WorkerThread::exitStopsWorkersBeforeStaticsGo()
{
    const std::unique_ptr<QProcess> child(startChild("childExitsWhileWorkerReadsStatic"));
    QVERIFY(child->waitForFinished(scaled(20000)));
    const QByteArray output = child->readAll();
    QVERIFY2(child->exitStatus() == QProcess::NormalExit, output.constData());
    QCOMPARE(child->exitCode(), CHILD_EXIT_CODE);
    QVERIFY2(output.contains("worker stopped"), output.constData());
    QVERIFY2(!output.contains("read a destroyed table"), output.constData());
}

void tst_WorkerThread::childExitsWhileWorkerReadsStatic()
{
    if (qgetenv(CHILD_VARIABLE).isEmpty())
        QSKIP("Runs as the child of exitStopsWorkersBeforeStaticsGo");
    static ReadTable table;
    auto* thread = new WorkerThread;
    auto* stopAsked = new std::atomic<bool>(false);
    auto* running = new std::atomic<bool>(false);
    thread->setStopRequest([stopAsked] { *stopAsked = true; });
    connect(thread, &QThread::started, thread, [stopAsked, running] {
        *running = true;
        while (!*stopAsked) {
            if (table.destroyed) {
                std::fputs("read a destroyed table\n", stdout);
                std::fflush(stdout);
                std::abort();
            }
        }
        std::fputs("worker stopped\n", stdout);
        std::fflush(stdout);
    }, Qt::DirectConnection);
    thread->start();
    while (!*running)
        QThread::yieldCurrentThread();
    std::exit(CHILD_EXIT_CODE);
}

// Once main's event loop has returned, the waits of the windows' owners for
// their workers are bounded by the end's limit: a worker that does not stop
// (a read hanging on a lost network share) ends the process there, with
// the status it was ending with, its output flushed and no static object
// destroyed under the worker.
void tst_WorkerThread::aWorkerThatDoesNotStopEndsTheProcessAtTheEnd()
{
    const std::unique_ptr<QProcess> child(startChild("childEndsWhileAWorkerDoesNotStop"));
    QVERIFY(child->waitForFinished(scaled(20000)));
    const QByteArray output = child->readAll();
    QVERIFY2(child->exitStatus() == QProcess::NormalExit, output.constData());
    QCOMPARE(child->exitCode(), CHILD_ENDING_STATUS);
    QVERIFY2(output.contains("written before the end"), output.constData());
    QVERIFY2(output.contains("did not stop in time"), output.constData());
    QVERIFY2(!output.contains("the wait went on"), output.constData());
    QVERIFY2(!output.contains("a static object was destroyed"), output.constData());
}

void tst_WorkerThread::childEndsWhileAWorkerDoesNotStop()
{
    if (qgetenv(CHILD_VARIABLE).isEmpty())
        QSKIP("Runs as the child of aWorkerThatDoesNotStopEndsTheProcessAtTheEnd");
    static Farewell farewell;
    auto* stuck = new WorkerThread;
    auto* running = new std::atomic<bool>(false);
    connect(stuck, &QThread::started, stuck, [running] {
        *running = true;
        for (;;)
            QThread::msleep(1);
    }, Qt::DirectConnection);
    stuck->start();
    while (!*running)
        QThread::yieldCurrentThread();
    // Left in the stream's buffer: the end must flush it.
    std::fputs("written before the end\n", stdout);
    WorkerThread::processEnding(CHILD_ENDING_STATUS, 200);
    WorkerThread::askToStop(stuck);
    WorkerThread::awaitEnd({stuck});
    std::fputs("the wait went on\n", stdout);
}

QTEST_GUILESS_MAIN(tst_WorkerThread)
#include "tst_workerthread.moc"
