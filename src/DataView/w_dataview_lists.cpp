// The lists of data sets: their filters, presses and context menus, and
// loading the data sets into them with their view settings.
#include "w_dataview.h"

#include "DataView/TevData/tevcombined.h"
#include "DataView/TevData/tevdata.h"
#include "DataView/TevData/tevmodel.h"
#include "DataView/TevSettings/tevcombinedviewsettings.h"
#include "DataView/TevSettings/tevsettingsmanager.h"
#include "DataView/TevSettings/tevsingleviewsettings.h"
#include "DataView/Widgets/w_tableview.h"
#include "DataView/Widgets/listfilterbutton.h"
#include "DataView/tevimport.h"
#include "Helper/filewriting.h"
#include "Helper/globals.h"
#include "Helper/prompt.h"
#include "Helper/utility.h"
#include "ui_w_dataview.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

namespace {

// Each label is also the key of its action: runContextAction compares the chosen action's text
// with these same strings, so a changed label changes both the menu and what it runs. "Delete"
// serves both tabs, and the location of the data set tells which delete is meant.
const QString deleteText = QStringLiteral("Delete");
const QString saveCopyText = QStringLiteral("Save a Copy");
const QString importText = QStringLiteral("Import to Repository");
const QString removeText = QStringLiteral("Remove");
const QString clearCacheText = QStringLiteral("Clear cache");
const QString clearAllCachesText = QStringLiteral("Clear all caches");
const QString editText = QStringLiteral("Edit");
const QString duplicateText = QStringLiteral("Duplicate");

// False when the data set has no view settings, so a data set without them never counts as an
// online view.
bool hasServerId(TevData* data)
{
    return data->viewSettings() && data->viewSettings()->identity().hasServerId();
}

// Judged only by the end of the location text: an online data set whose text lacks ", online" is
// treated as a cached one.
bool isLive(TevData* data)
{
    return data->getLocationText().endsWith(QLatin1String(", online"));
}

// No is the default button, so Return answers No; each caller acts only on Yes.
QMessageBox::StandardButton ask(QWidget* parent, const QString& title, const QString& text)
{
    return Prompt::current()->message(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                                      QMessageBox::No);
}

// The repository's file of that name. Its files end in ".csv" in whatever
// case they were written with, and the repository lists them all: a file
// whose ending differs only in case is the one to replace, not a second one
// to write beside it. A new file ends in ".CSV".
QString repositoryFileOf(const QString& folder, const QString& name)
{
    const QString ending = QStringLiteral(".CSV");
    const QDir repository(folder);
    // The exact name is tried first; the folder is scanned only when it is missing.
    if (!repository.exists(name + ending)) {
        for (const QString& file : repository.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
            // The size test lets only the ending differ, and startsWith is case-sensitive, so the
            // name must match exactly. For the name "A1", the file "A1.csv" matches (6 = 2 + 4),
            // but "a1.csv" and "A12.csv" do not. Entries come sorted by name, and the first match
            // is returned.
            if (file.size() == name.size() + ending.size() && file.startsWith(name)
                && file.endsWith(ending, Qt::CaseInsensitive))
                return repository.filePath(file);
        }
    }
    // When no file matched, the path ends in ".CSV", whether or not that file exists.
    return repository.filePath(name + ending);
}

// Clearing deletes the stored data: Cancel, Escape and Return keep it.
bool warnOk(QWidget* parent, const QString& text)
{
    // True only for Ok.
    return Prompt::current()->message(parent, QMessageBox::Warning, QStringLiteral("Clear cache"), text,
                                      QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel)
        == QMessageBox::Ok;
}
} // namespace

// ---------------------------------------------------------------------------
// Filters

void w_DataView::restoreFilterButtons()
{
    // Each button is paired with the settings key that toggleFilter writes for it, so a state
    // stored by one is read back by the other.
    const QList<QPair<QPushButton*, const char*>> buttons{
        {ui->btn_FilterOnline, "FilterOnline"},         {ui->btn_FilterLocal, "FilterLocal"},
        {ui->btn_FilterManual, "FilterManual"},         {ui->btn_FilterOnlineView, "FilterOnlineView"},
        {ui->btn_FilterLocalView, "FilterLocalView"},   {ui->btn_FilterNoDataView, "FilterNoDataView"}};
    for (const auto& button : buttons) {
        // setChecked emits toggled only when the state changes. An unchecked button so runs its
        // slot below, which applies the filter to its model and repaints the button. A button
        // already checked gets no slot call.
        if (readListFilter(button.second, true))
            button.first->setChecked(true);
    }
}

void w_DataView::toggleFilter(QPushButton* button, cTevInstrumentListModel* model, int code, const QColor& colour,
                              const char* key, bool checked)
{
    // The model is filtered first, then the button is painted, then the state is stored for
    // restoreFilterButtons.
    model->setLocationFilter(code, checked);
    paintFilterButton(button, colour, checked);
    writeListFilter(key, checked);
}

void w_DataView::on_btn_FilterOnline_toggled(bool checked)
{
    // The online, local and manual buttons filter the instruments list. The three view buttons
    // below pass the same kind of codes to the views list, under keys of their own.
    toggleFilter(ui->btn_FilterOnline, instrumentModel, 1, DATA_COLOUR_ONLINE, "FilterOnline", checked);
}

void w_DataView::on_btn_FilterLocal_toggled(bool checked)
{
    toggleFilter(ui->btn_FilterLocal, instrumentModel, 0, DATA_COLOUR_LOCAL, "FilterLocal", checked);
}

void w_DataView::on_btn_FilterManual_toggled(bool checked)
{
    toggleFilter(ui->btn_FilterManual, instrumentModel, 2, DATA_COLOUR_MANUAL, "FilterManual", checked);
}

void w_DataView::on_btn_FilterOnlineView_toggled(bool checked)
{
    toggleFilter(ui->btn_FilterOnlineView, viewsModel, 1, DATA_COLOUR_ONLINE, "FilterOnlineView", checked);
}

void w_DataView::on_btn_FilterLocalView_toggled(bool checked)
{
    toggleFilter(ui->btn_FilterLocalView, viewsModel, 0, DATA_COLOUR_LOCAL, "FilterLocalView", checked);
}

void w_DataView::on_btn_FilterNoDataView_toggled(bool checked)
{
    toggleFilter(ui->btn_FilterNoDataView, viewsModel, 3, DATA_COLOUR_NO_DATA, "FilterNoDataView", checked);
}

// ---------------------------------------------------------------------------
// Presses

void w_DataView::handle_deviceSelectionChanged(QModelIndex index)
{
    bool ok = false;
    // UserRole holds the data set's position in the importer's list. value() gives null for a
    // position out of range, so a stale row does nothing.
    const int global = index.data(Qt::UserRole).toInt(&ok);
    if (!ok)
        return;
    TevData* data = importer->getDataSets().value(global);
    if (!data)
        return;
    const bool viewsTab = ui->tabWidget_Repository->currentWidget() == ui->tab_Combined;
    const Qt::MouseButtons buttons = QApplication::mouseButtons();
    // A right press opens the menu and leaves the selection and the shown data set as they were.
    if (buttons == Qt::RightButton) {
        showContextMenu(data, viewsTab);
        return;
    }
    // A press with any other buttons, or with both at once, is ignored.
    if (buttons != Qt::LeftButton)
        return;
    if (!viewsTab) {
        markInstrumentRow(index);
    } else {
        // A row the views model marks unavailable is deselected and nothing is shown.
        if (!viewsModel->isRowAvailable(index.row())) {
            ui->listView_SavedCombinations->clearFocus();
            ui->listView_SavedCombinations->clearSelection();
            return;
        }
        // Only a combined view is marked on the views tab. Any other data set there is still shown
        // below, without marking.
        if (data->location() == DV::CombinedView) {
            instrumentModel->clearSelection();
            viewsModel->setActive(index, true);
            ui->listView_Instruments->clearSelection();
            ui->listView_SavedCombinations->clearFocus();
        }
    }
    setDataSet(data, false);
}

void w_DataView::handle_deviceSelectionChanged(QItemSelection selection)
{
    // Only the first selected index is used.
    const QModelIndexList indexes = selection.indexes();
    if (indexes.isEmpty())
        return;
    const QModelIndex index = indexes.first();
    bool ok = false;
    const int global = index.data(Qt::UserRole).toInt(&ok);
    if (!ok)
        return;
    // Both models lose their marks before the data set is looked up, so a missing data set leaves
    // nothing marked.
    instrumentModel->clearSelection();
    viewsModel->clearSelection();
    TevData* data = importer->getDataSets().value(global);
    if (!data)
        return;
    if (ui->tabWidget_Repository->currentWidget() == ui->tab_Instruments) {
        markInstrumentRow(index);
    } else if (data->location() == DV::CombinedView) {
        viewsModel->setActive(index, true);
        ui->listView_Instruments->clearSelection();
        ui->listView_SavedCombinations->clearFocus();
    } else {
        // Unlike a press, a selection on the views tab of a data set that is not a combined view
        // shows nothing.
        return;
    }
    setDataSet(data, false);
}

// The row of the instruments list is the one marked, in neither list another.
void w_DataView::markInstrumentRow(const QModelIndex& index)
{
    viewsModel->clearSelection();
    instrumentModel->setActive(index, true);
    ui->listView_SavedCombinations->clearSelection();
    ui->listView_Instruments->clearFocus();
}

// A file just opened is shown: the lists mark it as if it had been pressed,
// or nothing when the filters keep it out of the list.
void w_DataView::markOpenedFile(TevData* data)
{
    // Rows are matched by pointer. The current index is set first, so keyboard moves start from
    // the opened file.
    for (int row = 0; row < instrumentModel->rowCount(); ++row) {
        if (instrumentModel->getData(row) == data) {
            const QModelIndex index = instrumentModel->index(row);
            ui->listView_Instruments->setCurrentIndex(index);
            markInstrumentRow(index);
            return;
        }
    }
    // When no row holds it, both lists are cleared so no earlier row stays marked.
    instrumentModel->clearSelection();
    viewsModel->clearSelection();
    ui->listView_Instruments->clearSelection();
    ui->listView_SavedCombinations->clearSelection();
}

// ---------------------------------------------------------------------------
// Context menus

QMenu* w_DataView::buildContextMenu(TevData* data, bool viewsTab)
{
    // The menu is parented to this widget; showContextMenu schedules it for deletion after use. A
    // location with no entries gets an empty menu.
    auto* menu = new QMenu(this);
    const auto add = [menu](const QString& text, bool enabled) { menu->addAction(text)->setEnabled(enabled); };
    if (!viewsTab) {
        switch (data->location()) {
        case DV::LocalRepository: add(deleteText, true); add(saveCopyText, true); break;
        case DV::LocalManual: add(importText, true); add(removeText, true); break;
        case DV::OnlineSql:
            add(clearCacheText, true);
            if (!isLive(data))
                add(clearAllCachesText, true);
            break;
        default: break;
        }
        return menu;
    }
    // On the views tab, only combined views get entries.
    if (data->location() != DV::CombinedView)
        return menu;
    const int level = importer->getAdminLevel();
    // Local means view settings without a server id. With no view settings at all it is false.
    const bool local = data->viewSettings() && !hasServerId(data);
    // The cast relies on the CombinedView check above.
    const bool available = static_cast<TevCombined*>(data)->isDataAvailable();
    // Example: at admin level 2, a view with a server id gets Edit and Delete disabled, and
    // Duplicate enabled only when its data is available. At level 3, Edit and Delete are always
    // enabled.
    add(editText, level == 3 || local);
    add(deleteText, level != 2 || local);
    add(duplicateText, available && (level != 2 || data->viewSettings()));
    return menu;
}

void w_DataView::showContextMenu(TevData* data, bool viewsTab)
{
    QMenu* menu = buildContextMenu(data, viewsTab);
    // exec runs its own event loop, in which the data set can be deleted. The QPointer then
    // becomes null, and the action is skipped.
    QPointer<TevData> guarded(data);
    QAction* chosen = menu->exec(QCursor::pos());
    // The text is read before the menu is released. A dismissed menu gives an empty text, which
    // runs nothing.
    const QString action = chosen ? chosen->text() : QString();
    menu->deleteLater();
    if (guarded && !action.isEmpty())
        runContextAction(data, action);
}

void w_DataView::runContextAction(TevData* data, const QString& action)
{
    // The same Delete label means removing from the repository for an instrument and removing from
    // the views for a combined view.
    const bool view = data->location() == DV::CombinedView;
    if (action == deleteText && !view) {
        if (ask(this, QStringLiteral("Delete instrument"),
                QStringLiteral("Would you like to delete \"%1\" from your repository?").arg(data->getSerialAndName()))
            == QMessageBox::Yes)
            deleteDataSet(data, instrumentModel);
    } else if (action == deleteText) {
        const QString name = data->getInstrumentName();
        QString text = QStringLiteral("Would you like to delete \"%1\" from your views?").arg(name);
        // With a server id, the text depends on the admin level: at level 3 it warns of removal
        // from the cloud; at any other level, of removal from this machine only.
        if (hasServerId(data) && importer->getAdminLevel() == 3)
            text = QStringLiteral("\"%1\" is an online view, and deleting it will remove it from the cloud. Other users "
                                  "on this account will no longer be able to access this view.\n\nWould you like to "
                                  "delete \"%2\"?")
                       .arg(name, name);
        else if (hasServerId(data))
            text = QStringLiteral("\"%1\" is an online view, but because you are not logged in it will be removed from "
                                  "your local machine only. The next time you log in, it will reappear in your "
                                  "list.\n\nWould you like to delete \"%2\"?")
                       .arg(name, name);
        if (ask(this, QStringLiteral("Delete view"), text) == QMessageBox::Yes)
            deleteDataSet(data, viewsModel);
    } else if (action == saveCopyText) {
        saveCopyOfFile(data->getFilename(), data->name());
    } else if (action == importText) {
        importToRepository(data);
    } else if (action == removeText) {
        removeManualFile(data);
    } else if (action == clearCacheText) {
        clearCache(data);
    } else if (action == clearAllCachesText) {
        clearAllCaches();
    } else if (action == editText || action == duplicateText) {
        // Edit and Duplicate take the view's row in the views model. When the data set is not
        // listed there, nothing happens.
        for (int row = 0; row < viewsModel->rowCount(); ++row) {
            if (viewsModel->getData(row) != data)
                continue;
            if (action == editText)
                editCombinedView(viewsModel->index(row));
            else
                duplicateCombinedView(viewsModel->index(row));
            break;
        }
    }
}

void w_DataView::deleteDataSet(TevData* data, cTevInstrumentListModel* model)
{
    // A shown data set is first taken off the view and out of the table, before its files are
    // deleted.
    if (data == currentData) {
        setDataSet(nullptr, false);
        table->setModel(nullptr);
    }
    // The stored files go first; the list row, the importer entry and the reload follow.
    data->deleteStoredFiles();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->getData(row) == data) {
            model->removeAt(model->index(row));
            break;
        }
    }
    // Each list is rebuilt from what the importer still holds.
    importer->removeAt(importer->indexOf(data));
    reloadAllDataSets();
}

// The file is copied whole before it replaces one of the same name in the
// repository; a failed copy is reported and leaves both files as they were.
void w_DataView::importToRepository(TevData* data)
{
    const QString target = repositoryFileOf(gRepositoryFolder, data->name());
    // An existing file is replaced only on Yes; No is the default.
    if (QFileInfo::exists(target)
        && Prompt::current()->message(
               this, QMessageBox::Question, QStringLiteral("Already exists"),
               QStringLiteral("%1 is already in the repository, overwrite?").arg(data->getSerialAndName()),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes)
        return;
    QString error;
    // Only after a whole copy is the manual entry dropped. The refresh then lists the repository's
    // copy in its place.
    if (!copyFileAtomically(data->getFilename(), target, &error)) {
        Prompt::current()->message(this, QMessageBox::Warning, QStringLiteral("Import failed"),
                                   QStringLiteral("Could not copy %1 to the repository: %2").arg(data->name(), error),
                                   QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    removeManualFile(data);
    on_btn_RefreshInstrumentData_clicked();
}

void w_DataView::closeIfShown(TevData* data)
{
    if (data == currentData)
        setDataSet(nullptr, false);
}

void w_DataView::removeManualFile(TevData* data)
{
    // The file is taken off the view before its data set leaves the lists and the importer.
    closeIfShown(data);
    for (int row = 0; row < instrumentModel->rowCount(); ++row) {
        if (instrumentModel->getData(row) == data) {
            instrumentModel->removeAt(instrumentModel->index(row));
            break;
        }
    }
    importer->removeAt(importer->indexOf(data));
    // The lists are rebuilt from what the importer holds, without importing again.
    // refillDataSetLists leaves the widget busy, so this call ends it.
    refillDataSetLists();
    setBusy(false);
}

// The data set stays shown until the user has said yes: Cancel leaves the
// view as it was.
void w_DataView::clearCache(TevData* data)
{
    // A live data set loses only its cache, and every list is reloaded. A cached one also loses
    // its files, and the lists are rebuilt from what remains.
    if (isLive(data)) {
        if (!warnOk(this, QStringLiteral("Are you sure you want to clear the cache?\r\nYou will have to import all the "
                                         "data again by clicking on the instrument after the refresh.")))
            return;
        closeIfShown(data);
        importer->removeAndClearCache(importer->indexOf(data));
        reloadAllDataSets();
        return;
    }
    if (!warnOk(this, QStringLiteral("Are you sure you want to clear the cache?\r\nThe instrument data will not be "
                                     "available until the next time you log in and select the instrument.")))
        return;
    closeIfShown(data);
    // The instruments list is emptied before its data set is removed from the importer, and is
    // then rebuilt by refillDataSetLists.
    instrumentModel->clear();
    importer->removeAndDeleteFiles(importer->indexOf(data));
    refillDataSetLists();
    setBusy(false);
}

void w_DataView::clearAllCaches()
{
    if (!warnOk(this, QStringLiteral("Are you sure you want to clear all of the caches?\r\nThe data will not be "
                                     "available until the next time you log in and select the instruments.")))
        return;
    // Only an online data set is taken off the view; any other stays shown.
    if (currentData && currentData->location() == DV::OnlineSql)
        setDataSet(nullptr, false);
    instrumentModel->clear();
    const QList<TevData*> sets = importer->getDataSets();
    // The loop runs backwards, so removing one index leaves the indexes still to visit in place.
    for (int i = sets.size() - 1; i >= 0; --i) {
        // Files are deleted only for cached online data sets; live ones lose their entry below and
        // keep their files.
        if (sets.at(i)->location() == DV::OnlineSql && !isLive(sets.at(i)))
            importer->removeAndDeleteFiles(i);
    }
    // All online data sets leave the importer here, live ones included.
    importer->removeByLocation(DV::OnlineSql);
    reloadAllDataSets();
}

QPair<QString, QString> w_DataView::getCurrentFileAndName() const
{
    // Both strings are empty when nothing is shown.
    if (!currentData)
        return {QString(), QString()};
    return {currentData->getFilename(), currentData->name()};
}

// The copy replaces an existing file only once it is whole.
bool w_DataView::saveCopyOfFile(QString sourcePath, QString name)
{
    const QString target = Prompt::current()->saveFileName(this, QStringLiteral("Save File"),
                                                           QStringLiteral("%1/%2").arg(lastSaveLocation, name),
                                                           QStringLiteral("CSV (*.csv)"));
    if (target.isEmpty())
        return false;
    // The folder is remembered as soon as a name is chosen, even when the copy then fails.
    lastSaveLocation = QFileInfo(target).absolutePath();
    if (!copyFileAtomically(sourcePath, target)) {
        Prompt::current()->message(this, QMessageBox::Warning, QStringLiteral("Save failed"),
                                   QStringLiteral("Could not save a copy of %1.").arg(name), QMessageBox::Ok,
                                   QMessageBox::Ok);
        return false;
    }
    Prompt::current()->message(this, QMessageBox::Information, QStringLiteral("Save successful"),
                               QStringLiteral("Successfully saved a copy of %1 to %2.").arg(name, target),
                               QMessageBox::Ok, QMessageBox::Ok);
    return true;
}

// ---------------------------------------------------------------------------
// Loading the lists

void w_DataView::reloadAllDataSets()
{
    // The count of stored-view changes is recorded so handle_settingsAvailable can tell later
    // whether the views changed since this load.
    listsLoadedAtChange = settingsManager->storedViewsChanges();
    setBusy(true);
    table->setModel(nullptr);
    dropShownDataSet();
    // The blocker lasts to the end of the method, so this widget emits no signals for any step
    // below, collectInitialMeta included.
    const QSignalBlocker blocker(this);
    // The repository data sets, those of location 3 and the combined views are dropped and
    // imported again; all others are kept.
    for (DV::DataLocation location : {DV::LocalRepository, DV::DataLocation(3), DV::CombinedView})
        importer->removeByLocation(location);
    instrumentModel->clear();
    viewsModel->clear();
    for (QListView* list : {ui->listView_Instruments, ui->listView_SavedCombinations}) {
        list->clearSelection();
        list->clearFocus();
    }
    // The kept data sets are listed first, at their importer positions. Each loader then appends
    // its own, and collectInitialMeta receives them all.
    QList<TevData*> list = importer->getDataSets();
    for (int i = 0; i < list.size(); ++i)
        instrumentModel->addData(i, list.at(i), false);
    loadRepositoryDataSets(&list);
    loadCloudDataSets(&list);
    loadCombinedViews(&list);
    handle_stage(QStringLiteral("Loading"), 0, 0, 0);
    importer->collectInitialMeta(&list);
}

void w_DataView::attachViewSettings(TevData* data)
{
    if (data->viewSettings())
        return;
    // A combined view gets combined view settings, and any other data set single ones. A data set
    // that already has settings keeps them.
    if (auto* view = qobject_cast<TevCombined*>(data))
        data->setViewSettings(new TevCombinedViewSettings(data->getKey(), settingsManager, view));
    else
        data->setViewSettings(new TevSingleViewSettings(data->getKey(), settingsManager, data));
}

void w_DataView::loadRepositoryDataSets(QList<TevData*>* list)
{
    // The new data sets are listed after those held before the import. With 5 held, the third
    // added gets position 7.
    const int held = importer->getDataSets().size();
    QList<TevData*> added;
    importer->importRepository(&added);
    for (int i = 0; i < added.size(); ++i) {
        attachViewSettings(added.at(i));
        instrumentModel->addData(held + i, added.at(i), false);
    }
    list->append(added);
    ui->listView_Instruments->show();
}

void w_DataView::loadCloudDataSets(QList<TevData*>* list)
{
    if (currentData && currentData->location() == DV::CombinedView)
        setDataSet(nullptr, false);
    const int held = importer->getDataSets().size();
    QList<TevData*> added;
    importer->importCachedData(&added);
    const QString user = importer->getUserId();
    for (int i = 0; i < added.size(); ++i) {
        TevData* data = added.at(i);
        attachViewSettings(data);
        // A cached data set keeps the account it was cached for: only one
        // that belongs to none is taken by the account logged in.
        if (user != QLatin1String("-1") && data->viewSettings()->identity().getName().isEmpty()) {
            data->viewSettings()->identity().setName(user);
            data->viewSettings()->markWriteRequired();
            data->viewSettings()->save();
        }
        instrumentModel->addData(held + i, data, false);
    }
    // Online data sets the importer held before this load, and so did not return as added, are
    // listed too. The contains check keeps each to one row.
    for (TevData* data : importer->getDataSets()) {
        if (data->location() == DV::OnlineSql && !instrumentModel->contains(data))
            instrumentModel->addData(importer->indexOf(data), data, false);
    }
    list->append(added);
    ui->listView_Instruments->show();
}

void w_DataView::loadCombinedViews(QList<TevData*>* list)
{
    // The combined views get their settings here but are not put in the views list;
    // refillDataSetLists puts them there.
    viewsModel->clear();
    QList<TevData*> added;
    importer->importCombinedViews(&added);
    for (TevData* data : qAsConst(added))
        attachViewSettings(data);
    list->append(added);
}

void w_DataView::refillDataSetLists()
{
    setBusy(true);
    instrumentModel->clear();
    viewsModel->clear();
    const QList<TevData*> sets = importer->getDataSets();
    // Each data set is listed under its position in the importer: combined views in the views
    // list, every other one in the instruments list.
    for (int i = 0; i < sets.size(); ++i) {
        if (sets.at(i)->location() == DV::CombinedView)
            viewsModel->addData(i, sets.at(i), false);
        else
            instrumentModel->addData(i, sets.at(i), false);
    }
    // Both lists get the importer's admin level and user id. The widget stays busy; callers end
    // that.
    for (cTevInstrumentListModel* model : {instrumentModel, viewsModel}) {
        model->setListMode(importer->getAdminLevel());
        model->setFilterText(importer->getUserId());
    }
}

// The store is unavailable while anything of it is in flight, its own
// writes of view settings (which showing a data set makes) too. Only a round
// in which the stored views changed reloads the lists.
void w_DataView::handle_settingsAvailable(bool available)
{
    // Only a change of availability is handled; a repeated report does nothing.
    if (available == settingsAvailable)
        return;
    settingsAvailable = available;
    const bool viewsChanged = settingsManager->storedViewsChanges() != listsLoadedAtChange;
    if (!available) {
        // The wait page is shown only when the stored views changed since the lists were loaded,
        // so a write made by showing a data set shows no wait.
        if (!viewsChanged)
            return;
        handle_stage(QStringLiteral("Loading saved settings..."), 0, 0, 0);
        waitingForSettings = true;
        setBusy(true);
        return;
    }
    const bool waited = waitingForSettings;
    waitingForSettings = false;
    if (initialised && !importer->isImporting() && widgetType != 1 && viewsChanged) {
        // The shown file is remembered, unless a key is already pending, so it can be selected
        // again after the reload.
        if (pendingSelectionKey.isEmpty() && currentData)
            pendingSelectionKey = currentData->getFilename();
        reloadAllDataSets();
        refillDataSetLists();
    } else if (waited && !importer->isImporting()) {
        setBusy(false);
    }
}

void w_DataView::handle_settingsChanged(QString key)
{
    // Only the first data set with that key and with view settings is saved.
    for (TevData* data : importer->getDataSets()) {
        if (data->getKey() == key && data->viewSettings()) {
            data->viewSettings()->markWriteRequired();
            data->viewSettings()->save();
            return;
        }
    }
}

// The connected instrument's file is the only data set; the one shown
// before is forgotten and freed.
void w_DataView::handle_SetConnectedDevice(QString connFile)
{
    // The shown data set is let go before the importer frees its data sets.
    dropShownDataSet();
    importer->clearDataSets();
    TevData* data = importer->importCsv(connFile, false);
    attachViewSettings(data);
    QList<TevData*> list{data};
    importer->collectInitialMeta(&list);
    setDataSet(data, false);
}

void w_DataView::handle_reImportConnectedDevice(bool newFile)
{
    // The same data set is shown again; newFile is passed through to setDataSet.
    setDataSet(currentData, newFile);
}

void w_DataView::handle_ManuallyImportCsvCollection(QStringList fileList)
{
    if (fileList.isEmpty())
        return;
    TevData* last = nullptr;
    for (const QString& path : fileList) {
        // A file that fails to import is skipped, and the others still load.
        TevData* data = importer->importCsv(path, true);
        if (!data)
            continue;
        // Settings are attached and loaded only for a data set that has none, so importing a file
        // again keeps the settings it has.
        if (!data->viewSettings()) {
            attachViewSettings(data);
            data->viewSettings()->load();
        }
        if (!instrumentModel->contains(data))
            instrumentModel->addData(importer->indexOf(data), data, false);
        last = data;
    }
    // When no file imported, the view stays as it was. Otherwise the last imported file is marked
    // and shown.
    if (!last)
        return;
    markOpenedFile(last);
    setDataSet(last, false);
    setDisplayData();
}

void w_DataView::reloadCurrentDataSet()
{
    // With nothing shown, nothing happens.
    if (currentData)
        setDataSet(currentData, false);
}
