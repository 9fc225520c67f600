#include "voratablemodels.h"

namespace {

constexpr int ColumnCount = 3;

bool neverLoggedIn(const VoraUser& user)
{
    return user.lastLogin.date().year() == 2000;
}

QVariant centred()
{
    return int(Qt::AlignCenter);
}

QVariant header(const QStringList& texts, int section, Qt::Orientation orientation, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= texts.size())
        return QVariant();
    if (role == Qt::DisplayRole)
        return texts.at(section);
    if (role == Qt::TextAlignmentRole)
        return centred();
    return QVariant();
}

} // namespace

int HubTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : hubs.size();
}

int HubTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HubTableModel::data(const QModelIndex& index, int role) const
{
    const VoraHub* hub = hubAt(index.row());
    if (!index.isValid() || !hub || index.column() >= ColumnCount)
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return centred();
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case 0: return hub->serial;
    case 1: return hub->start.toString(Qt::TextDate);
    default: return hub->timezone;
    }
}

QVariant HubTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return header({tr("Hub serial"), tr("Date added"), tr("Timezone")}, section, orientation, role);
}

void HubTableModel::setHubs(const QList<VoraHub>& list)
{
    beginResetModel();
    hubs = list;
    endResetModel();
}

const VoraHub* HubTableModel::hubAt(int row) const
{
    return row >= 0 && row < hubs.size() ? &hubs.at(row) : nullptr;
}

int UserTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : users.size();
}

int UserTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant UserTableModel::data(const QModelIndex& index, int role) const
{
    const VoraUser* user = userAt(index.row());
    if (!index.isValid() || !user || index.column() >= ColumnCount)
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return centred();
    if (role == Qt::ToolTipRole && index.column() == 2 && neverLoggedIn(*user))
        return tr("User has not logged in yet.");
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case 0: return user->username;
    case 1: return user->start.toString(Qt::TextDate);
    default: return neverLoggedIn(*user) ? tr("N/A") : user->lastLogin.toString(Qt::TextDate);
    }
}

QVariant UserTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return header({tr("Username"), tr("Date created"), tr("Last login")}, section, orientation, role);
}

void UserTableModel::setUsers(const QList<VoraUser>& list)
{
    beginResetModel();
    users = list;
    endResetModel();
}

const VoraUser* UserTableModel::userAt(int row) const
{
    return row >= 0 && row < users.size() ? &users.at(row) : nullptr;
}
