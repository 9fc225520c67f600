// The serial transport through a real QSerialPort on a pseudo-terminal, with
// the simulated instrument on the far end.
#include "Communications/tevbuspacket.h"
#include "DDComms/ddinterfacehandler.h"
#include "DDComms/serialportinterface.h"
#include "siminstrument.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>

using namespace tevsim;

namespace {

QByteArray command(const char* code, quint8 type, const QByteArray& payload = QByteArray())
{
    return TevBusPacket(code, payload, QByteArray(4, '\0'), type, 1).encode();
}

// The first whole frame in what the handler has received so far.
QByteArray firstFrame(DDInterfaceHandler& handler, QByteArray& pending)
{
    pending += handler.readAll();
    const int start = pending.indexOf('\x7E');
    const int end = start < 0 ? -1 : pending.indexOf('\x7E', start + 1);
    return end < 0 ? QByteArray() : pending.mid(start, end - start + 1);
}

struct Link
{
    explicit Link(const QString& port, int rxTimeoutMs = 500)
        : transport(new SerialPortInterface(port, SerialPortSettings(), rxTimeoutMs))
        , handler(transport)
    {
        // Emitted in the transport's thread: counted there with an atomic,
        // never waited on. A QSignalSpy would be filled by that thread while
        // this one reads it.
        QObject::connect(&handler, &DDInterfaceHandler::finished, &handler, [this] { ++ended; },
                         Qt::DirectConnection);
        handler.start();
    }
    // Declared first, so it outlives the handler, whose destructor waits for
    // the transport's thread.
    std::atomic<int> ended{0};
    SerialPortInterface* transport;
    DDInterfaceHandler handler;
};

} // namespace

class tst_SerialTransport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void openFailureEndsClosed();
    void exchangesFramesWithTheInstrument();
    void writeWakesTheSleepingLoop();
    void silentLineStaysOpen();
    void shortReceiveTimeoutEndsOnASilentPass();
    void lineClosedByTheDeviceEndsTheLoop();
    void bulkWriteLosesNoBytes();
    void laterWritesFollowWhatThePortStillHolds();

private:
    SimInstrument* m_instrument = nullptr;
};

void tst_SerialTransport::init()
{
    m_instrument = new SimInstrument;
    QVERIFY(m_instrument->start());
}

void tst_SerialTransport::cleanup()
{
    delete m_instrument;
    m_instrument = nullptr;
}

void tst_SerialTransport::openFailureEndsClosed()
{
    Link link("/dev/tev-no-such-port");
    QTRY_COMPARE_WITH_TIMEOUT(link.ended.load(), 1, 2000);
    QCOMPARE(link.handler.connectionState(), 3);
    link.handler.write(command("AB", 1));
    QTest::qWait(50);
    QCOMPARE(m_instrument->receivedCount(), 0);
}

void tst_SerialTransport::exchangesFramesWithTheInstrument()
{
    Link link(m_instrument->portPath());
    QTRY_COMPARE(link.handler.connectionState(), 2);
    link.handler.write(command("AB", 1));
    QByteArray pending;
    QTRY_VERIFY(!firstFrame(link.handler, pending).isEmpty());
    const TevBusPacket reply(firstFrame(link.handler, pending));
    QVERIFY(reply.isValid());
    QCOMPARE(reply.code(), QByteArray("ab"));
    QCOMPARE(reply.payload(), m_instrument->identity().com.serial);
    QCOMPARE(reply.sourceAddress(), m_instrument->identity().com.address);
    QCOMPARE(m_instrument->receivedCodes(), QList<QByteArray>({"AB"}));
}

void tst_SerialTransport::writeWakesTheSleepingLoop()
{
    Link link(m_instrument->portPath());
    QTRY_COMPARE(link.handler.connectionState(), 2);
    for (int round = 1; round <= 3; ++round) {
        // Let the loop fall asleep for its full period first.
        QTest::qWait(120);
        QElapsedTimer clock;
        clock.start();
        link.handler.write(command("AG", 1));
        QVERIFY(QTest::qWaitFor([&] { return m_instrument->receivedCount() == round; }, 1000));
        QVERIFY2(clock.elapsed() < SerialPortInterface::kPassMs / 2, qPrintable(QString::number(clock.elapsed())));
    }
}

void tst_SerialTransport::silentLineStaysOpen()
{
    Link link(m_instrument->portPath(), 500);
    QTRY_COMPARE(link.handler.connectionState(), 2);
    QTest::qWait(900);
    QCOMPARE(link.handler.connectionState(), 2);
    QCOMPARE(link.ended.load(), 0);
}

void tst_SerialTransport::shortReceiveTimeoutEndsOnASilentPass()
{
    Link link(m_instrument->portPath(), 99);
    QTRY_COMPARE_WITH_TIMEOUT(link.ended.load(), 1, 2000);
    QCOMPARE(link.handler.connectionState(), 3);
}

void tst_SerialTransport::lineClosedByTheDeviceEndsTheLoop()
{
    Link link(m_instrument->portPath());
    QTRY_COMPARE(link.handler.connectionState(), 2);
    m_instrument->closeLine();
    QTRY_COMPARE_WITH_TIMEOUT(link.ended.load(), 1, 2000);
    QCOMPARE(link.handler.connectionState(), 3);
}

// 150 frames of 200 bytes: far more than the line's buffer holds at once.
static QByteArray burstBeyondTheLineBuffer()
{
    QByteArray burst;
    for (int i = 0; i < 150; ++i)
        burst += command("SE", 2, QByteArray(200, char('a' + i % 26)));
    return burst;
}

void tst_SerialTransport::bulkWriteLosesNoBytes()
{
    m_instrument->setSilent(true);
    Link link(m_instrument->portPath());
    QTRY_COMPARE(link.handler.connectionState(), 2);
    link.handler.write(burstBeyondTheLineBuffer());
    QTRY_COMPARE_WITH_TIMEOUT(m_instrument->receivedCount(), 150, 5000);
}

// A write that finds the port still holding bytes of an earlier one (more
// than the line took at once) must not pass them on the line.
void tst_SerialTransport::laterWritesFollowWhatThePortStillHolds()
{
    m_instrument->setSilent(true);
    Link link(m_instrument->portPath());
    QTRY_COMPARE(link.handler.connectionState(), 2);
    link.handler.write(burstBeyondTheLineBuffer());
    for (int i = 0; i < 5; ++i) {
        // The loop's own pass in between hands the rest of the burst to the
        // port; the later frames must wait for it all the same.
        QTest::qWait(i);
        link.handler.write(command("AB", 1));
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_instrument->receivedCount(), 155, 5000);
    const QList<QByteArray> codes = m_instrument->receivedCodes();
    QCOMPARE(codes.mid(0, 150), QList<QByteArray>() << QVector<QByteArray>(150, "SE").toList());
    QCOMPARE(codes.mid(150), QList<QByteArray>() << QVector<QByteArray>(5, "AB").toList());
}

QTEST_GUILESS_MAIN(tst_SerialTransport)
#include "tst_serialtransport.moc"
