#ifndef TEV_HUB_WIDGETS_HUBNETWORKMAPMODELS_H
#define TEV_HUB_WIDGETS_HUBNETWORKMAPMODELS_H

#include "HUB/Comms/hubconfiguration.h"

#include <QAbstractTableModel>
#include <QList>

#include <memory>
#include <vector>

// The links of the hub's own node, with a check box per row that says
// whether the hub shall log that hub or instrument. The caller holds the
// instrument's data lock while the links are copied in.
class HubLoggingTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit HubLoggingTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    void setLinks(const QList<HubNetworkLink>& links);
    void setAllLogging(bool logging);
    // A copy of the rows as the user left them.
    QList<HubNetworkLink> rows() const;

    static constexpr int kLoggingColumn = 4;

private:
    std::vector<std::unique_ptr<HubNetworkLink>> m_rows;
};

// Every link of every node of the map, read-only: the extended map the
// hubs share after a hub sync.
class NetworkMapTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Row
    {
        QString source;
        QString destination;
        int rssi = 0;
        bool lastDiscovered = false;
        bool logging = false;
    };

    explicit NetworkMapTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void setNetworkMap(const QList<HubNetworkNode>& map);

private:
    std::vector<std::unique_ptr<Row>> m_rows;
};

#endif
