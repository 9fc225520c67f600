/*
 * Simulates the device at the far end of a PtyLine in a thread of its own. start opens the line,
 * moves the object into that thread and builds a read notifier and a 1 ms pacer there; stop tears
 * them down and moves the object back. Bytes read from the master are counted, set aside as
 * garbled when the slave's speed differs from the device's, and otherwise split into frames that
 * are decoded, recorded and answered by respond. Each reply passes through the fault rules and is
 * queued as timed segments, which pump writes out at the line's byte rate. m_lock guards the
 * counters, the record, the rules and the flags that test threads read; other work goes through
 * runInDevice.
 */
#include "simdevice.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <memory>
#include <unistd.h>

namespace tevsim {

namespace {

// Leaves every field other than kind, count and request code at its SimFault default.
SimFault faultRule(SimFault::Kind kind, int count, const QByteArray& forRequestCode)
{
    SimFault fault;
    fault.kind = kind;
    fault.count = count;
    fault.forRequestCode = forRequestCode;
    return fault;
}

} // namespace

SimDevice::SimDevice(qint32 baud)
    : m_baud(baud)
{
}

SimDevice::~SimDevice()
{
    stop();
}

bool SimDevice::start()
{
    // A second call while the thread runs does nothing. The blocking call to begin means the
    // notifier and pacer exist before start returns.
    if (m_thread.isRunning())
        return true;
    if (!m_line.open(m_baud))
        return false;
    m_clock.start();
    m_ownerThread = QThread::currentThread();
    // The move happens before the thread starts, from the thread that owns the object.
    // m_ownerThread lets end hand the object back.
    moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(this, "begin", Qt::BlockingQueuedConnection);
    return true;
}

void SimDevice::stop()
{
    if (!m_thread.isRunning())
        return;
    // end runs in the device thread and moves the object back before the thread quits. The line
    // closes only after the join, so no read or write can meet the close.
    QMetaObject::invokeMethod(this, "end", Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    m_line.close();
}

QString SimDevice::portPath() const
{
    return m_line.slavePath();
}

void SimDevice::begin()
{
    // Both objects are created in the device thread as children, so their events arrive there. The
    // pacer is only set up here; queueSegment starts it.
    m_notifier = new QSocketNotifier(m_line.masterDescriptor(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SimDevice::readLine);
    m_pacer = new QTimer(this);
    m_pacer->setTimerType(Qt::PreciseTimer);
    m_pacer->setInterval(1);
    connect(m_pacer, &QTimer::timeout, this, &SimDevice::pump);
}

void SimDevice::end()
{
    delete m_notifier;
    m_notifier = nullptr;
    delete m_pacer;
    m_pacer = nullptr;
    m_segments.clear();
    moveToThread(m_ownerThread);
}

void SimDevice::runInDevice(const std::function<void()>& work)
{
    // Runs the work directly when no thread runs or when already in the device thread, where a
    // blocking queued call would deadlock. Otherwise it blocks until the device thread has run the
    // work.
    if (!m_thread.isRunning() || QThread::currentThread() == &m_thread)
        work();
    else
        QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
}

void SimDevice::readLine()
{
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(m_line.masterDescriptor(), buffer, sizeof buffer);
        if (count <= 0) {
            // A zero read or a real error disables the notifier so it stops firing. EAGAIN means
            // the master is drained, and either way the method returns.
            if (count == 0 || (errno != EAGAIN && errno != EINTR))
                m_notifier->setEnabled(false);
            return;
        }
        const QByteArray chunk(buffer, int(count));
        {
            QMutexLocker locker(&m_lock);
            m_bytesReceived += count;
        }
        // Bytes sent at another speed arrive as noise on a real line.
        if (m_line.lineBaud() != m_baud) {
            QMutexLocker locker(&m_lock);
            m_garbled += count;
            continue;
        }
        noteReceivedOnLine(chunk.size());
        for (const QByteArray& run : m_splitter.feed(chunk)) {
            handleRun(run);
            // A receiver of frameReceived may have closed the line.
            if (!m_line.isOpen())
                return;
        }
    }
}

QList<SimFrame> SimDevice::answerRelayed(const SimFrame& request)
{
    QMutexLocker locker(&m_lock);
    m_received.append({request, m_clock.isValid() ? m_clock.elapsed() : 0});
    if (m_silent)
        return {};
    return respond(request);
}

void SimDevice::noteReceivedOnLine(int byteCount)
{
    // A pseudo-terminal hands over the program's bytes at once; a real line
    // would still be carrying them. The device answers only after the time
    // they take at its baud rate, so both directions cost line time.
    const qint64 lineUs = isPaced() ? lineMicroseconds(m_baud, byteCount) : 0;
    // m_receiveLineFreeUs is when the incoming bytes would finish arriving. Each chunk starts at
    // that time or now, whichever is later, so back-to-back chunks add up rather than overlap.
    m_receiveLineFreeUs = qMax(m_receiveLineFreeUs, nowUs()) + lineUs;
}

bool SimDevice::isPaced() const
{
    QMutexLocker locker(&m_lock);
    return m_paced;
}

int SimDevice::bytesDue(const Segment& segment, qint64 now) const
{
    if (!segment.paced)
        return segment.bytes.size();
    // Byte k (from 1) is due once lineMicroseconds(k) has passed: k at most
    // elapsed * baud / 10^7, the same rounding as lineMicroseconds.
    const qint64 due = (now - segment.startUs) * m_baud / 10'000'000;
    return int(qMin<qint64>(due, segment.bytes.size()));
}

void SimDevice::handleRun(const QByteArray& run)
{
    // Runs that do not decode are dropped and not recorded.
    const std::optional<SimFrame> request = simcodec::decode(run);
    if (!request)
        return;
    // Before the answer, so that a fault tied to this frame applies to it;
    // and before the frame is counted, so that a test that sees it counted
    // sees the fault too.
    emit frameReceived(request->code);
    {
        QMutexLocker locker(&m_lock);
        m_received.append({*request, m_clock.elapsed()});
    }
    // The line is checked again here because a hook on frameReceived may have closed it.
    if (!m_line.isOpen())
        return;
    QList<SimFrame> replies;
    {
        QMutexLocker locker(&m_lock);
        if (!m_silent)
            replies = respond(*request);
    }
    // The replies are sent after the lock is released, since planFor and isPaced take it again.
    for (const SimFrame& reply : replies)
        sendReply(*request, reply);
}

// Every matching rule applies to the same reply, so faults combine; two Delay rules of 50 and 20
// ms, for example, give 70 ms. A later Split or WrongCode rule overrides an earlier one.
SimDevice::ReplyPlan SimDevice::planFor(const QByteArray& requestCode)
{
    QMutexLocker locker(&m_lock);
    ReplyPlan plan;
    for (SimFault& fault : m_faults) {
        // A count of 0 marks a spent rule, and an empty request code matches any request.
        if (fault.count == 0 || (!fault.forRequestCode.isEmpty() && fault.forRequestCode != requestCode))
            continue;
        // A negative count is never decremented, so that rule never runs out.
        if (fault.count > 0)
            --fault.count;
        switch (fault.kind) {
        case SimFault::Drop: plan.drop = true; break;
        case SimFault::Corrupt: plan.sumError = 1; break;
        case SimFault::Duplicate: plan.copies = 2; break;
        case SimFault::WrongCode: plan.replyCode = fault.replyCode; break;
        case SimFault::Delay: plan.delayMs += fault.delayMs; break;
        case SimFault::Split:
            plan.chunkSize = fault.chunkSize;
            plan.gapMs = fault.delayMs;
            break;
        case SimFault::IllegalBits: plan.illegalBits = true; break;
        }
    }
    return plan;
}

void SimDevice::sendReply(const SimFrame& request, SimFrame reply)
{
    const ReplyPlan plan = planFor(request.code);
    if (plan.drop)
        return;
    if (!plan.replyCode.isEmpty())
        reply.code = plan.replyCode;
    QByteArray bytes = simcodec::encode(reply, plan.sumError);
    if (plan.illegalBits && bytes.size() > 2)
        bytes[bytes.size() / 2] = char(0xFF);
    // A reply leaves no sooner than the request has finished arriving, plus any delay.
    qint64 earliestUs = qMax(nowUs(), m_receiveLineFreeUs) + qint64(plan.delayMs) * 1000;
    for (int copy = 0; copy < plan.copies; ++copy) {
        if (plan.chunkSize <= 0) {
            queueSegment(bytes, earliestUs);
            continue;
        }
        // Example: a chunk size of 4 on a 10-byte frame queues 4, 4 and 2 bytes. Each chunk is due
        // gapMs after the previous one ends on the line. A duplicate copy repeats the whole
        // sequence, starting after the last chunk's gap.
        for (int at = 0; at < bytes.size(); at += plan.chunkSize) {
            queueSegment(bytes.mid(at, plan.chunkSize), earliestUs);
            earliestUs = m_lineFreeUs + qint64(plan.gapMs) * 1000;
        }
    }
}

void SimDevice::queueSegment(const QByteArray& bytes, qint64 earliestUs)
{
    Segment segment;
    segment.bytes = bytes;
    // A segment never starts before the previous one ends, and an unpaced segment takes no line
    // time. Pacing is fixed per segment when it is queued.
    segment.startUs = qMax(earliestUs, m_lineFreeUs);
    segment.paced = isPaced();
    m_lineFreeUs = segment.startUs + (segment.paced ? lineMicroseconds(m_baud, bytes.size()) : 0);
    m_segments.push_back(segment);
    if (m_pacer && !m_pacer->isActive())
        m_pacer->start();
    // pump runs at once, so bytes that are already due go out without waiting for a tick.
    pump();
}

void SimDevice::pump()
{
    qint64 now = nowUs();
    // Only the front segment is written, and only the bytes due so far. The loop ends when the
    // line closes, leaving the rest of the queue.
    while (!m_segments.empty() && m_line.isOpen()) {
        Segment& segment = m_segments.front();
        if (now < segment.startUs)
            return;
        const int due = bytesDue(segment, now);
        if (due > segment.sent) {
            const ssize_t written = ::write(m_line.masterDescriptor(), segment.bytes.constData() + segment.sent,
                                            size_t(due - segment.sent));
            if (written > 0) {
                segment.sent += int(written);
                QMutexLocker locker(&m_lock);
                m_bytesSent += written;
            }
        }
        if (segment.sent < segment.bytes.size()) {
            // The pacer ticks once a millisecond; a byte due sooner than that
            // is waited for here, so a reply ends on time, not on the tick.
            const qint64 nextDueUs =
                segment.startUs + (segment.paced ? lineMicroseconds(m_baud, segment.sent + 1) : 0);
            const qint64 waitUs = nextDueUs - nowUs();
            if (waitUs >= 1000)
                return;
            if (waitUs > 0)
                QThread::usleep(quint64(waitUs));
            now = nowUs();
            continue;
        }
        m_segments.pop_front();
    }
    // The pacer is stopped once the queue is empty and is restarted by the next queueSegment.
    if (m_segments.empty() && m_pacer)
        m_pacer->stop();
}

void SimDevice::addFault(const SimFault& fault)
{
    QMutexLocker locker(&m_lock);
    m_faults.append(fault);
}

void SimDevice::dropReplies(int count, const QByteArray& forRequestCode)
{
    // count is how many matching replies a rule affects, where a negative count means no limit. An
    // empty forRequestCode matches any request.
    addFault(faultRule(SimFault::Drop, count, forRequestCode));
}

void SimDevice::corruptReplies(int count, const QByteArray& forRequestCode)
{
    addFault(faultRule(SimFault::Corrupt, count, forRequestCode));
}

void SimDevice::duplicateReplies(int count, const QByteArray& forRequestCode)
{
    addFault(faultRule(SimFault::Duplicate, count, forRequestCode));
}

void SimDevice::answerWithCode(const QByteArray& replyCode, int count, const QByteArray& forRequestCode)
{
    SimFault fault = faultRule(SimFault::WrongCode, count, forRequestCode);
    fault.replyCode = replyCode;
    addFault(fault);
}

void SimDevice::delayReplies(int ms, int count, const QByteArray& forRequestCode)
{
    SimFault fault = faultRule(SimFault::Delay, count, forRequestCode);
    fault.delayMs = ms;
    addFault(fault);
}

void SimDevice::splitReplies(int chunkSize, int gapMs, int count, const QByteArray& forRequestCode)
{
    SimFault fault = faultRule(SimFault::Split, count, forRequestCode);
    fault.chunkSize = chunkSize;
    // Split keeps its gap in delayMs, which planFor reads as gapMs for this kind only.
    fault.delayMs = gapMs;
    addFault(fault);
}

void SimDevice::setSilent(bool silent)
{
    QMutexLocker locker(&m_lock);
    // While silent, frames are still recorded and hooks still fire, but no reply is sent.
    m_silent = silent;
}

bool SimDevice::isSilent() const
{
    QMutexLocker locker(&m_lock);
    return m_silent;
}

void SimDevice::onFrame(const QByteArray& requestCode, const std::function<void()>& action, int occurrence)
{
    // Connected in the device's thread, which alone ever calls the hook: the
    // hand-over to it orders the hook's making before its calls.
    runInDevice([this, requestCode, action, occurrence] {
        auto seen = std::make_shared<int>(0);
        // occurrence counts matching frames from the moment the hook is connected, starting at 1.
        // The action fires only on that match, because the shared counter keeps rising past it.
        connect(this, &SimDevice::frameReceived, this, [requestCode, action, occurrence, seen](const QByteArray& code) {
            if ((requestCode.isEmpty() || code == requestCode) && ++*seen == occurrence)
                action();
        }, Qt::DirectConnection);
    });
}

void SimDevice::setPacing(bool paced)
{
    QMutexLocker locker(&m_lock);
    // Read when a chunk arrives and when a segment is queued; segments already queued keep their
    // own setting.
    m_paced = paced;
}

void SimDevice::sendRaw(const QByteArray& bytes)
{
    // Raw bytes skip the fault rules and wait behind any queued segment.
    runInDevice([this, bytes] { queueSegment(bytes, nowUs()); });
}

void SimDevice::closeLine()
{
    runInDevice([this] {
        // Also called from a receiver of frameReceived, inside the
        // notifier's own signal.
        if (m_notifier) {
            m_notifier->setEnabled(false);
            // deleteLater instead of delete, because the notifier may still be inside its own
            // activated signal. readLine and pump see isOpen go false and stop.
            m_notifier->deleteLater();
        }
        m_notifier = nullptr;
        m_segments.clear();
        m_line.close();
    });
}

QList<SimReceived> SimDevice::received() const
{
    QMutexLocker locker(&m_lock);
    // Returns a copy taken under the lock, so the caller can read it while the device keeps
    // recording.
    return m_received;
}

QList<QByteArray> SimDevice::receivedCodes() const
{
    QMutexLocker locker(&m_lock);
    QList<QByteArray> codes;
    for (const SimReceived& entry : m_received)
        codes.append(entry.frame.code);
    return codes;
}

int SimDevice::receivedCount() const
{
    QMutexLocker locker(&m_lock);
    return m_received.size();
}

qint64 SimDevice::garbledByteCount() const
{
    QMutexLocker locker(&m_lock);
    return m_garbled;
}

qint64 SimDevice::bytesReceived() const
{
    QMutexLocker locker(&m_lock);
    return m_bytesReceived;
}

qint64 SimDevice::bytesSent() const
{
    QMutexLocker locker(&m_lock);
    return m_bytesSent;
}

void SimDevice::clearReceived()
{
    QMutexLocker locker(&m_lock);
    // Only the record of frames is cleared; the byte and garbled counts keep their totals.
    m_received.clear();
}

} // namespace tevsim
