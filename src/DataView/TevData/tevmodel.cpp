#include "tevmodel.h"

#include "tevdata.h"

cTevTableModel::cTevTableModel(TevData* data, QObject* parent)
    : QAbstractTableModel(parent)
    , dataSet(data)
{
}

int cTevTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : qMax(0, dataSet->tryTableRowCount());
}

int cTevTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : qMax(0, dataSet->tryTableColumnCount());
}

QVariant cTevTableModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return QVariant();
    return dataSet->getTableValue(index.row(), index.column());
}

QVariant cTevTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section == 0)
        return QStringLiteral("Date/Time");
    if (!dataSet->dataMutex()->tryLock())
        return QVariant();
    QVariant name;
    const int column = section - 1;
    if (column >= 0 && column < dataSet->tableColumns().size()) {
        const int channel = dataSet->tableColumns().at(column);
        // A name of the form serial:channel shows on two lines.
        if (channel >= 0 && channel < dataSet->channelNames().size())
            name = QString(dataSet->channelNames().at(channel)).replace(QLatin1Char(':'), QLatin1Char('\n'));
    }
    dataSet->dataMutex()->unlock();
    return name;
}

Qt::ItemFlags cTevTableModel::flags(const QModelIndex&) const
{
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}
