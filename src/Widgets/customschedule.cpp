/*
 * Holds a fixed-size list of schedule times where -1 marks a free slot; every method that changes
 * the capacity refills the list with empty entries, so its size always equals the capacity. Reads
 * and copies go through entry(), which gives EmptyEntry outside the list, and the list is saved to
 * and read from a cConfigSection as a count plus one key per index.
 */
#include "customschedule.h"

#include "Helper/configwriter.h"

#include <algorithm>

CustomSchedule::CustomSchedule(int capacity)
    : m_capacity(qMax(0, capacity))
{
    reset();
}

void CustomSchedule::setCapacity(int capacity)
{
    m_capacity = qMax(0, capacity);
    reset();
}

void CustomSchedule::reset()
{
    m_entries.fill(EmptyEntry, m_capacity);
}

CustomSchedule* CustomSchedule::clone() const
{
    auto* copy = new CustomSchedule(m_capacity);
    copy->m_entries = m_entries;
    return copy;
}

void CustomSchedule::copyValuesFrom(const CustomSchedule& other)
{
    for (int i = 0; i < m_capacity; ++i)
        m_entries[i] = other.entry(i);
}

qint32 CustomSchedule::entry(int index) const
{
    return index >= 0 && index < m_entries.size() ? m_entries.at(index) : EmptyEntry;
}

void CustomSchedule::setEntry(int index, qint32 seconds)
{
    if (index >= 0 && index < m_entries.size())
        m_entries[index] = seconds;
}

int CustomSchedule::usedCount() const
{
    return m_capacity - m_entries.count(EmptyEntry);
}

int CustomSchedule::firstEmptyIndex() const
{
    // Gives -1 when no entry is empty.
    return m_entries.indexOf(EmptyEntry);
}

void CustomSchedule::writeConfigSection(cConfigSection* section) const
{
    if (!section)
        return;
    section->setInt("numberOfItems", m_capacity);
    for (int i = 0; i < m_capacity; ++i)
        section->setInt(QString::number(i), m_entries.at(i));
}

void CustomSchedule::readConfigSection(const cConfigSection* section)
{
    if (!section)
        return;
    qint32 count = 0;
    section->getInt("numberOfItems", &count);
    reset();
    for (int i = 0; i < qMin(count, m_capacity); ++i) {
        qint32 seconds = EmptyEntry;
        section->getInt(QString::number(i), &seconds);
        m_entries[i] = seconds;
    }
}

void CustomSchedule::sort()
{
    // Casting to unsigned turns -1 into the largest value: {3600, -1, 60} sorts to {60, 3600, -1}.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](qint32 a, qint32 b) { return quint32(a) < quint32(b); });
}
