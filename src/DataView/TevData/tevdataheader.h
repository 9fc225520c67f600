#ifndef TEV_DATAVIEW_TEVDATA_TEVDATAHEADER_H
#define TEV_DATAVIEW_TEVDATA_TEVDATAHEADER_H

#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

class TevData;

// What an instrument says about one of its channels.
class TevChannelInfo
{
public:
    QString name;
    QString unit;
    QString note;
};

// One header section of a data set: the header lines and the column line
// that precede a run of rows, and where each channel's value sits in them.
class TevDataHeader
{
public:
    explicit TevDataHeader(TevData* owner);
    ~TevDataHeader();
    TevDataHeader(const TevDataHeader&) = delete;
    TevDataHeader& operator=(const TevDataHeader&) = delete;

    // Position of the channel's value in the rows of this section; -1 when
    // the section has no column for it. Only channels that have a column are
    // kept in the map.
    int columnFor(int channel) const
    {
        if (!columnTable.isEmpty())
            return channel >= 0 && channel < columnTable.size() ? columnTable.at(channel) : -1;
        return columnMap.value(channel, -1);
    }
    // Makes columnFor() a table look-up when the mapped channels are not
    // spread too thinly; called when the column map has been filled.
    void finishColumns();

    QMap<int, int> columnMap;
    QList<TevChannelInfo*> channelDescriptions;
    QString comment;
    QString appVersion;
    QString comVersion;
    QString instrumentName;
    QString serialNumber;
    QString appSerial;
    // The section's header lines, each ended by "\r\n".
    QString headerText;
    TevData* owner = nullptr;
    bool hasDescriptions = false;
    bool columnsSet = false;
    int valueColumnCount = 0;
    int firstRow = 0;
    int lastRow = -1;

private:
    QVector<int> columnTable;
};

#endif
