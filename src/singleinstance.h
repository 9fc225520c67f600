#ifndef TEV_SINGLEINSTANCE_H
#define TEV_SINGLEINSTANCE_H

#include <QObject>
#include <QSharedMemory>
#include <QString>

class QTimer;

// Keys of the single-instance segments of the three windowed modes.
extern const char* const INSTRUMENT_APPLICATION_SEGMENT_KEY;
extern const char* const DATA_VIEW_SEGMENT_KEY;
extern const char* const DEVICE_CONFIGURATION_SEGMENT_KEY;

// First byte of a handshake segment.
enum SegmentState_t : char {
    SEGMENT_IDLE = 0,
    SEGMENT_RAISE_REQUESTED = 1,
    SEGMENT_CLOSED = 2,
};

// Both claims first remove a segment left behind by a process that crashed,
// which outlives it here; one that a running instance holds stays.

// Presence-only guard of the instrument application: true when this process
// now holds the segment, false when another instance runs or it cannot be made.
bool claimPresenceSegment(QSharedMemory& segment, const QString& key);

// The first-byte handshake of the data viewer and the device setup. Returns 0
// when this process goes on as the running instance (holding the segment), -2
// after asking a running instance to come to the front, -1 when the segment is
// in an unexpected state or cannot be made.
int claimHandshakeSegment(QSharedMemory& segment, const QString& key);

// Watches a handshake segment for the running instance: polls byte 0 every
// 500 ms and asks the window to come to the front on a second start; marks the
// segment closed when the window closes.
class SingleInstanceWatcher : public QObject
{
    Q_OBJECT
public:
    SingleInstanceWatcher(QSharedMemory* segment, QObject* parent = nullptr, int intervalMs = 500);
    void markClosed();

signals:
    void raiseRequested();

private slots:
    void poll();

private:
    QSharedMemory* m_segment;
    QTimer* m_timer;
};

#endif
