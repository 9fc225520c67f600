#ifndef TEV_INSTRUMENTS_ZOLT_WIDGETS_W_ZOLTCONFIGURATIONUI_H
#define TEV_INSTRUMENTS_ZOLT_WIDGETS_W_ZOLTCONFIGURATIONUI_H

#include <QVector>
#include <QWidget>

class QLineEdit;
class ZOLTConfiguration;
class c_Instrument;

namespace Ui {
class w_ZOLTConfigurationUI;
}

// The gauge's configuration page: measurement options, the calibration of
// its two measured diameters and its SD-card logging options, each showing
// the read-back record. Update copies the open page into the edited record
// and asks the gauge to write it; the page shows what is read back after
// the write, or says that it failed.
class w_ZOLTConfigurationUI : public QWidget
{
    Q_OBJECT
public:
    w_ZOLTConfigurationUI(QWidget* parent, c_Instrument* instrument);
    ~w_ZOLTConfigurationUI() override;

signals:
    void sig_ConfigurationUpdateBox(QString Title, QString Message);
    void sig_netMapUpdate();

public slots:
    void configurationLoaded();
    void configurationUpdated(bool OK, int Request);

private slots:
    void sl_ConfigurationUpdateBox(QString Title, QString Message);
    void on_btnUpdate_clicked();
    void on_btn_SuspendAndTimeDelay_clicked();

private:
    // The callers hold the data lock.
    void UpdateMeasurementOptionsDisplay();
    void UpdateCalibrationDisplay();
    void UpdateLoggingOptionsDisplay();
    void SaveMeasurementOptions();
    void SaveCalibrationValues();
    void SaveLoggingOptions();
    QVector<QLineEdit*> calibrationFields() const;

    Ui::w_ZOLTConfigurationUI* ui;
    c_Instrument* m_instrument;
    ZOLTConfiguration* m_readBack;
    ZOLTConfiguration* m_edited;
    bool m_remote = false; // an instrument behind a hub, for the page's life
    // What each calibration field showed, and the value it stood for at
    // full precision: a field left as shown writes back that value.
    QVector<QPair<QString, float>> m_shownCalibration;
};

#endif
