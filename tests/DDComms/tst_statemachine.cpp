#include "Communications/tevbuspacket.h"
#include "DDComms/ddabstractstatemachine.h"

#include <QElapsedTimer>
#include <QtTest>

class tst_StateMachine : public QObject
{
    Q_OBJECT

private slots:
    void nothingIsDueBeforeArming();
    void retriesThenTimesOut_data();
    void retriesThenTimesOut();
    void stillArmedAfterTimingOut();
    void clearingDisarms();
    void packetListsKeepOrder();
    void onlyBusFramesComeBackAsSuch();
};

namespace {

// checkTimeout() counts each true answer, so it is asked exactly once per
// poll (QTRY_VERIFY would ask again after it turned true).
bool becomesDue(DDAbstractStateMachine& machine, int limitMs = 500)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < limitMs) {
        if (machine.checkTimeout())
            return true;
        QTest::qWait(2);
    }
    return false;
}

std::unique_ptr<TevBusPacket> packet(const char* code)
{
    return std::make_unique<TevBusPacket>(code, QByteArray(), QByteArray(4, '\0'), 1, 1);
}

} // namespace

void tst_StateMachine::nothingIsDueBeforeArming()
{
    DDAbstractStateMachine machine;
    QVERIFY(!machine.checkTimeout());
    QVERIFY(!machine.timedOut());
    QVERIFY(!machine.isDone());
}

void tst_StateMachine::retriesThenTimesOut_data()
{
    QTest::addColumn<int>("retries");
    QTest::newRow("no retries") << 0;
    QTest::newRow("two retries") << 2;
}

void tst_StateMachine::retriesThenTimesOut()
{
    QFETCH(int, retries);
    DDAbstractStateMachine machine;
    machine.startTimeout(30, retries);
    QVERIFY(!machine.checkTimeout());
    for (int resend = 0; resend < retries; ++resend) {
        QVERIFY(becomesDue(machine));
        QVERIFY(!machine.timedOut());
    }
    QVERIFY(becomesDue(machine));
    QVERIFY(machine.timedOut());
}

void tst_StateMachine::stillArmedAfterTimingOut()
{
    DDAbstractStateMachine machine;
    machine.startTimeout(30, 0);
    QVERIFY(becomesDue(machine));
    QVERIFY(machine.timedOut());
    // Reported again only after another full time-out, not on every call.
    QVERIFY(!machine.checkTimeout());
    QVERIFY(becomesDue(machine));
    QVERIFY(machine.timedOut());
}

void tst_StateMachine::clearingDisarms()
{
    DDAbstractStateMachine machine;
    machine.startTimeout(10, 0);
    QVERIFY(becomesDue(machine));
    machine.clearTimeout();
    QTest::qWait(20);
    QVERIFY(!machine.checkTimeout());
    QVERIFY(!machine.timedOut());
}

void tst_StateMachine::packetListsKeepOrder()
{
    DDAbstractStateMachine machine;
    QVERIFY(!machine.takeOutgoingPacket());
    QVERIFY(!machine.takeReceivedPacket());

    machine.queueOutgoingPacket(packet("AB"));
    machine.queueOutgoingPacket(packet("AG"));
    QVERIFY(machine.hasOutgoingPacket());
    QCOMPARE(asBusPacket(machine.takeOutgoingPacket())->code(), QByteArray("AB"));
    QCOMPARE(asBusPacket(machine.takeOutgoingPacket())->code(), QByteArray("AG"));
    QVERIFY(!machine.hasOutgoingPacket());

    machine.addReceivedPacket(packet("ab"));
    machine.addReceivedPacket(packet("ag"));
    QCOMPARE(asBusPacket(machine.takeReceivedPacket())->code(), QByteArray("ab"));
    machine.clearReceivedPackets();
    QVERIFY(!machine.hasReceivedPacket());
}

// The queues take any packet; a frame of another kind never passes for a bus
// frame when taken back.
void tst_StateMachine::onlyBusFramesComeBackAsSuch()
{
    DDAbstractStateMachine machine;
    machine.addReceivedPacket(std::make_unique<DDAbstractPacket>());
    machine.addReceivedPacket(packet("ab"));
    QVERIFY(!asBusPacket(machine.takeReceivedPacket()));
    QCOMPARE(asBusPacket(machine.takeReceivedPacket())->code(), QByteArray("ab"));
    QVERIFY(!asBusPacket(nullptr));
}

QTEST_GUILESS_MAIN(tst_StateMachine)
#include "tst_statemachine.moc"
