/*
 * Helpers that drive a TevData set in tests and flatten its contents to text. The import and
 * filter helpers start an asynchronous job and block in a QSignalSpy until its finished signal
 * arrives, so a test can read the set once they return true. rowTexts and contentLines hold the
 * set's data mutex while they walk its rows, and every helper turns what it reads into '|'-joined
 * lines that compare as plain string lists.
 */
#include "datasettesting.h"

#include "DataView/TevData/tevcsv.h"
#include "DataView/TevData/tevdataheader.h"
#include "testsupport.h"

#include <QDir>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QUuid>

namespace datasettesting {

QString tempPath(const QString& fileName)
{
    // Each call makes a new folder named by a fresh UUID (32 hex digits with Id128), so two calls
    // with the same file name get different paths.
    const QString folder = testsupport::testHome() + QStringLiteral("/tmp/")
        + QUuid::createUuid().toString(QUuid::Id128);
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + fileName;
}

QString writeCsv(const QString& fileName, const QByteArray& bytes)
{
    const QString path = tempPath(fileName);
    testsupport::writeFile(path, bytes);
    return path;
}

bool importRows(TevData* data, QString* message)
{
    // The spy is attached before the import starts. The wait is 30 seconds scaled by
    // testsupport::timeScale(), and it gives false when no finish comes in that time.
    QSignalSpy spy(data, &TevData::importFinished);
    // When the import refuses to start, false comes back at once with no wait, and startImport
    // gets the message pointer to fill.
    if (!data->startImport(message, QDateTime(), QDateTime(), nullptr))
        return false;
    return spy.wait(30000 * testsupport::timeScale());
}

bool importMeta(TevData* data, QString* message)
{
    QSignalSpy spy(data, &TevData::importFinished);
    if (!data->startMetaImport(message, nullptr))
        return false;
    return spy.wait(30000 * testsupport::timeScale());
}

bool filterDate(TevData* data, const QDateTime& from, const QDateTime& to)
{
    QSignalSpy spy(data, &TevData::filterFinished);
    if (!data->filterByDate(from, to))
        return false;
    return spy.wait(30000 * testsupport::timeScale());
}

bool filterChannels(TevData* data, const QStringList& table, const QStringList& plot)
{
    QSignalSpy spy(data, &TevData::filterFinished);
    if (!data->filterByColumn(table, plot, {}))
        return false;
    return spy.wait(30000 * testsupport::timeScale());
}

QStringList rowTexts(TevData* data)
{
    // Holding the mutex for the whole loop keeps rowCount() and each row() reading the same state
    // of the set.
    QMutexLocker locker(data->dataMutex());
    QStringList texts;
    for (int r = 0; r < data->rowCount(); ++r) {
        const TevDataRow row = data->row(r);
        texts.append(QStringList{row.getDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))}
                         .join(QString())
                     + QLatin1Char('|') + row.rawValues().join(QLatin1Char('|')));
    }
    return texts;
}

QStringList tableTexts(TevData* data)
{
    QStringList texts;
    // The counts are read once, without the data mutex, through the try accessors.
    const int rows = data->tryTableRowCount();
    const int columns = data->tryTableColumnCount();
    for (int r = 0; r < rows; ++r) {
        QStringList cells;
        // Column 0 is left out, so each line holds the cells from column 1 on.
        for (int c = 1; c < columns; ++c)
            cells.append(data->getTableValue(r, c).toString());
        texts.append(cells.join(QLatin1Char('|')));
    }
    return texts;
}

QDateTime local(const char* text)
{
    // The text names no zone, so the result is in local time; text in any other layout gives an
    // invalid QDateTime.
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

namespace {

QString sectionLine(const TevDataHeader* section, int channelCount)
{
    QStringList columns;
    // There is one entry for each channel of the whole set, naming the column this section keeps
    // it in.
    for (int c = 0; c < channelCount; ++c)
        columns.append(QString::number(section->columnFor(c)));
    QStringList descriptions;
    for (const TevChannelInfo* info : section->channelDescriptions)
        descriptions.append(info->name + QLatin1Char('/') + info->unit + QLatin1Char('/') + info->note);
    return QStringList{QStringLiteral("section"), QString::number(section->firstRow), QString::number(section->lastRow),
                       QString::number(section->valueColumnCount), QString::number(section->columnsSet),
                       columns.join(QLatin1Char(',')), section->instrumentName, section->comment, section->serialNumber,
                       section->appVersion, section->comVersion, section->appSerial, descriptions.join(QLatin1Char(';')),
                       section->headerText}
        .join(QLatin1Char('|'));
}

} // namespace

QStringList contentLines(TevData* data)
{
    QMutexLocker locker(data->dataMutex());
    QStringList lines{QStringLiteral("channels|") + data->channelNames().join(QLatin1Char('|'))};
    for (const TevDataHeader* section : data->headers())
        lines.append(sectionLine(section, data->channelNames().size()));
    for (int r = 0; r < data->rowCount(); ++r) {
        const TevDataRow row = data->row(r);
        // Each row line holds its time in milliseconds and the position of its section in
        // headers(), which is -1 when that section is not in the list.
        lines.append(QStringLiteral("row|%1|%2|").arg(row.msecs()).arg(data->headers().indexOf(row.header()))
                     + row.rawValues().join(QLatin1Char('|')));
    }
    // Only a TevCsv set adds the count of rows it read without a date.
    if (auto* file = qobject_cast<TevCsv*>(data))
        lines.append(QStringLiteral("undated|%1").arg(file->undatedRowCount()));
    return lines;
}

} // namespace datasettesting
