/*
 * Runs the combine-channel dialog. Picking a data set on the left fills the middle list with its
 * channels, and Add copies the chosen channels into the ordered model on the right. Every
 * selection change and edit ends in updateButtons, which derives each button's enabled state from
 * the three selection models and the row counts. The caller fills the dialog with setDataSets or
 * setCombinedView; the getters then give the title, comment, channels, online choice and delete
 * request. Names of existing combined views are collected so that the title cannot repeat one.
 */
#include "w_combinechanneldialog.h"

#include "DataView/TevData/tevdata.h"
#include "DataView/TevData/tevmodel.h"
#include "DataView/Widgets/combinechannelmodels.h"
#include "DataView/Widgets/listfilterbutton.h"
#include "Helper/globals.h"
#include "Helper/plaintext.h"
#include "Helper/prompt.h"
#include "ui_w_combinechanneldialog.h"

#include <QDebug>
#include <QRegularExpressionValidator>
#include <QSettings>
#include <QToolTip>
#include <algorithm>

namespace {
const QString defaultTitle = QStringLiteral("New View");
const int toolTipMs = 5000;

// True when the rows are exactly the first (or, from the end, the last)
// rows of the list.
bool isBlockAtEdge(QList<int> rows, int rowCount, bool top)
{
    // The selection's indexes need not come in row order, so they are sorted before being compared
    // position by position.
    std::sort(rows.begin(), rows.end());
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i] != (top ? i : rowCount - rows.size() + i))
            return false;
    return true;
}

QList<int> rowsOf(const QModelIndexList& indexes)
{
    QList<int> rows;
    for (const QModelIndex& index : indexes)
        rows.append(index.row());
    return rows;
}
} // namespace

w_CombineChannelDialog::w_CombineChannelDialog(bool maySaveOnline, QString userId, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::w_CombineChannelDialog)
    , maySaveOnline(maySaveOnline)
{
    ui->setupUi(this);
    if (!maySaveOnline)
        ui->chbox_SaveOnline->hide();
    // The title may hold only ASCII letters, digits and whitespace.
    ui->lineEdit_Title->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("(([A-Z])|([a-z])|([0-9])|\\s)+")), ui->lineEdit_Title));
    dataSetModel = new cTevInstrumentListModel(1, this);
    dataSetModel->setFilterText(userId);
    instrumentChannels = new SelectedInstrumentChannelModel(this);
    selectedChannels = new SelectedChannelModel(this);
    // The models must exist first; each view's selection model is replaced by setModel, so
    // setUpLists connects to it only after setting the model.
    setUpLists();
    connect(selectedChannels, &SelectedChannelModel::canPushOnlineChanged, this,
            &w_CombineChannelDialog::handle_canPushOnline);
    // updateButtons needs all three models in place; a restored filter below can run it again
    // through the toggled slot.
    updateButtons();
    ui->lineEdit_Title->selectAll();
    restoreFilters();
}

w_CombineChannelDialog::~w_CombineChannelDialog()
{
    delete ui;
}

void w_CombineChannelDialog::setUpLists()
{
    const QList<QPair<QListView*, QAbstractItemModel*>> lists{
        {ui->listView_AllInstruments, dataSetModel},
        {ui->listView_SelectedInstrumentChannels, instrumentChannels},
        {ui->listView_SelectedChannels, selectedChannels}};
    for (const auto& list : lists) {
        list.first->setViewMode(QListView::ListMode);
        list.first->setDragDropMode(QAbstractItemView::NoDragDrop);
        list.first->setSelectionBehavior(QAbstractItemView::SelectItems);
        // The data-set list takes one pick, while both channel lists take many, so several
        // channels can be added, removed or moved at once.
        list.first->setSelectionMode(list.first == ui->listView_AllInstruments ? QAbstractItemView::SingleSelection
                                                                                : QAbstractItemView::MultiSelection);
        list.first->setSpacing(1);
        list.first->setModel(list.second);
    }
    connect(ui->listView_AllInstruments->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &w_CombineChannelDialog::instrumentSelected);
    connect(ui->listView_SelectedInstrumentChannels->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &w_CombineChannelDialog::instrumentChannelSelected);
    connect(ui->listView_SelectedChannels->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &w_CombineChannelDialog::selectedChannelSelected);
    Q_UNUSED(toolTipMs)
}

void w_CombineChannelDialog::restoreFilters()
{
    const QList<QPair<QPushButton*, const char*>> buttons{{ui->btn_FilterOnline, "FilterOnline"},
                                                          {ui->btn_FilterLocal, "FilterLocal"},
                                                          {ui->btn_FilterManual, "FilterManual"}};
    const QStringList tips{QStringLiteral("Toggle visibility of data stored in the cloud."),
                           QStringLiteral("Toggle visibility of data stored in your local repository."),
                           QStringLiteral("Toggle visibility of manually opened data files.")};
    for (int i = 0; i < buttons.size(); ++i) {
        // Each button is painted grey first, so any button left unchecked by the settings below
        // still has an icon.
        paintFilterButton(buttons[i].first, QColor(), false);
        buttons[i].first->setToolTip(tips[i]);
    }
    // setChecked on a changed state goes through the toggled slot, which applies the location
    // filter, repaints in colour and writes the key back.
    for (const auto& button : buttons)
        if (readListFilter(button.second, false))
            button.first->setChecked(true);
}

// ---------------------------------------------------------------------------
// Filling

void w_CombineChannelDialog::setDataSets(const QList<TevData*>& dataSets)
{
    // The button with this auto-connected delete handler stays hidden for a new view; only
    // setCombinedView shows it.
    ui->pushButton->hide();
    for (int i = 0; i < dataSets.size(); ++i) {
        TevData* data = dataSets[i];
        // Combined views cannot be sources; only their names are kept, to reserve them as titles.
        if (data->location() == DV::CombinedView) {
            takenViewNames.append(data->getInstrumentName());
            continue;
        }
        sourceDataSets.append(data);
        // i is the position in the full list passed in, combined views included.
        dataSetModel->addData(i, data, false);
    }
    QString title = defaultTitle;
    // Example: with "New View" and "New View 1" taken, the loop settles on "New View 2".
    for (int n = 1; takenViewNames.contains(title); ++n)
        title = QStringLiteral("%1 %2").arg(defaultTitle).arg(n);
    ui->lineEdit_Title->setText(title);
}

void w_CombineChannelDialog::setCombinedView(const QList<TevData*>& dataSets, TevCombined* view, bool storedOnline)
{
    setDataSets(dataSets);
    // The edited view's own name is freed so that keeping its title does not block OK.
    takenViewNames.removeAll(view->getInstrumentName());
    for (const TevCombinedObj& channel : view->combinedChannels())
        selectedChannels->addChannels(channel.source(), {channel.channelName()});
    ui->pushButton->show();
    ui->lineEdit_Comment->setText(view->getComment());
    ui->lineEdit_Title->setText(view->getInstrumentName());
    // A view already stored online stays checked and locked, and saveOnlineFollowsChannels stops
    // canPushOnline from unlocking it.
    if (maySaveOnline) {
        ui->chbox_SaveOnline->setChecked(storedOnline);
        ui->chbox_SaveOnline->setEnabled(!storedOnline && ui->chbox_SaveOnline->isEnabled());
        saveOnlineFollowsChannels = !storedOnline;
    }
    updateButtons();
}

QString w_CombineChannelDialog::getTitle() const
{
    return ui->lineEdit_Title->text();
}

QString w_CombineChannelDialog::getComment() const
{
    return ui->lineEdit_Comment->text();
}

QList<TevCombinedObj> w_CombineChannelDialog::getSelectedChannels() const
{
    return selectedChannels ? selectedChannels->getChannels() : QList<TevCombinedObj>();
}

bool w_CombineChannelDialog::isSaveOnlineChecked() const
{
    return ui->chbox_SaveOnline->isChecked();
}

// ---------------------------------------------------------------------------
// Filters and selections

void w_CombineChannelDialog::toggleFilter(QPushButton* button, int category, const QColor& colour, const char* key,
                                          bool checked)
{
    dataSetModel->setLocationFilter(category, checked);
    {
        // The blocker stops clearSelection from signalling; the reset happens once, through the
        // direct call below.
        const QSignalBlocker blocker(ui->listView_AllInstruments->selectionModel());
        ui->listView_AllInstruments->selectionModel()->clearSelection();
    }
    // Passing an empty selection clears currentDataSet and empties the middle list, since the
    // chosen data set may now be filtered out.
    instrumentSelected(QItemSelection());
    paintFilterButton(button, colour, checked);
    writeListFilter(key, checked);
}

void w_CombineChannelDialog::on_btn_FilterOnline_toggled(bool checked)
{
    toggleFilter(ui->btn_FilterOnline, 1, DATA_COLOUR_ONLINE, "FilterOnline", checked);
}

void w_CombineChannelDialog::on_btn_FilterLocal_toggled(bool checked)
{
    toggleFilter(ui->btn_FilterLocal, 0, DATA_COLOUR_LOCAL, "FilterLocal", checked);
}

void w_CombineChannelDialog::on_btn_FilterManual_toggled(bool checked)
{
    toggleFilter(ui->btn_FilterManual, 2, DATA_COLOUR_MANUAL, "FilterManual", checked);
}

void w_CombineChannelDialog::instrumentSelected(QItemSelection selection)
{
    if (selection.indexes().isEmpty()) {
        ui->label_SelectedInstrumentChannels->setText(QStringLiteral("Select instrument"));
        currentDataSet = nullptr;
    } else {
        // Single selection on this list makes the first index the picked data set.
        currentDataSet = dataSetModel->getData(selection.indexes().first().row());
        if (currentDataSet)
            ui->label_SelectedInstrumentChannels->setText(
                QStringLiteral("Select channels from %1").arg(currentDataSet->getSerialAndName()));
    }
    instrumentChannels->setDataSet(currentDataSet);
    updateButtons();
}

void w_CombineChannelDialog::instrumentChannelSelected(QItemSelection)
{
    updateButtons();
}

void w_CombineChannelDialog::selectedChannelSelected(QItemSelection)
{
    updateButtons();
}

void w_CombineChannelDialog::on_btn_SelectedInstrumentChannels_Deselect_clicked()
{
    ui->listView_SelectedInstrumentChannels->clearSelection();
}

void w_CombineChannelDialog::on_btn_SelectedChannels_Deselect_clicked()
{
    ui->listView_SelectedChannels->clearSelection();
}

// ---------------------------------------------------------------------------
// Adding, removing, moving

// A view to be saved online takes channels of one database host only.
bool w_CombineChannelDialog::mayAddFromCurrentSource()
{
    // The check only applies when saving online; otherwise channels from any source may be added.
    if (!ui->chbox_SaveOnline->isChecked() || selectedChannels->checkOnlineSource(currentDataSet))
        return true;
    prompt::warning(this, QStringLiteral("Different data source"),
                    QStringLiteral("The selected channels come from a different source to the current channels and as "
                                   "such cannot be added to the online view. Please duplicate this view or create a "
                                   "new local view to combine these channels."));
    return false;
}

void w_CombineChannelDialog::on_btn_AddChannel_clicked()
{
    if (!mayAddFromCurrentSource())
        return;
    const QModelIndexList chosen = ui->listView_SelectedInstrumentChannels->selectionModel()->selectedIndexes();
    if (chosen.isEmpty()) {
        qDebug() << "btn_AddChannel should not be allowed to be clicked right now!!";
    } else {
        QStringList names;
        for (const QModelIndex& index : chosen)
            names.append(index.data(CombineRoles::ChannelName).toString());
        selectedChannels->addChannels(currentDataSet, names);
        // Clearing the middle selection disables Add until new channels are chosen.
        ui->listView_SelectedInstrumentChannels->clearSelection();
    }
    updateButtons();
}

// Add All takes the same care as Add: channels of another source never
// join a view that is to be saved online.
void w_CombineChannelDialog::on_btn_AddAllChannels_clicked()
{
    // Add All has no selection to guard it, so the null data set is caught here before the source
    // check.
    if (!currentDataSet)
        return;
    if (!mayAddFromCurrentSource())
        return;
    selectedChannels->addChannels(currentDataSet, currentDataSet->channelNames());
    updateButtons();
}

void w_CombineChannelDialog::on_btn_RemoveChannel_clicked()
{
    const QModelIndexList chosen = ui->listView_SelectedChannels->selectionModel()->selectedIndexes();
    if (!chosen.isEmpty())
        selectedChannels->removeChannels(chosen);
    updateButtons();
}

void w_CombineChannelDialog::on_btn_RemoveAllChannels_clicked()
{
    selectedChannels->clearChannels();
    updateButtons();
}

void w_CombineChannelDialog::on_btn_ShuffleChannelUp_clicked()
{
    moveSelectedChannels(true);
}

void w_CombineChannelDialog::on_btn_ShuffleChannelDown_clicked()
{
    moveSelectedChannels(false);
}

void w_CombineChannelDialog::moveSelectedChannels(bool up)
{
    QItemSelectionModel* selection = ui->listView_SelectedChannels->selectionModel();
    QModelIndexList selected = selection->selectedIndexes();
    // Sorted by row, and reversed when moving down, so the channel nearest the moving edge goes
    // first and each one moves into a row that is already free.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    if (!up)
        std::reverse(selected.begin(), selected.end());
    for (int i = 0; i < selected.size(); ++i) {
        const QModelIndex old = selected[i];
        if (!selectedChannels->moveChannel(old, selected, up))
            continue;
        // After a successful move, the channel sits one row up or down; the selection follows it.
        const QModelIndex moved = selectedChannels->index(old.row() + (up ? -1 : 1));
        selection->select(old, QItemSelectionModel::Deselect);
        // selected[i] is updated so that the list passed to later moveChannel calls holds the rows
        // as they now stand.
        selected[i] = moved;
        selection->select(moved, QItemSelectionModel::Select);
    }
    updateButtons();
}

// ---------------------------------------------------------------------------
// Title, delete, online

void w_CombineChannelDialog::on_lineEdit_Title_textChanged(QString text)
{
    // A taken name shows a tool tip at the line edit's top-left corner, and OK is disabled below.
    if (takenViewNames.contains(text)) {
        // The name may be a view's from the cloud, markup and all.
        const QString taken = QStringLiteral("The name \"%1\" is already taken. Please choose another name.").arg(text);
        QToolTip::showText(ui->lineEdit_Title->mapToGlobal(QPoint(0, 0)), plainTextToolTip(taken));
    } else {
        QToolTip::hideText();
    }
    updateOkButton();
}

void w_CombineChannelDialog::on_pushButton_clicked()
{
    // The flag is set before reject, so a caller seeing the dialog rejected can tell Delete from
    // Cancel through isDeleteRequested.
    deleteRequested = true;
    reject();
}

void w_CombineChannelDialog::handle_canPushOnline(bool online)
{
    // This does nothing once the checkbox is locked for a view already stored online.
    if (saveOnlineFollowsChannels)
        ui->chbox_SaveOnline->setEnabled(online);
}

void w_CombineChannelDialog::updateOkButton()
{
    // OK needs at least one channel and a title that no other combined view uses.
    ui->buttonBox->button(QDialogButtonBox::Ok)
        ->setEnabled(selectedChannels->rowCount() > 0 && !takenViewNames.contains(getTitle()));
}

void w_CombineChannelDialog::updateButtons()
{
    // Add and its Deselect need channels chosen in the middle list; Remove and its Deselect need a
    // selection on the right.
    const bool channelsChosen = ui->listView_SelectedInstrumentChannels->selectionModel()->hasSelection();
    ui->btn_AddChannel->setEnabled(channelsChosen);
    ui->btn_SelectedInstrumentChannels_Deselect->setEnabled(channelsChosen);
    const QList<int> rows = rowsOf(ui->listView_SelectedChannels->selectionModel()->selectedIndexes());
    ui->btn_RemoveChannel->setEnabled(!rows.isEmpty());
    ui->btn_SelectedChannels_Deselect->setEnabled(!rows.isEmpty());
    ui->btn_AddAllChannels->setEnabled(instrumentChannels->rowCount() > 0);
    ui->btn_RemoveAllChannels->setEnabled(selectedChannels->rowCount() > 0);
    const int count = selectedChannels->rowCount();
    // Example: with rows 0 and 1 selected among 4, Up is disabled because the block is at the top,
    // and Down stays enabled.
    ui->btn_ShuffleChannelUp->setEnabled(!rows.isEmpty() && !isBlockAtEdge(rows, count, true));
    ui->btn_ShuffleChannelDown->setEnabled(!rows.isEmpty() && !isBlockAtEdge(rows, count, false));
    updateOkButton();
}
