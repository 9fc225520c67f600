/*
 * Shows a marker list it does not own as a two-column table of time and note, reading the list at
 * every call. The list must outlive the model. Row counts change only between beginMarkerChange
 * and endMarkerChange, and in-place edits are announced by announceMarkersChanged.
 */
#include "markertablemodel.h"

namespace {
constexpr int timeColumn = 0;
constexpr int noteColumn = 1;
constexpr int columnTotal = 2;
} // namespace

MarkerTableModel::MarkerTableModel(QList<MarkerSettings>* markers, QObject* parent)
    : QAbstractTableModel(parent)
    , markers(markers)
{
}

int MarkerTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat, so a valid parent has no child rows.
    return parent.isValid() ? 0 : markers->size();
}

int MarkerTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columnTotal;
}

QVariant MarkerTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // Vertical headers number the rows from 1.
    if (orientation == Qt::Vertical)
        return QString::number(section + 1);
    if (section == timeColumn)
        return QStringLiteral("Time");
    if (section == noteColumn)
        return QStringLiteral("Note");
    return QVariant();
}

QVariant MarkerTableModel::data(const QModelIndex& index, int role) const
{
    if (index.row() < 0 || index.row() >= rowCount() || index.column() < 0 || index.column() >= columnTotal)
        return QVariant();
    // Every cell in range gets this alignment, including an empty time cell.
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    const MarkerSettings& marker = markers->at(index.row());
    return index.column() == timeColumn ? timeCell(marker) : noteCell(marker);
}

// A date-time value, so that a sorting proxy sorts by time; a value threshold
// has no time of its own.
QVariant MarkerTableModel::timeCell(const MarkerSettings& marker) const
{
    // Only point and time-threshold markers show a time, and a marker without points shows an
    // empty cell.
    if (marker.markerStyle() != MarkerSettings::Point && marker.markerStyle() != MarkerSettings::TimeThreshold)
        return QVariant();
    const QList<DataPoint> points = marker.points();
    if (points.isEmpty())
        return QVariant();
    return points.first().time;
}

QVariant MarkerTableModel::noteCell(const MarkerSettings& marker) const
{
    const QString text = marker.text();
    const int lineBreak = text.indexOf(QLatin1Char('\n'));
    // With short notes on, "Pump off\nchecked" shows as "Pump off...", while a one-line note or
    // short notes off shows the whole text.
    if (!shortNotes || lineBreak < 0)
        return text;
    return text.left(lineBreak) + QStringLiteral("...");
}

MarkerSettings* MarkerTableModel::markerAt(const QModelIndex& index)
{
    // The pointer leads into the list itself, so it holds only while the list is not resized.
    if (index.row() < 0 || index.row() >= markers->size())
        return nullptr;
    return &(*markers)[index.row()];
}

void MarkerTableModel::announceMarkersChanged()
{
    // Views and sorting proxies refetch and re-sort from these two signals, with no change in row
    // count.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}
