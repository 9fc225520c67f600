/*
 * Exercises the transport layer with no device behind it: fake interfaces stand in for a transport
 * loop, and small packetiser subclasses turn received bytes into queued packets. FakeInterface
 * keeps what its loop takes from the transmit buffer and counts its opens and loop passes.
 * AtOnceInterface takes bytes directly in the writer's thread, and LoopFedInterface hands received
 * bytes over from inside its loop and reads back the packetiser's awaited-byte hint. The tests
 * drive DDInterfaceHandler and DDAbstractPacketise through start, stop, setInterface, write and
 * the queue limits, and check states, finished signals and queue contents.
 */
#include "DDComms/ddabstractinterface.h"
#include "DDComms/ddabstractpacketise.h"
#include "DDComms/ddinterfacehandler.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {

// A byte pipe without a device: what is written is kept, what the test
// hands it is received. Its loop sleeps on the wake event like a transport.
class FakeInterface : public DDAbstractInterface
{
public:
    // openResult is what open returns; openDelayMs holds open, and so the handler, in state 1 for
    // that long.
    explicit FakeInterface(int openResult = 0, int openDelayMs = 0)
        : m_openResult(openResult)
        , m_openDelayMs(openDelayMs)
    {
    }

    // Returns a copy under the mutex, because the loop appends in another thread.
    QByteArray sent() const
    {
        QMutexLocker locker(&m_mutex);
        return m_sent;
    }
    int opens() const { return m_opens; }
    int passes() const { return m_passes; }

protected:
    // Counts the call before sleeping, so a second start that reached open would show 2.
    int open() override
    {
        ++m_opens;
        QThread::msleep(m_openDelayMs);
        return m_openResult;
    }
    // Each pass takes everything pending, keeps it and removes exactly that many bytes, 0 when
    // nothing waits. The wait is at most 20 ms, so the loop looks again even without a wake.
    void run() override
    {
        while (commsRunning()) {
            ++m_passes;
            const QByteArray pending = peekTransmit();
            if (!pending.isEmpty()) {
                QMutexLocker locker(&m_mutex);
                m_sent += pending;
            }
            removeTransmitted(pending.size());
            wakeEvent().wait(20);
        }
    }

private:
    const int m_openResult;
    const int m_openDelayMs;
    // Atomic because open and run execute off the test thread, which reads these counts.
    std::atomic<int> m_opens{0};
    std::atomic<int> m_passes{0};
    mutable QMutex m_mutex;
    QByteArray m_sent;
};

// Takes up to a few bytes at once in the writer's thread, as a transport
// whose line is short of room; the rest waits for a loop that never runs.
class AtOnceInterface : public FakeInterface
{
public:
    // room is the most bytes one writeAtOnce call takes.
    explicit AtOnceInterface(int room)
        : m_room(room)
    {
    }
    QByteArray atOnce;

protected:
    // Returns how many bytes were taken; the base class leaves the rest for the loop. With room 3,
    // "cdefg" gives "cde" here and leaves "fg" waiting.
    int writeAtOnce(const QByteArray& bytes) override
    {
        const QByteArray taken = bytes.left(m_room);
        atOnce += taken;
        return taken.size();
    }

private:
    const int m_room;
};

// Every received byte becomes a packet in the queue of the byte's value.
class BytePacketiser : public DDAbstractPacketise
{
public:
    using DDAbstractPacketise::DDAbstractPacketise;
    // Every byte decode was handed, used to prove that bytes from a replaced interface never reach
    // decode.
    QByteArray decoded;

protected:
    // Each byte's unsigned value is its queue id, so "\x02\x02" makes two packets in queue 2.
    // readyRead is emitted only for packets the queue accepted.
    void decode(QByteArray bytes) override
    {
        decoded += bytes;
        for (char byte : bytes) {
            const int id = quint8(byte);
            if (queuePacket(id, std::make_unique<DDAbstractPacket>()))
                emit readyRead(id);
        }
    }
};

// Decodes in the transport's thread, noting where it ran, and tells the
// transport how many bytes it still awaits: the value of the last byte.
class ThreadNotingPacketiser : public DDAbstractPacketise
{
public:
    // DecodeIn::TransportThread makes decode run in the transport's loop thread rather than
    // through the owner's event loop.
    explicit ThreadNotingPacketiser(DDAbstractInterface* interface)
        : DDAbstractPacketise(nullptr, nullptr, DecodeIn::TransportThread)
    {
        setInterface(interface);
    }
    ~ThreadNotingPacketiser() override { releaseTransports(); }

    // Atomic because decode writes them in the transport thread while the test thread reads them.
    std::atomic<QThread*> decodedIn{nullptr};
    std::atomic<int> lastByte{0};

protected:
    // Whatever bytes arrive, one packet is queued under id 0; the last byte's value becomes the
    // count awaitedBytes reports.
    void decode(QByteArray bytes) override
    {
        decodedIn = QThread::currentThread();
        lastByte = quint8(bytes.back());
        if (queuePacket(0, std::make_unique<DDAbstractPacket>()))
            emit readyRead(0);
    }
    // After feed("\x07") this is 7, which the loop reads back as its hint.
    int awaitedBytes() const override { return lastByte; }
};

// Hands its bytes to the reader from inside its own loop, as a transport
// does, and notes the reader's hint that came back with them.
class LoopFedInterface : public FakeInterface
{
public:
    // Bytes are appended under the lock. The empty write that follows is there so the loop, which
    // also wakes every 20 ms, picks them up.
    void feed(const QByteArray& bytes)
    {
        {
            QMutexLocker locker(&m_feedMutex);
            m_feed += bytes;
        }
        write(QByteArray());
    }
    // Starts at -1, so a test can tell that no hint has been taken yet.
    std::atomic<int> hint{-1};

protected:
    // The swap empties the feed under the lock, so appendReceived and takeAwaitedBytes run without
    // holding m_feedMutex. The hint is read right after the bytes go in.
    void run() override
    {
        while (commsRunning()) {
            QByteArray bytes;
            {
                QMutexLocker locker(&m_feedMutex);
                bytes.swap(m_feed);
            }
            if (!bytes.isEmpty()) {
                appendReceived(bytes);
                hint = takeAwaitedBytes();
            }
            wakeEvent().wait(20);
        }
    }

private:
    QMutex m_feedMutex;
    QByteArray m_feed;
};

// encode returns the bytes as given, so a write of this packet sends exactly them.
class BytesPacket : public DDAbstractPacket
{
public:
    explicit BytesPacket(const QByteArray& bytes)
        : m_bytes(bytes)
    {
    }
    QByteArray encode() const override { return m_bytes; }

private:
    QByteArray m_bytes;
};

} // namespace

class tst_Transport : public QObject
{
    Q_OBJECT

private slots:
    void handlerRelaysStatesAndEnd();
    void openFailureEndsWithoutLoop();
    void secondStartDoesNothing();
    void stopWhileOpeningKeepsTheLoopFromStarting();
    void bytesFlowBothWays();
    void argumentlessReadyReadHearsEveryPacket();
    void settingTheSameInterfaceDoesNothing();
    void newInterfaceStartsAfterTheOldEnds();
    void oldInterfaceBytesAreNotDecoded();
    void transportThreadDecodesAsBytesArrive();
    void queuesAnswerOnlyKnownIds();
    void queueIdsAreBounded();
    void fullQueueDropsItsOldestPacket();
    void stopReportsWhetherAnythingRan();
    void writeWithoutTransportSendsNothing();
    void writesAtOnceNeverPassWaitingBytes();
    void endOfNoHandlerIsIgnored();
};

// States arrive as 1, 2, 3 in that order, and finished carries the handler itself. The first stop
// returns false because a loop was running; once the link has ended, stop returns true.
void tst_Transport::handlerRelaysStatesAndEnd()
{
    auto* fake = new FakeInterface;
    DDInterfaceHandler handler(fake);
    QSignalSpy states(&handler, &DDInterfaceHandler::connectionStateChanged);
    QSignalSpy ended(&handler, &DDInterfaceHandler::finished);
    handler.start();
    QTRY_COMPARE(handler.connectionState(), 2);
    QVERIFY(!handler.stop());
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(ended.first().first().value<DDInterfaceHandler*>(), &handler);
    QCOMPARE(handler.connectionState(), 3);
    QCOMPARE(states.count(), 3);
    QCOMPARE(states.at(0).first().toInt(), 1);
    QCOMPARE(states.at(1).first().toInt(), 2);
    QCOMPARE(states.at(2).first().toInt(), 3);
    QVERIFY(handler.stop());
}

// open returns -1, so the link ends within two seconds without a loop and reads state 3. stop then
// reports true.
void tst_Transport::openFailureEndsWithoutLoop()
{
    auto* fake = new FakeInterface(-1);
    BytePacketiser packetiser(fake);
    QSignalSpy ended(&packetiser, &DDAbstractPacketise::finished);
    QVERIFY(ended.wait(2000));
    // The handler, and with it the interface, are gone; the link reads closed.
    QCOMPARE(packetiser.connectionState(), 3);
    QVERIFY(packetiser.stop());
}

// Three starts, two of them before the link is up, must open once. The 50 ms pause gives a wrongly
// started second open time to show in the count.
void tst_Transport::secondStartDoesNothing()
{
    auto* fake = new FakeInterface;
    DDInterfaceHandler handler(fake);
    handler.start();
    handler.start();
    QTRY_COMPARE(handler.connectionState(), 2);
    handler.start();
    QTest::qWait(50);
    QCOMPARE(fake->opens(), 1);
}

// open takes 200 ms, and stop is called while the state is 1. It returns true, the loop never
// makes a pass, and the link still ends in state 3.
void tst_Transport::stopWhileOpeningKeepsTheLoopFromStarting()
{
    auto* fake = new FakeInterface(0, 200);
    DDInterfaceHandler handler(fake);
    QSignalSpy ended(&handler, &DDInterfaceHandler::finished);
    handler.start();
    QTRY_COMPARE(handler.connectionState(), 1);
    QVERIFY(handler.stop());
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(fake->passes(), 0);
    QCOMPARE(handler.connectionState(), 3);
}

// A three-byte packet reaches the fake's sent bytes. Two received bytes of value 2 make two
// packets in queue 2, and a third take finds nothing.
void tst_Transport::bytesFlowBothWays()
{
    auto* fake = new FakeInterface;
    BytePacketiser packetiser(fake);
    QTRY_COMPARE(packetiser.connectionState(), 2);

    const BytesPacket packet("\x01\x02\x03");
    packetiser.write(&packet);
    QTRY_COMPARE(fake->sent(), QByteArray("\x01\x02\x03"));

    QSignalSpy ready(&packetiser, SIGNAL(readyRead(int)));
    fake->appendReceived(QByteArray("\x02\x02", 2));
    QTRY_COMPARE(ready.count(), 2);
    QCOMPARE(ready.at(0).first().toInt(), 2);
    QVERIFY(packetiser.hasPacket(2));
    QVERIFY(packetiser.takePacket(2));
    QVERIFY(packetiser.takePacket(2));
    QVERIFY(!packetiser.takePacket(2));
}

void tst_Transport::argumentlessReadyReadHearsEveryPacket()
{
    auto* fake = new FakeInterface;
    BytePacketiser packetiser(fake);
    QSignalSpy plain(&packetiser, SIGNAL(readyRead()));
    QVERIFY(plain.isValid());
    // The explicit length of 3 is needed because the leading NUL would otherwise end the literal
    // at zero bytes.
    fake->appendReceived(QByteArray("\x00\x05\x07", 3));
    QTRY_COMPARE(plain.count(), 3);
}

// Handing the running interface back in must neither end the link nor change its state in the 60
// ms that follow.
void tst_Transport::settingTheSameInterfaceDoesNothing()
{
    auto* fake = new FakeInterface;
    BytePacketiser packetiser(fake);
    QSignalSpy ended(&packetiser, &DDAbstractPacketise::finished);
    QTRY_COMPARE(packetiser.connectionState(), 2);
    packetiser.setInterface(fake);
    QTest::qWait(60);
    QCOMPARE(ended.count(), 0);
    QCOMPARE(packetiser.connectionState(), 2);
}

// Until the old loop reports its end, the state is 0 and the new interface is unopened. Only then
// is it opened once, and later writes go to it.
void tst_Transport::newInterfaceStartsAfterTheOldEnds()
{
    auto* first = new FakeInterface;
    BytePacketiser packetiser(first);
    QTRY_COMPARE(packetiser.connectionState(), 2);
    QSignalSpy ended(&packetiser, &DDAbstractPacketise::finished);

    auto* second = new FakeInterface(0, 0);
    packetiser.setInterface(second);
    // Not yet started: the old loop has not reported its end.
    QCOMPARE(second->opens(), 0);
    QCOMPARE(packetiser.connectionState(), 0);
    QVERIFY(ended.wait(2000));
    QTRY_COMPARE(packetiser.connectionState(), 2);
    QCOMPARE(second->opens(), 1);
    QCOMPARE(ended.count(), 1);

    const BytesPacket packet("x");
    packetiser.write(&packet);
    QTRY_COMPARE(second->sent(), QByteArray("x"));
}

// A byte is pending in the old interface when it is replaced. Once the new one is up, plus 20 ms,
// decode must still have seen nothing.
void tst_Transport::oldInterfaceBytesAreNotDecoded()
{
    auto* first = new FakeInterface;
    BytePacketiser packetiser(first);
    QTRY_COMPARE(packetiser.connectionState(), 2);
    first->appendReceived("\x01");
    packetiser.setInterface(new FakeInterface);
    QTRY_COMPARE(packetiser.connectionState(), 2);
    QTest::qWait(20);
    QVERIFY(packetiser.decoded.isEmpty());
}

// No event loop turns here: the packet is cut and announced in the
// transport's own thread, and the reader's hint reaches the transport at
// once.
void tst_Transport::transportThreadDecodesAsBytesArrive()
{
    // Polling with msleep rather than QTRY keeps this thread's event loop from turning. One 5 s
    // deadline covers all three waits.
    auto* fake = new LoopFedInterface;
    ThreadNotingPacketiser packetiser(fake);
    std::atomic<QThread*> announcedIn{nullptr};
    // The direct connection runs the lambda in whichever thread emits readyRead, recording where
    // the packet was announced.
    QObject::connect(&packetiser, qOverload<int>(&DDAbstractPacketise::readyRead), &packetiser,
                     [&announcedIn](int) { announcedIn = QThread::currentThread(); }, Qt::DirectConnection);
    QDeadlineTimer limit(5000);
    while (packetiser.connectionState() != 2 && !limit.hasExpired())
        QThread::msleep(1);
    fake->feed("\x07");
    while (!packetiser.hasPacket(0) && !limit.hasExpired())
        QThread::msleep(1);
    QVERIFY(packetiser.hasPacket(0));
    QVERIFY(packetiser.decodedIn.load() != nullptr);
    QVERIFY(packetiser.decodedIn.load() != QThread::currentThread());
    QCOMPARE(announcedIn.load(), packetiser.decodedIn.load());
    while (fake->hint != 7 && !limit.hasExpired())
        QThread::msleep(1);
    QCOMPARE(fake->hint.load(), 7);
}

// Byte 5 makes queueCount 6 (ids 0 to 5). Ids 0, 6, 1000 and -1 hold nothing, and taking from 6
// does not add a queue.
void tst_Transport::queuesAnswerOnlyKnownIds()
{
    auto* fake = new FakeInterface;
    BytePacketiser packetiser(fake);
    fake->appendReceived("\x05");
    QTRY_COMPARE(packetiser.queueCount(), 6);
    QVERIFY(!packetiser.hasPacket(0));
    QVERIFY(packetiser.hasPacket(5));
    QVERIFY(!packetiser.hasPacket(6));
    QVERIFY(!packetiser.hasPacket(1000));
    QVERIFY(!packetiser.hasPacket(-1));
    QVERIFY(!packetiser.takePacket(6));
    QCOMPARE(packetiser.queueCount(), 6);
}

// Id kMaxQueues - 1 is accepted and sets the count to kMaxQueues. kMaxQueues, 65535 and -1 are
// refused.
void tst_Transport::queueIdsAreBounded()
{
    class WideIds : public DDAbstractPacketise
    {
    public:
        WideIds()
            : DDAbstractPacketise(nullptr)
        {
        }
        bool put(int id) { return queuePacket(id, std::make_unique<DDAbstractPacket>()); }
    } packetiser;
    QVERIFY(packetiser.put(DDAbstractPacketise::kMaxQueues - 1));
    QVERIFY(!packetiser.put(DDAbstractPacketise::kMaxQueues));
    QVERIFY(!packetiser.put(65535));
    QVERIFY(!packetiser.put(-1));
    QCOMPARE(packetiser.queueCount(), DDAbstractPacketise::kMaxQueues);
}

// A peer that sends while nothing reads cannot grow a queue without bound.
void tst_Transport::fullQueueDropsItsOldestPacket()
{
    class Numbered : public DDAbstractPacket
    {
    public:
        explicit Numbered(int number)
            : number(number)
        {
        }
        const int number;
    };
    class Unread : public DDAbstractPacketise
    {
    public:
        Unread()
            : DDAbstractPacketise(nullptr)
        {
        }
        bool put(int id, int number) { return queuePacket(id, std::make_unique<Numbered>(number)); }
    } packetiser;
    const int cap = DDAbstractPacketise::kMaxQueuedPackets;
    QVERIFY(cap >= 1000);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Packet queue 3 is full .*oldest packet is dropped"));
    // cap + 5 packets go into queue 3, so the five oldest, numbered 0 to 4, are dropped. With cap
    // 1000, numbers 5 to 1004 remain. The expected warning is announced first.
    for (int number = 0; number < cap + 5; ++number)
        QVERIFY(packetiser.put(3, number));
    QVERIFY(packetiser.put(4, -1));

    QList<int> numbers;
    while (std::unique_ptr<DDAbstractPacket> packet = packetiser.takePacket(3))
        numbers << static_cast<Numbered*>(packet.get())->number;
    QCOMPARE(numbers.size(), cap);
    QCOMPARE(numbers.first(), 5);
    QCOMPARE(numbers.last(), cap + 4);
    QVERIFY(packetiser.takePacket(4)); // the other queue kept its packet
}

// With no interface, stop returns true and the state stays 0. With a running loop it returns
// false, then true after the end.
void tst_Transport::stopReportsWhetherAnythingRan()
{
    BytePacketiser idle(nullptr);
    QVERIFY(idle.stop());
    QCOMPARE(idle.connectionState(), 0);

    auto* fake = new FakeInterface;
    BytePacketiser packetiser(fake);
    QTRY_COMPARE(packetiser.connectionState(), 2);
    QSignalSpy ended(&packetiser, &DDAbstractPacketise::finished);
    QVERIFY(!packetiser.stop());
    QVERIFY(ended.wait(2000));
    QCOMPARE(packetiser.connectionState(), 3);
    QVERIFY(packetiser.stop());
}

// Writing a packet, or a null one, with no transport sends nothing and leaves the state at 0.
void tst_Transport::writeWithoutTransportSendsNothing()
{
    BytePacketiser packetiser(nullptr);
    const BytesPacket packet("abc");
    packetiser.write(&packet);
    packetiser.write(nullptr);
    QCOMPARE(packetiser.connectionState(), 0);
}

void tst_Transport::writesAtOnceNeverPassWaitingBytes()
{
    // Nothing starts this interface's loop, so peekTransmit shows exactly what waits.
    AtOnceInterface line(3);
    line.write(QByteArray("ab"));
    QCOMPARE(line.atOnce, QByteArray("ab"));
    QCOMPARE(line.peekTransmit(), QByteArray());
    // More than the line takes: the rest waits for the loop...
    line.write(QByteArray("cdefg"));
    QCOMPARE(line.atOnce, QByteArray("abcde"));
    QCOMPARE(line.peekTransmit(), QByteArray("fg"));
    // ...and so does everything after it, however little.
    line.write(QByteArray("h"));
    QCOMPARE(line.atOnce, QByteArray("abcde"));
    QCOMPARE(line.peekTransmit(), QByteArray("fgh"));
    // Once the loop has sent what waited, writes go at once again.
    line.removeTransmitted(3);
    line.write(QByteArray("ij"));
    QCOMPARE(line.atOnce, QByteArray("abcdeij"));
    QCOMPARE(line.peekTransmit(), QByteArray());
}

// A finished report from no handler must not end the link or emit finished.
void tst_Transport::endOfNoHandlerIsIgnored()
{
    auto* fake = new FakeInterface;
    BytePacketiser packetiser(fake);
    QTRY_COMPARE(packetiser.connectionState(), 2);
    QSignalSpy ended(&packetiser, &DDAbstractPacketise::finished);
    packetiser.handle_finished(nullptr);
    QCOMPARE(ended.count(), 0);
    QCOMPARE(packetiser.connectionState(), 2);
}

QTEST_GUILESS_MAIN(tst_Transport)
#include "tst_transport.moc"
