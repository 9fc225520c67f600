/*
 * Edits the working plot's marker list through a sortable table and a form beside it.
 * MarkerTableModel over the list supplies the rows through a QSortFilterProxyModel. A selection
 * maps its proxy row to the source and calls showMarker, which sets current and fills the form
 * while filling is set. The field handlers write straight to current, call announceMarkersChanged
 * and then showAgain. Style edits stay in the style panel until storePendingStyle copies them to
 * the marker they were made for. Additions and deletions are bracketed by beginMarkerChange and
 * endMarkerChange and then select a row; the form slides in or out, and the table switches between
 * short and full notes.
 */
#include "w_dataplotmarkeroption.h"

#include "Helper/prompt.h"
#include "markertablemodel.h"
#include "myqtextedit.h"
#include "ui_w_dataplotmarkeroption.h"
#include "w_dataplotstyleoption.h"

#include <QHeaderView>
#include <QLocale>
#include <QSortFilterProxyModel>

namespace {
// Note length cap handed to MyQTextEdit.
constexpr int markerTextLength = 500;
// Combo item i gets markerKinds[i], so the items must follow this order and number no more than
// three.
constexpr int markerKinds[] = {MarkerSettings::Point, MarkerSettings::ValueThreshold, MarkerSettings::TimeThreshold};
constexpr int styleRowIndex = 1;
} // namespace

w_DataPlotMarkerOption::w_DataPlotMarkerOption(PlotSettings*, PlotSettings* working, QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::w_DataPlotMarkerOption)
    , markers(&working->markerList())
{
    ui->setupUi(this);
    setUpStylePanel();
    // The table must be set up before expand(), which uses the model.
    setUpTable();
    for (int i = 0; i < ui->cb_MarkerType->count(); ++i)
        ui->cb_MarkerType->setItemData(i, markerKinds[i]);
    setUpTextEdit();
    // Starts with no marker, so the form is disabled and the style panel is empty.
    showMarker(nullptr);
    expand();
}

w_DataPlotMarkerOption::~w_DataPlotMarkerOption()
{
    delete ui;
}

// For a marker the shading colour fills the symbol and colours the label.
void w_DataPlotMarkerOption::setUpStylePanel()
{
    styleOption = new w_DataPlotStyleOption(this);
    styleOption->setPlotStyleVisible(false);
    styleOption->setShadingLabel(QStringLiteral("Text"));
    styleOption->setMarkerMode(true);
    ui->vlay_options->insertWidget(styleRowIndex, styleOption);
}

// Rows keep the order of the list until the user sorts by a column.
void w_DataPlotMarkerOption::setUpTable()
{
    model = new MarkerTableModel(markers, this);
    proxy = new QSortFilterProxyModel(this);
    proxy->setSourceModel(model);
    QTableView* table = ui->tableView_Markers;
    table->setModel(proxy);
    // Connected after setModel, because setModel replaces the selection model.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &w_DataPlotMarkerOption::handle_markerSelectionChanged);
    connect(table, &QTableView::doubleClicked, this, &w_DataPlotMarkerOption::handle_markerDoubleClick);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    table->setSortingEnabled(true);
    fitTable();
}

void w_DataPlotMarkerOption::setUpTextEdit()
{
    noteEdit = new MyQTextEdit(this);
    noteEdit->setMaximumLength(markerTextLength);
    connect(noteEdit, &QTextEdit::textChanged, noteEdit, &MyQTextEdit::myTextChanged);
    noteEdit->setTabChangesFocus(true);
    noteEdit->setAcceptRichText(false);
    ui->grid_MarkerVal->addWidget(noteEdit, 1, 1);
    // The note is stored only when focus leaves the edit; typing alone stores nothing.
    connect(noteEdit, &MyQTextEdit::focusOut, this, &w_DataPlotMarkerOption::saveTextEdit);
}

void w_DataPlotMarkerOption::fitTable()
{
    ui->tableView_Markers->resizeColumnsToContents();
    ui->tableView_Markers->horizontalHeader()->setStretchLastSection(true);
    ui->tableView_Markers->resizeRowsToContents();
}

void w_DataPlotMarkerOption::setEditable(bool on)
{
    editable = on;
    ui->groupBox_MarkerVal->setEnabled(on);
    styleOption->setEnabled(on);
    ui->btn_AddMarker->setEnabled(on);
    ui->btn_DeleteMarker->setEnabled(on);
}

// Pending style edits only ever go to the marker they were made for.
void w_DataPlotMarkerOption::storePendingStyle(MarkerSettings* marker)
{
    // Copies the whole style over the marker's own; nothing happens when there is no marker or the
    // panel shows no style.
    if (marker && styleOption->style())
        marker->style() = *styleOption->style();
}

void w_DataPlotMarkerOption::updateSelected()
{
    storePendingStyle(current);
}

void w_DataPlotMarkerOption::showAgain()
{
    storePendingStyle(current);
    showMarker(current);
}

void w_DataPlotMarkerOption::showMarker(MarkerSettings* marker)
{
    // Pending edits go to the outgoing marker before current changes.
    if (current != marker)
        storePendingStyle(current);
    current = marker;
    // filling keeps the combo's index change from writing back.
    filling = true;
    if (marker) {
        ui->groupBox_MarkerVal->setEnabled(editable);
        ui->cb_MarkerType->setCurrentIndex(ui->cb_MarkerType->findData(marker->markerStyle()));
        noteEdit->setPlainText(marker->text());
        // value(0) gives a default DataPoint when the marker has no points.
        const DataPoint first = marker->points().value(0);
        ui->dt_MarkerXVal->setDateTime(first.time);
        ui->txt_MarkerYVal->setText(QString::number(first.value, 'g', 6));
        showRowsOfKind(marker->markerStyle());
        ui->btn_DeleteMarker->setEnabled(editable);
        // The panel edits a copy; the marker changes only through storePendingStyle.
        styleOption->showStyle(new StyleSettings(marker->style()));
    } else {
        ui->groupBox_MarkerVal->setEnabled(false);
        ui->btn_DeleteMarker->setEnabled(false);
        styleOption->showStyle(nullptr);
    }
    filling = false;
    ui->tableView_Markers->resizeRowsToContents();
}

// A value threshold has no time of its own and a time threshold no value;
// only a point has a symbol, only a line a line style and thickness.
void w_DataPlotMarkerOption::showRowsOfKind(int kind)
{
    const bool valueThreshold = kind == MarkerSettings::ValueThreshold;
    const bool timeThreshold = kind == MarkerSettings::TimeThreshold;
    ui->lbl_MarkerYVal->setVisible(!timeThreshold);
    ui->txt_MarkerYVal->setVisible(!timeThreshold);
    ui->lbl_MarkerXVal->setVisible(!valueThreshold);
    ui->dt_MarkerXVal->setVisible(!valueThreshold);
    const bool line = valueThreshold || timeThreshold;
    styleOption->setPointStyleVisible(!line);
    styleOption->setLineStyleVisible(line);
    styleOption->setThicknessVisible(line);
}

void w_DataPlotMarkerOption::selectRow(int proxyRow)
{
    // Selects every column of the row and replaces the previous selection.
    const QItemSelection row(proxy->index(proxyRow, 0), proxy->index(proxyRow, proxy->columnCount() - 1));
    ui->tableView_Markers->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect);
}

void w_DataPlotMarkerOption::addMarkerAt(QDateTime time, double value)
{
    model->beginMarkerChange();
    markers->append(MarkerSettings(MarkerSettings::Point, QStringLiteral("New marker"), time, value));
    model->endMarkerChange();
    ui->tableView_Markers->clearSelection();
    // The new marker is last in the source list, but sorting can place it anywhere, so its row is
    // mapped through the proxy.
    selectRow(proxy->mapFromSource(model->index(markers->size() - 1, 0)).row());
    ui->tableView_Markers->setFocus();
    fitTable();
}

// The marker that moves into the deleted one's row is selected next, or the
// last one when the deleted marker was last.
void w_DataPlotMarkerOption::deleteCurrentMarker()
{
    if (!current)
        return;
    const QModelIndexList selectedRows = ui->tableView_Markers->selectionModel()->selectedRows();
    // Proxy row of the selection, or -1 if nothing is selected.
    const int notedRow = selectedRows.isEmpty() ? -1 : selectedRows.first().row();
    model->beginMarkerChange();
    // Found by address; the search stops at the first match.
    for (int i = markers->size() - 1; i >= 0; --i) {
        if (&markers->at(i) == current) {
            markers->removeAt(i);
            break;
        }
    }
    // current is cleared before endMarkerChange and clearSelection, so the showMarker(nullptr)
    // they trigger stores nothing into the removed marker. Emptying the panel drops its pending
    // edits.
    current = nullptr;
    ui->groupBox_MarkerVal->setEnabled(false);
    ui->btn_DeleteMarker->setEnabled(false);
    styleOption->showStyle(nullptr);
    ui->tableView_Markers->resizeRowsToContents();
    model->endMarkerChange();
    ui->tableView_Markers->clearSelection();
    if (markers->isEmpty())
        return;
    const int rows = proxy->rowCount();
    // Example: with 5 rows, deleting row 2 leaves 4 and selects row 2, which held the former row
    // 3; deleting row 4 selects row 3.
    selectRow(notedRow >= 0 && notedRow < rows ? notedRow : rows - 1);
    ui->tableView_Markers->setFocus();
}

void w_DataPlotMarkerOption::handle_markerSelectionChanged(QItemSelection selected, QItemSelection)
{
    if (selected.indexes().isEmpty()) {
        showMarker(nullptr);
        return;
    }
    // First index of the newly selected row, mapped from the proxy to the source.
    showMarker(model->markerAt(proxy->mapToSource(selected.indexes().first())));
}

void w_DataPlotMarkerOption::on_cb_MarkerType_currentIndexChanged(int index)
{
    // The index is -1 when the combo has no current item.
    if (filling || !current || index < 0)
        return;
    current->setMarkerStyle(ui->cb_MarkerType->itemData(index).toInt());
    // Refreshes the table; showAgain then shows the rows for the new kind.
    model->announceMarkersChanged();
    showAgain();
}

void w_DataPlotMarkerOption::on_dt_MarkerXVal_editingFinished()
{
    if (filling || !current)
        return;
    current->setTime(ui->dt_MarkerXVal->dateTime());
    model->announceMarkersChanged();
    showAgain();
}

// Read with the C locale; anything else is refused and the stored value
// shown again.
void w_DataPlotMarkerOption::on_txt_MarkerYVal_editingFinished()
{
    // warning stops the second editingFinished, which comes when the message box takes the focus.
    if (filling || !current || warning)
        return;
    bool ok = false;
    const double value = QLocale::c().toDouble(ui->txt_MarkerYVal->text(), &ok);
    if (ok) {
        current->setValue(value);
    } else {
        // The message box takes the focus, which ends the editing once more.
        warning = true;
        prompt::warning(this, QStringLiteral("Invalid entry"), QStringLiteral("Value must be a number."));
        warning = false;
    }
    // After a refusal this writes the stored value back into the field.
    showAgain();
}

void w_DataPlotMarkerOption::on_btn_AddMarker_clicked()
{
    // A new Point marker at the current time with value 0.
    addMarkerAt(QDateTime::currentDateTime(), 0.0);
}

void w_DataPlotMarkerOption::on_btn_DeleteMarker_clicked()
{
    deleteCurrentMarker();
}

void w_DataPlotMarkerOption::saveTextEdit()
{
    if (!current)
        return;
    current->setText(noteEdit->toPlainText());
    model->announceMarkersChanged();
}

void w_DataPlotMarkerOption::on_btn_SlideOut_clicked()
{
    if (collapsed)
        expand();
}

void w_DataPlotMarkerOption::on_btn_SlideIn_clicked()
{
    if (!collapsed)
        collapse();
}

void w_DataPlotMarkerOption::handle_markerDoubleClick(QModelIndex)
{
    if (collapsed)
        expand();
}

// Expanded, the form shows the whole note, so the table shortens it.
void w_DataPlotMarkerOption::expand()
{
    collapsed = false;
    ui->btn_SlideIn->show();
    ui->frame_MarkerInfo->show();
    ui->btn_SlideOut->hide();
    model->setShortNotes(true);
    model->announceMarkersChanged();
    ui->tableView_Markers->resizeRowsToContents();
}

void w_DataPlotMarkerOption::collapse()
{
    collapsed = true;
    ui->btn_SlideOut->show();
    ui->btn_SlideIn->hide();
    ui->frame_MarkerInfo->hide();
    // With the form hidden, the table shows full notes.
    model->setShortNotes(false);
    model->announceMarkersChanged();
    ui->tableView_Markers->resizeRowsToContents();
}
