#ifndef TEV_VORA_VORATABLEMODELS_H
#define TEV_VORA_VORATABLEMODELS_H

#include "vora/voraobject.h"

#include <QAbstractTableModel>
#include <QList>

// A three-column table of the account page over its own copies of the rows.
template <typename Row>
class VoraRowModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : rows.size();
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 3; }

    void setRows(const QList<Row>& list)
    {
        beginResetModel();
        rows = list;
        endResetModel();
    }
    // The row's record; nullptr beyond the list.
    const Row* rowAt(int row) const { return row >= 0 && row < rows.size() ? &rows.at(row) : nullptr; }

private:
    QList<Row> rows;
};

// The Hubs table of the account page: serial, date added, time zone.
class HubTableModel : public VoraRowModel<VoraHub>
{
    Q_OBJECT
public:
    using VoraRowModel::VoraRowModel;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setHubs(const QList<VoraHub>& list) { setRows(list); }
};

// The Users table of the account page: user name, date created, last login.
class UserTableModel : public VoraRowModel<VoraUser>
{
    Q_OBJECT
public:
    using VoraRowModel::VoraRowModel;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setUsers(const QList<VoraUser>& list) { setRows(list); }
};

#endif
