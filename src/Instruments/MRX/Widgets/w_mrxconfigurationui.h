#ifndef TEV_INSTRUMENTS_MRX_WIDGETS_W_MRXCONFIGURATIONUI_H
#define TEV_INSTRUMENTS_MRX_WIDGETS_W_MRXCONFIGURATIONUI_H

#include <QFrame>
#include <QString>

class QComboBox;
class c_Instrument;
class mrxconfiguration;

namespace Ui {
class w_MRXConfigurationUI;
}

// The heat-field sensor's configuration page: heating mode and heater
// voltage, heating before a measurement, logging interval, instantaneous or
// averaged measurements, and what the sensor logs to its card. It shows the
// read-back record; Update copies the page into the edited record and asks
// the handler to write it, read it back and close the write.
//
// A logging interval the sensor reports that the page does not offer shows
// as no selection and goes back unchanged, until the user picks one.
class w_MRXConfigurationUI : public QFrame
{
    Q_OBJECT
public:
    static constexpr int SLIDER_MINIMUM = 45; // 4.5 V
    static constexpr int SLIDER_DEFAULT = 90; // 9.0 V

    w_MRXConfigurationUI(QWidget* parent, c_Instrument* instrument);
    ~w_MRXConfigurationUI() override;

    void UpdateHeaterPowerDisplay();

public slots:
    void configurationLoaded();
    void configurationUpdated(bool OK, int Request);

private slots:
    void on_cmb_HeatingMode_currentIndexChanged(int index);
    void on_hs_HeaterPower_sliderMoved(int position);
    void on_chk_HeaterEnabled_toggled(bool checked);
    void on_cmb_MeasurementMode_currentTextChanged(QString arg1);
    void on_btnUpdate_clicked();
    void on_btnUndoChanges_clicked();
    void on_btnLoadDefaults_clicked();
    void on_hs_HeaterPower_valueChanged(int value);

private:
    // The read-back values the page last showed, taken under the data lock
    // so that the page's own signals never run with the lock held.
    struct Shown
    {
        quint8 measurementMode = 0;
        quint8 averagedSampleCount = 0;
        quint8 averagedSecondsApart = 0;
        quint8 sdLoggingFlags = 0;
        qint32 loggingInterval = 0;
        qint32 heatingDuration = 0;
        float heaterVoltage = 0;
        float heaterLength = 0;
        float heaterResistance = 0;
    };

    void takeReadBack();
    void fillCombos();
    void applyHeatingMode();
    void fillIntervalCombo(int mode);
    void selectHeatingMode(int mode);
    void loadFromConfiguration();
    void loadHeater();
    void setMeasurementModeEnabled(bool chosen);
    void readPageIntoConfiguration();
    // The value of the box's label in the list; the value the sensor
    // reported when the label is in no entry.
    static int valueOrShown(const QStringList& list, const QComboBox* box, int shown);
    void updateAveragedFrame();
    static void selectLabel(QComboBox* box, const QString& label);

    Ui::w_MRXConfigurationUI* ui;
    c_Instrument* m_instrument;
    mrxconfiguration* m_readBack;
    mrxconfiguration* m_edited;
    Shown m_shown;
    float m_heaterPower = 0;   // W
    float m_heaterVoltage = 0; // V
    float m_heaterLength = 0;  // cm
    float m_heaterResistance = 0; // ohm
};

#endif
