/*
 * Defines a marked-data rule: a closed time period, its channels, and how the rule acts on a row.
 * It also provides deep copying of rule lists and stream operators for saving and loading rules.
 */
#include "markeddatarule.h"

#include "tevdatarow.h"

#include <QDataStream>

// Both times are set to midnight on the same fixed date, and allChannels keeps its default of
// false, so a default rule names no channel.
MarkedDataRule::MarkedDataRule()
    : start(QDate(1999, 1, 1), QTime(0, 0, 0))
    , stop(QDate(1999, 1, 1), QTime(0, 0, 0))
{
}

MarkedDataRule::MarkedDataRule(const QDateTime& start, const QDateTime& stop)
    : start(start)
    , stop(stop)
    , allChannels(true)
{
}

MarkedDataRule::MarkedDataRule(const QDateTime& start, const QDateTime& stop, const QStringList& channels)
    : start(start)
    , stop(stop)
    , allChannels(channels.isEmpty())
    , channels(channels)
{
}

bool MarkedDataRule::contains(qint64 msecs) const
{
    // Both ends are inclusive. For a rule from 10:00:00.000 to 10:05:00.000, a row at exactly
    // 10:05:00.000 is inside it. A row without a time, or a rule with an invalid end, never
    // matches.
    return msecs != TevRowStore::InvalidTime && start.isValid() && stop.isValid()
        && msecs >= start.toMSecsSinceEpoch() && msecs <= stop.toMSecsSinceEpoch();
}

bool MarkedDataRule::applyToRow(TevDataRow& row) const
{
    if (!contains(row.msecs()))
        return true;
    // A named rule blanks its channels in place. An all-channels rule blanks nothing here and only
    // answers false.
    if (!allChannels)
        row.blankChannels(channels);
    return false;
}

MarkedDataRules copyRules(const MarkedDataRules& rules)
{
    MarkedDataRules copy;
    for (const MarkedDataRule* rule : rules)
        copy.append(new MarkedDataRule(*rule));
    return copy;
}

QDataStream& operator<<(QDataStream& stream, const MarkedDataRule& rule)
{
    // The field order here must match operator>> exactly, because the stream holds no field names.
    return stream << rule.start << rule.stop << rule.allChannels << rule.channels;
}

QDataStream& operator>>(QDataStream& stream, MarkedDataRule& rule)
{
    return stream >> rule.start >> rule.stop >> rule.allChannels >> rule.channels;
}
