#ifndef TEV_WIDGETS_PLOTDOCUMENTWRITER_H
#define TEV_WIDGETS_PLOTDOCUMENTWRITER_H

#include <QList>
#include <QSizeF>
#include <QString>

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

#endif
