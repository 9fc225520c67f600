#ifndef TEV_WIDGETS_W_PLOTEXPORTFORMAT_H
#define TEV_WIDGETS_W_PLOTEXPORTFORMAT_H

#include <QDialog>
#include <QList>
#include <QPixmap>
#include <QString>

namespace Ui {
class w_plotExportFormat;
}

// The choice of how a view's plots are exported: directory, file-name
// prefix, file type, image size and which plots. It writes no files: on Save
// it fills the caller's variables (after asking before any existing file
// would be overwritten) and closes accepted; the caller then writes the files
// (plotExportFileName, exportPlotFiles).
class w_plotExportFormat : public QDialog
{
    Q_OBJECT
public:
    // imageSize points at two ints: width and height. The pointers must stay
    // valid while the dialog is open.
    w_plotExportFormat(QWidget* parent, QString* filePrefix, QString* fileType, int* imageSize,
                       QString* exportDirectory, QList<QPixmap>* plotPreviews, QList<int>* selectedPlots);
    ~w_plotExportFormat() override;

public slots:
    void on_comboBox_currentIndexChanged(int index);
    void on_btnCancel_clicked();
    void on_btnSelect_clicked();
    void createPreview();
    void on_txt_filenamePrefix_textChanged(const QString& text);
    void on_listWidget_currentRowChanged(int currentRow);
    void on_btn_directorySelect_clicked();

private:
    Ui::w_plotExportFormat* ui;
    QString* filePrefix;
    QString* fileType;
    int* imageSize;
    QString* exportDirectory;
    QList<QPixmap>* plotPreviews;
    QList<int>* selectedPlots;

    void fillFileTypes();
    void fillPlotList();
    QStringList existingTargets() const;
};

#endif
