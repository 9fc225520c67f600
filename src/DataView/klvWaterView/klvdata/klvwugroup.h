#ifndef TEV_DATAVIEW_KLVWATERVIEW_KLVDATA_KLVWUGROUP_H
#define TEV_DATAVIEW_KLVWATERVIEW_KLVDATA_KLVWUGROUP_H

#include "klvwurecords.h"

#include <QDateTime>
#include <QList>
#include <QString>

class KlvWuClass;
class KlvWuTable;

// Kinds of the group tables: quarter-hour tables of the rings and the total,
// and the daily table.
enum KlvWuGroupKind {
    GroupInner = 0,
    GroupOuter = 1,
    GroupRemainder = 2,
    GroupDaily = 4,
    GroupTotal = 5,
};

// Puts a series on a grid from start to end: each slot takes the next source
// point that lies within half a step of it (with that point's own time and
// its value x factor) or else (slot, 0). The quarter-hour grid steps in
// minutes.
void alignToGrid(const KlvWuBaseData& source, KlvWuBaseData* destination, const QDateTime& start,
                 const QDateTime& end, int stepMinutes, double factor);
// The same for daily rows on a grid of local calendar days, so that a day
// of 23 or 25 hours keeps its slot; the destination takes the source's
// scaled total.
void alignDailyToGrid(const KlvWuDailyTable& source, KlvWuDailyTable* destination, const QDateTime& start,
                      const QDateTime& end, double factor);

// One tab of the water-use view: a single instrument or a named group. Its
// display tables are built on a worker thread from its instruments' tables
// once they are computed; a group of several instruments averages the
// instruments of each species and adds the species, per tree and per area
// (each instrument's values x its species' stems per area unit).
class KlvWuGroup
{
public:
    KlvWuGroup(const QString& name, KlvWuClass* controller);

    void calculateDisplayTables();
    double numberOfAreaUnits() const;
    QString areaUnitText() const;
    void setVisibleRange(double from, double to);
    QString getName() const { return groupName; }
    KlvWuClass* controller() const { return owner; }

    QList<KlvWuTable*> tables;
    int startIndex = 0;
    int endIndex = 0;
    bool kept = false;
    bool showPoints = false;
    bool velocityMode = true;
    KlvWuBaseData outerPerTree;
    KlvWuBaseData innerPerTree;
    KlvWuBaseData remainderPerTree;
    KlvWuBaseData totalPerTree;
    KlvWuDailyTable dailyPerTree;
    KlvWuBaseData outerAverageRate;
    KlvWuBaseData outerPerArea;
    KlvWuBaseData innerPerArea;
    KlvWuBaseData remainderPerArea;
    KlvWuBaseData totalPerArea;
    KlvWuDailyTable dailyPerArea;

private:
    void singleInstrumentTables();
    void kindTable(int kind, bool perArea);
    void dailyTable(bool perArea);
    void averageOuterRate();
    void shareTimes();
    KlvWuBaseData* destination(int kind, bool perArea);
    QList<QList<int>> speciesBuckets() const;
    double factorOf(const KlvWuTable* table, bool perArea) const;

    QString groupName;
    KlvWuClass* owner = nullptr;
};

#endif
