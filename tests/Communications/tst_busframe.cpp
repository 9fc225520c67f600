/*
 * Checks the bus frame format from both sides. TevBusPacket builds and parses frames, and the free
 * functions stuffFrameBits, unstuffFrameBits, makeCommsMessage and parseCommsMessage must agree
 * with it byte for byte. A frame is a body of header, payload and a two-byte sum, bit-stuffed and
 * placed between 0x7E flags. kAbFrame and kAbBody form one fixed reference frame, and frameAround
 * builds frames the encoder would refuse, so the parsers can be shown to reject them. The second
 * group feeds TevBusPacketise through FramerUnderTest: partial frames, shared or idle flags,
 * noise, its packet queue and its count of bytes still awaited.
 */
#include "Communications/tevbuspacket.h"
#include "testsupport.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

using testsupport::hex;

namespace {

// Exposes the stream framer's input, normally fed by the transport.
class FramerUnderTest : public TevBusPacketise
{
public:
    // The base is given nullptr, so every byte in these tests arrives through decode.
    FramerUnderTest()
        : TevBusPacketise(nullptr)
    {
    }
    using TevBusPacketise::awaitedBytes;
    using TevBusPacketise::decode;

    // Drains the queue through id 0 until nothing is left, so a later decode on the same framer is
    // counted on its own, as framesSharingAFlagGiveOnlyTheFirst relies on.
    QList<std::shared_ptr<TevBusPacket>> takeAll()
    {
        QList<std::shared_ptr<TevBusPacket>> packets;
        while (hasPacket(0))
            packets.append(std::shared_ptr<TevBusPacket>(takeBusPacket().release()));
        return packets;
    }
};

// A reference frame for an "AB" command, 19 bytes: the opening flag, 17 stuffed bytes and the
// closing flag.
const char* const kAbFrame = "7E 10 02 01 00 00 00 00 F9 7C BE 5F 24 14 23 00 4A E0 7E";
// The same frame unstuffed, 16 bytes: its first byte 0x10 counts those 16, and its last two, 04
// AE, are the byte sum of the 14 before them.
const char* const kAbBody = "10 02 01 00 00 00 00 FA FA FA FA 41 42 30 04 AE";

QByteArray zeroAddress()
{
    return QByteArray(4, '\0');
}

// A frame built around a body given byte by byte, for bodies the encoder
// would never make.
QByteArray frameAround(QByteArray body, int sumError)
{
    // Each byte is added as unsigned and the total wraps at 16 bits; kAbBody's first 14 bytes give
    // 0x04AE, so sumError 1 gives 04 AF and 256 gives 05 AE.
    quint16 sum = 0;
    for (char byte : body)
        sum = quint16(sum + quint8(byte));
    sum = quint16(sum + sumError);
    // The high byte goes first, as kAbBody ends with 04 AE.
    body.append(char(sum >> 8));
    body.append(char(sum & 0xFF));
    return stuffFrameBits(body);
}

} // namespace

class tst_BusFrame : public QObject
{
    Q_OBJECT

private slots:
    void abCommandFrameIsByteExact();
    void abFrameDecodes();
    void messageRouteBuildsTheSameFrame();
    void secondMessageFormKeepsItsFlag();
    void singleFfByteIsStuffedToNineBits();
    void wordFlagPadsToWholeWords_data();
    void wordFlagPadsToWholeWords();
    void stuffingRoundTrips_data();
    void stuffingRoundTrips();
    void sixOnesAreNotAStuffedBody();
    void unstuffStopsAtLimit();
    void randomPacketsRoundTrip();
    void oversizedPayloadIsNeverFramed_data();
    void oversizedPayloadIsNeverFramed();
    void overlongBodyIsRefused();
    void badFramesAreRefused_data();
    void badFramesAreRefused();
    void copyKeepsFieldsButNotRawFrame();
    void codeBytesAndMessage();

    void framerFindsFrameSentByteByByte();
    void framerDropsBadSum();
    void framesSharingAFlagGiveOnlyTheFirst();
    void idleFlagsGiveNothing();
    void shortRunBeforeFlagIsTakenAsIdle();
    void framerSkipsNoiseLongerThanAnyFrame();
    void framerQueueAnswersOnlyKnownIds();
    void awaitedBytesOfAFrameInProgress_data();
    void awaitedBytesOfAFrameInProgress();
    void awaitedBytesNeverExceedTheRestOfAFrame();
};

void tst_BusFrame::abCommandFrameIsByteExact()
{
    // An empty payload with flag 1 gives the length byte 0x30, the same value as the empty row of
    // wordFlagPadsToWholeWords.
    TevBusPacket packet("AB", QByteArray(), zeroAddress(), 2, 1);
    QVERIFY(packet.isValid());
    QCOMPARE(packet.lengthByte(), quint8(0x30));
    QCOMPARE(packet.encode(), hex(kAbFrame));
    // mid(1, size - 2) strips both flags, because unstuffFrameBits takes only the inner bytes.
    QCOMPARE(unstuffFrameBits(hex(kAbFrame).mid(1, hex(kAbFrame).size() - 2)), hex(kAbBody));
}

void tst_BusFrame::abFrameDecodes()
{
    TevBusPacket packet(hex(kAbFrame));
    QVERIFY(packet.isValid());
    QCOMPARE(packet.code(), QByteArray("AB"));
    QCOMPARE(packet.packetType(), quint8(2));
    QCOMPARE(packet.flag(), quint8(1));
    QCOMPARE(packet.destinationAddress(), zeroAddress());
    QCOMPARE(packet.sourceAddress(), hex("FA FA FA FA"));
    QVERIFY(packet.payload().isEmpty());
    QCOMPARE(packet.rawFrame(), hex(kAbFrame));
}

void tst_BusFrame::messageRouteBuildsTheSameFrame()
{
    // The message route with true must produce kAbFrame exactly, yet the built message reports
    // flag 0 while parsing the same bytes reports 1.
    const commsMessage message = makeCommsMessage("AB", QByteArray(), zeroAddress(), 2, true);
    QCOMPARE(message.rawFrame, hex(kAbFrame));
    QCOMPARE(message.unstuffedFrame, hex(kAbBody));
    QCOMPARE(message.sum, quint16(0x04AE));
    QCOMPARE(message.length, quint8(0x30));
    QCOMPARE(message.flag, quint8(0));
    QCOMPARE(message.sourceAddress, hex("FA FA FA FA"));

    // parseCommsMessage takes the body without its flags, and the parsed rawFrame is that flagless
    // body.
    const QByteArray body = message.rawFrame.mid(1, message.rawFrame.size() - 2);
    const std::optional<commsMessage> parsed = parseCommsMessage(body);
    QVERIFY(parsed);
    QCOMPARE(parsed->code, QByteArray("AB"));
    QCOMPARE(parsed->packetType, quint8(2));
    QCOMPARE(parsed->flag, quint8(1));
    QCOMPARE(parsed->sum, quint16(0x04AE));
    QCOMPARE(parsed->length, quint8(0x30));
    QCOMPARE(parsed->unstuffedFrame, hex(kAbBody));
    QCOMPARE(parsed->rawFrame, body);
}

void tst_BusFrame::secondMessageFormKeepsItsFlag()
{
    const QByteArray address = hex("01 02 03 04");
    // The overload that takes the address as a pointer keeps the flag it is given, here 0x55.
    const commsMessage message = makeCommsMessage("\xFF\x84", address.constData(), "0A0B0C0D", 0, 0x55, false);
    QCOMPARE(message.flag, quint8(0x55));
    QCOMPARE(message.code, hex("FF 84"));
    QCOMPARE(message.destinationAddress, address);
    QCOMPARE(message.length, quint8(8));
    // The destination sits in body bytes 3 to 6 after the byte 01, where kAbBody holds its zero
    // address.
    QCOMPARE(quint8(message.unstuffedFrame.at(2)), quint8(0x01));
    QCOMPARE(message.unstuffedFrame.mid(3, 4), address);
}

void tst_BusFrame::singleFfByteIsStuffedToNineBits()
{
    // Eight ones become nine bits: five ones, an inserted zero, then three ones (111110111),
    // padded with zeros to FB 80.
    QCOMPARE(stuffFrameBits(hex("FF")), hex("7E FB 80 7E"));
    QCOMPARE(TevBusPacket::stuffBits(hex("FF")), hex("7E FB 80 7E"));
    QCOMPARE(unstuffFrameBits(hex("FB 80")), hex("FF"));
}

void tst_BusFrame::wordFlagPadsToWholeWords_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("wordFlag");
    QTest::addColumn<int>("paddedSize");
    QTest::addColumn<int>("lengthByte");
    // With the flag, the payload pads to a multiple of four (5 gives 8) and the length byte reads
    // 0x32 against 0x30 for none; without the flag it is the plain count, 5.
    QTest::newRow("5 bytes padded to 8") << 5 << 1 << 8 << 0x32;
    QTest::newRow("whole words stay") << 8 << 1 << 8 << 0x32;
    QTest::newRow("empty") << 0 << 1 << 0 << 0x30;
    QTest::newRow("without word flag") << 5 << 0 << 5 << 5;
}

void tst_BusFrame::wordFlagPadsToWholeWords()
{
    QFETCH(int, size);
    QFETCH(int, wordFlag);
    QFETCH(int, paddedSize);
    QFETCH(int, lengthByte);
    // The padding is zero bytes, which the mid(size) comparison checks.
    const QByteArray payload(size, 'x');
    TevBusPacket packet("SE", payload, zeroAddress(), 2, wordFlag);
    QCOMPARE(packet.payload().size(), paddedSize);
    QVERIFY(packet.payload().startsWith(payload));
    QCOMPARE(packet.payload().mid(size), QByteArray(paddedSize - size, '\0'));
    QCOMPARE(packet.lengthByte(), quint8(lengthByte));

    // The message route must pad the same way and give the same length byte.
    const commsMessage message = makeCommsMessage("SE", payload, zeroAddress(), 2, wordFlag == 1);
    QCOMPARE(message.payload, packet.payload());
    QCOMPARE(message.length, quint8(lengthByte));
}

void tst_BusFrame::stuffingRoundTrips_data()
{
    QTest::addColumn<QByteArray>("body");
    // The rows cover runs of ones that cross a byte boundary, long runs, flag bytes inside the
    // body, and stuffed bits that fall short of a whole byte.
    QTest::newRow("ones across bytes") << hex("0F F8");
    QTest::newRow("all ones") << hex("FF FF FF FF FF");
    QTest::newRow("flag byte inside") << hex("7E 7E 00 7E");
    QTest::newRow("fill bits needed") << hex("1F 00 FF 3E");
    QTest::newRow("zeros") << QByteArray(16, '\0');
}

void tst_BusFrame::stuffingRoundTrips()
{
    QFETCH(QByteArray, body);
    const QByteArray framed = stuffFrameBits(body);
    // Only the two ends may be 0x7E, so a flag byte can mark nothing but the edges of a frame.
    QCOMPARE(quint8(framed.front()), quint8(0x7E));
    QCOMPARE(quint8(framed.back()), quint8(0x7E));
    const QByteArray inner = framed.mid(1, framed.size() - 2);
    QVERIFY(!inner.contains('\x7E'));
    QCOMPARE(unstuffFrameBits(inner), body);
}

void tst_BusFrame::sixOnesAreNotAStuffedBody()
{
    // FC begins with six ones in a row, which stuffing never leaves, so unstuffing returns a null
    // array and the parse fails.
    QVERIFY(unstuffFrameBits(hex("FC 00")).isNull());
    QVERIFY(!parseCommsMessage(hex("FC 00") + QByteArray(20, '\x11')));
}

void tst_BusFrame::unstuffStopsAtLimit()
{
    // mid(1) drops the opening flag and left(size - 1) drops the closing one; the limit of 3 stops
    // the output after three bytes.
    const QByteArray inner = stuffFrameBits(hex("01 02 03 04 05")).mid(1);
    QCOMPARE(unstuffFrameBits(inner.left(inner.size() - 1), 3), hex("01 02 03"));
}

void tst_BusFrame::randomPacketsRoundTrip()
{
    // A fixed seed makes a failing round repeat on every run.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 300; ++round) {
        // The payload size runs from 0 to kMaxPayload inclusive.
        QByteArray payload(int(random.bounded(TevBus::kMaxPayload + 1)), '\0');
        for (char& byte : payload)
            byte = char(random.bounded(256));
        QByteArray address(4, '\0');
        for (char& byte : address)
            byte = char(random.bounded(256));
        const QByteArray code = QByteArray(1, char(random.bounded(256))) + char(random.bounded(256));
        const int type = int(random.bounded(256));
        // Flag 0 means no padding, so the payload must come back unchanged.
        TevBusPacket sent(code, payload, address, type, 0);
        TevBusPacket received(sent.encode());
        QVERIFY2(received.isValid(), qPrintable(QString::number(round)));
        QCOMPARE(received.payload(), payload);
        QCOMPARE(received.code(), code);
        QCOMPARE(received.destinationAddress(), address);
        // Only the low five bits of the type survive the round trip, so 0x21 arrives as 1.
        QCOMPARE(received.packetType(), quint8(type & 0x1F));
        QCOMPARE(received.lengthByte(), sent.lengthByte());
    }
}

void tst_BusFrame::oversizedPayloadIsNeverFramed_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("wordFlag");
    QTest::addColumn<bool>("framed");
    // The first body byte holds the payload size plus 16, so 239 gives 255 and fits while 240
    // gives 256 and does not; with words, 236 stays 236 and 237 pads to 240.
    QTest::newRow("239 plain") << 239 << false << true;
    QTest::newRow("240 plain") << 240 << false << false;
    QTest::newRow("236 in words") << 236 << true << true;
    QTest::newRow("237 in words") << 237 << true << false;
}

void tst_BusFrame::oversizedPayloadIsNeverFramed()
{
    QFETCH(int, size);
    QFETCH(bool, wordFlag);
    QFETCH(bool, framed);
    const QByteArray payload(size, 'p');
    TevBusPacket packet("SE", payload, zeroAddress(), 2, wordFlag ? 1 : 0);
    QCOMPARE(packet.isValid(), framed);
    QCOMPARE(packet.encode().isEmpty(), !framed);
    const commsMessage message = makeCommsMessage("SE", payload, zeroAddress(), 2, wordFlag);
    // The message route refuses the same sizes and leaves rawFrame empty.
    QCOMPARE(message.rawFrame.isEmpty(), !framed);
    if (framed) {
        const TevBusPacket back(packet.encode());
        QVERIFY(back.isValid());
        QCOMPARE(back.payload(), packet.payload());
        // This checks the payload-plus-16 rule on the unstuffed frame.
        QCOMPARE(quint8(message.unstuffedFrame.at(0)), quint8(packet.payload().size() + 16));
    }
}

void tst_BusFrame::overlongBodyIsRefused()
{
    // A well-summed body of 256 bytes cannot be a frame: its length byte
    // cannot count it.
    QByteArray body = hex("00 02 01 00 00 00 00 FA FA FA FA 61 62 F2");
    // Fourteen header bytes, 240 'z' bytes and two sum bytes make 256, and the leading 00 is what
    // 256 becomes in a single byte.
    body.append(QByteArray(256 - 16, 'z'));
    const QByteArray framed = frameAround(body, 0);
    QVERIFY(!TevBusPacket(framed).isValid());
    QVERIFY(!parseCommsMessage(framed.mid(1, framed.size() - 2)));
}

void tst_BusFrame::badFramesAreRefused_data()
{
    QTest::addColumn<QByteArray>("frame");
    const QByteArray body = hex("10 02 01 00 00 00 00 FA FA FA FA 41 42 30");
    // Off by 256 changes only the high sum byte, 0x04AE to 0x05AE, so the check must compare all
    // 16 bits.
    QTest::newRow("sum off by one") << frameAround(body, 1);
    QTest::newRow("sum off by 256") << frameAround(body, 256);
    // Thirteen bytes plus the two sum bytes make 15, one short of the 16 of an empty-payload
    // frame.
    QTest::newRow("15 unstuffed bytes") << frameAround(body.left(13), 0);
    QTest::newRow("flags only") << hex("7E 7E");
    QTest::newRow("nothing") << QByteArray();
}

void tst_BusFrame::badFramesAreRefused()
{
    QFETCH(QByteArray, frame);
    QVERIFY(!TevBusPacket(frame).isValid());
    // The parse runs only when there are two bytes to strip as flags; the empty frame skips it.
    if (frame.size() >= 2)
        QVERIFY(!parseCommsMessage(frame.mid(1, frame.size() - 2)));
}

void tst_BusFrame::copyKeepsFieldsButNotRawFrame()
{
    const TevBusPacket received(hex(kAbFrame));
    // A copy keeps the decoded fields but not the bytes they came from.
    const TevBusPacket copy(received);
    QVERIFY(copy.isValid());
    QCOMPARE(copy.code(), received.code());
    QCOMPARE(copy.packetType(), received.packetType());
    QCOMPARE(copy.flag(), received.flag());
    QCOMPARE(copy.sourceAddress(), received.sourceAddress());
    QVERIFY(copy.rawFrame().isEmpty());
}

void tst_BusFrame::codeBytesAndMessage()
{
    // With flag 0, "abc" is not padded, so the message length is 3.
    const TevBusPacket packet(hex("F1 80"), "abc", hex("01 02 03 04"), 0x21, 0);
    QCOMPARE(packet.codeByte(0), quint8(0xF1));
    QCOMPARE(packet.codeByte(1), quint8(0x80));
    // Any index outside the two-byte code, above or below, gives 0.
    QCOMPARE(packet.codeByte(2), quint8(0));
    QCOMPARE(packet.codeByte(-1), quint8(0));
    const commsMessage message = packet.toCommsMessage();
    QCOMPARE(message.code, hex("F1 80"));
    QCOMPARE(message.payload, QByteArray("abc"));
    QCOMPARE(message.length, quint8(3));
    // toCommsMessage keeps 0x21 whole; only the encoded frame loses the upper bits, as
    // randomPacketsRoundTrip shows.
    QCOMPARE(message.packetType, quint8(0x21));
    QCOMPARE(message.destinationAddress, hex("01 02 03 04"));
    // The source reads FA FA FA FA although none was given, as in kAbFrame.
    QCOMPARE(message.sourceAddress, hex("FA FA FA FA"));
    QVERIFY(message.rawFrame.isEmpty());
}

void tst_BusFrame::framerFindsFrameSentByteByByte()
{
    FramerUnderTest framer;
    // readyRead carries the id of the queued packet, which is 0 for the first one.
    QSignalSpy ready(&framer, SIGNAL(readyRead(int)));
    // Feeding one byte per call checks that the framer keeps a partial frame between calls.
    for (char byte : hex(kAbFrame))
        framer.decode(QByteArray(1, byte));
    QCOMPARE(ready.count(), 1);
    QCOMPARE(ready.first().first().toInt(), 0);
    const auto packets = framer.takeAll();
    QCOMPARE(packets.size(), 1);
    QCOMPARE(packets.first()->code(), QByteArray("AB"));
    QCOMPARE(packets.first()->rawFrame(), hex(kAbFrame));
}

void tst_BusFrame::framerDropsBadSum()
{
    FramerUnderTest framer;
    QSignalSpy ready(&framer, SIGNAL(readyRead(int)));
    // A bad sum gives no signal and queues nothing.
    framer.decode(frameAround(hex("10 02 01 00 00 00 00 FA FA FA FA 41 42 30"), 1));
    QCOMPARE(ready.count(), 0);
    QVERIFY(!framer.hasPacket(0));
}

void tst_BusFrame::framesSharingAFlagGiveOnlyTheFirst()
{
    const QByteArray second = TevBusPacket("AG", QByteArray(), zeroAddress(), 1, 1).encode();
    FramerUnderTest framer;
    // second.mid(1) drops the AG frame's opening flag, so its body must share AB's closing flag,
    // and only AB is returned.
    framer.decode(hex(kAbFrame) + second.mid(1));
    const auto packets = framer.takeAll();
    QCOMPARE(packets.size(), 1);
    QCOMPARE(packets.first()->code(), QByteArray("AB"));

    // Each with its own flags, both arrive.
    framer.decode(hex(kAbFrame) + second);
    // The earlier takeAll emptied the queue, so 2 counts only this decode.
    QCOMPARE(framer.takeAll().size(), 2);
}

void tst_BusFrame::idleFlagsGiveNothing()
{
    FramerUnderTest framer;
    QSignalSpy ready(&framer, SIGNAL(readyRead(int)));
    // Flags back to back enclose nothing and give no frame.
    framer.decode(hex("7E 7E 7E 7E"));
    QCOMPARE(ready.count(), 0);
    // The idle flags do not swallow the frame that follows.
    framer.decode(hex(kAbFrame));
    QCOMPARE(ready.count(), 1);
}

void tst_BusFrame::shortRunBeforeFlagIsTakenAsIdle()
{
    FramerUnderTest framer;
    // The ten bytes between flags are fewer than the 16 of any body and are dropped, and the flag
    // that ends them still opens the AB frame.
    framer.decode(hex("7E 01 02 03 04 05 06 07 08 09 0A") + hex(kAbFrame));
    QCOMPARE(framer.takeAll().size(), 1);
}

void tst_BusFrame::framerSkipsNoiseLongerThanAnyFrame()
{
    FramerUnderTest framer;
    QSignalSpy ready(&framer, SIGNAL(readyRead(int)));
    // 5000 bytes without a flag exceed any frame, so the framer must give up the run and pick up
    // the next flag.
    framer.decode(hex("7E") + QByteArray(5000, '\x55'));
    framer.decode(hex(kAbFrame));
    QCOMPARE(ready.count(), 1);
    QCOMPARE(framer.takeAll().first()->code(), QByteArray("AB"));
}

void tst_BusFrame::framerQueueAnswersOnlyKnownIds()
{
    FramerUnderTest framer;
    framer.decode(hex(kAbFrame));
    QCOMPARE(framer.queueCount(), 1);
    QVERIFY(framer.hasPacket(0));
    QVERIFY(!framer.hasPacket(1));
    QVERIFY(!framer.hasPacket(-1));
    // An unknown id returns null and leaves the queue as it was.
    QVERIFY(!framer.takePacket(1));
    QCOMPARE(framer.queueCount(), 1);
}

void tst_BusFrame::awaitedBytesOfAFrameInProgress_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<int>("awaited");
    const QByteArray frame = hex(kAbFrame);
    QTest::newRow("nothing") << QByteArray() << 0;
    QTest::newRow("noise before a flag") << hex("01 02") << 0;
    // Only the flag: at least a header, a sum and the closing flag.
    QTest::newRow("flag") << frame.left(1) << 16;
    QTest::newRow("idle flags") << hex("7E 7E") << 16;
    // The first body byte tells the body's length, 16 bytes.
    QTest::newRow("length byte") << frame.left(2) << 16;
    // After ten bytes, 8 are awaited against the 9 still to come.
    QTest::newRow("half") << frame.left(10) << 8;
    // The 1 left is the closing flag.
    QTest::newRow("all but the flag") << frame.left(frame.size() - 1) << 1;
    QTest::newRow("whole frame") << frame << 0;
}

void tst_BusFrame::awaitedBytesOfAFrameInProgress()
{
    QFETCH(QByteArray, received);
    QFETCH(int, awaited);
    FramerUnderTest framer;
    framer.decode(received);
    QCOMPARE(framer.awaitedBytes(), awaited);
}

// The transport sleeps for the bytes still awaited, so the figure must never
// be more than the frame really has left, whatever stuffing it holds.
void tst_BusFrame::awaitedBytesNeverExceedTheRestOfAFrame()
{
    QRandomGenerator random(4711);
    for (int round = 0; round < 200; ++round) {
        // Payloads run from 0 to 59 bytes.
        QByteArray payload(int(random.bounded(0, 60)), '\0');
        for (char& byte : payload)
            byte = char(random.bounded(256));
        // Every third round is all 0xFF, the most stuffing a payload can cause, so the frame is at
        // its longest for its body.
        if (round % 3 == 0)
            payload.fill(char(0xFF));
        const QByteArray frame = TevBusPacket("ab", payload, zeroAddress(), 2, 0).encode();
        FramerUnderTest framer;
        for (int i = 0; i < frame.size(); ++i) {
            framer.decode(frame.mid(i, 1));
            // After byte i has been fed, frame.size() - 1 - i bytes of the frame remain.
            QVERIFY2(framer.awaitedBytes() <= frame.size() - 1 - i,
                     qPrintable(QString("round %1, after byte %2 of %3").arg(round).arg(i).arg(frame.size())));
        }
        // Once the closing flag is in, nothing is awaited and exactly one packet is queued.
        QCOMPARE(framer.awaitedBytes(), 0);
        QCOMPARE(framer.takeAll().size(), 1);
    }
}

QTEST_GUILESS_MAIN(tst_BusFrame)
#include "tst_busframe.moc"
