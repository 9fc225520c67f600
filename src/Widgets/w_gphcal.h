#ifndef TEV_WIDGETS_W_GPHCAL_H
#define TEV_WIDGETS_W_GPHCAL_H

#include <QDialog>
#include <QVector>

class Plot;

namespace Ui {
class w_gphCal;
}

// Shows the least-squares line through calibration pairs (x the measured
// values, y the reference values) with its slope, intercept and r squared,
// and lets the user use it. A line that cannot be fitted (fewer than two
// different measured values) is refused: Use then tells the user why and
// the dialog stays open.
class w_gphCal : public QDialog
{
    Q_OBJECT

public:
    // The vectors and the outputs belong to the caller and must outlive the
    // dialog; the plot shows the vectors without copying them.
    w_gphCal(QWidget* parent, QVector<double>* measuredValues, QVector<double>* referenceValues, float* intercept,
             float* slope, bool* use);
    ~w_gphCal() override;

    Plot* plot() const { return m_plot; }
    bool isFitUsable() const;

private slots:
    void on_btnUse_clicked();
    void on_btnCancel_clicked();

private:
    void showFit();
    void addValuesCurve();
    void addBestFitCurve(double slope, double intercept);

    Ui::w_gphCal* ui;
    Plot* m_plot;
    QVector<double>* m_measured;
    QVector<double>* m_reference;
    float* m_interceptOut;
    float* m_slopeOut;
    bool* m_useOut;
    float m_intercept = 0;
    float m_slope = 0;
};

#endif
