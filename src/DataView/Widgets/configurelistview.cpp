/*
 * Sets a list view's mode, selection and drag options in one call so that every caller starts from
 * the same defaults.
 */
#include "configurelistview.h"

#include <QListView>

namespace {
// Passed to setToolTipDuration, which counts in milliseconds, so tool tips stay up for five
// seconds.
constexpr int toolTipMilliseconds = 5000;
} // namespace

void configureListView(QListView* view)
{
    view->setViewMode(QListView::ListMode);
    view->setSelectionRectVisible(false);
    view->setToolTipDuration(toolTipMilliseconds);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setDragEnabled(false);
    view->setDragDropMode(QAbstractItemView::NoDragDrop);
}
