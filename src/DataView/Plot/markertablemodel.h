#ifndef TEV_DATAVIEW_PLOT_MARKERTABLEMODEL_H
#define TEV_DATAVIEW_PLOT_MARKERTABLEMODEL_H

#include "markersettings.h"

#include <QAbstractTableModel>
#include <QList>

// The markers of a plot as a table of time and note, for the marker panel.
// It looks at the list itself, so it sees every change; the panel announces
// the changes it makes, so that views and sorting proxies follow.
class MarkerTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    MarkerTableModel(QList<MarkerSettings>* markers, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The list's own marker at the index's row, for the caller to change;
    // null for a row outside the list.
    MarkerSettings* markerAt(const QModelIndex& index);

    // Around markers added or removed.
    void beginMarkerChange() { beginResetModel(); }
    void endMarkerChange() { endResetModel(); }
    // After a marker's note, time or kind was changed.
    void announceMarkersChanged();

    // Short notes: a note of several lines shows its first line and "...".
    void setShortNotes(bool on) { shortNotes = on; }
    bool isShowingShortNotes() const { return shortNotes; }

private:
    QList<MarkerSettings>* markers;
    bool shortNotes = true;

    QVariant timeCell(const MarkerSettings& marker) const;
    QVariant noteCell(const MarkerSettings& marker) const;
};

#endif
