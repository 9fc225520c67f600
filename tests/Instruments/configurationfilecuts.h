#ifndef TEV_TESTS_INSTRUMENTS_CONFIGURATIONFILECUTS_H
#define TEV_TESTS_INSTRUMENTS_CONFIGURATIONFILECUTS_H

// Configuration files of the SDI-12 logger and the weather station cut
// short: the form the program wrote them in before it closed them, the
// points to cut at, and what the records make of each cut.

#include "Helper/configwriter.h"
#include "Instruments/SDI12Logger/Comms/configurationfilecheck.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QtTest>

#include <sys/stat.h>

namespace cuttest {

inline QString fileText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The file without its date line.
inline QString withoutDate(const QString& text)
{
    QStringList lines = text.split("\r\n");
    for (int i = lines.size() - 1; i >= 0; --i) {
        if (lines.at(i).startsWith("\tdate: "))
            lines.removeAt(i);
    }
    return lines.join("\r\n");
}

// What a record said of the instrument's cache when it compared the two.
struct Comparison
{
    bool emitted = false;
    bool match = false;
    QString message;
};

template <class Record>
Comparison compareWithCache(Record& record)
{
    QSignalSpy spy(&record, &Record::configurationMatchComplete);
    record.readConfigurationFileAsync();
    Comparison result;
    // Nothing at all may come (a file of another model): wait a while.
    result.emitted = !spy.isEmpty() || spy.wait(1000);
    if (result.emitted) {
        result.match = spy.first().at(0).toBool();
        result.message = spy.first().at(1).toString();
    }
    return result;
}

// The rows of a test of saved files: as written now, closed, and as an
// earlier version wrote them.
inline void addSavedFormRows()
{
    QTest::addColumn<bool>("closed");
    QTest::newRow("saved now") << true;
    QTest::newRow("saved by an earlier version") << false;
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Channel sections of a hand-made file at the indices, in that order: a
// name ("C" and the index), a type and the index each.
inline QString channelSectionsAt(const QList<int>& indices)
{
    QString text;
    for (int index : indices)
        text += QStringLiteral("-section:channel\r\n\tname: !C%1\r\n\ttype: !0\r\n\tindex: !%1\r\n").arg(index);
    return text;
}

// The same at the indices 0 to count - 1.
inline QString channelSections(int count)
{
    QList<int> indices;
    for (int i = 0; i < count; ++i)
        indices << i;
    return channelSectionsAt(indices);
}

// Channel sections that a load would place otherwise than a comparison
// with the device: the indices, and what the refusal says.
struct MisplacedChannels
{
    const char* row;
    QList<int> indices;
    QString reason;
};

inline QList<MisplacedChannels> misplacedChannelCases(int slotCount)
{
    return {{"indices out of order", {1, 0}, "Channel 2 of the configuration file has the index 0 after 1"},
            {"a repeated index", {0, 0}, "Channel 2 of the configuration file repeats the index 0"},
            {"an index past the slots", {0, slotCount},
             QStringLiteral("Channel 2 of the configuration file has the index %1, which names none of the %1 "
                            "channel slots")
                 .arg(slotCount)},
            {"a negative index", {-1, 0}, "Channel 1 of the configuration file has the index -1"}};
}

inline void addMisplacedChannelRows(int slotCount)
{
    QTest::addColumn<QList<int>>("indices");
    QTest::addColumn<QString>("reason");
    for (const MisplacedChannels& misplaced : misplacedChannelCases(slotCount))
        QTest::newRow(misplaced.row) << misplaced.indices << misplaced.reason;
}

// The device's working list holds "C0" and "C1" at 0 and 1; its cache (at
// cachePath, of the model) declares two channels, in sections at the row's
// indices. The record's comparison does not match, and the question says
// why.
template <class Station, class Record>
void compareMisplacedCache(Station& r, Record& record, const QString& cachePath, const QString& modelCode)
{
    QFETCH(QList<int>, indices);
    QFETCH(QString, reason);
    for (int i : {0, 1}) {
        r.working(i).name = QStringLiteral("C%1").arg(i);
        r.working(i).type = 0;
    }
    const QString text = "-section:configurationFile\r\n\tproductId: !" + modelCode
                         + "\r\n-section:configuration\r\n\tnumberOfConfiguredChannels: !2\r\n"
                         + channelSectionsAt(indices);
    QVERIFY(QDir().mkpath(QFileInfo(cachePath).path()) && writeBytes(cachePath, text.toUtf8()));
    const Comparison result = compareWithCache(record);
    QVERIFY(result.emitted);
    QVERIFY(!result.match);
    QVERIFY2(result.message.startsWith("The following differences have been detected:\r\n\r\n- " + reason),
             qPrintable(result.message));
    QVERIFY(result.message.contains("Would you like to replace this "));
}

// In a table of hostile files, the text that stands for a FIFO in the
// file's place: a read of it would wait for a writer, and then read on as
// long as the writer writes.
const QString A_FIFO = QStringLiteral("(a FIFO)");

inline bool writeFixture(const QString& path, const QString& text)
{
    if (text == A_FIFO)
        return mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    return writeBytes(path, text.toUtf8());
}

// The file as the program wrote it before: without the count of conversion
// objects and without the closing section.
inline QByteArray earlierForm(const QByteArray& file)
{
    QString text = QString::fromUtf8(file);
    text.remove(QRegularExpression("\tnumberOfConversionObjects: ![0-9]+\r\n"));
    text.remove(QRegularExpression("# section endOfFile\r\n-section:endOfFile\r\n\tnumberOfSections: ![0-9]+\r\n\r\n$"));
    return text.toUtf8();
}

// Where the n-th (from 1) occurrence of the text starts; -1 when there is none.
inline int positionOf(const QByteArray& file, const QByteArray& text, int occurrence = 1)
{
    int at = -1;
    for (int i = 0; i < occurrence; ++i) {
        at = file.indexOf(text, at + 1);
        if (at < 0)
            return -1;
    }
    return at;
}

// Every line start, a byte either side of it, and every seventh byte.
inline QList<int> cutPoints(const QByteArray& file)
{
    QList<int> points;
    for (int at = 0; at <= file.size(); ++at) {
        const bool nearLineStart = file.mid(qMax(0, at - 2), 3).contains('\n');
        if (nearLineStart || at % 7 == 0 || at == file.size())
            points << at;
    }
    return points;
}

// What the record (a read-back copy) makes of the file cut at that point;
// refused is set, and the check left broken, when it refuses it unread.
template <class Record>
ConfigurationFileCheck checkCut(Record& record, const QByteArray& file, int cut, const QString& path,
                                bool* refused = nullptr)
{
    ConfigurationFileCheck check;
    check.missing << QStringLiteral("unread");
    cConfigWriter reader(nullptr, path);
    const bool opened = writeBytes(path, file.left(cut)) && record.openConfigurationFile(reader);
    if (refused)
        *refused = !opened;
    return opened ? record.checkWhole(reader) : check;
}

// Checks every cut of the file with the record (a read-back copy). A cut
// the record refuses unread sends nothing and is right. Otherwise the file
// is whole only when nothing but its last line end and blank line is cut
// off; every other cut is broken, saying what it lacks, except that a file
// in the earlier form is never whole and may be unproven where nothing it
// declares is lost: from unprovenFrom on. Returns a line per wrong verdict.
template <class Record>
QStringList wrongVerdicts(Record& record, const QByteArray& file, const QString& path, bool closed,
                          int unprovenFrom)
{
    using Wholeness = ConfigurationFileWholeness;
    QStringList wrong;
    const int end = file.size() - 4;
    for (int cut : cutPoints(file)) {
        bool refused = false;
        const ConfigurationFileCheck check = checkCut(record, file, cut, path, &refused);
        if (refused)
            continue;
        bool right = false;
        if (cut >= end)
            right = check.wholeness == (closed ? Wholeness::Whole : Wholeness::Unproven);
        else if (check.wholeness == Wholeness::Broken)
            right = !check.missing.isEmpty();
        else
            right = !closed && check.wholeness == Wholeness::Unproven && cut >= unprovenFrom;
        if (!right)
            wrong << QStringLiteral("cut at %1 of %2: verdict %3 (%4)")
                         .arg(cut)
                         .arg(file.size())
                         .arg(int(check.wholeness))
                         .arg(check.missingText());
    }
    return wrong;
}

} // namespace cuttest

#endif
