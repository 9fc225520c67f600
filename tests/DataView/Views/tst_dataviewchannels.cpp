// The channel search of the data view on a shown data set: filtering the
// rows, placing them in a plot, channel templates.
#include "DataView/Plot/w_dataplot.h"
#include "DataView/TevData/tevcombined.h"
#include "DataView/TevData/tevmodel.h"
#include "DataView/TevSettings/tevsingleviewsettings.h"
#include "DataView/Widgets/w_combinechanneldialog.h"
#include "DataView/Widgets/w_plotchannelsearch.h"
#include "DataView/Widgets/w_plotchannelselect.h"
#include "DataView/Widgets/w_tablechannelselect.h"
#include "DataView/Widgets/w_tableview.h"
#include "DataView/tevimport.h"
#include "DataView/w_dataview.h"
#include "DataView/w_dataviewcontainer.h"
#include "Helper/globals.h"
#include "Helper/utility.h"
#include "scriptedprompt.h"
#include "testsupport.h"
#include "viewertesting.h"

#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QSettings>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace testsupport;
using namespace viewertesting;

namespace {
// Builds a CSV data set with three header lines, a column line and 20 rows with the same four
// values 1.5, 2, 3 and 4. The rows start at midnight two days before today and are spaced 600 s
// apart, so the last one is at 19 * 600 = 11400 s, which is 03:10. All the rows therefore lie on
// one day, which the date filter test depends on.
QByteArray channelFile()
{
    QByteArray text = "Instrument Name:,Orchard\r\nSerial Number:,SFM1A009\r\nComment:,Block 4\r\n"
                      "Date,Time,Vek Temp,Vek Flow,Temperature,Battery\r\n";
    const QDateTime start = QDateTime(QDate::currentDate().addDays(-2), QTime(0, 0));
    for (int r = 0; r < 20; ++r)
        text += start.addSecs(qint64(r) * 600).toString("dd/MM/yyyy,HH:mm:ss").toLatin1() + ",1.5,2,3,4\r\n";
    return text;
}

// Reads each plot row's axis in row order, which is Vek Temp, Vek Flow, Temperature, Battery, so
// the list can be compared with the expected lists in the tests.
QList<int> plotNumbers(w_DataView* view)
{
    QList<int> numbers;
    for (w_PlotChannelSelect* row : view->plotRows())
        numbers.append(row->getAxis());
    return numbers;
}

// One entry per plot row, in the same row order as plotNumbers, true where the row is not hidden.
QList<bool> shownRows(w_DataView* view)
{
    QList<bool> shown;
    for (w_PlotChannelSelect* row : view->plotRows())
        shown.append(!row->isHidden());
    return shown;
}
} // namespace

// Drives a viewer opened on the generated data set through channel searching, plot placement,
// templates, CSV export, combined views and date filtering. Each test gets its own freshly opened
// viewer from init.
class tst_DataViewChannels : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void termsFilterTheRows();
    void aPlotTermPlacesTheMatchingChannels();
    void templatesRestoreThePlots();
    void theTableTabOnlyFilters();
    void csvExportsInBothFormats();
    void aCancelledExportWritesNothing();
    void theFormatQuestionGoesOnWithReturn_data();
    void theFormatQuestionGoesOnWithReturn();
    void returnOnTheReplaceQuestionKeepsTheFile();
    void aFailedExportIsReported_data();
    void aFailedExportIsReported();
    void combinedViewsAreCreatedDuplicatedEditedAndDeleted();
    void aDateChangeDuringAFilterFollowsIt();

private:
    void openShownDataSet();
    void search(const QString& text, bool pressReturn);
    TevCombined* viewWithKey(const QString& key);
    TevCombined* viewNamed(const QString& name);
    void waitUntilQuiet();

    // Recreated for every test in init. The data repository and export targets live inside it.
    std::unique_ptr<QTemporaryDir> folder;
    // Owns the whole viewer. view points into it and is valid only until cleanup resets it.
    std::unique_ptr<w_DataViewContainer> viewer;
    w_DataView* view = nullptr;
    // Answers questions and file dialogs from queued replies and records what was asked. Tests
    // that need real dialogs uninstall it.
    ScriptedPrompt prompt;
};

void tst_DataViewChannels::initTestCase()
{
    initialiseDataFolders();
}

void tst_DataViewChannels::init()
{
    // Installed before the data set is opened, so any question raised while opening goes to the
    // scripted prompt. The record lists are cleared so that counts such as messages.size() start
    // at zero.
    Prompt::install(&prompt);
    prompt.messages.clear();
    prompt.fileCaptions.clear();
    prompt.fileFolders.clear();
    folder.reset(new QTemporaryDir);
    // Clears the stored user settings and the DataView folder, which holds the saved templates. A
    // previous test's plots or templates can then not change the starting plot numbers {1, 1, 1,
    // 1}.
    QSettings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION).clear();
    QDir(gDataFolder + "DataView").removeRecursively();
    openShownDataSet();
}

void tst_DataViewChannels::cleanup()
{
    // The viewer is destroyed while the scripted prompt is still installed, and only then is the
    // prompt removed.
    viewer.reset();
    Prompt::install(nullptr);
}

// Writes the generated file into a fresh "Data Files" repository, opens the viewer on it and
// selects the first instrument row. The rebuild count is read before the row is pressed, so the
// wait below is met only by a rebuild caused by this press and not by any earlier one. It then
// checks that there are four plot rows, one per channel column. The plot tab is made current
// because the tests go on to show that searching on the table tab only filters.
void tst_DataViewChannels::openShownDataSet()
{
    const QString repository = folder->path() + "/Data Files/";
    QVERIFY(writeFile(repository + "SFM1A009.csv", channelFile()));
    viewer = openViewer(repository);
    view = viewer->dataView();
    const int rebuilds = view->plotView()->rebuildCount();
    pressRow(child<QListView>(view, "listView_Instruments"), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isBusy() && view->plotView()->rebuildCount() > rebuilds
                                 && view->plotView()->runningWorkerCount() == 0,
                             longWaitMs);
    QCOMPARE(view->plotRows().size(), 4);
    child<QTabWidget>(view, "tabWidget_Channels")->setCurrentWidget(child<QWidget>(view, "tab_PlotCheck"));
}

// Setting the text alone only filters the rows. Return is what applies plot terms such as ":2" and
// commands such as ":save", as the tests below show.
void tst_DataViewChannels::search(const QString& text, bool pressReturn)
{
    auto* edit = child<QLineEdit>(view->channelSearchBar(), "txt_ChannelSearch");
    edit->setText(text);
    if (pressReturn)
        QTest::keyClick(edit, Qt::Key_Return);
}

// Each expected list gives the shown state of Vek Temp, Vek Flow, Temperature and Battery in that
// order. Clearing the text shows every row again.
void tst_DataViewChannels::termsFilterTheRows()
{
    search("t", false);
    QCOMPARE(shownRows(view), (QList<bool>{true, true, true, true}));
    search("temp", false);
    QCOMPARE(shownRows(view), (QList<bool>{true, false, true, false}));
    search("!temp", false);
    QCOMPARE(shownRows(view), (QList<bool>{true, false, false, false}));
    search(":1 vek", false);
    QCOMPARE(shownRows(view), (QList<bool>{true, false, false, false}));
    search("", false);
    QCOMPARE(shownRows(view), (QList<bool>{true, true, true, true}));
}

// Every channel starts on plot 1.
void tst_DataViewChannels::aPlotTermPlacesTheMatchingChannels()
{
    QCOMPARE(plotNumbers(view), (QList<int>{1, 1, 1, 1}));
    search("vek temp :2", true);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isBusy() && view->plotView()->runningWorkerCount() == 0, longWaitMs);
    // Only the matching row moved, then the compacting closed the gap.
    QCOMPARE(plotNumbers(view), (QList<int>{2, 1, 1, 1}));
    QTRY_COMPARE_WITH_TIMEOUT(view->plotView()->plotCount(), 2, longWaitMs);
    QCOMPARE(shownRows(view), (QList<bool>{true, true, true, true}));
    // ":0" gives only the matching Battery row axis 0 and leaves the others as they were.
    search("batt :0", true);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isBusy() && view->plotView()->runningWorkerCount() == 0, longWaitMs);
    QCOMPARE(plotNumbers(view), (QList<int>{2, 1, 1, 0}));
}

void tst_DataViewChannels::templatesRestoreThePlots()
{
    // Vek Flow is put on plot 2 so the saved template holds two different plot numbers.
    search("flow :2", true);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isBusy() && view->plotView()->runningWorkerCount() == 0, longWaitMs);
    // The template lands directly in the DataView data folder even though the name is given as
    // "../mine".
    search(":save ../mine", true);
    const QString path = gDataFolder + "DataView/mine.tplt";
    // One line per row, in row order, as name:@plot, each ending in CRLF.
    QCOMPARE(readFile(path), QByteArray("Vek Temp:@1\r\nVek Flow:@2\r\nTemperature:@1\r\nBattery:@1\r\n"));
    // The rewritten template names only Battery on 3 and Vek Temp on 1. Loading it gives Vek Temp
    // 1, Vek Flow and Temperature 0, since they are absent, and Battery 2, because the unused plot
    // 2 is closed up and 3 becomes 2.
    QVERIFY(writeFile(path, "Battery:@3\r\nVek Temp:@1\r\n"));
    search(":load mine", true);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isBusy() && view->plotView()->runningWorkerCount() == 0, longWaitMs);
    QCOMPARE(plotNumbers(view), (QList<int>{1, 0, 0, 2}));
}

void tst_DataViewChannels::theTableTabOnlyFilters()
{
    child<QTabWidget>(view, "tabWidget_Channels")->setCurrentWidget(child<QWidget>(view, "tab_TableCheck"));
    // On the table tab only the Vek rows stay shown. The ":2" term does not hide them.
    search("vek :2", false);
    QList<bool> shown;
    for (w_TableChannelSelect* row : view->tableRows())
        shown.append(!row->isHidden());
    QCOMPARE(shown, (QList<bool>{true, true, false, false}));
    // Return with a plot term and a ":save" on this tab neither moves plots nor writes a template.
    search("vek :2", true);
    search(":save other", true);
    QCOMPARE(plotNumbers(view), (QList<int>{1, 1, 1, 1}));
    QVERIFY(!QFile::exists(gDataFolder + "DataView/other.tplt"));
}

void tst_DataViewChannels::csvExportsInBothFormats()
{
    const QString clean = folder->path() + "/clean.csv";
    // A German default locale makes the export use ';' between fields and ',' as the decimal mark,
    // so 1.5 is written "1,5".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    prompt.fileNames.enqueue(clean);
    // Without the format question the file name is asked for at once. The suggested path ends in
    // the data set's name plus ".csv".
    view->exportCsvFileAs(false, false);
    QCOMPARE(prompt.fileCaptions.last(), QString("Export to..."));
    QVERIFY(prompt.fileFolders.last().endsWith("/" + view->currentDataSet()->name() + ".csv"));
    QTRY_COMPARE_WITH_TIMEOUT(prompt.messages.size(), 1, longWaitMs);
    QCOMPARE(prompt.messages.last().title, QString("Export successful"));
    QByteArray text = readFile(clean);
    QVERIFY(text.contains("Date;Time;Vek Temp;Vek Flow"));
    QVERIFY(text.contains(";1,5;"));
    // Alt asks; the alternate format of a German system is the English one.
    const QString alternate = folder->path() + "/alternate.csv";
    // With the second argument true the format question comes first. No chooses the alternate
    // format, which here is the English one with ',' and '.'. The first export's message, the
    // question and the success message make three messages in total.
    prompt.buttons.enqueue(QMessageBox::No);
    prompt.fileNames.enqueue(alternate);
    view->exportCsvFileAs(true, true);
    QTRY_COMPARE_WITH_TIMEOUT(prompt.messages.size(), 3, longWaitMs);
    // The locale is set back before the checks, so a failing check cannot leave the German default
    // in place for later tests.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(prompt.messages[prompt.messages.size() - 2].title, QString("CSV File format"));
    QVERIFY(prompt.messages[prompt.messages.size() - 2].text.contains("(';' for separator and  ',' for decimal)"));
    text = readFile(alternate);
    // With the first argument true the file starts with the serial number header line.
    QVERIFY(text.startsWith("Serial Number:"));
    QVERIFY(text.contains(",1.5,"));
}

void tst_DataViewChannels::aCancelledExportWritesNothing()
{
    // Cancel on the format question ends the export before any file dialog opens.
    prompt.buttons.enqueue(QMessageBox::Cancel);
    view->exportCsvFileAs(false, true);
    QCOMPARE(prompt.fileCaptions.size(), 0);
    // An empty file name, as from a cancelled dialog, writes nothing and reports nothing. The one
    // message recorded is the format question from the first call.
    prompt.fileNames.enqueue(QString());
    view->exportCsvFileAs(false, false);
    QCOMPARE(prompt.fileCaptions.size(), 1);
    QCOMPARE(prompt.messages.size(), 1);
}

void tst_DataViewChannels::theFormatQuestionGoesOnWithReturn_data()
{
    // key is the key pressed on the format question. exported says whether the export should then
    // go on to a file.
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("exported");
    QTest::newRow("Return") << int(Qt::Key_Return) << true;
    QTest::newRow("Enter") << int(Qt::Key_Enter) << true;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << false;
}

// The real questions, answered with keys: Return on the format question
// goes on in the local format (a comma between fields, a decimal point, as
// this locale writes), Escape ends the export before a name is asked for.
void tst_DataViewChannels::theFormatQuestionGoesOnWithReturn()
{
    QFETCH(int, key);
    QFETCH(bool, exported);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // With no prompt installed the real dialogs are shown. answerDialogsInTurn answers them one
    // after another with the steps given.
    Prompt::install(nullptr);
    const QString target = folder->path() + "/formats.csv";
    QStringList asked;
    const auto answerWith = [&asked](Qt::Key pressed) {
        return [&asked, pressed](QDialog* box) {
            // Only the titles of boxes answered by key are recorded. The file dialog step does not
            // add to asked, so the expected lists contain only the question and the report.
            asked << box->windowTitle();
            QVERIFY(pressKey(box, pressed));
        };
    };
    QList<std::function<void(QDialog*)>> steps{answerWith(Qt::Key(key))};
    if (exported)
        steps << [&target](QDialog* files) { QVERIFY(enterFileName(files, target)); } << answerWith(Qt::Key_Return);
    // Kept in a local for the whole test.
    const auto answers = answerDialogsInTurn(steps);
    view->exportCsvFileAs(false, true);
    const QStringList expected = exported ? QStringList{"CSV File format", "Export successful"}
                                          : QStringList{"CSV File format"};
    QTRY_COMPARE_WITH_TIMEOUT(asked, expected, longWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isBusy(), longWaitMs);
    QCOMPARE(QFile::exists(target), exported);
    if (exported) {
        const QByteArray text = readFile(target);
        QVERIFY(text.contains("Date,Time,Vek Temp,Vek Flow,Temperature,Battery"));
        QVERIFY(text.contains(",1.5,"));
    }
}

// Typed without ".csv", the name of an existing file is asked about by a
// real question, which keeps the file on Return.
void tst_DataViewChannels::returnOnTheReplaceQuestionKeepsTheFile()
{
    Prompt::install(nullptr);
    // The existing file is the typed name with ".csv" appended. The question shows that full path,
    // and Return on it leaves the file's content unchanged.
    const QString kept = folder->path() + "/export.csv";
    QVERIFY(writeFile(kept, "kept"));
    QString asked;
    const auto answers = answerDialogsInTurn(
        {[this](QDialog* files) { QVERIFY(enterFileName(files, folder->path() + "/export")); },
         [&asked](QDialog* box) {
             if (auto* question = qobject_cast<QMessageBox*>(box))
                 asked = question->text();
             QVERIFY(pressKey(box, Qt::Key_Return));
         }});
    view->exportCsvFileAs(false, false);
    QCOMPARE(asked, kept + " already exists. Do you want to replace it?");
    // Checked without waiting: keeping the file ends the export at once.
    QVERIFY(!view->isBusy());
    QCOMPARE(readFile(kept), QByteArray("kept"));
}

void tst_DataViewChannels::aFailedExportIsReported_data()
{
    QTest::addColumn<QString>("target");
    // Two ways for opening to fail: the parent folder does not exist, or a folder already has the
    // target name.
    QTest::newRow("no such folder") << "missing folder/x.csv";
    QTest::newRow("a folder of that name") << "folder.csv";
}

// Every failure says why, after the name of the data.
void tst_DataViewChannels::aFailedExportIsReported()
{
    QFETCH(QString, target);
    target = folder->path() + "/" + target;
    // Creates a directory named folder.csv, so the export has to open a folder as a file.
    if (target.endsWith("folder.csv"))
        QVERIFY(QDir().mkpath(target));
    prompt.fileNames.enqueue(target);
    view->exportCsvFileAs(false, false);
    QTRY_COMPARE_WITH_TIMEOUT(prompt.messages.size(), 1, longWaitMs);
    QCOMPARE(prompt.messages.last().title, QString("Export failed"));
    const QString text = prompt.messages.last().text;
    const QString start = "Could not export data of " + view->currentDataSet()->name() + ". " + target
        + " could not be opened for writing: ";
    QVERIFY2(text.startsWith(start), qPrintable(text));
    // The text must go on for more than two characters past the fixed start, so some reason
    // follows the colon.
    QVERIFY2(text.size() > start.size() + 2, qPrintable(text));
    QVERIFY(!view->isBusy());
}

// The data view may reload every data set while it waits (the settings
// store coming back), so views are looked up by their keys after a wait.
void tst_DataViewChannels::waitUntilQuiet()
{
    // Idle viewer and no running plot workers. Only then may the combined views be looked up
    // again.
    QTRY_VERIFY_WITH_TIMEOUT(isIdle(viewer.get())
                                 && view->plotView()->runningWorkerCount() == 0,
                             longWaitMs);
}

// Returns the first combined view with this instrument name, or nullptr if there is none.
// qobject_cast also yields nullptr if the match is not a TevCombined.
TevCombined* tst_DataViewChannels::viewNamed(const QString& name)
{
    for (TevData* data : viewer->importer()->getDataSets())
        if (data->location() == DV::CombinedView && data->getInstrumentName() == name)
            return qobject_cast<TevCombined*>(data);
    return nullptr;
}

// Looks up the combined view by key on each call rather than keeping a pointer, since a reload may
// replace the data objects.
TevCombined* tst_DataViewChannels::viewWithKey(const QString& key)
{
    for (TevData* data : viewer->importer()->getDataSets())
        if (data->location() == DV::CombinedView && data->getKey() == key)
            return qobject_cast<TevCombined*>(data);
    return nullptr;
}

void tst_DataViewChannels::combinedViewsAreCreatedDuplicatedEditedAndDeleted()
{
    // The dialog picks the data set, takes all its channels and is accepted.
    prompt.dialogs.enqueue([](QDialog* dialog) {
        auto* instruments = child<QListView>(dialog, "listView_AllInstruments");
        instruments->selectionModel()->select(instruments->model()->index(0, 0), QItemSelectionModel::Select);
        // Adds every channel of the selected data set, so the created view has four combined
        // channels.
        click(dialog, "btn_AddAllChannels");
        child<QLineEdit>(dialog, "lineEdit_Title")->setText("Orchard View");
        return int(QDialog::Accepted);
    });
    // Accepting the dialog creates the view, adds it to the views list and makes it the current
    // data set.
    view->handle_combineInstruments();
    cTevInstrumentListModel* views = view->viewsListModel();
    QCOMPARE(views->rowCount(), 1);
    auto* created = qobject_cast<TevCombined*>(view->currentDataSet());
    QVERIFY(created);
    QCOMPARE(created->getInstrumentName(), QString("Orchard View"));
    QCOMPARE(created->combinedChannels().size(), 4);
    QVERIFY(created->viewSettings());
    const QString createdKey = created->getKey();
    waitUntilQuiet();

    // The copy gets the title with " (Copy)", a key of its own, and becomes the current data set.
    // The views list then holds two entries.
    view->runContextAction(viewWithKey(createdKey), "Duplicate");
    TevCombined* copy = viewNamed("Orchard View (Copy)");
    QVERIFY(copy && copy->getKey() != createdKey);
    QCOMPARE(view->currentDataSet(), copy);
    const QString key = copy->getKey();
    waitUntilQuiet();
    QCOMPARE(views->rowCount(), 2);

    // Editing rebuilds the view under its key with the new title.
    prompt.dialogs.enqueue([](QDialog* dialog) {
        child<QLineEdit>(dialog, "lineEdit_Title")->setText("Two Channels");
        return int(QDialog::Accepted);
    });
    QVERIFY(viewWithKey(key));
    // The edited view keeps its key and its place in the list but takes the new title.
    view->runContextAction(viewWithKey(key), "Edit");
    TevCombined* edited = viewWithKey(key);
    QVERIFY(edited);
    QCOMPARE(edited->getInstrumentName(), QString("Two Channels"));
    QCOMPARE(view->currentDataSet(), edited);
    waitUntilQuiet();
    QCOMPARE(views->rowCount(), 2);

    // Delete in the dialog, answered No, then with Return (no button given),
    // then Yes: only Yes deletes.
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::NoButton, QMessageBox::Yes}) {
        prompt.dialogs.enqueue([](QDialog* dialog) {
            // The delete button in the edit dialog asks the "Delete view" question. The dialog's
            // own result is returned, whatever it is after that answer.
            click(dialog, "pushButton");
            return dialog->result();
        });
        // With nothing queued for NoButton the scripted prompt supplies the default answer, and
        // the view must survive it as it does after No.
        if (answer != QMessageBox::NoButton)
            prompt.buttons.enqueue(answer);
        // The view is found again by key each time because the wait after the previous round may
        // have reloaded it.
        QVERIFY(viewWithKey(key));
        view->runContextAction(viewWithKey(key), "Edit");
        QCOMPARE(prompt.messages.last().title, QString("Delete view"));
        waitUntilQuiet();
    }
    // Only Yes removed the copy. The original created view remains, so one row is left.
    QVERIFY(!viewWithKey(key));
    QCOMPARE(views->rowCount(), 1);
}

void tst_DataViewChannels::aDateChangeDuringAFilterFollowsIt()
{
    const QDate today = QDate::currentDate();
    const QDateTime end(today, QTime(23, 59, 59));
    // Starts a filter over yesterday and today and checks that it is still running when the second
    // change arrives.
    view->handle_DateFiltered(QDateTime(today.addDays(-1), QTime(0, 0)), end, 4, QDateTime(), QDateTime());
    QVERIFY(view->isFiltering());
    // Only the day before yesterday: the file's rows all lie on it.
    const QDateTime dayFrom(today.addDays(-2), QTime(0, 0));
    const QDateTime dayTo(today.addDays(-2), QTime(23, 59, 59));
    // Issued while the first filter is still running. The waits confirm that the effective dates
    // end as the second range, not the first.
    view->handle_DateFiltered(dayFrom, dayTo, 1, QDateTime(), QDateTime());
    QTRY_VERIFY_WITH_TIMEOUT(!view->isFiltering() && !view->isBusy() && view->getEffectiveFromDate() == dayFrom,
                             longWaitMs);
    QCOMPARE(view->getEffectiveToDate(), dayTo);
    // All 20 rows of the file fall on the chosen day, 00:00 to 03:10, so the table shows every one
    // of them.
    QTRY_VERIFY_WITH_TIMEOUT(view->tableView()->model() && view->tableView()->model()->rowCount() == 20, longWaitMs);
}

QTEST_MAIN(tst_DataViewChannels)
#include "tst_dataviewchannels.moc"
