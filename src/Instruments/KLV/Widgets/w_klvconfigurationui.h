#ifndef TEV_INSTRUMENTS_KLV_WIDGETS_W_KLVCONFIGURATIONUI_H
#define TEV_INSTRUMENTS_KLV_WIDGETS_W_KLVCONFIGURATIONUI_H

#include <QFrame>
#include <QStringList>

class KLVConfiguration;
class QComboBox;
class QLineEdit;
class c_Instrument;

namespace Ui {
class w_KLVConfigurationUI;
}

// The sap flow meter's configuration page: three tool-box pages (measurement
// options, correction factors, SD-card logging options) showing the
// read-back record. Update copies the open page into the edited record and
// asks the instrument to write it and read it back (a remote instrument gets
// every page in one request). A setting the instrument reported that no
// list offers is shown without a selection and written back unchanged until
// the user picks another.
class w_KLVConfigurationUI : public QFrame
{
    Q_OBJECT
public:
    enum Page_t { PAGE_MEASUREMENT_OPTIONS = 0, PAGE_CORRECTION_FACTORS = 1, PAGE_SD_LOGGING = 2 };

    w_KLVConfigurationUI(QWidget* parent, c_Instrument* instrument);
    ~w_KLVConfigurationUI() override;

signals:
    void sig_ConfigurationUpdateBox(QString Title, QString Message);

public slots:
    void configurationLoaded();
    void configurationUpdated(bool OK, int Request);
    void sl_ConfigurationUpdateBox(QString Title, QString Message);

private slots:
    void on_toolBox_currentChanged(int index);
    void on_btnUpdate_clicked();
    void on_btnUndoChanges_clicked();
    void on_btn_SuspendAndTimeDelay_clicked();
    void on_spinMeasurementsPerSecond_valueChanged(int);
    void on_btnLoadDefaults_clicked();

private:
    // A correction factor's line edit, its record field and its name.
    struct FactorField
    {
        QLineEdit* edit;
        double KLVConfiguration::*field;
        QString name;
        double defaultValue;
    };

    bool isRemote() const;
    void fillComboBoxes();
    // The loads and stores run under the data lock.
    void loadPage(int page, bool report);
    void loadMeasurementOptions(bool report);
    void loadCorrectionFactors(bool report);
    void loadSdLoggingOptions(bool report);
    void storeMeasurementOptions();
    bool storeCorrectionFactors(QStringList* errors);
    void storeSdLoggingOptions();
    void loadCorrectionFactorDefaults();
    void adjustMeasurementsAfterPulse();
    bool isMeasurementInProgress() const;
    void queueRequest(int request);

    Ui::w_KLVConfigurationUI* ui;
    c_Instrument* m_instrument;
    KLVConfiguration* m_readBack;
    KLVConfiguration* m_edited;
    QList<FactorField> m_factors;
    QStringList m_measurementModes;
    QStringList m_reportingOptions;
    QStringList m_pulseEnergies;
    QStringList m_probeSpacings;
};

#endif
