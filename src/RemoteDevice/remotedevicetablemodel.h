#ifndef TEV_REMOTEDEVICE_REMOTEDEVICETABLEMODEL_H
#define TEV_REMOTEDEVICE_REMOTEDEVICETABLEMODEL_H

#include "RemoteDevice/remotedeviceobject.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>

// One row of the remote-device table.
struct RemoteDeviceRow
{
    QString name;
    QString unitSerial;
    QString lastSync;
    QString parentHubSerial;
    bool pending = false;
};

// The instruments of an account's hubs, one row per unit serial: an
// instrument listed under several hubs (serials compared in any letter case)
// shows once, under the first hub. Read-only.
class RemoteDeviceTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColumnState = 0, ColumnUnitSerial = 1, ColumnName = 2, ColumnLastSync = 3, ColumnCount = 4 };
    enum Role { UnitSerialRole = Qt::UserRole + 1, ParentHubSerialRole = Qt::UserRole + 2 };
    static const char* const PendingIcon;
    static const char* const SyncedIcon;

    explicit RemoteDeviceTableModel(const QList<RemDevHub>& hubs, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Rebuilds every row; announced as a reset.
    void setHubs(const QList<RemDevHub>& hubs);
    // Marks the instrument's row when it was listed under that hub (serials
    // in any letter case), without a rebuild; returns whether a row changed.
    bool setInstrumentPending(const QString& hubSerial, const QString& instrumentSerial, bool pending);
    const RemoteDeviceRow& row(int index) const { return m_rows.at(index); }

private:
    void buildRows(const QList<RemDevHub>& hubs);

    QList<RemoteDeviceRow> m_rows;
    // Lower-case unit serial to row.
    QHash<QString, int> m_rowOfSerial;
};

#endif
