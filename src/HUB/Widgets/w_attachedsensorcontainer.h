#ifndef TEV_HUB_WIDGETS_W_ATTACHEDSENSORCONTAINER_H
#define TEV_HUB_WIDGETS_W_ATTACHEDSENSORCONTAINER_H

#include <QFrame>
#include <QString>

class IntervalWarmupWidget;
class c_Instrument;
class w_HubSdi12Configuration;
class w_datatabui_SDI12Logger;

namespace Ui {
class AttachedSensorContainer;
}

// The "Attached Sensors" tab of a hub with the SDI-12 module: the live
// values of the module's channels (the SDI-12 logger's data tab) and, on a
// second page, the bus's measurement schedule and the channel configuration
// with the bus tools. "Save" writes the interval, the warm-up time and the
// always-on mode together (request 6 of the hub's SDI-12 handler), with the
// power settings the hub reported. The hub window passes it the load, the
// finished requests, the live passes and the request progress.
class AttachedSensorContainer : public QFrame
{
    Q_OBJECT
public:
    // Below this firmware the hub has no always-on mode.
    static constexpr int kAlwaysOnFirmware = 240;

    AttachedSensorContainer(c_Instrument* hub, QWidget* parent);
    ~AttachedSensorContainer() override;

    w_datatabui_SDI12Logger* dataTab() const { return m_dataTab; }
    w_HubSdi12Configuration* configurationPage() const { return m_configurationPage; }
    IntervalWarmupWidget* intervalWidget() const { return m_intervalWidget; }

public slots:
    void sl_ContinuousUpdated();
    void sl_InstrumentConnectionStatusChanged(bool connected);
    void configurationLoaded();
    void configurationUpdated(bool OK, int Request);
    void sl_RequestProgressChanged(int request, QString message, double progress);
    void on_btnSwitch_clicked();
    void on_btnSave_clicked();
    void sl_measurementProgressUpdated(QString mProgress, QString mProgressColor, QString nMeasurement,
                                       QString nMeasurementColor);
    void sl_UpdateInstrumentActionButton(QString text, bool enabled);

private:
    // The bus's schedule as the hub's read-back record holds it.
    void showSchedule();
    static QString colouredLabelStyle(const QString& colourName);

    Ui::AttachedSensorContainer* ui;
    c_Instrument* m_instrument;
    w_datatabui_SDI12Logger* m_dataTab = nullptr;
    w_HubSdi12Configuration* m_configurationPage = nullptr;
    IntervalWarmupWidget* m_intervalWidget = nullptr;
};

#endif
