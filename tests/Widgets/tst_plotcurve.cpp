#include "Widgets/plot.h"
#include "Widgets/plotcurve.h"
#include "curveimages.h"
#include "plottesting.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>
#include <qwt_plot_curve.h>
#include <qwt_plot_renderer.h>
#include <qwt_scale_map.h>

// Samples reached only through sample(), counting the calls: shows how many
// samples an operation looks at.
class CountingSeries : public QwtSeriesData<QPointF>
{
public:
    explicit CountingSeries(QVector<QPointF> points) : points(std::move(points)) {}
    size_t size() const override { return size_t(points.size()); }
    QPointF sample(size_t i) const override
    {
        ++reads;
        return points.at(int(i));
    }
    QRectF boundingRect() const override { return QRectF(0, -1000, points.size(), 2000); }
    mutable qint64 reads = 0;

private:
    QVector<QPointF> points;
};

class tst_PlotCurve : public QObject
{
    Q_OBJECT

private slots:
    void selectingSwapsThePenOnce();
    void penSetWhileSelectedIsLostAtDeselection();

    void columnReductionKeepsFirstExtremesAndLast_data();
    void columnReductionKeepsFirstExtremesAndLast();
    void drawsLikePlainQwtCurve_data();
    void drawsLikePlainQwtCurve();

    void pickAgreesWithFullSearch_data();
    void pickAgreesWithFullSearch();
    void drawingAndPickingLookOnlyNearTheView();
    void sortednessFollowsNewSamples();
    void vectorDocumentsGetEverySample();
    void onlyAVisibleFillNeedsEverySample_data();
    void onlyAVisibleFillNeedsEverySample();
};

namespace {
const QSize plotSize(600, 400);

QVector<QPointF> randomWalk(int count, double xStep, quint32 seed)
{
    QRandomGenerator random(seed);
    QVector<QPointF> points(count);
    double y = 0.0;
    for (int i = 0; i < count; ++i) {
        y += random.generateDouble() - 0.5;
        points[i] = QPointF(i * xStep, y + 20.0 * std::sin(i * 0.0005));
    }
    return points;
}

// A slow wave of amplitude 100 at x = 0, 1, 2...
CountingSeries* sineSeries(int count)
{
    QVector<QPointF> points(count);
    for (int i = 0; i < count; ++i)
        points[i] = QPointF(i, std::sin(i * 0.01) * 100.0);
    return new CountingSeries(points);
}

// x back and forth, so the samples are not sorted.
QVector<QPointF> backAndForth(int count, quint32 seed)
{
    QVector<QPointF> points = randomWalk(count, 1.0, seed);
    for (int i = 0; i < count; ++i)
        points[i].setX(count / 2.0 + count / 2.0 * std::sin(i * 0.0003));
    return points;
}

} // namespace

void tst_PlotCurve::selectingSwapsThePenOnce()
{
    plotCurve item;
    const QPen own(Qt::darkRed, 3, Qt::DashLine);
    item.setPen(own);
    QSignalSpy changes(&item, &plotCurve::selectionChanged);

    item.setSelected(true);
    item.setSelected(true);
    QCOMPARE(changes.count(), 1);
    QVERIFY(item.selected());
    QCOMPARE(item.pen(), QPen(Qt::blue, 2.0, Qt::DashDotDotLine));

    item.setSelected(false);
    item.setSelected(false);
    QCOMPARE(changes.count(), 2);
    QCOMPARE(changes.at(1).at(0).toBool(), false);
    QCOMPARE(item.pen(), own);
}

void tst_PlotCurve::penSetWhileSelectedIsLostAtDeselection()
{
    plotCurve item;
    item.setPen(QPen(Qt::green, 1));
    item.setSelected(true);
    item.setPen(QPen(Qt::yellow, 5));
    item.setSelected(false);
    QCOMPARE(item.pen(), QPen(Qt::green, 1));
}

void tst_PlotCurve::columnReductionKeepsFirstExtremesAndLast_data()
{
    QTest::addColumn<QVector<QPointF>>("samples");
    QTest::addColumn<QPolygonF>("expected");

    // x maps one to one onto pixels, y onto 100 - y; samples 0.4 apart fall
    // into columns by rounding.
    QTest::newRow("one column, low before high")
        << QVector<QPointF>{{10.0, 5}, {10.1, 1}, {10.2, 9}, {10.3, 3}, {10.4, 4}}
        << QPolygonF(QVector<QPointF>{{10, 95}, {10, 99}, {10, 91}, {10, 96}});
    QTest::newRow("one column, high before low")
        << QVector<QPointF>{{10.0, 5}, {10.1, 9}, {10.2, 1}, {10.3, 3}}
        << QPolygonF(QVector<QPointF>{{10, 95}, {10, 91}, {10, 99}, {10, 97}});
    QTest::newRow("extremes at the ends are not repeated")
        << QVector<QPointF>{{20.0, 1}, {20.1, 5}, {20.2, 9}}
        << QPolygonF(QVector<QPointF>{{20, 99}, {20, 91}});
    QTest::newRow("first of equal extremes")
        << QVector<QPointF>{{30.0, 5}, {30.1, 2}, {30.2, 2}, {30.3, 5}}
        << QPolygonF(QVector<QPointF>{{30, 95}, {30, 98}, {30, 95}});
    QTest::newRow("one sample per column")
        << QVector<QPointF>{{1, 1}, {2, 2}, {3, 3}}
        << QPolygonF(QVector<QPointF>{{1, 99}, {2, 98}, {3, 97}});
    QTest::newRow("NaN is no extreme")
        << QVector<QPointF>{{40.0, 5}, {40.1, qQNaN()}, {40.2, 7}, {40.3, 6}}
        << QPolygonF(QVector<QPointF>{{40, 95}, {40, 93}, {40, 94}});
    QTest::newRow("unsorted samples reduce in runs")
        << QVector<QPointF>{{50.0, 5}, {50.1, 1}, {50.2, 4}, {60.0, 2}, {50.3, 3}}
        << QPolygonF(QVector<QPointF>{{50, 95}, {50, 99}, {50, 96}, {60, 98}, {50, 97}});
}

void tst_PlotCurve::columnReductionKeepsFirstExtremesAndLast()
{
    QFETCH(QVector<QPointF>, samples);
    QFETCH(QPolygonF, expected);
    plotCurve item;
    item.setSamples(samples);
    QwtScaleMap xMap;
    xMap.setScaleInterval(0, 100);
    xMap.setPaintInterval(0, 100);
    QwtScaleMap yMap;
    yMap.setScaleInterval(0, 100);
    yMap.setPaintInterval(100, 0);

    const QPolygonF line = item.reducedLine(xMap, yMap, true, 0, -1);
    QCOMPARE(line, expected);
}

void tst_PlotCurve::drawsLikePlainQwtCurve_data()
{
    QTest::addColumn<QVector<QPointF>>("samples");
    QTest::addColumn<double>("viewFrom");
    QTest::addColumn<double>("viewTo");
    QTest::addColumn<bool>("antialiased");
    QTest::addColumn<double>("penWidth");
    // The shares of the pixels that may differ from the full drawing, at all
    // and by more than a quarter of a colour channel's range; every
    // differing pixel must touch the line as both draw it.
    QTest::addColumn<double>("differingLimit");
    QTest::addColumn<double>("markedLimit");

    const QVector<QPointF> walk = randomWalk(200000, 1.0, 11);
    const QVector<QPointF> few = randomWalk(300, 1.0, 12);
    const QVector<QPointF> unsorted = backAndForth(200000, 13);
    // Lines drawn without anti-aliasing, with a cosmetic pen and with a pen
    // one pixel wide: Qt's aliased stroker decides whether the pixel where
    // two segments join is drawn from the direction of the segments around
    // it (from (4, 5) through (5, 6) and (5, 2) to (6, 2) it leaves (5, 6)
    // out), so a line through fewer points of a column can lose or gain an
    // end pixel of the column's run (measured: 0.001% to 0.01% of the image
    // on sorted samples, 0.19% on the unsorted ones, whose runs are short);
    // nothing else may differ.
    for (const double width : {0.0, 1.0}) {
        const QByteArray pen = width > 0 ? ", 1 pixel pen" : ", cosmetic pen";
        QTest::newRow("200k samples, whole range" + pen) << walk << 0.0 << 199999.0 << false << width << 0.0002 << 0.0002;
        QTest::newRow("200k samples, zoomed into the middle" + pen) << walk << 90000.0 << 93000.0 << false << width
                                                                     << 0.0002 << 0.0002;
        QTest::newRow("200k samples, view past the last sample" + pen) << walk << 150000.0 << 260000.0 << false
                                                                        << width << 0.0002 << 0.0002;
        QTest::newRow("fewer samples than pixels" + pen) << few << 0.0 << 299.0 << false << width << 0.0 << 0.0;
        QTest::newRow("200k unsorted samples" + pen) << unsorted << 0.0 << 200000.0 << false << width << 0.002 << 0.002;
    }
    // Anti-aliased, a line drawn over itself in a column shades its pixels a
    // little darker each time, which the reduced line does once or twice:
    // many pixels of a dense column differ in shade, few by much (measured:
    // 2.8% and 0.35% of the pixels differ, 1.06% and 0.09% by much).
    QTest::newRow("200k samples, whole range, anti-aliased") << walk << 0.0 << 199999.0 << true << 0.0 << 1.0
                                                             << 0.02;
    QTest::newRow("200k samples, zoomed, anti-aliased") << walk << 90000.0 << 93000.0 << true << 0.0 << 1.0 << 0.02;
}

void tst_PlotCurve::drawsLikePlainQwtCurve()
{
    QFETCH(QVector<QPointF>, samples);
    QFETCH(double, viewFrom);
    QFETCH(double, viewTo);
    QFETCH(bool, antialiased);
    QFETCH(double, penWidth);
    QFETCH(double, differingLimit);
    QFETCH(double, markedLimit);
    Plot plot(nullptr, false, false, false);
    plot.resize(plotSize);
    plot.setXAxisScale(viewFrom, viewTo);
    const QPen pen(Qt::blue, penWidth);

    plotCurve* ours = plot.addCurve(QStringLiteral("ours"));
    ours->setRenderHint(QwtPlotItem::RenderAntialiased, antialiased);
    ours->setPen(pen);
    ours->setSamples(samples);
    plot.replot();
    const QImage ourImage = curveimages::render(plot);

    ours->detach();
    auto* plain = new QwtPlotCurve(QStringLiteral("plain"));
    plain->setRenderHint(QwtPlotItem::RenderAntialiased, antialiased);
    plain->setPen(pen);
    plain->setSamples(samples);
    plain->attach(&plot);
    plot.replot();
    const QImage plainImage = curveimages::render(plot);
    delete ours;
    // The same plot without the curve, on the same scales.
    plot.setAxisScaleDiv(QwtPlot::yLeft, plot.axisScaleDiv(QwtPlot::yLeft));
    plain->setVisible(false);
    plot.replot();
    const QImage emptyImage = curveimages::render(plot);

    const curveimages::Comparison comparison = curveimages::compare(ourImage, plainImage, emptyImage);
    QVERIFY2(comparison.lineShare > 0.001, "the plain curve drew next to nothing");
    QVERIFY2(comparison.differingShare <= differingLimit,
             qPrintable(QString::number(comparison.differingShare * 100) + "% of the pixels differ"));
    QVERIFY2(comparison.markedShare <= markedLimit,
             qPrintable(QString::number(comparison.markedShare * 100) + "% of the pixels differ by much"));
    QCOMPARE(comparison.strayPixels, 0);
    // Where the full drawing lies: not matching it better a pixel aside,
    // which shades alone can hide in an anti-aliased drawing.
    QVERIFY2(curveimages::linesUp(comparison),
             qPrintable(QString("the curve matches the full drawing better a pixel aside: %1 as drawn, %2 moved")
                            .arg(comparison.alignedMismatch)
                            .arg(comparison.shiftedMismatch)));
}

void tst_PlotCurve::pickAgreesWithFullSearch_data()
{
    QTest::addColumn<QVector<QPointF>>("samples");
    QTest::newRow("sorted") << randomWalk(50000, 1.0, 21);
    QTest::newRow("unsorted") << backAndForth(20000, 22);
}

void tst_PlotCurve::pickAgreesWithFullSearch()
{
    QFETCH(QVector<QPointF>, samples);
    Plot plot(nullptr, false, false, false);
    plotCurve* item = plot.addCurve(QStringLiteral("c"));
    item->setSamples(samples);
    QVERIFY(plottesting::showPlot(&plot, plotSize));

    QRandomGenerator random(5);
    int picks = 0;
    for (int i = 0; i < 400; ++i) {
        const QPoint pos(random.bounded(plot.canvas()->width()), random.bounded(plot.canvas()->height()));
        double full = 0.0;
        item->closestPoint(pos, &full);
        double near = -1.0;
        const int index = item->closestPointWithin(pos, Plot::pickRadius, &near);
        const bool pickedByFullSearch = full < Plot::pickRadius;
        QCOMPARE(index >= 0 && near < Plot::pickRadius, pickedByFullSearch);
        if (pickedByFullSearch) {
            QCOMPARE(near, full);
            ++picks;
        }
    }
    QVERIFY(picks > 20);
}

void tst_PlotCurve::drawingAndPickingLookOnlyNearTheView()
{
    const int count = 1000000;
    auto* series = sineSeries(count);
    Plot plot(nullptr, false, false, false);
    plot.setYAxisScale(-100, 100);
    plot.setXAxisScale(500000, 510000);
    plotCurve* item = plot.addCurve(QStringLiteral("c"));
    item->setSamples(series);
    QVERIFY(plottesting::showPlot(&plot, plotSize));
    curveimages::render(plot);

    // The order and the block extremes are learnt once.
    QVERIFY(item->isSortedByX());
    series->reads = 0;
    curveimages::render(plot);
    QVERIFY2(series->reads < count / 20, qPrintable(QString::number(series->reads)));

    series->reads = 0;
    const QPoint onCurve(plot.canvas()->width() / 2, int(plot.transform(QwtPlot::yLeft, std::sin(5050.0) * 100.0)));
    double distance = 0;
    item->closestPointWithin(onCurve, Plot::pickRadius, &distance);
    QVERIFY2(series->reads < 1000, qPrintable(QString::number(series->reads)));

    plot.setXAxisScale(0, count);
    plot.replot();
    series->reads = 0;
    curveimages::render(plot);
    QVERIFY2(series->reads < count / 10, qPrintable(QString::number(series->reads)));
}

void tst_PlotCurve::sortednessFollowsNewSamples()
{
    plotCurve item;
    item.setSamples(QVector<QPointF>{{1, 1}, {2, 2}, {2, 3}});
    QVERIFY(item.isSortedByX());
    item.setSamples(QVector<QPointF>{{1, 1}, {3, 2}, {2, 3}});
    QVERIFY(!item.isSortedByX());
    item.setSamples(QVector<double>{qQNaN(), 1}, QVector<double>{1, 2});
    QVERIFY(!item.isSortedByX());
    item.setSamples(QVector<QPointF>());
    QVERIFY(item.isSortedByX());
}

void tst_PlotCurve::vectorDocumentsGetEverySample()
{
    // A document can be enlarged after it is written, so it gets the whole
    // line, not one reduced to the pixel columns of its page.
    const int count = 100000;
    Plot plot(nullptr, false, false, false);
    plot.resize(plotSize);
    plot.addCurve(QStringLiteral("c"))->setSamples(randomWalk(count, 1.0, 31));
    plot.replot();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(plotSize);
    QPainter painter(&svg);
    QwtPlotRenderer().render(&plot, &painter, QRectF(QPointF(0, 0), plotSize));
    painter.end();
    // Several bytes per point of the line; the reduced line would need far
    // fewer than one per sample.
    QVERIFY2(buffer.size() > count * 4, qPrintable(QString::number(buffer.size())));
}

// The data plots give every curve a brush of its shading colour, transparent
// unless the user chose one.
void tst_PlotCurve::onlyAVisibleFillNeedsEverySample_data()
{
    QTest::addColumn<QBrush>("brush");
    QTest::addColumn<bool>("everySample");
    QTest::newRow("no brush") << QBrush() << false;
    QTest::newRow("transparent brush") << QBrush(Qt::transparent) << false;
    QTest::newRow("visible fill") << QBrush(QColor(0, 0, 255, 50)) << true;
}

void tst_PlotCurve::onlyAVisibleFillNeedsEverySample()
{
    QFETCH(QBrush, brush);
    QFETCH(bool, everySample);
    const int count = 200000;
    auto* series = sineSeries(count);
    Plot plot(nullptr, false, false, false);
    plot.setYAxisScale(-100, 100);
    plot.setXAxisScale(0, count);
    plotCurve* item = plot.addCurve(QStringLiteral("c"));
    item->setBrush(brush);
    item->setSamples(series);
    QVERIFY(plottesting::showPlot(&plot, plotSize));
    curveimages::render(plot);
    series->reads = 0;
    curveimages::render(plot);
    QCOMPARE(series->reads >= count, everySample);
}

QTEST_MAIN(tst_PlotCurve)
#include "tst_plotcurve.moc"
