// The data viewer's main window, container and data view, offscreen through
// their forms, on repositories of small generated instrument files.
#include "DataView/Plot/w_dataplot.h"
#include "DataView/TevData/tevdata.h"
#include "DataView/TevData/tevmodel.h"
#include "DataView/TevSettings/tevsettingsmanager.h"
#include "DataView/Widgets/w_plotchannelselect.h"
#include "DataView/Widgets/w_tableview.h"
#include "DataView/tevimport.h"
#include "DataView/w_dataview.h"
#include "DataView/w_dataviewcontainer.h"
#include "Helper/globals.h"
#include "Helper/utility.h"
#include "scriptedprompt.h"
#include "testsupport.h"
#include "viewertesting.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSharedMemory>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace {
using namespace viewertesting;

QString rowText(QListView* list, int row)
{
    return list->model()->index(row, 0).data().toString();
}

// Collects each action's text, with " (off)" appended when the action is disabled, then deletes
// the menu, so the caller hands over a menu it owns and must not touch it afterwards. For example,
// an enabled "Delete" and a disabled "Save a Copy" give {"Delete", "Save a Copy (off)"}, and a
// menu with no actions gives an empty list.
QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts.append(action->text() + (action->isEnabled() ? "" : " (off)"));
    // Deleting here lets callers pass buildContextMenu's result straight in without keeping a
    // pointer to free.
    delete menu;
    return texts;
}
// The container with its drop handler in reach.
class DropTarget : public w_DataViewContainer
{
public:
    // Builds a general-type container on the given repository with no parent; the
    // using-declaration below turns the protected drop handler public so the test can feed it
    // events directly.
    explicit DropTarget(const QString& repository) : w_DataViewContainer(DV::wt_General, repository, nullptr) {}
    using w_DataViewContainer::dropEvent;
};
} // namespace

using namespace testsupport;

// Each private slot is one test; QtTest runs initTestCase once, then wraps every other slot in
// init and cleanup, and runs the _data slots first to supply rows to their namesakes.
class tst_DataViewWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void emptyRepository();
    void filesAreListedAndShownWithPlotsAndTable();
    void aGrowingFileShowsItsNewRows();
    void aFileReadUpToAnOverlongLineSaysSo();
    void aFileRemovedWhileListed();
    void theShownFileStaysAfterTheSettingsStoreComesBack();
    void locationFiltersPersist();
    void contextMenusByLocation();
    void importToRepositoryReplacesOnlyWithAWholeCopy();
    void importToRepositoryFindsTheFileWhateverItsEndingsCase_data();
    void importToRepositoryFindsTheFileWhateverItsEndingsCase();
    void anOpenedFileIsTheOneMarkedInTheList();
    void saveACopy();
    void dropsTakeOnlyCsvFiles();
    void waterUseModeShowsTheWaterUseView();
    void closingDuringAnImport();
    void listsLoadedWhileTheStoreIsAwayShowOnceItIsBack();
    void connectedDeviceShowsItsFile();
    void reopenedAfterClosingLargerItFitsTheScreen();
    void theViewersEnumerationsTravelQueued();
    void aFilesNamesAndCommentShowAsWritten();
    void aLongTitleIsCutWithAnEllipsis_data();
    void aLongTitleIsCutWithAnEllipsis();
    void importStagesShowAsWritten_data();
    void importStagesShowAsWritten();

private:
    QString writeRepositoryFile(const QString& name, const QByteArray& bytes);
    std::unique_ptr<w_DataViewContainer> openViewer();
    void showRow(w_DataView* view, int row);
    // The repository in the program's data folder, emptied: the one "Import
    // to Repository" copies into.
    void useTheDataFoldersRepository();
    // Opens the file as the user does with Open; the data set then shown,
    // null when none came.
    TevData* openManually(w_DataViewContainer* viewer, const QString& path);
    // The import replaced the target with a whole copy of the opened file,
    // which the list now shows as the repository's only file.
    void checkImportedInPlace(w_DataViewContainer* viewer, const QString& target, const QString& opened);

    // Recreated in init for every test, so each test gets an empty folder that is removed with the
    // next reset.
    std::unique_ptr<QTemporaryDir> folder;
    // Full path of the folder the viewer lists, ending in a slash so file names can be appended
    // directly; useTheDataFoldersRepository may repoint it.
    QString repository;
    // Answers the viewer's dialogs from queued file names and buttons and records every message it
    // is shown, so no dialog waits for a user.
    ScriptedPrompt prompt;
};

void tst_DataViewWindows::initTestCase()
{
    initialiseDataFolders();
}

// Runs before every test: the prompt goes in first so nothing opened later can raise a real
// dialog, and old messages are dropped so checks on messages see only this test's.
void tst_DataViewWindows::init()
{
    Prompt::install(&prompt);
    prompt.messages.clear();
    // Resetting destroys the previous temporary folder, removing the files an earlier test wrote.
    folder.reset(new QTemporaryDir);
    repository = folder->path() + "/Data Files/";
    QDir().mkpath(repository);
    // Clears the stored user settings so choices one test saves, such as the location filters,
    // start fresh in the next.
    QSettings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION).clear();
    // Saved views of earlier runs would restore their channel choices.
    QDir(gDataFolder + "DataView").removeRecursively();
}

// Removes the scripted prompt so it is not used after the test that set it up.
void tst_DataViewWindows::cleanup()
{
    Prompt::install(nullptr);
}

// Relies on the trailing slash of repository; returns the full path so tests can append to, remove
// or compare the file later.
QString tst_DataViewWindows::writeRepositoryFile(const QString& name, const QByteArray& bytes)
{
    const QString path = repository + name;
    writeFile(path, bytes);
    return path;
}

// Opens on whatever repository currently holds, including the data folder's repository after
// useTheDataFoldersRepository.
std::unique_ptr<w_DataViewContainer> tst_DataViewWindows::openViewer()
{
    return viewertesting::openViewer(repository);
}

// The rebuild count is read before the press, so the wait passes only after a fresh plot rebuild
// for this row rather than on an earlier one; it also waits for page 1 of the data stack and for
// no plot worker still running, so checks that follow see settled data.
void tst_DataViewWindows::showRow(w_DataView* view, int row)
{
    auto* list = child<QListView>(view, "listView_Instruments");
    const int rebuilds = view->plotView()->rebuildCount();
    pressRow(list, row);
    auto* pages = child<QStackedWidget>(view, "stackedWidget_AllData");
    QTRY_VERIFY_WITH_TIMEOUT(!view->isBusy() && pages->currentIndex() == 1 && view->plotView()->rebuildCount() > rebuilds
                                 && view->plotView()->runningWorkerCount() == 0,
                             longWaitMs);
}

// The folder is emptied and recreated so files left by an earlier run cannot change what an import
// finds there; tests that use it remove it again at their end.
void tst_DataViewWindows::useTheDataFoldersRepository()
{
    repository = gRepositoryFolder;
    QDir(repository).removeRecursively();
    QDir().mkpath(repository);
}

// The queued path answers the file dialog that the Open button raises. The wait asks for a
// manually opened data set, so a repository file already shown does not satisfy it; on timeout
// null comes back and the caller's QVERIFY fails.
TevData* tst_DataViewWindows::openManually(w_DataViewContainer* viewer, const QString& path)
{
    w_DataView* view = viewer->dataView();
    prompt.fileNames.enqueue(path);
    click(viewer, "csv_btn_Open");
    const bool shown = QTest::qWaitFor(
        [view] {
            return view->currentDataSet() && view->currentDataSet()->location() == DV::LocalManual && !view->isBusy();
        },
        longWaitMs);
    return shown ? view->currentDataSet() : nullptr;
}

// Compares bytes of target and opened file, waits for the viewer to go idle, then expects one list
// row whose data set is in the repository, so the opened entry and the old repository entry have
// become one.
void tst_DataViewWindows::checkImportedInPlace(w_DataViewContainer* viewer, const QString& target,
                                               const QString& opened)
{
    QCOMPARE(readFile(target), readFile(opened));
    QTRY_VERIFY_WITH_TIMEOUT(isIdle(viewer), longWaitMs);
    QCOMPARE(viewer->dataView()->instrumentListModel()->rowCount(), 1);
    QCOMPARE(viewer->importer()->getDataSets().value(0)->location(), DV::LocalRepository);
}

// With no files the list is empty and the data stack shows page 2, while the left frame and
// toolbar stay visible and Save Plot stays disabled, having nothing to save.
void tst_DataViewWindows::emptyRepository()
{
    auto viewer = openViewer();
    w_DataView* view = viewer->dataView();
    QCOMPARE(view->instrumentListModel()->rowCount(), 0);
    QCOMPARE(child<QStackedWidget>(view, "stackedWidget_AllData")->currentIndex(), 2);
    QVERIFY(!child<QFrame>(view, "frame_Left")->isHidden());
    QVERIFY(!child<QFrame>(viewer.get(), "frame_Toolbar")->isHidden());
    QVERIFY(!child<QPushButton>(viewer.get(), "gen_btn_Save_Plot")->isEnabled());
}

// Two files of 100 and 50 rows; showing the second must give its 50 table rows, four table
// columns, one plot with three plot rows, an enabled Save Plot and a period label starting "7
// days: ".
void tst_DataViewWindows::filesAreListedAndShownWithPlotsAndTable()
{
    writeRepositoryFile("SFM1A001.csv", csvText("SFM1A001", 100));
    writeRepositoryFile("SFM1A002.csv", csvText("SFM1A002", 50));
    auto viewer = openViewer();
    w_DataView* view = viewer->dataView();
    auto* list = child<QListView>(view, "listView_Instruments");
    QCOMPARE(list->model()->rowCount(), 2);
    // The list's first row is the first file written, SFM1A001.
    QVERIFY(rowText(list, 0).contains("SFM1A001"));
    showRow(view, 1);
    QCOMPARE(view->currentDataSet()->getSerialNumber(), QString("SFM1A002"));
    QVERIFY(child<QLabel>(view, "lbl_Data_Title")->text().contains("SFM1A002"));
    QCOMPARE(view->tableView()->model()->rowCount(), 50);
    QCOMPARE(view->tableView()->model()->columnCount(), 4);
    QCOMPARE(view->plotView()->plotCount(), 1);
    QCOMPARE(view->plotRows().size(), 3);
    QVERIFY(child<QPushButton>(viewer.get(), "gen_btn_Save_Plot")->isEnabled());
    QCOMPARE(child<QLabel>(view, "lbl_DisplayedPeriod")->text().left(8), QString("7 days: "));
    // Selecting the other file while this one is shown ends with it shown.
    showRow(view, 0);
    QCOMPARE(view->tableView()->model()->rowCount(), 100);
}

// Appends five rows to a shown 40-row file; the refresh button must reread it so the table reaches
// 45.
void tst_DataViewWindows::aGrowingFileShowsItsNewRows()
{
    const QString path = writeRepositoryFile("SFM1A003.csv", csvText("SFM1A003", 40));
    auto viewer = openViewer();
    w_DataView* view = viewer->dataView();
    showRow(view, 0);
    QCOMPARE(view->tableView()->model()->rowCount(), 40);
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    file.write(csvText("SFM1A003", 5, 40));
    file.close();
    // Read after the append and before the click, so the wait below needs a rebuild caused by the
    // refresh.
    const int rebuilds = view->plotView()->rebuildCount();
    click(viewer.get(), "btn_RefreshCurrentInstrument");
    QTRY_VERIFY_WITH_TIMEOUT(!view->isBusy() && view->plotView()->rebuildCount() > rebuilds, longWaitMs);
    QCOMPARE(view->tableView()->model()->rowCount(), 45);
}

// The rows before a line of more than 1 MiB are shown, and the user is told
// once where the read stopped; changing the period does not tell it again.
void tst_DataViewWindows::aFileReadUpToAnOverlongLineSaysSo()
{
    writeRepositoryFile("SFM1A004.csv", csvText("SFM1A004", 30) + QByteArray((1 << 20) + 10, '9') + "\r\n"
                                            + csvText("SFM1A004", 5, 30));
    auto viewer = openViewer();
    w_DataView* view = viewer->dataView();
    // Dropped again after opening, so only messages caused by showing the file are counted.
    prompt.messages.clear();
    showRow(view, 0);
    QCOMPARE(view->tableView()->model()->rowCount(), 30);
    // Retried because the warning may arrive after the table is filled.
    QTRY_COMPARE_WITH_TIMEOUT(prompt.messages.size(), 1, longWaitMs);
    QCOMPARE(prompt.messages.at(0).icon, QMessageBox::Warning);
    QCOMPARE(prompt.messages.at(0).text, QString("SFM1A004.csv, line 35: the line is longer than 1 MiB. The file "
                                                 "was read up to the line before it."));
    // Changing the period to Month rebuilds the plot from the data already read; the message count
    // staying at one shows the warning is not repeated.
    const int rebuilds = view->plotView()->rebuildCount();
    child<QComboBox>(viewer.get(), "gen_cbox_DatePeriod")->setCurrentText("Month");
    QTRY_VERIFY_WITH_TIMEOUT(!view->isBusy() && view->plotView()->rebuildCount() > rebuilds, longWaitMs);
    QCOMPARE(prompt.messages.size(), 1);
}

// Two files, the second shown; its data set pointer and the rebuild count are kept to compare
// after the settings store goes away and comes back.
void tst_DataViewWindows::theShownFileStaysAfterTheSettingsStoreComesBack()
{
    writeRepositoryFile("SFM1A001.csv", csvText("SFM1A001", 100));
    writeRepositoryFile("SFM1A002.csv", csvText("SFM1A002", 50));
    auto viewer = openViewer();
    w_DataView* view = viewer->dataView();
    showRow(view, 1);
    TevData* shown = view->currentDataSet();
    int rebuilds = view->plotView()->rebuildCount();
    // The store goes unavailable while a view's settings are written; when
    // nothing else changed, the lists and the shown data stay as they are.
    QVERIFY(QMetaObject::invokeMethod(view, "handle_settingsAvailable", Q_ARG(bool, false)));
    QVERIFY(!view->isBusy());
    QVERIFY(QMetaObject::invokeMethod(view, "handle_settingsAvailable", Q_ARG(bool, true)));
    // Gives queued work a moment to run before checking that nothing was reloaded.
    QTest::qWait(100);
    QVERIFY(!view->isBusy());
    QCOMPARE(view->currentDataSet(), shown);
    QCOMPARE(view->plotView()->rebuildCount(), rebuilds);

    // A round in which the stored views changed (here the account state)
    // loads the lists again, and the shown data set comes back.
    TevSettingsManager* store = viewer->settingsStore();
    // Moving the account state through logging in to offline changes the stored views, which makes
    // the view load its lists again.
    store->setLoggingIn();
    store->setOffline();
    auto* pages = child<QStackedWidget>(view, "stackedWidget_AllData");
    QTRY_VERIFY_WITH_TIMEOUT(!view->isBusy() && pages->currentIndex() == 1 && view->plotView()->rebuildCount() > rebuilds
                                 && view->plotView()->runningWorkerCount() == 0,
                             longWaitMs);
    QVERIFY(view->currentDataSet());
    QCOMPARE(view->currentDataSet()->getSerialNumber(), QString("SFM1A002"));
    QCOMPARE(view->tableView()->model()->rowCount(), 50);
}

// The second file is removed after the list was built, so its row is still there to press.
void tst_DataViewWindows::aFileRemovedWhileListed()
{
    writeRepositoryFile("SFM1A004.csv", csvText("SFM1A004", 30));
    const QString gone = writeRepositoryFile("SFM1A005.csv", csvText("SFM1A005", 30));
    auto viewer = openViewer();
    w_DataView* view = viewer->dataView();
    QFile::remove(gone);
    auto* list = child<QListView>(view, "listView_Instruments");
    pressRow(list, 1);
    auto* pages = child<QStackedWidget>(view, "stackedWidget_AllData");
    // Pressing the vanished file ends on page 0 of the data stack rather than the data page, with
    // Save Plot still disabled.
    QTRY_VERIFY_WITH_TIMEOUT(!view->isBusy() && pages->currentIndex() == 0, longWaitMs);
    QVERIFY(!child<QPushButton>(viewer.get(), "gen_btn_Save_Plot")->isEnabled());
    // The list refresh forgets it.
    click(view, "btn_RefreshInstrumentData");
    QTRY_VERIFY_WITH_TIMEOUT(!view->isBusy() && list->model()->rowCount() == 1, longWaitMs);
}

// The inner block closes the first viewer, and the settings and the second viewer then show the
// unchecked Local filter kept.
void tst_DataViewWindows::locationFiltersPersist()
{
    writeRepositoryFile("SFM1A006.csv", csvText("SFM1A006", 10));
    {
        auto viewer = openViewer();
        w_DataView* view = viewer->dataView();
        QCOMPARE(view->instrumentListModel()->rowCount(), 1);
        // All three filters start checked because init cleared the settings.
        for (const char* name : {"btn_FilterOnline", "btn_FilterLocal", "btn_FilterManual"})
            QVERIFY(child<QPushButton>(view, name)->isChecked());
        click(view, "btn_FilterLocal");
        // The only file is in the repository, so hiding local files leaves no rows.
        QCOMPARE(view->instrumentListModel()->rowCount(), 0);
    }
    QSettings settings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION);
    QCOMPARE(settings.value("dataviewlist/FilterLocal").toBool(), false);
    auto viewer = openViewer();
    QVERIFY(!child<QPushButton>(viewer->dataView(), "btn_FilterLocal")->isChecked());
    QCOMPARE(viewer->dataView()->instrumentListModel()->rowCount(), 0);
}

// Menus differ by where a data set lives: a repository file offers Delete and Save a Copy, a
// manually opened file offers Import to Repository and Remove.
void tst_DataViewWindows::contextMenusByLocation()
{
    writeRepositoryFile("SFM1A007.csv", csvText("SFM1A007", 10));
    const QString manual = folder->path() + "/opened.csv";
    writeFile(manual, csvText("SFM1B001", 10));
    auto viewer = openViewer();
    w_DataView* view = viewer->dataView();
    TevData* local = viewer->importer()->getDataSets().value(0);
    QCOMPARE(menuTexts(view->buildContextMenu(local, false)), QStringList({"Delete", "Save a Copy"}));
    // Emitting the container's signal adds the outside file as the second data set, as a drop or
    // Open would.
    emit viewer->setCsvFileCollection({manual});
    QTRY_VERIFY_WITH_TIMEOUT(view->instrumentListModel()->rowCount() == 2 && !view->isBusy(), longWaitMs);
    TevData* opened = viewer->importer()->getDataSets().value(1);
    QCOMPARE(opened->location(), DV::LocalManual);
    QCOMPARE(menuTexts(view->buildContextMenu(opened, false)), QStringList({"Import to Repository", "Remove"}));
    // With true as the second argument the same repository data set gets a menu with no actions.
    QCOMPARE(menuTexts(view->buildContextMenu(local, true)), QStringList());
    // Remove only drops the entry from the list; the file on disk stays.
    view->runContextAction(opened, "Remove");
    QCOMPARE(view->instrumentListModel()->rowCount(), 1);
    QVERIFY(QFile::exists(manual));
    // No answers the delete confirmation, so the repository file must survive.
    prompt.buttons.enqueue(QMessageBox::No);
    view->runContextAction(local, "Delete");
    QVERIFY(QFile::exists(repository + "SFM1A007.csv"));
}

// The old repository file goes only when a whole copy replaces it; a copy
// that cannot be made is reported and loses nothing.
void tst_DataViewWindows::importToRepositoryReplacesOnlyWithAWholeCopy()
{
    // Import copies into the data folder's repository, so the test works there instead of its
    // temporary folder.
    useTheDataFoldersRepository();
    const QString manual = folder->path() + "/SFM1A008.csv";
    writeFile(manual, csvText("SFM1A008", 20));
    const QByteArray old = csvText("SFM1A008", 3);
    // The repository copy ends in upper case while the opened file ends in lower case, yet the
    // import must still treat them as the same file.
    const QString target = writeRepositoryFile("SFM1A008.CSV", old);
    auto viewer = openViewer();
    w_DataView* view = viewer->dataView();
    TevData* opened = openManually(viewer.get(), manual);
    QVERIFY(opened);
    // Moving the opened file away makes the copy fail part way, after Yes has agreed to replace
    // the old file.
    const QString moved = manual + ".away";
    QVERIFY(QFile::rename(manual, moved));
    prompt.buttons.enqueue(QMessageBox::Yes);
    view->runContextAction(opened, "Import to Repository");
    QCOMPARE(prompt.messages.last().title, QString("Import failed"));
    // The failed import left the old three-row file untouched and the opened data set still
    // listed.
    QCOMPARE(readFile(target), old);
    QVERIFY(viewer->importer()->getDataSets().contains(opened));
    // With the file back, the same steps must now succeed.
    QVERIFY(QFile::rename(moved, manual));
    prompt.buttons.enqueue(QMessageBox::Yes);
    view->runContextAction(opened, "Import to Repository");
    checkImportedInPlace(viewer.get(), target, manual);
    // The viewer is destroyed before the shared repository folder is removed, so later tests and
    // runs start without it.
    viewer.reset();
    QDir(repository).removeRecursively();
}

void tst_DataViewWindows::importToRepositoryFindsTheFileWhateverItsEndingsCase_data()
{
    // One row for each case of the ".csv" ending the repository file may carry.
    QTest::addColumn<QString>("repositoryName");
    QTest::newRow("lower case") << "SFM1A018.csv";
    QTest::newRow("mixed case") << "SFM1A018.Csv";
    QTest::newRow("upper case") << "SFM1A018.CSV";
}

// The repository's file of the opened file's name is the one asked about
// and replaced, whatever the case of its ending: no second file is written
// beside it. Return keeps it.
void tst_DataViewWindows::importToRepositoryFindsTheFileWhateverItsEndingsCase()
{
    // The first import has no button queued, and the checks after it show the old file kept and no
    // second file written beside it; the second import answers Yes and replaces it in place.
    QFETCH(QString, repositoryName);
    useTheDataFoldersRepository();
    const QByteArray old = csvText("SFM1A018", 3);
    const QString target = writeRepositoryFile(repositoryName, old);
    const QString manual = folder->path() + "/SFM1A018.csv";
    writeFile(manual, csvText("SFM1A018", 20));
    auto viewer = openViewer();
    w_DataView* view = viewer->dataView();
    TevData* opened = openManually(viewer.get(), manual);
    QVERIFY(opened);
    view->runContextAction(opened, "Import to Repository");
    QVERIFY(!prompt.messages.isEmpty());
    QCOMPARE(prompt.messages.last().title, QString("Already exists"));
    // Exactly one file, under its original name and case.
    QCOMPARE(QDir(repository).entryList(QDir::Files), QStringList{repositoryName});
    QCOMPARE(readFile(target), old);
    QVERIFY(viewer->importer()->getDataSets().contains(opened));
    prompt.buttons.enqueue(QMessageBox::Yes);
    view->runContextAction(opened, "Import to Repository");
    QCOMPARE(QDir(repository).entryList(QDir::Files), QStringList{repositoryName});
    checkImportedInPlace(viewer.get(), target, manual);
    viewer.reset();
    QDir(repository).removeRecursively();
}

// A file opened while another is shown is shown and marked in the list in
// its place, as if it had been pressed there.
void tst_DataViewWindows::anOpenedFileIsTheOneMarkedInTheList()
{
    // Two repository files and one outside file; the outside file is opened while the second
    // repository row is shown.
    writeRepositoryFile("SFM1A019.csv", csvText("SFM1A019", 10));
    writeRepositoryFile("SFM1A020.csv", csvText("SFM1A020", 10));
    const QString manual = folder->path() + "/SFM1B019.csv";
    writeFile(manual, csvText("SFM1B019", 10));
    auto viewer = openViewer();
    w_DataView* view = viewer->dataView();
    auto* list = child<QListView>(view, "listView_Instruments");
    showRow(view, 1);
    TevData* shown = openManually(viewer.get(), manual);
    QVERIFY(shown);
    QCOMPARE(shown->getSerialNumber(), QString("SFM1B019"));
    // The opened file is added as row 2, after the two repository rows.
    const QModelIndex opened = list->model()->index(2, 0);
    QVERIFY(rowText(list, 2).contains("SFM1B019"));
    // Both the selection and the current index must move to the opened row, as a press there
    // would.
    QCOMPARE(list->selectionModel()->selectedIndexes(), QModelIndexList{opened});
    QCOMPARE(list->currentIndex(), opened);
    const QColor marked(10, 120, 10, 200);
    // Only row 2 carries the marking background colour.
    for (int row = 0; row < list->model()->rowCount(); ++row)
        QCOMPARE(list->model()->index(row, 0).data(Qt::BackgroundRole).value<QBrush>().color() == marked, row == 2);
}

// Save a Copy overwrites an existing file with the data set's file bytes and reports success; a
// target in a folder that does not exist reports failure.
void tst_DataViewWindows::saveACopy()
{
    writeRepositoryFile("SFM1A009.csv", csvText("SFM1A009", 10));
    auto viewer = openViewer();
    w_DataView* view = viewer->dataView();
    const QString target = folder->path() + "/copy.csv";
    // Writing "old" first makes the comparison prove the copy replaced an existing file.
    writeFile(target, "old");
    prompt.fileNames.enqueue(target);
    view->runContextAction(viewer->importer()->getDataSets().value(0), "Save a Copy");
    QCOMPARE(readFile(target), csvText("SFM1A009", 10));
    QCOMPARE(prompt.messages.last().title, QString("Save successful"));
    prompt.fileNames.enqueue(folder->path() + "/no/such/folder/copy.csv");
    view->runContextAction(viewer->importer()->getDataSets().value(0), "Save a Copy");
    QCOMPARE(prompt.messages.last().title, QString("Save failed"));
}

// A drop counts as CSV only when every URL is an existing file ending ".csv" with no other dot in
// its name, as the four checks show; the drop handler instead passes on just the acceptable files.
void tst_DataViewWindows::dropsTakeOnlyCsvFiles()
{
    const QString csv = folder->path() + "/a.csv";
    const QString dotted = folder->path() + "/data.2019.csv";
    const QString text = folder->path() + "/notes.txt";
    for (const QString& path : {csv, dotted, text})
        writeFile(path, "x");
    // Builds mime data with one local-file URL per path; the unique_ptr keeps it alive while the
    // drop event points at it.
    const auto mime = [](const QStringList& paths) {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(QUrl::fromLocalFile(path));
        data->setUrls(urls);
        return std::unique_ptr<QMimeData>(data);
    };
    QVERIFY(w_DataViewContainer::isCsvDrop(mime({csv}).get()));
    QVERIFY(!w_DataViewContainer::isCsvDrop(mime({dotted}).get()));
    QVERIFY(!w_DataViewContainer::isCsvDrop(mime({csv, text}).get()));
    QVERIFY(!w_DataViewContainer::isCsvDrop(mime({folder->path() + "/missing.csv"}).get()));
    DropTarget viewer(repository);
    QSignalSpy files(&viewer, &w_DataViewContainer::setCsvFileCollection);
    auto data = mime({csv, text, dotted});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    viewer.dropEvent(&drop);
    // From the CSV file, the text file and the dotted name together, only the plain CSV file is
    // passed on.
    QCOMPARE(files.value(0).value(0).toStringList(), QStringList({csv}));
    QMimeData empty;
    QDropEvent nothing(QPointF(10, 10), Qt::CopyAction, &empty, Qt::LeftButton, Qt::NoModifier);
    viewer.dropEvent(&nothing);
    // A drop with no URLs is refused with this message.
    QCOMPARE(prompt.lastMessageText(), QString("Nothing to accept"));
}

// A stored last widget of water-use mode makes a container asked for the general type open as the
// water-use type, without the general data view.
void tst_DataViewWindows::waterUseModeShowsTheWaterUseView()
{
    QSettings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION).setValue("dataViewLocal/lastWidget", "klvWaterUsageMode");
    {
        w_DataViewContainer viewer(DV::wt_General, repository, nullptr);
        QCOMPARE(viewer.widgetType(), int(DV::wt_KlvWaterUsage));
        QVERIFY(viewer.dataView() == nullptr);
        QVERIFY(viewer.waterUseView() != nullptr);
        QVERIFY(!viewer.findChild<QLabel*>("lbl_WaterUseUnavailable"));
        // Action 1 of the view menu is the water-use view and action 0 the general one; triggering
        // 0 swaps the views and unchecks 1.
        QMenu* menu = child<QToolButton>(&viewer, "gen_btn_SelectView")->menu();
        QVERIFY(menu->actions().at(1)->isChecked());
        menu->actions().at(0)->trigger();
        QVERIFY(viewer.dataView() != nullptr);
        QVERIFY(viewer.waterUseView() == nullptr);
        QVERIFY(!menu->actions().at(1)->isChecked());
    }
    // Destroying the container stores the mode shown last.
    QCOMPARE(QSettings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION).value("dataViewLocal/lastWidget").toString(),
             QString("generalMode"));
}

// The viewer closes while a large file is read: the import ends with it,
// within a bound, and the data set goes with the viewer.
void tst_DataViewWindows::closingDuringAnImport()
{
    // 60000 rows keep the import running when the viewer is closed.
    writeRepositoryFile("SFM1A011.csv", csvText("SFM1A011", 60000));
    auto viewer = openViewer();
    w_DataView* view = viewer->dataView();
    QSignalSpy importing(view, &w_DataView::importingFile);
    pressRow(child<QListView>(view, "listView_Instruments"), 0);
    // The first importingFile signal after the press must carry true, so the import has begun.
    QCOMPARE(importing.value(0).value(0).toBool(), true);
    const QPointer<TevData> data = view->currentDataSet();
    QVERIFY(data);
    // Threads owned by the data set are collected as guarded pointers before the close so their
    // deletion can be checked afterwards.
    QList<QPointer<QThread>> workers;
    for (QThread* thread : data->findChildren<QThread*>())
        workers.append(thread);
    QVERIFY(std::any_of(workers.cbegin(), workers.cend(), [](const QPointer<QThread>& t) { return t->isRunning(); }));
    const QPointer<w_DataView> shown = view;

    QElapsedTimer clock;
    clock.start();
    viewer.reset();
    // The whole close must finish within longWaitMs; the message shows the time taken.
    QVERIFY2(clock.elapsed() < longWaitMs, qPrintable(QString::number(clock.elapsed())));
    // A thread is only destroyed once it has ended.
    for (const QPointer<QThread>& thread : workers)
        QVERIFY(thread.isNull());
    QVERIFY(data.isNull());
    QVERIFY(shown.isNull());
    // No top-level window may be left visible after the viewer goes.
    for (const QWidget* window : QApplication::topLevelWidgets())
        QVERIFY2(!window->isVisible(), qPrintable(window->objectName()));
}

// The settings store is away for a moment (for a write of its own, which
// changes no stored view) just as the lists finish loading: the viewer waits
// for it and is ready as soon as it is back.
void tst_DataViewWindows::listsLoadedWhileTheStoreIsAwayShowOnceItIsBack()
{
    writeRepositoryFile("SFM1A012.csv", csvText("SFM1A012", 30));
    // The container is built here rather than through openViewer so the connection below exists
    // before the lists load.
    w_DataViewContainer viewer(DV::wt_General, repository, nullptr);
    TevSettingsManager* store = viewer.settingsStore();
    // Ensures the store is reported away once only, on the first time importing starts.
    bool storeAway = false;
    // The lists' end is reported through the event loop, so it comes after.
    connect(viewer.importer(), &TevImport::importingChanged, this, [&](bool importing) {
        if (importing && !storeAway) {
            storeAway = true;
            emit store->dataAvailableChanged(false);
        }
    });
    viewer.resize(1100, 700);
    viewer.show();
    // Waits until the store has been reported away and the import has finished, so the lists ended
    // while the store was away.
    QTRY_VERIFY_WITH_TIMEOUT(storeAway && !viewer.importer()->isImporting(), longWaitMs);
    emit store->dataAvailableChanged(true);
    // Checked at once, without waiting, so the view must be ready on the store's return alone.
    QVERIFY(!viewer.dataView()->isBusy());
    QCOMPARE(child<QListView>(viewer.dataView(), "listView_Instruments")->model()->rowCount(), 1);
}

// A connected-device container shows one card file: its download button appears only after a
// device is set, its view selector stays hidden, the left frame is hidden, and re-importing
// rereads the grown file.
void tst_DataViewWindows::connectedDeviceShowsItsFile()
{
    // The card file is named with an upper-case ending.
    const QString card = writeRepositoryFile("KLV00042.CSV", csvText("KLV00042", 25));
    w_DataViewContainer viewer(DV::wt_ConnectedDevice, repository, nullptr);
    viewer.resize(1000, 600);
    viewer.show();
    QVERIFY(child<QPushButton>(&viewer, "conn_btn_Download")->isHidden());
    QVERIFY(child<QToolButton>(&viewer, "gen_btn_SelectView")->isHidden());
    viewer.handle_setConnectedDevice(card);
    QVERIFY(!child<QPushButton>(&viewer, "conn_btn_Download")->isHidden());
    w_DataView* view = viewer.dataView();
    QTRY_VERIFY_WITH_TIMEOUT(!view->isBusy() && view->tableView()->model() && view->plotView()->rebuildCount() > 0
                                 && view->tableView()->model()->rowCount() == 25,
                             longWaitMs);
    QVERIFY(child<QFrame>(view, "frame_Left")->isHidden());
    // A new download of the same file reads it again.
    QFile file(card);
    QVERIFY(file.open(QIODevice::Append));
    file.write(csvText("KLV00042", 5, 25));
    file.close();
    // Five appended rows take the table from 25 to 30 once the device's file is imported again.
    viewer.handle_reImportConnectedDevice(true);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isBusy() && view->tableView()->model()
                                 && view->tableView()->model()->rowCount() == 30,
                             longWaitMs);
}

// Closed at 1366 x 768, the viewer reopens on a smaller screen (here the
// test platform's) with its frame on the screen and its period controls
// within reach, as far as the least size of its controls allows.
void tst_DataViewWindows::reopenedAfterClosingLargerItFitsTheScreen()
{
    writeRepositoryFile("SFM1A020.csv", csvText("SFM1A020", 30));
    {
        // The first window is closed inside the block, so it is gone before the second one opens
        // on the same repository.
        auto closed = openMainWindow(repository, QSize(1366, 768));
        QVERIFY(closed->close());
    }
    DataViewLocal window(nullptr, repository);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(waitUntilIdle(window.container()));
    const QRect room = window.screen()->availableGeometry();
    // The least size is the larger of the size hint and the set minimum, on each side.
    const QSize least = window.minimumSizeHint().expandedTo(window.minimumSize());
    // The window may exceed the screen only where its least size does; the height allows 40 more
    // for the frame around the least size.
    QVERIFY2(window.width() <= qMax(room.width(), least.width()), QByteArray::number(window.width()));
    QVERIFY2(window.frameGeometry().height() <= qMax(room.height(), least.height() + 40),
             QByteArray::number(window.frameGeometry().height()));
    QVERIFY(window.frameGeometry().left() >= room.left() && window.frameGeometry().top() >= room.top());
    auto* next = child<QPushButton>(window.container(), "btn_DateRangeForward");
    const QRect nextOnScreen(next->mapToGlobal(QPoint(0, 0)), next->size());
    // The forward period button must be wholly on screen, but only when the least width fits the
    // screen.
    if (least.width() <= room.width())
        QVERIFY(room.contains(nextOnScreen));
}

// The data view's enumerations are registered for queued signals once a
// container exists, with the values of the view's pages.
void tst_DataViewWindows::theViewersEnumerationsTravelQueued()
{
    auto viewer = openViewer();
    // Each enumeration name must be registered once a container exists.
    for (const char* name : {"DV::DataDisplayFrameState", "DV::DataLocation", "DV::stw_Main", "DV::stw_Data",
                             "DV::stw_Left"})
        QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);
    w_DataView* view = viewer->dataView();
    // Gives the index of a named page within a named stacked widget, so each enumeration value can
    // be compared with the page it stands for.
    const auto pageIndex = [view](const char* stack, const char* page) {
        return child<QStackedWidget>(view, stack)->indexOf(child<QWidget>(view, page));
    };
    QCOMPARE(pageIndex("stackedWidget_MainOrPleaseWait", "page_Wait"), int(DV::stw_Main_Wait));
    QCOMPARE(pageIndex("stackedWidget_MainOrPleaseWait", "page_Main"), int(DV::stw_Main_Main));
    QCOMPARE(pageIndex("stackedWidget_AllData", "page_NoDataMessage"), int(DV::stw_Data_NoDataMessage));
    QCOMPARE(pageIndex("stackedWidget_AllData", "page_Data"), int(DV::stw_Data_Data));
    QCOMPARE(pageIndex("stackedWidget_AllData", "page_SelectDevice"), int(DV::stw_Data_SelectDevice));
    QCOMPARE(pageIndex("stackedWidget_LeftFrame", "page_Meta"), int(DV::stw_Left_Meta));
    QCOMPARE(pageIndex("stackedWidget_LeftFrame", "page_ViewDevices"), int(DV::stw_Left_ViewDevices));
    // The names are those the string-based connections look up.
    QCOMPARE(QMetaType::type("DV::stw_Data"), qMetaTypeId<DV::stw_Data>());
    QCOMPARE(QMetaType::type("DV::DataDisplayFrameState"), qMetaTypeId<DV::DataDisplayFrameState>());
    // The arrangement of the table and plots follows the view's switches.
    view->setDisplayPlotState(true, true);
    QCOMPARE(view->displayFrameState(), DV::dfs_PlotsMaximised);
    view->setDisplayPlotState(true, false);
    QCOMPARE(view->displayFrameState(), DV::dfs_TableAndPlots);
    view->setDisplayPlotState(false);
    QCOMPARE(view->displayFrameState(), DV::dfs_TableOnly);
}

// A file's header names the instrument and comments on it as its writer
// chose; the title, the list entry and their tool tips show those texts as
// written, and drawing them loads nothing that an <img> in them names.
void tst_DataViewWindows::aFilesNamesAndCommentShowAsWritten()
{
    // The instrument name, comment and file name each carry markup that must be shown as plain
    // characters.
    const QString name = R"(<img src="/dev/zero">)";
    const QString comment = "<b>x</b>";
    const QString fileName = "<img src=zero>.csv";
    const QByteArray header = "Instrument Name:," + name.toLatin1() + "\r\nSerial Number:,SFM1A009\r\nComment:,"
                              + comment.toLatin1() + "\r\nDate,Time,Ch1,Ch2,Ch3\r\n";
    // The file carries its own four-line header, so the generated rows are asked for without a
    // serial.
    writeRepositoryFile(fileName, header + csvText(QString(), 20, 1));
    auto viewer = openViewer();
    w_DataView* view = viewer->dataView();
    showRow(view, 0);
    TevData* data = view->currentDataSet();
    QCOMPARE(data->getInstrumentName(), name);
    QCOMPARE(data->getComment(), comment);

    auto* title = child<QLabel>(view, "lbl_Data_Title");
    QCOMPARE(title->text(), data->getTitle());
    QVERIFY(title->text().contains(name) && title->text().contains(comment));
    QVERIFY(drawsTextAsIs(title));
    const QModelIndex entry = child<QListView>(view, "listView_Instruments")->model()->index(0, 0);
    // The list entry is serial, name and comment, one to a line.
    QCOMPARE(entry.data().toString(), data->getSerialNumber() + "\n" + name + "\n" + comment);

    // Each pair holds a raw tool tip and the text it must show: the whole title, and "Repository:
    // " with the file name.
    const QList<QPair<QString, QString>> tips = {{title->toolTip(), data->getTitle()},
                                                 {entry.data(Qt::ToolTipRole).toString(), "Repository: " + fileName}};
    for (const auto& tip : tips) {
        const ShownToolTip shown = shownToolTip(tip.first);
        QCOMPARE(shown.text, tip.second);
        QCOMPARE(shown.resources, QStringList());
        // The raw tool tip itself must hold no image tag.
        QVERIFY2(!tip.first.contains("<img"), qPrintable(tip.first));
    }
}

void tst_DataViewWindows::aLongTitleIsCutWithAnEllipsis_data()
{
    // Two window sizes at which the long title must be cut.
    QTest::addColumn<QSize>("size");
    QTest::newRow("1366x768") << QSize(1366, 768);
    QTest::newRow("1024x600") << QSize(1024, 600);
}

// With the lists shown, the data set's title shows as much of itself as the
// title bar holds, cut at its end with an ellipsis; its tool tip shows it
// whole.
void tst_DataViewWindows::aLongTitleIsCutWithAnEllipsis()
{
    // A long instrument name and comment make a title wider than the title bar at either size.
    QFETCH(QSize, size);
    const QByteArray header = "Instrument Name:,Orchard north block row 14 tree 7 beside the irrigation line\r\n"
                              "Serial Number:,SFM1A010\r\nComment:,Drought trial 2026 second season, probe at 1.3 m\r\n"
                              "Date,Time,Ch1,Ch2,Ch3\r\n";
    writeRepositoryFile("SFM1A010.csv", header + csvText(QString(), 20, 1));
    auto window = openMainWindow(repository, size);
    w_DataView* view = window->container()->dataView();
    QVERIFY(!child<QFrame>(view, "frame_Left")->isHidden());
    showRow(view, 0);
    const QString whole = view->currentDataSet()->getTitle();
    auto* title = child<QLabel>(view, "lbl_Data_Title");
    const QFontMetrics metrics(title->font());
    // Retried until the label's text equals the whole title cut at the right to its contents width
    // with this font.
    QTRY_COMPARE(title->text(), metrics.elidedText(whole, Qt::ElideRight, title->contentsRect().width()));
    // The cut text must end in the ellipsis character, U+2026.
    QVERIFY2(title->text().endsWith(QChar(0x2026)), qPrintable(title->text()));
    QVERIFY(metrics.horizontalAdvance(title->text()) <= title->contentsRect().width());
    QCOMPARE(shownToolTip(title->toolTip()).text, whole);
}

void tst_DataViewWindows::importStagesShowAsWritten_data()
{
    // Columns: which import's label to check, that label's object name, and the stage text to
    // show.
    QTest::addColumn<int>("import");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("stage");

    // Import 0 reports in label_ImportProgressText and import 1 in label_ImportProgressText_2.
    QTest::newRow("an image in a cloud name") << 0 << "label_ImportProgressText"
                                              << R"(Importing SFM1A009 (<img src="/dev/zero">))";
    QTest::newRow("bold in the cache's name") << 0 << "label_ImportProgressText" << "Reading cache for <b>x</b>";
    QTest::newRow("a second import's underline") << 1 << "label_ImportProgressText_2" << "Merging data for <u>a</u>";
}

// The stages of an import name the data sets they read, from files and the
// cloud account.
void tst_DataViewWindows::importStagesShowAsWritten()
{
    QFETCH(int, import);
    QFETCH(QString, label);
    QFETCH(QString, stage);
    auto viewer = openViewer();
    w_DataView* view = viewer->dataView();
    // Calls the stage slot by name with the stage text, 0 and 10, and the import's index.
    QVERIFY(QMetaObject::invokeMethod(view, "handle_stage", Q_ARG(QString, stage), Q_ARG(int, 0), Q_ARG(int, 10),
                                      Q_ARG(int, import)));
    auto* shown = child<QLabel>(view, qPrintable(label));
    QCOMPARE(shown->text(), stage);
    QVERIFY(drawsTextAsIs(shown));
}

// Creates the application and runs every test slot; the moc include is needed because the Q_OBJECT
// class is declared in this file.
QTEST_MAIN(tst_DataViewWindows)
#include "tst_dataviewwindows.moc"
