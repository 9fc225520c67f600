// The USB packet manager on the serial transport, against the simulated
// instrument: what a communications worker sees of its link.
#include "Communications/instrument.h"
#include "Communications/processcommsmessage.h"
#include "Communications/tevbuspacket.h"
#include "Communications/tevusbpacketmanager.h"
#include "Helper/wakeevent.h"
#include "siminstrument.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace tevsim;
using testsupport::hex;

namespace {

// Four-byte destination given to setPacket by most tests here. One shared constant keeps every
// such exchange addressed to the same bytes.
const QByteArray kZeroAddress(4, '\0');

// Drains the packets the link holds right now and returns their codes in the order takePacket
// hands them out. It does not wait: with nothing received it returns an empty list at once.
QList<QByteArray> takeCodes(TevUsbPacketManager& link)
{
    QList<QByteArray> codes;
    while (link.hasPacket())
        codes.append(link.takePacket()->code());
    return codes;
}

// Codes of the packets received until there are count of them, or the
// time is up.
QList<QByteArray> collectCodes(TevUsbPacketManager& link, int count, int limitMs = 3000)
{
    // Codes gathered across polls. qWaitFor runs the event loop between polls, which lets the
    // manager read the line and queue packets. The list can end with more than count codes when
    // several arrive in one poll.
    QList<QByteArray> codes;
    const bool complete = QTest::qWaitFor([&] {
        codes += takeCodes(link);
        return codes.size() >= count;
    }, limitMs);
    // A timeout still returns what arrived. For example, with count 4 and only 3 packets in 3000
    // ms, the 3 codes come back and the caller's QCOMPARE shows which one is absent.
    Q_UNUSED(complete) // the caller compares the codes
    return codes;
}

} // namespace

// Each slot builds its own TevUsbPacketManager on the simulator's port. init and cleanup give
// every test a fresh simulated instrument, so settings such as dropped or split replies apply to
// one test only.
class tst_UsbPacketManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensAndExchanges();
    void replyWakesAWaitingWorkerAtOnce();
    void retriesSendTheSamePacketAgain();
    void repliesInPiecesAreJoined();
    void repliesAsTheDeviceBendsThem();
    void framesSharingAFlagGiveOnlyTheFirst();
    void nothingIsSentWithoutAPacket();
    void oversizedPacketIsNotSent();
    void packetCopyIsSentAsGiven();
    void sameBaudLeavesTheTransportAlone();
    void newBaudReachesAFasterDevice();
    void reopenKeepsTheLinkWorking();
    void openFailureReadsClosed();
    void closeEndsWithFinished();
    void closeAfterTheLineWentAwayStillFinishes();
    void repliesFillTheInstrumentRecord();

private:
    // Ends as soon as the link is up; the limit only matters on a busy machine.
    bool connected(TevUsbPacketManager& link) { return QTest::qWaitFor([&] { return link.connectionState() == 2; }, 10000 * testsupport::timeScale()); }
    // Owned by the fixture: created in init and deleted in cleanup. Each test's link is a local of
    // the slot, so it is gone before cleanup deletes the simulator.
    SimInstrument* m_instrument = nullptr;
};

void tst_UsbPacketManager::init()
{
    m_instrument = new SimInstrument;
    // A simulator that cannot start fails the test in init, before any link is opened on its port.
    QVERIFY(m_instrument->start());
}

void tst_UsbPacketManager::cleanup()
{
    delete m_instrument;
    m_instrument = nullptr;
}

void tst_UsbPacketManager::opensAndExchanges()
{
    // 57600 is the rate the default simulator answers at. newBaudReachesAFasterDevice shows that a
    // device at another rate gets only garbled bytes.
    TevUsbPacketManager link(m_instrument->portPath(), 57600);
    QVERIFY(connected(link));
    // The packet stays current until another setPacket replaces it. sendPacket writes whatever is
    // current, so a test can send the same packet again without setting it again.
    link.setPacket("AH", QByteArray(), m_instrument->identity().app.address, 2);
    QCOMPARE(link.currentPacket()->code(), QByteArray("AH"));
    link.sendPacket();
    QTRY_VERIFY(link.hasPacket());
    const std::unique_ptr<TevBusPacket> reply = link.takePacket();
    // The reply's code is the request's in lower case, and it keeps the request's packet type 2.
    QCOMPARE(reply->code(), QByteArray("ah"));
    QCOMPARE(reply->packetType(), quint8(2));
    QCOMPARE(reply->payload(), QByteArray("R2-0-3  150620210005"));
    // After the one reply is taken the queue is empty, and takePacket then yields a null pointer
    // rather than a stale packet.
    QVERIFY(!link.hasPacket());
    QVERIFY(!link.takePacket());

    // Checks the frame as the simulator decoded it: the destination given to setPacket, the fixed
    // source bytes the manager puts in, and the length byte for this empty type-2 request.
    const SimFrame sent = m_instrument->received().first().frame;
    QCOMPARE(sent.destination, m_instrument->identity().app.address);
    QCOMPARE(sent.source, hex("FA FA FA FA"));
    QCOMPARE(sent.lengthByte, quint8(0x30));
}

void tst_UsbPacketManager::replyWakesAWaitingWorkerAtOnce()
{
    TevUsbPacketManager link(m_instrument->portPath(), 57600);
    QVERIFY(connected(link));
    WakeEvent wake;
    // A direct connection runs wakeAll in the thread that emits readyRead, which is this test
    // thread with its event loop. A queued connection to the worker would never be delivered,
    // because the worker thread runs no event loop.
    connect(&link, &TevUsbPacketManager::readyRead, &link, [&wake] { wake.wakeAll(); }, Qt::DirectConnection);

    // The worker runs no event loop; the manager's thread (this one) does.
    std::atomic<qint64> waitedMs{-1};
    std::atomic<bool> gotPacket{false};
    // The worker sets and sends from outside the manager's thread, then sleeps on the WakeEvent.
    // It waits in slices until a packet is there or 3000 ms have passed.
    std::thread worker([&] {
        link.setPacket("AB", QByteArray(), kZeroAddress, 1);
        QElapsedTimer clock;
        clock.start();
        link.sendPacket();
        while (!link.hasPacket() && clock.elapsed() < 3000)
            wake.wait(3000);
        waitedMs = clock.elapsed();
        gotPacket = link.hasPacket();
    });
    // Spinning this thread's event loop is what lets the manager read the reply and emit
    // readyRead. Without it the worker would sleep out its whole 3000 ms.
    QTRY_VERIFY_WITH_TIMEOUT(waitedMs >= 0, 5000);
    // Joined before wake, link and the atomics go out of scope, since the worker's lambda refers
    // to all of them.
    worker.join();
    QVERIFY(gotPacket);
    // The reply takes a few milliseconds on the line; the wait must not run
    // anywhere near its limit.
    QVERIFY2(waitedMs < 300, qPrintable(QString::number(waitedMs)));
}

void tst_UsbPacketManager::retriesSendTheSamePacketAgain()
{
    // The asserts below show the effect: the first two AB requests go unanswered and the third is
    // answered.
    m_instrument->dropReplies(2, "AB");
    TevUsbPacketManager link(m_instrument->portPath(), 57600);
    QVERIFY(connected(link));
    link.setPacket("AB", QByteArray(), kZeroAddress, 1);
    // At most three sends of 300 ms each. The loop stops as soon as a reply is there, so a late
    // reply to an earlier attempt would also end it.
    for (int attempt = 0; attempt < 3 && !link.hasPacket(); ++attempt) {
        link.sendPacket();
        if (QTest::qWaitFor([&] { return link.hasPacket(); }, 300))
            break;
    }
    QCOMPARE(takeCodes(link), QList<QByteArray>({"ab"}));
    // Three identical AB frames reached the device. Each sendPacket resent the current packet
    // without a new setPacket.
    QCOMPARE(m_instrument->receivedCodes(), QList<QByteArray>({"AB", "AB", "AB"}));
}

void tst_UsbPacketManager::repliesInPiecesAreJoined()
{
    // The simulator delivers the reply in pieces. The manager must join them into one packet whose
    // payload equals the whole unit serial.
    m_instrument->splitReplies(1, 3, 1);
    TevUsbPacketManager link(m_instrument->portPath(), 57600);
    QVERIFY(connected(link));
    link.setPacket("AL", QByteArray(), kZeroAddress, 2);
    link.sendPacket();
    QTRY_VERIFY_WITH_TIMEOUT(link.hasPacket(), 3000);
    QCOMPARE(link.takePacket()->payload(), m_instrument->identity().unitSerial);
}

void tst_UsbPacketManager::repliesAsTheDeviceBendsThem()
{
    // The duplicated AB reply gives two "ab" packets. The corrupted AG reply gives none. AL
    // answered with "zz" arrives as "zz", so the manager does not match replies to their requests.
    m_instrument->duplicateReplies(1, "AB");
    m_instrument->corruptReplies(1, "AG");
    m_instrument->answerWithCode("zz", 1, "AL");
    TevUsbPacketManager link(m_instrument->portPath(), 57600);
    QVERIFY(connected(link));
    for (const char* code : {"AB", "AG", "AL", "SF"}) {
        link.setPacket(code, QByteArray(), kZeroAddress, 2);
        link.sendPacket();
        // Waits until this request is the device's latest frame before the next setPacket replaces
        // it. value() returns an empty array for index -1, so polling before the first frame
        // cannot fail on the index.
        QTRY_COMPARE(m_instrument->receivedCodes().value(m_instrument->receivedCount() - 1), QByteArray(code));
    }
    QCOMPARE(collectCodes(link, 4), QList<QByteArray>({"ab", "ab", "zz", "sf"}));
    // A further 50 ms, so that a late fifth packet would still show up as hasPacket.
    QTest::qWait(50);
    QVERIFY(!link.hasPacket());
}

void tst_UsbPacketManager::framesSharingAFlagGiveOnlyTheFirst()
{
    TevUsbPacketManager link(m_instrument->portPath(), 57600);
    QVERIFY(connected(link));
    const QByteArray first = TevBusPacket("ab", "1", kZeroAddress, 1, 0).encode();
    const QByteArray second = TevBusPacket("ag", "2", kZeroAddress, 1, 0).encode();
    const QByteArray third = TevBusPacket("ah", "3", kZeroAddress, 1, 0).encode();
    // mid(1) drops the second frame's first byte, so it starts right after the first frame's last
    // byte. The third frame is whole. The expected codes show that the frame starting on the
    // shared byte is not delivered, while the frames on each side of it are.
    m_instrument->sendRaw(hex("7E 7E") + first + second.mid(1) + third);
    QCOMPARE(collectCodes(link, 2), QList<QByteArray>({"ab", "ah"}));
}

void tst_UsbPacketManager::nothingIsSentWithoutAPacket()
{
    TevUsbPacketManager link(m_instrument->portPath(), 57600);
    QVERIFY(connected(link));
    // A fresh link has no current packet.
    QVERIFY(!link.currentPacket());
    link.sendPacket();
    QTest::qWait(100);
    // With no current packet, sendPacket writes nothing, so the device sees no frame even after
    // 100 ms.
    QCOMPARE(m_instrument->receivedCount(), 0);
}

void tst_UsbPacketManager::oversizedPacketIsNotSent()
{
    TevUsbPacketManager link(m_instrument->portPath(), 57600);
    QVERIFY(connected(link));
    // Two sends back to back. Only the 236-byte payload reaches the device; the 240-byte one is
    // dropped without a frame.
    link.setPacket("SE", QByteArray(240, 'n'), kZeroAddress, 2);
    link.sendPacket();
    link.setPacket("SE", QByteArray(236, 'n'), kZeroAddress, 2);
    link.sendPacket();
    QTRY_COMPARE(m_instrument->receivedCount(), 1);
    // Once the count reaches 1, the extra 50 ms would catch a late second frame. The payload size
    // then shows which of the two got through.
    QTest::qWait(50);
    QCOMPARE(m_instrument->received().first().frame.payload.size(), 236);
}

void tst_UsbPacketManager::packetCopyIsSentAsGiven()
{
    TevUsbPacketManager link(m_instrument->portPath(), 57600);
    QVERIFY(connected(link));
    {
        const TevBusPacket own("AS", "xyz", hex("01 02 03 04"), 2, 0);
        // own is destroyed at the closing brace, before sendPacket. The frame below still carries
        // its payload and destination, so the link must keep its own copy.
        link.setPacketCopy(&own);
    }
    link.sendPacket();
    QTRY_COMPARE(m_instrument->receivedCount(), 1);
    const SimFrame sent = m_instrument->received().first().frame;
    QCOMPARE(sent.payload, QByteArray("xyz"));
    QCOMPARE(sent.lengthByte, quint8(3));
    QCOMPARE(sent.destination, hex("01 02 03 04"));
}

void tst_UsbPacketManager::sameBaudLeavesTheTransportAlone()
{
    TevUsbPacketManager link(m_instrument->portPath(), 57600);
    QVERIFY(connected(link));
    // The spies are made after the link came up, so they count only what setBaud causes.
    QSignalSpy ended(&link, &TevUsbPacketManager::finished);
    QSignalSpy states(&link, &TevUsbPacketManager::connectionStateChanged);
    // Asking for the rate already in use leaves the state at 2, emits no state change and no
    // finished().
    link.setBaud(57600);
    QTest::qWait(100);
    QCOMPARE(states.count(), 0);
    QCOMPARE(link.connectionState(), 2);
    QCOMPARE(ended.count(), 0);
}

void tst_UsbPacketManager::newBaudReachesAFasterDevice()
{
    // The device answers at 115200 while the link opens at 57600. At mismatched rates the
    // simulator counts garbled bytes and sends no reply.
    SimInstrument modemSpeed(SimIdentity(), 115200);
    QVERIFY(modemSpeed.start());
    TevUsbPacketManager link(modemSpeed.portPath(), 57600);
    QVERIFY(connected(link));
    link.setPacket("AB", QByteArray(), kZeroAddress, 1);
    link.sendPacket();
    QTRY_VERIFY(modemSpeed.garbledByteCount() > 0);
    QVERIFY(!link.hasPacket());

    // baud() reports the new rate at once. The state may leave 2 while the transport changes, so
    // the QTRY waits for it to return.
    link.setBaud(115200);
    QCOMPARE(link.baud(), 115200);
    QTRY_COMPARE(link.connectionState(), 2);
    // No new setPacket: the AB packet set before the rate change is still current and is sent
    // again.
    link.sendPacket();
    QTRY_VERIFY(link.hasPacket());
    QCOMPARE(takeCodes(link), QList<QByteArray>({"ab"}));
}

void tst_UsbPacketManager::reopenKeepsTheLinkWorking()
{
    TevUsbPacketManager link(m_instrument->portPath(), 57600);
    QVERIFY(connected(link));
    QSignalSpy ended(&link, &TevUsbPacketManager::finished);
    link.setPacket("AB", QByteArray(), kZeroAddress, 1);
    // After reopen the packet set before it is still current. The spy shows that no finished() is
    // emitted.
    link.reopen();
    QTRY_COMPARE(link.connectionState(), 2);
    link.sendPacket();
    QTRY_VERIFY(link.hasPacket());
    // Replacing the transport is no end of the link.
    QCOMPARE(ended.count(), 0);
}

void tst_UsbPacketManager::openFailureReadsClosed()
{
    TevUsbPacketManager link("/dev/tev-no-such-port", 57600);
    // An open on a path that does not exist ends in state 3. The second check, 50 ms later, shows
    // the link does not retry and leave that state.
    QTRY_COMPARE(link.connectionState(), 3);
    QTest::qWait(50);
    QCOMPARE(link.connectionState(), 3);
}

void tst_UsbPacketManager::closeEndsWithFinished()
{
    TevUsbPacketManager link(m_instrument->portPath(), 57600);
    QVERIFY(connected(link));
    QSignalSpy ended(&link, &TevUsbPacketManager::finished);
    // On an open link, close() returns false and finished() follows later, which is why the spy
    // waits. Afterwards the state is 0.
    QVERIFY(!link.close());
    QVERIFY(ended.wait(2000));
    QCOMPARE(link.connectionState(), 0);
    // Nothing left to close: at once, and nothing follows.
    QVERIFY(link.close());
    QTest::qWait(50);
    QCOMPARE(ended.count(), 1);
    link.sendPacket();
    QVERIFY(!link.hasPacket());
}

void tst_UsbPacketManager::closeAfterTheLineWentAwayStillFinishes()
{
    TevUsbPacketManager link(m_instrument->portPath(), 57600);
    QVERIFY(connected(link));
    // The simulator's side of the line goes away, and the link moves to state 3 by itself.
    m_instrument->closeLine();
    QTRY_COMPARE(link.connectionState(), 3);
    QTest::qWait(50);
    // The spy is made only now, so it counts only a finished() caused by close().
    QSignalSpy ended(&link, &TevUsbPacketManager::finished);
    // Here close() returns true and finished() still comes, exactly once.
    QVERIFY(link.close());
    QVERIFY(ended.wait(2000));
    QTest::qWait(50);
    QCOMPARE(ended.count(), 1);
}

// The simulator's reply layouts against the program's own reply parsers.
void tst_UsbPacketManager::repliesFillTheInstrumentRecord()
{
    TevUsbPacketManager link(m_instrument->portPath(), 57600);
    QVERIFY(connected(link));
    // The record that ProcessCommsMessage fills from each parsed reply, starting from its
    // defaults.
    c_Instrument instrument;
    const struct
    {
        const char* code;
        quint8 type;
    } exchanges[] = {{"AB", 1}, {"AB", 2}, {"AG", 1}, {"AH", 2}, {"AL", 2}, {"SF", 2}, {"AW", 1}, {"AY", 1}};
    for (const auto& exchange : exchanges) {
        link.setPacket(exchange.code, QByteArray(), kZeroAddress, exchange.type);
        link.sendPacket();
        QVERIFY(QTest::qWaitFor([&] { return link.hasPacket(); }, 2000));
        // The reply is converted and parsed the way the program handles a real instrument's reply,
        // into the same record each time.
        const commsMessage message = link.takePacket()->toCommsMessage();
        ProcessCommsMessage(&message, &instrument);
    }
    const SimIdentity identity = m_instrument->identity();
    const DeviceInformation& information = instrument.information;
    QCOMPARE(information.comSerial, QString::fromLatin1(identity.com.serial));
    QCOMPARE(information.comAddress, identity.com.address);
    QCOMPARE(information.appSerial, QString::fromLatin1(identity.app.serial));
    QCOMPARE(information.appModelCode, QString("0005"));
    QCOMPARE(instrument.deviceType, 2);
    QCOMPARE(information.unitSerial, QString::fromLatin1(identity.unitSerial));
    QCOMPARE(information.instrumentName, QString::fromLatin1(identity.name));
    // QCOMPARE on floats uses Qt's fuzzy comparison, so 3.95f need not be bit-exact.
    QCOMPARE(information.batteryVoltage, 3.95f);
    QCOMPARE(information.supplyKind, 1);
}

// Runs with a QCoreApplication: no GUI is needed for serial transports.
QTEST_GUILESS_MAIN(tst_UsbPacketManager)
#include "tst_usbpacketmanager.moc"
