#ifndef TEV_VORA_VORATABLEMODELS_H
#define TEV_VORA_VORATABLEMODELS_H

#include "vora/voraobject.h"

#include <QAbstractTableModel>
#include <QList>

// The Hubs table of the account page: serial, date added, time zone. It
// keeps its own copies of the hubs.
class HubTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setHubs(const QList<VoraHub>& list);
    // The hub of a row; nullptr beyond the list.
    const VoraHub* hubAt(int row) const;

private:
    QList<VoraHub> hubs;
};

// The Users table of the account page: user name, date created, last login.
class UserTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setUsers(const QList<VoraUser>& list);
    // The user of a row; nullptr beyond the list.
    const VoraUser* userAt(int row) const;

private:
    QList<VoraUser> users;
};

#endif
