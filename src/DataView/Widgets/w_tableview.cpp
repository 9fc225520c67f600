/*
 * Measures a fixed width for the date column from the view's font at construction. On every
 * resize, or on an explicit fitColumns call, column 0 is pinned to that width and the remaining
 * width is split among the other columns.
 */
#include "w_tableview.h"

#include <QHeaderView>

w_TableView::w_TableView(QWidget* parent)
    : QTableView(parent)
    , dateWidth(fontMetrics().horizontalAdvance(QStringLiteral("  88/88/8888 88:88:88 AM  ")))
{
}

void w_TableView::setModel(QAbstractItemModel* model)
{
    QTableView::setModel(model);
    modelSet = model != nullptr;
}

void w_TableView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    fitColumns();
}

void w_TableView::fitColumns()
{
    QAbstractItemModel* shown = model();
    // Nothing is sized until a model is set and the header's section count matches the model's
    // column count.
    if (!modelSet || !shown)
        return;
    const int columns = shown->columnCount();
    if (horizontalHeader()->count() != columns || columns == 0)
        return;
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    setColumnWidth(0, dateWidth);
    if (columns < 2)
        return;
    // Example: a view 900 pixels wide with a 40-pixel vertical header, a 200-pixel date column,
    // the 20-pixel reserve and 4 columns gives (900-40-200-20)/3 = 213 pixels each; a narrower
    // view still gives each column 100 pixels.
    const int share = (width() - verticalHeader()->width() - columnWidth(0) - 20) / (columns - 1);
    for (int column = 1; column < columns; ++column)
        setColumnWidth(column, qMax(share, 100));
}
