/*
 * Checks how ProcessCommsMessage hands a reply frame to the parser registered for its two code
 * bytes and the instrument's device type. The registry is shared by the whole test process, so
 * registerFake records each entry in m_registered. cleanup, which QtTest runs after every test
 * function, unregisters those entries and clears m_calls; without it, a parser from one test would
 * fire in the next. The tests cover lookup order (a device type's own entry before the
 * ANY_DEVICE_TYPE one), the lastReply copy kept even when no parser matches, the data lock held
 * around each parser, null arguments, replacement of an entry, and a configuration record reached
 * only through a guarded pointer of the right type.
 */
#include "Communications/instrument.h"
#include "Communications/processcommsmessage.h"
#include "commstestsupport.h"

#include <QtTest>

using commstest::code;
using commstest::reply;

// Stands in for a family's configuration record.
class FakeFamilyRecord : public QObject
{
    Q_OBJECT
public:
    // Counts how many replies a parser has applied to this record.
    int replies = 0;
};

class tst_ProcessCommsMessage : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void sameCodeRoutesByDeviceType_data();
    void sameCodeRoutesByDeviceType();
    void familyEntryIsPreferredToCommonEntry();
    void unregisteredCodeOnlyKeepsLastReply();
    void commonRepliesReachEveryDeviceType();
    void parsersRunUnderTheDataLock();
    void strayFrameWithoutRecordIsHarmless();
    void nullArgumentsAreIgnored();
    void laterRegistrationReplacesEarlier();

private:
    // Registers a parser that only appends name to m_calls, and records the code and device type
    // so that cleanup can remove the entry.
    void registerFake(const char* letters, int deviceType, const QString& name);

    // Names of the fake parsers in the order they ran.
    QStringList m_calls;
    // Code letters and device type of each registration that cleanup must undo.
    QList<QPair<QByteArray, int>> m_registered;
};

void tst_ProcessCommsMessage::registerFake(const char* letters, int deviceType, const QString& name)
{
    // name is captured by value, so the parser keeps its label after registerFake returns.
    registerReplyParser(letters, deviceType,
                        [this, name](const commsMessage*, c_Instrument*) { m_calls << name; });
    m_registered << qMakePair(QByteArray(letters), deviceType);
}

void tst_ProcessCommsMessage::cleanup()
{
    // The stored code is passed as its first and second bytes separately.
    for (const auto& entry : qAsConst(m_registered))
        unregisterReplyParser(quint8(entry.first.at(0)), quint8(entry.first.at(1)), entry.second);
    m_registered.clear();
    m_calls.clear();
}

void tst_ProcessCommsMessage::sameCodeRoutesByDeviceType_data()
{
    // TZP, KLV and the unknown type 0 have no rb entry, so nothing runs. Types 11 and 13 each have
    // their own registration under the same name, so the hub row also expects sdi12.
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("TZP") << 2 << QStringList();
    QTest::newRow("KLV") << 3 << QStringList();
    QTest::newRow("GWN") << 4 << QStringList{"gwn"};
    QTest::newRow("ZOLT") << 5 << QStringList{"zolt"};
    QTest::newRow("YRL") << 8 << QStringList{"yrl"};
    QTest::newRow("MRX") << 9 << QStringList{"mrx"};
    QTest::newRow("SDI-12") << 11 << QStringList{"sdi12"};
    QTest::newRow("hub") << 13 << QStringList{"sdi12"};
    QTest::newRow("unknown") << 0 << QStringList();
}

void tst_ProcessCommsMessage::sameCodeRoutesByDeviceType()
{
    QFETCH(int, deviceType);
    QFETCH(QStringList, calls);
    registerFake("rb", 4, "gwn");
    registerFake("rb", 5, "zolt");
    registerFake("rb", 8, "yrl");
    registerFake("rb", 9, "mrx");
    registerFake("rb", 11, "sdi12");
    registerFake("rb", 13, "sdi12");

    c_Instrument instrument;
    instrument.deviceType = deviceType;
    const commsMessage message = reply("rb", "\x01\x02");
    ProcessCommsMessage(&message, &instrument);
    QCOMPARE(m_calls, calls);
    // lastReply takes the code and payload even in rows where no parser ran.
    QCOMPARE(instrument.lastReply.code0, quint8('r'));
    QCOMPARE(instrument.lastReply.payload, QByteArray("\x01\x02"));
}

void tst_ProcessCommsMessage::familyEntryIsPreferredToCommonEntry()
{
    registerFake("qq", ANY_DEVICE_TYPE, "common");
    registerFake("qq", 8, "family");
    c_Instrument instrument;
    instrument.deviceType = 8;
    const commsMessage message = reply("qq", "");
    ProcessCommsMessage(&message, &instrument);
    // Type 4 has no qq entry of its own, so the common entry answers, and the calls read family,
    // then common.
    instrument.deviceType = 4;
    ProcessCommsMessage(&message, &instrument);
    QCOMPARE(m_calls, (QStringList{"family", "common"}));
}

void tst_ProcessCommsMessage::unregisteredCodeOnlyKeepsLastReply()
{
    registerFake("cg", 4, "gwn");
    // hasReplyParser matches the device type exactly, so a type-4 entry does not count for type 5.
    QVERIFY(hasReplyParser('c', 'g', 4));
    QVERIFY(!hasReplyParser('c', 'g', 5));
    c_Instrument instrument;
    instrument.deviceType = 5;
    // The third argument to reply comes back as lastReply.packetType.
    const commsMessage message = reply("cg", "xyz", 2);
    ProcessCommsMessage(&message, &instrument);
    QVERIFY(m_calls.isEmpty());
    QCOMPARE(instrument.lastReply.code0, quint8('c'));
    QCOMPARE(instrument.lastReply.code1, quint8('g'));
    QCOMPARE(instrument.lastReply.payload, QByteArray("xyz"));
    QCOMPARE(instrument.lastReply.packetType, quint8(2));
    QCOMPARE(instrument.lastReply.length, quint8(16));
}

void tst_ProcessCommsMessage::commonRepliesReachEveryDeviceType()
{
    // No registration in this test comes before the sf reply, so it is handled by an entry already
    // in the registry, and the name must be set for every type tried, including 0.
    for (int type : {0, 1, 2, 6, 13}) {
        c_Instrument instrument;
        instrument.deviceType = type;
        const commsMessage message = reply("sf", "Name");
        ProcessCommsMessage(&message, &instrument);
        QCOMPARE(instrument.information.instrumentName, QString("Name"));
    }
    // Code bytes need not be letters: 0xFF 0x08 has an entry for any type, and 0xFF 0x07 has none.
    QVERIFY(hasReplyParser(0xFF, 0x08, ANY_DEVICE_TYPE));
    QVERIFY(!hasReplyParser(0xFF, 0x07, ANY_DEVICE_TYPE));
}

void tst_ProcessCommsMessage::parsersRunUnderTheDataLock()
{
    bool lockedDuringParse = false;
    registerReplyParser("lk", ANY_DEVICE_TYPE, [&](const commsMessage*, c_Instrument* instrument) {
        // tryLock failing inside the parser shows that the data mutex is held around it. If
        // tryLock succeeds instead, the test unlocks again so the mutex is not left held.
        lockedDuringParse = !instrument->dataMutex()->tryLock();
        if (!lockedDuringParse)
            instrument->unlockData();
    });
    // This parser is registered without registerFake, so its entry is added by hand for cleanup.
    m_registered << qMakePair(QByteArray("lk"), ANY_DEVICE_TYPE);
    c_Instrument instrument;
    const commsMessage message = reply("lk", "");
    ProcessCommsMessage(&message, &instrument);
    QVERIFY(lockedDuringParse);
    QVERIFY(instrument.dataMutex()->tryLock()); // released afterwards
    instrument.unlockData();
}

void tst_ProcessCommsMessage::strayFrameWithoutRecordIsHarmless()
{
    registerReplyParser("sz", 11, [](const commsMessage*, c_Instrument* instrument) {
        // configurationAs gives the record only when it is a FakeFamilyRecord, so no record and a
        // plain QObject are both passed over, and the count reaches exactly 1.
        if (auto* record = instrument->configurationAs<FakeFamilyRecord>())
            ++record->replies;
    });
    m_registered << qMakePair(QByteArray("sz"), 11);

    c_Instrument instrument;
    instrument.deviceType = 11;
    const commsMessage message = reply("sz", QByteArray(32, '\0'));
    ProcessCommsMessage(&message, &instrument); // no record at all
    QObject otherRecord;
    instrument.configuration = &otherRecord;
    ProcessCommsMessage(&message, &instrument); // a record of another family
    FakeFamilyRecord record;
    instrument.configuration = &record;
    ProcessCommsMessage(&message, &instrument);
    QCOMPARE(record.replies, 1);
    {
        // configuration is a guarded pointer, so it turns null when this record goes out of scope,
        // and the last call finds no record at all.
        FakeFamilyRecord shortLived;
        instrument.configuration = &shortLived;
    }
    QVERIFY(instrument.configuration.isNull()); // a deleted record is not reached
    ProcessCommsMessage(&message, &instrument);
}

void tst_ProcessCommsMessage::nullArgumentsAreIgnored()
{
    // Neither null call may change the instrument: the name stays empty and lastReply's first code
    // byte stays 0.
    c_Instrument instrument;
    const commsMessage message = reply("sf", "x");
    ProcessCommsMessage(nullptr, &instrument);
    ProcessCommsMessage(&message, nullptr);
    QVERIFY(instrument.information.instrumentName.isEmpty());
    QCOMPARE(instrument.lastReply.code0, quint8(0));
}

void tst_ProcessCommsMessage::laterRegistrationReplacesEarlier()
{
    registerFake("zz", 3, "first");
    registerFake("zz", 3, "second");
    c_Instrument instrument;
    instrument.deviceType = 3;
    const commsMessage message = reply("zz", "");
    ProcessCommsMessage(&message, &instrument);
    QCOMPARE(m_calls, QStringList{"second"});
    // A three-letter code is refused, leaving nothing registered under its first two letters.
    registerReplyParser("abc", 3, [this](const commsMessage*, c_Instrument*) { m_calls << "bad"; });
    QVERIFY(!hasReplyParser('a', 'b', 3));
}

QTEST_GUILESS_MAIN(tst_ProcessCommsMessage)
#include "tst_processcommsmessage.moc"
