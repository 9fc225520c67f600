/*
 * Writes a data set's rows to a CSV file on a worker thread, and handles starting, finishing and
 * cancelling that export from the data set. TevData::exportCsv checks what it can, builds a
 * tCsvExport from the options, moves it to a new WorkerThread and runs doExport when the thread
 * starts. doExport calls write and then emits finished. That signal reaches handle_exportFinished
 * queued on the data set's thread, where the worker and its thread are ended. write gathers text
 * in a QString, writes it as Latin-1 to a QSaveFile each time it passes about a million
 * characters, and commits only at the end, so a failure or a cancel leaves the target file as it
 * was.
 */
#include "tevcsvexport.h"

#include "tevdata.h"
#include "Helper/workerthread.h"

#include <QMutexLocker>
#include <QSaveFile>
#include <QThread>

namespace {
// Rows written between two progress reports.
constexpr int progressRows = 8192;
// noRowsText serves both exportCsv's early check and write's check under the lock, so the user
// sees the same words from either place.
const QString exportStage = QStringLiteral("Exporting data...");
const QString noRowsText = QStringLiteral("No rows are shown to export.");
const QString cancelledText = QStringLiteral("The export was cancelled.");
} // namespace

tCsvExport::tCsvExport(TevData* data, const Options& options, QThread* thread)
    : workerThread(thread)
    , data(data)
    , options(options)
{
    // Registers cancel as the thread's stop request, so asking the thread to stop through
    // WorkerThread sets the flag and the export ends at its next row.
    WorkerThread::setStopRequestFor(thread, [this] { cancel(); });
}

QString tCsvExport::quoted(const QString& text, QChar separator)
{
    // A field is quoted only when it holds the separator, a double quote, a CR or an LF; for
    // example, with ',' the text a;b stays as it is, while a"b becomes "a""b".
    if (!text.contains(separator) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QLatin1Char('\r')))
        return text;
    QString escaped = text;
    // Doubling each quote is the escape that RecordSplitter undoes when it meets "" inside a
    // quoted field.
    escaped.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString tCsvExport::fieldText(QString value, QChar decimalPoint, QChar separator)
{
    // Every '.' or ',' in the value is replaced, not only a decimal one. For example, 1.5 with
    // decimalPoint ',' becomes 1,5, and with separator ',' it is then quoted as "1,5".
    if (decimalPoint == QLatin1Char(','))
        value.replace(QLatin1Char('.'), QLatin1Char(','));
    else
        value.replace(QLatin1Char(','), QLatin1Char('.'));
    return quoted(value, separator);
}

void tCsvExport::doExport()
{
    // ok is set before finished is emitted, so the handler that reads succeeded() sees this run's
    // result.
    ok = write();
    emit finished(this);
}

// Whatever was written goes: the file it was to replace stays as it was.
bool tCsvExport::fail(QSaveFile* file, const QString& reason)
{
    // Returns false so that callers can end write with return fail(...).
    file->cancelWriting();
    failure = reason;
    return false;
}

bool tCsvExport::write()
{
    // QSaveFile writes to a temporary file and replaces options.path only on commit.
    QSaveFile file(options.path);
    if (!file.open(QIODevice::WriteOnly)) {
        failure = QStringLiteral("%1 could not be opened for writing: %2.").arg(options.path, file.errorString());
        return false;
    }
    const QChar sep = options.separator;
    const QString lineEnd = QStringLiteral("\r\n");
    QString text;
    // Empties the buffer whether or not the write succeeds; a short write counts as a failure.
    auto flush = [&file, &text]() {
        const QByteArray bytes = text.toLatin1();
        text.clear();
        return file.write(bytes) == bytes.size();
    };
    const auto writeFailed = [this, &file]() {
        return fail(&file, QStringLiteral("%1 could not be written: %2.").arg(options.path, file.errorString()));
    };
    // The data mutex stays held for the whole row loop, so tryLock readers such as the table and
    // tooltips get nothing until all rows are written. It is released before the final flush and
    // commit.
    QMutexLocker locker(data->dataMutex());
    // Checked again under the lock, because the rows may have changed since exportCsv looked.
    if (!data->isDataLoaded() || data->filteredRows().isEmpty())
        return fail(&file, noRowsText);
    if (options.headerLines) {
        text += QStringLiteral("Serial Number:") + sep + quoted(data->getSerialNumber().toUpper(), sep) + lineEnd;
        text += QStringLiteral("Instrument Name:") + sep + quoted(data->getInstrumentName(), sep) + lineEnd;
        text += QStringLiteral("Comment:") + sep + quoted(data->getComment(), sep) + lineEnd;
    }
    const QStringList& channels = data->channelNames();
    // Every field, the last one included, is followed by the separator, so each line ends with a
    // separator before CRLF.
    text += QStringLiteral("Date") + sep + QStringLiteral("Time") + sep;
    // With allRows every channel is written in channel order. Otherwise the table's visible
    // columns are written, and a column whose channel index is out of range gets an empty name so
    // the column count still matches.
    if (options.allRows) {
        for (const QString& name : channels)
            text += quoted(name, sep) + sep;
    } else {
        for (const int channel : data->tableColumns())
            text += quoted(channel >= 0 && channel < channels.size() ? channels.at(channel) : QString(), sep) + sep;
    }
    text += lineEnd;
    // In the combined view a channel's index is also its value position; otherwise each row's
    // section maps the channel to its position through getValueIndex.
    const bool combined = data->location() == DV::CombinedView;
    auto writeTime = [&text, sep](const QDateTime& time) {
        // Day first, then month and a four-digit year, followed by a 24-hour time: the forms
        // isDate and parseTime read back.
        text += time.date().toString(QStringLiteral("dd/MM/yyyy")) + sep + time.time().toString(QStringLiteral("hh:mm:ss")) + sep;
    };
    // total counts the rows visited, including those skipped, so the final progress(total) matches
    // the stage's maximum.
    const int total = options.allRows ? data->rowCount() : data->filteredRows().size();
    emit stage(exportStage, 0, total);
    if (options.allRows) {
        for (int r = 0; r < data->rowCount(); ++r) {
            if (cancelled)
                return fail(&file, cancelledText);
            // Reports by the row index, so progress goes out at rows 8192, 16384 and so on.
            reportRow(r);
            TevDataRow row = data->row(r);
            // A row without a date-time cannot be written so that it reads back.
            if (!row.isValid() || row.msecs() == TevRowStore::InvalidTime)
                continue;
            writeTime(row.getDateTime());
            const QStringList values = row.values();
            for (int channel = 0; channel < channels.size(); ++channel) {
                // A position below 0 (no section, or a channel the section lacks) leaves the field
                // empty, but its separator is still written, so the columns stay aligned.
                const int p = combined ? channel : data->getValueIndex(r, channel);
                if (p >= 0 && p < values.size())
                    text += fieldText(values.at(p), options.decimalPoint, sep);
                text += sep;
            }
            text += lineEnd;
            // Flushing once the text passes 1 << 20 (1,048,576) characters keeps memory bounded on
            // large data sets.
            if (text.size() > (1 << 20) && !flush())
                return writeFailed();
        }
    } else {
        const QVector<int>& filtered = data->filteredRows();
        const int columns = data->tableColumns().size();
        // t indexes the filtered table, so tableCell(t, c) reads the row filtered.at(t). c starts
        // at 1 because table column 0 is the date-time, which writeTime writes.
        for (int t = 0; t < filtered.size(); ++t) {
            if (cancelled)
                return fail(&file, cancelledText);
            reportRow(t);
            const int r = filtered.at(t);
            // A filtered index outside the store, or an invalid row, is skipped.
            if (r < 0 || r >= data->rowCount() || !data->row(r).isValid())
                continue;
            writeTime(data->row(r).getDateTime());
            for (int c = 1; c <= columns; ++c)
                text += fieldText(data->tableCell(t, c).toString(), options.decimalPoint, sep) + sep;
            text += lineEnd;
            if (text.size() > (1 << 20) && !flush())
                return writeFailed();
        }
    }
    // The lock is released before the last disk write, so the data set can be used again while the
    // file is finished.
    locker.unlock();
    emit progress(total);
    if (!flush())
        return writeFailed();
    // A cancel that arrives after the last row still discards the file.
    if (cancelled)
        return fail(&file, cancelledText);
    // Only a successful commit replaces the file at options.path.
    if (!file.commit()) {
        failure = QStringLiteral("%1 could not be written: %2.").arg(options.path, file.errorString());
        return false;
    }
    return true;
}

void tCsvExport::reportRow(int written)
{
    // Row 0 emits nothing, since the stage signal already reported the minimum; for example,
    // written 8192 emits progress(8192).
    if (written > 0 && written % progressRows == 0)
        emit progress(written);
}

bool TevData::exportCsv(QString path, bool headerLines, bool allRows, QChar decimalPoint, QChar separator)
{
    // Cleared on each call, so exportProblem tells only about this attempt.
    exportProblemText.clear();
    if (exporting)
        exportProblemText = QStringLiteral("An export of %1 is already running.").arg(name());
    else if (!path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        exportProblemText = QStringLiteral("The file name %1 does not end in .csv.").arg(path);
    else if (!dataLoaded)
        exportProblemText = QStringLiteral("The rows of %1 are not read yet.").arg(name());
    else if (mutex.tryLock()) {
        if (filtered.isEmpty())
            exportProblemText = noRowsText;
        mutex.unlock();
    }
    if (!exportProblemText.isEmpty())
        return false;
    tCsvExport::Options options;
    options.path = path;
    options.headerLines = headerLines;
    options.allRows = allRows;
    options.decimalPoint = decimalPoint;
    options.separator = separator;
    // Set before the thread starts, so a second call is refused until handle_exportFinished clears
    // it.
    exporting = true;
    auto* thread = new WorkerThread(this);
    auto* worker = new tCsvExport(this, options, thread);
    // runningExport lets cancelExport reach the worker, and trackWorker lets stopWorkers delete it
    // along with the other workers.
    runningExport = worker;
    trackWorker(worker);
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &tCsvExport::doExport);
    // The queued connections deliver finished, progress and stage on the data set's thread.
    connect(worker, &tCsvExport::finished, this, &TevData::handle_exportFinished, Qt::QueuedConnection);
    connect(worker, &tCsvExport::progress, this, QOverload<int>::of(&TevData::progress), Qt::QueuedConnection);
    connect(worker, &tCsvExport::stage, this, QOverload<QString, int, int>::of(&TevData::stage), Qt::QueuedConnection);
    thread->start(QThread::InheritPriority);
    return true;
}

void TevData::handle_exportFinished(tCsvExport* mExport)
{
    // The thread and the result are read before endWorker deletes the worker.
    QThread* thread = mExport->thread();
    const bool ok = mExport->succeeded();
    exportProblemText = mExport->problem();
    runningExport = nullptr;
    endWorker(mExport, thread);
    // Cleared only after the worker and its thread are gone, so a new export cannot overlap the
    // old thread.
    exporting = false;
    emit exportFinished(ok);
}

void TevData::cancelExport()
{
    // Null once the export has finished; cancel only sets the atomic flag, which the worker reads
    // at its next row.
    if (runningExport)
        runningExport->cancel();
}

QString TevData::exportProblem() const
{
    return exportProblemText;
}
