// The data viewer as a user works it, through its forms: views made with
// the Combine button, keys wherever the data view is shown, periods that
// hold no data, files whose rows have no valid date and time, exports and
// the folders their dialogs start in, and the progress of long work.
#include "DataView/Plot/w_dataplot.h"
#include "DataView/TevData/tevcombined.h"
#include "DataView/TevData/tevdata.h"
#include "DataView/TevData/tevdatameta.h"
#include "DataView/TevData/tevmodel.h"
#include "DataView/Widgets/w_plotchannelselect.h"
#include "DataView/Widgets/w_tableview.h"
#include "DataView/tevimport.h"
#include "Widgets/plot.h"
#include "DataView/w_dataview.h"
#include "DataView/w_dataviewcontainer.h"
#include "DataView/csvformat.h"
#include "Helper/globals.h"
#include "Helper/utility.h"
#include "dataviewlocal.h"
#include "scriptedprompt.h"
#include "testsupport.h"
#include "viewertesting.h"

#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

using namespace testsupport;
using namespace viewertesting;

namespace {
const int noDataPage = 0;
const int dataPage = 1;

// An instrument file of count rows, step seconds apart from first, with the
// times written in the given form.
QByteArray rowsFile(const QString& serial, const QDateTime& first, int count, int step,
                    const QString& timeFormat = QStringLiteral("HH:mm:ss"))
{
    QByteArray text = "Instrument Name:,Orchard " + serial.toLatin1() + "\r\nSerial Number:," + serial.toLatin1()
        + "\r\nComment:,Block 4\r\nDate,Time,Ch1,Ch2,Ch3\r\n";
    for (int r = 0; r < count; ++r) {
        const QDateTime t = first.addSecs(qint64(r) * step);
        text += t.toString("dd/MM/yyyy," + timeFormat).toLatin1() + "," + QByteArray::number(r) + ","
            + QByteArray::number(r * 2) + ",3.3\r\n";
    }
    return text;
}

// Hourly rows of the last twenty days: a step back from the last seven
// days leads to data.
QByteArray hourlyRowsOfTwentyDays(const QString& serial)
{
    return rowsFile(serial, QDateTime(QDate::currentDate().addDays(-20), QTime(0, 0)), 20 * 24, 3600);
}

QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

int shownPage(w_DataView* view)
{
    return child<QStackedWidget>(view, "stackedWidget_AllData")->currentIndex();
}

// True once the view shows the result of its last filter.
bool settled(w_DataView* view)
{
    return !view->isBusy() && !view->isFiltering() && view->plotView()->runningWorkerCount() == 0;
}

// A key pressed with the focus inside the data view, as a user presses it.
void press(w_DataView* view, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(child<QFrame>(view, "frame_AllData"), Qt::Key(key), modifiers);
}
} // namespace

class tst_DataViewUse : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void theCombineButtonMakesAView();
    void closingWithTheCombineDialogOpen();
    void keysActInAnInstrumentWindow();
    void keysInTheViewerActOnce();
    void keysFromTheWindowActWhereverTheFocusIs_data();
    void keysFromTheWindowActWhereverTheFocusIs();
    void keysFromAnInstrumentWindowReachItsDataTab();
    void stepButtonsLeadBackToTheData();
    void altKeysLeaveAPeriodWithoutData();
    void aPeriodChangeLeavesTheListsOpen();
    void rowsWithoutValidTimesAreCounted();
    void rowsAtSkippedClockTimesAreTold();
    void rowsOnTheTimeOfAnotherRowAreAllShownAndExported_data();
    void rowsOnTheTimeOfAnotherRowAreAllShownAndExported();
    void anExportShowsItsProgressAndKeepsTheTable();
    void anExportNamedWithoutItsEndingGetsIt();
    void aCancelledExportLeavesNoFile_data();
    void aCancelledExportLeavesNoFile();
    void keysWaitWhileAnExportRunsAndEscapeCancelsIt();
    void dialogsStartInTheDocumentsFolder();
    void plotSeriesReportTheirProgress();
    void everyControlFits_data();
    void everyControlFits();
    void customKeepsTheShownData();

private:
    std::unique_ptr<w_DataViewContainer> openViewer(DV::TodayFunction today = {});
    void showRow(w_DataView* view, int row, int page = dataPage);
    void choosePeriod(w_DataViewContainer* viewer, const QString& period);
    void useDocumentsFolder(const QString& folder);

    std::unique_ptr<QTemporaryDir> folder;
    QString repository;
    ScriptedPrompt prompt;
};

void tst_DataViewUse::initTestCase()
{
    initialiseDataFolders();
}

void tst_DataViewUse::init()
{
    Prompt::install(&prompt);
    prompt.messages.clear();
    prompt.fileFolders.clear();
    prompt.fileNames.clear();
    prompt.dialogs.clear();
    prompt.dialogCount = 0;
    prompt.whileShown.clear();
    folder.reset(new QTemporaryDir);
    repository = folder->path() + "/Data Files/";
    QDir().mkpath(repository);
    QSettings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION).clear();
    QDir(gDataFolder + "DataView").removeRecursively();
    useDocumentsFolder(folder->path() + "/My Documents");
}

void tst_DataViewUse::cleanup()
{
    Prompt::install(nullptr);
}

// The documents folder is named in the configuration folder, the test's
// own.
void tst_DataViewUse::useDocumentsFolder(const QString& documents)
{
    const QString names = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/user-dirs.dirs";
    QVERIFY(writeFile(names, "XDG_DOCUMENTS_DIR=\"" + documents.toUtf8() + "\"\n"));
    QDir().mkpath(documents);
}

std::unique_ptr<w_DataViewContainer> tst_DataViewUse::openViewer(DV::TodayFunction today)
{
    return viewertesting::openViewer(repository, std::move(today));
}

void tst_DataViewUse::showRow(w_DataView* view, int row, int page)
{
    const int rebuilds = view->plotView()->rebuildCount();
    pressRow(child<QListView>(view, "listView_Instruments"), row);
    QTRY_VERIFY_WITH_TIMEOUT(settled(view) && shownPage(view) == page && view->plotView()->rebuildCount() > rebuilds,
                             longWaitMs);
}

// The period reaches the view queued; a range already shown is not
// filtered again.
void tst_DataViewUse::choosePeriod(w_DataViewContainer* viewer, const QString& period)
{
    w_DataView* view = viewer->dataView();
    child<QComboBox>(viewer, "gen_cbox_DatePeriod")->setCurrentText(period);
    QTest::qWait(50);
    QTRY_VERIFY_WITH_TIMEOUT(settled(view), longWaitMs);
}

void tst_DataViewUse::theCombineButtonMakesAView()
{
    writeFile(repository + "SFM1A001.csv", csvText("SFM1A001", 30));
    auto viewer = openViewer();
    w_DataView* view = viewer->dataView();
    auto* combine = child<QPushButton>(viewer.get(), "gen_btn_CombineInstruments");
    QVERIFY(combine->isVisible() && combine->isEnabled());
    prompt.dialogs.enqueue([](QDialog* dialog) {
        auto* sources = child<QListView>(dialog, "listView_AllInstruments");
        sources->selectionModel()->select(sources->model()->index(0, 0), QItemSelectionModel::Select);
        click(dialog, "btn_AddAllChannels");
        child<QLineEdit>(dialog, "lineEdit_Title")->setText("Orchard View");
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(combine, Qt::LeftButton);
    QCOMPARE(prompt.dialogCount, 1);
    QCOMPARE(view->viewsListModel()->rowCount(), 1);
    auto* made = qobject_cast<TevCombined*>(view->currentDataSet());
    QVERIFY(made);
    QCOMPARE(made->getInstrumentName(), QString("Orchard View"));
    QCOMPARE(made->combinedChannels().size(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(settled(view) && shownPage(view) == dataPage, longWaitMs);
    QCOMPARE(view->tableView()->model()->rowCount(), 30);
    // Cancelled, nothing more is made.
    QTest::mouseClick(combine, Qt::LeftButton);
    QCOMPARE(prompt.dialogCount, 2);
    QCOMPARE(view->viewsListModel()->rowCount(), 1);
}

// The window goes while the dialog is open: the dialog goes with it.
void tst_DataViewUse::closingWithTheCombineDialogOpen()
{
    writeFile(repository + "SFM1A002.csv", csvText("SFM1A002", 10));
    auto viewer = openViewer();
    prompt.whileShown.enqueue([&viewer] { viewer.reset(); });
    prompt.dialogs.enqueue([](QDialog*) { return int(QDialog::Accepted); });
    click(viewer.get(), "gen_btn_CombineInstruments");
    QVERIFY(!viewer);
    QCOMPARE(prompt.dialogCount, 1);
}

// On an instrument window no main window hands the keys over: the
// container takes those pressed inside it.
void tst_DataViewUse::keysActInAnInstrumentWindow()
{
    const QString card = repository + "KLV00042.CSV";
    writeFile(card, csvText("KLV00042", 25));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* viewer = new w_DataViewContainer(DV::wt_ConnectedDevice, repository, &window);
    layout->addWidget(viewer);
    window.resize(1100, 700);
    window.show();
    viewer->handle_setConnectedDevice(card);
    w_DataView* view = viewer->dataView();
    QTRY_VERIFY_WITH_TIMEOUT(settled(view) && view->tableView()->model() && view->plotView()->rebuildCount() > 0
                                 && view->tableView()->model()->rowCount() == 25,
                             longWaitMs);
    auto* channels = child<QFrame>(view, "frame_Channels");
    QVERIFY(channels->isHidden());
    press(view, Qt::Key_C, Qt::ControlModifier);
    QVERIFY(!channels->isHidden());
    press(view, Qt::Key_Escape);
    QVERIFY(channels->isHidden());
    // Return applies the channel panel as its OK button does.
    press(view, Qt::Key_C, Qt::ControlModifier);
    view->plotRows().first()->handle_SetPlotChecked(false);
    const int rebuilds = view->plotView()->rebuildCount();
    press(view, Qt::Key_Return);
    QVERIFY(channels->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(settled(view) && view->plotView()->rebuildCount() > rebuilds, longWaitMs);
    QCOMPARE(view->currentDataSet()->meta()->plotChannels, QStringList({"Ch2", "Ch3"}));
    // Alt and "/" sends the shown range again, as a custom one.
    auto* period = child<QLabel>(view, "lbl_DisplayedPeriod");
    QVERIFY(period->text().startsWith("7 days: "));
    press(view, Qt::Key_Slash, Qt::AltModifier);
    QTRY_COMPARE_WITH_TIMEOUT(period->text(), QString("Custom Period"), longWaitMs);
}

// The main window hands over every key that reaches it: a key the
// container has acted on does not reach it a second time.
void tst_DataViewUse::keysInTheViewerActOnce()
{
    writeFile(repository + "SFM1A003.csv", csvText("SFM1A003", 30));
    auto window = openMainWindow(repository, QSize(1700, 900));
    w_DataViewContainer* viewer = window->container();
    w_DataView* view = viewer->dataView();
    showRow(view, 0);
    auto* open = child<QPushButton>(viewer, "csv_btn_Open");
    QTRY_COMPARE(open->text(), QString("Open"));
    press(view, Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(open->text(), QString());
    auto* channels = child<QFrame>(view, "frame_Channels");
    press(view, Qt::Key_C, Qt::ControlModifier);
    QVERIFY(!channels->isHidden());
    // Escape with the panel open closes the panel, and only the panel.
    auto* lists = child<QFrame>(view, "frame_Left");
    click(viewer, "csv_btn_ShowRepos");
    QVERIFY(!lists->isHidden());
    press(view, Qt::Key_Escape);
    QVERIFY(channels->isHidden());
    QVERIFY(!lists->isHidden());
}

void tst_DataViewUse::keysFromTheWindowActWhereverTheFocusIs_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("where the window puts it") << QString();
    QTest::newRow("period box") << "gen_cbox_DatePeriod";
    QTest::newRow("table") << "table";
    QTest::newRow("instrument list") << "listView_Instruments";
}

// Keys pressed as a user presses them, into the data viewer's window: they
// act whichever of its widgets has the focus (a period box would take them
// for a search, a hidden login field for its own editing).
void tst_DataViewUse::keysFromTheWindowActWhereverTheFocusIs()
{
    QFETCH(QString, focus);
    writeFile(repository + "SFM1A030.csv", hourlyRowsOfTwentyDays("SFM1A030"));
    auto window = openMainWindow(repository, QSize(1700, 900));
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    w_DataViewContainer* viewer = window->container();
    w_DataView* view = viewer->dataView();
    if (focus.isEmpty()) {
        // Chosen without a click, the focus stays where the window put it.
        const int rebuilds = view->plotView()->rebuildCount();
        view->instrumentListModel()->setActive(view->instrumentListModel()->index(0), true);
        view->setDataSet(view->instrumentListModel()->getData(0), false);
        QTRY_VERIFY_WITH_TIMEOUT(settled(view) && view->plotView()->rebuildCount() > rebuilds, longWaitMs);
        child<QFrame>(view, "frame_Left")->hide();
    } else {
        showRow(view, 0);
    }
    auto* lists = child<QFrame>(view, "frame_Left");
    QTRY_VERIFY(lists->isHidden());
    if (focus == "table")
        view->tableView()->setFocus();
    else if (!focus.isEmpty())
        child<QWidget>(viewer, qPrintable(focus))->setFocus();
    const auto press = [&window](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QVERIFY(pressKey(window.get(), key, modifiers));
    };
    press(Qt::Key_D, Qt::ControlModifier);
    QVERIFY(!lists->isHidden());
    auto* open = child<QPushButton>(viewer, "csv_btn_Open");
    QTRY_COMPARE(open->text(), QString("Open"));
    press(Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(open->text(), QString());
    press(Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(open->text(), QString("Open"));
    const QDateTime from = view->getEffectiveFromDate();
    press(Qt::Key_Comma, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(settled(view) && view->getEffectiveFromDate() == from.addDays(-7), longWaitMs);
    press(Qt::Key_Period, Qt::AltModifier);
    QTRY_VERIFY_WITH_TIMEOUT(settled(view) && view->getEffectiveFromDate() == from, longWaitMs);
}

// In an instrument window the focus is often outside the data tab (on the
// window's own buttons): the keys still reach the data view while it shows,
// and leave it alone while another tab shows.
void tst_DataViewUse::keysFromAnInstrumentWindowReachItsDataTab()
{
    const QString card = repository + "KLV00043.CSV";
    writeFile(card, hourlyRowsOfTwentyDays("KLV00043"));
    QMainWindow window;
    auto* central = new QWidget(&window);
    auto* layout = new QVBoxLayout(central);
    auto* header = new QPushButton("Edit Name And Comment", central);
    auto* tabs = new QTabWidget(central);
    auto* viewer = new w_DataViewContainer(DV::wt_ConnectedDevice, repository, tabs);
    tabs->addTab(new QWidget(tabs), "Channels");
    tabs->addTab(viewer, "Data");
    layout->addWidget(header);
    layout->addWidget(tabs);
    window.setCentralWidget(central);
    window.resize(1200, 760);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    tabs->setCurrentWidget(viewer);
    viewer->handle_setConnectedDevice(card);
    w_DataView* view = viewer->dataView();
    QTRY_VERIFY_WITH_TIMEOUT(settled(view) && view->tableView()->model() && view->plotView()->rebuildCount() > 0,
                             longWaitMs);
    header->setFocus();
    QVERIFY(header->hasFocus());
    const QDateTime from = view->getEffectiveFromDate();
    QVERIFY(pressKey(&window, Qt::Key_Comma, Qt::AltModifier));
    QTRY_VERIFY_WITH_TIMEOUT(settled(view) && view->getEffectiveFromDate() == from.addDays(-7), longWaitMs);
    QVERIFY(pressKey(&window, Qt::Key_Period, Qt::AltModifier));
    QTRY_VERIFY_WITH_TIMEOUT(settled(view) && view->getEffectiveFromDate() == from, longWaitMs);
    auto* channels = child<QFrame>(view, "frame_Channels");
    QVERIFY(pressKey(&window, Qt::Key_C, Qt::ControlModifier));
    QVERIFY(!channels->isHidden());
    QVERIFY(pressKey(&window, Qt::Key_C, Qt::ControlModifier));
    QVERIFY(channels->isHidden());
    // The channel panel's replot ends first, so that only a key could start work.
    QTRY_VERIFY_WITH_TIMEOUT(settled(view), longWaitMs);
    // Another tab in front: the keys are not the data view's.
    tabs->setCurrentIndex(0);
    QVERIFY(pressKey(&window, Qt::Key_Comma, Qt::AltModifier));
    QTest::qWait(50);
    QVERIFY(settled(view));
    QCOMPARE(view->getEffectiveFromDate(), from);
}

// Data in 2023 only, today in March 2024: from the empty year the step
// toward the data is offered, the one away from it is not.
void tst_DataViewUse::stepButtonsLeadBackToTheData()
{
    writeFile(repository + "SFM1A004.csv", rowsFile("SFM1A004", at("2023-01-01 12:00:00"), 365, 86400));
    auto viewer = openViewer([] { return QDate(2024, 3, 10); });
    w_DataView* view = viewer->dataView();
    showRow(view, 0, noDataPage);
    auto* previous = child<QPushButton>(viewer.get(), "btn_DateRangeReverse");
    auto* next = child<QPushButton>(viewer.get(), "btn_DateRangeForward");
    choosePeriod(viewer.get(), "Year");
    QCOMPARE(shownPage(view), noDataPage);
    QVERIFY(previous->isEnabled());
    QVERIFY(!next->isEnabled());
    int rebuilds = view->plotView()->rebuildCount();
    QTest::mouseClick(previous, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(settled(view) && view->plotView()->rebuildCount() > rebuilds, longWaitMs);
    QCOMPARE(shownPage(view), dataPage);
    QCOMPARE(view->tableView()->model()->rowCount(), 365);
    QVERIFY(previous->isEnabled() && next->isEnabled());
    // A step out of the data is still the user's choice.
    rebuilds = view->plotView()->rebuildCount();
    QTest::mouseClick(previous, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(settled(view) && view->plotView()->rebuildCount() > rebuilds, longWaitMs);
    QCOMPARE(shownPage(view), noDataPage);
    QVERIFY(!previous->isEnabled());
    QVERIFY(next->isEnabled());
}

void tst_DataViewUse::altKeysLeaveAPeriodWithoutData()
{
    writeFile(repository + "SFM1A005.csv", rowsFile("SFM1A005", at("2023-11-01 12:00:00"), 61, 86400));
    auto viewer = openViewer([] { return QDate(2024, 3, 10); });
    w_DataView* view = viewer->dataView();
    showRow(view, 0, noDataPage);
    choosePeriod(viewer.get(), "Month");
    QCOMPARE(view->getEffectiveFromDate(), at("2024-03-01 00:00:00"));
    const auto step = [view](int key) {
        press(view, key, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(settled(view), longWaitMs);
    };
    step(Qt::Key_Comma);
    QCOMPARE(view->getEffectiveFromDate(), at("2024-02-01 00:00:00"));
    QCOMPARE(shownPage(view), noDataPage);
    // Away from the data: refused.
    step(Qt::Key_Period);
    QCOMPARE(view->getEffectiveFromDate(), at("2024-02-01 00:00:00"));
    step(Qt::Key_Comma);
    step(Qt::Key_Comma);
    QCOMPARE(view->getEffectiveFromDate(), at("2023-12-01 00:00:00"));
    QCOMPARE(shownPage(view), dataPage);
    QCOMPARE(view->tableView()->model()->rowCount(), 31);
}

void tst_DataViewUse::aPeriodChangeLeavesTheListsOpen()
{
    writeFile(repository + "SFM1A006.csv", csvText("SFM1A006", 100));
    writeFile(repository + "SFM1A007.csv", csvText("SFM1A007", 50));
    auto viewer = openViewer();
    w_DataView* view = viewer->dataView();
    auto* lists = child<QFrame>(view, "frame_Left");
    showRow(view, 0);
    QVERIFY(lists->isHidden());
    click(viewer.get(), "csv_btn_ShowRepos");
    QVERIFY(!lists->isHidden());
    choosePeriod(viewer.get(), "14 days");
    QCOMPARE(shownPage(view), dataPage);
    QVERIFY(!lists->isHidden());
    choosePeriod(viewer.get(), "30 days");
    QVERIFY(!lists->isHidden());
    // Another data set chosen from the lists takes their place.
    showRow(view, 1);
    QCOMPARE(view->tableView()->model()->rowCount(), 50);
    QVERIFY(lists->isHidden());
}

void tst_DataViewUse::rowsWithoutValidTimesAreCounted()
{
    const QDateTime start(QDate::currentDate().addDays(-2), QTime(0, 0));
    writeFile(repository + "SFM1A008.csv", rowsFile("SFM1A008", start, 30, 600, "HH:mm"));
    QByteArray mixed = rowsFile("SFM1A009", start, 20, 600);
    mixed += rowsFile("SFM1A009", start, 5, 600, "HH:mm").split('\n').mid(4).join('\n');
    writeFile(repository + "SFM1A009.csv", mixed);
    auto viewer = openViewer();
    w_DataView* view = viewer->dataView();
    auto* message = child<QLabel>(view, "lbl_NoData");
    const QString usual = message->text();
    showRow(view, 0, noDataPage);
    QCOMPARE(message->text(), QString("There is no data to show: none of the rows of this file has a valid date "
                                      "and time (30 rows read)."));
    // A file with dated rows shows them; a period without any names the
    // others too.
    showRow(view, 1);
    QCOMPARE(view->tableView()->model()->rowCount(), 20);
    choosePeriod(viewer.get(), "Day");
    QCOMPARE(shownPage(view), noDataPage);
    QCOMPARE(message->text(), usual + "\nRows of this file without a valid date and time, never shown: 5 of 25.");
}

// The writer holds the data set while it writes: the wait page shows how
// far it got, and the table comes back whole.
// A file of an instrument on standard time holds the hour the clock
// skipped in spring: its rows are shown, and the viewer tells how many
// there are once, not at every read that finds the same.
void tst_DataViewUse::rowsAtSkippedClockTimesAreTold()
{
    // The instrument's clock stays an hour ahead of UTC.
    const QDateTime standardTime(QDate(2024, 3, 31), QTime(1, 0), Qt::OffsetFromUTC, 3600);
    writeFile(repository + "SFM1A013.csv", rowsFile("SFM1A013", standardTime, 8, 900));
    auto viewer = openViewer([] { return QDate(2024, 4, 2); });
    w_DataView* view = viewer->dataView();
    showRow(view, 0, noDataPage);
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(prompt.messages.last().title, QString("Clock change"));
    QVERIFY(prompt.messages.last().text.startsWith("SFM1A013.csv: 4 rows fall in the time the clock skipped"));
    choosePeriod(viewer.get(), "14 days");
    QCOMPARE(shownPage(view), dataPage);
    QCOMPARE(view->tableView()->model()->rowCount(), 8);
    // The file grows and is read again: the same rows, told already.
    QVERIFY(writeFile(repository + "SFM1A013.csv", readFile(repository + "SFM1A013.csv") + "01/04/2024,12:00:00,8,16,3.3\r\n"));
    view->reloadCurrentDataSet();
    QTRY_VERIFY_WITH_TIMEOUT(settled(view) && view->tableView()->model()->rowCount() == 9, longWaitMs);
    QCOMPARE(prompt.messages.size(), 1);
}

void tst_DataViewUse::rowsOnTheTimeOfAnotherRowAreAllShownAndExported_data()
{
    QTest::addColumn<QDateTime>("first");
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<int>("clockOffset");
    // The clock stays an hour ahead of UTC: its 02:00 and 02:30, which the
    // moved clock skips, read as standard time are the instants of the
    // file's 03:00 and 03:30.
    QTest::newRow("spring, instrument on standard time")
        << QDateTime(QDate(2024, 3, 30), QTime(11, 0), Qt::UTC) << 49 << 3600;
    // The local clock (offset 0) shows 02:00 and 02:30 twice; both times
    // name the first instant.
    QTest::newRow("autumn, instrument on the local clock")
        << QDateTime(QDate(2024, 10, 26), QTime(10, 0), Qt::UTC) << 50 << 0;
}

// Half-hourly rows across a clock change, some of which fall on the time of
// another row: the table shows every row in file order, the reader's notice
// counts those rows, and the export of the period, as of all rows, writes
// every row with its values in file order.
void tst_DataViewUse::rowsOnTheTimeOfAnotherRowAreAllShownAndExported()
{
    QFETCH(QDateTime, first);
    QFETCH(int, rowCount);
    QFETCH(int, clockOffset);
    const QChar sep = CsvFormat::local(QLocale()).separator;
    QByteArray text = "Instrument Name:,Orchard\r\nSerial Number:,SFM1A014\r\nComment:,Block 4\r\n"
                      "Date,Time,Temp,Flow\r\n";
    QStringList shownTimes;
    QStringList temperatures;
    QStringList exported;
    for (int r = 0; r < rowCount; ++r) {
        const QDateTime instant = first.addSecs(qint64(r) * 1800);
        // The instrument's clock, held as a UTC time so that it has no clock
        // change of its own.
        const QDateTime local = instant.toLocalTime();
        const QDateTime written =
            clockOffset ? instant.addSecs(clockOffset) : QDateTime(local.date(), local.time(), Qt::UTC);
        text += written.toString("dd/MM/yyyy,HH:mm:ss").toLatin1() + "," + QByteArray::number(r) + ","
            + QByteArray::number(100 + r) + "\r\n";
        // Shown as written, but for the times the clock skipped.
        const bool skipped = !QDateTime(written.date(), written.time(), Qt::LocalTime).isValid();
        const QDateTime shown = skipped ? written.addSecs(3600) : written;
        shownTimes.append(shown.toString("dd/MM/yyyy HH:mm:ss"));
        temperatures.append(QString::number(r));
        exported.append(shown.toString("dd/MM/yyyy") + sep + shown.toString("HH:mm:ss") + sep + QString::number(r) + sep
                        + QString::number(100 + r) + sep);
    }
    writeFile(repository + "SFM1A014.csv", text);
    const QDate today = first.date().addDays(3);
    auto viewer = openViewer([today] { return today; });
    w_DataView* view = viewer->dataView();
    showRow(view, 0, noDataPage);
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(prompt.messages.last().title, QString("Clock change"));
    QVERIFY2(prompt.messages.last().text.contains("2 rows fall on the time of another row"),
             qPrintable(prompt.messages.last().text));
    choosePeriod(viewer.get(), "All time");
    QAbstractItemModel* table = view->tableView()->model();
    QCOMPARE(table->rowCount(), rowCount);
    QStringList tableTimes;
    QStringList tableValues;
    for (int r = 0; r < rowCount; ++r) {
        tableTimes.append(table->index(r, 0).data().toDateTime().toString("dd/MM/yyyy HH:mm:ss"));
        tableValues.append(table->index(r, 1).data().toString());
    }
    QCOMPARE(tableTimes, shownTimes);
    QCOMPARE(tableValues, temperatures);
    // The period's table, then every row with the header lines.
    for (const bool allRows : {false, true}) {
        const QString target = folder->path() + QString("/export-%1.csv").arg(allRows);
        prompt.fileNames.enqueue(target);
        const int told = prompt.messages.size();
        view->exportCsvFileAs(allRows, false);
        QTRY_COMPARE_WITH_TIMEOUT(prompt.messages.size(), told + 1, longWaitMs);
        QCOMPARE(prompt.messages.last().title, QString("Export successful"));
        const QStringList lines = QString::fromLatin1(readFile(target)).split("\r\n", Qt::SkipEmptyParts);
        const int columnLine = allRows ? 3 : 0;
        QCOMPARE(lines.at(columnLine), "Date" + QString(sep) + "Time" + sep + "Temp" + sep + "Flow" + sep);
        QCOMPARE(lines.mid(columnLine + 1), exported);
    }
}

void tst_DataViewUse::anExportShowsItsProgressAndKeepsTheTable()
{
    const int rows = 20000;
    const QDateTime start(QDate::currentDate().addDays(-2), QTime(0, 0));
    writeFile(repository + "SFM1A010.csv", rowsFile("SFM1A010", start, rows, 5));
    auto viewer = openViewer();
    w_DataView* view = viewer->dataView();
    showRow(view, 0);
    QCOMPARE(view->tableView()->model()->rowCount(), rows);
    QSignalSpy progress(view->currentDataSet(), QOverload<int>::of(&TevData::progress));
    const QString target = folder->path() + "/export.csv";
    prompt.fileNames.enqueue(target);
    view->exportCsvFileAs(false, false);
    QVERIFY(view->isBusy());
    QTRY_COMPARE_WITH_TIMEOUT(prompt.messages.size(), 1, longWaitMs);
    QCOMPARE(prompt.messages.last().title, QString("Export successful"));
    QList<int> reported;
    for (const QList<QVariant>& args : progress)
        reported.append(args.value(0).toInt());
    QCOMPARE(reported, (QList<int>{8192, 16384, rows}));
    QCOMPARE(child<QLabel>(view, "label_ImportProgressText")->text(), QString("Exporting data..."));
    QCOMPARE(child<QProgressBar>(view, "progressBar_ImportProgress")->maximum(), rows);
    QVERIFY(!view->isBusy());
    QCOMPARE(shownPage(view), dataPage);
    QCOMPARE(view->tableView()->model()->rowCount(), rows);
    QCOMPARE(view->tableView()->model()->index(rows - 1, 1).data().toString(), QString::number(rows - 1));
    QCOMPARE(readFile(target).count('\n'), rows + 1);
}

// The dialog proposes the data set's name with ".csv"; a name typed without
// it gets it, and replaces a file of that name only when the user says so.
void tst_DataViewUse::anExportNamedWithoutItsEndingGetsIt()
{
    writeFile(repository + "BIG00001.csv", csvText("BIG00001", 30));
    auto viewer = openViewer();
    w_DataView* view = viewer->dataView();
    showRow(view, 0);
    prompt.fileNames.enqueue(folder->path() + "/BIG00001");
    view->exportCsvFileAs(false, false);
    QVERIFY(prompt.fileFolders.last().endsWith("/BIG00001.csv"));
    QTRY_COMPARE_WITH_TIMEOUT(prompt.messages.size(), 1, longWaitMs);
    QCOMPARE(prompt.messages.last().title, QString("Export successful"));
    QVERIFY(prompt.messages.last().text.endsWith(folder->path() + "/BIG00001.csv."));
    QCOMPARE(readFile(folder->path() + "/BIG00001.csv").count('\n'), 31);
    QVERIFY(!QFile::exists(folder->path() + "/BIG00001"));
    // Again: the file now there is replaced only on a yes.
    QVERIFY(writeFile(folder->path() + "/BIG00001.csv", "kept"));
    prompt.fileNames.enqueue(folder->path() + "/BIG00001");
    prompt.buttons.enqueue(QMessageBox::No);
    view->exportCsvFileAs(false, false);
    QCOMPARE(prompt.messages.size(), 2);
    QVERIFY(prompt.messages.last().text.endsWith("BIG00001.csv already exists. Do you want to replace it?"));
    QVERIFY(!view->isBusy());
    QCOMPARE(readFile(folder->path() + "/BIG00001.csv"), QByteArray("kept"));
    prompt.fileNames.enqueue(folder->path() + "/BIG00001");
    prompt.buttons.enqueue(QMessageBox::Yes);
    view->exportCsvFileAs(false, false);
    QTRY_COMPARE_WITH_TIMEOUT(prompt.messages.size(), 4, longWaitMs);
    QCOMPARE(prompt.messages.last().title, QString("Export successful"));
    QCOMPARE(readFile(folder->path() + "/BIG00001.csv").count('\n'), 31);
}

void tst_DataViewUse::aCancelledExportLeavesNoFile_data()
{
    QTest::addColumn<bool>("fileThere");
    QTest::newRow("new file") << false;
    QTest::newRow("file to replace") << true;
}

// A long export offers Cancel beside its progress; cancelled, it leaves no
// file, and a file it was to replace stays as it was.
void tst_DataViewUse::aCancelledExportLeavesNoFile()
{
    QFETCH(bool, fileThere);
    const int rows = 120000;
    const QDateTime start(QDate::currentDate().addDays(-2), QTime(0, 0));
    writeFile(repository + "SFM1A012.csv", rowsFile("SFM1A012", start, rows, 1));
    auto viewer = openViewer();
    w_DataView* view = viewer->dataView();
    showRow(view, 0);
    auto* cancel = child<QPushButton>(view, "btn_CancelExport");
    QVERIFY(cancel->isHidden());
    const QString target = folder->path() + "/export.csv";
    if (fileThere)
        QVERIFY(writeFile(target, "before"));
    const testsupport::FolderSnapshot before = folderSnapshot(folder->path());
    prompt.fileNames.enqueue(target);
    view->exportCsvFileAs(false, false);
    QVERIFY(view->isBusy());
    QVERIFY(cancel->isVisible());
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isBusy(), longWaitMs);
    QVERIFY(cancel->isHidden());
    QVERIFY(prompt.messages.isEmpty());
    QCOMPARE(folderSnapshot(folder->path()), before);
    QCOMPARE(shownPage(view), dataPage);
    // The next export runs to its end.
    prompt.fileNames.enqueue(target);
    view->exportCsvFileAs(false, false);
    QTRY_COMPARE_WITH_TIMEOUT(prompt.messages.size(), 1, longWaitMs);
    QCOMPARE(prompt.messages.last().title, QString("Export successful"));
}

// Keys pressed into the window while an export runs: a period key waits
// with the hidden view (it neither steps it nor holds the window until the
// export ends), and Escape stops the export as its Cancel button does.
void tst_DataViewUse::keysWaitWhileAnExportRunsAndEscapeCancelsIt()
{
    const QDateTime start(QDate::currentDate().addDays(-2), QTime(0, 0));
    writeFile(repository + "SFM1A013.csv", rowsFile("SFM1A013", start, 120000, 1));
    auto window = openMainWindow(repository, QSize(1700, 900));
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    w_DataView* view = window->container()->dataView();
    showRow(view, 0);
    const QDateTime from = view->getEffectiveFromDate();
    const testsupport::FolderSnapshot before = folderSnapshot(folder->path());
    prompt.fileNames.enqueue(folder->path() + "/export.csv");
    view->exportCsvFileAs(false, false);
    QVERIFY(view->isBusy());
    QVERIFY(pressKey(window.get(), Qt::Key_Comma, Qt::AltModifier));
    QVERIFY(pressKey(window.get(), Qt::Key_Escape));
    QTRY_VERIFY_WITH_TIMEOUT(settled(view), longWaitMs);
    QVERIFY(prompt.messages.isEmpty());
    QCOMPARE(folderSnapshot(folder->path()), before);
    QCOMPARE(view->getEffectiveFromDate(), from);
}

void tst_DataViewUse::dialogsStartInTheDocumentsFolder()
{
    writeFile(repository + "SFM1A011.csv", csvText("SFM1A011", 30));
    const QString documents = folder->path() + "/My Documents";
    QString exportFolder;
    QString name;
    const auto askAll = [&](w_DataViewContainer* viewer) {
        w_DataView* view = viewer->dataView();
        showRow(view, 0);
        name = "/" + view->currentDataSet()->name() + ".csv";
        view->exportCsvFileAs(false, false);
        click(viewer, "csv_btn_Open");
        prompt.dialogs.enqueue([&exportFolder](QDialog* dialog) {
            exportFolder = child<QLabel>(dialog, "label_directory")->text();
            return int(QDialog::Rejected);
        });
        click(viewer, "gen_btn_Save_Plot");
    };
    const auto proposed = [&]() { return prompt.fileFolders.mid(prompt.fileFolders.size() - 2); };
    {
        auto viewer = openViewer();
        askAll(viewer.get());
        QCOMPARE(proposed(), (QStringList{documents + name, documents}));
        QCOMPARE(exportFolder, documents);
    }
    // Folders stored empty, as an earlier version could store them.
    QSettings settings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION);
    for (const char* key : {"dataView/lastSaveLocation", "dataView/lastExportDirectory",
                            "dataViewLocal/openDialogLastLocation"})
        settings.setValue(key, QString());
    settings.sync();
    {
        auto viewer = openViewer();
        askAll(viewer.get());
        QCOMPARE(proposed(), (QStringList{documents + name, documents}));
        QCOMPARE(exportFolder, documents);
    }
    // Without a documents folder: the home folder.
    QVERIFY(QDir(documents).removeRecursively());
    QSettings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION).clear();
    {
        auto viewer = openViewer();
        askAll(viewer.get());
        QCOMPARE(proposed(), (QStringList{QDir::homePath() + name, QDir::homePath()}));
        QCOMPARE(exportFolder, QDir::homePath());
    }
}

// The series are built in blocks of rows: progress is reported as blocks
// finish and a stage as each channel's series is done, and the wait page
// shows them.
void tst_DataViewUse::plotSeriesReportTheirProgress()
{
    const int rows = 100000;
    const QDateTime start(QDate::currentDate().addDays(-2), QTime(0, 0));
    writeFile(repository + "SFM1A012.csv", rowsFile("SFM1A012", start, rows, 1));
    auto viewer = openViewer();
    w_DataView* view = viewer->dataView();
    TevData* data = viewer->importer()->getDataSets().value(0);
    QVERIFY(data);
    QStringList reports;
    connect(data, QOverload<int>::of(&TevData::progress), this,
            [&reports](int portion) { reports.append(QString::number(portion)); });
    connect(data, QOverload<QString, int, int>::of(&TevData::stage), this,
            [&reports](const QString& stage, int, int) { reports.append(stage); });
    showRow(view, 0);
    QCOMPARE(view->tableView()->model()->rowCount(), rows);
    const int total = rows * 3;
    const int last = reports.lastIndexOf("Constructing plots (0 of 3)");
    QVERIFY(last >= 0);
    const QStringList build = reports.mid(last);
    int between = 0;
    for (const QString& report : build) {
        bool number = false;
        const int value = report.toInt(&number);
        between += number && value > 0 && value < total ? 1 : 0;
    }
    QVERIFY2(between >= 2, qPrintable(build.join(", ")));
    for (const char* stage : {"Constructing plots (1 of 3)", "Constructing plots (2 of 3)", "Constructing plots (3 of 3)"})
        QVERIFY2(build.contains(stage), qPrintable(build.join(", ")));
    QCOMPARE(build.last(), QString::number(total));
    QCOMPARE(child<QLabel>(view, "label_ImportProgressText")->text(), QString("Constructing plots (3 of 3)"));
    QCOMPARE(child<QProgressBar>(view, "progressBar_ImportProgress")->value(), total);
}

void tst_DataViewUse::everyControlFits_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("period");
    QTest::addColumn<bool>("table");
    QTest::newRow("1024 x 600, custom") << QSize(1024, 600) << "Custom" << true;
    QTest::newRow("1024 x 600, custom, plots only") << QSize(1024, 600) << "Custom" << false;
    QTest::newRow("1024 x 600, week") << QSize(1024, 600) << "Week" << true;
    QTest::newRow("1366 x 768, custom") << QSize(1366, 768) << "Custom" << true;
    QTest::newRow("1366 x 768, custom, plots only") << QSize(1366, 768) << "Custom" << false;
}

// With the lists, the channel panel, the table and the plots shown, every
// control of the tool bar is whole, on screen and clear of the others, and
// the plots stay inside the window.
void tst_DataViewUse::everyControlFits()
{
    QFETCH(QSize, size);
    QFETCH(QString, period);
    QFETCH(bool, table);
    QByteArray text = "Instrument Name:,Orchard\r\nSerial Number:,GWN0B203\r\nComment:,Block 4 north\r\nDate,Time";
    for (int c = 1; c <= 8; ++c)
        text += ",Channel " + QByteArray::number(c);
    text += "\r\n";
    // Rows on both sides of now: every period shown has some, the current
    // week too, on whatever day the test runs.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-350 * 600);
    for (int r = 0; r < 700; ++r)
        text += start.addSecs(qint64(r) * 600).toString("dd/MM/yyyy,HH:mm:ss").toLatin1() + ",1,2,3,4,5,6,7,8\r\n";
    writeFile(repository + "GWN0B203.csv", text);
    auto window = openMainWindow(repository, size);
    w_DataViewContainer* viewer = window->container();
    w_DataView* view = viewer->dataView();
    showRow(view, 0);
    if (table)
        view->on_btn_TogglePlotSize_clicked();
    choosePeriod(viewer, period);
    click(viewer, "csv_btn_ShowRepos");
    click(viewer, "gen_btn_ShowChannels");
    QTest::qWait(100);
    QCOMPARE(window->size(), size);
    QVERIFY(!child<QFrame>(view, "frame_Left")->isHidden());
    QVERIFY(!child<QFrame>(view, "frame_Channels")->isHidden());
    QCOMPARE(!child<QFrame>(view, "frame_TableView")->isHidden(), table);
    QCOMPARE(!child<QPushButton>(viewer, "btn_TogglePlotSize")->isHidden(), !table);
    QList<QWidget*> controls;
    for (QWidget* control : child<QFrame>(viewer, "frame_Buttons")->findChildren<QWidget*>()) {
        const bool kind = qobject_cast<QAbstractButton*>(control) || qobject_cast<QComboBox*>(control)
            || qobject_cast<QAbstractSpinBox*>(control) || qobject_cast<QLabel*>(control);
        if (kind && control->isVisibleTo(viewer) && control->parentWidget()->isVisibleTo(viewer))
            controls.append(control);
    }
    QVERIFY(controls.size() > 10);
    const auto area = [viewer](QWidget* control) { return QRect(control->mapTo(viewer, QPoint(0, 0)), control->size()); };
    for (QWidget* control : controls) {
        const QString name = control->objectName();
        QVERIFY2(area(control).right() < viewer->width(), qPrintable(name + " runs off the edge"));
        // A least width set replaces the widget's own, and a greatest one
        // bounds it, as in a layout.
        const int least = qMin(control->maximumWidth(),
                               control->minimumWidth() > 0 ? control->minimumWidth() : control->minimumSizeHint().width());
        QVERIFY2(control->width() >= least,
                 qPrintable(QStringLiteral("%1 is squeezed: %2 of %3").arg(name).arg(control->width()).arg(least)));
        for (QWidget* other : controls) {
            if (other != control && !other->isAncestorOf(control) && !control->isAncestorOf(other))
                QVERIFY2(!area(control).intersects(area(other)), qPrintable(name + " overlaps " + other->objectName()));
        }
    }
    for (Plot* plot : view->plotView()->findChildren<Plot*>()) {
        const QRect shown(plot->mapTo(viewer, QPoint(0, 0)), plot->size());
        QVERIFY2(shown.right() < child<QFrame>(view, "frame_Channels")->mapTo(viewer, QPoint(0, 0)).x(),
                 "the plot runs under the channel panel");
    }
}

// Custom keeps the range shown until another is applied.
void tst_DataViewUse::customKeepsTheShownData()
{
    writeFile(repository + "SFM1A013.csv", csvText("SFM1A013", 40));
    auto viewer = openViewer();
    w_DataView* view = viewer->dataView();
    showRow(view, 0);
    auto* periods = child<QComboBox>(viewer.get(), "gen_cbox_DatePeriod");
    choosePeriod(viewer.get(), "Custom");
    QCOMPARE(periods->currentText(), QString("Custom"));
    QCOMPARE(shownPage(view), dataPage);
    QCOMPARE(view->tableView()->model()->rowCount(), 40);
    QCOMPARE(child<QLabel>(view, "lbl_DisplayedPeriod")->text(), QString("Custom Period"));
}

QTEST_MAIN(tst_DataViewUse)
#include "tst_dataviewuse.moc"
