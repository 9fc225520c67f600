// The serial-port worker: its framer on its own, then the worker on a
// pseudo-terminal with the simulated instrument on the far end.
#include "Communications/tevbuspacket.h"
#include "Discovery/serialportframer.h"
#include "Helper/wakeevent.h"
#include "discoverytestsupport.h"
#include "siminstrument.h"
#include "testsupport.h"

#include <QtTest>

using discoverytest::PortWorker;
using testsupport::hex;
using namespace tevsim;

namespace {

// A complete frame with its opening and closing flag bytes. The tests take its body as ab.mid(1,
// ab.size() - 2), without the two flags, and use its first five or six bytes as a half-received
// frame.
const char* const kAbFrame = "7E 10 02 01 00 00 00 00 F9 7C BE 5F 24 14 23 00 4A E0 7E";

// A reply as the simulated device frames it, flags included.
QByteArray simulatedReply(const QByteArray& code, const QByteArray& payload)
{
    SimFrame frame = SimFrame::reply(code, payload);
    // The type and both addresses are fixed, so frames built here differ only in code and payload.
    frame.type = 1;
    frame.source = hex("10 20 30 40");
    frame.destination = hex("FA FA FA FA");
    return simcodec::encode(frame);
}

QByteArray abCommand(quint8 type)
{
    // Only the raw frame bytes are kept, because write() takes those. The command has an empty
    // payload and a four-byte all-zero address.
    return makeCommsMessage(QByteArray("AB"), QByteArray(), QByteArray(4, '\0'), type, true).rawFrame;
}

bool waitForMessages(PortWorker& worker, int count, QList<commsMessage>* messages, int timeoutMs = 3000)
{
    // Each poll appends what takeMessages() returns instead of replacing it, so messages taken in
    // earlier polls still count toward count. qWaitFor returns false if the total is still below
    // count when timeoutMs runs out.
    return QTest::qWaitFor(
        [&] {
            *messages += worker.takeMessages();
            return messages->size() >= count;
        },
        timeoutMs);
}

} // namespace

class tst_SerialPortHandler : public QObject
{
    Q_OBJECT

private slots:
    void framerCutsFramesAtTheFlags_data();
    void framerCutsFramesAtTheFlags();
    void framerDropsAFrameThatOutlivesItsWindow();

    void init();
    void cleanup();
    void exchangesFramesWithTheInstrument();
    void readsEverythingThatWaits();
    void writeReportsItsOwnFailure();
    void portIsClosedWhenItsThreadEnds();
    void transmitAbandonsAHalfReceivedReply();
    void lateBytesOfAFrameAreDropped();

private:
    SimInstrument* m_instrument = nullptr;
};

void tst_SerialPortHandler::framerCutsFramesAtTheFlags_data()
{
    // bytes is fed to the framer. abandonFirst starts the framer with the first five bytes of a
    // frame already fed and then abandoned. bodies lists the bodies it must yield, in order.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("abandonFirst");
    QTest::addColumn<QList<QByteArray>>("bodies");
    const QByteArray ab = hex(kAbFrame);
    const QByteArray abBody = ab.mid(1, ab.size() - 2);
    const QByteArray flag("\x7E", 1);
    // This row and the next pin the minimum body length: 16 bytes between flags come out as a
    // body, 15 are dropped.
    QTest::newRow("sixteen bytes between flags")
        << flag + QByteArray(16, '\x01') + flag << false << QList<QByteArray>{QByteArray(16, '\x01')};
    QTest::newRow("fifteen bytes between flags") << flag + QByteArray(15, '\x01') + flag << false
                                                 << QList<QByteArray>();
    QTest::newRow("two frames in a row") << ab + ab << false << QList<QByteArray>{abBody, abBody};
    // ab.mid(1) has no opening flag, so the first frame's closing flag would have to open the
    // second. The expected single body shows that a closing flag does not also open the next
    // frame.
    QTest::newRow("two frames sharing a flag") << ab + ab.mid(1) << false << QList<QByteArray>{abBody};
    QTest::newRow("idle flags before a frame") << flag + flag + flag + ab << false << QList<QByteArray>{abBody};
    QTest::newRow("stray short run before a frame") << hex("7E 01 02 7E") + ab << false << QList<QByteArray>{abBody};
    // The tail of the abandoned frame, closing flag included, must not come out as a body, and the
    // whole frame after it must still come out.
    QTest::newRow("tail of an abandoned frame, then a frame")
        << ab.mid(5) + ab << true << QList<QByteArray>{abBody};
    // A 400-byte run is longer than any frame; it yields nothing and does not swallow the frame
    // that follows.
    QTest::newRow("run longer than any frame, then a frame")
        << flag + QByteArray(400, '\x01') + ab << false << QList<QByteArray>{abBody};
}

void tst_SerialPortHandler::framerCutsFramesAtTheFlags()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, abandonFirst);
    QFETCH(QList<QByteArray>, bodies);
    // A fresh framer is built for each pass, so the byte-by-byte pass and the whole-buffer pass
    // start from the same state, including the abandoned partial frame.
    const auto framer = [abandonFirst] {
        SerialPortFramer made;
        if (abandonFirst) {
            made.feed(hex(kAbFrame).left(5));
            made.abandonFrame();
        }
        return made;
    };
    // Byte by byte and all at once must agree.
    SerialPortFramer bytewise = framer();
    QList<QByteArray> found;
    // Feeding one byte at a time splits every frame across many feeds, so no body may depend on
    // where a feed ends.
    for (const char byte : bytes)
        found += bytewise.feed(QByteArray(1, byte)).bodies;
    QCOMPARE(found, bodies);
    QCOMPARE(framer().feed(bytes).bodies, bodies);
}

void tst_SerialPortHandler::framerDropsAFrameThatOutlivesItsWindow()
{
    const QByteArray ab = hex(kAbFrame);
    // The window here is 40 ms.
    SerialPortFramer framer(40);
    QVERIFY(framer.feed(ab.left(6)).bodies.isEmpty());
    // Sleeping 80 ms, twice the window, makes the partial frame outlive it.
    QTest::qSleep(80);
    // The late tail completes the old frame, which is dropped and reported through windowExpired.
    // The whole frame that follows in the same feed still comes out.
    const SerialPortFramer::Result late = framer.feed(ab.mid(6) + ab);
    QVERIFY(late.windowExpired);
    QCOMPARE(late.bodies, QList<QByteArray>{ab.mid(1, ab.size() - 2)});

    // The same split, sent without a pause, stays inside the window and yields its body. This
    // shows the expiry came from the sleep and not from the split.
    QVERIFY(framer.feed(ab.left(6)).bodies.isEmpty());
    const SerialPortFramer::Result inTime = framer.feed(ab.mid(6));
    QVERIFY(!inTime.windowExpired);
    QCOMPARE(inTime.bodies.size(), 1);
}

void tst_SerialPortHandler::init()
{
    // Each test function gets a fresh simulated instrument, so a line closed in one test does not
    // affect the next. cleanup deletes it.
    m_instrument = new SimInstrument;
    QVERIFY(m_instrument->start());
}

void tst_SerialPortHandler::cleanup()
{
    delete m_instrument;
    m_instrument = nullptr;
}

void tst_SerialPortHandler::exchangesFramesWithTheInstrument()
{
    PortWorker worker;
    QCOMPARE(worker->openState(), int(SerialPortHandler::PORT_NOT_OPEN));
    QVERIFY(worker.open(m_instrument->portPath(), 57600));
    QCOMPARE(worker->openState(), int(SerialPortHandler::PORT_OPEN));
    QCOMPARE(worker->GetBaud(), 57600);

    WakeEvent wake;
    worker->setWakeEvent(&wake);
    // write() returns 1 when the frame went out and 0 when it did not (see
    // writeReportsItsOwnFailure).
    QCOMPARE(worker->write(abCommand(1)), 1);
    QElapsedTimer clock;
    clock.start();
    // Waits on the wake event in slices of at most 50 ms until a packet is reported or two seconds
    // pass.
    while (!worker->hasPacket() && clock.elapsed() < 2000)
        wake.wait(50);
    const QList<commsMessage> messages = worker.takeMessages();
    QCOMPARE(messages.size(), 1);
    // The reply to the "AB" command comes back with the lower-case code "ab".
    QCOMPARE(messages.first().code, QByteArray("ab"));
    QCOMPARE(messages.first().payload, m_instrument->identity().com.serial);
    QCOMPARE(messages.first().sourceAddress, m_instrument->identity().com.address);
    QVERIFY(!worker->hasPacket());

    worker.close();
    QCOMPARE(worker->openState(), int(SerialPortHandler::PORT_NOT_OPEN));
}

void tst_SerialPortHandler::readsEverythingThatWaits()
{
    PortWorker worker;
    QVERIFY(worker.open(m_instrument->portPath(), 57600));
    m_instrument->setPacing(false);
    QByteArray burst;
    // Eighty replies with payloads 00000000 through 00000079. Together they are more than 2000
    // bytes, which is checked below.
    for (int i = 0; i < 80; ++i)
        burst += simulatedReply("ab", QByteArray::number(i).rightJustified(8, '0'));
    QVERIFY(burst.size() > 2000);
    m_instrument->sendRaw(burst);

    QList<commsMessage> messages;
    QVERIFY(waitForMessages(worker, 80, &messages));
    QCOMPARE(messages.size(), 80);
    // The last payload being 00000079 shows that all eighty arrived in order.
    QCOMPARE(messages.last().payload, QByteArray("00000079"));
}

void tst_SerialPortHandler::writeReportsItsOwnFailure()
{
    PortWorker worker;
    QCOMPARE(worker->write(abCommand(1)), 0);

    // A failed open leaves PORT_OPEN_FAILED, not PORT_NOT_OPEN, and writes still return 0.
    QVERIFY(!worker.open(QStringLiteral("/dev/pts/no-such-line"), 57600));
    QCOMPARE(worker->openState(), int(SerialPortHandler::PORT_OPEN_FAILED));
    QCOMPARE(worker->write(abCommand(1)), 0);

    QVERIFY(worker.open(m_instrument->portPath(), 57600));
    QCOMPARE(worker->write(abCommand(1)), 1);
    m_instrument->closeLine();
    // The first write after the line went is the one that fails, not the next.
    QCOMPARE(worker->write(abCommand(1)), 0);
    // QTRY_COMPARE polls, so openState may reach PORT_NOT_OPEN some time after the failed write
    // returns.
    QTRY_COMPARE(worker->openState(), int(SerialPortHandler::PORT_NOT_OPEN));
}

void tst_SerialPortHandler::portIsClosedWhenItsThreadEnds()
{
    PortWorker worker;
    QVERIFY(worker.open(m_instrument->portPath(), 57600));
    // portIsFree checks the line from outside the worker. end() alone, with no close(), is
    // expected to release it.
    QVERIFY(!discoverytest::portIsFree(m_instrument->portPath()));
    worker.end();
    QVERIFY(discoverytest::portIsFree(m_instrument->portPath()));
    QCOMPARE(worker->openState(), int(SerialPortHandler::PORT_NOT_OPEN));
}

void tst_SerialPortHandler::transmitAbandonsAHalfReceivedReply()
{
    PortWorker worker;
    QVERIFY(worker.open(m_instrument->portPath(), 57600));
    // Long enough that the next opening flag would otherwise close it as a
    // frame and leave the real reply without its opening flag.
    const QByteArray stale = simulatedReply("at", QByteArray(40, 'S'));
    // Half of a stale reply is waiting in the framer when the command goes out.
    m_instrument->sendRaw(stale.left(stale.size() / 2));
    QTest::qWait(100);

    QCOMPARE(worker->write(abCommand(1)), 1);
    QList<commsMessage> messages;
    QVERIFY(waitForMessages(worker, 1, &messages));
    // The extra wait catches any second message, and the count below requires that none arrived.
    QTest::qWait(50);
    messages += worker.takeMessages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().code, QByteArray("ab"));
}

void tst_SerialPortHandler::lateBytesOfAFrameAreDropped()
{
    PortWorker worker;
    // The 100 ms window is shorter than the 250 ms pause between the two halves, so the first
    // reply is dropped.
    worker->setFrameWindowMs(100);
    QVERIFY(worker.open(m_instrument->portPath(), 57600));
    const QByteArray late = simulatedReply("ab", "FIRST000");
    m_instrument->sendRaw(late.left(8));
    QTest::qWait(250);
    m_instrument->sendRaw(late.mid(8));
    // The late closing flag opens a window of its own; the next frame comes
    // well after that window, so it is not cut by it whatever the load.
    QTest::qWait(400);
    m_instrument->sendRaw(simulatedReply("ab", "SECOND00"));

    QList<commsMessage> messages;
    QVERIFY(waitForMessages(worker, 1, &messages));
    QTest::qWait(50);
    messages += worker.takeMessages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().payload, QByteArray("SECOND00"));
}

QTEST_GUILESS_MAIN(tst_SerialPortHandler)
#include "tst_serialporthandler.moc"
