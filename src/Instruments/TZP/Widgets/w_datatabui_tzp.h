/*
 * Declares the psychrometer's data-tab widget. It forward-declares every collaborator because the
 * class holds each of them only by pointer. The widget keeps parallel X/Y buffers for the live and
 * cooling curves. A set of flags tracks live plotting, diagnostics and panel state. Measurement
 * status is gathered into a MeasurementStatus value, whose four texts match the four arguments of
 * sig_updateMeasurementStatus.
 */
#ifndef TEV_INSTRUMENTS_TZP_WIDGETS_W_DATATABUI_TZP_H
#define TEV_INSTRUMENTS_TZP_WIDGETS_W_DATATABUI_TZP_H

#include <QStringList>
#include <QVector>
#include <QWidget>

// Forward declarations are enough here because every member and accessor uses these types only as
// pointers; code that dereferences them must include the full headers.
class CustomStatusBarControl;
class Plot;
class QTimer;
class TZPConfiguration;
class c_Instrument;
class plotCurve;
class w_TZPAutoHeadTest;
class w_TZPCalibration;
class w_VerticalToolbar;
struct StatusBarItem;

namespace Ui {
// The generated form class, reached only through the ui pointer; its name uses lowercase "tzp",
// unlike the widget class.
class w_DataTabUI_tzp;
}

// The psychrometer's page in the instrument window's Channels tab: live
// values and the live thermocouple plot, the measurement status the window
// shows, a results table, the cooling curve stored in the instrument, the
// three diagnostics, and the calibration and head-test pages it hosts.
class w_DataTabUI_TZP : public QWidget
{
    Q_OBJECT
public:
    // Seconds of live data the plot shows.
    static constexpr double LIVE_WINDOW_S = 50;

    w_DataTabUI_TZP(QWidget* parent, c_Instrument* instrument, CustomStatusBarControl* statusBar);
    ~w_DataTabUI_TZP() override;

    // These accessors return the hosted pages, which start as nullptr through their member
    // initializers, so callers must handle a null result.
    w_TZPCalibration* calibrationWindow() const { return m_calibration; }
    w_TZPAutoHeadTest* headTestWindow() const { return m_headTest; }
    Plot* livePlot() const { return m_livePlot; }
    Plot* coolingPlot() const { return m_coolingPlot; }
    bool isLivePlotRunning() const;
    // Counts only m_liveX, so this relies on m_liveY having the same length.
    int livePointCount() const { return m_liveX.size(); }

    // The status texts the window shows, from the read-back record; the
    // caller holds the data lock. Exposed for the tests of their rules.
    struct MeasurementStatus
    {
        QString progress;
        QString progressColour;
        QString measurement;
        QString measurementColour;
        // Defaults to true, so a status whose flags set nothing here leaves the action enabled.
        bool actionEnabled = true;
    };

signals:
    // The four QString arguments follow the same order as the first four MeasurementStatus fields.
    void sig_updateMeasurementStatus(QString mProgress, QString mProgressColor, QString nMeasurement,
                                     QString nMeasurementColor);
    void sig_updateStatusBar();
    void sig_UpdateInstrumentActionButton(QString Text, bool enabled);
    void sig_ChangeMainWindowTab(int Tab);
    void sig_ChangeConfigurationPage(int Page);
    void sig_Action(int Action, QString Message);
    void sig_connectionClose(bool OK, QString Message);
    void sig_requestHandled(bool OK, int Request);
    void sig_InstrumentChannelDataUpdated();

public slots:
    void requestHandled(bool OK, int Request);
    void realtimeDataSlot();
    void sl_InstrumentChannelDataUpdated();
    void sl_InstrumentGeneralDataUpdated();
    void sl_InstrumentActionButtonPressed();
    void sl_InstrumentConnectionStatusChanged(bool connected);
    void sl_RequestProgressChanged(int request, QString message, double progress);
    void sl_Action(int Action, QString Message);
    void sl_LiveDataToolBarButtonPushed(int Buttons);
    void sl_connectionClosing();
    // The on_<object>_<signal> names let Qt's connectSlotsByName, which setupUi calls, connect
    // these slots to the form's widgets without explicit connect calls.
    void on_btn_DiagnosticMeasurementsToggle_toggled(bool checked);
    void on_tabWidget_currentChanged(int index);
    void on_btn_PeltierTest_clicked();
    void on_btn_ReversePeltierTest_clicked();
    void on_btn_ChamberHeat_clicked();
    void DiagnosticButtonTimerExpired();
    void TZPHeadSerialStatusBarIconClicked();
    void ScreenResizeTimerExpired();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setUpPlots();
    void addResultsRow();
    void setResultCell(int row, const QString& header, const QString& text);
    void drawCoolingCurve();
    void startLivePlot(bool firstPoint);
    void scheduleLiveRedraw();
    void updateDiagnosticsButtons();
    void startDiagnostic(int request, int durationMs);
    void updateToolbar();
    void toggleValuePanels();
    void adjustPageStack();
    void StartCalibration();
    void endCalibration();
    void setDiagnosticFramesVisible(bool visible);
    void showStackPage(QWidget* page);
    bool calibrationShown() const;
    QString channelText(int channel, const QString& unit) const;
    MeasurementStatus measurementStatus();
    // Each of these two helpers takes the flag word by value and writes its result into the struct
    // passed by pointer, so the caller owns the storage.
    void measuringStatus(quint32 flags, MeasurementStatus* status);
    void idleStatus(quint32 flags, bool lowPower, MeasurementStatus* status);

    // Raw pointers with no default initializer, unlike the members below them; the constructor
    // must set them before any slot runs.
    Ui::w_DataTabUI_tzp* ui;
    c_Instrument* m_instrument;
    CustomStatusBarControl* m_statusBar;
    TZPConfiguration* m_readBack;
    TZPConfiguration* m_edited;
    Plot* m_livePlot = nullptr;
    Plot* m_coolingPlot = nullptr;
    plotCurve* m_liveCurve = nullptr;
    plotCurve* m_coolingCurve = nullptr;
    w_TZPCalibration* m_calibration = nullptr;
    w_TZPAutoHeadTest* m_headTest = nullptr;
    w_VerticalToolbar* m_toolbar = nullptr;
    QTimer* m_liveTimer = nullptr;
    QTimer* m_diagnosticTimer = nullptr;
    StatusBarItem* m_headSerialItem = nullptr;
    QStringList m_resultHeaders;
    // Parallel buffers in which index i of m_liveX pairs with index i of m_liveY; any append or
    // trim must change both together.
    QVector<double> m_liveX;
    QVector<double> m_liveY;
    QVector<double> m_coolingX;
    QVector<double> m_coolingY;
    // Kept separately from m_lastLiveRedraw so that data arrival and redrawing can run at
    // different rates.
    double m_lastLiveUpdate = 0;
    double m_lastLiveRedraw = 0;
    bool m_livePlotRunning = false;
    float m_lastThermocouple = 0;
    bool m_resultsPending = false;
    bool m_manualMode = false;
    bool m_firstLivePoint = false;
    bool m_newLiveData = false;
    // Each diagnostic has its own allowed flag, separate from m_diagnosticRunning.
    bool m_diagnosticRunning = false;
    bool m_peltierAllowed = false;
    bool m_reversePeltierAllowed = false;
    bool m_chamberHeatAllowed = false;
    bool m_showDiagnostics = false;
    bool m_holdThermocouple = false;
};

#endif
