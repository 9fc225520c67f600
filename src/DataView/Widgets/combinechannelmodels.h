#ifndef TEV_DATAVIEW_WIDGETS_COMBINECHANNELMODELS_H
#define TEV_DATAVIEW_WIDGETS_COMBINECHANNELMODELS_H

#include "DataView/TevData/tevcombined.h"

#include <QAbstractListModel>
#include <QPointer>

class TevData;

namespace CombineRoles {
enum { FullName = Qt::UserRole, ChannelName = Qt::UserRole + 1 };
}

// The channels of the data set picked in the combine-channel dialog.
class SelectedInstrumentChannelModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit SelectedInstrumentChannelModel(QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setDataSet(TevData* dataSet);

private:
    QPointer<TevData> data_;
};

// The ordered channels of the view being built, and whether all of them come
// from cloud tables of one database host (only such a view can be saved
// online).
class SelectedChannelModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit SelectedChannelModel(QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    void addChannels(TevData* source, const QStringList& channelNames);
    void removeChannels(QModelIndexList indexes);
    void clearChannels();
    bool moveChannel(const QModelIndex& index, const QModelIndexList& selected, bool up);
    bool checkOnlineSource(TevData* dataSet);
    QList<TevCombinedObj> getChannels() const { return channels; }
    bool canPushOnline() const { return pushOnline; }

signals:
    void canPushOnlineChanged(bool pushOnline);

private:
    void setCanPushOnline(bool can);

    QList<TevCombinedObj> channels;
    bool pushOnline = true;
    QString onlineHost;
};

#endif
