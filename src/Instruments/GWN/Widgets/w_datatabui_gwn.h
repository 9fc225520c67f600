#ifndef TEV_INSTRUMENTS_GWN_WIDGETS_W_DATATABUI_GWN_H
#define TEV_INSTRUMENTS_GWN_WIDGETS_W_DATATABUI_GWN_H

#include "Instruments/GWN/Widgets/loggerdatatab.h"

#include <QFrame>

class CustomStatusBarControl;
class c_Instrument;

namespace Ui {
class w_dataTabUI_GWN;
}

// The logger's page in the instrument window's Channels tab: one tile per
// configured channel with its converted and raw value, the measurement
// status the window shows, and the action button that starts a measurement.
class w_dataTabUI_GWN : public QFrame
{
    Q_OBJECT
public:
    // The status-bar control is not used by this tab.
    w_dataTabUI_GWN(QWidget* parent, c_Instrument* instrument, CustomStatusBarControl* statusBar);
    ~w_dataTabUI_GWN() override;

    const LoggerDataTabState& state() const { return m_state; }

signals:
    void sig_updateMeasurementStatus(QString mProgress, QString mProgressColor, QString nMeasurement,
                                     QString nMeasurementColor);
    void sig_updateStatusBar();
    void sig_UpdateInstrumentActionButton(QString Text, bool enabled);
    void sig_connectionClose(bool OK, QString Message);

public slots:
    void requestHandled(bool OK, int Request);
    void sl_InstrumentChannelDataUpdated();
    void sl_InstrumentGeneralDataUpdated();
    void sl_InstrumentActionButtonPressed();
    void sl_InstrumentConnectionStatusChanged(bool connected);
    void sl_LiveDataToolBarButtonPushed(int button);
    void sl_connectionClosing();
    void configurationUpdated(bool OK, int Request);

private slots:
    void ResizeTimerExpired();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildTiles();

    Ui::w_dataTabUI_GWN* ui;
    c_Instrument* m_instrument;
    LoggerDataTabState m_state;
};

#endif
