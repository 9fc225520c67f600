/*
 * Writes QwtPlot renderings to PDF, SVG or raster image files and to the clipboard, and tells the
 * user the outcome through prompt. renderPlotDocument chooses the painting target from the file
 * name's suffix, paints through QwtPlotRenderer into a QSaveFile and commits only on success. The
 * export functions loop over the chosen plots and collect one message per failed file. Sizes are
 * given in millimetres and turned into device units at the given dots per inch.
 */
#include "plotdocumentwriter.h"

#include "Helper/prompt.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPixmap>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSvgGenerator>
#include <qwt_plot.h>
#include <qwt_plot_renderer.h>

namespace {
constexpr double millimetresPerInch = 25.4;
// Beyond this a raster document would need gigabytes.
constexpr qint64 maximumRasterPixels = 200LL * 1000 * 1000;

bool failWith(QString* errorText, const QString& reason)
{
    if (errorText)
        *errorText = reason;
    return false;
}

// Example: 100 by 50 mm at 85 dpi gives about 334.6 by 167.3 device units.
QRectF documentRect(const QSizeF& sizeMillimetres, int resolution)
{
    return QRectF(QPointF(0, 0), sizeMillimetres * resolution / millimetresPerInch);
}

bool paintPdf(QwtPlot* plot, QIODevice* device, const QSizeF& sizeMillimetres, int resolution)
{
    QPdfWriter writer(device);
    writer.setPageSize(QPageSize(sizeMillimetres, QPageSize::Millimeter));
    // Zero margins, so the plot fills the whole page.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    writer.setResolution(resolution);
    writer.setTitle(plot->title().text());
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    QwtPlotRenderer().render(plot, &painter, documentRect(sizeMillimetres, resolution));
    return painter.end();
}

bool paintSvg(QwtPlot* plot, QIODevice* device, const QSizeF& sizeMillimetres, int resolution)
{
    const QRectF rect = documentRect(sizeMillimetres, resolution);
    QSvgGenerator generator;
    generator.setOutputDevice(device);
    generator.setTitle(plot->title().text());
    // The SVG size is rounded to whole units, while the view box keeps the exact rectangle.
    generator.setSize(rect.size().toSize());
    generator.setViewBox(rect);
    generator.setResolution(resolution);
    QPainter painter;
    if (!painter.begin(&generator))
        return false;
    QwtPlotRenderer().render(plot, &painter, rect);
    return painter.end();
}

bool paintImage(QwtPlot* plot, QIODevice* device, const QByteArray& format, const QSizeF& sizeMillimetres,
                int resolution, QString* errorText)
{
    const QRectF rect = documentRect(sizeMillimetres, resolution);
    const QSize pixels = rect.size().toSize();
    // Widened to qint64 so the product cannot overflow int before the comparison; 200 million
    // pixels is the limit.
    if (qint64(pixels.width()) * pixels.height() > maximumRasterPixels)
        return failWith(errorText, QStringLiteral("The image would be too large"));
    QImage image(pixels, QImage::Format_ARGB32);
    // A null image means the pixel buffer could not be allocated.
    if (image.isNull())
        return failWith(errorText, QStringLiteral("Not enough memory for the image"));
    // Example: 85 dpi is 85000 / 25.4 ≈ 3346.5 dots per metre, stored as 3346, so the file records
    // the intended physical size.
    const int dotsPerMetre = qRound(resolution * 1000.0 / millimetresPerInch);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    // A white fill gives the image a background; formats such as JPG have no transparency.
    image.fill(QColor(Qt::white));
    QPainter painter(&image);
    QwtPlotRenderer().render(plot, &painter, rect);
    painter.end();
    if (!image.save(device, format.constData()))
        return failWith(errorText, QStringLiteral("The image could not be written"));
    return true;
}
} // namespace

QString plotExportFileName(const QString& directory, const QString& prefix, int plotIndex, const QString& fileType)
{
    // Example: directory out, prefix run, index 0 and .png give out/run_1.png.
    const QString base = QStringLiteral("%1/%2_").arg(directory, prefix);
    return QStringLiteral("%1%2%3").arg(base).arg(plotIndex + 1).arg(fileType);
}

bool renderPlotDocument(QwtPlot* plot, const QString& fileName, const QSizeF& sizeMillimetres, int resolution,
                        QString* errorText)
{
    if (!plot)
        return failWith(errorText, QStringLiteral("There is no plot"));
    if (!(sizeMillimetres.width() > 0 && sizeMillimetres.height() > 0) || resolution <= 0)
        return failWith(errorText, QStringLiteral("The document size is not valid"));
    // The lowered suffix serves both as the format test and as the format name passed on to
    // QImage::save.
    const QByteArray format = QFileInfo(fileName).suffix().toLower().toLatin1();
    const bool vector = format == "pdf" || format == "svg";
    if (!vector && !QImageWriter::supportedImageFormats().contains(format))
        return failWith(errorText, QStringLiteral("The file type is not supported"));

    // QSaveFile writes to a temporary file, so an existing file is kept until commit succeeds.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return failWith(errorText, file.errorString());
    bool painted = false;
    if (format == "pdf")
        painted = paintPdf(plot, &file, sizeMillimetres, resolution);
    else if (format == "svg")
        painted = paintSvg(plot, &file, sizeMillimetres, resolution);
    else
        painted = paintImage(plot, &file, format, sizeMillimetres, resolution, errorText);
    if (!painted) {
        // Discards the partial output, leaving any earlier file untouched.
        file.cancelWriting();
        // paintImage may already have set a precise reason; the generic one is used only when none
        // was given.
        if (errorText && errorText->isEmpty())
            *errorText = QStringLiteral("The document could not be drawn");
        return false;
    }
    if (!file.commit())
        return failWith(errorText, file.errorString());
    return true;
}

QStringList writePlotFiles(const QList<QwtPlot*>& plots, const QList<int>& chosenPlots, const QString& directory,
                           const QString& prefix, const QString& fileType, const QSizeF& sizeMillimetres,
                           int resolution)
{
    QStringList failures;
    // An index outside plots becomes a null plot, which renderPlotDocument reports as a failure
    // for that file name.
    for (int index : chosenPlots) {
        const QString fileName = plotExportFileName(directory, prefix, index, fileType);
        QString reason;
        QwtPlot* plot = index >= 0 && index < plots.size() ? plots.at(index) : nullptr;
        if (!renderPlotDocument(plot, fileName, sizeMillimetres, resolution, &reason))
            failures.append(fileName + QStringLiteral(": ") + reason);
    }
    return failures;
}

bool reportPlotExport(QWidget* parent, const QStringList& failures, const QString& directory)
{
    if (!failures.isEmpty()) {
        // Any failure gives a warning listing every failed file with its reason, and returns
        // false.
        prompt::warning(parent, QStringLiteral("Plot Export"),
                        QStringLiteral("These plots could not be exported:\r\n") + failures.join(QStringLiteral("\r\n")));
        return false;
    }
    prompt::information(parent, QStringLiteral("Plot Export"),
                        QStringLiteral("Plot export complete\r\nThe files are in %1").arg(QDir::toNativeSeparators(directory)));
    return true;
}

bool exportPlotFiles(QWidget* parent, const QList<QwtPlot*>& plots, const QList<int>& chosenPlots,
                     const QString& directory, const QString& prefix, const QString& fileType,
                     const QSizeF& sizeMillimetres, int resolution)
{
    return reportPlotExport(
        parent, writePlotFiles(plots, chosenPlots, directory, prefix, fileType, sizeMillimetres, resolution),
        directory);
}

void copyPlotToClipboard(QWidget* parent, QwtPlot* plot, const QSize& pixels)
{
    // The white fill before rendering gives the copied pixmap an opaque background.
    QPixmap pixmap(pixels);
    pixmap.fill(Qt::white);
    QwtPlotRenderer renderer;
    renderer.renderTo(plot, pixmap);
    QGuiApplication::clipboard()->setPixmap(pixmap);
    prompt::information(parent, QStringLiteral("Copied to clibpoard"),
                        QStringLiteral("Your plot has been copied to clipboard"));
}

bool savePlotImage(QWidget* parent, QwtPlot* plot, const QString& proposedName, const QSizeF& sizeMillimetres)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The filter offers JPG, but the format actually written follows the extension of the returned
    // name, at the default resolution.
    const QString name = prompt::saveFileName(parent, QStringLiteral("Save File"), QDir(folder).filePath(proposedName),
                                              QStringLiteral("JPG File (*.jpg)"))
                             .trimmed();
    // Cancelling, or a name that is blank after trimming, writes nothing.
    if (name.isEmpty())
        return false;
    return renderPlotDocument(plot, name, sizeMillimetres);
}
