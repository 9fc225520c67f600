/*
 * Dialog that plots calibration pairs as blue points and the least-squares line through them in
 * green, and shows the slope, intercept and r squared to five decimals. The constructor computes
 * all of this once through showFit and keeps the fitted slope and intercept as floats. Use writes
 * them, with use set true, into the caller's outputs. Cancel sets only use false. A non-finite fit
 * draws no line and makes Use refuse.
 */
#include "w_gphcal.h"

#include "plot.h"
#include "plotcurve.h"
#include "ui_w_gphcal.h"

#include "Helper/fit.h"
#include "Helper/prompt.h"

#include <qwt_symbol.h>

#include <cmath>

namespace {
constexpr int SymbolSize = 6;
// Share of the measured range by which the line extends past each end.
constexpr double LineMarginFraction = 0.2;
constexpr int ShownDecimals = 5;

QString fixed(double value)
{
    return QString::number(value, 'f', ShownDecimals);
}
} // namespace

w_gphCal::w_gphCal(QWidget* parent, QVector<double>* measuredValues, QVector<double>* referenceValues,
                   float* intercept, float* slope, bool* use)
    : QDialog(parent)
    , ui(new Ui::w_gphCal)
    , m_measured(measuredValues)
    , m_reference(referenceValues)
    , m_interceptOut(intercept)
    , m_slopeOut(slope)
    , m_useOut(use)
{
    ui->setupUi(this);
    m_plot = new Plot(this, false, false, false);
    ui->vLayoutPlot->addWidget(m_plot);
    showFit();
}

w_gphCal::~w_gphCal()
{
    delete ui;
}

bool w_gphCal::isFitUsable() const
{
    return std::isfinite(m_slope) && std::isfinite(m_intercept);
}

void w_gphCal::showFit()
{
    m_plot->removeAllCurves();
    addValuesCurve();

    double slope = 0;
    double intercept = 0;
    // The fit gives doubles. They are narrowed to float for the outputs, while the labels show the
    // double values.
    linearLeastSquaresFit(m_measured, m_reference, &slope, &intercept);
    m_slope = float(slope);
    m_intercept = float(intercept);
    addBestFitCurve(slope, intercept);

    ui->lbl_Slope->setText(fixed(slope));
    ui->lbl_Intercept->setText(fixed(intercept));
    ui->lbl_R2->setText(fixed(calculateRSquared(*m_measured, *m_reference)));
    m_plot->replotAndSetZoomBase();
}

void w_gphCal::addValuesCurve()
{
    plotCurve* values = m_plot->addCurve(tr("Calibration Values"));
    values->setStyle(QwtPlotCurve::NoCurve);
    values->setSymbol(new QwtSymbol(QwtSymbol::Ellipse, QBrush(), QPen(Qt::blue), QSize(SymbolSize, SymbolSize)));
    // Points are drawn only up to the shorter vector's length. setRawSamples keeps pointers into
    // the caller's vectors, so they must not change or be freed while the dialog is shown.
    const int count = qMin(m_measured->size(), m_reference->size());
    values->setRawSamples(m_measured->constData(), m_reference->constData(), count);
}

// The line spans the measured values with a fifth of their range to spare
// on either side. A fit that has no line shows none, so the scales stay
// those of the values.
void w_gphCal::addBestFitCurve(double slope, double intercept)
{
    plotCurve* line = m_plot->addCurve(tr("Best Fit"));
    line->setPen(QPen(Qt::green));
    if (m_measured->isEmpty() || !isFitUsable())
        return;
    double largest = 0;
    double smallest = 0;
    getMinMax(*m_measured, &largest, &smallest);
    // Example: measured values from 2 to 12 give a margin of 2, so the line runs from x 0 to x 14.
    const double margin = (largest - smallest) * LineMarginFraction;
    const double x0 = smallest - margin;
    const double x1 = largest + margin;
    line->setSamples(QVector<double>{x0, x1}, QVector<double>{slope * x0 + intercept, slope * x1 + intercept});
}

void w_gphCal::on_btnUse_clicked()
{
    if (!isFitUsable()) {
        prompt::information(this, tr("Calibration"),
                            tr("No calibration line can be fitted through these values. At least two different "
                               "measured values are needed."));
        return;
    }
    // Each output is written only when its pointer is non-null.
    if (m_useOut)
        *m_useOut = true;
    if (m_interceptOut)
        *m_interceptOut = m_intercept;
    if (m_slopeOut)
        *m_slopeOut = m_slope;
    done(QDialog::Accepted);
}

void w_gphCal::on_btnCancel_clicked()
{
    // Cancel leaves the intercept and slope outputs unchanged.
    if (m_useOut)
        *m_useOut = false;
    done(QDialog::Rejected);
}
