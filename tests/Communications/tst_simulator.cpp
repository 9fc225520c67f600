// The simulated instrument is itself checked here: its codec against the
// byte-exact frames, and its replies and faults through a plain descriptor
// on its line, without the program's transport.
#include "Communications/tevbuspacket.h"
#include "siminstrument.h"
#include "simmodem.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using testsupport::hex;
using namespace tevsim;

namespace {

const char* const kAbFrame = "7E 10 02 01 00 00 00 00 F9 7C BE 5F 24 14 23 00 4A E0 7E";

// The program's end of the line, driven by hand.
class RawLine
{
public:
    explicit RawLine(const QString& path, speed_t speed = B57600)
    {
        m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios settings {};
        if (m_fd >= 0 && ::tcgetattr(m_fd, &settings) == 0) {
            cfmakeraw(&settings);
            cfsetspeed(&settings, speed);
            ::tcsetattr(m_fd, TCSANOW, &settings);
        }
    }
    ~RawLine()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }

    void send(const SimFrame& frame) { write(simcodec::encode(frame)); }
    void write(const QByteArray& bytes) { QCOMPARE(::write(m_fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size())); }

    // Writes more than the terminal holds at once, waiting for room; false
    // when the line takes nothing for a second.
    bool writeAll(const QByteArray& bytes)
    {
        for (int at = 0; at < bytes.size();) {
            pollfd room {m_fd, POLLOUT, 0};
            if (::poll(&room, 1, 1000) <= 0)
                return false;
            const ssize_t written = ::write(m_fd, bytes.constData() + at, size_t(bytes.size() - at));
            if (written > 0)
                at += int(written);
        }
        return true;
    }

    // Reads until that many frame flags have come, each byte taken as soon
    // as the terminal has it; atNs becomes the clock's time at the last one.
    QByteArray readFlags(int flags, const QElapsedTimer& clock, qint64* atNs)
    {
        QByteArray bytes;
        while (bytes.count('\x7E') < flags && readOnce(3000, &bytes))
            *atNs = clock.nsecsElapsed();
        return bytes;
    }

    // Everything that arrives until the line has been quiet for quietMs,
    // waiting up to firstMs for the first bytes.
    QByteArray readUntilQuiet(int quietMs, int limitMs = 3000, int firstMs = -1)
    {
        QByteArray bytes;
        QElapsedTimer clock;
        clock.start();
        int waitMs = firstMs < 0 ? quietMs : firstMs;
        while (clock.elapsed() < qMax(limitMs, waitMs) && readOnce(waitMs, &bytes))
            waitMs = quietMs;
        return bytes;
    }

    // One read of what the terminal holds, waiting up to waitMs for it;
    // false when nothing came.
    bool readOnce(int waitMs, QByteArray* bytes)
    {
        pollfd wanted {m_fd, POLLIN, 0};
        if (::poll(&wanted, 1, waitMs) <= 0)
            return false;
        char buffer[512];
        const ssize_t count = ::read(m_fd, buffer, sizeof buffer);
        if (count <= 0)
            return false;
        bytes->append(buffer, int(count));
        return true;
    }

    bool hungUp()
    {
        pollfd wanted {m_fd, POLLIN, 0};
        return ::poll(&wanted, 1, 1000) > 0 && (wanted.revents & POLLHUP) != 0;
    }

    QList<SimFrame> frames(int quietMs = 150, int firstMs = kReplyStartMs)
    {
        QList<SimFrame> decoded;
        SimFrameSplitter splitter;
        for (const QByteArray& run : splitter.feed(readUntilQuiet(quietMs, 3000, firstMs))) {
            if (const std::optional<SimFrame> frame = simcodec::decode(run))
                decoded.append(*frame);
        }
        return decoded;
    }

    // The first reply to a request; a busy machine may take seconds to
    // start answering.
    SimFrame ask(const QByteArray& code, quint8 type, const QByteArray& payload = QByteArray(),
                 const QByteArray& destination = QByteArray(4, '\0'))
    {
        return exchange(code, type, payload, destination, kReplyStartMs);
    }

    // Nothing should come back: a short wait is enough to tell.
    SimFrame askUnanswered(const QByteArray& code, quint8 type, const QByteArray& destination = QByteArray(4, '\0'))
    {
        return exchange(code, type, QByteArray(), destination, -1);
    }

private:
    static constexpr int kReplyStartMs = 5000;

    SimFrame exchange(const QByteArray& code, quint8 type, const QByteArray& payload, const QByteArray& destination,
                      int firstMs)
    {
        SimFrame request = SimFrame::reply(code, payload);
        request.type = type;
        request.destination = destination;
        request.source = hex("FA FA FA FA");
        request.padToWords();
        send(request);
        const QList<SimFrame> replies = frames(150, firstMs);
        return replies.isEmpty() ? SimFrame() : replies.first();
    }

public:

private:
    int m_fd = -1;
};

// The time bytes need on a line of 10 bits a byte, worked out here rather
// than by the simulator whose pacing is checked.
double lineTimeUs(qint64 bytes, qint32 baud)
{
    return double(bytes) * 10e6 / baud;
}

SimFrame abCommand()
{
    SimFrame frame;
    frame.type = 2;
    frame.source = hex("FA FA FA FA");
    frame.code = "AB";
    frame.padToWords();
    return frame;
}

} // namespace

class tst_Simulator : public QObject
{
    Q_OBJECT

private slots:
    void codecMatchesTheByteExactFrames();
    void codecRefusesDamagedFrames_data();
    void codecRefusesDamagedFrames();
    void codecAgreesWithTheProgramOnRandomFrames();
    void splitterFindsFramesInNoise();

    void answersTheHandshakeWithItsIdentity();
    void answersTheStatusCommands();
    void keepsWhatIsWritten();
    void powersDownAndFallsSilent();
    void ignoresBytesAtTheWrongSpeed();
    void dropsCorruptsAndDuplicatesReplies();
    void answersWithAWrongCode();
    void splitsAndDelaysReplies();
    void pacesRepliesAtTheBaudRate();
    void lineTimeIsRoundedUp();
    void sendingNeverRunsAheadOfTheLine();
    void bothDirectionsTakeTheirWholeLineTime();
    void closesItsEndOfTheLine();
    void modemRelaysToItsRadioInstruments();
};

void tst_Simulator::codecMatchesTheByteExactFrames()
{
    QCOMPARE(simcodec::encode(abCommand()), hex(kAbFrame));
    QCOMPARE(simcodec::frameBits(hex("FF")), hex("7E FB 80 7E"));

    const std::optional<SimFrame> ab = simcodec::decode(hex(kAbFrame).mid(1, 17));
    QVERIFY(ab);
    QCOMPARE(ab->code, QByteArray("AB"));
    QCOMPARE(ab->type, quint8(2));
    QCOMPARE(ab->lengthByte, quint8(0x30));
    QCOMPARE(ab->source, hex("FA FA FA FA"));

    SimFrame padded = SimFrame::reply("SE", "12345");
    padded.padToWords();
    QCOMPARE(padded.payload, QByteArray("12345\0\0\0", 8));
    QCOMPARE(padded.lengthByte, quint8(0x32));
}

void tst_Simulator::codecRefusesDamagedFrames_data()
{
    QTest::addColumn<QByteArray>("stuffed");
    const QByteArray good = simcodec::encode(abCommand());
    const QByteArray offByOne = simcodec::encode(abCommand(), 1);
    QTest::newRow("sum off by one") << offByOne.mid(1, offByOne.size() - 2);
    QTest::newRow("six ones") << hex("FC 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    QTest::newRow("too short") << good.mid(1, 10);
}

void tst_Simulator::codecRefusesDamagedFrames()
{
    QFETCH(QByteArray, stuffed);
    QVERIFY(!simcodec::decode(stuffed));
}

void tst_Simulator::codecAgreesWithTheProgramOnRandomFrames()
{
    QRandomGenerator random(77);
    for (int round = 0; round < 200; ++round) {
        QByteArray payload(int(random.bounded(240)), '\0');
        for (char& byte : payload)
            byte = char(random.bounded(256));
        const QByteArray code = QByteArray(1, char(random.bounded(256))) + char(random.bounded(256));
        const QByteArray address = QByteArray::number(random.bounded(10000)).rightJustified(4, '0');
        const quint8 type = quint8(random.bounded(3));

        const TevBusPacket program(code, payload, address, type, 0);
        SimFrame frame = SimFrame::reply(code, payload);
        frame.type = type;
        frame.destination = address;
        frame.source = hex("FA FA FA FA");
        QCOMPARE(simcodec::encode(frame), program.encode());

        frame.source = address;
        const TevBusPacket back(simcodec::encode(frame));
        QVERIFY(back.isValid());
        QCOMPARE(back.payload(), payload);
        QCOMPARE(back.sourceAddress(), address);
    }
}

void tst_Simulator::splitterFindsFramesInNoise()
{
    SimFrameSplitter splitter;
    const QByteArray frame = simcodec::encode(abCommand());
    QList<QByteArray> runs = splitter.feed(hex("01 02 03") + frame.left(5));
    QVERIFY(runs.isEmpty());
    runs = splitter.feed(frame.mid(5) + QByteArray(1000, '\x33') + frame);
    QCOMPARE(runs.size(), 2);
    QVERIFY(simcodec::decode(runs.first()));
    QVERIFY(simcodec::decode(runs.last()));
}

void tst_Simulator::answersTheHandshakeWithItsIdentity()
{
    SimIdentity identity;
    identity.app.modelCode = "0002";
    identity.app.serial = "APP-77";
    SimInstrument instrument(identity);
    QVERIFY(instrument.start());
    RawLine line(instrument.portPath());
    QVERIFY(line.isOpen());

    SimFrame reply = line.ask("AB", 1);
    QCOMPARE(reply.code, QByteArray("ab"));
    QCOMPARE(reply.type, quint8(1));
    QCOMPARE(reply.payload, identity.com.serial);
    QCOMPARE(reply.source, identity.com.address);
    QCOMPARE(reply.destination, hex("FA FA FA FA"));

    reply = line.ask("AB", 2);
    QCOMPARE(reply.payload, QByteArray("APP-77"));
    QCOMPARE(reply.source, identity.app.address);
    QCOMPARE(line.ask("AG", 1).payload, QByteArray("R1-4-6"));
    QCOMPARE(line.ask("AH", 2).payload, QByteArray("R2-0-3  150620210002"));
    QCOMPARE(line.ask("AL", 2).payload, identity.unitSerial);
    QCOMPARE(line.ask("SF", 2).payload, identity.name);
    QCOMPARE(line.ask("SD", 2).payload, identity.comment);
    QCOMPARE(line.ask("AO", 2).payload, QByteArray("00000000.,"));
    QCOMPARE(instrument.receivedCodes(),
             QList<QByteArray>({"AB", "AB", "AG", "AH", "AL", "SF", "SD", "AO"}));
}

void tst_Simulator::answersTheStatusCommands()
{
    SimInstrument instrument;
    SimStatus status;
    status.temperatureTenths = -15;
    status.sdCard = "NO CARD";
    instrument.setStatus(status);
    instrument.setClock(QDateTime(QDate(2021, 3, 5), QTime(14, 7, 9)));
    QVERIFY(instrument.start());
    RawLine line(instrument.portPath());

    QCOMPARE(line.ask("AS", 2).payload, QByteArray("NO CARD"));
    QCOMPARE(line.ask("AW", 1).payload, QByteArray("39500001-015"));
    QCOMPARE(line.ask("AY", 1).payload, QByteArray("13801234000004560001"));
    QVERIFY(line.ask("AQ", 2).payload.startsWith("2021030514"));
    const SimFrame radio = line.ask("\xFF\x88", 0, "C0001234");
    QCOMPARE(radio.code, hex("FF 03"));
    QCOMPARE(radio.payload, QByteArray("0057"));
    QVERIFY(line.askUnanswered("ZZ", 2).code.isEmpty());
}

void tst_Simulator::keepsWhatIsWritten()
{
    SimInstrument instrument;
    QVERIFY(instrument.start());
    RawLine line(instrument.portPath());

    QCOMPARE(line.ask("SE", 2, QByteArray("New name").leftJustified(28)).code, QByteArray("aa"));
    QCOMPARE(instrument.writtenName(), QByteArray("New name").leftJustified(28));
    QCOMPARE(line.ask("SF", 2).payload, QByteArray("New name").leftJustified(28));
    QCOMPARE(line.ask("SC", 2, "Comment").code, QByteArray("aa"));
    QCOMPARE(instrument.writtenComment(), QByteArray("Comment"));
    QCOMPARE(line.ask("AN", 2, "00003081.,").code, QByteArray("aa"));
    QCOMPARE(instrument.regionalSettings(), QByteArray("00003081.,"));
    QCOMPARE(line.ask("AO", 2).payload, QByteArray("00003081.,"));
    QCOMPARE(line.ask("AP", 2, "2021030514070009").code, QByteArray("aa"));
    QCOMPARE(instrument.clock().date(), QDate(2021, 3, 5));
    QVERIFY(qAbs(instrument.clock().secsTo(QDateTime(QDate(2021, 3, 5), QTime(14, 7, 9)))) <= 2);
    QCOMPARE(line.ask("AX", 2).code, QByteArray("aa"));
    QCOMPARE(line.ask("AF", 2).code, QByteArray("aa"));
}

void tst_Simulator::powersDownAndFallsSilent()
{
    SimInstrument instrument;
    QVERIFY(instrument.start());
    RawLine line(instrument.portPath());
    QVERIFY(line.askUnanswered("XZ", 1).code.isEmpty());
    QVERIFY(instrument.isPoweredDown());
    QVERIFY(line.askUnanswered("AB", 1).code.isEmpty());
    QCOMPARE(instrument.receivedCodes(), QList<QByteArray>({"XZ", "AB"}));
}

void tst_Simulator::ignoresBytesAtTheWrongSpeed()
{
    SimInstrument instrument;
    QVERIFY(instrument.start());
    RawLine line(instrument.portPath(), B115200);
    QVERIFY(line.askUnanswered("AB", 1).code.isEmpty());
    QCOMPARE(instrument.receivedCount(), 0);
    QVERIFY(instrument.garbledByteCount() > 0);
}

void tst_Simulator::dropsCorruptsAndDuplicatesReplies()
{
    SimInstrument instrument;
    instrument.dropReplies(2, "AB");
    instrument.corruptReplies(1, "AG");
    instrument.duplicateReplies(1, "AL");
    QVERIFY(instrument.start());
    RawLine line(instrument.portPath());

    QVERIFY(line.askUnanswered("AB", 1).code.isEmpty());
    QVERIFY(line.askUnanswered("AG", 1).code.isEmpty());
    QVERIFY(line.askUnanswered("AB", 1).code.isEmpty());
    QCOMPARE(line.ask("AB", 1).code, QByteArray("ab"));
    QCOMPARE(line.ask("AG", 1).code, QByteArray("ag"));

    SimFrame request = SimFrame::reply("AL", QByteArray());
    request.type = 2;
    line.send(request);
    QCOMPARE(line.frames().size(), 2);
}

void tst_Simulator::answersWithAWrongCode()
{
    SimInstrument instrument;
    instrument.answerWithCode("zz", 1);
    QVERIFY(instrument.start());
    RawLine line(instrument.portPath());
    QCOMPARE(line.ask("AB", 1).code, QByteArray("zz"));
    QCOMPARE(line.ask("AB", 1).code, QByteArray("ab"));
}

void tst_Simulator::splitsAndDelaysReplies()
{
    SimInstrument instrument;
    instrument.setPacing(false);
    instrument.delayReplies(200, 1);
    instrument.splitReplies(3, 40, 1);
    QVERIFY(instrument.start());
    RawLine line(instrument.portPath());

    line.send(abCommand());
    QElapsedTimer clock;
    clock.start();
    // Quiet gaps shorter than the split gap would cut the reply apart.
    QByteArray bytes = line.readUntilQuiet(400);
    QVERIFY(clock.elapsed() >= 200 + 3 * 40);
    SimFrameSplitter splitter;
    const QList<QByteArray> runs = splitter.feed(bytes);
    QCOMPARE(runs.size(), 1);
    QCOMPARE(simcodec::decode(runs.first())->code, QByteArray("ab"));
}

void tst_Simulator::pacesRepliesAtTheBaudRate()
{
    SimIdentity identity;
    identity.app.serial = QByteArray(200, 'S');
    SimInstrument instrument(identity);
    QVERIFY(instrument.start());
    RawLine line(instrument.portPath());

    line.send(abCommand());
    QElapsedTimer clock;
    clock.start();
    QByteArray bytes;
    while (bytes.count('\x7E') < 2 && clock.elapsed() < 3000)
        bytes += line.readUntilQuiet(20, 50);
    // Over 230 bytes at 5760 bytes a second take about 40 ms.
    const qint64 lineTimeMs = SimDevice::lineMicroseconds(57600, bytes.size()) / 1000;
    QVERIFY(bytes.size() > 216);
    QCOMPARE(bytes.count('\x7E'), 2);
    QVERIFY2(clock.elapsed() >= lineTimeMs - 5, qPrintable(QString::number(clock.elapsed())));
}

// 10 bits a byte at the baud rate, never a whole microsecond less: at 115200
// baud a byte takes 86.8 microseconds, not 86.
void tst_Simulator::lineTimeIsRoundedUp()
{
    QCOMPARE(SimDevice::lineMicroseconds(115200, 1), qint64(87));
    QCOMPARE(SimDevice::lineMicroseconds(115200, 11520), qint64(1'000'000));
    QCOMPARE(SimDevice::lineMicroseconds(115200, 11521), qint64(1'000'087));
    QCOMPARE(SimDevice::lineMicroseconds(57600, 3), qint64(521));
    QCOMPARE(SimDevice::lineMicroseconds(57600, 0), qint64(0));
    QCOMPARE(SimDevice::lineMicroseconds(0, 100), qint64(0));
}

// A second of bytes sent at 115200 baud, watched as they go: at no moment
// has the device sent more than a real line would have carried since they
// were asked for. (A line time rounded per byte, 86 microseconds instead of
// 86.8, with each byte out as it starts, runs about 9 ms ahead by the end.)
void tst_Simulator::sendingNeverRunsAheadOfTheLine()
{
    SimInstrument instrument(SimIdentity(), 115200);
    QVERIFY(instrument.start());
    RawLine line(instrument.portPath(), B115200);
    const int total = 11520;
    QElapsedTimer clock;
    clock.start();
    instrument.sendRaw(QByteArray(total, 'U'));
    qint64 sent = 0;
    while (sent < total && clock.elapsed() < 10000) {
        line.readUntilQuiet(0, 0, 1); // keeps room in the terminal
        // The count before the time: the time can only be later.
        sent = instrument.bytesSent();
        const qint64 nowUs = clock.nsecsElapsed() / 1000;
        QVERIFY2(lineTimeUs(sent, 115200) <= double(nowUs),
                 qPrintable(QString("%1 bytes sent after %2 us").arg(sent).arg(nowUs)));
    }
    QCOMPARE(sent, qint64(total));
}

// A second of noise at 115200 baud before a request, then the reply: the
// reply's last byte comes no sooner than all those bytes take on a real
// line, to the microsecond. (A bound rounded per byte, 86 microseconds
// instead of 86.8, would let it come about 9 ms early.)
void tst_Simulator::bothDirectionsTakeTheirWholeLineTime()
{
    SimInstrument instrument(SimIdentity(), 115200);
    QVERIFY(instrument.start());
    RawLine line(instrument.portPath(), B115200);
    const QByteArray request = QByteArray(11520, '\0') + simcodec::encode(abCommand());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(line.writeAll(request));
    qint64 lastByteNs = 0;
    const QByteArray reply = line.readFlags(2, clock, &lastByteNs);
    QCOMPARE(reply.count('\x7E'), 2);
    QCOMPARE(instrument.receivedCodes(), QList<QByteArray>{"AB"});
    const double boundUs = lineTimeUs(request.size() + reply.size(), 115200);
    QVERIFY2(double(lastByteNs) / 1000 >= boundUs,
             qPrintable(QString("%1 us, at least %2 us expected").arg(lastByteNs / 1000).arg(boundUs, 0, 'f', 0)));
}

void tst_Simulator::closesItsEndOfTheLine()
{
    SimInstrument instrument;
    QVERIFY(instrument.start());
    RawLine line(instrument.portPath());
    instrument.closeLine();
    QVERIFY(line.hungUp());
}

// A modem builds the radio link to a device in range and passes what is
// addressed to it to the device's peer, which answers as over its own line.
void tst_Simulator::modemRelaysToItsRadioInstruments()
{
    SimIdentity identity;
    identity.unitSerial = "RI000001";
    SimInstrument peer(identity); // on no line of its own
    const QByteArray inRange = hex("A0 00 00 01");
    SimRadioDevice answering;
    answering.address = inRange;
    answering.modelCode = "0005";
    answering.radioPeer = &peer;
    SimRadioDevice withoutPeer;
    withoutPeer.address = hex("A0 00 00 02");
    withoutPeer.modelCode = "0005";
    SimRadioModem modem;
    modem.setRadioDevices({answering, withoutPeer});
    QVERIFY(modem.start());
    RawLine line(modem.portPath(), B115200);

    QCOMPARE(line.ask("\xFF\x87", 0).code, QByteArray("aa"));
    const SimFrame linkUp = line.ask("\xFF\x86", 0, QByteArray(), inRange);
    QCOMPARE(linkUp.code, hex("FF 05"));
    QCOMPARE(linkUp.payload, QByteArray("TRUE"));
    QCOMPARE(line.ask("\xFF\x86", 0, QByteArray(), hex("A0 00 00 09")).payload, QByteArray("FALSE"));

    const SimFrame serial = line.ask("AL", 2, QByteArray(), inRange);
    QCOMPARE(serial.code, QByteArray("al"));
    QCOMPARE(serial.payload, QByteArray("RI000001"));
    QVERIFY(line.askUnanswered("AL", 2, withoutPeer.address).code.isEmpty());
    peer.setSilent(true);
    QVERIFY(line.askUnanswered("AL", 2, inRange).code.isEmpty());
    QCOMPARE(peer.receivedCodes(), QList<QByteArray>({"AL", "AL"}));
}

QTEST_GUILESS_MAIN(tst_Simulator)
#include "tst_simulator.moc"
