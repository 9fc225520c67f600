/*
 * Two list models for building a combined view. SelectedInstrumentChannelModel lists one data
 * set's channel names and resets whenever a different data set is set. SelectedChannelModel holds
 * the chosen pairs of data set and channel in display order. Through checkOnlineSource, it also
 * tracks whether all of them come from the one cloud host that allows the view to be saved online.
 * Both expose the same role names.
 */
#include "combinechannelmodels.h"

#include "DataView/TevData/tevdata.h"
#include "DataView/TevData/tevsql.h"
#include "DataView/TevData/tevsqlconn.h"

#include <QDebug>
#include <algorithm>

namespace {
const char* const rowTooBig = "index too big, branch out";

QHash<int, QByteArray> channelRoleNames()
{
    return {{Qt::DisplayRole, "display"}, {CombineRoles::FullName, "fullname"},
            {CombineRoles::ChannelName, "channelname"}};
}
} // namespace

SelectedInstrumentChannelModel::SelectedInstrumentChannelModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

int SelectedInstrumentChannelModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !data_ ? 0 : data_->channelNames().size();
}

QVariant SelectedInstrumentChannelModel::data(const QModelIndex& index, int role) const
{
    if (index.row() >= rowCount()) {
        qDebug() << rowTooBig;
        return QVariant();
    }
    if (!data_ || index.row() < 0)
        return QVariant();
    const QString name = data_->channelNames().at(index.row());
    if (role == Qt::DisplayRole || role == CombineRoles::ChannelName)
        return name;
    if (role == CombineRoles::FullName)
        return QStringLiteral("%1:%2").arg(data_->getSerialNumber(), name);
    return QVariant();
}

QHash<int, QByteArray> SelectedInstrumentChannelModel::roleNames() const
{
    return channelRoleNames();
}

void SelectedInstrumentChannelModel::setDataSet(TevData* dataSet)
{
    // Setting the same data set again skips the reset, so attached views keep their state.
    if (dataSet == data_)
        return;
    beginResetModel();
    data_ = dataSet;
    endResetModel();
}

SelectedChannelModel::SelectedChannelModel(QObject* parent)
    : QAbstractListModel(parent)
{
    emit canPushOnlineChanged(true);
}

int SelectedChannelModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : channels.size();
}

QVariant SelectedChannelModel::data(const QModelIndex& index, int role) const
{
    if (index.row() >= rowCount()) {
        qDebug() << rowTooBig;
        return QVariant();
    }
    if (index.row() < 0 || role != Qt::DisplayRole)
        return QVariant();
    return channels.at(index.row()).getKey();
}

QHash<int, QByteArray> SelectedChannelModel::roleNames() const
{
    return channelRoleNames();
}

void SelectedChannelModel::setCanPushOnline(bool can)
{
    if (can == pushOnline)
        return;
    pushOnline = can;
    emit canPushOnlineChanged(can);
}

void SelectedChannelModel::addChannels(TevData* source, const QStringList& channelNames)
{
    QList<TevCombinedObj> added;
    for (const QString& name : channelNames) {
        const TevCombinedObj channel(source, name);
        // Pairs already listed, or repeated within channelNames, are dropped before any row is
        // announced.
        if (channels.contains(channel) || added.contains(channel))
            continue;
        added.append(channel);
    }
    if (added.isEmpty())
        return;
    // All new rows go in at the end in one insertion: with 3 rows and 2 added, the new rows are 3
    // to 4.
    beginInsertRows(QModelIndex(), channels.size(), channels.size() + added.size() - 1);
    for (const TevCombinedObj& channel : qAsConst(added)) {
        channels.append(channel);
        // Once the flag is false the check is skipped, so a single failing channel keeps it false.
        if (pushOnline && !checkOnlineSource(source))
            setCanPushOnline(false);
    }
    endInsertRows();
}

void SelectedChannelModel::removeChannels(QModelIndexList indexes)
{
    QList<int> rows;
    for (const QModelIndex& index : qAsConst(indexes))
        if (index.row() >= 0 && index.row() < channels.size() && !rows.contains(index.row()))
            rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    // Rows are removed from the highest down, so lower row numbers stay valid; duplicates and
    // out-of-range rows were dropped above.
    for (int i = rows.size() - 1; i >= 0; --i) {
        beginRemoveRows(QModelIndex(), rows[i], rows[i]);
        channels.removeAt(rows[i]);
        endRemoveRows();
    }
    // The flag is recomputed from the remaining channels against the recorded host; an empty list
    // leaves it true.
    setCanPushOnline(true);
    for (const TevCombinedObj& channel : qAsConst(channels)) {
        if (!checkOnlineSource(channel.source())) {
            setCanPushOnline(false);
            break;
        }
    }
}

void SelectedChannelModel::clearChannels()
{
    if (channels.isEmpty())
        return;
    beginResetModel();
    channels.clear();
    endResetModel();
}

bool SelectedChannelModel::moveChannel(const QModelIndex& index, const QModelIndexList& selected, bool up)
{
    QList<int> selectedRows;
    for (const QModelIndex& other : selected)
        selectedRows.append(other.row());
    int target = index.row();
    // Steps over neighbours that are also selected: with rows 1 and 2 selected, moving row 1 down
    // swaps it with row 3, and dataChanged covers rows 1 to 3.
    do
        target += up ? -1 : 1;
    while (target >= 0 && target < channels.size() && selectedRows.contains(target));
    // When there is no unselected row in that direction, the order stays as it is.
    if (target < 0 || target >= channels.size())
        return false;
    channels.swapItemsAt(index.row(), target);
    emit dataChanged(this->index(qMin(index.row(), target)), this->index(qMax(index.row(), target)));
    return true;
}

// The first cloud table checked fixes the host; a view can be saved online
// only when every channel comes from that host.
bool SelectedChannelModel::checkOnlineSource(TevData* dataSet)
{
    auto* table = qobject_cast<TevSql*>(dataSet);
    // Local data sets, tables at other locations and tables without a connection can never be
    // pushed online.
    if (!table || table->location() != DV::OnlineSql || !table->connection())
        return false;
    const QString host = table->connection()->account().host;
    if (onlineHost.isEmpty()) {
        onlineHost = host;
        return true;
    }
    return onlineHost == host;
}
