#ifndef TEV_INSTRUMENTS_KLV_WIDGETS_W_DATATABUI_KLV_H
#define TEV_INSTRUMENTS_KLV_WIDGETS_W_DATATABUI_KLV_H

#include <QFrame>
#include <QStringList>
#include <QVector>

#include <array>

class CustomStatusBarControl;
class KLVConfiguration;
class Plot;
class QTimer;
class c_Instrument;
class w_VerticalToolbar;

namespace Ui {
class w_DataTabUI_KLV;
}

// The sap flow meter's page in the instrument window's Channels tab: the four
// thermistor temperatures as numbers and as a plot of the last 125 seconds,
// the measurement status the window shows, a table of the results read after
// each measurement, and for administrators the three production tests.
class w_DataTabUI_KLV : public QFrame
{
    Q_OBJECT
public:
    // Seconds of live data the plot shows and keeps.
    static constexpr double LIVE_WINDOW_S = 125;

    w_DataTabUI_KLV(QWidget* parent, c_Instrument* instrument, CustomStatusBarControl* statusBar);
    ~w_DataTabUI_KLV() override;

    Plot* livePlot() const { return m_livePlot; }
    bool isLivePlotRunning() const;
    int livePointCount(int channel) const { return m_times.at(size_t(channel)).size(); }

signals:
    void sig_updateMeasurementStatus(QString mProgress, QString mProgressColor, QString nMeasurement,
                                     QString nMeasurementColor);
    void sig_updateStatusBar();
    void sig_UpdateInstrumentActionButton(QString Text, bool enabled);
    void sig_connectionClose(bool OK, QString Message);

public slots:
    void requestHandled(bool OK, int Request);
    void realtimeDataSlot();
    void sl_InstrumentChannelDataUpdated();
    void sl_InstrumentGeneralDataUpdated();
    void sl_InstrumentActionButtonPressed();
    void sl_InstrumentConnectionStatusChanged(bool connected);
    void sl_LiveDataToolBarButtonPushed(int button);
    void sl_connectionClosing();
    void on_button_ThermistorTest_clicked();
    void on_button_PulseTest_clicked();
    void on_button_SDCardTest_clicked();
    void on_tabWidget_currentChanged(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The texts and colours the window shows, worked out under the data lock.
    struct MeasurementStatus
    {
        QString progress;
        QString progressColour;
        QString measurement;
        QString measurementColour;
        bool actionEnabled = true;
        bool measurementEnded = false;
    };

    void setupLivePlot();
    void setupResultsTable();
    void clearLivePlot();
    void startLivePlot();
    void stopLivePlot();
    void scheduleLiveRedraw();
    MeasurementStatus measurementStatus();
    void measuringStatus(quint32 flags, MeasurementStatus* status);
    void idleStatus(quint32 flags, bool lowPower, MeasurementStatus* status);
    void appendResultsRow();
    void setResultCell(int row, const QString& column, const QString& text);
    void startProductionTest(int request);
    void toggleMaximise();
    void fitFonts();

    Ui::w_DataTabUI_KLV* ui;
    Plot* m_livePlot = nullptr;
    QTimer* m_refreshTimer = nullptr;
    std::array<QVector<double>, 4> m_times;
    std::array<QVector<double>, 4> m_values;
    w_VerticalToolbar* m_toolbar = nullptr;
    c_Instrument* m_instrument;
    KLVConfiguration* m_readBack;
    KLVConfiguration* m_edited;
    CustomStatusBarControl* m_statusBar; // kept for the window's status items
    QStringList m_resultHeaders;
    bool m_wasMeasuring = false;
    bool m_manualMode = false;
    bool m_resetYRange = false;
    bool m_yRangeInitialised = false;
    bool m_newChannelData = false;
    double m_lastPlotUpdate = 0;
    bool m_livePlotRunning = false;
};

#endif
