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
    const QMessageBox::StandardButton answer = prompt::labelledQuestion(
        nullptr, QStringLiteral("CSV File format"), text,
        {{QMessageBox::Yes, QStringLiteral("Local")}, {QMessageBox::No, QStringLiteral("Alternate")},
         {QMessageBox::Cancel, QStringLiteral("Cancel")}},
        QMessageBox::Cancel);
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
    const QString path = prompt::saveFileName(this, QStringLiteral("Export to..."),
                                              QStringLiteral("%1/%2").arg(lastSaveLocation, name),
                                              QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty())
        return;
    lastSaveLocation = QFileInfo(path).absolutePath();
    // The file is written on a worker; only its end tells whether it was.
    // Meanwhile the wait page shows its progress: the writer holds the data
    // set, so the table could show nothing.
    auto* finished = new QMetaObject::Connection;
    *finished = connect(currentData, &TevData::exportFinished, this, [this, finished, name, path](bool ok) {
        disconnect(*finished);
        delete finished;
        if (!filtering)
            setBusy(false);
        reportCsvExport(ok, name, path);
    });
    if (!currentData->exportCsv(path, withMetadata, withMetadata, format.decimalPoint, format.separator)) {
        disconnect(*finished);
        delete finished;
        reportCsvExport(false, name, path);
        return;
    }
    ui->progressBar_ImportProgress->setValue(0);
    setBusy(true);
}

void w_DataView::reportCsvExport(bool ok, const QString& name, const QString& path)
{
    if (ok)
        prompt::information(this, QStringLiteral("Export successful"),
                            QStringLiteral("Successfully exported data of %1 to %2.").arg(name, path));
    else
        prompt::warning(this, QStringLiteral("Export failed"), QStringLiteral("Could not export data of %1.").arg(name));
}
