// The bus tools' conversation with a logger, apart from any window: address
// checks, the scan order, and what each finished bus operation asks for next.
#include "Instruments/SDI12Logger/Comms/sdi12busconversation.h"

#include <QtTest>

namespace {

// Builds a four-byte handler reply: a leading byte of 4 that equals the reply's total length, then
// the operation, 1 or 0 for success, and the address answered for.
QByteArray result(quint8 operation, bool success, char address)
{
    return QByteArray() + char(4) + char(operation) + char(success ? 1 : 0) + address;
}

} // namespace

class tst_sdi12busconversation : public QObject
{
    Q_OBJECT

private slots:
    void addressText_data();
    void addressText();
    void scanOrder();
    void scanOfAnEmptyBus();
    void scanFindsAnAnsweringDevice();
    void unreadableResultStopsAScan();
    void queryGoesOnToIdentify();
    void changeFromTheQueryQueriesAgain();
};

void tst_sdi12busconversation::addressText_data()
{
    // The valid rows are single digits and ASCII letters of either case. The invalid ones are
    // empty and two-character text, ':' and '[' (which follow '9' and 'Z' in ASCII), a space, the
    // "--" the query shows for an unknown address, and a non-ASCII letter.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    for (const char* ok : {"0", "9", "A", "Z", "a", "z"})
        QTest::newRow(ok) << QString(ok) << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("two") << "12" << false;
    QTest::newRow("colon") << ":" << false;
    QTest::newRow("bracket") << "[" << false;
    QTest::newRow("space") << " " << false;
    QTest::newRow("query display") << "--" << false;
    QTest::newRow("umlaut") << QString(QChar(0xE4)) << false;
}

void tst_sdi12busconversation::addressText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(isSdi12AddressText(text), valid);
}

void tst_sdi12busconversation::scanOrder()
{
    QString order;
    // The loop stops only once nextSdi12ScanAddress steps past 'z'. The 62 characters it collects
    // are 10 digits, 26 capitals and 26 lower-case letters, in that order.
    for (char address = '0'; address <= 'z'; address = nextSdi12ScanAddress(address))
        order += QChar::fromLatin1(address);
    QCOMPARE(order.size(), SDI12_SCAN_ADDRESS_COUNT);
    QCOMPARE(order, QString("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    for (const QChar c : order)
        QVERIFY(isSdi12AddressText(QString(c)));
}

// Each silent address is one probe; the last one, 'z', shows 98 percent.
void tst_sdi12busconversation::scanOfAnEmptyBus()
{
    sdi12Sensor inquiry(nullptr);
    startSdi12BusScan(&inquiry);
    QList<QByteArray> requests{inquiry.requestBytes};
    int lastPercent = -1;
    for (;;) {
        // Each probe gets a failed acknowledge for the address now scanned. The reader marks this
        // as something to show and not as unreadable.
        inquiry.resultBytes = result(SDI12_BUS_ACKNOWLEDGE, false, inquiry.scanAddress);
        bool unreadable = true;
        QCOMPARE(readSdi12BusTaskResult(&inquiry, &unreadable), Sdi12BusStep::Show);
        QVERIFY(!unreadable);
        const Sdi12ScanProgress progress = advanceSdi12BusScan(&inquiry);
        QVERIFY(!progress.answered);
        // The advance after 'z' returns goesOn false, so its progress is never recorded. The list
        // ends with the initial request plus 61 more, and lastPercent keeps the value from the
        // step that moved onto 'z'.
        if (!progress.goesOn)
            break;
        requests << inquiry.requestBytes;
        lastPercent = progress.percent;
    }
    QCOMPARE(requests.size(), 62);
    QCOMPARE(requests.first(), QByteArray("\x02\x01", 2) + '0');
    QCOMPARE(requests.last(), QByteArray("\x02\x01", 2) + 'z');
    QCOMPARE(lastPercent, 98);
    QCOMPARE(inquiry.deviceCount(), 0);
}

void tst_sdi12busconversation::scanFindsAnAnsweringDevice()
{
    sdi12Sensor inquiry(nullptr);
    startSdi12BusScan(&inquiry);
    // Setting scanAddress and requestBytes by hand puts the inquiry where a scan that reached '5'
    // would be.
    inquiry.scanAddress = '5';
    inquiry.requestBytes = sdi12BusRequest(SDI12_BUS_ACKNOWLEDGE, '5');
    inquiry.resultBytes = result(SDI12_BUS_ACKNOWLEDGE, true, '5');
    bool unreadable = true;
    // A successful acknowledge makes the reader rewrite the request as the identify request for
    // the same address, empty the result bytes and return Continue.
    QCOMPARE(readSdi12BusTaskResult(&inquiry, &unreadable), Sdi12BusStep::Continue);
    QCOMPARE(inquiry.requestBytes, QByteArray("\x02\x03", 2) + '5');
    QVERIFY(inquiry.resultBytes.isEmpty());
    const Sdi12ScanProgress progress = advanceSdi12BusScan(&inquiry);
    QVERIFY(progress.answered);
    QCOMPARE(progress.found.address, '5');
    QCOMPARE(progress.nextAddress, '6');
    QVERIFY(progress.goesOn);
    // The advance clears the acknowledged flag it read, so the next address starts from 0.
    QCOMPARE(inquiry.currentDevice.acknowledged, quint8(0));
}

void tst_sdi12busconversation::unreadableResultStopsAScan()
{
    sdi12Sensor inquiry(nullptr);
    startSdi12BusScan(&inquiry);
    // An empty result and a single byte are both too short to read. Scanning is set back to 1 on
    // each pass because the reader clears it.
    for (const QByteArray& bytes : {QByteArray(), QByteArray(1, '\x01')}) {
        inquiry.scanning = 1;
        inquiry.resultBytes = bytes;
        bool unreadable = false;
        QCOMPARE(readSdi12BusTaskResult(&inquiry, &unreadable), Sdi12BusStep::Show);
        QVERIFY(unreadable);
        QCOMPARE(inquiry.scanning, quint8(0));
        QVERIFY(!advanceSdi12BusScan(&inquiry).goesOn);
    }
    // With operation set to 9 and the one-byte result still in place, the reader returns Stop
    // rather than Show.
    inquiry.operation = 9;
    bool unreadable = false;
    QCOMPARE(readSdi12BusTaskResult(&inquiry, &unreadable), Sdi12BusStep::Stop);
}

void tst_sdi12busconversation::queryGoesOnToIdentify()
{
    sdi12Sensor inquiry(nullptr);
    // The address query names no address, so its request is two bytes.
    startSdi12BusTask(&inquiry, SDI12_TASK_DEVICE_QUERY, sdi12BusRequest(SDI12_BUS_ADDRESS_QUERY));
    QCOMPARE(inquiry.requestBytes, QByteArray("\x01\x02", 2));
    inquiry.resultBytes = result(SDI12_BUS_ADDRESS_QUERY, true, 'c');
    bool unreadable = true;
    // The address in the query's answer, 'c', becomes currentDevice.address and the target of the
    // identify request that follows.
    QCOMPARE(readSdi12BusTaskResult(&inquiry, &unreadable), Sdi12BusStep::Continue);
    QCOMPARE(inquiry.requestBytes, QByteArray("\x02\x03", 2) + 'c');
    QCOMPARE(inquiry.currentDevice.address, 'c');
}

void tst_sdi12busconversation::changeFromTheQueryQueriesAgain()
{
    sdi12Sensor inquiry(nullptr);
    // The change request carries the old address and then the new one, four bytes in all.
    startSdi12BusTask(&inquiry, SDI12_TASK_ADDRESS_CHANGE_FROM_QUERY,
                      sdi12BusRequest(SDI12_BUS_CHANGE_ADDRESS, '1', '2'));
    QCOMPARE(inquiry.requestBytes, QByteArray("\x03\x04", 2) + "12");
    inquiry.resultBytes = result(SDI12_BUS_CHANGE_ADDRESS, true, '2');
    bool unreadable = true;
    // A successful change started from the query tab returns Requery and turns the inquiry into a
    // fresh device query, with addressChanged left at 0.
    QCOMPARE(readSdi12BusTaskResult(&inquiry, &unreadable), Sdi12BusStep::Requery);
    QCOMPARE(inquiry.operation, int(SDI12_TASK_DEVICE_QUERY));
    QCOMPARE(inquiry.requestBytes, QByteArray("\x01\x02", 2));
    QCOMPARE(inquiry.currentDevice.addressChanged, quint8(0));

    // A plain address change that the sensor refuses returns Show and also leaves addressChanged
    // at 0.
    startSdi12BusTask(&inquiry, SDI12_TASK_ADDRESS_CHANGE, sdi12BusRequest(SDI12_BUS_CHANGE_ADDRESS, '1', '2'));
    inquiry.resultBytes = result(SDI12_BUS_CHANGE_ADDRESS, false, '1');
    QCOMPARE(readSdi12BusTaskResult(&inquiry, &unreadable), Sdi12BusStep::Show);
    QCOMPARE(inquiry.currentDevice.addressChanged, quint8(0));
}

QTEST_GUILESS_MAIN(tst_sdi12busconversation)
#include "tst_sdi12busconversation.moc"
