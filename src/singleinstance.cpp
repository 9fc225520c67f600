#include "singleinstance.h"

#include <QFile>
#include <QTimer>

const char* const INSTRUMENT_APPLICATION_SEGMENT_KEY =
    "TEVInstrumentApplicationMemory{A6D68EB5-4083-439D-BC9E-8BE659E8233A}";
const char* const DATA_VIEW_SEGMENT_KEY = "TEVDataViewMemory{A6D68EB5-4083-439D-BC9E-8BE659E8233B}";
const char* const DEVICE_CONFIGURATION_SEGMENT_KEY = "TEVDeviceConfigMemory{C6D686B5-A083-43AD-BC9E-8BE639E8233A}";

namespace {
// Attaching and detaching again removes a segment that nobody else is
// attached to, and leaves one that a running instance holds.
void removeStaleSegment(const QString& key)
{
    QSharedMemory probe(key);
    // The segment is found through a key derived from a file's identity. A
    // segment can outlive its file (a crash, a cleaned temporary folder) and
    // then answer to a new file's key; the file is made first so that such a
    // leftover is found here too.
    QFile keyFile(probe.nativeKey());
    if (!keyFile.exists() && keyFile.open(QIODevice::WriteOnly))
        keyFile.close();
    if (probe.attach(QSharedMemory::ReadOnly))
        probe.detach();
}

// Creating the segment makes its key file anew when the probe removed one,
// and the new file's key can again meet a leftover segment; each such
// leftover is removed in turn, a bounded number of times.
bool createSegment(QSharedMemory& segment, int size)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (segment.create(size, QSharedMemory::ReadWrite))
            return true;
        if (segment.error() != QSharedMemory::AlreadyExists)
            return false;
        removeStaleSegment(segment.key());
    }
    return false;
}

// True when a running instance holds the segment; this process is then
// attached to it too.
bool attachToRunningInstance(QSharedMemory& segment, const QString& key)
{
    removeStaleSegment(key);
    segment.setKey(key);
    return segment.attach(QSharedMemory::ReadWrite);
}
} // namespace

bool claimPresenceSegment(QSharedMemory& segment, const QString& key)
{
    if (attachToRunningInstance(segment, key)) {
        segment.detach();
        return false;
    }
    return createSegment(segment, 1);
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
    if (attachToRunningInstance(segment, key))
        return handOverToRunningInstance(segment);
    if (!createSegment(segment, 10))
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
