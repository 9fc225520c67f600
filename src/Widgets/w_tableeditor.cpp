/*
 * Frame that edits a conversion object's table of input and output points through a working copy.
 * Binding an object copies it into m_workingCopy and shows it. Add, remove, clear and CSV import
 * change only the copy and redraw the table from it. OK copies the items back into the bound
 * object before emitting sigOK, while Cancel rebuilds the copy from the object before emitting
 * sigCancel. The optional name and unit line edits take part in CSV import and export when they
 * are given.
 */
#include "w_tableeditor.h"

#include "conversiontablefile.h"
#include "ui_w_tableeditor.h"

#include "Communications/conversionobject.h"
#include "Helper/editorfolders.h"
#include "Helper/prompt.h"
#include "Helper/utility.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>

#include <cmath>

namespace {
// Keys under which editorFolders keeps the last open and save folders, each separate.
const char* const OpenFolderKey = "openDialogLastTableLocation";
const char* const SaveFolderKey = "saveDialogLastTableLocation";
constexpr int TableIconSize = 30;
constexpr int ShownDecimals = 6;

QString shownNumber(float value)
{
    // Numbers are shown with up to ShownDecimals places; "ERROR" is the text the helper is given
    // for a value it cannot format.
    return RemoveTrailingZeros(GetLocaleStringFromFloatOrText(value, ShownDecimals, QStringLiteral("ERROR")));
}
} // namespace

w_TableEditor::w_TableEditor(QWidget* parent, ConversionObject* object, QLineEdit* nameEdit, QLineEdit* unitEdit)
    : QFrame(parent)
    , ui(new Ui::w_TableEditor)
    , m_workingCopy(std::make_unique<ConversionObject>(CONVERSION_TABLE))
{
    ui->setupUi(this);
    setUpTable();
    setConversionObject(object, nameEdit, unitEdit);
    sizeColumns();
}

w_TableEditor::~w_TableEditor()
{
    delete ui;
}

void w_TableEditor::setUpTable()
{
    QTableWidget* table = ui->tableWidget;
    table->setShowGrid(false);
    table->setIconSize(QSize(TableIconSize, TableIconSize));
    table->setFocusPolicy(Qt::NoFocus);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setRowCount(0);
    table->horizontalHeader()->setHighlightSections(false);
    table->verticalHeader()->hide();
}

void w_TableEditor::setConversionObject(ConversionObject* object, QLineEdit* nameEdit, QLineEdit* unitEdit)
{
    m_nameEdit = nameEdit;
    m_unitEdit = unitEdit;
    // A page that has nothing to edit binds no object; the editor then
    // forgets the object it had, which the page may have deleted since.
    m_object = object;
    if (!object)
        return;
    // The bound object itself is marked as a table when it is bound, not only on OK.
    m_object->kind = CONVERSION_TABLE;
    startEditing();
}

void w_TableEditor::startEditing()
{
    // The working copy is rebuilt from the bound object, dropping any edits made before.
    m_workingCopy = std::make_unique<ConversionObject>(*m_object);
    fillTable();
}

void w_TableEditor::fillTable()
{
    QTableWidget* table = ui->tableWidget;
    table->setRowCount(0);
    // The loop stops at the first index for which tablePointAt returns null; row i always shows
    // point i.
    for (int i = 0; const TablePoint* point = m_workingCopy->tablePointAt(i); ++i) {
        table->insertRow(i);
        table->setItem(i, 0, new QTableWidgetItem(shownNumber(point->input)));
        table->setItem(i, 1, new QTableWidgetItem(shownNumber(point->output)));
    }
}

void w_TableEditor::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    sizeColumns();
}

void w_TableEditor::sizeColumns()
{
    QTableWidget* table = ui->tableWidget;
    const int columns = table->columnCount();
    if (columns < 1)
        return;
    int width = table->width();
    // The scroll bar's width is taken off so the columns fit without a horizontal scroll; the
    // integer division leaves any remainder, for example 1 pixel of 301 for two columns.
    if (table->verticalScrollBar()->isVisible())
        width -= table->verticalScrollBar()->width();
    for (int column = 0; column < columns; ++column)
        table->setColumnWidth(column, width / columns);
}

void w_TableEditor::on_btn_AddItem_clicked()
{
    // Text that cannot be parsed yields NaN, and the add is skipped without a message.
    const float input = GetFloatFromLocaleStringOrDefault(ui->txt_mV->text(), GetNaN());
    if (std::isnan(input))
        return;
    // Duplicate inputs are refused before the output is even parsed.
    if (m_workingCopy->containsInput(input)) {
        prompt::information(this, tr("Error"),
                            tr("Duplicate mV entries are not allowed. Please check your values and try again."));
        return;
    }
    const float output = GetFloatFromLocaleStringOrDefault(ui->txt_userVal->text(), GetNaN());
    if (std::isnan(output))
        return;
    m_workingCopy->addTablePoint(input, output);
    // The copy is re-sorted after each add and the table redrawn from it.
    m_workingCopy->sortTable();
    fillTable();
}

void w_TableEditor::on_btn_ClearTable_clicked()
{
    m_workingCopy->clearItems();
    fillTable();
}

void w_TableEditor::on_btn_RemoveItems_clicked()
{
    QVector<TablePoint> kept;
    // Table row i matches point i because fillTable writes rows in point order; points whose
    // first-column cell is selected are dropped.
    for (int i = 0; const TablePoint* point = m_workingCopy->tablePointAt(i); ++i) {
        QTableWidgetItem* item = ui->tableWidget->item(i, 0);
        if (!item || !item->isSelected())
            kept.append(*point);
    }
    // The copy is rebuilt from the kept points, in their old order.
    m_workingCopy->resize(kept.size());
    for (int i = 0; i < kept.size(); ++i)
        m_workingCopy->setTablePoint(kept.at(i).input, kept.at(i).output, i);
    fillTable();
}

void w_TableEditor::on_btn_OK_clicked()
{
    if (m_object) {
        m_object->copyItemsFrom(*m_workingCopy);
        // The kind is set again after the copy, so the object stays a table.
        m_object->kind = CONVERSION_TABLE;
    }
    emit sigOK();
}

void w_TableEditor::on_btn_Cancel_clicked()
{
    // The page may delete the bound object when told, so the edits are
    // dropped before the signal.
    if (m_object)
        startEditing();
    emit sigCancel();
}

void w_TableEditor::on_btn_ImportFromFile_clicked()
{
    const QString fileName = prompt::openFileName(this, tr("Open File"), editorFolders::folder(OpenFolderKey),
                                                  tr("CSV Table (*.csv)"));
    if (fileName.trimmed().isEmpty())
        return;
    // The folder is remembered as soon as a file is picked, even if reading it then fails.
    editorFolders::remember(OpenFolderKey, fileName);
    importTable(fileName);
}

void w_TableEditor::importTable(const QString& fileName)
{
    ConversionTableFile file;
    // Name and unit are handled only when their line edits exist.
    const ConversionTableFile::Status_t status = file.read(fileName, m_nameEdit != nullptr, m_unitEdit != nullptr);
    if (status == ConversionTableFile::OpenError) {
        prompt::information(this, tr("Error"), tr("Error opening CSV file"));
        return;
    }
    if (status != ConversionTableFile::Ok) {
        prompt::information(this, tr("Error"), tr("Error reading CSV table"));
        return;
    }
    // The copy is cleared only after a successful read, so a failed import leaves the table as it
    // was.
    m_workingCopy->clearItems();
    if (m_nameEdit)
        m_nameEdit->setText(file.name);
    if (m_unitEdit)
        m_unitEdit->setText(file.unit);
    for (const TablePoint& point : qAsConst(file.points))
        m_workingCopy->addTablePoint(point.input, point.output);
    m_workingCopy->sortTable();
    fillTable();
}

void w_TableEditor::on_btn_ExportToFile_clicked()
{
    const QString fileName = prompt::saveFileName(this, tr("Save File"), editorFolders::folder(SaveFolderKey),
                                                  tr("CSV Table (*.csv)"));
    if (fileName.trimmed().isEmpty())
        return;
    exportTable(fileName);
}

void w_TableEditor::exportTable(const QString& fileName)
{
    ConversionTableFile file;
    if (m_nameEdit)
        file.name = m_nameEdit->text();
    if (m_unitEdit)
        file.unit = m_unitEdit->text();
    for (int i = 0; const TablePoint* point = m_workingCopy->tablePointAt(i); ++i)
        file.points.append(*point);
    // Unlike the open folder, the save folder is remembered only after the write succeeds.
    if (!file.write(fileName, m_nameEdit != nullptr, m_unitEdit != nullptr)) {
        prompt::information(this, tr("Error"), tr("Error saving CSV file"));
        return;
    }
    editorFolders::remember(SaveFolderKey, fileName);
}
