// The hub's information panel: the hub type for each model code, the
// module in each slot, and the versions and dates of the hub.
#include "../Comms/hubtestsupport.h"

#include "HUB/Widgets/hubinformationwidget.h"
#include "Helper/globals.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTextDocument>
#include <QtTest>

using hubtest::HubRecord;

namespace {
// Reads the named label's current text; used both after LoadInformation and before it, to see the
// form's own texts.
QString labelText(QWidget& widget, const char* name)
{
    return widget.findChild<QLabel*>(name)->text();
}
} // namespace

class tst_hubinformation : public QObject
{
    Q_OBJECT

private slots:
    void hubType_data();
    void hubType();
    void moduleSlots_data();
    void moduleSlots();
    void versionsAndDates();
    void whatTheHubReportsIsShownAsText_data();
    void whatTheHubReportsIsShownAsText();
    void beforeLoadingShowsTheFormTexts();
};

// Each model code maps to a hub type name, and the lower-case row shows that d009 matches too. An
// unknown code or an empty one shows N/A.
void tst_hubinformation::hubType_data()
{
    QTest::addColumn<QString>("modelCode");
    QTest::addColumn<QString>("type");
    QTest::newRow("D006") << "D006" << "Linkbox-A";
    QTest::newRow("D005") << "D005" << "Linkbox-B";
    QTest::newRow("D009") << "D009" << "Linkbox-C";
    QTest::newRow("lower case d009") << "d009" << "Linkbox-C";
    QTest::newRow("other") << "D007" << "N/A";
    QTest::newRow("empty") << "" << "N/A";
}

// After loading, the title reads "Hub Type" without the colon that the form text has before
// loading.
void tst_hubinformation::hubType()
{
    QFETCH(QString, modelCode);
    QFETCH(QString, type);
    HubRecord r(modelCode);
    HubInformationWidget widget(nullptr, &r.instrument);
    widget.LoadInformation();
    QCOMPARE(labelText(widget, "lblAppSerialNumber"), type);
    QCOMPARE(labelText(widget, "lbl_AppSerialTitle"), QString("Hub Type"));
}

// The firmware date "<b>x" is split like a date, with a slash after its second and fourth
// characters, and so gives "<b/>x/".
void tst_hubinformation::whatTheHubReportsIsShownAsText_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shown");
    QTest::newRow("serial number") << "lblInstrumentSerialNumber" << testsupport::MARKUP_NAME;
    QTest::newRow("firmware version") << "lblAppFimrwareVersion" << testsupport::MARKUP_NAME;
    QTest::newRow("firmware date") << "lblAppFimrwareVersionReleaseDate" << "<b/>x/";
}

// The hub's serial, firmware version and firmware date are drawn as the
// text they are, never as markup.
void tst_hubinformation::whatTheHubReportsIsShownAsText()
{
    QFETCH(QString, label);
    QFETCH(QString, shown);
    // Guards the row itself: if the expected text did not look like rich text, the drawsTextAsIs
    // check would prove nothing.
    QVERIFY(Qt::mightBeRichText(shown));
    HubRecord r;
    r.instrument.information.unitSerial = testsupport::MARKUP_NAME;
    r.instrument.information.appFirmware = testsupport::MARKUP_NAME;
    r.instrument.information.appFirmwareDate = "<b>x";
    HubInformationWidget widget(nullptr, &r.instrument);
    widget.LoadInformation();
    auto* shownLabel = widget.findChild<QLabel*>(label);
    QCOMPARE(shownLabel->text(), shown);
    QVERIFY(testsupport::drawsTextAsIs(shownLabel));
}

// A slot with no byte shows "--", as do bytes 0 and 10. Bytes 1 to 9 each give a module name.
void tst_hubinformation::moduleSlots_data()
{
    QTest::addColumn<QList<int>>("moduleBytes"); // the hub's module byte of slots 1 to 4
    QTest::addColumn<QStringList>("names");
    QTest::newRow("no module reply") << QList<int>() << QStringList{"--", "--", "--", "--"};
    QTest::newRow("RF, SDI12, empty, empty") << QList<int>{1, 5, 0, 0} << QStringList{"RF", "SDI12", "--", "--"};
    QTest::newRow("every kind") << QList<int>{2, 3, 4, 6} << QStringList{"Cellular", "ADC", "DAC", "WiFi"};
    QTest::newRow("the last kinds") << QList<int>{7, 8, 9, 10}
                                    << QStringList{"Bluetooth", "WiFi and Bluetooth", "Lora", "--"};
}

void tst_hubinformation::moduleSlots()
{
    QFETCH(QList<int>, moduleBytes);
    QFETCH(QStringList, names);
    HubRecord r;
    // setModuleType takes the byte, then the 1-based slot, so list index 0 fills slot 1.
    for (int slot = 1; slot <= moduleBytes.size(); ++slot)
        r.readBack().setModuleType(moduleBytes.at(slot - 1), slot);
    HubInformationWidget widget(nullptr, &r.instrument);
    widget.LoadInformation();
    const char* labels[] = {"lblModule1", "lblModule2", "lblModule3", "lblModule4"};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(labelText(widget, labels[i]), names.at(i));
}

// Serial and firmware are trimmed of spaces. The firmware date "03032023 " is trimmed and split
// after its second and fourth digits into 03/03/2023. The application release date shows
// 28/10/2019, a value this test never sets.
void tst_hubinformation::versionsAndDates()
{
    // The application version line shows what QCoreApplication reports, set here to 9.8.7.
    QCoreApplication::setApplicationVersion("9.8.7");
    HubRecord r("D005");
    r.instrument.information.unitSerial = " HUB00321 ";
    r.instrument.information.appFirmware = " R1-2-1 ";
    r.instrument.information.appFirmwareDate = "03032023 ";
    HubInformationWidget widget(nullptr, &r.instrument);
    widget.LoadInformation();
    QCOMPARE(labelText(widget, "lblApplicationVersion"), QString("9.8.7"));
    QCOMPARE(labelText(widget, "lblApplicationReleaseDate"), QString("28/10/2019"));
    QCOMPARE(labelText(widget, "lblInstrumentSerialNumber"), QString("HUB00321"));
    QCOMPARE(labelText(widget, "lblAppFimrwareVersion"), QString("R1-2-1"));
    QCOMPARE(labelText(widget, "lblAppFimrwareVersionReleaseDate"), QString("03/03/2023"));
}

// Before LoadInformation the widget keeps its form texts: the title with its colon and "TextLabel"
// in the module slots. Both divider frames already exist.
void tst_hubinformation::beforeLoadingShowsTheFormTexts()
{
    HubRecord r;
    HubInformationWidget widget(nullptr, &r.instrument);
    QCOMPARE(widget.objectName(), QString("HubInformationWidget"));
    QCOMPARE(labelText(widget, "lbl_AppSerialTitle"), QString("Hub Type:"));
    QCOMPARE(labelText(widget, "lblModule4"), QString("TextLabel"));
    QVERIFY(widget.findChild<QFrame*>("frame_HorizDiv1"));
    QVERIFY(widget.findChild<QFrame*>("frame_HorizDiv2"));
}

QTEST_MAIN(tst_hubinformation)
#include "tst_hubinformation.moc"
