#ifndef TEV_DATAVIEW_TEVDATA_TEVMODEL_H
#define TEV_DATAVIEW_TEVDATA_TEVMODEL_H

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QList>
#include <QPixmap>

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

// One data set in the list at the side of the data view.
class cTevInstrumentListEntry
{
public:
    // The data set's index in the start-up import's list.
    int globalIndex = -1;
    TevData* data = nullptr;
    bool selected = false;
};

// The list of data sets at the side of the data view: one instance for the
// instrument data sets (CSV files and cloud tables), one for the combined
// views. Each row shows serial number, name and comment, a strip coloured by
// where the data lies, and a tool tip. The rows are the data sets whose
// location category is switched on and, for cloud data, whose owner is the
// filter text.
class cTevInstrumentListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { GlobalIndexRole = 256, SelectedRole = 257 };
    enum FilterCategory { FilterLocal = 0, FilterOnline = 1, FilterManual = 2, FilterNoData = 3 };
    // The admin level at which views stored online are not read-only.
    static constexpr int EditingListMode = 3;

    explicit cTevInstrumentListModel(int listMode, QObject* parent = nullptr);
    ~cTevInstrumentListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void addData(int globalIndex, TevData* data, bool selected);
    void removeData(TevData* data);
    void removeAt(const QModelIndex& index);
    void clear();
    void clearSelection();
    void setActive(const QModelIndex& index, bool active);
    void setLocationFilter(int category, bool on);
    void setListMode(int mode);
    void setFilterText(const QString& text);
    void refreshRows();
    bool contains(TevData* data) const;
    TevData* getData(int row) const;
    bool isRowAvailable(int row) const;
    bool passesFilter(TevData* data) const;

private:
    bool refuses(int row) const;
    bool combinedPasses(TevData* data) const;
    QString displayText(TevData* data) const;
    QPixmap decoration(TevData* data) const;
    QString toolTip(int row) const;
    bool isReadOnly(TevData* data) const;

    QList<cTevInstrumentListEntry*> entries;
    QList<cTevInstrumentListEntry*> visible;
    QList<int> locationFilter;
    int listMode = -1;
    QString filterText;
};

#endif
