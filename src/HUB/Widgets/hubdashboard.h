/*
 * Declares the six-cell hub status frame. It holds the colours its cells take, the Button_t ids it
 * reports through btnClicked(), and the setters that push hub values in. Its private state is the
 * ticking copy of the hub's clock, plus the battery voltage, external-supply flag and SD state
 * that together choose the General cell's colour.
 */
#ifndef TEV_HUB_WIDGETS_HUBDASHBOARD_H
#define TEV_HUB_WIDGETS_HUBDASHBOARD_H

#include <QDateTime>
#include <QFrame>
#include <QTimer>

class HubDashboardCell;
class QLabel;
class QPushButton;
class QSignalMapper;

namespace Ui {
class HubDashboard;
}

// The six status cells of a hub. It knows nothing of the hub: the data tab
// pushes values into it and turns the button ids it reports into requests.
// It keeps one thing of its own, a copy of the hub's clock that it advances
// once a second.
class HubDashboard : public QFrame
{
    Q_OBJECT
public:
    // The ids btnClicked() reports.
    enum Button_t {
        // These values are the ids the signal mapper maps each button to; they do not follow the
        // button order on screen.
        BTN_LOCATION_SETTINGS = 0,
        BTN_DISCOVER = 1,
        BTN_DISCOVER_SETTINGS = 2,
        BTN_SMS_TEST = 3,
        BTN_SMS_SETTINGS = 4,
        BTN_CELLULAR_CONNECT = 5,
        BTN_CELLULAR_TEST = 6,
        BTN_CELLULAR_SETTINGS = 7,
        BTN_CELLULAR_DETAILS = 8,
        BTN_CELLULAR_DISCONNECT = 9,
        BTN_FILE_SYNC = 10,
        BTN_FILE_SYNC_TEST = 11,
        BTN_FILE_SYNC_SETTINGS = 12
    };

    static const QColor GREEN;
    static const QColor BLUE;
    static const QColor RED;
    static const QColor ORANGE;
    static const QColor YELLOW;
    static const QColor GREY;

    explicit HubDashboard(QWidget* parent);
    ~HubDashboard() override;

    void setBatteryVoltage(float volts);
    void setTemperature(float degrees);
    // The second argument is unused.
    void setExternalSupply(float volts, float second);
    void setSdState(int state);
    void setHubTime(const QDateTime& time);
    void setLocationText(const QString& text);
    void setDiscoveryState(int state);
    void setDiscoveredCount(int n);
    void setLoggingCount(int n);
    void setCellularState(int state);
    void setCellularDetail(const QString& text);
    void setCellularEnabled(bool enabled);
    void setFileSyncState(int state);
    void setNextFileSync(const QString& text);
    void setTemperatureVisible(bool visible);
    void setExternalVisible(bool visible);

signals:
    // Emitted through the signal mapper with a Button_t id, after the button's own slot has run.
    void btnClicked(int id);

public slots:
    void locationSettingsClicked();
    void discoverGoClicked();
    void discoverLogClicked();
    void smsTestClicked();
    void smsSettingsClicked();
    void cellularConnectClicked();
    void cellularTestClicked();
    void cellularDisconnectClicked();
    void cellularDetailsClicked();
    void cellularSettingsClicked();
    void fileSyncSyncClicked();
    void fileSyncRssiTestClicked();
    void fileSyncSettingsClicked();
    // Connected to the one-second timer; it advances and shows the clock copy.
    void handle_updateHubTime();
    // Connected to the single-shot retry timer; it calls fitWidths again.
    void resizeTimerExpired();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Ui::HubDashboard* ui;
    // Owned through its Qt parent, this frame.
    QSignalMapper* m_mapper;
    HubDashboardCell* m_general;
    HubDashboardCell* m_location;
    HubDashboardCell* m_instruments;
    HubDashboardCell* m_sms;
    HubDashboardCell* m_cellular;
    HubDashboardCell* m_fileSync;

    QLabel* m_battery = nullptr;
    QLabel* m_temperature = nullptr;
    QLabel* m_external = nullptr;
    QLabel* m_sd = nullptr;
    QLabel* m_clock = nullptr;
    QLabel* m_locationLine = nullptr;
    QLabel* m_discoveryState = nullptr;
    QLabel* m_discoveredCount = nullptr;
    QLabel* m_loggingCount = nullptr;
    QLabel* m_smsStatus = nullptr;
    QLabel* m_cellularState = nullptr;
    QLabel* m_cellularDetail = nullptr;
    QLabel* m_fileSyncState = nullptr;
    QLabel* m_nextFileSync = nullptr;

    QPushButton* m_discover = nullptr;
    QPushButton* m_cellularConnect = nullptr;
    QPushButton* m_cellularTest = nullptr;
    QPushButton* m_cellularDisconnect = nullptr;
    QPushButton* m_cellularDetails = nullptr;
    QPushButton* m_cellularSettings = nullptr;

    // The local copy of the hub's clock; it is meaningful only when m_clockValid is true.
    QDateTime m_hubClock;
    bool m_clockValid = false;
    QTimer m_clockTimer;
    // The last reported battery voltage, reused when the external supply goes off.
    float m_batteryVoltage = 0.0f;
    // While true, the General cell is coloured blue instead of by voltage.
    bool m_externalSupply = false;
    // The last SD state; battery colouring applies only while it is 0.
    int m_sdState = 0;
    // A single-shot 100 ms timer, armed by fitWidths when the width comes out negative.
    QTimer m_resizeTimer;

    void buildGeneralCell();
    void buildLocationCell();
    void buildInstrumentsCell();
    void buildSmsCell();
    void buildCellularCell();
    void buildFileSyncCell();
    QLabel* addLine(HubDashboardCell* cell, const QString& name, const QString& text, int pointSize);
    QPushButton* addButton(HubDashboardCell* cell, const QString& name, const QString& text, int id,
                           const char* slot, bool settingsIcon = false);
    void showCellularButtons(bool dialling);
    void fitWidths();
};

#endif
