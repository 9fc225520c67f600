// The SDI-12 logger's fixed tables and its bus inquiry record: the device-ID
// table with its maps, colours and icons; the SDI-12 sensor database; the
// request and result bytes of the bus operations and the table of devices a
// scan found.
#include "Instruments/SDI12Logger/Comms/sdi12devicedatabase.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerdeviceiddefinitions.h"
#include "Instruments/SDI12Logger/Comms/sdi12sensor.h"

#include <QSignalSpy>
#include <QtTest>

class tst_sdi12tables : public QObject
{
    Q_OBJECT

private slots:
    void deviceTableEntries();
    void deviceTableLookups_data();
    void deviceTableLookups();
    void deviceTableMaps();
    void buildingTwiceKeepsTheTable();
    void categoryColoursAndIcons_data();
    void categoryColoursAndIcons();

    void databaseSize();
    void conversionOptions();
    void sensorsSharingAnIdAreFoundInOrder();
    void resultNumbersBeyondNine();
    void findingASensor_data();
    void findingASensor();

    void busRequests_data();
    void busRequests();
    void busResults_data();
    void busResults();
    void deviceList();
    void deviceTableModel();
};

// --- device-ID table ---

void tst_sdi12tables::deviceTableEntries()
{
    // Building the definitions object is enough to fill the table, with no separate build call.
    // The 41 entries are laid out as follows: positions 0–19 are virtual channels, starting at id
    // 10. Position 20 is 0xFFFE with six channels. Position 21 is id 9. Positions 22–40 are ids
    // 200–218, which is 19 entries for 19 ids.
    SDI12LoggerDeviceIDDefinitions table;
    QCOMPARE(table.deviceCount(), 41);
    QCOMPARE(table.deviceAt(0)->deviceId(), quint16(10));
    QCOMPARE(table.deviceAt(0)->name(), QString("Virtual Channel 1"));
    QCOMPARE(table.deviceAt(19)->name(), QString("Virtual Channel 20"));
    // Category 7 is the virtual category, which the colour table below gives the analogue colour
    // and icon.
    QCOMPARE(int(table.deviceAt(19)->category()), 7);
    QCOMPARE(table.deviceAt(19)->channelAt(0)->inputCode, qint16(381));
    QCOMPARE(table.deviceAt(20)->deviceId(), quint16(0xFFFE));
    QCOMPARE(table.deviceAt(20)->channelCount(), 6);
    QCOMPARE(table.deviceAt(21)->deviceId(), quint16(9));
    QCOMPARE(table.deviceAt(22)->deviceId(), quint16(200));
    QCOMPARE(table.deviceAt(40)->deviceId(), quint16(218));
    // channelName and channelInterface look up by device id and channel index, not by position in
    // the table.
    QCOMPARE(table.channelInterface(10, 0), QString("internal"));
    QCOMPARE(table.channelName(9, 0), QString("SDI-12 Device"));
    QCOMPARE(table.channelInterface(9, 0), QString("SDI12"));
    QCOMPARE(table.channelName(0xFFFE, 3), QString("User Soil"));
}

// An empty expected string means the lookup must return an empty QString. Channel 6 of 0xFFFE is
// one past its six channels and gives "UNKNOWN", while an id absent from the table (30) gives
// empty names. Id 205 is named "SDI-12" but has no channel name.
void tst_sdi12tables::deviceTableLookups_data()
{
    QTest::addColumn<int>("deviceId");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("deviceName");
    QTest::addColumn<QString>("channelName");
    QTest::newRow("generic device") << 9 << 0 << "SDI-12" << "SDI-12 Device";
    QTest::newRow("soil conversions") << 0xFFFE << 4 << "" << "";
    QTest::newRow("bad channel") << 0xFFFE << 6 << "" << "UNKNOWN";
    QTest::newRow("no such device") << 30 << 0 << "" << "";
    QTest::newRow("sensor slot") << 205 << 0 << "SDI-12" << "";
}

void tst_sdi12tables::deviceTableLookups()
{
    QFETCH(int, deviceId);
    QFETCH(int, channel);
    SDI12LoggerDeviceIDDefinitions table;
    QTEST(table.deviceName(quint16(deviceId)), "deviceName");
    QTEST(table.channelName(quint16(deviceId), channel), "channelName");
}

// The index map is not contiguous. Indices 0–16 map to ids 200–216, index 17 maps to nothing (-1),
// and 28 maps to 217 and 31 to 218. indexForDeviceId is its inverse. The function map skips
// function 5, and 262 maps back to function 1.
void tst_sdi12tables::deviceTableMaps()
{
    SDI12LoggerDeviceIDDefinitions table;
    QCOMPARE(table.deviceIdForIndex(0), 200);
    QCOMPARE(table.deviceIdForIndex(16), 216);
    QCOMPARE(table.deviceIdForIndex(28), 217);
    QCOMPARE(table.deviceIdForIndex(31), 218);
    QCOMPARE(table.deviceIdForIndex(17), -1);
    QCOMPARE(table.indexForDeviceId(217), 28);
    QCOMPARE(table.deviceIdForFunction(4), 265);
    QCOMPARE(table.deviceIdForFunction(6), 266);
    QCOMPARE(table.functionForDeviceId(262), 1);
    QCOMPARE(table.deviceIdForFunction(5), -1);
}

// Running buildDefinitions and registerIds again after construction must neither duplicate entries
// (the count stays 41) nor add mappings (index 29 stays unmapped).
void tst_sdi12tables::buildingTwiceKeepsTheTable()
{
    SDI12LoggerDeviceIDDefinitions table;
    table.buildDefinitions();
    table.registerIds();
    QCOMPARE(table.deviceCount(), 41);
    QCOMPARE(table.deviceIdForIndex(28), 217);
    QCOMPARE(table.deviceIdForIndex(29), -1);
}

void tst_sdi12tables::categoryColoursAndIcons_data()
{
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("icon");
    // QFile::exists on a ":/" path checks the Qt resources built into the test binary, so a row
    // that names an icon also proves that the icon is bundled.
    const QString images = ":/new/Images/Resources/";
    QTest::newRow("0") << 0 << "#e3925c" << images + "chICO_Analogue_Channel.png";
    QTest::newRow("virtual") << 7 << "#e3925c" << images + "chICO_Analogue_Channel.png";
    QTest::newRow("1") << 1 << "#65d961" << images + "chICO_Digital_Channel.png";
    QTest::newRow("2") << 2 << "#cec722" << images + "chICO_RS485_Channel.png";
    QTest::newRow("3") << 3 << "#e18563" << images + "chICO_I2C_Channel.png";
    QTest::newRow("4") << 4 << "#7df4e7" << images + "chICO_Onboard_Channel.png";
    QTest::newRow("6") << 6 << "#bbffd9" << images + "chICO_Power_Channel.png";
    QTest::newRow("8") << 8 << "#b877ed" << images + "chICO_Virtual_Channel.png";
    QTest::newRow("SDI-12") << 9 << "#75f8f3" << "";
    QTest::newRow("other") << 5 << "#f2fa00" << "";
}

void tst_sdi12tables::categoryColoursAndIcons()
{
    QFETCH(int, category);
    QFETCH(QString, icon);
    SDI12LoggerDeviceIDDefinitions table;
    // QColor::name() gives "#rrggbb" in lower case, which is why the expected colours are written
    // that way.
    QTEST(table.categoryColour(quint8(category)).name(), "colour");
    QCOMPARE(table.categoryIcon(quint8(category)), icon);
    if (!icon.isEmpty())
        QVERIFY2(QFile::exists(icon), qPrintable(icon));
}

// --- sensor database ---

void tst_sdi12tables::databaseSize()
{
    // A null parent is passed. The totals across all sensors are 37 records, 158 measurements and
    // 15 conversion options; any edit to the database has to update these.
    sdi12DeviceDatabase database(nullptr);
    QCOMPARE(database.sensors().size(), 37);
    int measurements = 0;
    int conversions = 0;
    for (const sdi12SensorRecord& sensor : database.sensors()) {
        measurements += sensor.measurements.size();
        for (const sdi12Measurement& m : sensor.measurements)
            conversions += m.conversions.size();
    }
    QCOMPARE(measurements, 158);
    QCOMPARE(conversions, 15);
    QCOMPARE(database.sensors().last().model, QString("TR315L"));
    QCOMPARE(database.sensors().last().sensorId, quint16(17));
    const sdi12SensorRecord& sonic = database.sensors().at(2);
    QCOMPARE(sonic.model, QString("SONIC1"));
    QCOMPARE(int(sonic.pollingIndex), 6);
    QCOMPARE(sonic.measurements.at(4).name, QString("Avg Zonal Wind Speed"));
    // measurementNumber and resultNumber are single characters, so they are compared with char
    // literals rather than integers.
    QCOMPARE(sonic.measurements.at(4).measurementNumber, '6');
    QCOMPARE(sonic.measurements.at(4).resultNumber, '4');
    QCOMPARE(int(sonic.measurements.at(4).type), 3);
}

void tst_sdi12tables::conversionOptions()
{
    sdi12DeviceDatabase database(nullptr);
    // The arguments are sensor id, measurement character and result character. The result tells
    // two cases apart. A measurement that exists returns a non-null list, which may be empty. A
    // measurement or sensor that does not exist returns nullptr.
    const QList<sdi12OutputConversion>* options = database.findConversionOptions(0, '0', '0');
    QVERIFY(options);
    QCOMPARE(options->size(), 5);
    QCOMPARE(options->at(1).displayName, QString("Mineral soil"));
    QCOMPARE(options->at(2).displayName, QString("Potting soil, Perlite, Peat moss"));
    QCOMPARE(options->at(4).optionNumber, 6);
    QCOMPARE(options->at(4).functionIndex, 6);
    QCOMPARE(int(options->at(4).userEditable), 1);
    QCOMPARE(options->at(0).quantity, QString("Dielectric"));
    // The measurement exists but has no conversions; the next does not exist.
    const QList<sdi12OutputConversion>* none = database.findConversionOptions(0, '0', '1');
    QVERIFY(none);
    QVERIFY(none->isEmpty());
    QCOMPARE(database.findConversionOptions(0, '1', '0'), nullptr);
    QCOMPARE(database.findConversionOptions(99, '0', '0'), nullptr);
    // Sensor id 6 also carries five options, so two sensors hold 10 of the 15 counted conversions.
    QCOMPARE(database.findConversionOptions(6, '0', '0')->size(), 5);
}

// Several records share a sensor id: five models use id 15. A lookup by id alone still finds
// options, while findSensor tells the records apart by model.
void tst_sdi12tables::sensorsSharingAnIdAreFoundInOrder()
{
    sdi12DeviceDatabase database(nullptr);
    QVERIFY(database.findConversionOptions(15, '1', '0'));
    QStringList models;
    for (const sdi12SensorRecord& sensor : database.sensors()) {
        if (sensor.sensorId == 15)
            models << sensor.model;
    }
    QCOMPARE(models, (QStringList{"SI-400", "SI-411", "SI-421", "SI-431", "SI-4H1"}));
    // The first id-17 sensor is the TDR315; "TR315L" comes last.
    QCOMPARE(database.findSensor("Acclima", "TDR315")->measurements.at(4).name, QString("Soil Pre Water EC"));
    QCOMPARE(database.findSensor("Acclima", "TR315L")->measurements.at(4).name, QString("Soil Pore Water EC"));
}

// Result numbers past '9' continue as the next ASCII characters. ':' is '9'+1 (the eleventh
// result) and '<' is '9'+3, so a result character cannot be treated as a decimal digit.
void tst_sdi12tables::resultNumbersBeyondNine()
{
    sdi12DeviceDatabase database(nullptr);
    const sdi12SensorRecord* atm = database.findSensor("METER", "ATM41");
    QVERIFY(atm);
    QCOMPARE(atm->measurements.size(), 13);
    QCOMPARE(atm->measurements.at(10).name, QString("Relative Humidity"));
    QCOMPARE(atm->measurements.at(10).resultNumber, ':');
    QCOMPARE(atm->measurements.at(11).name, QString("xOrientation"));
    QCOMPARE(atm->measurements.at(11).resultNumber, '<');
    QCOMPARE(int(atm->measurements.at(0).type), 1);
    // The manufacturer and model strings are used exactly as they are stored, including the space
    // inside the model.
    const sdi12SensorRecord* profile = database.findSensor("EP100G-1", "2 0116");
    QCOMPARE(profile->measurements.size(), 36);
    QCOMPARE(profile->measurements.at(11).name, QString("Moisture 120cm"));
    QCOMPARE(profile->measurements.at(35).name, QString("Temperature 120cm"));
    QCOMPARE(profile->measurements.at(35).unit, QString("degC"));
    QCOMPARE(profile->measurements.at(35).measurementNumber, '2');
}

void tst_sdi12tables::findingASensor_data()
{
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("found");
    // From these rows, the manufacturer match ignores case and surrounding blanks, and the model
    // match ignores surrounding blanks but not case.
    QTest::newRow("exact") << "DECAGON" << "5TE" << "5TE";
    QTest::newRow("vendor in lower case, blanks around")
        << "decagon " << "SONIC1  " << "SONIC1";
    QTest::newRow("model in another case") << "DECAGON" << "sonic1" << "";
    QTest::newRow("unknown") << "ACME" << "X1" << "";
}

void tst_sdi12tables::findingASensor()
{
    QFETCH(QString, manufacturer);
    QFETCH(QString, model);
    sdi12DeviceDatabase database(nullptr);
    const sdi12SensorRecord* sensor = database.findSensor(manufacturer, model);
    // A null result becomes an empty QString, so the "not found" rows expect "".
    QTEST(sensor ? sensor->model : QString(), "found");
}

// --- bus inquiry ---

void tst_sdi12tables::busRequests_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QByteArray>("bytes");
    // In every row, the first byte equals the number of bytes after it, and the second equals the
    // operation value. Operations 1 and 3 append one address. Operation 4 appends both the old and
    // the new address. The address query appends none.
    QTest::newRow("acknowledge") << 1 << QByteArray("\x02\x01" "B", 3);
    QTest::newRow("address query") << 2 << QByteArray("\x01\x02", 2);
    QTest::newRow("identify") << 3 << QByteArray("\x02\x03" "B", 3);
    QTest::newRow("change address") << 4 << QByteArray("\x03\x04" "BC", 4);
}

void tst_sdi12tables::busRequests()
{
    QFETCH(int, operation);
    // Both 'B' and 'C' are passed for every operation, but only operation 4 puts the second one
    // into the request.
    QTEST(sdi12BusRequest(Sdi12BusOperation_t(operation), 'B', 'C'), "bytes");
}

void tst_sdi12tables::busResults_data()
{
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<bool>("done");
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("information");
    QTest::addColumn<int>("acknowledged");
    QTest::addColumn<int>("identified");
    // The identity is 2+8+6+3 = 19 bytes. With the four leading bytes this gives 23, which is the
    // 0x17 in the first row. Adding "S5TE0" gives 28, which is 0x1c. The fourth byte, '5', becomes
    // the device address.
    const QByteArray identity = QByteArray("13") + "DECAGON " + "5TE   " + "410";
    QTest::newRow("identification of 23 bytes") << (QByteArray("\x17\x03\x01" "5", 4) + identity) << true
                                                << "DECAGON " << "" << 0 << 1;
    QTest::newRow("identification with information")
        << (QByteArray("\x1c\x03\x01" "5", 4) + identity + "S5TE0") << true << "DECAGON " << "S5TE0" << 0 << 1;
    // A leading 0x10 (16) is shorter than the 23 bytes an identification needs, so the result is
    // not done and no field is filled.
    QTest::newRow("identification cut short") << (QByteArray("\x10\x03\x01" "5", 4) + identity) << false << ""
                                              << "" << 0 << 0;
    QTest::newRow("acknowledged") << QByteArray("\x04\x01\x01" "5", 4) << true << "" << "" << 1 << 0;
    // A zero third byte means no answer, and the result is refused even though the other bytes
    // match the acknowledged row.
    QTest::newRow("nobody there") << QByteArray("\x04\x01\x00" "5", 4) << false << "" << "" << 0 << 0;
    QTest::newRow("byte 0 below 2") << QByteArray("\x01\x01\x01" "5", 4) << false << "" << "" << 0 << 0;
    QTest::newRow("empty") << QByteArray() << false << "" << "" << 0 << 0;
}

void tst_sdi12tables::busResults()
{
    QFETCH(QByteArray, result);
    // The device starts default-constructed, so the rows that are refused expect every field to
    // stay empty or zero.
    busDevice device;
    QTEST(readSdi12BusResult(result, &device), "done");
    QTEST(device.manufacturer, "manufacturer");
    QTEST(device.sensorInformation, "information");
    QTEST(int(device.acknowledged), "acknowledged");
    QTEST(int(device.identified), "identified");
    if (device.identified) {
        QCOMPARE(device.address, '5');
        QCOMPARE(device.sdiVersion, QString("13"));
        // Fields are taken at fixed widths without trimming, so trailing blanks stay in the model
        // and the manufacturer.
        QCOMPARE(device.model, QString("5TE   "));
        QCOMPARE(device.sensorVersion, QString("410"));
    }
}

void tst_sdi12tables::deviceList()
{
    sdi12Sensor sensor(nullptr);
    // addDevice emits layoutChanged once per device, which is why three additions give a count of
    // three.
    QSignalSpy changed(sensor.model(), &QAbstractItemModel::layoutChanged);
    for (char address : {'0', '3', '7'}) {
        busDevice device;
        device.address = address;
        device.manufacturer = QString("Maker %1").arg(address);
        sensor.addDevice(device);
    }
    QCOMPARE(changed.count(), 3);
    QCOMPARE(sensor.getSdiDeviceAtIndex(sensor.model()->index(1, 0)).address, '3');
    // An index past the last row returns a default busDevice rather than failing.
    const busDevice outside = sensor.getSdiDeviceAtIndex(sensor.model()->index(5, 0));
    QVERIFY(outside.manufacturer.isEmpty());
    QVERIFY(outside.model.isEmpty());
    QVERIFY(outside.sdiVersion.isEmpty());
    sensor.clearDevices();
    QCOMPARE(sensor.model()->rowCount(), 0);
}

void tst_sdi12tables::deviceTableModel()
{
    sdi12Sensor sensor(nullptr);
    busDevice device;
    device.address = '5';
    device.sdiVersion = "13";
    device.manufacturer = "DECAGON";
    device.model = "5TE";
    device.sensorVersion = "410";
    device.sensorInformation = "S5TE0042";
    sensor.addDevice(device);
    QAbstractItemModel* model = sensor.model();
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->columnCount(), 6);
    QStringList headers;
    for (int column = 0; column < 6; ++column)
        headers << model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    // The column order differs from the field order, with Sensor Version placed before SDI
    // Version. Any change to the view must keep the header and cell lists below aligned.
    QCOMPARE(headers, (QStringList{"Address", "Manufacturer", "Model", "Sensor Version", "SDI Version",
                                   "Sensor Information"}));
    QStringList cells;
    for (int column = 0; column < 6; ++column)
        cells << model->data(model->index(0, column), Qt::DisplayRole).toString();
    QCOMPARE(cells, (QStringList{"5", "DECAGON", "5TE", "410", "13", "S5TE0042"}));
    // Vertical headers count from 1, so row 0 shows 1.
    QCOMPARE(model->headerData(0, Qt::Vertical, Qt::DisplayRole).toInt(), 1);
    QVERIFY(!model->data(model->index(0, 1), Qt::ToolTipRole).isValid());
    // Cells can be selected but not edited, and they have no tooltip.
    QCOMPARE(model->flags(model->index(0, 2)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

QTEST_MAIN(tst_sdi12tables)
#include "tst_sdi12tables.moc"
