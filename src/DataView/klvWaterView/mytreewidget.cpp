/*
 * Checks drops on a tree widget before the base QTreeWidget handles them. draggedRoles reads the
 * dragged item's role data from the drop's MIME payload. dropEvent uses the cursor position to
 * choose the folder that would receive the item. It refuses an internal move that would put a
 * group below the top level, and any drop that would give that folder two children with the same
 * text. A drop from a QListWidget is switched to a copy.
 */
#include "mytreewidget.h"

#include <QDataStream>
#include <QDebug>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>

const QString myTreeWidget::groupKind = QStringLiteral("comb");
const QString myTreeWidget::instrumentKind = QStringLiteral("inst");

namespace {
// Qt's item-view drag format: a stream of (row, column, role map) records, one per dragged cell.
const QString itemListMime = QStringLiteral("application/x-qabstractitemmodeldatalist");

// The role data of the dragged item: the last record of the drag.
QMap<int, QVariant> draggedRoles(const QMimeData* mime)
{
    // Stays empty when the MIME data lacks that format, so an empty byte array ends the loop at
    // once and both later lookups then see empty text.
    QMap<int, QVariant> roles;
    QByteArray encoded = mime->data(itemListMime);
    QDataStream stream(&encoded, QIODevice::ReadOnly);
    while (!stream.atEnd()) {
        int row = 0;
        int column = 0;
        QMap<int, QVariant> record;
        stream >> row >> column >> record;
        // A short or malformed record stops the read, and the last complete record is kept.
        if (stream.status() != QDataStream::Ok)
            break;
        roles = record;
    }
    return roles;
}
} // namespace

myTreeWidget::myTreeWidget(QWidget* parent)
    : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("myTreeWidget"));
}

bool myTreeWidget::isGroup(const QTreeWidgetItem* item)
{
    return item && item->data(0, Qt::UserRole).toString() == groupKind;
}

bool myTreeWidget::folderHasText(const QTreeWidgetItem* folder, const QString& text,
                                 const QTreeWidgetItem* leftOut)
{
    for (int i = 0; i < folder->childCount(); ++i) {
        if (folder->child(i) != leftOut && folder->child(i)->text(0) == text)
            return true;
    }
    return false;
}

void myTreeWidget::dropEvent(QDropEvent* event)
{
    event->setDropAction(Qt::MoveAction);
    const QMap<int, QVariant> roles = draggedRoles(event->mimeData());
    QTreeWidgetItem* under = itemAt(event->pos());
    bool inside = false;
    if (under) {
        const QRect rect = visualItemRect(under);
        qDebug() << "cursor" << event->pos().y() << "item" << rect.top() << rect.bottom();
        // The cursor counts as inside only when it is clear of the item's top 3 and bottom 2
        // pixels, which leaves the edges for a drop beside the item; e.g. for rect.top()==40 and
        // rect.bottom()==59, y from 44 to 56 is inside.
        inside = event->pos().y() > rect.top() + 3 && event->pos().y() < rect.bottom() - 2;
        qDebug() << (inside ? "inside bounds" : "outside rect bounds");
    }
    // Where the item lands: into a group when dropped inside it, else beside
    // the item under the cursor.
    QTreeWidgetItem* folder = invisibleRootItem();
    // A top-level item under the cursor has no parent, so a drop beside it, or over empty space,
    // targets the invisible root.
    if (under && inside && isGroup(under))
        folder = under;
    else if (under && under->parent())
        folder = under->parent();
    const bool draggedGroup = roles.value(Qt::UserRole).toString() == groupKind;
    if (event->source() == this) {
        // Only moves from this same tree are checked for nesting; a group is allowed to land only
        // at the top level.
        if (draggedGroup && folder != invisibleRootItem()) {
            event->ignore();
            return;
        }
    } else if (qobject_cast<QListWidget*>(event->source())) {
        event->setDropAction(Qt::CopyAction);
    }
    // An item moved within its own folder does not count against itself.
    const QTreeWidgetItem* moved = event->source() == this ? currentItem() : nullptr;
    // The dragged text is compared with the target folder's children; during an internal move the
    // current item is skipped so that a reorder within one folder is not refused.
    if (folderHasText(folder, roles.value(Qt::DisplayRole).toString(), moved)) {
        event->ignore();
        return;
    }
    // The base handler performs the actual move or copy with the drop action chosen above.
    QTreeWidget::dropEvent(event);
    clearSelection();
}
