#ifndef TEV_DATAVIEW_TEVDATA_TEVCSV_H
#define TEV_DATAVIEW_TEVDATA_TEVCSV_H

#include "tevcsvformat.h"
#include "tevdata.h"

#include <QByteArray>
#include <QHash>

class tCsvImport;

// The data set of one instrument CSV file, in the repository folder or opened
// by the user from elsewhere. Reads the file on a worker thread, only its
// header lines and column line or its rows as well; a file that grew is read
// from where the last read stopped, and one that shrank or was replaced
// (its first bytes changed) again from its start.
class TevCsv : public TevData
{
    Q_OBJECT
public:
    TevCsv(QString path, bool manual, QObject* parent = nullptr);
    ~TevCsv() override;

    QString getDisplayName() override;
    QString getLocationText() override;
    QString getKey() override;
    void deleteStoredFiles() override;
    bool startImport(QString* message, QDateTime from, QDateTime to, QThread* thread) override;
    bool startMetaImport(QString* message, QThread* thread) override;

    bool isManual() const { return manual; }
    QString baseName() const { return fileBaseName; }

public slots:
    void handle_importFinished(tCsvImport* mImport);

protected:
    void resetImportState() override;

private:
    bool import(QString* message, bool metadataOnly, QThread* thread);

    bool manual = false;
    QString fileBaseName;

    // Where the next read of rows goes on, under the mutex: the offset after
    // the last whole record read, the file's first bytes then, and the rows
    // made from an unfinished last line, which the next read takes back.
    qint64 resumeOffset = 0;
    QByteArray firstBytes;
    QByteArray lastBytes;
    int unfinishedRowsFrom = -1;

    friend class tCsvImport;
};

// Reads a CSV file into its data set on a worker thread, holding the data
// set's mutex from the start to the end of the file.
class tCsvImport : public QObject
{
    Q_OBJECT
public:
    tCsvImport(TevCsv* data, QString path, bool readRows, qint64 startOffset, QThread* thread);

    QThread* thread() const { return workerThread; }
    // Whether the last doImport() read the file to its end.
    bool succeeded() const { return readWhole; }

    // The separator of the file's column line, 0 when it has none. Reads
    // from the start of the opened file.
    static char detectSeparator(QIODevice* file);

signals:
    void finished(tCsvImport* mImport);
    void progress(int portion);
    void stage(QString stageName, int minimum, int maximum);

public slots:
    void doImport();

private:
    enum class RecordKind { Ignored, Header, Column, Data, Skipped };

    QThread* workerThread = nullptr;
    TevCsv* data = nullptr;
    QString path;
    bool readRows = false;
    qint64 startOffset = 0;
    TevDataHeader* currentSection = nullptr;
    QString separator;
    bool readWhole = false;
    // This read began a new list of sections.
    bool freshSections = false;

    QHash<QString, int> channelIndex;
    std::string encoded;
    TevCsvFormat::LocalTimeConverter times;

    bool readFile();
    void startSections();
    qint64 prepareOffset(QIODevice* file);
    bool readRecords(QIODevice* file, qint64 offset);
    void startHeader();
    RecordKind kindOf(const std::vector<TevCsvFormat::Field>& fields) const;
    void handleRecord(RecordKind kind, const TevCsvFormat::RecordSplitter& record);
    void parseHeaderLine(const QStringList& fields);
    void parseColumnLine(const QStringList& fields);
    void parseRow(const std::vector<TevCsvFormat::Field>& fields);
};

#endif
