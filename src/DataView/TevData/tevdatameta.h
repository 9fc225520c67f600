#ifndef TEV_DATAVIEW_TEVDATA_TEVDATAMETA_H
#define TEV_DATAVIEW_TEVDATA_TEVDATAMETA_H

#include <QDateTime>
#include <QDomDocument>
#include <QFile>
#include <QList>
#include <QStringList>

class TevData;

// What the data view remembers about a data set besides its rows: the date
// range and channels chosen, and what was last known of the file.
class TevDataMeta
{
public:
    explicit TevDataMeta(TevData* owner, const QString& baseName = QString());

    // Takes over the metadata of an older program's XML file for this data
    // set ("Config Files/<name>.xml" below the data folder; the base name
    // when name is empty). False when the file cannot be read, does not
    // parse or has no element.
    bool readLegacyXml(const QString& name = QString());

    QDateTime dateFrom;
    QDateTime dateTo;
    bool channelsSet = false;
    QStringList tableChannels;
    QStringList plotChannels;
    QStringList allChannels;
    QString version;
    QList<int> axisNumbers;
    QString baseName;
    qint64 dataFileSize = 0;
    QString comment;
    QString instrumentName;
    bool changed = false;
    TevData* owner = nullptr;
    QDomDocument legacyDocument;
    QFile legacyFile;

private:
    void readLegacyElement(const class QDomElement& element);
    static QString legacyPath(const QString& name);
};

#endif
