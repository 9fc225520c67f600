// Push requests through the hub network: the packet-id counter, the frame,
// the acknowledgement and reply rules of each type, matching by packet id,
// and the payloads the pages build.
#include "hubtestsupport.h"

#include "HUB/Comms/netmaprequestobject.h"

#include <QtTest>

using hubtest::hex;

namespace {

// A request to the hub FE 0E with the given packet id.
std::unique_ptr<c_NetmapRequestObject> request(int type, quint8 pid, const QByteArray& payload = QByteArray())
{
    // Seeding the counter just before construction gives the new request exactly this packet id,
    // so the expected bytes in each test can be written out by hand.
    c_NetmapRequestObject::setNextPid(pid);
    return std::make_unique<c_NetmapRequestObject>(type, 0xFE, 0x0E, payload, nullptr);
}

// Builds an acknowledgement as the hub sends it: the destination bytes in request order (FE 0E),
// the request's packet id, then one status byte. Unlike a reply header, nothing is swapped.
QByteArray ack(const c_NetmapRequestObject& r, int status)
{
    return QByteArray(1, char(0xFE)) + char(0x0E) + char(r.packetId()) + char(status);
}

// A reply's header: the destination bytes swapped, then the packet id.
QByteArray replyHeader(const c_NetmapRequestObject& r)
{
    return QByteArray(1, char(0x0E)) + char(0xFE) + char(r.packetId());
}

// The FB byte and the request code form the first argument to checkReply whenever the data is an
// acknowledgement.
QByteArray fb(const c_NetmapRequestObject& r)
{
    return QByteArray(1, char(0xFB)) + char(r.requestCode());
}

// The FA byte and the reply code form the first argument to checkReply whenever the data is a full
// reply.
QByteArray fa(const c_NetmapRequestObject& r)
{
    return QByteArray(1, char(0xFA)) + char(r.replyCode());
}

} // namespace

// Qt Test runs each private slot as one test function, and each slot ending in _data supplies the
// rows for the slot of the same name without that suffix.
class tst_hubpush : public QObject
{
    Q_OBJECT

private slots:
    void packetIdsWrap();
    void frameOfARequest();
    void typesAndStates_data();
    void typesAndStates();
    void acknowledgements_data();
    void acknowledgements();
    void acknowledgementWithoutStatusSaysNothing();
    void configBlockFinishesOnItsAcknowledgement();
    void repliesCarrySwappedDestinationBytes();
    void replyOfAnotherRequestIsNotTaken();
    void replyRules_data();
    void replyRules();
    void queryInstrumentFinishedTwice();
    void deleteFileIsPaddedTo13Bytes();
    void sentTimeAndExpiry();
    void setLoggingPayload();
    void setHubDetailsPayload();
};

void tst_hubpush::packetIdsWrap()
{
    // Starting at 254 shows the id is one byte: 254, 255, then it wraps to 0 and 1.
    c_NetmapRequestObject::setNextPid(254);
    QList<int> ids;
    for (int i = 0; i < 4; ++i)
        ids << c_NetmapRequestObject(0, 0xFE, 0x0E, QByteArray(), nullptr).packetId();
    QCOMPARE(ids, (QList<int>{254, 255, 0, 1}));
    // After a reset, the first id is seeded somewhere from 0 to 254. Only that range is checked,
    // not a fixed value.
    c_NetmapRequestObject::resetPid();
    const int seeded = c_NetmapRequestObject(0, 0xFE, 0x0E, QByteArray(), nullptr).packetId();
    QVERIFY(seeded >= 0 && seeded <= 254);
}

void tst_hubpush::frameOfARequest()
{
    auto r = request(PUSH_SET_LOGGING, 9, hex("0102030405060708 01"));
    // The frame is FA, one further byte, then the data bytes. The data bytes are the destination
    // FE 0E, packet id 09 and the 9-byte payload unchanged.
    QCOMPARE(r->frameBytes(), hex("FA04 FE0E09 0102030405060708 01"));
    QCOMPARE(r->dataBytes(), hex("FE0E09 0102030405060708 01"));
    QCOMPARE(r->payloadHex(), QString("010203040506070801"));
    QCOMPARE(r->stateText(), QString("pending"));
    // Before markSent there is no sent time, so the elapsed time reads -1 and not 0.
    QCOMPARE(r->msecsSinceSent(), qint64(-1));
}

void tst_hubpush::typesAndStates_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("requestCode");
    QTest::addColumn<int>("replyCode");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("valid");
    // Where a type has both codes, the reply code is the request code plus 0x80. For example, 0x02
    // gives 0x82, 0x10 gives 0x90 and 0x7A gives 0xFA.
    QTest::newRow("ping") << 0 << "ping" << 0x02 << 0x82 << 1 << true;
    // Set parameters and live mode have no request code, start in state 0 and are invalid. Delete
    // file and rename file also lack a request code and start in state 0, yet are valid.
    QTest::newRow("set parameters") << 6 << "set parameters" << 0 << 0x88 << 0 << false;
    QTest::newRow("live mode") << 8 << "live mode" << 0 << 0x8A << 0 << false;
    QTest::newRow("hub sync") << 10 << "hub sync" << 0x10 << 0x90 << 1 << true;
    QTest::newRow("delete file") << 21 << "delete file" << 0 << 0x9B << 0 << true;
    QTest::newRow("rename file") << 22 << "rename file" << 0 << 0x9C << 0 << true;
    // The type name need not match the row tag. Type 29 has an empty name but is still valid,
    // while type 30 has a request code and no reply code.
    QTest::newRow("do not route list") << 25 << "get do not route list" << 0x1F << 0x9F << 1 << false;
    QTest::newRow("extra information") << 29 << "" << 0x25 << 0xA5 << 1 << true;
    QTest::newRow("no path") << 30 << "no path" << 0x81 << 0 << 1 << true;
    QTest::newRow("set location") << 34 << "set location" << 0x7A << 0xFA << 1 << true;
    QTest::newRow("unknown") << 35 << "" << 0 << 0 << 0 << false;
}

void tst_hubpush::typesAndStates()
{
    QFETCH(int, type);
    auto r = request(type, 1);
    // typeName is static and looked up by type alone, but it is compared against the request built
    // for the same row.
    QTEST(c_NetmapRequestObject::typeName(type), "name");
    QTEST(int(r->requestCode()), "requestCode");
    QTEST(int(r->replyCode()), "replyCode");
    QTEST(r->state(), "state");
    QTEST(r->isValid(), "valid");
}

void tst_hubpush::acknowledgements_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("errorText");
    // Status 1 moves the request to state 3 with no error. Statuses 2 to 4 fail it in state 6 with
    // error status+3, so status 4 gives error 7.
    QTest::newRow("1 acknowledged") << 1 << 3 << 0 << "";
    QTest::newRow("2 queue full") << 2 << 6 << 5 << "acked, queue full";
    QTest::newRow("3 no path") << 3 << 6 << 6 << "acked, no path";
    QTest::newRow("4 refused") << 4 << 6 << 7 << "acked, address refused";
}

void tst_hubpush::acknowledgements()
{
    QFETCH(int, status);
    auto r = request(PUSH_DISCOVER, 30);
    // markSent comes before the spy is attached, so only the acknowledgement's updated signal is
    // counted.
    r->markSent();
    QSignalSpy updated(r.get(), &c_NetmapRequestObject::updated);
    QCOMPARE(r->checkReply(fb(*r), ack(*r, status)), int(PUSH_CHANGED));
    QTEST(r->state(), "state");
    QTEST(r->error(), "error");
    QTEST(r->errorText(), "errorText");
    // Exactly one updated signal fires per real change. The repeated and unknown-status
    // acknowledgements below must not add to it.
    QCOMPARE(updated.count(), 1);
    // The same acknowledgement again changes nothing.
    QCOMPARE(r->checkReply(fb(*r), ack(*r, status)), int(PUSH_UNCHANGED));
    // An unknown status says nothing either.
    QCOMPARE(r->checkReply(fb(*r), ack(*r, 9)), int(PUSH_UNCHANGED));
}

void tst_hubpush::acknowledgementWithoutStatusSaysNothing()
{
    auto r = request(PUSH_HUB_SYNC, 3);
    r->markSent();
    // The first three bytes hold only the destination and packet id. Without the status byte the
    // request stays in the device state.
    QCOMPARE(r->checkReply(fb(*r), ack(*r, 1).left(3)), int(PUSH_UNCHANGED));
    QCOMPARE(r->state(), int(c_NetmapRequestObject::STATE_DEVICE));
    // A type 10 reply of exactly three bytes carries no status either.
    QCOMPARE(r->checkReply(fa(*r), replyHeader(*r)), int(PUSH_UNCHANGED));
    QCOMPARE(r->state(), int(c_NetmapRequestObject::STATE_DEVICE));
    // Two zero bytes neither match FE 0E nor hold a packet id, so the data is refused outright
    // rather than ignored.
    QCOMPARE(r->checkReply(fb(*r), QByteArray(2, '\0')), int(PUSH_NOT_MINE));
}

void tst_hubpush::configBlockFinishesOnItsAcknowledgement()
{
    // The request is never marked sent, yet an acknowledgement with status 1 finishes this type at
    // once. A discover request in the same case moves only to state 3.
    auto r = request(PUSH_CONFIG_BLOCK, 3);
    QCOMPARE(r->checkReply(fb(*r), ack(*r, 1)), int(PUSH_CHANGED));
    QCOMPARE(r->state(), int(c_NetmapRequestObject::STATE_FINISHED));
    QVERIFY(r->finishedTime().isValid());
}

void tst_hubpush::repliesCarrySwappedDestinationBytes()
{
    auto r = request(PUSH_PING, 5);
    const QByteArray info(21, '\0');
    const QByteArray inRequestOrder = QByteArray(1, char(0xFE)) + char(0x0E) + char(5);
    // The same three bytes in request order (FE 0E 05) are refused as a reply. Only the swapped
    // order 0E FE 05 is accepted.
    QCOMPARE(r->checkReply(fa(*r), inRequestOrder + info), int(PUSH_NOT_MINE));
    QCOMPARE(r->checkReply(fa(*r), replyHeader(*r) + info), int(PUSH_CHANGED));
    QCOMPARE(r->state(), int(c_NetmapRequestObject::STATE_FINISHED));
    // The reply data keeps only what follows the three-byte header, here the 21 zero bytes.
    QCOMPARE(r->replyData(), info);
}

// A reply or acknowledgement with another request's packet id is not taken,
// so a late reply never settles the request sent after it.
void tst_hubpush::replyOfAnotherRequestIsNotTaken()
{
    auto earlier = request(PUSH_PING, 60);
    auto later = request(PUSH_PING, 61);
    const QByteArray info(25, '\0');
    QCOMPARE(later->checkReply(fa(*later), replyHeader(*earlier) + info), int(PUSH_NOT_MINE));
    // An acknowledgement carrying packet id 60 is refused by request 61 just as the full reply is,
    // and request 61 stays pending.
    QCOMPARE(later->checkReply(fb(*later), ack(*earlier, 1)), int(PUSH_NOT_MINE));
    QCOMPARE(later->state(), int(c_NetmapRequestObject::STATE_PENDING));
    QCOMPARE(earlier->checkReply(fa(*earlier), replyHeader(*earlier) + info), int(PUSH_CHANGED));
}

void tst_hubpush::replyRules_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("error");
    // The payload is 8 bytes followed by an on/off byte. The reply must echo those 8 bytes, and
    // its ninth byte decides the outcome: 1 finishes the request, while 0 fails it with error 1.
    const QByteArray logging = hex("0B0A0B0E 20000001 01");
    // A ping reply of 20 bytes is not taken, leaving state 1. Replies of 21, 25 and 33 bytes all
    // finish a ping.
    QTest::newRow("ping 20") << 0 << QByteArray() << QByteArray(20, '\0') << 0 << 1 << 0;
    QTest::newRow("ping 33") << 0 << QByteArray() << QByteArray(33, '\0') << 2 << 5 << 0;
    QTest::newRow("discover started") << 1 << QByteArray() << hex("01") << 2 << 4 << 0;
    QTest::newRow("discover finished") << 1 << QByteArray() << hex("02") << 2 << 5 << 0;
    QTest::newRow("discover other") << 1 << QByteArray() << hex("07") << 1 << 1 << 0;
    QTest::newRow("set logging done") << 2 << logging << logging.left(8) + char(1) << 2 << 5 << 0;
    QTest::newRow("set logging failed") << 2 << logging << logging.left(8) + char(0) << 2 << 6 << 1;
    // An echo naming a different second 4-byte group (20000002) is not taken, so another link's
    // reply leaves this request untouched.
    QTest::newRow("set logging other link") << 2 << logging << hex("0B0A0B0E 20000002 01") << 0 << 1 << 0;
    QTest::newRow("logging schedule failed") << 3 << QByteArray() << hex("05") << 2 << 6 << 1;
    QTest::newRow("clear map") << 4 << QByteArray() << QByteArray(10, '\0') << 2 << 5 << 0;
    // For hub sync a 00 reply fails the request with error 2. For hub details the same 00 fails it
    // with error 0.
    QTest::newRow("hub sync busy") << 10 << QByteArray() << hex("00") << 2 << 6 << 2;
    QTest::newRow("file sync started") << 11 << QByteArray() << hex("01") << 2 << 4 << 0;
    // Query and config-execute replies first echo the 4-byte payload. Status 05 gives error 8 and
    // 0A gives error 18, while 0D leaves the request in state 1 with result 1.
    QTest::newRow("query: no info") << 13 << hex("01020304") << hex("01020304 05") << 2 << 6 << 8;
    QTest::newRow("config execute: id") << 16 << hex("01020304") << hex("01020304 0A 0000") << 2 << 6 << 18;
    QTest::newRow("config execute: other") << 16 << hex("01020304") << hex("01020304 0D 0000") << 1 << 1 << 0;
    QTest::newRow("hub details failed") << 23 << QByteArray() << hex("00") << 2 << 6 << 0;
    QTest::newRow("do not route") << 24 << QByteArray() << hex("01") << 2 << 5 << 0;
    QTest::newRow("extra info") << 29 << QByteArray() << QByteArray(16, '\0') << 2 << 5 << 0;
    // Extra information needs at least 16 bytes. With 15 bytes the reply is not taken.
    QTest::newRow("extra info short") << 29 << QByteArray() << QByteArray(15, '\0') << 0 << 1 << 0;
    // Type 26 takes no reply at all, even a one-byte one.
    QTest::newRow("route list: no rule") << 26 << QByteArray() << hex("01") << 0 << 1 << 0;
}

void tst_hubpush::replyRules()
{
    QFETCH(int, type);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, data);
    // Every row uses packet id 77 and skips markSent, so each type starts from its initial state
    // (1 for most).
    auto r = request(type, 77, payload);
    QTEST(r->checkReply(fa(*r), replyHeader(*r) + data), "result");
    QTEST(r->state(), "state");
    QTEST(r->error(), "error");
}

void tst_hubpush::queryInstrumentFinishedTwice()
{
    auto r = request(13, 4, hex("01020304"));
    QCOMPARE(r->checkReply(fa(*r), replyHeader(*r) + hex("01020304 02")), int(PUSH_CHANGED));
    // A second identical "finished" reply still reports a change rather than being ignored, and
    // the state remains finished.
    QCOMPARE(r->checkReply(fa(*r), replyHeader(*r) + hex("01020304 02")), int(PUSH_CHANGED));
    QCOMPARE(r->state(), int(c_NetmapRequestObject::STATE_FINISHED));
}

void tst_hubpush::deleteFileIsPaddedTo13Bytes()
{
    auto r = request(PUSH_DELETE_FILE, 2, QByteArray("A.CSV"));
    // "A.CSV" is 5 bytes, so 8 zero bytes pad the payload to 13.
    QCOMPARE(r->payload(), QByteArray("A.CSV") + QByteArray(8, '\0'));
    QCOMPARE(r->state(), int(c_NetmapRequestObject::STATE_UNINIT));
    // The reply is status 01 followed by the full padded 13-byte name, not just "A.CSV".
    QCOMPARE(r->checkReply(fa(*r), replyHeader(*r) + hex("01") + r->payload()), int(PUSH_CHANGED));
    QCOMPARE(r->state(), int(c_NetmapRequestObject::STATE_FINISHED));
}

void tst_hubpush::sentTimeAndExpiry()
{
    qint64 now = 5000;
    // The clock lambda captures now by reference, so moving now afterwards moves the request's
    // clock. Sent at 5000 and read at 65000, it reports 60000.
    c_NetmapRequestObject r(PUSH_PING, 0xFE, 0x0E, QByteArray(), nullptr, [&now] { return now; });
    QCOMPARE(r.msecsSinceSent(), qint64(-1));
    r.markSent();
    QCOMPARE(r.state(), int(c_NetmapRequestObject::STATE_DEVICE));
    now += 60000;
    QCOMPARE(r.msecsSinceSent(), qint64(60000));
}

void tst_hubpush::setLoggingPayload()
{
    // Lowercase and uppercase hex text give the same bytes: 4 bytes, 4 bytes, then 01 for true or
    // 00 for false.
    const QByteArray payload = hubSetLoggingPayload("0b0a0b0e", "20000001", true);
    QCOMPARE(payload.size(), 9);
    QCOMPARE(payload, hex("0B0A0B0E 20000001 01"));
    QCOMPARE(hubSetLoggingPayload("0B0A0B0E", "20000001", false).right(1), hex("00"));
}

// The name fills its 20 bytes with spaces or is cut to them: the floats
// after it always start at byte 20.
void tst_hubpush::setHubDetailsPayload()
{
    QByteArray payload = hubSetDetailsPayload("North", 145.5f, -37.25f);
    QCOMPARE(payload.size(), 28);
    QCOMPARE(payload.left(20), QByteArray("North").leftJustified(20, ' '));
    QCOMPARE(payload.mid(20, 4), hubtest::floatBytes(145.5f));
    QCOMPARE(payload.mid(24, 4), hubtest::floatBytes(-37.25f));
    // A 26-character name keeps only its first 20 characters, so the total stays 28 bytes and the
    // first float still begins at byte 20.
    payload = hubSetDetailsPayload(QString(26, 'x'), 1.0f, 2.0f);
    QCOMPARE(payload.size(), 28);
    QCOMPARE(payload.left(20), QByteArray(20, 'x'));
    QCOMPARE(payload.mid(20, 4), hubtest::floatBytes(1.0f));
}

// QTEST_MAIN supplies main(). The moc include is needed because this Q_OBJECT class is declared
// inside the .cpp file.
QTEST_MAIN(tst_hubpush)
#include "tst_hubpush.moc"
