#include "tcpippacketmanager.h"

#include "mbedtlsinterface.h"
#include "tcpippacket.h"

#include <QDebug>
#include <QTimer>

TcpIpPacketManager::TcpIpPacketManager(const QString& host, const QString& port, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_port(port)
    , m_idleTimer(new QTimer(this))
{
    connect(m_idleTimer, &QTimer::timeout, this, &TcpIpPacketManager::handle_timeout);
    m_idleTimer->setInterval(kFirstIdleTimeoutMs);
    connect(this, &TcpIpPacketManager::openSocket, this, &TcpIpPacketManager::startSocket);
}

TcpIpPacketManager::~TcpIpPacketManager()
{
    // The packetiser's destructor stops the link and waits for its thread.
    delete m_packetiser;
}

bool TcpIpPacketManager::close()
{
    if (!m_packetiser)
        return true;
    // While a link object exists its end is always reported, also when it
    // is still connecting or has just ended: the caller waits for finished()
    // rather than going on while the link's thread may still run.
    m_packetiser->stop();
    return false;
}

void TcpIpPacketManager::setIdleTimeouts(int firstMs, int afterFrameMs)
{
    if (!m_timerStarted)
        m_idleTimer->setInterval(firstMs);
    m_afterFrameTimeoutMs = afterFrameMs;
}

void TcpIpPacketManager::startSocket()
{
    if (m_packetiser)
        return;
    if (!m_timerStarted) {
        m_idleTimer->start();
        m_timerStarted = true;
    }
    // The packetiser starts the interface's thread, which connects and
    // shakes hands there.
    m_packetiser = new TcpIpPacketise(new MbedTlsInterface(m_host, m_port));
    connect(m_packetiser, &TcpIpPacketise::readyRead, this, &TcpIpPacketManager::handle_readyRead,
            Qt::QueuedConnection);
    connect(m_packetiser, &TcpIpPacketise::finished, this, &TcpIpPacketManager::handle_finished,
            Qt::QueuedConnection);
}

void TcpIpPacketManager::handle_readyRead(int connid)
{
    m_idleTimer->start(m_afterFrameTimeoutMs);
    emit readyRead(connid);
}

void TcpIpPacketManager::handle_timeout()
{
    m_idleTimer->stop();
    qDebug() << "timeout!";
    if (m_packetiser)
        m_packetiser->stop();
}

void TcpIpPacketManager::handle_finished()
{
    if (!m_packetiser)
        return;
    delete m_packetiser;
    m_packetiser = nullptr;
    emit finished();
}
