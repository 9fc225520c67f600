#ifndef TEV_HUB_WIDGETS_W_DATATABUI_HUB_H
#define TEV_HUB_WIDGETS_W_DATATABUI_HUB_H

#include "HUB/Widgets/w_hubconfiguration.h"

#include <QFrame>
#include <QSet>

class HubConfiguration;
class HubDashboard;
class c_Instrument;

namespace Ui {
class w_DataTabUi_Hub;
}

// The hub's "Dashboard" tab: fills the dashboard from the hub's record
// whenever the hub worker reports news, and turns the dashboard's buttons
// into push requests, hub requests or jumps to a configuration page.
class w_DataTabUi_Hub : public QFrame
{
    Q_OBJECT
public:
    // The firmware number from which the hub reports its battery,
    // temperature and external supply in its extra information.
    static constexpr int kExtraInfoFirmware = 211;
    // The instrument window's tab that holds the configuration pages.
    static constexpr int kConfigurationTab = 2;

    w_DataTabUi_Hub(c_Instrument* instrument, QWidget* parent);
    ~w_DataTabUi_Hub() override;

    HubDashboard* dashboard() const { return m_dashboard; }

signals:
    void configPageRequested(w_HubConfiguration::Page_t page);
    void activeTabChanged(int idx);

public slots:
    void configurationLoaded();
    void sl_PushReturned(int request);
    void sl_PushStarted(int request);
    void sl_ContinuousUpdated();
    void configurationUpdated(bool OK, int request);
    // The end of a request this tab queued (the cellular connect, test and
    // disconnect): a failure is shown in the cellular cell and in a box.
    void requestHandled(bool OK, int request);
    void sl_InstrumentConnectionStatusChanged(bool connected);
    void handle_dashboardClicked(int btnId);

private:
    Ui::w_DataTabUi_Hub* ui;
    c_Instrument* m_instrument;
    HubConfiguration* m_current;
    HubDashboard* m_dashboard;
    bool m_discoveryRequested = false;
    bool m_cellularConnectRequested = false;
    bool m_cellularTestRequested = false;
    bool m_fileSyncRequested = false;
    // The cellular requests queued here whose end has not come yet: only
    // their failures are this tab's to show.
    QSet<int> m_pendingCellularRequests;

    void loadDashboard();
    void showPing();
    void showExtraInformation();
    void showCellularStatus();
    void openPage(w_HubConfiguration::Page_t page);
    void requestCellular(int request, const QString& detail);
    void queueCellularRequest(int request);
};

#endif
