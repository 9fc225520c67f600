/*
 * Implements a channel conversion that holds either a list of table points or a list of script
 * instructions, with the kind field deciding which list itemCount, resize and sortTable act on.
 * The index-based getters and setters ignore an out-of-range index: getters return null and
 * setters do nothing. writeConfig stores the scalar fields and every item of both lists under
 * numbered keys, and readConfig resets the object and reads those keys back, closing any gaps.
 * clone copies everything except the script source.
 */
#include "Communications/conversionobject.h"

#include "Helper/configwriter.h"
#include "Helper/utility.h"

#include <algorithm>
#include <cmath>

namespace {
// Orders by input, NaN inputs last.
bool inputLess(const TablePoint& a, const TablePoint& b)
{
    // A NaN on the left is never less, and any number is less than a NaN on the right, so NaNs
    // sort after all numbers. Two NaNs count as equal, which keeps the ordering valid for
    // stable_sort.
    if (std::isnan(a.input))
        return false;
    if (std::isnan(b.input))
        return true;
    return a.input < b.input;
}
} // namespace

ConversionObject::ConversionObject(quint8 kind, QString name, quint16 deviceID, quint8 deviceChannel,
                                   quint16 conversionIndex)
    : name(name), kind(kind), deviceID(deviceID), deviceChannel(deviceChannel), conversionIndex(conversionIndex)
{
}

int ConversionObject::itemCount() const
{
    // -1 marks an undefined kind, so it differs from a defined conversion with no items.
    if (isTable())
        return m_points.size();
    if (isScript())
        return m_instructions.size();
    return -1;
}

bool ConversionObject::containsInput(float x) const
{
    // Uses exact float equality: a NaN input never matches, and 0.0 matches -0.0.
    return std::any_of(m_points.cbegin(), m_points.cend(), [x](const TablePoint& p) { return p.input == x; });
}

const TablePoint* ConversionObject::tablePointAt(int i) const
{
    // The pointer points into the list and holds only until the list is next changed.
    return i >= 0 && i < m_points.size() ? &m_points.at(i) : nullptr;
}

const QByteArray* ConversionObject::scriptInstructionAt(int i) const
{
    return i >= 0 && i < m_instructions.size() ? &m_instructions.at(i) : nullptr;
}

void ConversionObject::addTablePoint(float x, float y)
{
    m_points.append(TablePoint{x, y});
}

void ConversionObject::addScriptInstruction(const QByteArray& instruction)
{
    // Passing the size copies every byte, embedded zero bytes included, rather than stopping at a
    // terminator.
    m_instructions.append(QByteArray(instruction.constData(), instruction.size()));
}

void ConversionObject::setTablePoint(float x, float y, int i)
{
    // Never grows the list; to extend it, call resize or addTablePoint first.
    if (i >= 0 && i < m_points.size())
        m_points[i] = TablePoint{x, y};
}

void ConversionObject::setScriptInstruction(const QByteArray& instruction, int i)
{
    if (i >= 0 && i < m_instructions.size())
        m_instructions[i] = QByteArray(instruction.constData(), instruction.size());
}

void ConversionObject::resize(int n)
{
    // A negative count becomes 0. The list of the current kind is replaced by n default items
    // (points 0/0, empty instructions), dropping its contents; with an undefined kind nothing
    // changes.
    n = qMax(0, n);
    if (isTable())
        m_points = QVector<TablePoint>(n);
    else if (isScript())
        m_instructions = QVector<QByteArray>(n);
}

void ConversionObject::sortTable()
{
    // Equal inputs keep their insertion order; inputs 3, NaN, 1, 3 sort to 1, 3, 3, NaN.
    if (isTable())
        std::stable_sort(m_points.begin(), m_points.end(), inputLess);
}

void ConversionObject::clearItems()
{
    // Clears both lists, whatever the kind.
    m_points.clear();
    m_instructions.clear();
}

void ConversionObject::copyItemsFrom(const ConversionObject& other)
{
    m_points = other.m_points;
    m_instructions = other.m_instructions;
}

void ConversionObject::reset()
{
    // Kind, IDs, size, model and channel type keep their values; only the items, name and unit are
    // emptied.
    clearItems();
    name.clear();
    unit.clear();
}

void ConversionObject::writeConfig(cConfigSection* section) const
{
    if (!section)
        return;
    section->setString("name", name);
    section->setString("unit", unit);
    section->setUChar("size", size);
    section->setUChar("type", kind);
    section->setUChar("channelType", channelType);
    section->setString("model", model);
    section->setUShort("deviceID", deviceID);
    section->setUChar("deviceChannel", deviceChannel);
    section->setUShort("conversionIndex", conversionIndex);
    // Both lists are written whatever the kind; three points give keys tx0 to tx2 and ty0 to ty2.
    for (int i = 0; i < m_points.size(); ++i) {
        section->setFloat(QString("tx%1").arg(i), m_points.at(i).input);
        section->setFloat(QString("ty%1").arg(i), m_points.at(i).output);
    }
    for (int i = 0; i < m_instructions.size(); ++i)
        section->setByteArray(QString("s%1").arg(i), m_instructions.at(i));
}

void ConversionObject::readConfig(const cConfigSection* section)
{
    // Runs before the null check, so a null section still empties the items, name and unit.
    reset();
    if (!section)
        return;
    section->getString("name", &name);
    section->getString("unit", &unit);
    section->getUChar("size", &size);
    section->getUChar("type", &kind);
    section->getUChar("channelType", &channelType);
    section->getString("model", &model);
    section->getUShort("deviceID", &deviceID);
    section->getUChar("deviceChannel", &deviceChannel);
    section->getUShort("conversionIndex", &conversionIndex);
    // Indices 0 to 99 are tried and missing ones skipped, so gaps close up: keys tx0/ty0 and
    // tx2/ty2 give two points at positions 0 and 1. A point needs both its keys.
    for (int i = 0; i < CONVERSION_ITEMS_READ_LIMIT; ++i) {
        const QString xKey = QString("tx%1").arg(i);
        const QString yKey = QString("ty%1").arg(i);
        if (!section->hasKey(xKey) || !section->hasKey(yKey))
            continue;
        TablePoint point;
        section->getFloat(xKey, &point.input);
        section->getFloat(yKey, &point.output);
        m_points.append(point);
    }
    for (int i = 0; i < CONVERSION_ITEMS_READ_LIMIT; ++i) {
        const QString key = QString("s%1").arg(i);
        if (!section->hasKey(key))
            continue;
        QByteArray instruction;
        section->getByteArray(key, &instruction);
        m_instructions.append(instruction);
    }
}

ConversionObject* ConversionObject::clone() const
{
    // The caller owns the returned object.
    auto* copy = new ConversionObject(*this);
    copy->scriptSource.clear();
    return copy;
}
