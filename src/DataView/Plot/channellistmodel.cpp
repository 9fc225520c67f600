/*
 * Exposes a plot's channel records as a flat list, showing each record's display name and handing
 * out the record of a row.
 */
#include "channellistmodel.h"

#include <QDebug>

ChannelListModel::ChannelListModel(const QList<PlottableSettings*>& channels, QObject* parent)
    : QAbstractListModel(parent)
    , channels(channels)
{
}

int ChannelListModel::rowCount(const QModelIndex& parent) const
{
    // A list has no children, so only the root has rows.
    return parent.isValid() ? 0 : channels.size();
}

bool ChannelListModel::isRowInside(int row) const
{
    // Both data() and plottableAt() pass through this check, so a stale or invalid index yields an
    // empty value or null instead of a read outside the list.
    if (row >= 0 && row < channels.size())
        return true;
    qDebug() << "index too big, branch out";
    return false;
}

QVariant ChannelListModel::data(const QModelIndex& index, int role) const
{
    if (!isRowInside(index.row()))
        return QVariant();
    if (role == Qt::DisplayRole)
        return channels.at(index.row())->displayName;
    return QVariant();
}

bool ChannelListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    qDebug() << "set data" << index << value << role;
    return QAbstractListModel::setData(index, value, role);
}

Qt::ItemFlags ChannelListModel::flags(const QModelIndex&) const
{
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

PlottableSettings* ChannelListModel::plottableAt(const QModelIndex& index) const
{
    return isRowInside(index.row()) ? channels.at(index.row()) : nullptr;
}
