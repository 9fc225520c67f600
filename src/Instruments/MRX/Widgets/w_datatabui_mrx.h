#ifndef TEV_INSTRUMENTS_MRX_WIDGETS_W_DATATABUI_MRX_H
#define TEV_INSTRUMENTS_MRX_WIDGETS_W_DATATABUI_MRX_H

#include <QDateTime>
#include <QFrame>
#include <QString>

class CustomStatusBarControl;
class QTimer;
class c_Instrument;
class mrxconfiguration;
class w_MrxVisualControl;
struct StatusBarItem;

namespace Ui {
class w_dataTabUI_MRX;
}

// The heat-field sensor's page in the instrument window's Channels tab: the
// probe view with the temperatures of every measurement point, the
// measurement state and logging countdown the window shows, and the heater
// power in the status bar. Its action button, "View Live Mode", has the
// handler start a measurement on every live pass for the next 70 seconds.
class w_dataTabUI_MRX : public QFrame
{
    Q_OBJECT
public:
    static constexpr int LIVE_MODE_TICKS = 70;
    static constexpr float LOWEST_TEMPERATURE = -5.0f;
    static constexpr float HIGHEST_TEMPERATURE = 45.0f;

    w_dataTabUI_MRX(QWidget* parent, c_Instrument* instrument, CustomStatusBarControl* statusBar);
    ~w_dataTabUI_MRX() override;

    w_MrxVisualControl* probeView() const { return m_probeView; }
    StatusBarItem* heaterItem() const { return m_heaterItem; }
    int liveModeTicksLeft() const { return m_liveModeCountdown; }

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
    void sl_configurationLoaded();
    void sl_connectionClosing();
    void sl_MRXTimer();

private:
    // The measurement state and the logging countdown as the window shows
    // them, with their colours.
    struct MeasurementStatus
    {
        QString progress;
        QString progressColour;
        QString measurement;
        QString measurementColour;
    };
    static MeasurementStatus measurementStatus(qint32 statusWord, qint32 nextMeasurementStart,
                                               qint32 loggingCountdown, const QDateTime& clock);
    static QString durationText(qint64 seconds);
    void addHeaterItem();

    Ui::w_dataTabUI_MRX* ui;
    QTimer* m_timer;
    w_MrxVisualControl* m_probeView;
    c_Instrument* m_instrument;
    mrxconfiguration* m_readBack;
    CustomStatusBarControl* m_statusBar;
    StatusBarItem* m_heaterItem = nullptr;
    int m_liveModeCountdown = 0;
};

#endif
