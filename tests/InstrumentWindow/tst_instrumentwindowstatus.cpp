// The texts and icons the instrument window's status bar makes of an
// instrument's general values.
#include "instrumentwindowstatus.h"

#include "Communications/deviceinformation.h"

#include <QLocale>
#include <QtTest>

// Needed so PowerReadings can serve as a QTest data column.
Q_DECLARE_METATYPE(PowerReadings)

namespace {
// Resource prefix shared by every status icon path checked here.
const QString S = QStringLiteral(":/new/status/Resources/");

// A non-extended report; only the supply voltage changes from row to row.
PowerReadings basicSupply(float supplyVolts)
{
    PowerReadings readings;
    readings.supplyVoltage = supplyVolts;
    readings.batteryVoltage = 3.9f;
    readings.chargeCurrent = 85.7f;
    return readings;
}

// An extended report, where the supply kind picks the text: in the rows, 1 is solar, 2 is USB and
// any other kind counts as no supply.
PowerReadings extendedSupply(int kind, float supplyVolts, float supplyMilliamps)
{
    PowerReadings readings;
    readings.extendedSupplyReport = true;
    readings.supplyKind = kind;
    readings.supplyVoltage = supplyVolts;
    readings.supplyCurrent = supplyMilliamps;
    return readings;
}
} // namespace

class tst_InstrumentWindowStatus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void externalSupply_data();
    void externalSupply();
    void extendedReportKeepsTheReportedCharging();
    void battery_data();
    void battery();
    void batteryInACommaLocale();
    void sdCard_data();
    void sdCard();
    void clock();
    void radioSignalIsTheMeanOfFiveReadings();
    void radioSignalIcon_data();
    void radioSignalIcon();
};

void tst_InstrumentWindowStatus::initTestCase()
{
    // The C locale gives dots as decimal separators; batteryInACommaLocale switches away from it
    // and then back.
    QLocale::setDefault(QLocale::c());
}

void tst_InstrumentWindowStatus::externalSupply_data()
{
    QTest::addColumn<PowerReadings>("readings");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<bool>("charging");

    // Basic reports: exactly 4.0 V counts as no supply and anything above as present; charging is
    // reported at 6.9 V but not at 7.0 V.
    QTest::newRow("basic, exactly 4.0 V is no supply")
        << basicSupply(4.0f) << "No External Supply" << S + "status_ExternalSupply_NoSolar.png" << false;
    QTest::newRow("basic, 6.9 V charges")
        << basicSupply(6.9f) << "External Supply Present" << S + "status_ExternalSupply_Solar_Green.png" << true;
    QTest::newRow("basic, 7.0 V does not charge")
        << basicSupply(7.0f) << "External Supply Present" << S + "status_ExternalSupply_Solar_Green.png" << false;
    // Solar: 3.0 V reads as low, 11.99 V keeps the plain icon, 12.0 V turns orange and 15.0 V
    // green; volts and milliamps are shown to two decimals.
    QTest::newRow("solar, 3.0 V is low")
        << extendedSupply(1, 3.0f, 12.5f) << "Solar/Power Supply Low" << S + "status_ExternalSupply_Solar.png"
        << false;
    QTest::newRow("solar, 11.99 V")
        << extendedSupply(1, 11.99f, 12.5f) << "11.99 V, 12.50 mA" << S + "status_ExternalSupply_Solar.png"
        << false;
    QTest::newRow("solar, exactly 12.0 V is orange")
        << extendedSupply(1, 12.0f, 0.0f) << "12.00 V, 0.00 mA" << S + "status_ExternalSupply_Solar_Orange.png"
        << false;
    QTest::newRow("solar, exactly 15.0 V is green")
        << extendedSupply(1, 15.0f, 45.6f) << "15.00 V, 45.60 mA" << S + "status_ExternalSupply_Solar_Green.png"
        << false;
    QTest::newRow("USB") << extendedSupply(2, 5.0f, 0.0f) << "USB Power" << S + "status_ExternalSupply_USB.png"
                         << false;
    QTest::newRow("other kind") << extendedSupply(3, 13.0f, 1.0f) << "No External Supply"
                                << S + "status_ExternalSupply_NoSolar.png" << false;
}

void tst_InstrumentWindowStatus::externalSupply()
{
    QFETCH(PowerReadings, readings);
    QFETCH(QString, text);
    QFETCH(QString, icon);
    QFETCH(bool, charging);
    // Starts as the negation of the reported charging flag, so each row shows what
    // externalSupplyStatus writes through the pointer.
    bool settled = !readings.charging;
    const StatusBarValue value = externalSupplyStatus(readings, &settled);
    QCOMPARE(value.text, text);
    QCOMPARE(value.icon, icon);
    QCOMPARE(settled, charging);
}

void tst_InstrumentWindowStatus::extendedReportKeepsTheReportedCharging()
{
    // At 5.0 V a basic report would mean no charging, so a true result here can only come from
    // readings.charging.
    PowerReadings readings = extendedSupply(1, 5.0f, 1.0f);
    readings.charging = true;
    bool charging = false;
    externalSupplyStatus(readings, &charging);
    QVERIFY(charging);
}

void tst_InstrumentWindowStatus::battery_data()
{
    QTest::addColumn<float>("volts");
    QTest::addColumn<bool>("charging");
    QTest::addColumn<bool>("temperatureShown");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("icon");

    // Volts use two decimals; when charging, the charge current follows truncated (85.7 gives
    // 85mA); when shown, the temperature follows after a comma. 3.8 V and up is green, 3.5 V and
    // up orange, below that red.
    QTest::newRow("charging with temperature")
        << 4.12f << true << true << "4.12 V (85mA), 21.50 deg.C" << S + "status_Battery_GREEN_Charging.png";
    QTest::newRow("exactly 3.8 V is green") << 3.8f << false << false << "3.80 V" << S + "status_Battery_GREEN.png";
    QTest::newRow("exactly 3.5 V is orange") << 3.5f << false << false << "3.50 V" << S + "status_Battery_ORANGE.png";
    QTest::newRow("below 3.5 V is red, charging")
        << 3.49f << true << false << "3.49 V (85mA)" << S + "status_Battery_RED_Charging.png";
}

void tst_InstrumentWindowStatus::battery()
{
    QFETCH(float, volts);
    QFETCH(bool, charging);
    QFETCH(bool, temperatureShown);
    QFETCH(QString, text);
    QFETCH(QString, icon);
    PowerReadings readings;
    readings.batteryVoltage = volts;
    readings.chargeCurrent = 85.7f;
    readings.batteryTemperature = 21.5f;
    readings.batteryTemperatureShown = temperatureShown;
    const StatusBarValue value = batteryStatus(readings, charging);
    QCOMPARE(value.text, text);
    QCOMPARE(value.icon, icon);
}

void tst_InstrumentWindowStatus::batteryInACommaLocale()
{
    // In this locale the decimal separator is a comma.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    PowerReadings readings;
    readings.batteryVoltage = 4.12f;
    readings.batteryTemperature = 21.5f;
    readings.batteryTemperatureShown = true;
    const QString text = batteryStatus(readings, false).text;
    // Restores the default before comparing, so a failing QCOMPARE cannot leave the German locale
    // set for later tests.
    QLocale::setDefault(QLocale::c());
    QCOMPARE(text, QString("4,12 V, 21,50 deg.C"));
}

void tst_InstrumentWindowStatus::sdCard_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("icon");
    // States 0 to 7 each have their own text; anything else, 8 and -1 included, reads "Unknown
    // Status".
    QTest::newRow("0") << 0 << "No Card Inserted" << "status_SDCard_NoCard.png";
    QTest::newRow("1") << 1 << "Card Error" << "status_SDCard_ERROR.png";
    QTest::newRow("2") << 2 << "Filename Error" << "status_SDCard_ERROR.png";
    QTest::newRow("3") << 3 << "Wrong Format" << "status_SDCard_ERROR.png";
    QTest::newRow("4") << 4 << "Card Stopped" << "status_SDCard_ERROR.png";
    QTest::newRow("5") << 5 << "Card In Use" << "status_SDCard_OK.png";
    QTest::newRow("6") << 6 << "Card OK" << "status_SDCard_OK.png";
    QTest::newRow("7") << 7 << "Card Inserted" << "status_SDCard_Inserted.png";
    QTest::newRow("8 unknown") << 8 << "Unknown Status" << "status_SDCard_ERROR.png";
    QTest::newRow("-1") << -1 << "Unknown Status" << "status_SDCard_ERROR.png";
}

void tst_InstrumentWindowStatus::sdCard()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    QFETCH(QString, icon);
    const StatusBarValue value = sdCardStatus(state);
    QCOMPARE(value.text, text);
    QCOMPARE(value.icon, S + icon);
}

void tst_InstrumentWindowStatus::clock()
{
    // Day/month/year and hours:minutes, with the seconds dropped.
    const StatusBarValue value = instrumentClockStatus(QDateTime(QDate(2021, 3, 5), QTime(14, 7, 9)));
    QCOMPARE(value.text, QString("05/03/2021, 14:07"));
    QCOMPARE(value.icon, S + "status_TimeAndDate_Black.png");
}

void tst_InstrumentWindowStatus::radioSignalIsTheMeanOfFiveReadings()
{
    RadioSignalHistory history;
    QStringList shown;
    for (int reading : {70, 72, 74, 76, 78, 90})
        shown << radioSignalStatus(history.add(reading)).text;
    // The first five readings show as they are and the sixth as the mean of the five kept,
    // (72+74+76+78+90)/5 = 78; each text is the negated value.
    QCOMPARE(shown, QStringList({"-70", "-72", "-74", "-76", "-78", "-78"}));
    QCOMPARE(radioSignalStatus(78).icon, QString(":/new/Images/Resources/RF_2.png"));
    // Only the last five readings are kept, and the oldest is dropped first.
    QCOMPARE(history.readings(), QList<int>({72, 74, 76, 78, 90}));
    // Truncated, not rounded: 391 / 5 shows 78.
    QCOMPARE(history.add(73), (74 + 76 + 78 + 90 + 73) / 5);
}

void tst_InstrumentWindowStatus::radioSignalIcon_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("bars");
    // Bands: below 60 gives five bars, 60–69 four, 70–74 three, 75–79 two, and 80 or more one.
    QTest::newRow("59") << 59 << 5;
    QTest::newRow("60") << 60 << 4;
    QTest::newRow("69") << 69 << 4;
    QTest::newRow("70") << 70 << 3;
    QTest::newRow("74") << 74 << 3;
    QTest::newRow("75") << 75 << 2;
    QTest::newRow("79") << 79 << 2;
    QTest::newRow("80") << 80 << 1;
    QTest::newRow("100") << 100 << 1;
}

void tst_InstrumentWindowStatus::radioSignalIcon()
{
    QFETCH(int, value);
    QFETCH(int, bars);
    // Qualified with the global scope because this test slot has the same name.
    QCOMPARE(::radioSignalIcon(value), QString(":/new/Images/Resources/RF_%1.png").arg(bars));
}

QTEST_GUILESS_MAIN(tst_InstrumentWindowStatus)
#include "tst_instrumentwindowstatus.moc"
