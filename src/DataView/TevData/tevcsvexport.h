#ifndef TEV_DATAVIEW_TEVDATA_TEVCSVEXPORT_H
#define TEV_DATAVIEW_TEVDATA_TEVCSVEXPORT_H

#include <QChar>
#include <QObject>
#include <QString>
#include <atomic>

class QSaveFile;
class QThread;
class TevData;

// Writes a data set's filtered table, or all its rows, as an instrument CSV
// file on a worker thread, holding the data set's mutex while it writes.
// Every line has the same columns as the column line, and a field that holds
// the separator, a quote or a line break is quoted, so the file reads back
// as it was written. The text is Latin-1, as the reader reads it.
class tCsvExport : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QString path;
        bool headerLines = false;
        bool allRows = false;
        QChar decimalPoint = QLatin1Char('.');
        QChar separator = QLatin1Char(',');
    };

    tCsvExport(TevData* data, const Options& options, QThread* thread);

    QThread* thread() const { return workerThread; }
    bool succeeded() const { return ok; }
    // Why the export failed, for the user; empty when it did not.
    QString problem() const { return failure; }
    // Any thread: the export stops at its next row and writes nothing.
    void cancel() { cancelled = true; }

    // A value as written: its decimal separator made the chosen one, then
    // quoted when it must be.
    static QString fieldText(QString value, QChar decimalPoint, QChar separator);
    static QString quoted(const QString& text, QChar separator);

signals:
    void finished(tCsvExport* mExport);
    // The rows to write, then how many are written, every few thousand.
    void stage(QString stageName, int minimum, int maximum);
    void progress(int portion);

public slots:
    void doExport();

private:
    QThread* workerThread = nullptr;
    TevData* data = nullptr;
    Options options;
    bool ok = false;
    QString failure;
    std::atomic<bool> cancelled{false};

    bool write();
    bool fail(QSaveFile* file, const QString& reason);
    void reportRow(int written);
};

#endif
