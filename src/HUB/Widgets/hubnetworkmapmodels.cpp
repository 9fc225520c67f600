/*
 * Provides two table models for a hub's network. HubLoggingTableModel lists links with a check box
 * per row that the user can toggle, and NetworkMapTableModel turns every link of every node into
 * one read-only row. Both keep their rows as unique_ptr in a vector, rebuild them between
 * layoutAboutToBeChanged and layoutChanged, and share five columns and one header helper. Edits in
 * the logging model stay in its own copies until rows() hands them back.
 */
#include "HUB/Widgets/hubnetworkmapmodels.h"

#include <QDebug>

namespace {
// Both title arrays and the header helper's parameter are sized by this, so a title array of any
// other length fails to compile.
constexpr int kColumns = 5;

QString yesNo(bool flag)
{
    return flag ? QStringLiteral("Yes") : QStringLiteral("No");
}

// Only horizontal headers in the display role with a section from 0 to 4 get a title. Vertical
// headers, other roles and out-of-range sections return an empty QVariant.
QVariant horizontalHeader(const char* const (&titles)[kColumns], int section, Qt::Orientation orientation,
                          int role)
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns)
        return QVariant();
    return QString::fromLatin1(titles[section]);
}
} // namespace

// ---------------------------------------------------------------------------

HubLoggingTableModel::HubLoggingTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

int HubLoggingTableModel::rowCount(const QModelIndex&) const
{
    return int(m_rows.size());
}

int HubLoggingTableModel::columnCount(const QModelIndex&) const
{
    return kColumns;
}

QVariant HubLoggingTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const titles[kColumns] = {"Serial number", "RF Address", "RSSI", "Last discovered",
                                                 "Logging"};
    return horizontalHeader(titles, section, orientation, role);
}

QVariant HubLoggingTableModel::data(const QModelIndex& index, int role) const
{
    // A row at or past rowCount() returns an empty variant before at() is reached, where it would
    // otherwise throw std::out_of_range.
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const HubNetworkLink& link = *m_rows.at(size_t(index.row()));
    // The logging column shows no text, because case 4 falls to default. Its state is given only
    // through the check-state role.
    if (role == Qt::CheckStateRole && index.column() == kLoggingColumn)
        return link.logging ? Qt::Checked : Qt::Unchecked;
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case 0: return link.serialNumber;
    case 1: return link.destinationId;
    case 2: return QString::number(link.signalStrength);
    case 3: return yesNo(link.lastDiscovered);
    default: return QVariant();
    }
}

// Only the logging column is user-checkable. No cell gets ItemIsSelectable or ItemIsEditable.
Qt::ItemFlags HubLoggingTableModel::flags(const QModelIndex& index) const
{
    if (index.column() == kLoggingColumn)
        return Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled;
}

bool HubLoggingTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::CheckStateRole
        || index.column() != kLoggingColumn)
        return false;
    qDebug() << "editing checker...";
    const int state = value.toInt();
    // Qt::PartiallyChecked (1) and Qt::Checked (2) both turn logging on; Qt::Unchecked (0) turns
    // it off.
    m_rows.at(size_t(index.row()))->logging = state == Qt::PartiallyChecked || state == Qt::Checked;
    return true;
}

// Each link is copied into a new heap row, so later edits never touch the caller's list. An empty
// list leaves the table empty.
void HubLoggingTableModel::setLinks(const QList<HubNetworkLink>& links)
{
    emit layoutAboutToBeChanged();
    m_rows.clear();
    for (const HubNetworkLink& link : links)
        m_rows.push_back(std::make_unique<HubNetworkLink>(link));
    emit layoutChanged();
}

// Sets the flag on every row at once. The layout signals make attached views repaint all check
// boxes.
void HubLoggingTableModel::setAllLogging(bool logging)
{
    emit layoutAboutToBeChanged();
    for (auto& row : m_rows)
        row->logging = logging;
    emit layoutChanged();
}

// Copies are returned in table order, so the caller holds no references into the model.
QList<HubNetworkLink> HubLoggingTableModel::rows() const
{
    QList<HubNetworkLink> copy;
    for (const auto& row : m_rows)
        copy.append(*row);
    return copy;
}

// ---------------------------------------------------------------------------

NetworkMapTableModel::NetworkMapTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

int NetworkMapTableModel::rowCount(const QModelIndex&) const
{
    return int(m_rows.size());
}

int NetworkMapTableModel::columnCount(const QModelIndex&) const
{
    return kColumns;
}

QVariant NetworkMapTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const titles[kColumns] = {"Source", "Destination", "RSSI", "Last discovered", "Logging"};
    return horizontalHeader(titles, section, orientation, role);
}

QVariant NetworkMapTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole)
        return QVariant();
    const Row& row = *m_rows.at(size_t(index.row()));
    switch (index.column()) {
    case 0: return row.source;
    case 1: return row.destination;
    case 2: return QString::number(row.rssi);
    case 3: return yesNo(row.lastDiscovered);
    case 4: return yesNo(row.logging);
    default: return QVariant();
    }
}

// A node with no links adds no rows. A node with three links adds three rows that share the node's
// addressWord1 as their source, each with its link's serial number as the destination.
void NetworkMapTableModel::setNetworkMap(const QList<HubNetworkNode>& map)
{
    emit layoutAboutToBeChanged();
    m_rows.clear();
    for (const HubNetworkNode& node : map) {
        for (const HubNetworkLink& link : node.links)
            m_rows.push_back(std::make_unique<Row>(
                Row{node.addressWord1, link.serialNumber, link.signalStrength, link.lastDiscovered, link.logging}));
    }
    emit layoutChanged();
}
