/*
 * Runs table-driven Qt tests on the instrument model's own rules. These cover model codes mapped
 * to device type numbers and feature flags derived from the communications firmware number. They
 * also cover the request queue's order, locking and deletion of taken requests, exact sensor-type
 * name tests, the thousand-message cap on each of three logs, and the defaults of new instrument
 * and connection records. Each slot builds its own c_Instrument, so no state passes from one test
 * to the next. The first request or first log message is read only between the matching lock and
 * unlock calls.
 */
#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/requestobject.h"

#include <QSignalSpy>
#include <QtTest>

class tst_InstrumentModel : public QObject
{
    Q_OBJECT

private slots:
    void modelCodeGivesDeviceType_data();
    void modelCodeGivesDeviceType();
    void featureFlagsFollowComFirmware_data();
    void featureFlagsFollowComFirmware();
    void requestQueueKeepsOrderAndOwnership();
    void emptyQueueOperationsAreHarmless();
    void addRequestSignalsAfterUnlocking();
    void gwnSensorTestsAreExact_data();
    void gwnSensorTestsAreExact();
    void logsKeepTheNewestThousand();
    void newRecordsHaveTheirDefaults();
};

// Matching is on the whole string: a trailing blank, a lower-case hub code and an empty code all
// expect 0, the hub codes D005, D006, D008 and D009 all expect 13, and the three MRX codes all
// expect 9.
void tst_InstrumentModel::modelCodeGivesDeviceType_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("type");
    QTest::newRow("KLV") << "0002" << 3;
    QTest::newRow("TZP") << "0005" << 2;
    QTest::newRow("GWN") << "0009" << 4;
    QTest::newRow("a009") << "a009" << 7;
    QTest::newRow("ZOLT") << "b009" << 5;
    QTest::newRow("c009") << "c009" << 10;
    QTest::newRow("MRX 0010") << "0010" << 9;
    QTest::newRow("MRX a010") << "a010" << 9;
    QTest::newRow("MRX b010") << "b010" << 9;
    QTest::newRow("YRL") << "0011" << 8;
    QTest::newRow("D002") << "D002" << 6;
    QTest::newRow("modem") << "D001" << 12;
    QTest::newRow("hub D005") << "D005" << 13;
    QTest::newRow("hub D006") << "D006" << 13;
    QTest::newRow("hub D008") << "D008" << 13;
    QTest::newRow("hub D009") << "D009" << 13;
    QTest::newRow("SDI-12") << "0020" << 11;
    QTest::newRow("trailing blank") << "0010 " << 0;
    QTest::newRow("lower-case hub") << "d005" << 0;
    QTest::newRow("empty") << "" << 0;
}

void tst_InstrumentModel::modelCodeGivesDeviceType()
{
    QFETCH(QString, code);
    QFETCH(int, type);
    QCOMPARE(deviceTypeFromModelCode(code), type);
}

// At 145 and at 0 only flags 1 and 6 are expected set, and at 146 all seven are.
void tst_InstrumentModel::featureFlagsFollowComFirmware_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<QVector<bool>>("flags");
    const QVector<bool> older{false, true, false, false, false, false, true};
    QTest::newRow("145") << 145 << older;
    QTest::newRow("0") << 0 << older;
    QTest::newRow("146") << 146 << QVector<bool>(7, true);
}

void tst_InstrumentModel::featureFlagsFollowComFirmware()
{
    QFETCH(int, firmware);
    QFETCH(QVector<bool>, flags);
    c_Instrument instrument;
    // Setting every flag true first shows that updateFeatureFlags clears the flags the firmware
    // lacks, rather than only setting some.
    instrument.featureFlags.fill(true);
    instrument.information.comFirmwareNumber = firmware;
    instrument.updateFeatureFlags();
    for (int i = 0; i < FEATURE_FLAG_COUNT; ++i)
        QCOMPARE(instrument.featureFlag(i), flags.at(i));
    // Index 7, one past the seven flags in the table, and index -1 must both read false.
    QVERIFY(!instrument.featureFlag(7));
    QVERIFY(!instrument.featureFlag(-1));
}

void tst_InstrumentModel::requestQueueKeepsOrderAndOwnership()
{
    c_Instrument instrument;
    instrument.addRequest(3, 10, 2, true);
    instrument.addRequest(0, 2, 3, false);
    QVERIFY(!instrument.isRequestQueueEmpty());

    // A QPointer is kept so the test can tell when the queue deletes the request object.
    instrument.lockRequests();
    QPointer<c_RequestObject> first = instrument.firstRequest();
    instrument.unlockRequests();
    QVERIFY(first);
    QCOMPARE(first->requestType, 3);
    QCOMPARE(first->request, 10);
    QCOMPARE(first->signalNumber, 2);
    QVERIFY(first->continuousWhileServed);

    instrument.removeFirstRequest();
    QVERIFY(first.isNull()); // deleted when taken out
    // After the removal, the request added second, with request value 2, is at the front, so the
    // queue runs first in, first out.
    instrument.lockRequests();
    QCOMPARE(instrument.firstRequest()->request, 2);
    QPointer<c_RequestObject> second = instrument.firstRequest();
    instrument.unlockRequests();

    // clearRequests also deletes what is still queued, as the null QPointer shows.
    instrument.clearRequests();
    QVERIFY(second.isNull());
    QVERIFY(instrument.isRequestQueueEmpty());
}

void tst_InstrumentModel::emptyQueueOperationsAreHarmless()
{
    // Clearing, removing and reading the front of a queue that was never filled must not crash,
    // and firstRequest gives nullptr.
    c_Instrument instrument;
    instrument.clearRequests();
    instrument.removeFirstRequest();
    instrument.lockRequests();
    QCOMPARE(instrument.firstRequest(), nullptr);
    instrument.unlockRequests();
    QVERIFY(instrument.isRequestQueueEmpty());
}

void tst_InstrumentModel::addRequestSignalsAfterUnlocking()
{
    c_Instrument instrument;
    bool queueFreeInSlot = false;
    connect(&instrument, &c_Instrument::requestAdded, [&] {
        // A slot that looks at the queue at once must not deadlock.
        queueFreeInSlot = !instrument.isRequestQueueEmpty();
    });
    // One emission per addRequest is expected, and the slot connected before the spy has already
    // seen a non-empty queue, so the signal comes after the request is stored.
    QSignalSpy spy(&instrument, &c_Instrument::requestAdded);
    instrument.addRequest(0, 3, 2, false);
    QCOMPARE(spy.count(), 1);
    QVERIFY(queueFreeInSlot);
}

void tst_InstrumentModel::gwnSensorTestsAreExact_data()
{
    // Only exact upper-case names count. GWN is both a family member and GWN itself, while
    // VOVERAVA, INCLINOMETER and DENDROMETER are family members only, and lower-case gwn is
    // neither.
    QTest::addColumn<QString>("sensor");
    QTest::addColumn<bool>("family");
    QTest::addColumn<bool>("gwn");
    QTest::newRow("GWN") << "GWN" << true << true;
    QTest::newRow("VOVERAVA") << "VOVERAVA" << true << false;
    QTest::newRow("INCLINOMETER") << "INCLINOMETER" << true << false;
    QTest::newRow("DENDROMETER") << "DENDROMETER" << true << false;
    QTest::newRow("lower case") << "gwn" << false << false;
    QTest::newRow("other") << "PSY" << false << false;
}

void tst_InstrumentModel::gwnSensorTestsAreExact()
{
    QFETCH(QString, sensor);
    QFETCH(bool, family);
    QFETCH(bool, gwn);
    c_Instrument instrument;
    instrument.information.appSensorType = sensor;
    QCOMPARE(instrument.isGwnFamilySensor(), family);
    QCOMPARE(instrument.isGwnSensor(), gwn);
}

void tst_InstrumentModel::logsKeepTheNewestThousand()
{
    c_Instrument instrument;
    for (ApplicationMessageHandler* log :
         {instrument.communicationsLog(), instrument.psychrometerLog(), instrument.fileLog()}) {
        for (int i = 0; i < 1001; ++i)
            log->addMessage(QString("line %1").arg(i));
        log->lock();
        QCOMPARE(log->messageCount(), 1000);
        QVERIFY(log->firstMessage()->text.endsWith(": line 1"));
        log->unlock();
    }
}

void tst_InstrumentModel::newRecordsHaveTheirDefaults()
{
    // These are the values a record holds before anything has filled it in.
    c_Instrument instrument;
    QCOMPARE(instrument.deviceType, 0);
    QCOMPARE(instrument.delayedStartTime, 99999);
    QCOMPARE(instrument.connection, nullptr);
    QVERIFY(instrument.configuration.isNull());

    DeviceConnection connection;
    QCOMPARE(connection.connectionKind, 0);
    QVERIFY(!connection.found);
    QVERIFY(connection.lastConnectionTime.isNull());
    QVERIFY(connection.lastDisconnectionTime.isNull());
    QVERIFY(connection.addressText.isEmpty());
}

QTEST_GUILESS_MAIN(tst_InstrumentModel)
#include "tst_instrumentmodel.moc"
