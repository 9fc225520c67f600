/*
 * Reads the metadata that an older program kept for a data set in an XML file under the data
 * folder's "Config Files" folder, into the fields of a TevDataMeta. The constructor points the
 * file at the path made from the base name; readLegacyXml may point it elsewhere, parses the whole
 * file, keeps the parsed document and hands each child element of the root to readLegacyElement.
 * That method overwrites the fields from the element's attributes, with helpers that split channel
 * and axis lists and turn second counts into UTC date-times.
 */
#include "tevdatameta.h"

#include "Helper/globals.h"
#include "Helper/safepath.h"

#include <QDomElement>
#include <QTimeZone>

namespace {

// In the stored channel lists this token stands where a name holds a degree sign; it is put back
// before the list is split.
const QString DegreeToken = QStringLiteral("#_@$*deg&#@_$_");

QStringList legacyChannelList(const QString& text)
{
    QString names = text;
    names.replace(DegreeToken, QStringLiteral("\u00B0"));
    return names.split(QLatin1Char(','));
}

QList<int> legacyAxisNumbers(const QString& text)
{
    // Every number is written with a "," after it; what follows the last
    // "," is not a finished number.
    QList<int> numbers;
    int from = 0;
    // "1,2,3," gives 1, 2, 3; "1,2,3" gives only 1, 2; an empty text gives an empty list, and a
    // part that is not a number becomes 0.
    for (int comma = text.indexOf(QLatin1Char(',')); comma >= 0; comma = text.indexOf(QLatin1Char(','), from)) {
        numbers.append(text.mid(from, comma - from).toInt());
        from = comma + 1;
    }
    return numbers;
}

QDateTime epochPlus(quint64 seconds)
{
    return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC).addSecs(qint64(seconds));
}

} // namespace

// Both dates start at the epoch in UTC, so a data set with no legacy file still has valid dates.
TevDataMeta::TevDataMeta(TevData* owner, const QString& baseName)
    : dateFrom(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))
    , dateTo(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))
    , baseName(baseName)
    , owner(owner)
{
    legacyFile.setFileName(legacyPath(baseName));
}

QString TevDataMeta::legacyPath(const QString& name)
{
    // The name can be a serial number from a server: only its plain form is
    // taken, so the file read is always one of the folder's own.
    const QString plainName = GetSafeFileNameFromText(name);
    // An empty path leaves the file without a name, so opening it in readLegacyXml fails and it
    // returns false.
    if (plainName.isEmpty())
        return QString();
    return GetSafePathFromFolderAndName(dataSubFolder(QStringLiteral("Config Files")),
                                        plainName + QStringLiteral(".xml"));
}

bool TevDataMeta::readLegacyXml(const QString& name)
{
    // A given name replaces the file's path for this and every later call that passes no name.
    if (!name.isEmpty())
        legacyFile.setFileName(legacyPath(name));
    if (!legacyFile.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QDomDocument document;
    const bool parsed = document.setContent(&legacyFile);
    legacyFile.close();
    if (!parsed)
        return false;
    legacyDocument = document;
    bool read = false;
    // With several elements, each is read in turn over the same fields, so the last element's
    // attributes win.
    for (QDomElement element = legacyDocument.documentElement().firstChildElement(); !element.isNull();
         element = element.nextSiblingElement()) {
        readLegacyElement(element);
        read = true;
    }
    return read;
}

void TevDataMeta::readLegacyElement(const QDomElement& element)
{
    // Overwritten even when the attribute is missing, then with an empty name.
    baseName = element.attribute(QStringLiteral("filename"));
    const QString plot = element.attribute(QStringLiteral("PlotChannels"));
    // An empty or missing list attribute keeps the list read before, unlike the comment and
    // instrument name, which are always overwritten.
    if (!plot.isEmpty())
        plotChannels = legacyChannelList(plot);
    const QString table = element.attribute(QStringLiteral("TableChannels"));
    if (!table.isEmpty())
        tableChannels = legacyChannelList(table);
    const QString all = element.attribute(QStringLiteral("AllChannels"));
    if (!all.isEmpty())
        allChannels = legacyChannelList(all);
    bool ok = false;
    const quint64 from = element.attribute(QStringLiteral("DateFrom")).toULongLong(&ok);
    // A missing or non-numeric date keeps the date held before.
    if (ok)
        dateFrom = epochPlus(from);
    const quint64 to = element.attribute(QStringLiteral("DateTo")).toULongLong(&ok);
    if (ok)
        dateTo = epochPlus(to);
    // Always replaced: a missing attribute empties the axis numbers.
    axisNumbers = legacyAxisNumbers(element.attribute(QStringLiteral("axisNums")));
    const quint64 size = element.attribute(QStringLiteral("DataFileSize")).toULongLong(&ok);
    if (ok)
        dataFileSize = qint64(size);
    comment = element.attribute(QStringLiteral("Comment"));
    instrumentName = element.attribute(QStringLiteral("InstrName"));
    version = element.attribute(QStringLiteral("Version"));
    // Only the exact text "1" sets the flag; any other value clears it.
    channelsSet = element.attribute(QStringLiteral("channelsSet")) == QLatin1String("1");
}
