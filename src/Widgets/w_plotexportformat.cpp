/*
 * Dialog that gathers plot-export settings into the caller's variables. The constructor shows the
 * current directory, fills the file-type combo and a checked list of plots, and sets a default
 * image size. Changing the type, prefix or current plot refreshes the file-name preview, the size
 * group and the preview image. Save makes sure a directory is set, then copies size, type, prefix
 * and the checked rows into the caller's pointers. It asks before closing if any target file
 * already exists. Cancel writes nothing more, though a directory picked with the folder button is
 * already stored.
 */
#include "w_plotexportformat.h"

#include "ui_w_plotexportformat.h"

#include "plotdocumentwriter.h"

#include "Helper/prompt.h"

#include <QFileInfo>

namespace {
constexpr int defaultWidth = 320;
constexpr int defaultHeight = 180;
// Index of .bmp in the type list: .png, .jpg and .bmp (0 to 2) take a pixel size, while .svg and
// .pdf disable the size group.
constexpr int lastRasterTypeIndex = 2;
const QString lineBreak = QStringLiteral("\r\n");
} // namespace

w_plotExportFormat::w_plotExportFormat(QWidget* parent, QString* filePrefix, QString* fileType, int* imageSize,
                                       QString* exportDirectory, QList<QPixmap>* plotPreviews,
                                       QList<int>* selectedPlots)
    : QDialog(parent)
    , ui(new Ui::w_plotExportFormat)
    , filePrefix(filePrefix)
    , fileType(fileType)
    , imageSize(imageSize)
    , exportDirectory(exportDirectory)
    , plotPreviews(plotPreviews)
    , selectedPlots(selectedPlots)
{
    ui->setupUi(this);
    ui->label_directory->setText(*exportDirectory);
    fillFileTypes();
    ui->spnWidth->setValue(defaultWidth);
    ui->spnHeight->setValue(defaultHeight);
    fillPlotList();
}

w_plotExportFormat::~w_plotExportFormat()
{
    delete ui;
}

void w_plotExportFormat::fillFileTypes()
{
    for (const char* type : {".png", ".jpg", ".bmp", ".svg", ".pdf"})
        ui->comboBox->addItem(QString::fromLatin1(type), QString::fromLatin1(type));
    // Going through -1 makes currentIndexChanged fire for index 0 even if 0 was already current,
    // so the size group and file-name preview are set up.
    ui->comboBox->setCurrentIndex(-1);
    ui->comboBox->setCurrentIndex(0);
}

void w_plotExportFormat::fillPlotList()
{
    for (int i = 0; i < plotPreviews->size(); ++i) {
        auto* item = new QListWidgetItem(QString::number(i + 1), ui->listWidget);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Checked);
    }
    ui->listWidget->setCurrentRow(-1);
    // Going through -1 makes currentRowChanged fire for row 0, so the first plot's preview shows;
    // with no plots the slot's range check ignores it.
    ui->listWidget->setCurrentRow(0);
}

void w_plotExportFormat::on_comboBox_currentIndexChanged(int index)
{
    // An index of -1 (no selection) also disables the size group.
    ui->groupBox->setEnabled(index >= 0 && index <= lastRasterTypeIndex);
    createPreview();
}

void w_plotExportFormat::createPreview()
{
    // "_x" stands where each plot's number goes; for example prefix " run " with .png shows
    // "run_x.png".
    ui->label_filenamePreview->setText(ui->txt_filenamePrefix->text().trimmed() + QStringLiteral("_x")
                                       + ui->comboBox->currentText());
}

void w_plotExportFormat::on_txt_filenamePrefix_textChanged(const QString&)
{
    createPreview();
}

void w_plotExportFormat::on_listWidget_currentRowChanged(int currentRow)
{
    if (currentRow >= 0 && currentRow < plotPreviews->size())
        ui->label_imagePreview->setPixmap(plotPreviews->at(currentRow));
}

void w_plotExportFormat::on_btn_directorySelect_clicked()
{
    const QString chosen = prompt::existingFolder(this, QStringLiteral("Open Directory"), *exportDirectory);
    // A cancelled or blank folder choice keeps the previous directory.
    if (chosen.trimmed().isEmpty())
        return;
    *exportDirectory = chosen;
    ui->label_directory->setText(chosen);
}

void w_plotExportFormat::on_btnCancel_clicked()
{
    done(QDialog::Rejected);
}

void w_plotExportFormat::on_btnSelect_clicked()
{
    // Without a folder the files would go to the file system's root.
    if (exportDirectory->trimmed().isEmpty())
        on_btn_directorySelect_clicked();
    // If the user still gives no folder, Save does nothing and the dialog stays open.
    if (exportDirectory->trimmed().isEmpty())
        return;
    // imageSize[0] is the width and imageSize[1] the height.
    imageSize[0] = ui->spnWidth->value();
    imageSize[1] = ui->spnHeight->value();
    *fileType = ui->comboBox->currentData().toString();
    *filePrefix = ui->txt_filenamePrefix->text().trimmed();

    // The stored rows are 0-based indices into plotPreviews, while the list labels show them from
    // 1.
    selectedPlots->clear();
    for (int row = 0; row < ui->listWidget->count(); ++row) {
        if (ui->listWidget->item(row)->checkState() == Qt::Checked)
            selectedPlots->append(row);
    }

    // existingTargets reads the values just stored, so it must run after them; answering No leaves
    // them stored with the dialog still open.
    const QStringList existing = existingTargets();
    if (!existing.isEmpty()) {
        const QString question = QStringLiteral("File(s): ") + lineBreak + existing.join(lineBreak) + lineBreak
                                 + QStringLiteral(" already exist, overwrite?");
        if (prompt::question(this, QStringLiteral("Files exist"), question, QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::No)
            == QMessageBox::No)
            return;
    }
    done(QDialog::Accepted);
}

QStringList w_plotExportFormat::existingTargets() const
{
    QStringList existing;
    // Only checked plots are checked for an existing file.
    for (int index : qAsConst(*selectedPlots)) {
        const QString name = plotExportFileName(*exportDirectory, *filePrefix, index, *fileType);
        if (QFileInfo::exists(name))
            existing.append(name);
    }
    return existing;
}
