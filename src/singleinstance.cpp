#include "singleinstance.h"

#include <QTimer>

const char* const INSTRUMENT_APPLICATION_SEGMENT_KEY =
    "TEVInstrumentApplicationMemory{A6D68EB5-4083-439D-BC9E-8BE659E8233A}";
const char* const DATA_VIEW_SEGMENT_KEY = "TEVDataViewMemory{A6D68EB5-4083-439D-BC9E-8BE659E8233B}";
const char* const DEVICE_CONFIGURATION_SEGMENT_KEY = "TEVDeviceConfigMemory{C6D686B5-A083-43AD-BC9E-8BE639E8233A}";

void removeStaleSegment(const QString& key)
{
    QSharedMemory probe(key);
    if (probe.attach(QSharedMemory::ReadOnly))
        probe.detach();
}

bool claimPresenceSegment(QSharedMemory& segment, const QString& key)
{
    removeStaleSegment(key);
    segment.setKey(key);
    if (segment.attach(QSharedMemory::ReadWrite)) {
        segment.detach();
        return false;
    }
    return segment.create(1, QSharedMemory::ReadWrite);
}

namespace {
char* firstByte(QSharedMemory& segment)
{
    return static_cast<char*>(segment.data());
}

int handOverToRunningInstance(QSharedMemory& segment)
{
    if (!segment.lock()) {
        segment.detach();
        return -1;
    }
    const char state = *firstByte(segment);
    if (state == SEGMENT_IDLE) {
        *firstByte(segment) = SEGMENT_RAISE_REQUESTED;
        segment.unlock();
        segment.detach();
        return -2;
    }
    if (state == SEGMENT_CLOSED) {
        *firstByte(segment) = SEGMENT_IDLE;
        segment.unlock();
        return 0;
    }
    segment.unlock();
    segment.detach();
    return -1;
}
} // namespace

int claimHandshakeSegment(QSharedMemory& segment, const QString& key)
{
    removeStaleSegment(key);
    segment.setKey(key);
    if (segment.attach(QSharedMemory::ReadWrite))
        return handOverToRunningInstance(segment);
    if (!segment.create(10, QSharedMemory::ReadWrite))
        return -1;
    segment.lock();
    *firstByte(segment) = SEGMENT_IDLE;
    segment.unlock();
    return 0;
}

SingleInstanceWatcher::SingleInstanceWatcher(QSharedMemory* segment, QObject* parent, int intervalMs)
    : QObject(parent), m_segment(segment), m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, &SingleInstanceWatcher::poll);
    m_timer->start(intervalMs);
}

void SingleInstanceWatcher::poll()
{
    if (!m_segment->isAttached() || !m_segment->lock())
        return;
    const bool raise = *firstByte(*m_segment) == SEGMENT_RAISE_REQUESTED;
    if (raise)
        *firstByte(*m_segment) = SEGMENT_IDLE;
    m_segment->unlock();
    if (raise)
        emit raiseRequested();
}

void SingleInstanceWatcher::markClosed()
{
    m_timer->stop();
    if (!m_segment->isAttached() || !m_segment->lock())
        return;
    *firstByte(*m_segment) = SEGMENT_CLOSED;
    m_segment->unlock();
}
