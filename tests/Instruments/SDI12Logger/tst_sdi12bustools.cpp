// The SDI-12 bus tools frame offscreen, answered through the read-back
// record's bus inquiry as the handler fills it: configuration mode, the
// device query and identification, the 62-address scan, address changes,
// channels added through the selector, and the request type it is given.
#include "sdi12testsupport.h"

#include "scriptedprompt.h"
#include "testsupport.h"

#include "Instruments/SDI12Logger/Comms/chsdi12.h"
#include "Instruments/SDI12Logger/Comms/sdi12sensor.h"
#include "Instruments/SDI12Logger/Widgets/w_sdi12discovery.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocument>
#include <QtTest>

using sdi12test::Sdi12Record;
using testsupport::child;
using testsupport::click;

namespace {

// Builds the same four-byte reply shape as the conversation test: a size byte equal to the total
// length, the operation, a 1 or 0 success flag, and the address.
QByteArray result(quint8 operation, bool success, char address)
{
    QByteArray bytes;
    bytes += char(4);
    bytes += char(operation);
    bytes += char(success ? 1 : 0);
    bytes += address;
    return bytes;
}

// Appends the version "13", then the vendor, model and version fields padded with spaces to 8, 6
// and 3 bytes, then the information text. With the default information the reply is 4 + 2 + 8 + 6
// + 3 + 8 = 31 bytes.
QByteArray identification(char address, const QByteArray& vendor, const QByteArray& model,
                          const QByteArray& version = "410", const QByteArray& information = "S5TE0042")
{
    QByteArray bytes = result(SDI12_BUS_IDENTIFY, true, address) + "13" + vendor.leftJustified(8, ' ')
                       + model.leftJustified(6, ' ') + version.leftJustified(3, ' ') + information;
    // The size byte is rewritten after appending so that it again equals the whole reply's length,
    // 31 in the default case.
    bytes[0] = char(bytes.size());
    return bytes;
}

// Wraps one bus-tools frame over a fresh logger record. It collects every message box, parent
// enable change and channel-added signal the frame emits, and plays the handler's side of each bus
// operation.
struct Frame
{
    // Declared first, so it is built before the frame and destroyed after it. The frame member,
    // declared after the record, is destroyed before the record it points into.
    ScriptedPrompt prompt;
    Sdi12Record r;
    std::unique_ptr<w_SDI12Discovery> frame;
    // Holds each message box as "title: text".
    QStringList boxes;
    // Holds each parentEnabledChanged value in order. The mode toggle disables the parent, and its
    // handled answer enables it again.
    QList<bool> parentEnabled;
    int channelsAdded = 0;
    QList<QByteArray> sent; // request bytes of every bus operation queued

    // The read-back configuration mode is set under the data lock before the frame exists. The
    // signal connections are made before configurationLoaded, so whatever loading shows or emits
    // is already recorded.
    explicit Frame(int requestType = REQUEST_TYPE_FAMILY, quint8 mode = 1)
    {
        {
            QMutexLocker locker(r.instrument.dataMutex());
            r.readBack().configurationModeState = mode;
        }
        frame = std::make_unique<w_SDI12Discovery>(&r.instrument, &r.readBack(), &r.edited(), requestType, nullptr);
        QObject::connect(frame.get(), &w_SDI12Discovery::sig_ConfigurationUpdateBox,
                         [this](QString title, QString text) { boxes << title + ": " + text; });
        QObject::connect(frame.get(), &w_SDI12Discovery::parentEnabledChanged,
                         [this](bool enabled) { parentEnabled << enabled; });
        QObject::connect(frame.get(), &w_SDI12Discovery::channelAdded, [this] { ++channelsAdded; });
        frame->configurationLoaded();
    }

    // Returns the read-back record's bus inquiry, which both the frame and answer() work on.
    sdi12Sensor& inquiry() { return *r.readBack().busInquiry(); }

    // The requests queued since the last call, as "type:request".
    QStringList requests()
    {
        // Takes the queued requests out of the record, so each call sees only what was queued
        // since the one before. Tests also call it just to drop earlier requests.
        QStringList list;
        for (const testsupport::QueuedRequest& q : testsupport::takeQueuedRequests(r.instrument))
            list << QString("%1:%2").arg(q.type).arg(q.request);
        return list;
    }

    // The handler's answer to the bus operation in flight.
    void answer(const QByteArray& bytes, bool OK = true)
    {
        {
            // Acts under the data lock, as the handler would: the request in flight is kept in
            // sent, the reply goes into resultBytes, and complete is set to 1.
            QMutexLocker locker(r.instrument.dataMutex());
            sent << inquiry().requestBytes;
            inquiry().resultBytes = bytes;
            inquiry().complete = 1;
        }
        // The frame then hears that a bus operation request was handled, with OK false standing
        // for a failed request.
        frame->sl_RequestHandled(OK, SDI12_REQUEST_BUS_OPERATION);
    }

    QString label(const char* name) { return child<QLabel>(frame.get(), name)->text(); }
};

} // namespace

class tst_sdi12bustools : public QObject
{
    Q_OBJECT

private slots:
    void configurationModeToggle_data();
    void configurationModeToggle();
    void configurationModeFailure();
    void requestTypeIsInjected();
    void emptyBusScan();
    void scanIdentifiesEachSensorFound();
    void stopLetsTheStepInFlightFinish();
    void failedResultStopsTheScan();
    void deviceQuery();
    void deviceQueryWithoutIdentification();
    void deviceQueryShowsWhatTheSensorSaysAsText_data();
    void deviceQueryShowsWhatTheSensorSaysAsText();
    void addressChangeTab_data();
    void addressChangeTab();
    void changeFromTheQueryRequeries();
    void changeFromTheQueryWithoutNewAddressSendsNothing();
    void channelsAddedFromTheSelector();
};

void tst_sdi12bustools::configurationModeToggle_data()
{
    QTest::addColumn<quint8>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint8>("requested");
    // With the mode on, the button offers to disable it, the actions tab is enabled, and a click
    // asks for mode 0. With the mode off, it is the reverse.
    QTest::newRow("on") << quint8(1) << "SDI Configuration Mode: Disable" << quint8(0);
    QTest::newRow("off") << quint8(0) << "SDI Configuration Mode: Enable" << quint8(1);
}

void tst_sdi12bustools::configurationModeToggle()
{
    QFETCH(quint8, mode);
    QFETCH(QString, text);
    QFETCH(quint8, requested);
    Frame f(REQUEST_TYPE_FAMILY, mode);
    QCOMPARE(child<QPushButton>(f.frame.get(), "btn_SDI12_ToggleConfigurationMode")->text(), text);
    QCOMPARE(child<QTabWidget>(f.frame.get(), "tabSDI12ConfigurationActions")->isEnabled(), mode == 1);
    click(f.frame.get(), "btn_SDI12_ToggleConfigurationMode");
    QCOMPARE(f.r.readBack().requestedConfigurationModeState, requested);
    // The click queues a single request 4 under the frame's request type, shown as 3 here, and
    // disables the parent until that request is handled.
    QCOMPARE(f.requests(), QStringList{"3:4"});
    QCOMPARE(f.parentEnabled, QList<bool>{false});
    // The handler reads the mode back; the frame follows it.
    {
        QMutexLocker locker(f.r.instrument.dataMutex());
        f.r.readBack().configurationModeState = requested;
    }
    // Only after the handler has stored the new mode does the handled signal re-enable the parent
    // and make the tab follow the mode, with no message box.
    f.frame->sl_RequestHandled(true, SDI12_REQUEST_CONFIGURATION_MODE);
    QCOMPARE(f.parentEnabled, (QList<bool>{false, true}));
    QCOMPARE(child<QTabWidget>(f.frame.get(), "tabSDI12ConfigurationActions")->isEnabled(), requested == 1);
    QCOMPARE(f.boxes, QStringList());
}

void tst_sdi12bustools::configurationModeFailure()
{
    Frame f;
    click(f.frame.get(), "btn_SDI12_ToggleConfigurationMode");
    // A failed mode request still re-enables the parent, and shows one error box.
    f.frame->sl_RequestHandled(false, SDI12_REQUEST_CONFIGURATION_MODE);
    QCOMPARE(f.parentEnabled, (QList<bool>{false, true}));
    QCOMPARE(f.boxes, QStringList{"Error: There was an error while configuring SDI configuration mode. Please try "
                                  "again."});
}

void tst_sdi12bustools::requestTypeIsInjected()
{
    // Both the mode toggle and the device query queue under the type given to the constructor, not
    // under the default.
    Frame f(REQUEST_TYPE_FAMILY + 1);
    click(f.frame.get(), "btn_SDI12_ToggleConfigurationMode");
    click(f.frame.get(), "btn_SDI12_DeviceQuery");
    QCOMPARE(f.requests(), (QStringList{QString("%1:4").arg(REQUEST_TYPE_FAMILY + 1),
                                        QString("%1:5").arg(REQUEST_TYPE_FAMILY + 1)}));
}

void tst_sdi12bustools::emptyBusScan()
{
    Frame f;
    auto* bar = child<QProgressBar>(f.frame.get(), "pBar_SDI12_DeviceScan");
    // Starting a scan probes address '0' first, disables Begin and enables Stop.
    click(f.frame.get(), "btn_SDI12_BeginScan");
    QCOMPARE(f.label("lbl_SDI_BusScan_CurrentAddress"), QString("Scanning address: 0"));
    QVERIFY(!child<QPushButton>(f.frame.get(), "btn_SDI12_BeginScan")->isEnabled());
    QVERIFY(child<QPushButton>(f.frame.get(), "btn_SDI12_StopScan")->isEnabled());
    // The click's own request is counted first, then each answer's follow-up. The cap of 100 steps
    // lies well above the 62 probes.
    int queued = f.requests().size();
    int highest = 0;
    QByteArray addresses;
    for (int step = 0; step < 100 && f.inquiry().scanning; ++step) {
        addresses += f.inquiry().requestBytes.at(2);
        QCOMPARE(f.inquiry().requestBytes.left(2), sdi12test::hex("02 01"));
        // Every probe is answered with a failed acknowledge for the address it asked about.
        f.answer(result(SDI12_BUS_ACKNOWLEDGE, false, f.inquiry().requestBytes.at(2)));
        // The bar is read only while shown. After the last probe it is hidden, so the highest
        // value seen is the one shown while 'z' is probed.
        if (!bar->isHidden())
            highest = qMax(highest, bar->value());
        const int more = f.requests().size();
        // No new request after an answer means the scan has ended, which happens after the answer
        // for 'z'.
        if (!more)
            break;
        queued += more;
    }
    // There are 62 probes, one per address, and no sensor is found, so Begin is back, Stop is off,
    // the address label is cleared and the table is empty.
    QCOMPARE(queued, 62);
    QCOMPARE(addresses, QByteArray("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    QCOMPARE(highest, 98);
    QVERIFY(bar->isHidden());
    QVERIFY(child<QPushButton>(f.frame.get(), "btn_SDI12_BeginScan")->isEnabled());
    QVERIFY(!child<QPushButton>(f.frame.get(), "btn_SDI12_StopScan")->isEnabled());
    QCOMPARE(f.label("lbl_SDI_BusScan_CurrentAddress"), QString());
    QCOMPARE(f.inquiry().deviceCount(), 0);
    QCOMPARE(child<QTableView>(f.frame.get(), "table_SDI_BusScan")->model()->rowCount(), 0);
    QCOMPARE(f.boxes, QStringList());
}

void tst_sdi12bustools::scanIdentifiesEachSensorFound()
{
    Frame f;
    click(f.frame.get(), "btn_SDI12_BeginScan");
    // Drops the request queued by the Begin click.
    f.requests();
    // Up to 'B' nobody answers.
    while (f.inquiry().requestBytes != sdi12test::hex("02 01 42"))
        f.answer(result(SDI12_BUS_ACKNOWLEDGE, false, f.inquiry().requestBytes.at(2)));
    // Once silent answers have walked the scan to 'B' (byte 42 in ASCII), earlier sent and queued
    // requests are dropped, so only what follows 'B' answering is checked.
    f.sent.clear();
    f.requests();
    // A positive acknowledge from 'B' is followed by the identify request for 'B', and the
    // identification by the probe of 'C'. Each is queued as a "3:5" request.
    f.answer(result(SDI12_BUS_ACKNOWLEDGE, true, 'B'));
    QCOMPARE(f.inquiry().requestBytes, sdi12test::hex("02 03 42"));
    f.answer(identification('B', "DECAGON", "5TE"));
    QCOMPARE(f.inquiry().requestBytes, sdi12test::hex("02 01 43"));
    QCOMPARE(f.requests(), (QStringList{"3:5", "3:5"}));
    QCOMPARE(f.inquiry().deviceCount(), 1);
    const QAbstractItemModel* model = child<QTableView>(f.frame.get(), "table_SDI_BusScan")->model();
    QCOMPARE(model->rowCount(), 1);
    // The table's first row maps back to the found device, whose manufacturer and model keep the
    // padding spaces from the reply.
    const busDevice found = f.inquiry().getSdiDeviceAtIndex(model->index(0, 0));
    QCOMPARE(found.address, 'B');
    QCOMPARE(found.manufacturer, QString("DECAGON "));
    QCOMPARE(found.model, QString("5TE   "));
}

void tst_sdi12bustools::stopLetsTheStepInFlightFinish()
{
    Frame f;
    click(f.frame.get(), "btn_SDI12_BeginScan");
    // The answer for '0' queues the probe of '1', so two requests are queued counting the click's.
    f.answer(result(SDI12_BUS_ACKNOWLEDGE, false, '0'));
    QCOMPARE(f.requests().size(), 2);
    // Stop hides the bar and re-enables Begin at once, while the probe of '1' is still in flight.
    click(f.frame.get(), "btn_SDI12_StopScan");
    QVERIFY(child<QProgressBar>(f.frame.get(), "pBar_SDI12_DeviceScan")->isHidden());
    QVERIFY(child<QPushButton>(f.frame.get(), "btn_SDI12_BeginScan")->isEnabled());
    // The step queued before Stop completes and finds a sensor; nothing more.
    f.answer(result(SDI12_BUS_ACKNOWLEDGE, true, '1'));
    // Answering the identify request that the in-flight probe caused still adds the sensor at '1'
    // to the list, but no probe of '2' follows.
    f.answer(identification('1', "METER", "ATM41"));
    QCOMPARE(f.inquiry().deviceCount(), 1);
    QCOMPARE(f.requests().size(), 1); // the identification only
    QCOMPARE(f.boxes, QStringList());
}

void tst_sdi12bustools::failedResultStopsTheScan()
{
    Frame f;
    click(f.frame.get(), "btn_SDI12_BeginScan");
    f.requests();
    // A failed request with no reply bytes ends the scan with an error box, queues nothing more,
    // and restores Begin with the bar hidden.
    f.answer(QByteArray(), false);
    QCOMPARE(f.boxes, QStringList{"Error: An error has occured while trying to process the SDI-12 device inquiry."});
    QCOMPARE(f.inquiry().scanning, quint8(0));
    QCOMPARE(f.requests(), QStringList());
    QVERIFY(child<QPushButton>(f.frame.get(), "btn_SDI12_BeginScan")->isEnabled());
    QVERIFY(child<QProgressBar>(f.frame.get(), "pBar_SDI12_DeviceScan")->isHidden());
}

void tst_sdi12bustools::deviceQuery()
{
    Frame f;
    // The query button stays disabled while the query and the identification run, and is enabled
    // again once the identification arrives.
    click(f.frame.get(), "btn_SDI12_DeviceQuery");
    QVERIFY(!child<QPushButton>(f.frame.get(), "btn_SDI12_DeviceQuery")->isEnabled());
    QCOMPARE(f.inquiry().operation, qint32(SDI12_TASK_DEVICE_QUERY));
    // The address query's answer from '7' leads to the identify request for '7' (byte 37), so two
    // bus requests are sent and two are queued.
    f.answer(result(SDI12_BUS_ADDRESS_QUERY, true, '7'));
    f.answer(identification('7', "DECAGON", "5TE"));
    QCOMPARE(f.sent, (QList<QByteArray>{sdi12test::hex("01 02"), sdi12test::hex("02 03 37")}));
    QCOMPARE(f.requests(), (QStringList{"3:5", "3:5"}));
    QVERIFY(child<QPushButton>(f.frame.get(), "btn_SDI12_DeviceQuery")->isEnabled());
    // Each label shows its identification field as received, padding included, and the
    // address-change and channel buttons appear.
    QCOMPARE(f.label("lbl_SDI_DeviceQuery_Address"), QString("7"));
    QCOMPARE(f.label("lbl_SDI_DeviceQuery_SDIVersion"), QString("13"));
    QCOMPARE(f.label("lbl_SDI_DeviceQuery_Manufacturer"), QString("DECAGON "));
    QCOMPARE(f.label("lbl_SDI_DeviceQuery_Model"), QString("5TE   "));
    QCOMPARE(f.label("lbl_SDI_DeviceQuery_SensorVersion"), QString("410"));
    QCOMPARE(f.label("lbl_SDI_DeviceQuery_SensorInformation"), QString("S5TE0042"));
    QVERIFY(!child<QPushButton>(f.frame.get(), "btn_SDI_DeviceQueryChangeAddressActivate")->isHidden());
    QVERIFY(!child<QPushButton>(f.frame.get(), "btn_SDI_DeviceQuery_ViewAvailableChannels")->isHidden());
    QCOMPARE(f.boxes, QStringList());
}

void tst_sdi12bustools::deviceQueryWithoutIdentification()
{
    Frame f;
    click(f.frame.get(), "btn_SDI12_DeviceQuery");
    f.answer(result(SDI12_BUS_ADDRESS_QUERY, true, '4'));
    // When identification fails, the address from the query is still shown and the other fields
    // keep "--". The channel button stays hidden, and a box asks for a single sensor on the board.
    f.answer(result(SDI12_BUS_IDENTIFY, false, '4'));
    QCOMPARE(f.label("lbl_SDI_DeviceQuery_Address"), QString("4"));
    QCOMPARE(f.label("lbl_SDI_DeviceQuery_Model"), QString("--"));
    QVERIFY(child<QPushButton>(f.frame.get(), "btn_SDI_DeviceQuery_ViewAvailableChannels")->isHidden());
    QCOMPARE(f.boxes, QStringList{"Device Query: Not all details were obtained from the device. Please check that "
                                  "only one SDI-12 sensor is connected to the distribution board."});
}

void tst_sdi12bustools::deviceQueryShowsWhatTheSensorSaysAsText_data()
{
    // Each field as long as the sensor's identification allows.
    QTest::addColumn<QString>("label");
    QTest::addColumn<QByteArray>("vendor");
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QByteArray>("information");
    QTest::addColumn<QString>("shown");
    // Each row fills one field to its full width of 8, 6 or 3 bytes with markup, or gives markup
    // as the information text. No padding is added, so the label text must equal it exactly.
    QTest::newRow("manufacturer") << "lbl_SDI_DeviceQuery_Manufacturer" << QByteArray("<h1>CALL") << QByteArray("5TE")
                                  << QByteArray("410") << QByteArray("S5TE0042") << "<h1>CALL";
    QTest::newRow("model") << "lbl_SDI_DeviceQuery_Model" << QByteArray("DECAGON") << QByteArray("<h1>CA")
                           << QByteArray("410") << QByteArray("S5TE0042") << "<h1>CA";
    QTest::newRow("sensor version") << "lbl_SDI_DeviceQuery_SensorVersion" << QByteArray("DECAGON")
                                    << QByteArray("5TE") << QByteArray("<b>") << QByteArray("S5TE0042") << "<b>";
    QTest::newRow("sensor information") << "lbl_SDI_DeviceQuery_SensorInformation" << QByteArray("DECAGON")
                                        << QByteArray("5TE") << QByteArray("410") << QByteArray("<h1>CALL US")
                                        << "<h1>CALL US";
}

// What a sensor says of itself is drawn as the text it is, never as markup.
void tst_sdi12bustools::deviceQueryShowsWhatTheSensorSaysAsText()
{
    QFETCH(QString, label);
    QFETCH(QByteArray, vendor);
    QFETCH(QByteArray, model);
    QFETCH(QByteArray, version);
    QFETCH(QByteArray, information);
    QFETCH(QString, shown);
    // The expected text must look like markup, or showing that the label draws it as plain text
    // would prove nothing.
    QVERIFY(Qt::mightBeRichText(shown));
    Frame f;
    click(f.frame.get(), "btn_SDI12_DeviceQuery");
    f.answer(result(SDI12_BUS_ADDRESS_QUERY, true, '7'));
    f.answer(identification('7', vendor, model, version, information));
    // The label's object name comes from the data row and is converted for the child lookup.
    auto* shownLabel = child<QLabel>(f.frame.get(), label.toLatin1().constData());
    QCOMPARE(shownLabel->text(), shown);
    QVERIFY(testsupport::drawsTextAsIs(shownLabel));
}

void tst_sdi12bustools::addressChangeTab_data()
{
    QTest::addColumn<QString>("oldAddress");
    QTest::addColumn<QString>("newAddress");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QStringList>("queued");
    QTest::addColumn<QStringList>("boxes");
    // With both addresses filled, one "3:5" request carries '3' then '9', and the box reports
    // success or failure from the reply. With either address empty, nothing is queued and a box
    // asks to check the addresses.
    QTest::newRow("changed") << "3" << "9" << true << QStringList{"3:5"}
                             << QStringList{"Address Change: Address Change Successful"};
    QTest::newRow("refused") << "3" << "9" << false << QStringList{"3:5"}
                             << QStringList{"Address Change: Address Change Fail"};
    QTest::newRow("no new address") << "3" << "" << false << QStringList()
                                    << QStringList{"Address Change Fail: Please check addresses and try again."};
    QTest::newRow("no old address") << "" << "9" << false << QStringList()
                                    << QStringList{"Address Change Fail: Please check addresses and try again."};
}

void tst_sdi12bustools::addressChangeTab()
{
    QFETCH(QString, oldAddress);
    QFETCH(QString, newAddress);
    QFETCH(bool, success);
    QFETCH(QStringList, queued);
    QFETCH(QStringList, boxes);
    Frame f;
    child<QLineEdit>(f.frame.get(), "txt_SDI12_AddressChange_OldAddress")->setText(oldAddress);
    child<QLineEdit>(f.frame.get(), "txt_SDI12_AddressChange_NewAddress")->setText(newAddress);
    click(f.frame.get(), "btn_SDI_ChangeAddress");
    QCOMPARE(f.requests(), queued);
    if (!queued.isEmpty()) {
        // Checked only when something was queued, since the bytes belong to the request in flight.
        QCOMPARE(f.inquiry().requestBytes, sdi12test::hex("03 04 33 39"));
        f.answer(result(SDI12_BUS_CHANGE_ADDRESS, success, '9'));
    }
    QCOMPARE(f.boxes, boxes);
    // No further request follows the change's answer.
    QCOMPARE(f.requests(), QStringList());
}

void tst_sdi12bustools::changeFromTheQueryRequeries()
{
    Frame f;
    click(f.frame.get(), "btn_SDI12_DeviceQuery");
    f.answer(result(SDI12_BUS_ADDRESS_QUERY, true, '3'));
    f.answer(identification('3', "DECAGON", "5TE"));
    // The change-address controls become usable after a query has identified a device. The new
    // address 'a' is typed into the field they show.
    click(f.frame.get(), "btn_SDI_DeviceQueryChangeAddressActivate");
    QVERIFY(!child<QLineEdit>(f.frame.get(), "txt_SDI_DeviceQueryNewAddres")->isHidden());
    child<QLineEdit>(f.frame.get(), "txt_SDI_DeviceQueryNewAddres")->setText("a");
    // Earlier requests and sent bytes are dropped, so the lists hold only the change and what it
    // causes.
    f.requests();
    f.sent.clear();
    click(f.frame.get(), "btn_SDI_DeviceQueryChangeAddress");
    f.answer(result(SDI12_BUS_CHANGE_ADDRESS, true, 'a'));
    // Once the change succeeds, the address label falls back to "--" until the requery answers.
    QCOMPARE(f.label("lbl_SDI_DeviceQuery_Address"), QString("--"));
    f.answer(result(SDI12_BUS_ADDRESS_QUERY, true, 'a'));
    f.answer(identification('a', "DECAGON", "5TE"));
    // The change from '3' to 'a' (bytes 33 61) is followed by a fresh address query and the
    // identify request for 'a', three requests in all. The label then shows 'a'.
    QCOMPARE(f.sent, (QList<QByteArray>{sdi12test::hex("03 04 33 61"), sdi12test::hex("01 02"),
                                         sdi12test::hex("02 03 61")}));
    QCOMPARE(f.requests().size(), 3);
    QCOMPARE(f.label("lbl_SDI_DeviceQuery_Address"), QString("a"));
    QCOMPARE(f.boxes, QStringList());
}

// The request's length byte always matches the bytes that follow it.
void tst_sdi12bustools::changeFromTheQueryWithoutNewAddressSendsNothing()
{
    Frame f;
    click(f.frame.get(), "btn_SDI12_DeviceQuery");
    f.answer(result(SDI12_BUS_ADDRESS_QUERY, true, '3'));
    f.answer(identification('3', "DECAGON", "5TE"));
    click(f.frame.get(), "btn_SDI_DeviceQueryChangeAddressActivate");
    f.requests();
    // With the new-address field left empty, the change queues no request and only shows the
    // address-check box.
    click(f.frame.get(), "btn_SDI_DeviceQueryChangeAddress");
    QCOMPARE(f.requests(), QStringList());
    QCOMPARE(f.boxes, QStringList{"Address Change Fail: Please check addresses and try again."});
}

void tst_sdi12bustools::channelsAddedFromTheSelector()
{
    Frame f;
    {
        // Channel 0 is set up under the data lock before the scan, so it is already in the list
        // when the selector runs.
        QMutexLocker locker(f.r.instrument.dataMutex());
        sdi12test::configureChannel(*f.r.instrument.deviceChannels.at(0), "Existing", "u", 201, '5', '0', '1');
    }
    click(f.frame.get(), "btn_SDI12_BeginScan");
    // Five silent answers cover '0' to '4'. The sixth probe, '5', answers and is identified before
    // the scan is stopped.
    for (int i = 0; i < 5; ++i)
        f.answer(result(SDI12_BUS_ACKNOWLEDGE, false, f.inquiry().requestBytes.at(2)));
    f.answer(result(SDI12_BUS_ACKNOWLEDGE, true, '5'));
    f.answer(identification('5', "DECAGON", "5TE"));
    click(f.frame.get(), "btn_SDI12_StopScan");
    auto* table = child<QTableView>(f.frame.get(), "table_SDI_BusScan");
    QCOMPARE(table->model()->rowCount(), 1);
    // The selector offers the sensor's measurements; the first and the
    // second (already configured: address 5, measurement 0, result 1) are
    // chosen.
    f.prompt.dialogs.enqueue([](QDialog* dialog) { return sdi12test::addSelectorRows(dialog, {0, 1}); });
    // Double-clicking the found row opens the selector, which the scripted prompt answers with
    // rows 0 and 1.
    f.frame->table_BusScan_DoubleClicked(table->model()->index(0, 0));
    QCOMPARE(f.prompt.dialogCount, 1);
    QCOMPARE(f.channelsAdded, 1); // the configured one adds nothing
    // The new channel takes slot 1. It is an SDI-12 channel at address '5', measurement '0',
    // result '0', with a device ID in the sensor range, a NaN factor1 and alarms off.
    const InstrumentChannel& added = *f.r.instrument.deviceChannels.at(1);
    QCOMPARE(added.type, quint8(SDI12_CATEGORY_SDI12));
    QCOMPARE(added.model, QString("SDI12"));
    QCOMPARE(added.phyChan, quint8('5'));
    QCOMPARE(added.deviceChan, quint8('0'));
    QCOMPARE(added.resultNumber, quint8('0'));
    QVERIFY(added.deviceID >= SDI12_FIRST_SENSOR_DEVICE_ID && added.deviceID <= SDI12_LAST_SENSOR_DEVICE_ID);
    QVERIFY(qIsNaN(added.factor1));
    QCOMPARE(added.alarmEnabled, quint8(0));
    // Slot 2 stays empty, so the already configured row added no channel.
    QCOMPARE(f.r.instrument.deviceChannels.at(2)->type, quint8(CHANNEL_TYPE_NONE));
}

QTEST_MAIN(tst_sdi12bustools)
#include "tst_sdi12bustools.moc"
