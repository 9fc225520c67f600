// Combined views: creating one with the combine-channel dialog, editing,
// duplicating and deleting one from the views list.
#include "w_dataview.h"

#include "DataView/TevData/tevcombined.h"
#include "DataView/TevData/tevmodel.h"
#include "DataView/TevSettings/tevcombinedviewsettings.h"
#include "DataView/TevSettings/tevsettingsmanager.h"
#include "DataView/Widgets/w_combinechanneldialog.h"
#include "DataView/Widgets/w_tableview.h"
#include "DataView/tevimport.h"
#include "Helper/prompt.h"
#include "ui_w_dataview.h"

#include <QPointer>
#include <memory>

namespace {
// Suffix passed to getNextViewKey for every new key, on creation and on duplication; an edited
// view keeps the key it already had.
const QString viewSuffix = QStringLiteral(".cview");
// The admin level that may store views online; it is compared for equality, so any other level,
// higher or lower, saves locally only.
const int onlineAdminLevel = 3;

// What the combine-channel dialog held when it closed.
struct CombineAnswer
{
    // Starts as Rejected; askCombination replaces it with what prompt::execReadAndDelete returns,
    // so the other fields count only when the dialog was accepted or a delete was asked for.
    int result = QDialog::Rejected;
    QList<TevCombinedObj> channels;
    QString title;
    QString comment;
    bool saveOnline = false;
    // editCombinedView acts on this only when the dialog was not accepted, and only after a second
    // Yes/No question.
    bool deleteRequested = false;
};

// The dialog is made on the heap: the window may close while it is open,
// and it then goes with the data view (and answers rejected).
CombineAnswer askCombination(w_CombineChannelDialog* dialog)
{
    CombineAnswer answer;
    // The lambda copies every field out of the dialog inside the helper call, so nothing here
    // touches the dialog after the call returns; its int argument is ignored.
    answer.result = prompt::execReadAndDelete(dialog, [&answer](w_CombineChannelDialog* shown, int) {
        answer.channels = shown->getSelectedChannels();
        answer.title = shown->getTitle();
        answer.comment = shown->getComment();
        answer.saveOnline = shown->isSaveOnlineChecked();
        answer.deleteRequested = shown->isDeleteRequested();
    });
    return answer;
}

// True as soon as one channel's source lives in the online SQL store; channels without a source
// are skipped, so an empty list gives false.
bool usesCloudSource(const QList<TevCombinedObj>& channels)
{
    for (const TevCombinedObj& channel : channels)
        if (channel.source() && channel.source()->location() == DV::OnlineSql)
            return true;
    return false;
}
} // namespace

void w_DataView::handle_combineInstruments()
{
    // Only this level is offered online saving, and the answer is ANDed with it below, so no other
    // user can ask for an online view.
    const bool maySaveOnline = importer->getAdminLevel() == onlineAdminLevel;
    auto* dialog = new w_CombineChannelDialog(maySaveOnline, importer->getUserId(), this);
    dialog->setDataSets(importer->getDataSets());
    const CombineAnswer answer = askCombination(dialog);
    // A rejected or closed dialog creates nothing.
    if (answer.result == QDialog::Accepted)
        createCombinedView(answer.channels, answer.title, answer.comment, maySaveOnline && answer.saveOnline);
}

TevCombined* w_DataView::createCombinedView(const QList<TevCombinedObj>& channels, const QString& title,
                                            const QString& comment, bool saveOnline)
{
    // A fresh key with the view suffix; the settings made below are keyed by it and take the view
    // as their parent.
    auto* view = new TevCombined(channels, title, getNextViewKey(viewSuffix), comment);
    // The view is added to the importer before its settings exist, so it is the importer's last
    // entry, which showNewCombinedView depends on.
    appendCombinedView(view);
    auto* settings = new TevCombinedViewSettings(view->getKey(), settingsManager, view);
    view->setViewSettings(settings);
    // The creating user's id is stored as the identity name before the first save.
    settings->identity().setName(importer->getUserId());
    settings->markWriteRequired();
    settings->save();
    // The online flag is written only for users at the online admin level; for anyone else nothing
    // is written for this key.
    if (importer->getAdminLevel() == onlineAdminLevel)
        settingsManager->setOnline(view->getKey(), saveOnline);
    if (usesCloudSource(channels))
        settings->identity().setName(importer->getUserId());
    settings->markWriteRequired();
    settings->save();
    // Lists the view again, selected, and shows it; the caller gets the same pointer back.
    showNewCombinedView(view);
    return view;
}

// Maps a views-list row to its view: the row stores the view's index into the importer's list
// under Qt::UserRole. A missing or non-numeric value, an index out of range (such as 5 when there
// are 5 data sets) or an entry that is not a combined view all give nullptr.
TevCombined* w_DataView::combinedViewAt(const QModelIndex& index) const
{
    bool ok = false;
    const int global = index.data(Qt::UserRole).toInt(&ok);
    if (!ok || global < 0 || global >= importer->getDataSets().size())
        return nullptr;
    TevData* data = importer->getDataSets().at(global);
    return data->location() == DV::CombinedView ? qobject_cast<TevCombined*>(data) : nullptr;
}

void w_DataView::appendCombinedView(TevCombined* view)
{
    importer->addDataSet(view);
    // Both lists lose their selection, so no old row stays marked once the new view is listed
    // selected.
    instrumentModel->clearSelection();
    viewsModel->clearSelection();
    ui->tabWidget_Repository->setCurrentWidget(ui->tab_Combined);
}

// A list refresh while the view was being made may have taken it in
// unselected; it is added once more, selected.
void w_DataView::showNewCombinedView(TevCombined* view)
{
    // Removed first, so the view is listed exactly once whether or not a refresh already took it
    // in.
    viewsModel->removeData(view);
    // The global index size()-1 assumes the view is still the importer's last entry, as
    // appendCombinedView left it.
    viewsModel->addData(importer->getDataSets().size() - 1, view, true);
    setDataSet(view, false);
}

void w_DataView::removeCombinedView(TevCombined* view)
{
    // The shown data set is dropped and the table detached before the view's files and entries go,
    // so nothing on screen keeps using it.
    if (view == currentData)
        setDataSet(nullptr, false);
    table->setModel(nullptr);
    view->deleteStoredFiles();
    viewsModel->removeData(view);
    importer->removeAt(importer->indexOf(view));
}

void w_DataView::editCombinedView(const QModelIndex& index)
{
    TevCombined* view = combinedViewAt(index);
    if (!view)
        return;
    const bool maySaveOnline = importer->getAdminLevel() == onlineAdminLevel;
    auto* dialog = new w_CombineChannelDialog(maySaveOnline, importer->getUserId(), this);
    const QString key = view->getKey();
    // The dialog is filled from the existing view, with the online flag as the settings store
    // reports it for this key.
    dialog->setCombinedView(importer->getDataSets(), view, settingsManager->isOnline(key));
    auto* oldSettings = qobject_cast<TevCombinedViewSettings*>(view->viewSettings());
    // The copy outlives the old view, which owns its settings.
    std::unique_ptr<TevCombinedViewSettings> copied(oldSettings ? new TevCombinedViewSettings(*oldSettings)
                                                                : new TevCombinedViewSettings(key, settingsManager, nullptr));
    // With no parent, only the unique_ptr owns the copy, so deleting the old view together with
    // its settings leaves this copy for the rebuilt view.
    copied->setParent(nullptr);
    // The QPointer turns null if the view is deleted while the modal dialog runs, which is what
    // the check below tests.
    const QPointer<TevCombined> edited(view);
    const CombineAnswer answer = askCombination(dialog);
    // The lists may have been loaded again meanwhile, without this view.
    if (!edited)
        return;
    // A dialog that was not accepted changes nothing, except that a delete request confirmed with
    // Yes removes the view; No is the default button.
    if (answer.result != QDialog::Accepted) {
        if (answer.deleteRequested
            && prompt::question(this, QStringLiteral("Delete view"),
                                QStringLiteral("Would you like to delete %1 from your views?")
                                    .arg(view->getInstrumentName()),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                == QMessageBox::Yes)
            removeCombinedView(view);
        return;
    }
    // An accepted edit replaces the view: the old one leaves the display, its files, the lists and
    // the importer, and a new TevCombined is built under the same key, so the stored settings and
    // online flag still match it.
    if (view == currentData)
        setDataSet(nullptr, false);
    table->setModel(nullptr);
    view->deleteStoredFiles();
    // The views list is cleared here and filled again below from the importer's list, rather than
    // patched row by row.
    viewsModel->clear();
    // The copy stops pointing at the old view before that view is removed from the importer.
    copied->setCombinedData(nullptr);
    importer->removeAt(importer->indexOf(view));
    auto* rebuilt = new TevCombined(answer.channels, answer.title, key, answer.comment);
    importer->addDataSet(rebuilt);
    instrumentModel->clearSelection();
    ui->tabWidget_Repository->setCurrentWidget(ui->tab_Combined);
    // The rebuilt view's settings are copied from the saved copy; the unique_ptr frees the copy
    // itself when the method returns.
    auto* settings = new TevCombinedViewSettings(*copied);
    settings->identity().setName(importer->getUserId());
    settings->setCombinedData(rebuilt);
    rebuilt->setViewSettings(settings);
    settings->markWriteRequired();
    settings->save();
    settings->updateChannels();
    const QList<TevData*>& dataSets = importer->getDataSets();
    // Each combined view is listed with its index into the importer's list, which combinedViewAt
    // reads back; only the rebuilt view is selected.
    for (int i = 0; i < dataSets.size(); ++i)
        if (dataSets[i]->location() == DV::CombinedView)
            viewsModel->addData(i, dataSets[i], dataSets[i] == rebuilt);
    // Unlike on creation, the dialog's answer is written as given whenever the user may save
    // online.
    if (maySaveOnline)
        settingsManager->setOnline(key, answer.saveOnline);
    setDataSet(rebuilt, false);
    settings->markWriteRequired();
}

void w_DataView::duplicateCombinedView(const QModelIndex& index)
{
    TevCombined* view = combinedViewAt(index);
    if (!view)
        return;
    auto* oldSettings = view->viewSettings();
    // The copy gets a fresh key and its name gains " (Copy)", so a view named Pumps becomes Pumps
    // (Copy).
    const QString key = getNextViewKey(viewSuffix);
    auto* copy = new TevCombined(view->combinedChannels(), view->getInstrumentName() + QStringLiteral(" (Copy)"), key,
                                 view->getComment());
    appendCombinedView(copy);
    // When the original has settings, the new ones are made from them under the new key; otherwise
    // fresh settings are made for that key.
    auto* settings = oldSettings ? new TevCombinedViewSettings(key, oldSettings, copy)
                                 : new TevCombinedViewSettings(key, settingsManager, copy);
    copy->setViewSettings(settings);
    settings->identity().setName(importer->getUserId());
    // A duplicate always starts as a local view, whatever the original's online flag.
    settingsManager->setOnline(key, false);
    // Written at once, so a reload of the lists before the view is saved
    // again does not lose the copy.
    settings->markWriteRequired();
    settings->save();
    showNewCombinedView(copy);
}
