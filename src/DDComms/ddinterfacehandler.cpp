#include "ddinterfacehandler.h"

#include "ddabstractinterface.h"

#include "Helper/workerthread.h"

DDInterfaceHandler::DDInterfaceHandler(DDAbstractInterface* interface, QObject* parent)
    : QObject(parent)
    , m_interface(interface)
    , m_thread(new WorkerThread)
{
    // The workers that send through this pipe wind up through it first.
    m_thread->setStopRequest([interface] { interface->setCommsRunning(false); }, WorkerThread::StopAfterOthers);
    m_interface->moveToThread(m_thread);
    connect(m_thread, &QThread::started, m_interface, &DDAbstractInterface::runComms);
    connect(m_interface, &DDAbstractInterface::readyRead, this, &DDInterfaceHandler::handle_readyRead,
            Qt::DirectConnection);
    connect(m_interface, &DDAbstractInterface::finished, this, &DDInterfaceHandler::handle_finished,
            Qt::DirectConnection);
    connect(m_interface, &DDAbstractInterface::connectionStateChanged, this,
            &DDInterfaceHandler::setConnectionState, Qt::DirectConnection);
}

DDInterfaceHandler::~DDInterfaceHandler()
{
    // Without the stop a loop that is still running would keep the wait
    // below from ever returning.
    m_interface->setCommsRunning(false);
    m_thread->quit();
    WorkerThread::awaitEnd({m_thread});
    delete m_thread;
    delete m_interface;
}

void DDInterfaceHandler::start()
{
    if (m_started)
        return;
    m_started = true;
    m_thread->start(QThread::InheritPriority);
}

bool DDInterfaceHandler::stop()
{
    const bool running = m_interface->commsRunning();
    m_interface->setCommsRunning(false);
    return !running;
}

QByteArray DDInterfaceHandler::readAll()
{
    QMutexLocker locker(&m_receiveMutex);
    QByteArray bytes;
    bytes.swap(m_receive);
    return bytes;
}

void DDInterfaceHandler::setAwaitedBytes(int count)
{
    m_interface->setAwaitedBytes(count);
}

void DDInterfaceHandler::write(QByteArray tx)
{
    m_interface->write(tx);
}

void DDInterfaceHandler::handle_finished()
{
    emit finished(this);
}

void DDInterfaceHandler::handle_readyRead()
{
    {
        // The only nested lock of the framework: the handler's buffer first,
        // then the interface's inside takeReceived().
        QMutexLocker locker(&m_receiveMutex);
        m_receive.append(m_interface->takeReceived());
    }
    emit readyRead();
}

void DDInterfaceHandler::setConnectionState(int connectionState)
{
    if (m_connectionState.exchange(connectionState) != connectionState)
        emit connectionStateChanged(connectionState);
}
