#ifndef TEV_DATAVIEW_PLOT_CHANNELLISTMODEL_H
#define TEV_DATAVIEW_PLOT_CHANNELLISTMODEL_H

#include "plottablesettings.h"

#include <QAbstractListModel>
#include <QList>

// The channels of a plot by display name, for the channel panel. Read-only:
// the panel edits the records through plottableAt(). The records belong to
// the list's owner and must outlive the model.
class ChannelListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    ChannelListModel(const QList<PlottableSettings*>& channels, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Null for a row outside the list.
    PlottableSettings* plottableAt(const QModelIndex& index) const;

private:
    QList<PlottableSettings*> channels;

    bool isRowInside(int row) const;
};

#endif
