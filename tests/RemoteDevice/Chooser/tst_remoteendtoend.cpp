// Remote instruments end to end: a psychrometer, a sap flow meter, a GWN
// logger and a weather station behind a hub of the test service. The hub's
// extract is what the simulated instrument answered when the program loaded
// it over a pseudo-terminal. The user logs in, the list shows the account's
// instruments, the instrument's window opens from its row and shows the
// extract, a setting is changed and sent; the upload holds the commands the
// family's handler sends over a serial link for the same change, wrapped.
#include "../../Communications/familysimreplies.h"
#include "../../InstrumentWindow/windowrig.h"
#include "../../Instruments/familytestsupport.h"
#include "remoterig.h"
#include "../Upload/wrappedcommands.h"

#include "Communications/familyhandlerregistry.h"
#include "Communications/requestobject.h"
#include "Instruments/KLV/Widgets/w_klvconfigurationui.h"
#include "Instruments/YRL/Comms/chyrl.h"
#include "Instruments/YRL/Comms/yrlconfiguration.h"
#include "Instruments/YRL/Widgets/w_yrlconfigurationui.h"
#include "instrumentfamilies.h"
#include "simfamilies.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolBox>

using remotetest::ChooserRig;
using remotetest::kPassword;
using remotetest::kUser;
using remotetest::timeout;
using wrapped::Command;
using wrapped::codesOf;
using wrapped::padded;

namespace {
constexpr int MAX_RECORD_PAYLOAD = 248; // a record's length byte counts its payload and 4 more

// One reply as a hub extracts it.
QByteArray extractRecord(const tevsim::SimFrame& reply)
{
    const QByteArray payload = padded(reply.payload);
    return char(payload.size() + 4) + reply.code + char(0x30 + payload.size() / 4) + payload;
}

// How the user changes a setting in a family's window and sends it.
using Change = std::function<void(instrumentWindow*)>;

void changeTzp(instrumentWindow* window)
{
    window->findChild<QComboBox*>("cmb_MeasurementMode")->setCurrentText("20 minutes");
    window->findChild<QComboBox*>("cmb_CoolingTime")->setCurrentText("40 seconds");
    testsupport::click(window, "btnUpdate");
}

void changeKlv(instrumentWindow* window)
{
    window->findChild<QToolBox*>("toolBox")->setCurrentIndex(w_KLVConfigurationUI::PAGE_CORRECTION_FACTORS);
    window->findChild<QLineEdit*>("txtVsFactor")->setText("0.9500");
    testsupport::click(window, "btnUpdate");
}

void changeGwn(instrumentWindow* window)
{
    auto* toolBox = window->findChild<QToolBox*>("toolBox");
    toolBox->setCurrentWidget(toolBox->findChild<QWidget*>("page_MeasurementOptions"));
    window->findChild<QSpinBox*>("nud_SettlingTime")->setValue(95);
    testsupport::click(window, "btnUpdate");
}

// The weather station's user options are changed in the record and sent as
// its page sends them.
void setYrlUserOptions(c_Instrument* instrument)
{
    QMutexLocker locker(instrument->dataMutex());
    YRLConfiguration* edited = instrument->editedConfigurationAs<YRLConfiguration>();
    const YRLConfiguration* readBack = instrument->configurationAs<YRLConfiguration>();
    edited->mw = readBack->mw;
    edited->cp = readBack->cp;
    edited->rs = readBack->rs;
    edited->z = readBack->z;
    edited->hc = readBack->hc;
    edited->ze = readBack->ze;
    edited->kc = 0.85f;
}

void changeYrl(instrumentWindow* window)
{
    setYrlUserOptions(window->instrument());
    window->instrument()->addRequest(REQUEST_TYPE_FAMILY, YRL_REQUEST_WRITE_USER_OPTIONS,
                                     REQUEST_SIGNAL_CONFIGURATION_PAGES, false);
}

// An extract without the replies that tell the firmware, as a hub may
// extract a station.
QByteArray withoutFirmwareReplies(const QByteArray& extract)
{
    QByteArray kept;
    for (int offset = 0; offset < extract.size();) {
        const int length = quint8(extract.at(offset));
        const QByteArray record = extract.mid(offset, length);
        const QByteArray code = record.mid(1, 2).toLower();
        if (code != "ag" && code != "ah")
            kept += record;
        offset += qMax(1, length);
    }
    return kept;
}

// The user's own steps on the weather station's page: the user options
// saved from their tool box, or an alarm set on the first configured channel
// and the channels sent again (as a restore of the cached configuration
// sends them).
void saveYrlUserOptions(instrumentWindow* window)
{
    auto* page = window->findChild<w_YRLConfigurationUi*>();
    page->findChild<QLineEdit*>("txt_UserValues_Kc")->setText("0.85");
    testsupport::click(page, "btn_UserVariablesSave");
}

void sendYrlChannelAlarm(instrumentWindow* window)
{
    auto* page = window->findChild<w_YRLConfigurationUi*>();
    auto* table = page->findChild<QTableWidget*>("tbl_ConfiguredChannels");
    table->selectRow(0);
    page->findChild<QCheckBox*>("chk_AlarmHiEnabled")->setChecked(true);
    page->findChild<QLineEdit*>("txt_AlarmHiThreshold_High")->setText("40");
    page->findChild<QLineEdit*>("txt_AlarmHiThreshold_Low")->setText("35");
    testsupport::click(page, "btn_EditChannel");
    page->sl_Action(1, QString());
}
} // namespace

Q_DECLARE_METATYPE(Change)

class tst_RemoteEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void changeUploadsTheSerialCommands_data();
    void changeUploadsTheSerialCommands();
    void remoteStationFirmware_data();
    void remoteStationFirmware();

private:
    QByteArray loadOverSerial(tevsim::SimInstrument& device, tevsim::SimFamilyPart& part);
    QList<Command> serialCommands(instrumentWindow* window, tevsim::SimFamilyPart& part, int request,
                                  int comFirmwareNumber);
    instrumentWindow* openRemoteStation(ChooserRig& rig, const QString& serial, const QByteArray& extract);

    remotetest::Service m_service;
};

void tst_RemoteEndToEnd::initTestCase()
{
    qRegisterMetaType<QDateTime>();
    QLocale::setDefault(QLocale::c());
    registerInstrumentFamilies();
    QVERIFY(m_service.start());
}

// The program loads the instrument over a pseudo-terminal; every reply the
// instrument gave becomes a record of the hub's extract.
QByteArray tst_RemoteEndToEnd::loadOverSerial(tevsim::SimInstrument& device, tevsim::SimFamilyPart& part)
{
    QList<tevsim::SimFrame> asked;
    {
        windowtest::WindowRig rig(std::unique_ptr<tevsim::SimInstrument>(new tevsim::SimInstrument(device.identity())));
        rig.sim.setFamilyPart(&part);
        // The line's own pace would only lengthen the load.
        rig.sim.setPacing(false);
        rig.open();
        if (!rig.waitMainScreen())
            return QByteArray();
        QTest::qWait(windowtest::scaled(300));
        for (const tevsim::SimReceived& received : rig.sim.received())
            asked << received.frame;
        rig.window->close();
        rig.waitClosed();
    }
    device.setFamilyPart(&part);
    QByteArray extract;
    for (const tevsim::SimFrame& request : asked) {
        for (const tevsim::SimFrame& reply : device.answerRelayed(request)) {
            if (reply.payload.size() <= MAX_RECORD_PAYLOAD)
                extract += extractRecord(reply);
        }
    }
    return extract;
}

// What the family's handler sends over a serial link for the request, from
// the same instrument record: its commands as the worker would send them,
// answered by the simulated instrument.
QList<Command> tst_RemoteEndToEnd::serialCommands(instrumentWindow* window, tevsim::SimFamilyPart& part, int request,
                                                 int comFirmwareNumber)
{
    c_Instrument* instrument = window->instrument();
    DeviceConnection* connection = window->connection();
    int deviceType;
    {
        QMutexLocker locker(instrument->dataMutex());
        connection->connectionKind = CONNECTION_DIRECT_USB;
        deviceType = instrument->deviceType;
        // Over a serial link the instrument's communication processor tells
        // its firmware; a hub's extract does not say which processor answered.
        if (comFirmwareNumber > 0)
            instrument->information.comFirmwareNumber = comFirmwareNumber;
    }
    std::unique_ptr<InstrumentHandler> handler(createFamilyHandler(deviceType, instrument));
    commstest::StepDriver driver(instrument, commstest::familyAnswer(part));
    const int result = driver.run(commstest::requestStep(handler.get(), request), 2000);
    {
        QMutexLocker locker(instrument->dataMutex());
        connection->connectionKind = CONNECTION_REMOTE;
    }
    QList<Command> commands;
    if (result != STEP_FINISHED)
        return commands;
    for (const commstest::Exchange& sent : driver.sent)
        commands << Command{sent.code, padded(sent.payload), 0, sent.expectedReply};
    return commands;
}

void tst_RemoteEndToEnd::changeUploadsTheSerialCommands_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QByteArray>("comFirmware");
    QTest::addColumn<int>("comFirmwareNumber");
    QTest::addColumn<Change>("change");
    QTest::addColumn<QStringList>("uploaded");
    // What the family's handler leaves to the hub's next extract for an
    // instrument behind a hub: the read-backs of a write, and for a sap
    // flow meter the "AX" of each page, one "AX" ending the whole write.
    QTest::addColumn<QStringList>("leftOut");
    QTest::addColumn<bool>("pageReports");
    QTest::newRow("psychrometer") << "TZP" << "TZP10042" << QByteArray() << 0 << Change(changeTzp)
                                  << familytest::split("CZ CT CS SN SJ SL AX")
                                  << familytest::split("CC CV CU SM SI SK CI") << true;
    QTest::newRow("sap flow meter") << "KLV" << "KLV10042" << QByteArray("R1-5-1") << 151 << Change(changeKlv)
                                    << familytest::split("CP CN CO CQ CR CS CT CU CV CW CX CY CZ SJ C3 AX")
                                    << familytest::split("CC CA CB AX CD CE CF CG CH CI CJ CK CL CM SI C4")
                                    << true;
    QTest::newRow("GWN logger") << "GWN" << "GWN10042" << QByteArray() << 0 << Change(changeGwn)
                                << familytest::split("CP CY CC CZ AX") << QStringList() << true;
    QTest::newRow("weather station") << "YRL" << "YRL10042" << QByteArray() << 0 << Change(changeYrl)
                                     << familytest::split("EA EG EI EC ED EF") << familytest::split("EB EH EJ EE")
                                     << false;
}

void tst_RemoteEndToEnd::changeUploadsTheSerialCommands()
{
    QFETCH(QString, family);
    QFETCH(QString, serial);
    QFETCH(Change, change);
    QFETCH(QByteArray, comFirmware);
    QFETCH(int, comFirmwareNumber);
    QFETCH(QStringList, uploaded);
    QFETCH(QStringList, leftOut);
    QFETCH(bool, pageReports);

    const tevsim::SimFamilyEntry entry = tevsim::simFamilyNamed(family);
    QVERIFY(entry.create);
    std::unique_ptr<tevsim::SimFamilyPart> part = entry.create(tevsim::SimFamilyOptions());
    tevsim::SimIdentity identity;
    identity.app.modelCode = entry.modelCode;
    if (!entry.appFirmware.isEmpty())
        identity.app.firmware = entry.appFirmware;
    if (!comFirmware.isEmpty())
        identity.com.firmware = comFirmware;
    identity.unitSerial = serial.toLatin1();
    tevsim::SimInstrument device(identity);
    const QByteArray extract = loadOverSerial(device, *part);
    QVERIFY(!extract.isEmpty());

    m_service.hubs->reset();
    HubConfigServer::Instrument listed;
    listed.serial = serial;
    listed.name = "Behind the orchard hub";
    listed.extract = extract;
    m_service.hubs->addAccount(kUser, kPassword, {{"HUB00001", "Orchard", QDateTime(), {listed}}});

    ChooserRig rig;
    QVERIFY(rig.logIn());
    QCOMPARE(rig.table()->model()->rowCount(), 1);
    QVERIFY(rig.rowOf(serial).isValid());
    instrumentWindow* window = rig.open(serial);
    QVERIFY(window);
    QVERIFY(window->findChild<QLabel*>("labelConnectedInstrumentName")->text().startsWith(serial));
    {
        QMutexLocker locker(window->instrument()->dataMutex());
        QCOMPARE(window->instrument()->parentHubSerial, QString("HUB00001"));
    }

    QSignalSpy updated(window, &instrumentWindow::sig_configurationUpdated);
    change(window);
    QTRY_COMPARE_WITH_TIMEOUT(updated.size(), 1, timeout());
    QCOMPARE(updated.first().at(0).toBool(), true);
    const int request = updated.first().at(1).toInt();
    QCOMPARE(m_service.hubs->uploads.size(), 1);
    const HubConfigServer::Upload upload = m_service.hubs->uploads.first();
    QVERIFY(upload.wellFormed);
    QCOMPARE(upload.instrumentSerial, serial);
    QCOMPARE(upload.parentHub, QString("HUB00001"));
    QVERIFY(window->instrument()->isRequestQueueEmpty());
    if (pageReports)
        QTRY_COMPARE_WITH_TIMEOUT(rig.messagesTitled("Update Successful"), 1, timeout());

    bool wellFormed = false;
    const QList<Command> remote = wrapped::unwrap(upload.data, &wellFormed);
    QVERIFY(wellFormed);
    for (const Command& command : remote)
        QCOMPARE(command.control, quint8(0x72));
    qDebug() << family << "uploaded" << codesOf(remote);
    // After a successful write the weather station's page shows the read-back
    // values again (a remote station's come with its next extract): the
    // serial run is made from the values that were uploaded.
    if (family == "YRL")
        setYrlUserOptions(window->instrument());
    const QList<Command> serialRun = serialCommands(window, *part, request, comFirmwareNumber);
    QVERIFY(!serialRun.isEmpty());
    qDebug() << family << "over a serial link" << codesOf(serialRun);
    QCOMPARE(codesOf(remote), uploaded);
    // The upload is the serial run's commands in their order, byte for
    // byte, without what the family leaves to the next extract.
    int next = 0;
    for (const Command& command : serialRun) {
        if (next < remote.size() && remote.at(next).sameAs(command)) {
            ++next;
            continue;
        }
        QVERIFY2(leftOut.contains(QString::fromLatin1(command.code)),
                 qPrintable("not uploaded: " + QString::fromLatin1(command.code)));
    }
    QCOMPARE(next, remote.size());
}

instrumentWindow* tst_RemoteEndToEnd::openRemoteStation(ChooserRig& rig, const QString& serial,
                                                       const QByteArray& extract)
{
    m_service.hubs->reset();
    HubConfigServer::Instrument listed;
    listed.serial = serial;
    listed.name = "Weather on the ridge";
    listed.extract = extract;
    m_service.hubs->addAccount(kUser, kPassword, {{"HUB00001", "Ridge", QDateTime(), {listed}}});
    if (!rig.logIn())
        return nullptr;
    return rig.open(serial);
}

void tst_RemoteEndToEnd::remoteStationFirmware_data()
{
    QTest::addColumn<QString>("loadedDirectly"); // the serial a direct connection loaded first
    QTest::addColumn<QString>("serial");         // the station behind the hub (serials "YRL1..." are stations)
    QTest::addColumn<Change>("change");
    QTest::addColumn<QStringList>("uploaded");
    QTest::addColumn<QString>("message");
    const QString userOptions = "User Variables: User variables have been updated OK.";
    QTest::newRow("carried from a direct connection, user options")
        << "YRL10043" << "YRL10043" << Change(saveYrlUserOptions) << familytest::split("EA EG EI EC ED EF")
        << userOptions;
    QTest::newRow("carried from a direct connection, channel alarm")
        << "YRL10045" << "YRL10045" << Change(sendYrlChannelAlarm) << QStringList{"DH"} << QString();
    QTest::newRow("not known, user options without alarm edits")
        << "YRL10046" << "YRL19046" << Change(saveYrlUserOptions) << familytest::split("EA EC ED EF") << userOptions;
    QTest::newRow("not known, channel alarm")
        << "YRL10047" << "YRL19047" << Change(sendYrlChannelAlarm) << QStringList{"DJ"}
        << "Update Incomplete: Not sent: the channel alarms. This weather station's firmware is not known";
}

// A station whose extract does not tell its firmware: the firmware a direct
// connection to the same station told is carried, and the commands that
// depend on it are sent; where none is known they are left out, and the
// page says which edits were not sent instead of reporting success.
void tst_RemoteEndToEnd::remoteStationFirmware()
{
    QFETCH(QString, loadedDirectly);
    QFETCH(QString, serial);
    QFETCH(Change, change);
    QFETCH(QStringList, uploaded);
    QFETCH(QString, message);
    const tevsim::SimFamilyEntry entry = tevsim::simFamilyNamed("YRL");
    std::unique_ptr<tevsim::SimFamilyPart> part = entry.create(tevsim::SimFamilyOptions());
    tevsim::SimIdentity identity;
    identity.app.modelCode = entry.modelCode;
    identity.app.firmware = entry.appFirmware;
    identity.unitSerial = loadedDirectly.toLatin1();
    tevsim::SimInstrument device(identity);
    const QByteArray extract = withoutFirmwareReplies(loadOverSerial(device, *part));
    QVERIFY(!extract.isEmpty());

    ChooserRig rig;
    instrumentWindow* window = openRemoteStation(rig, serial, extract);
    QVERIFY(window);
    const bool known = loadedDirectly == serial;
    {
        QMutexLocker locker(window->instrument()->dataMutex());
        QCOMPARE(window->instrument()->information.appFirmwareNumber,
                 known ? GetVersionNumber(QString::fromLatin1(entry.appFirmware)) : 0);
    }
    QSignalSpy updated(window, &instrumentWindow::sig_configurationUpdated);
    change(window);
    QTRY_COMPARE_WITH_TIMEOUT(updated.size(), 1, timeout());
    QCOMPARE(m_service.hubs->uploads.size(), 1);
    bool wellFormed = false;
    const QStringList codes = codesOf(wrapped::unwrap(m_service.hubs->uploads.first().data, &wellFormed));
    QVERIFY(wellFormed);
    qDebug() << "uploaded" << codes;
    if (uploaded.size() == 1) {
        // A channel write: whether the alarm ("DH") went with the channel ("DJ").
        QVERIFY(codes.contains("DJ"));
        QCOMPARE(codes.contains("DH"), uploaded.first() == "DH");
    } else {
        QCOMPARE(codes, uploaded);
    }
    if (message.isEmpty()) {
        QCoreApplication::processEvents();
        QCOMPARE(rig.prompt.messages.size(), 0);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!rig.prompt.messages.isEmpty(), timeout());
        const ScriptedPrompt::Message shown = rig.prompt.messages.last();
        QVERIFY2((shown.title + ": " + shown.text).startsWith(message), qPrintable(shown.title + ": " + shown.text));
    }
}

QTEST_MAIN(tst_RemoteEndToEnd)
#include "tst_remoteendtoend.moc"
