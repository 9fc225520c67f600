// The SDI-12 channel selector offscreen: which sensor it finds for a device,
// the table of its measurements with the configured ones highlighted, the
// channels it hands on, and a device it does not know.
#include "sdi12testsupport.h"
#include "testsupport.h"

#include "Instruments/SDI12Logger/Comms/sdi12devicedatabase.h"
#include "Instruments/SDI12Logger/Comms/sdi12sensor.h"
#include "Instruments/SDI12Logger/Widgets/w_sdidevicechannelselector.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

using sdi12test::Sdi12Record;

namespace {

// Builds a bus device the way a bus scan reports it: the address character and the two
// identification texts, with no other fields set.
busDevice deviceAt(char address, const QString& manufacturer, const QString& model)
{
    busDevice device;
    device.address = address;
    device.manufacturer = manufacturer;
    device.model = model;
    return device;
}

// Looks the table up by object name, so it returns null if the dialog has no child called
// "tableView"; every caller dereferences the result at once.
QTableView* tableOf(QDialog& dialog)
{
    return dialog.findChild<QTableView*>("tableView");
}

// Adds the whole row to the current selection without clearing it, so two calls leave two rows
// selected; the selection order is kept, which addingEmitsOneChannelPerRow relies on.
void selectRow(QDialog& dialog, int row)
{
    QTableView* table = tableOf(dialog);
    table->selectionModel()->select(table->model()->index(row, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace

class tst_sdi12channelselector : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void findsTheSensorIgnoringCaseAndBlanksOfTheVendor_data();
    void findsTheSensorIgnoringCaseAndBlanksOfTheVendor();
    void tableListsTheMeasurements();
    void addingEmitsOneChannelPerRow();
    void longNamesAreCut();
    void configuredChannelsAreHighlighted();
    void unknownDevice_data();
    void unknownDevice();
    void doneAccepts();
};

// Checks the dialog's fixed form: object name, title, size, table look and button texts.
void tst_sdi12channelselector::form()
{
    Sdi12Record r;
    sdi12DeviceDatabase database(nullptr);
    busDevice device = deviceAt('3', "DECAGON", "SONIC1");
    // The dialog takes the instrument, the database and the device by pointer, so all three must
    // outlive it; here they are locals declared before it.
    w_sdiDeviceChannelSelector dialog(nullptr, &r.instrument, &database, &device);
    QCOMPARE(dialog.objectName(), QString("w_sdiDeviceChannelSelector"));
    QCOMPARE(dialog.windowTitle(), QString("Device Channel Selector"));
    QCOMPARE(dialog.size(), QSize(759, 420));
    QTableView* table = tableOf(dialog);
    QVERIFY(table->alternatingRowColors());
    QVERIFY(!table->showGrid());
    QVERIFY(table->verticalHeader()->isHidden());
    QVERIFY(table->horizontalHeader()->stretchLastSection());
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(dialog.findChild<QPushButton*>("btn_AddChannels")->text(), QString("Add Selected Channels"));
    QCOMPARE(dialog.findChild<QPushButton*>("btn_Done")->text(), QString("Done"));
    QVERIFY(dialog.findChild<QLabel*>("label_AvailableChannels")->wordWrap());
}

// The vendor "decagon " is found despite its case and trailing blank, and the model "5TE   "
// despite its blanks. A lower-case model "5te" is not found, so the model must match in case.
void tst_sdi12channelselector::findsTheSensorIgnoringCaseAndBlanksOfTheVendor_data()
{
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("found");
    QTest::newRow("as identified") << "decagon " << "5TE   " << true;
    QTest::newRow("model in lower case") << "DECAGON" << "5te" << false;
}

void tst_sdi12channelselector::findsTheSensorIgnoringCaseAndBlanksOfTheVendor()
{
    QFETCH(QString, manufacturer);
    QFETCH(QString, model);
    QFETCH(bool, found);
    Sdi12Record r;
    sdi12DeviceDatabase database(nullptr);
    busDevice device = deviceAt('1', manufacturer, model);
    w_sdiDeviceChannelSelector dialog(nullptr, &r.instrument, &database, &device);
    // When no sensor is found, the table and the add button are disabled as well, so all three
    // follow the same flag.
    QCOMPARE(dialog.sensor() != nullptr, found);
    QCOMPARE(tableOf(dialog)->isEnabled(), found);
    QCOMPARE(dialog.findChild<QPushButton*>("btn_AddChannels")->isEnabled(), found);
}

// SONIC1 lists six measurements in three columns; row 4 is checked in each column.
void tst_sdi12channelselector::tableListsTheMeasurements()
{
    Sdi12Record r;
    sdi12DeviceDatabase database(nullptr);
    busDevice device = deviceAt('3', "DECAGON", "SONIC1");
    w_sdiDeviceChannelSelector dialog(nullptr, &r.instrument, &database, &device);
    QAbstractItemModel* model = tableOf(dialog)->model();
    QCOMPARE(model->rowCount(), 6);
    QCOMPARE(model->columnCount(), 3);
    QStringList headers;
    for (int column = 0; column < 3; ++column)
        headers << model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    QCOMPARE(headers, (QStringList{"Channel Name", "Unit", "Channel Type"}));
    QCOMPARE(model->data(model->index(4, 0), Qt::DisplayRole).toString(), QString("Avg Zonal Wind Speed"));
    QCOMPARE(model->data(model->index(4, 1), Qt::DisplayRole).toString(), QString("m/s"));
    QCOMPARE(model->data(model->index(4, 2), Qt::DisplayRole).toString(), QString("Standard Measurement"));
    // The vertical header counts from one, so row index 2 is labelled 3.
    QCOMPARE(model->headerData(2, Qt::Vertical, Qt::DisplayRole).toInt(), 3);
    QCOMPARE(dialog.findChild<QLabel*>("label_AvailableChannels")->text(),
             QString("The following channels are available for DECAGON SONIC1\r\n\r\nChannels that are highlighted "
                     "already exist in the configured channel list."));
}

// Rows are selected as 4 and then 0, and the signals come in that same order: the zonal speed
// first, the wind speed second, not in row order.
void tst_sdi12channelselector::addingEmitsOneChannelPerRow()
{
    Sdi12Record r;
    sdi12DeviceDatabase database(nullptr);
    busDevice device = deviceAt('3', "DECAGON", "SONIC1");
    w_sdiDeviceChannelSelector dialog(nullptr, &r.instrument, &database, &device);
    QSignalSpy added(&dialog, &w_sdiDeviceChannelSelector::sig_AddChannel);
    selectRow(dialog, 4);
    selectRow(dialog, 0);
    dialog.findChild<QPushButton*>("btn_AddChannels")->click();
    QCOMPARE(added.count(), 2);
    const QList<QVariant> zonal = added.at(0);
    // The emitted name is the measurement name followed by "_" and the device address.
    QCOMPARE(zonal.at(0).toString(), QString("Avg Zonal Wind Speed_3"));
    QCOMPARE(zonal.at(1).toString(), QString("m/s"));
    QCOMPARE(zonal.at(2).value<uchar>(), uchar('3'));
    QCOMPARE(int(zonal.at(3).value<uchar>()), 51);
    QCOMPARE(zonal.at(4).value<uchar>(), uchar('6'));
    QCOMPARE(zonal.at(5).value<uchar>(), uchar('4'));
    QCOMPARE(zonal.at(6).toUInt(), 2u);
    QCOMPARE(added.at(1).at(0).toString(), QString("Wind Speed_3"));
    // Adding clears the selection, so a second click with nothing new selected emits nothing.
    QVERIFY(!tableOf(dialog)->selectionModel()->hasSelection());
}

void tst_sdi12channelselector::longNamesAreCut()
{
    Sdi12Record r;
    sdi12DeviceDatabase database(nullptr);
    // "Bulk Electrical Conductivity" has 28 characters.
    busDevice device = deviceAt('7', "DECAGON", "CTD-10");
    w_sdiDeviceChannelSelector dialog(nullptr, &r.instrument, &database, &device);
    QSignalSpy added(&dialog, &w_sdiDeviceChannelSelector::sig_AddChannel);
    selectRow(dialog, 2);
    dialog.findChild<QPushButton*>("btn_AddChannels")->click();
    // The 28-character name is cut to 26 characters so that "_7" brings it back to 28: "Bulk
    // Electrical Conductivi" plus "_7".
    QCOMPARE(added.first().at(0).toString(), QString("Bulk Electrical Conductivi_7"));
    QCOMPARE(int(added.first().at(3).value<uchar>()), 2);
}

void tst_sdi12channelselector::configuredChannelsAreHighlighted()
{
    Sdi12Record r;
    sdi12DeviceDatabase database(nullptr);
    busDevice device = deviceAt('3', "DECAGON", "SONIC1");
    // The channel is matched by address '3' and the two measurement characters '6' and '4', which
    // are the same three passed to isSdi12ChannelConfigured below.
    sdi12test::configureChannel(r.working(0), "Avg Zonal Wind Speed_3", "m/s", 202, '3', '6', '4');
    w_sdiDeviceChannelSelector dialog(nullptr, &r.instrument, &database, &device);
    QAbstractItemModel* model = tableOf(dialog)->model();
    // Configured rows get this green background, and other rows have no background value at all,
    // not a default colour.
    QCOMPARE(model->data(model->index(4, 0), Qt::BackgroundRole).value<QColor>(), QColor("#69FF7D"));
    QVERIFY(!model->data(model->index(3, 0), Qt::BackgroundRole).isValid());
    // A channel added meanwhile shows once the table is refreshed.
    QSignalSpy refreshed(model, &QAbstractItemModel::layoutChanged);
    // The second channel is configured after the dialog is built, so it shows only after the
    // click's refresh.
    sdi12test::configureChannel(r.working(1), "Wind Speed_3", "m/s", 202, '3', '0', '0');
    selectRow(dialog, 0);
    dialog.findChild<QPushButton*>("btn_AddChannels")->click();
    // One click causes exactly one layout change; the highlight is then read in column 1, so the
    // whole row is coloured.
    QCOMPARE(refreshed.count(), 1);
    QCOMPARE(model->data(model->index(0, 1), Qt::BackgroundRole).value<QColor>(), QColor("#69FF7D"));
    QVERIFY(isSdi12ChannelConfigured(&r.instrument, '3', '6', '4'));
    // Only the address differs from the configured channel, so matching takes the address into
    // account.
    QVERIFY(!isSdi12ChannelConfigured(&r.instrument, '4', '6', '4'));
}

// Each row pairs the identification as received with the name the label must show: blanks trimmed
// and vendor and model joined by one space, with markup left in place.
void tst_sdi12channelselector::unknownDevice_data()
{
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("named");
    QTest::newRow("blanks trimmed") << " ACME " << "X1 " << "ACME X1";
    QTest::newRow("an image as the vendor") << R"(<img src="/dev/zero">)" << "X1" << R"(<img src="/dev/zero"> X1)";
    QTest::newRow("bold as the model") << "ACME" << "<b>x</b>" << "ACME <b>x</b>";
}

// A sensor the selector does not know is named as the bus identified it,
// in text that is shown as written.
void tst_sdi12channelselector::unknownDevice()
{
    QFETCH(QString, manufacturer);
    QFETCH(QString, model);
    QFETCH(QString, named);
    Sdi12Record r;
    sdi12DeviceDatabase database(nullptr);
    busDevice device = deviceAt('9', manufacturer, model);
    w_sdiDeviceChannelSelector dialog(nullptr, &r.instrument, &database, &device);
    QSignalSpy added(&dialog, &w_sdiDeviceChannelSelector::sig_AddChannel);
    // An unknown device gets no model on its table at all, not an empty one.
    QCOMPARE(tableOf(dialog)->model(), nullptr);
    QVERIFY(!tableOf(dialog)->isEnabled());
    QVERIFY(!dialog.findChild<QPushButton*>("btn_AddChannels")->isEnabled());
    auto* label = dialog.findChild<QLabel*>("label_AvailableChannels");
    QCOMPARE(label->text(),
             QString("We are unable to detect any channels for %1. Channels can be manually added using the "
                     "channel configuration screen by adding a SDI-12 device and configuring the device options.")
                 .arg(named));
    // The label must show the markup rows as literal text, so tags in a vendor or model string are
    // not rendered.
    QVERIFY(testsupport::drawsTextAsIs(label));
    // The slot is called directly because the button is disabled; with no sensor it emits nothing.
    dialog.on_btn_AddChannels_clicked();
    QCOMPARE(added.count(), 0);
}

void tst_sdi12channelselector::doneAccepts()
{
    Sdi12Record r;
    sdi12DeviceDatabase database(nullptr);
    busDevice device = deviceAt('3', "DECAGON", "SONIC1");
    w_sdiDeviceChannelSelector dialog(nullptr, &r.instrument, &database, &device);
    // The dialog is shown first so that the visibility check after Done shows it was hidden, not
    // merely never shown.
    dialog.show();
    dialog.findChild<QPushButton*>("btn_Done")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
}

QTEST_MAIN(tst_sdi12channelselector)
#include "tst_sdi12channelselector.moc"
