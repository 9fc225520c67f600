#ifndef TEV_TESTS_HUB_HUBWORKERRIG_H
#define TEV_TESTS_HUB_HUBWORKERRIG_H

// A hub worker on its own thread, talking through the real serial transport
// to a simulated hub on a pseudo-terminal, as the instrument window sets it
// up. This thread receives the worker's signals queued, as the window does.

#include "hubtestsupport.h"

#include "simmodem.h"
#include "testsupport.h"
#include "HUB/Comms/hubstatemachines.h"
#include "HUB/Comms/hubusbcomms.h"

#include <QThread>
#include <QtTest>

#include <memory>

namespace hubtest {

struct Handled
{
    int type;
    int request;
    bool completed;
    int signal;
};

class HubWorkerRig : public QObject
{
    Q_OBJECT
public:
    explicit HubWorkerRig(const tevsim::SimModemIdentity& identity = tevsim::SimHub::hubIdentity(),
                          const tevsim::SimHubRecord& record = tevsim::SimHubRecord::sampleNetwork())
        : hub(identity, record)
    {
        connection.connectionKind = CONNECTION_DIRECT_USB;
        connection.address = identity.address;
        connection.baudRate = HubUsbComms::kHubBaud;
        instrument.connection = &connection;
        addHubRecords(&instrument);
        registerHubReplyParsers();
    }

    ~HubWorkerRig() override { stop(); }

    bool start()
    {
        if (!hub.start())
            return false;
        connection.portName = hub.portPath();
        worker = new HubUsbComms(hub.portPath(), &instrument);
        const auto queued = Qt::QueuedConnection;
        connect(worker, &HubUsbComms::sig_ch_connectionStatus, this, [this](bool up) { status << up; }, queued);
        connect(worker->mainMachine(), &HubMainStateMachine::requestHandled, this,
                [this](int type, int request, bool completed, int signal, QString) {
                    handled << Handled{type, request, completed, signal};
                }, queued);
        connect(worker->mainMachine(), &HubMainStateMachine::sig_LoadConfigurationComplete, this,
                [this] { ++loads; }, queued);
        connect(worker, &HubUsbComms::pushRequestFinished, this, [this](int type) { pushesFinished << type; },
                queued);
        connect(worker, &HubUsbComms::deviceContinuousValuesUpdated, this, [this] { ++polls; }, queued);
        connect(worker, &HubUsbComms::finished, this, [this] { ++finished; }, queued);
        worker->moveToThread(&thread);
        worker->setRunning(true);
        connect(&thread, &QThread::started, worker, &HubUsbComms::runComms);
        thread.start();
        return true;
    }

    void stop()
    {
        if (!worker)
            return;
        worker->setRunning(false);
        QTRY_VERIFY_WITH_TIMEOUT(finished > 0, 5000 * testsupport::timeScale());
        thread.quit();
        thread.wait();
        delete worker;
        worker = nullptr;
        hub.stop();
    }

    bool connected() const { return !status.isEmpty() && status.last(); }

    // Each load the worker completes reaches the page's configurationLoaded()
    // slot, as the instrument window passes it on.
    void passLoadsTo(QObject* page)
    {
        connect(worker, &HubUsbComms::sig_ch_connectionStatus, page, [page](bool up) {
            if (up)
                QMetaObject::invokeMethod(page, "configurationLoaded");
        }, Qt::QueuedConnection);
    }

    // The hub falls silent as the next poll reaches it; true once it has.
    bool silentFromTheNextPoll()
    {
        hub.onFrame(POLL_COMMAND, [this] { hub.setSilent(true); });
        m_silentFrom = -1;
        if (!QTest::qWaitFor([this] { return hub.isSilent(); }, 10000 * testsupport::timeScale()))
            return false;
        m_silentFrom = hub.receivedCount();
        return true;
    }

    // The silent hub answers again once the worker, having given up on it,
    // has begun to load it anew; false when no load began.
    bool answersAgainOnceReloading()
    {
        const bool reloading = m_silentFrom >= 0 && QTest::qWaitFor([this] {
            return hub.receivedCodes().mid(m_silentFrom).contains(FIRST_LOAD_COMMAND);
        }, 30000 * testsupport::timeScale());
        hub.setSilent(false);
        return reloading;
    }

    template <typename T>
    T read(const std::function<T(HubConfiguration&)>& reader)
    {
        QMutexLocker locker(instrument.dataMutex());
        return reader(*instrument.configurationAs<HubConfiguration>());
    }

    DeviceConnection connection;
    c_Instrument instrument;
    tevsim::SimHub hub;
    HubUsbComms* worker = nullptr;
    QThread thread;
    QList<bool> status;
    QList<Handled> handled;
    QList<int> pushesFinished;
    int loads = 0;
    int polls = 0;
    int finished = 0;

private:
    int m_silentFrom = -1;
};

} // namespace hubtest

#endif
