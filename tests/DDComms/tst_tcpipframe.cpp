// The frame of the TLS link and its stream decoder, fed directly.
#include "DDComms/tcpippacket.h"
#include "DDComms/tcpippacketmanager.h"
#include "tcpipframetestsupport.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

using tcpipframetest::frame;
using testsupport::hex;

namespace {

// The decoder without a transport: the test hands it the received chunks.
class Decoder : public TcpIpPacketise
{
public:
    Decoder()
        : TcpIpPacketise(nullptr)
    {
    }
    using TcpIpPacketise::decode;

    void feed(const QByteArray& stream, int chunk)
    {
        for (int at = 0; at < stream.size(); at += chunk)
            decode(stream.mid(at, chunk));
    }
    std::unique_ptr<TcpIpPacket> take(int id) { return tcpipframetest::takeFrame(*this, id); }
};

const char* const kEmptyFrame = "C9 40 14 D3 00 00 00 07 00 2A 96 CC 6F 19 00 00 04 0B";
const char* const kAbcFrame = "C9 40 14 D3 00 03 01 02 BE EF 41 42 43 96 CC 6F 19 00 00 06 53";

} // namespace

class tst_TcpIpFrame : public QObject
{
    Q_OBJECT

private slots:
    void decodesAndReencodesFixtures_data();
    void decodesAndReencodesFixtures();
    void refusesDamagedFrames_data();
    void refusesDamagedFrames();
    void encodeRefusesOversizePayload();

    void frameSplitIntoAnyChunksGivesOnePacket_data();
    void frameSplitIntoAnyChunksGivesOnePacket();
    void twoFramesInOneChunkKeepTheirOrder();
    void firstIdCreatesTheQueuesBelowIt();
    void lengthLimit();
    void damagedSumGivesNothing();
    void idsBeyondTheQueueLimitAreDropped();
    void startMarkerRightAfterABrokenOneIsFound();
    void garbageBeforeAFrameIsSkipped();
    void bulkStreamDecodesInAnyChunks_data();
    void bulkStreamDecodesInAnyChunks();

    void closeWithoutLinkAnswersAtOnce();
};

void tst_TcpIpFrame::decodesAndReencodesFixtures_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("second");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("empty payload, 18 bytes") << hex(kEmptyFrame) << 7 << 42 << QByteArray();
    QTest::newRow("three bytes") << hex(kAbcFrame) << 0x0102 << 0xBEEF << QByteArray("ABC");
}

void tst_TcpIpFrame::decodesAndReencodesFixtures()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, id);
    QFETCH(int, second);
    QFETCH(QByteArray, payload);
    QCOMPARE(frame(quint16(id), quint16(second), payload), bytes);

    const TcpIpPacket packet(bytes);
    QVERIFY(packet.isValid());
    QCOMPARE(int(packet.id()), id);
    QCOMPARE(int(packet.secondField()), second);
    QCOMPARE(packet.payload(), payload);
    QVERIFY(packet.receiveTime().isValid());
    QCOMPARE(packet.encode(), bytes);
}

void tst_TcpIpFrame::refusesDamagedFrames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = hex(kAbcFrame);
    QByteArray badEnd = good;
    badEnd[13] = char(0x97);
    QByteArray badSum = good;
    badSum[good.size() - 1] = char(0x54);
    QByteArray badPayload = good;
    badPayload[10] = 'a';
    QTest::newRow("17 bytes") << good.left(17);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("end marker") << badEnd;
    QTest::newRow("sum") << badSum;
    QTest::newRow("payload changed") << badPayload;
}

void tst_TcpIpFrame::refusesDamagedFrames()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!TcpIpPacket(bytes).isValid());
}

void tst_TcpIpFrame::encodeRefusesOversizePayload()
{
    const TcpIpPacket packet(frame(1, 2, QByteArray(TcpIpFrame::kMaxPayload + 1, 'x')));
    QVERIFY(packet.isValid());
    QVERIFY(packet.encode().isEmpty());
    const QByteArray largest = frame(1, 2, QByteArray(TcpIpFrame::kMaxPayload, 'x'));
    QCOMPARE(TcpIpPacket(largest).encode(), largest);
}

void tst_TcpIpFrame::frameSplitIntoAnyChunksGivesOnePacket_data()
{
    QTest::addColumn<int>("chunk");
    for (int chunk : {1, 2, 3, 7, 17, 4096})
        QTest::newRow(qPrintable(QString::number(chunk))) << chunk;
}

void tst_TcpIpFrame::frameSplitIntoAnyChunksGivesOnePacket()
{
    QFETCH(int, chunk);
    Decoder decoder;
    QSignalSpy ready(&decoder, SIGNAL(readyRead(int)));
    decoder.feed(frame(3, 9, QByteArray(500, 'p')), chunk);
    QCOMPARE(ready.count(), 1);
    QCOMPARE(ready.first().first().toInt(), 3);
    const auto packet = decoder.take(3);
    QVERIFY(packet);
    QCOMPARE(packet->payload(), QByteArray(500, 'p'));
    QVERIFY(!decoder.hasPacket(3));
}

void tst_TcpIpFrame::twoFramesInOneChunkKeepTheirOrder()
{
    Decoder decoder;
    decoder.feed(frame(1, 0, "first") + frame(1, 0, "second"), 4096);
    QCOMPARE(decoder.take(1)->payload(), QByteArray("first"));
    QCOMPARE(decoder.take(1)->payload(), QByteArray("second"));
    QVERIFY(!decoder.take(1));
}

void tst_TcpIpFrame::firstIdCreatesTheQueuesBelowIt()
{
    Decoder decoder;
    QVERIFY(!decoder.hasPacket(5));
    QCOMPARE(decoder.queueCount(), 0);
    decoder.feed(frame(5, 0, "x"), 4096);
    QCOMPARE(decoder.queueCount(), 6);
    for (int id = 0; id < 5; ++id)
        QVERIFY(!decoder.hasPacket(id));
    QVERIFY(decoder.hasPacket(5));
}

void tst_TcpIpFrame::lengthLimit()
{
    Decoder decoder;
    QSignalSpy ready(&decoder, SIGNAL(readyRead(int)));
    // The refused frame's payload holds no start marker, so the decoder finds
    // the frame after it.
    decoder.feed(frame(1, 0, QByteArray(10000, '\0')) + frame(2, 0, QByteArray(10001, '\0'))
                     + frame(3, 0, "after"),
                 4096);
    QCOMPARE(ready.count(), 2);
    QCOMPARE(decoder.take(1)->payload().size(), 10000);
    QVERIFY(!decoder.hasPacket(2));
    QCOMPARE(decoder.take(3)->payload(), QByteArray("after"));
}

void tst_TcpIpFrame::damagedSumGivesNothing()
{
    Decoder decoder;
    QSignalSpy ready(&decoder, SIGNAL(readyRead(int)));
    QByteArray bad = frame(4, 0, "data");
    bad[bad.size() - 1] = char(bad.at(bad.size() - 1) + 1);
    decoder.feed(bad, 1);
    QCOMPARE(ready.count(), 0);
    QCOMPARE(decoder.queueCount(), 0);
    decoder.feed(frame(0, 0, "next"), 1);
    QCOMPARE(ready.count(), 1);
}

void tst_TcpIpFrame::idsBeyondTheQueueLimitAreDropped()
{
    Decoder decoder;
    QSignalSpy ready(&decoder, SIGNAL(readyRead(int)));
    decoder.feed(frame(256, 0, "x") + frame(65535, 0, "x"), 4096);
    QCOMPARE(ready.count(), 0);
    QCOMPARE(decoder.queueCount(), 0);
    decoder.feed(frame(255, 0, "y"), 4096);
    QCOMPARE(ready.count(), 1);
    QCOMPARE(decoder.queueCount(), DDAbstractPacketise::kMaxQueues);
    QCOMPARE(decoder.take(255)->payload(), QByteArray("y"));
}

void tst_TcpIpFrame::startMarkerRightAfterABrokenOneIsFound()
{
    Decoder decoder;
    decoder.feed(hex("C9 40 14") + frame(6, 0, "kept"), 1);
    QVERIFY(decoder.hasPacket(6));
    Decoder again;
    again.feed(hex("C9 C9 40") + frame(6, 0, "kept"), 4096);
    QVERIFY(again.hasPacket(6));
}

void tst_TcpIpFrame::garbageBeforeAFrameIsSkipped()
{
    Decoder decoder;
    decoder.feed(QByteArray("noise\xC9\x40noise", 12) + frame(2, 0, "x"), 3);
    QCOMPARE(decoder.take(2)->payload(), QByteArray("x"));
}

void tst_TcpIpFrame::bulkStreamDecodesInAnyChunks_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("chunk");
    // 10 MB of the largest frames; byte by byte 1 MB keeps the test quick.
    QTest::newRow("10 MB in one chunk") << 1000 << 1000 * 10018;
    QTest::newRow("10 MB in 4 KB chunks") << 1000 << 4096;
    QTest::newRow("1 MB in 1-byte chunks") << 100 << 1;
}

void tst_TcpIpFrame::bulkStreamDecodesInAnyChunks()
{
    QFETCH(int, frames);
    QFETCH(int, chunk);
    const QByteArray one = frame(0, 0, QByteArray(TcpIpFrame::kMaxPayload, 'z'));
    QByteArray stream;
    stream.reserve(one.size() * frames);
    for (int i = 0; i < frames; ++i)
        stream += one;
    Decoder decoder;
    QElapsedTimer timer;
    timer.start();
    decoder.feed(stream, chunk);
    qInfo("%d frames in %d-byte chunks: %lld ms", frames, chunk, timer.elapsed());
    int decoded = 0;
    while (decoder.take(0))
        ++decoded;
    QCOMPARE(decoded, frames);
}

void tst_TcpIpFrame::closeWithoutLinkAnswersAtOnce()
{
    TcpIpPacketManager manager("", "9086");
    QSignalSpy finished(&manager, &TcpIpPacketManager::finished);
    QVERIFY(manager.close());
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 0);
}

QTEST_GUILESS_MAIN(tst_TcpIpFrame)
#include "tst_tcpipframe.moc"
