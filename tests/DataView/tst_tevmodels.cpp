// The table model of a data set, which never waits for it, and the list of
// data sets with its location and owner filters, strips, tool tips and
// global indices.
#include "DataView/TevData/tevcombined.h"
#include "DataView/TevData/tevcsv.h"
#include "DataView/TevData/tevmodel.h"
#include "DataView/TevData/tevsql.h"
#include "DataView/TevSettings/tevcombinedviewsettings.h"
#include "Helper/globals.h"
#include "datasettesting.h"
#include "testsupport.h"

#include <QFont>
#include <QImage>
#include <QMutexLocker>
#include <QPixmap>
#include <QtTest>
#include <memory>

using namespace datasettesting;

namespace {

TevSettingsManager* const NoStore = nullptr;

// A combined view with view settings of that owner and server id ("-1":
// none), and channels from the source (none: a missing source).
std::unique_ptr<TevCombined> view(TevData* source, const QString& owner, const QString& serverId)
{
    const TevCombinedObj channel = source ? TevCombinedObj(source, "a") : TevCombinedObj("GONE", "a");
    std::unique_ptr<TevCombined> combined(new TevCombined({channel}, "View", "0001", "note"));
    auto* settings = new TevCombinedViewSettings(QString(), NoStore, combined.get());
    settings->identity().setName(owner);
    settings->identity().setServerId(serverId);
    combined->setViewSettings(settings);
    return combined;
}

std::unique_ptr<TevSql> cloudTable(const QString& owner)
{
    std::unique_ptr<TevSql> cloud(new TevSql(QStringLiteral("CLOUD_HUB_1")));
    auto* settings = new TevSingleViewSettings(QString(), NoStore, cloud.get());
    settings->identity().setName(owner);
    cloud->setViewSettings(settings);
    return cloud;
}

// Rows a view still asks for after they went away.
class ListModel : public cTevInstrumentListModel
{
public:
    using cTevInstrumentListModel::cTevInstrumentListModel;
    using cTevInstrumentListModel::createIndex;
};

QColor pixel(const QVariant& decoration, int x, int y)
{
    return decoration.value<QPixmap>().toImage().pixelColor(x, y);
}

} // namespace

class tst_TevModels : public QObject
{
    Q_OBJECT

private slots:
    void tableShowsTheFilteredRows();
    void busyDataSetShowsAnEmptyTable();
    void filter_data();
    void filter();
    void everyCategoryOff();
    void rowsShowNameStripAndTip();
    void onlineViewIsReadOnly_data();
    void onlineViewIsReadOnly();
    void unavailableView();
    void offlineCloudTableIsHatched();
    void removingARowMovesTheOnesBehindIt();
    void activeRowAndRefusals();
};

void tst_TevModels::tableShowsTheFilteredRows()
{
    // The file has a date column, a time column and two channels. After filtering, the table has
    // one column for the joined date and time and one for each kept channel, so 3 columns and 1
    // row.
    TevCsv data(writeCsv("TABLE001.csv", "Date,Time,SFM1:Temp,Flow\r\n01/06/2022,10:00:00,1,2\r\n"), true);
    QVERIFY(importRows(&data));
    QVERIFY(filterDate(&data, local("2022-06-01 00:00:00"), local("2022-06-02 00:00:00")));
    QVERIFY(filterChannels(&data, {"SFM1:Temp", "Flow"}, {}));
    cTevTableModel* model = data.tableModel();
    QVERIFY(model);
    // One row is left because the filter keeps only 1 June 2022 and the file has a single row on
    // that day.
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->columnCount(), 3);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Date/Time"));
    // The part of a channel name before the colon goes on its own header line, so "SFM1:Temp"
    // shows as "SFM1" over "Temp". A name without a colon, such as "Flow", stays on one line.
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("SFM1\nTemp"));
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Flow"));
    // Section 3 is one past the last column, so the header gives no value for it.
    QVERIFY(!model->headerData(3, Qt::Horizontal).isValid());
    // Vertical header numbers count rows from 1, not from 0.
    QCOMPARE(model->headerData(0, Qt::Vertical).toInt(), 1);
    // The table is read only. It has no tool tips and no edit role, and its flags leave out
    // Qt::ItemIsEditable.
    QVERIFY(!model->headerData(1, Qt::Horizontal, Qt::ToolTipRole).isValid());
    QCOMPARE(model->data(model->index(0, 0)).toDateTime(), local("2022-06-01 10:00:00"));
    QCOMPARE(model->data(model->index(0, 2)).toString(), QStringLiteral("2"));
    QVERIFY(!model->data(model->index(0, 2), Qt::EditRole).isValid());
    QCOMPARE(model->flags(model->index(0, 1)), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

void tst_TevModels::busyDataSetShowsAnEmptyTable()
{
    TevCsv data(writeCsv("BUSY0001.csv", "Date,Time,Temp\r\n01/06/2022,10:00:00,1\r\n"), true);
    QVERIFY(importRows(&data));
    QVERIFY(filterDate(&data, local("2022-06-01 00:00:00"), local("2022-06-02 00:00:00")));
    QVERIFY(filterChannels(&data, {"Temp"}, {}));
    cTevTableModel* model = data.tableModel();
    // The data mutex is held on this thread for the checks below. While it is held, the counts are
    // 0 and headers and cells are invalid. The same model reports the row again once the lock is
    // released.
    QMutexLocker busy(data.dataMutex());
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(model->columnCount(), 0);
    QVERIFY(!model->headerData(1, Qt::Horizontal).isValid());
    QVERIFY(!model->data(model->index(0, 1)).isValid());
    busy.unlock();
    QCOMPARE(model->rowCount(), 1);
}

// Each row names a kind of data set, which filter() builds, and the location categories to turn
// on. The list's filter text is "42" in every row.
void tst_TevModels::filter_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<int>>("categories");
    QTest::addColumn<bool>("passes");
    using F = cTevInstrumentListModel;
    QTest::newRow("repository file, local on") << "repository" << QList<int>{F::FilterLocal} << true;
    QTest::newRow("repository file, manual only") << "repository" << QList<int>{F::FilterManual} << false;
    QTest::newRow("opened file, manual on") << "manual" << QList<int>{F::FilterManual} << true;
    QTest::newRow("cloud table of the user") << "cloud 42" << QList<int>{F::FilterOnline} << true;
    // Owner 43 is not the filter text "42", so the cloud table is hidden even with online turned
    // on.
    QTest::newRow("cloud table of another owner") << "cloud 43" << QList<int>{F::FilterOnline} << false;
    QTest::newRow("cloud table, local only") << "cloud 42" << QList<int>{F::FilterLocal} << false;
    QTest::newRow("local view") << "view local" << QList<int>{F::FilterLocal} << true;
    QTest::newRow("local view, online only") << "view local" << QList<int>{F::FilterOnline} << false;
    QTest::newRow("online view") << "view online" << QList<int>{F::FilterOnline} << true;
    // The view's owner is 43, so it fails the filter text although its category is on.
    QTest::newRow("view of another owner") << "view other" << QList<int>{F::FilterLocal} << false;
    QTest::newRow("view without data") << "view missing" << QList<int>{F::FilterLocal} << false;
    // A view without data shows only when the no-data category is on as well as its own location.
    QTest::newRow("view without data, no-data on")
        << "view missing" << QList<int>{F::FilterLocal, F::FilterNoData} << true;
}

void tst_TevModels::filter()
{
    QFETCH(QString, kind);
    QFETCH(QList<int>, categories);
    QFETCH(bool, passes);
    TevCsv repository(tempPath("REPO0001.csv"), false);
    TevCsv manual(tempPath("MANU0001.csv"), true);
    // Only "cloud 43" gets owner 43. Every other kind builds its cloud table with owner 42.
    auto cloud = cloudTable(kind.endsWith("43") ? "43" : "42");
    std::unique_ptr<TevCombined> combined;
    // "view missing" has no source. "view other" has owner 43. "view online" has a server id other
    // than "-1", which marks it as online.
    if (kind.startsWith("view"))
        combined = view(kind == "view missing" ? nullptr : &repository, kind == "view other" ? "43" : "",
                        kind == "view online" ? "812" : "-1");
    TevData* data = kind == "repository" ? static_cast<TevData*>(&repository)
        : kind == "manual"               ? static_cast<TevData*>(&manual)
        : kind.startsWith("cloud")       ? static_cast<TevData*>(cloud.get())
                                         : combined.get();
    // List mode 1 is the mode that onlineViewIsReadOnly_data calls "user".
    cTevInstrumentListModel model(1);
    model.setFilterText("42");
    for (const int category : categories)
        model.setLocationFilter(category, true);
    QCOMPARE(model.passesFilter(data), passes);
    // The data set is added even when it fails the filter. The model keeps it without showing a
    // row, as the contains check below shows.
    model.addData(0, data, false);
    QCOMPARE(model.rowCount(), passes ? 1 : 0);
    QVERIFY(model.contains(data));
}

void tst_TevModels::everyCategoryOff()
{
    TevCsv repository(tempPath("OFF00001.csv"), false);
    cTevInstrumentListModel model(1);
    model.setLocationFilter(cTevInstrumentListModel::FilterLocal, true);
    model.addData(0, &repository, false);
    QCOMPARE(model.rowCount(), 1);
    // Turning off the only category that was on hides the row. Nothing falls back to showing
    // everything.
    model.setLocationFilter(cTevInstrumentListModel::FilterLocal, false);
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(!model.getData(0));
}

void tst_TevModels::rowsShowNameStripAndTip()
{
    // The header lines give the instrument name "Orchard" and the comment "Block 4". The row text
    // joins them under the file's base name.
    TevCsv data(writeCsv("SHOW0001.csv", "Instrument Name:,Orchard\r\nComment:,Block 4\r\nDate,Time,T\r\n"
                                         "01/06/2022,10:00:00,1\r\n"),
                true);
    QVERIFY(importRows(&data));
    cTevInstrumentListModel model(1);
    model.setLocationFilter(cTevInstrumentListModel::FilterManual, true);
    // The row gets global index 7, and the true argument makes it active. That is why it has the
    // same background as the active row in activeRowAndRefusals.
    model.addData(7, &data, true);
    const QModelIndex row = model.index(0);
    QCOMPARE(model.data(row).toString(), QStringLiteral("SHOW0001\nOrchard\nBlock 4"));
    // The strip is 10 by 80 pixels, and its middle has the colour of a manually opened file.
    QCOMPARE(pixel(model.data(row, Qt::DecorationRole), 5, 40), DATA_COLOUR_MANUAL);
    QCOMPARE(model.data(row, Qt::DecorationRole).value<QPixmap>().size(), QSize(10, 80));
    // The tool tip, once testsupport reduces it to the text that is shown, is the data set's
    // location text.
    QCOMPARE(testsupport::shownToolTip(model.data(row, Qt::ToolTipRole).toString()).text, data.getLocationText());
    QCOMPARE(model.data(row, Qt::BackgroundRole).value<QBrush>().color(), QColor(10, 120, 10, 200));
    QCOMPARE(model.data(row, Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    QCOMPARE(model.data(row, Qt::FontRole).value<QFont>().pointSize(), 12);
    QVERIFY(!model.data(row, Qt::FontRole).value<QFont>().italic());
    // The height of 80 matches the strip, and the width is left to the view with -1.
    QCOMPARE(model.data(row, Qt::SizeHintRole).toSize(), QSize(-1, 80));
    QCOMPARE(model.data(row, cTevInstrumentListModel::GlobalIndexRole).toInt(), 7);
    QVERIFY(!model.data(row, cTevInstrumentListModel::SelectedRole).isValid());
    // Roles 256 and 257 are Qt::UserRole and the one after it. They are published under these
    // names for views that ask by name.
    QCOMPARE(model.roleNames().value(256), QByteArray("globalidx"));
    QCOMPARE(model.roleNames().value(257), QByteArray("selected"));
}

void tst_TevModels::onlineViewIsReadOnly_data()
{
    QTest::addColumn<int>("listMode");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("user") << 1 << true;
    QTest::newRow("administrator of views") << 3 << false;
}

void tst_TevModels::onlineViewIsReadOnly()
{
    QFETCH(int, listMode);
    QFETCH(bool, readOnly);
    TevCsv source(tempPath("LOCK0001.csv"), false);
    // The server id is not "-1", so the view counts as online and passes FilterOnline.
    auto online = view(&source, "", "812");
    cTevInstrumentListModel model(listMode);
    model.setLocationFilter(cTevInstrumentListModel::FilterOnline, true);
    model.addData(0, online.get(), false);
    const QModelIndex row = model.index(0);
    // In the "user" mode the tool tip ends with a read-only line. In the other mode it has no such
    // line.
    QCOMPARE(testsupport::shownToolTip(model.data(row, Qt::ToolTipRole).toString()).text.endsWith("\nRead only."),
             readOnly);
    const QVariant strip = model.data(row, Qt::DecorationRole);
    // The top of the strip has the online colour in both modes.
    QCOMPARE(pixel(strip, 5, 20), DATA_COLOUR_ONLINE);
    // The lock's body lies at the bottom of the strip.
    QCOMPARE(pixel(strip, 2, 74) != DATA_COLOUR_ONLINE, readOnly);
}

void tst_TevModels::unavailableView()
{
    // There is no source and the server id is "-1": a local view with no data. It shows only when
    // both FilterLocal and FilterNoData are on.
    auto missing = view(nullptr, "", "-1");
    cTevInstrumentListModel model(1);
    model.setLocationFilter(cTevInstrumentListModel::FilterLocal, true);
    model.setLocationFilter(cTevInstrumentListModel::FilterNoData, true);
    model.addData(0, missing.get(), false);
    const QModelIndex row = model.index(0);
    QVERIFY(!model.isRowAvailable(0));
    // A row without data gets a fixed tool tip in place of its location text.
    QCOMPARE(model.data(row, Qt::ToolTipRole).toString(), QStringLiteral("Data currently not available."));
    QVERIFY(model.data(row, Qt::FontRole).value<QFont>().italic());
    QCOMPARE(model.data(row, Qt::BackgroundRole).value<QBrush>().color(), QColor(220, 220, 220));
    QCOMPARE(model.data(row, Qt::ForegroundRole).value<QColor>(), DATA_COLOUR_NO_DATA);
    // The strip still has the local colour, although the row is greyed and in italics.
    QCOMPARE(pixel(model.data(row, Qt::DecorationRole), 5, 40), DATA_COLOUR_LOCAL);
    // The row text is the view's name and its note, the "View" and "note" given to TevCombined in
    // view().
    QCOMPARE(model.data(row).toString(), QStringLiteral("View\nnote"));
}

void tst_TevModels::offlineCloudTableIsHatched()
{
    // The cloud table has no connection. Its owner 42 matches the filter text set below.
    auto cloud = cloudTable("42");
    cTevInstrumentListModel model(1);
    model.setFilterText("42");
    model.setLocationFilter(cTevInstrumentListModel::FilterOnline, true);
    model.addData(0, cloud.get(), false);
    const QVariant strip = model.data(model.index(0), Qt::DecorationRole);
    // Column 1 of the strip is dark grey.
    QCOMPARE(pixel(strip, 1, 40), QColor(Qt::darkGray));
    // Stripes cross column 4. Between y 10 and 29 it holds both black and the online colour.
    QSet<QRgb> inside;
    for (int y = 10; y < 30; ++y)
        inside.insert(pixel(strip, 4, y).rgb());
    QVERIFY(inside.contains(QColor(Qt::black).rgb()));
    QVERIFY(inside.contains(DATA_COLOUR_ONLINE.rgb()));
}

void tst_TevModels::removingARowMovesTheOnesBehindIt()
{
    TevCsv a(tempPath("ROWA0001.csv"), false);
    // The true argument makes this a manually opened file. Only local is on, so it is added but
    // not shown.
    TevCsv hidden(tempPath("ROWB0001.csv"), true);
    TevCsv c(tempPath("ROWC0001.csv"), false);
    TevCsv d(tempPath("ROWD0001.csv"), false);
    cTevInstrumentListModel model(1);
    model.setLocationFilter(cTevInstrumentListModel::FilterLocal, true);
    model.addData(0, &a, false);
    model.addData(1, &hidden, false);
    model.addData(2, &c, false);
    model.addData(3, &d, false);
    // Four data sets were added and three are shown, because the manual one is hidden.
    QCOMPARE(model.rowCount(), 3);
    // The shown rows are a (global 0), c (global 2) and d (global 3). Removing row 1 removes c,
    // and d's global index drops from 3 to 2.
    model.removeAt(model.index(1));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.data(model.index(1), cTevInstrumentListModel::GlobalIndexRole).toInt(), 2);
    model.setLocationFilter(cTevInstrumentListModel::FilterManual, true);
    // With manual turned on, the hidden file shows between a and d, at row 1 with global index 1.
    QCOMPARE(model.getData(1), &hidden);
    QCOMPARE(model.data(model.index(1), cTevInstrumentListModel::GlobalIndexRole).toInt(), 1);
    // The data set is removed by its pointer, whether it is shown or not.
    model.removeData(&hidden);
    QVERIFY(!model.contains(&hidden));
    QCOMPARE(model.rowCount(), 2);
    model.clear();
    QVERIFY(!model.contains(&a));
}

void tst_TevModels::activeRowAndRefusals()
{
    TevCsv a(tempPath("ACTA0001.csv"), false);
    TevCsv b(tempPath("ACTB0001.csv"), false);
    // ListModel makes createIndex public, so the test can build an index for a row that does not
    // exist.
    ListModel model(1);
    model.setLocationFilter(cTevInstrumentListModel::FilterLocal, true);
    model.addData(0, &a, true);
    model.addData(1, &b, false);
    // a was added active. Making b active clears a, as the white background of row 0 shows.
    model.setActive(model.index(1), true);
    const QColor selected(10, 120, 10, 200);
    QCOMPARE(model.data(model.index(0), Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::white));
    QCOMPARE(model.data(model.index(1), Qt::BackgroundRole).value<QBrush>().color(), selected);
    // createIndex(2, 0) is one past the last row. Each of the three calls logs the debug message
    // and changes nothing, as the row count of 2 shows.
    QTest::ignoreMessage(QtDebugMsg, "index too big, branch out");
    model.setActive(model.createIndex(2, 0), true);
    QTest::ignoreMessage(QtDebugMsg, "index too big, branch out");
    QVERIFY(!model.data(model.createIndex(2, 0)).isValid());
    QTest::ignoreMessage(QtDebugMsg, "index too big, branch out");
    model.removeAt(model.createIndex(2, 0));
    QCOMPARE(model.rowCount(), 2);
    // clearSelection leaves no active row, so b goes back to white.
    model.clearSelection();
    QCOMPARE(model.data(model.index(1), Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::white));
}

QTEST_MAIN(tst_TevModels)
#include "tst_tevmodels.moc"
