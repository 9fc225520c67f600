#ifndef TEV_DATAVIEW_TEVDATA_MARKEDDATARULE_H
#define TEV_DATAVIEW_TEVDATA_MARKEDDATARULE_H

#include <QDateTime>
#include <QList>
#include <QStringList>

class QDataStream;
class TevDataRow;

// A period whose values are hidden: of every channel, or of the named ones.
// A name is a channel name, or "serial:channel" for one header section's
// instrument.
class MarkedDataRule
{
public:
    MarkedDataRule();
    MarkedDataRule(const QDateTime& start, const QDateTime& stop);
    MarkedDataRule(const QDateTime& start, const QDateTime& stop, const QStringList& channels);

    // True when the row lies outside the period; a row inside keeps its
    // place, with the rule's channels blanked unless the rule covers all.
    bool applyToRow(TevDataRow& row) const;
    // Whether the period holds a time in milliseconds since the epoch.
    bool contains(qint64 msecs) const;

    QDateTime start;
    QDateTime stop;
    bool allChannels = false;
    QStringList channels;
};

using MarkedDataRules = QList<MarkedDataRule*>;
// A deep copy: the copy owns new rules.
MarkedDataRules copyRules(const MarkedDataRules& rules);

QDataStream& operator<<(QDataStream& stream, const MarkedDataRule& rule);
QDataStream& operator>>(QDataStream& stream, MarkedDataRule& rule);

#endif
