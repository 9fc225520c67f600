/*
 * Flattens an account's hubs into one table row per unit serial, keyed in lower case, and keeps a
 * hash from serial to row. data answers display text, a state icon, and the serial and hub through
 * custom roles. setHubs rebuilds everything inside a model reset, and setInstrumentPending changes
 * one row's icon and signals only that cell.
 */
#include "remotedevicetablemodel.h"

#include <QIcon>
#include <QLocale>

const char* const RemoteDeviceTableModel::PendingIcon = ":/new/Images/Resources/icon_arrowLeftRight_orangeCircle.png";
const char* const RemoteDeviceTableModel::SyncedIcon = ":/new/Images/Resources/icon_Tick_greenCircle.png";

RemoteDeviceTableModel::RemoteDeviceTableModel(const QList<RemDevHub>& hubs, QObject* parent)
    : QAbstractTableModel(parent)
{
    buildRows(hubs);
}

int RemoteDeviceTableModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : m_rows.size();
}

int RemoteDeviceTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RemoteDeviceTableModel::data(const QModelIndex& index, int role) const
{
    // Indices outside the row or column range return an empty QVariant.
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size() || index.column() < 0
        || index.column() >= ColumnCount)
        return QVariant();
    const RemoteDeviceRow& row = m_rows.at(index.row());
    switch (role) {
    // The custom roles answer in every column, so any cell of a row gives its serial and its hub.
    case UnitSerialRole: return row.unitSerial;
    case ParentHubSerialRole: return row.parentHubSerial;
    case Qt::DecorationRole:
        // Only the state column has an icon: orange for pending, green for synced.
        if (index.column() == ColumnState)
            return QIcon(QLatin1String(row.pending ? PendingIcon : SyncedIcon));
        return QVariant();
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColumnUnitSerial: return row.unitSerial;
        case ColumnName: return row.name;
        case ColumnLastSync: return row.lastSync;
        default: return QVariant();
        }
    default: return QVariant();
    }
}

QVariant RemoteDeviceTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    // The icon column has a blank header.
    case ColumnState: return QString();
    case ColumnUnitSerial: return QStringLiteral("Unit Serial");
    case ColumnName: return QStringLiteral("Instrument Name");
    case ColumnLastSync: return QStringLiteral("Last Sync");
    default: return QVariant();
    }
}

void RemoteDeviceTableModel::setHubs(const QList<RemDevHub>& hubs)
{
    // The reset brackets the rebuild so that attached views drop their old indices.
    beginResetModel();
    buildRows(hubs);
    endResetModel();
}

void RemoteDeviceTableModel::buildRows(const QList<RemDevHub>& hubs)
{
    m_rows.clear();
    m_rowOfSerial.clear();
    const QLocale locale = QLocale::system();
    for (const RemDevHub& hub : hubs) {
        for (const RemDevInstrument& instrument : hub.instruments) {
            const QString key = instrument.serialNumber.toLower();
            // The first hub that lists a serial keeps the row; later entries under other hubs are
            // skipped.
            if (m_rowOfSerial.contains(key))
                continue;
            m_rowOfSerial.insert(key, m_rows.size());
            // An invalid extract time shows as empty text.
            const QString lastSync = instrument.timestampExtracted.isValid()
                ? locale.toString(instrument.timestampExtracted, QLocale::ShortFormat)
                : QString();
            m_rows.append(RemoteDeviceRow{instrument.name, instrument.serialNumber, lastSync, hub.serialNumber,
                                          instrument.pending});
        }
    }
}

bool RemoteDeviceTableModel::setInstrumentPending(const QString& hubSerial, const QString& instrumentSerial,
                                                  bool pending)
{
    const auto found = m_rowOfSerial.constFind(instrumentSerial.toLower());
    if (found == m_rowOfSerial.constEnd())
        return false;
    RemoteDeviceRow& row = m_rows[found.value()];
    // Nothing changes when the row was built under another hub or is already in the wanted state,
    // so an instrument listed under a second hub cannot be marked through that hub.
    if (row.parentHubSerial.compare(hubSerial, Qt::CaseInsensitive) != 0 || row.pending == pending)
        return false;
    row.pending = pending;
    const QModelIndex cell = index(found.value(), ColumnState);
    // Only the state cell's icon is announced as changed.
    emit dataChanged(cell, cell, {Qt::DecorationRole});
    return true;
}
