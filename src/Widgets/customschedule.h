#ifndef TEV_WIDGETS_CUSTOMSCHEDULE_H
#define TEV_WIDGETS_CUSTOMSCHEDULE_H

#include <QVector>

class cConfigSection;

// The times of day, in seconds after midnight, at which an instrument measures
// (or a hub uploads) when its interval is set to a custom schedule. An entry of
// -1 is empty. The list always holds exactly capacity entries; a schedule read
// from an instrument keeps the order it arrived in until the first edit.
class CustomSchedule
{
public:
    static constexpr qint32 EmptyEntry = -1;
    static constexpr int DefaultCapacity = 24;

    explicit CustomSchedule(int capacity = DefaultCapacity);

    int capacity() const { return m_capacity; }
    // Takes a new capacity and empties every entry.
    void setCapacity(int capacity);
    void reset();
    CustomSchedule* clone() const;
    // Copies entry by entry up to this schedule's capacity; entries the other
    // schedule does not have become empty.
    void copyValuesFrom(const CustomSchedule& other);

    // EmptyEntry for an index outside the list.
    qint32 entry(int index) const;
    // An index outside the list is ignored.
    void setEntry(int index, qint32 seconds);
    const QVector<qint32>& entries() const { return m_entries; }

    bool contains(qint32 seconds) const { return m_entries.contains(seconds); }
    int usedCount() const;
    int firstEmptyIndex() const;

    // "numberOfItems" and one key per entry ("0", "1", ...).
    void writeConfigSection(cConfigSection* section) const;
    // Reads what writeConfigSection wrote. The capacity stays: entries
    // beyond the section's count, or whose key is missing, become empty, and
    // keys beyond the capacity are not read.
    void readConfigSection(const cConfigSection* section);

    // Ascending as unsigned 32-bit numbers, stable: times first in increasing
    // order, empty entries last.
    void sort();

private:
    QVector<qint32> m_entries;
    int m_capacity;
};

#endif
