#ifndef TEV_INSTRUMENTS_ZOLT_WIDGETS_W_DATATABUI_ZOLT_H
#define TEV_INSTRUMENTS_ZOLT_WIDGETS_W_DATATABUI_ZOLT_H

#include "Instruments/GWN/Widgets/loggerdatatab.h"

#include <QFrame>

class CustomStatusBarControl;
class c_Instrument;
class w_channelCalibration;

namespace Ui {
class w_dataTabUI_ZOLT;
}

// The gauge's page in the instrument window's Channels tab: ten tiles of
// its measured and derived diameters, the measurement status the window
// shows, the action button, zeroing, and the frame that calibrates the two
// measured diameters.
class w_dataTabUI_ZOLT : public QFrame
{
    Q_OBJECT
public:
    // The status-bar control is not used by this tab.
    w_dataTabUI_ZOLT(QWidget* parent, c_Instrument* instrument, CustomStatusBarControl* statusBar);
    ~w_dataTabUI_ZOLT() override;

    const LoggerDataTabState& state() const { return m_state; }
    w_channelCalibration* calibrationFrame() const { return m_calibration; }

signals:
    void sig_updateMeasurementStatus(QString mProgress, QString mProgressColor, QString nMeasurement,
                                     QString nMeasurementColor);
    void sig_updateStatusBar();
    void sig_UpdateInstrumentActionButton(QString Text, bool enabled);
    void sig_connectionClose(bool OK, QString Message);
    void sig_instrumentConnected();
    void sig_resultDataAvailable();
    void sig_calibrationRequestComplete(bool Ok);

public slots:
    void requestHandled(bool OK, int Request);
    void sl_InstrumentChannelDataUpdated();
    void sl_InstrumentGeneralDataUpdated();
    void sl_InstrumentActionButtonPressed();
    void sl_InstrumentConnectionStatusChanged(bool connected);
    void sl_LiveDataToolBarButtonPushed(int button);
    void sl_connectionClosing();
    void configurationUpdated(bool OK, int Request);
    void sl_calibrationRequest(int channelNumber, bool clear, float newInterceptVal, float newSlopeVal);
    void sl_calibrationStatusChanged(bool running, int channelIndex);

private slots:
    void ResizeTimerExpired();
    void on_btn_ZeroMeasurements_clicked();
    void on_btn_ShowCalibrationWindow_clicked();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildTiles();
    // Says whether the gauge took the zero.
    void reportZero(bool ok);

    Ui::w_dataTabUI_ZOLT* ui;
    c_Instrument* m_instrument;
    w_channelCalibration* m_calibration = nullptr;
    bool m_calibrationRunning = false;
    LoggerDataTabState m_state;
};

#endif
