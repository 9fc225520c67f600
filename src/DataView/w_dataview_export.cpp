// Exporting the shown data set as a CSV file.
#include "w_dataview.h"

#include "DataView/TevData/tevdata.h"
#include "DataView/csvformat.h"
#include "Helper/prompt.h"
#include "ui_w_dataview.h"

#include <QFileInfo>
#include <QGuiApplication>

namespace {
// Alt alone asks which of the two formats to write; false when cancelled.
// Return goes on in the local format, Escape cancels.
bool askCsvFormat(CsvFormat& format)
{
    const QLocale locale;
    const bool commaGroups = locale.groupSeparator() == QLatin1Char(',');
    const QString text = QStringLiteral("Would you like to save file in local format ('%1' for separator and  '%2' for "
                                        "decimal) or in alternate format ('%3' for separator and  '%4' for decimal)?")
                             .arg(commaGroups ? QStringLiteral(",") : QStringLiteral(";"),
                                  commaGroups ? QStringLiteral(".") : QStringLiteral(","),
                                  commaGroups ? QStringLiteral(";") : QStringLiteral(","),
                                  commaGroups ? QStringLiteral(",") : QStringLiteral("."));
    const QMessageBox::StandardButton answer = prompt::labelledChoice(
        nullptr, QStringLiteral("CSV File format"), text,
        {{QMessageBox::Yes, QStringLiteral("Local")}, {QMessageBox::No, QStringLiteral("Alternate")},
         {QMessageBox::Cancel, QStringLiteral("Cancel")}},
        QMessageBox::Yes, QMessageBox::Cancel);
    if (answer == QMessageBox::No)
        format = CsvFormat::alternate(locale);
    return answer == QMessageBox::Yes || answer == QMessageBox::No;
}
} // namespace

void w_DataView::exportCsvFile(bool withMetadata)
{
    exportCsvFileAs(withMetadata, QGuiApplication::queryKeyboardModifiers() == Qt::AltModifier);
}

void w_DataView::exportCsvFileAs(bool withMetadata, bool askFormat)
{
    if (!currentData)
        return;
    CsvFormat format = CsvFormat::local(QLocale());
    if (askFormat && !askCsvFormat(format))
        return;
    const QString name = currentData->name();
    const QString path = askCsvExportPath(name);
    if (path.isEmpty())
        return;
    lastSaveLocation = QFileInfo(path).absolutePath();
    // The file is written on a worker; only its end tells whether it was.
    // Meanwhile the wait page shows its progress and a Cancel button: the
    // writer holds the data set, so the table could show nothing.
    TevData* data = currentData;
    auto* finished = new QMetaObject::Connection;
    *finished = connect(data, &TevData::exportFinished, this, [this, data, finished, name, path](bool ok) {
        disconnect(*finished);
        delete finished;
        ui->btn_CancelExport->hide();
        exportingData = nullptr;
        if (!filtering)
            setBusy(false);
        // A Cancel that came after the last row leaves a whole file: told.
        if (ok || !exportCancelled)
            reportCsvExport(ok, name, path, data->exportProblem());
    });
    if (!data->exportCsv(path, withMetadata, withMetadata, format.decimalPoint, format.separator)) {
        disconnect(*finished);
        delete finished;
        reportCsvExport(false, name, path, data->exportProblem());
        return;
    }
    exportingData = data;
    exportCancelled = false;
    ui->progressBar_ImportProgress->setValue(0);
    ui->btn_CancelExport->show();
    setBusy(true);
    // The keys go to it: Space presses it, Escape stops the export too.
    ui->btn_CancelExport->setFocus();
}

// The name the user gives, with ".csv" added when it has no such ending;
// a file that then exists is replaced only when the user says so (the
// dialog asked about the name as typed). Empty when the user cancels.
QString w_DataView::askCsvExportPath(const QString& name)
{
    const QString csv = QStringLiteral(".csv");
    return prompt::saveFileNameWithSuffix(this, QStringLiteral("Export to..."),
                                          QStringLiteral("%1/%2%3").arg(lastSaveLocation, name, csv),
                                          QStringLiteral("CSV (*.csv)"), csv);
}

void w_DataView::on_btn_CancelExport_clicked()
{
    if (!exportingData)
        return;
    exportCancelled = true;
    exportingData->cancelExport();
}

void w_DataView::reportCsvExport(bool ok, const QString& name, const QString& path, const QString& problem)
{
    if (ok)
        prompt::information(this, QStringLiteral("Export successful"),
                            QStringLiteral("Successfully exported data of %1 to %2.").arg(name, path));
    else
        prompt::warning(this, QStringLiteral("Export failed"),
                        QStringLiteral("Could not export data of %1. %2").arg(name, problem));
}
