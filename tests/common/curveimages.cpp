#include "curveimages.h"

#include <qwt_plot.h>
#include <qwt_plot_renderer.h>

namespace curveimages {

QImage render(QwtPlot& plot)
{
    QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
    const int dotsPerMetre = qRound(plot.logicalDpiX() / 0.0254);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    image.fill(Qt::white);
    QwtPlotRenderer().renderTo(&plot, image);
    return image;
}

namespace {

int channelDifference(QRgb a, QRgb b)
{
    return qMax(qMax(qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b))),
                qMax(qAbs(qBlue(a) - qBlue(b)), qAbs(qAlpha(a) - qAlpha(b))));
}

bool curveInBothAround(const QImage& a, const QImage& b, const QImage& empty, int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint p(x + dx, y + dy);
            if (a.rect().contains(p) && a.pixel(p) != empty.pixel(p) && b.pixel(p) != empty.pixel(p))
                return true;
        }
    }
    return false;
}

} // namespace

Comparison compare(const QImage& reduced, const QImage& full, const QImage& withoutCurves)
{
    Comparison comparison;
    if (reduced.size() != full.size() || full.size() != withoutCurves.size() || full.isNull()) {
        comparison.differingShare = 1;
        return comparison;
    }
    qint64 differing = 0;
    qint64 line = 0;
    qint64 marked = 0;
    double difference = 0;
    for (int y = 0; y < full.height(); ++y) {
        for (int x = 0; x < full.width(); ++x) {
            const bool differs = reduced.pixel(x, y) != full.pixel(x, y);
            const int channel = channelDifference(reduced.pixel(x, y), full.pixel(x, y));
            difference += channel / 255.0;
            marked += channel > 64;
            differing += differs;
            line += full.pixel(x, y) != withoutCurves.pixel(x, y);
            comparison.strayPixels += differs && !curveInBothAround(reduced, full, withoutCurves, x, y);
        }
    }
    const double total = double(full.width()) * full.height();
    comparison.differingShare = differing / total;
    comparison.lineShare = line / total;
    comparison.meanDifference = difference / total;
    comparison.markedShare = marked / total;
    return comparison;
}

} // namespace curveimages
