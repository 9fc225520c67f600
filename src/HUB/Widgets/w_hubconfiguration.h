#ifndef TEV_HUB_WIDGETS_W_HUBCONFIGURATION_H
#define TEV_HUB_WIDGETS_W_HUBCONFIGURATION_H

#include "Widgets/customschedule.h"

#include <QFrame>
#include <QPointer>

class HubConfiguration;
class HubLoggingTableModel;
class NetworkMapTableModel;
class QTableView;
class c_Instrument;
class w_CustomScheduleWidget;

namespace Ui {
class w_HubConfiguration;
}

// The configuration tab of a hub: the network map with the links the hub
// logs, file synchronisation with the SD-card page, the location, SMS and
// the cellular settings. Edits go to the hub as hub requests or as push
// requests on the hub record's push queue.
class w_HubConfiguration : public QFrame
{
    Q_OBJECT
public:
    // The tool-box index of each page.
    enum Page_t { PageNetworkMap = 0, PageFileSync = 1, PageLocation = 2, PageSms = 3, PageCellular = 4 };

    static constexpr int kFirstPort = 1;
    static constexpr int kLastPort = 65535;

    w_HubConfiguration(QWidget* parent, c_Instrument* instrument);
    ~w_HubConfiguration() override;

    void setSdCardManagementWidget(QWidget* widget);

signals:
    void sig_ConfigurationUpdateBox(QString Title, QString Message);

public slots:
    void setPage(w_HubConfiguration::Page_t page);
    void configurationLoaded();
    void configurationUpdated(bool OK, int Request);
    void sl_ContinuousUpdated();
    void sl_PushReturned(int request);
    void sl_PushFailed(int request, QString reason);
    void handle_downloadInProgress(bool download);
    void sl_ConfigurationUpdateBox(QString Title, QString Message);

private slots:
    void on_btnUpdate_clicked();
    void on_btnUndoChanges_clicked();
    void on_toolBox_currentChanged(int index);
    void on_btn_ToggleLogAll_clicked();
    void on_btn_Discover_clicked();
    void on_btn_ClearMap_clicked();
    void on_btn_Refresh_clicked();
    void on_btn_HubSync_clicked();
    void on_chbox_GsmModemEnabled_toggled(bool checked);

private:
    Ui::w_HubConfiguration* ui;
    c_Instrument* m_instrument;
    HubConfiguration* m_current;
    HubConfiguration* m_edited;
    w_CustomScheduleWidget* m_fileSyncScheduleEditor;
    w_CustomScheduleWidget* m_cellularScheduleEditor;
    // What the schedule editors change: the page's own copies, taken from the
    // hub's record at each load, so that a load on the worker never meets an
    // edit on this thread; Update takes them into the edited record.
    CustomSchedule m_fileSyncDraft;
    CustomSchedule m_cellularDraft;
    HubLoggingTableModel* m_loggingModel;
    NetworkMapTableModel* m_networkMapModel;
    QPointer<QWidget> m_sdCardWidget;
    bool m_logAll = true;
    bool m_downloadInProgress = false;
    // The push type of the write whose end the page waits for: its pushes
    // end in a map read, or one of them fails. -1: none.
    int m_pushWrite = -1;

    void setUpTable(QTableView* table);
    // The loaders run under the instrument's data lock, which the caller holds.
    void loadNetworkMapPage();
    void loadFileSyncPage();
    void loadLocationPage();
    void loadCellularPage();
    void applyLoggingEdits();
    void updateNetworkMap();
    void updateFileSync();
    void updateLocation();
    void updateCellular();
    bool validateLocation();
    bool validateCellular();
    void queueNetworkMapPush(int type);
    void reportWritten(int request);
    bool cellularPagesShown() const;
};

#endif
