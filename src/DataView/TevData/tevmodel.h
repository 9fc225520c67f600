#ifndef TEV_DATAVIEW_TEVDATA_TEVMODEL_H
#define TEV_DATAVIEW_TEVDATA_TEVMODEL_H

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QList>

class TevData;

// One data set's filtered rows as a table: the date-time, then the table
// columns. It never waits for the data set: while a worker holds it the
// table has no rows and no columns, and the view resets the table when the
// worker has finished.
class cTevTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit cTevTableModel(TevData* data, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    TevData* dataSet = nullptr;
};

#endif
