#ifndef TEV_WIDGETS_PLOTDOCUMENTWRITER_H
#define TEV_WIDGETS_PLOTDOCUMENTWRITER_H

#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QWidget;
class QwtPlot;

// The dots per inch plot documents are written at.
constexpr int plotDocumentResolution = 85;

// "<directory>/<prefix>_<plotIndex + 1><fileType>", the name of an exported
// plot; fileType includes the dot (".png").
QString plotExportFileName(const QString& directory, const QString& prefix, int plotIndex, const QString& fileType);

// Renders a plot into a file of the given size in millimetres, as PDF, SVG or
// an image in any format Qt writes (BMP, JPG, PNG...), chosen by the file
// name's extension. The file is replaced only when the whole document was
// written. Returns false, with the reason in *errorText, when it was not.
bool renderPlotDocument(QwtPlot* plot, const QString& fileName, const QSizeF& sizeMillimetres,
                        int resolution = plotDocumentResolution, QString* errorText = nullptr);

// Writes the chosen plots (indexes into plots) under the export names and
// tells the user either "Plot export complete" or which files failed and why.
// Returns true when every file was written.
bool exportPlotFiles(QWidget* parent, const QList<QwtPlot*>& plots, const QList<int>& chosenPlots,
                     const QString& directory, const QString& prefix, const QString& fileType,
                     const QSizeF& sizeMillimetres, int resolution = plotDocumentResolution);
// The two halves of exportPlotFiles: writing, which returns the files that
// failed with their reasons, and telling the user.
QStringList writePlotFiles(const QList<QwtPlot*>& plots, const QList<int>& chosenPlots, const QString& directory,
                           const QString& prefix, const QString& fileType, const QSizeF& sizeMillimetres,
                           int resolution = plotDocumentResolution);
bool reportPlotExport(QWidget* parent, const QStringList& failures, const QString& directory);

// Renders the plot into a pixmap of the size, puts it on the clipboard and
// tells the user so.
void copyPlotToClipboard(QWidget* parent, QwtPlot* plot, const QSize& pixels);
// Asks for a JPG file, proposing the desktop folder and the name, and renders
// the plot into it as a document of the size in millimetres; a blank answer
// writes nothing. True when a file was written.
bool savePlotImage(QWidget* parent, QwtPlot* plot, const QString& proposedName, const QSizeF& sizeMillimetres);

#endif
