#ifndef TEV_TESTS_SIM_SIMDEVICE_H
#define TEV_TESTS_SIM_SIMDEVICE_H

#include "ptyline.h"
#include "simframe.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QThread>

#include <deque>
#include <functional>

class QSocketNotifier;
class QTimer;

namespace tevsim {

// What may go wrong with a reply. A rule applies to replies to requests of
// its code (any request when the code is empty), for its count of replies
// (-1: for ever).
struct SimFault
{
    // IllegalBits: a run of eight 1 bits inside the frame, which no valid
    // frame can hold.
    enum Kind { Drop, Corrupt, Duplicate, WrongCode, Delay, Split, IllegalBits };
    Kind kind = Drop;
    int count = 1;
    QByteArray forRequestCode;
    QByteArray replyCode; // WrongCode: the code sent instead
    int delayMs = 0;      // Delay: before the reply; Split: between chunks
    int chunkSize = 0;    // Split: bytes per chunk
};

// One received frame and when it came, in milliseconds since the start.
struct SimReceived
{
    SimFrame frame;
    qint64 atMs = 0;
};

// A device on the far end of a pseudo-terminal, run on a thread of its own:
// it splits and decodes what the program sends, records it, asks the
// subclass for replies and sends them, paced at the line's baud rate and
// bent by the fault rules. Every public call is safe from any thread.
class SimDevice : public QObject
{
    Q_OBJECT
public:
    // No parent: the device moves to its own thread while it runs.
    explicit SimDevice(qint32 baud);
    ~SimDevice() override;

    // Opens the line and starts the device's thread; false without a pty.
    bool start();
    void stop();
    QString portPath() const;
    qint32 baud() const { return m_baud; }

    // Faults.
    void addFault(const SimFault& fault);
    void dropReplies(int count, const QByteArray& forRequestCode = QByteArray());
    void corruptReplies(int count, const QByteArray& forRequestCode = QByteArray());
    void duplicateReplies(int count, const QByteArray& forRequestCode = QByteArray());
    void answerWithCode(const QByteArray& replyCode, int count, const QByteArray& forRequestCode = QByteArray());
    void delayReplies(int ms, int count = -1, const QByteArray& forRequestCode = QByteArray());
    void splitReplies(int chunkSize, int gapMs, int count = -1, const QByteArray& forRequestCode = QByteArray());
    // A silent device records what it receives and answers nothing.
    void setSilent(bool silent);
    bool isSilent() const;
    // Ties a fault to the frame it is about rather than to a moment of the
    // test's thread: the action runs in the device's thread when the
    // occurrence-th frame of the code (of any code when empty) reaches the
    // device, before the device answers it, so a fault it sets (silence,
    // dropped or wrong replies, a closed line) applies to that very frame.
    // Safe from any thread; made before the frame can come, it cannot miss it.
    void onFrame(const QByteArray& requestCode, const std::function<void()>& action, int occurrence = 1);
    // Sends bytes at the line's pace without a frame around them.
    void sendRaw(const QByteArray& bytes);
    // Closes the device's end: the program sees the line go away.
    void closeLine();
    // Off: replies leave at once instead of at the baud rate.
    void setPacing(bool paced);

    // Answers a frame that reached the device another way than its own line
    // (over a modem's radio): it is recorded like one from the line, and the
    // replies are handed back instead of sent. A silent device answers
    // nothing. The device need not have been started.
    QList<SimFrame> answerRelayed(const SimFrame& request);

    QList<SimReceived> received() const;
    QList<QByteArray> receivedCodes() const;
    int receivedCount() const;
    // Bytes that arrived while the program's end ran at another speed.
    qint64 garbledByteCount() const;
    // Every byte that crossed the line, in each direction.
    qint64 bytesReceived() const;
    qint64 bytesSent() const;
    void clearReceived();

    // The time that many bytes take on the line, 10 bits (8N1) each at the
    // baud rate, rounded up: a byte reaches the far end only once its last
    // bit has crossed, never sooner than a real line would carry it.
    static qint64 lineMicroseconds(qint32 baud, qint64 byteCount)
    {
        return baud > 0 ? (byteCount * 10'000'000 + baud - 1) / baud : 0;
    }

signals:
    // Emitted in the device's thread for every decoded frame, before the
    // device counts and answers it: a receiver connected directly can change
    // how this very frame is answered, and the fault it sets is in place
    // once the frame shows among the received ones.
    void frameReceived(const QByteArray& code);

protected:
    // The replies to one request; runs in the device's thread with the
    // device lock held (subclasses guard their own state with it).
    virtual QList<SimFrame> respond(const SimFrame& request) = 0;
    QMutex& deviceLock() const { return m_lock; }

private slots:
    void begin();
    void end();
    void readLine();
    void pump();

private:
    struct Segment
    {
        QByteArray bytes;
        int sent = 0;
        qint64 startUs = 0;
        bool paced = true;
    };
    struct ReplyPlan
    {
        bool drop = false;
        int copies = 1;
        int sumError = 0;
        bool illegalBits = false;
        QByteArray replyCode;
        int delayMs = 0;
        int chunkSize = 0;
        int gapMs = 0;
    };

    void runInDevice(const std::function<void()>& work);
    void queueSegment(const QByteArray& bytes, qint64 earliestUs);
    void noteReceivedOnLine(int byteCount);
    bool isPaced() const;
    // The bytes of a segment whose last bit has crossed the line by now.
    int bytesDue(const Segment& segment, qint64 now) const;
    void handleRun(const QByteArray& run);
    void sendReply(const SimFrame& request, SimFrame reply);
    ReplyPlan planFor(const QByteArray& requestCode);
    qint64 nowUs() const { return m_clock.nsecsElapsed() / 1000; }

    const qint32 m_baud;
    PtyLine m_line;
    QThread m_thread;
    QThread* m_ownerThread = nullptr;
    QElapsedTimer m_clock;

    // Owned by the device's thread.
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_pacer = nullptr;
    SimFrameSplitter m_splitter;
    std::deque<Segment> m_segments;
    qint64 m_lineFreeUs = 0;
    qint64 m_receiveLineFreeUs = 0;

    mutable QMutex m_lock;
    QList<SimFault> m_faults;
    bool m_silent = false;
    bool m_paced = true;
    QList<SimReceived> m_received;
    qint64 m_garbled = 0;
    qint64 m_bytesReceived = 0;
    qint64 m_bytesSent = 0;
};

} // namespace tevsim

#endif
