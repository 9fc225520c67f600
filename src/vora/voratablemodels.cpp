/*
 * Fills the Hubs and Users tables from the rows VoraRowModel holds. data picks the row through
 * rowAt, centres every cell and renders dates as text, while header gives both tables centred
 * horizontal headers.
 */
#include "voratablemodels.h"

namespace {

bool neverLoggedIn(const VoraUser& user)
{
    // Any last login in the year 2000 counts as never logged in.
    return user.lastLogin.date().year() == 2000;
}

QVariant centred()
{
    return int(Qt::AlignCenter);
}

QVariant header(const QStringList& texts, int section, Qt::Orientation orientation, int role)
{
    // Vertical headers and sections outside the three titles get no data.
    if (orientation != Qt::Horizontal || section < 0 || section >= texts.size())
        return QVariant();
    if (role == Qt::DisplayRole)
        return texts.at(section);
    if (role == Qt::TextAlignmentRole)
        return centred();
    return QVariant();
}

} // namespace

QVariant HubTableModel::data(const QModelIndex& index, int role) const
{
    // rowAt already gives nullptr for row -1 of an invalid index and for any row beyond the list.
    const VoraHub* hub = rowAt(index.row());
    if (!index.isValid() || !hub || index.column() >= columnCount())
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return centred();
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case 0: return hub->serial;
    case 1: return hub->start.toString(Qt::TextDate);
    // Column 2, the last of the three, falls to default.
    default: return hub->timezone;
    }
}

QVariant HubTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return header({tr("Hub serial"), tr("Date added"), tr("Timezone")}, section, orientation, role);
}

QVariant UserTableModel::data(const QModelIndex& index, int role) const
{
    const VoraUser* user = rowAt(index.row());
    if (!index.isValid() || !user || index.column() >= columnCount())
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return centred();
    // The tooltip appears only on the Last login cell of a user who never logged in, which then
    // shows "N/A".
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
