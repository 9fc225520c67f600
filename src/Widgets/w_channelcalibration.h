#ifndef TEV_WIDGETS_W_CHANNELCALIBRATION_H
#define TEV_WIDGETS_W_CHANNELCALIBRATION_H

#include <QFrame>
#include <QVector>

class c_Instrument;

namespace Ui {
class w_channelCalibration;
}

// Collects pairs of a measured value (live from the channel or typed) and the
// reference value it should read, fits a straight line through them and asks
// the embedding page, by signal, to send it to the instrument as the
// channel's user calibration. It never talks to the instrument itself.
class w_channelCalibration : public QFrame
{
    Q_OBJECT

public:
    w_channelCalibration(QWidget* parent, c_Instrument* instrument);
    ~w_channelCalibration() override;

    void clearCalibrationInputs();
    void showCurrentCalibration();

    bool isStarted() const { return m_started; }
    int selectedChannel() const { return m_selectedChannel; }

signals:
    void sig_calibrationStarted(bool started, int channelIndex);
    void sig_calibrationRequest(int channelNumber, bool clear, float newInterceptVal, float newSlopeVal);

public slots:
    void sl_initialise();
    void sl_requestHandled(bool Ok);
    void sl_newValue(float newValue);
    void sl_newValueReady();
    void sl_calibrationValuesUpdated(bool Ok, bool clear);

private slots:
    void on_btn_AddToCalibration_clicked();
    void on_btn_PerformCalibration_clicked();
    void on_cmb_CalibrationChannelSelect_currentIndexChanged(int index);
    void on_btn_CalibrationStart_clicked();
    void on_btn_CalibrationEditable_clicked();
    void on_btn_CalibrationClear_clicked();
    void on_btn_ClearCalibrationTable_clicked();
    void on_btn_RemoveFromCalibrationTable_clicked();

private:
    void setUpTable();
    void emptyPairBoxes();
    void showMeasuredValue(float value);
    void appendPair(const QString& measured, const QString& reference);
    void readPairs(QVector<double>* measured, QVector<double>* reference) const;
    void sendRequest(bool clear, float intercept, float slope);

    Ui::w_channelCalibration* ui;
    c_Instrument* m_instrument;
    bool m_started = false;
    int m_selectedChannel = -1;
};

#endif
