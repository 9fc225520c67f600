/*
 * Implements the device-ID tables: each definition owns a fixed set of channel records made at
 * construction, and the model owns its definitions in insertion order plus two independent lists
 * of (device ID, number) pairs. Look-ups by device ID scan linearly and take the first match. A
 * definition's channel text getters give "UNKNOWN" for a channel outside the range, while the
 * model gives an empty string for an unknown device, so the two cases stay distinguishable. The
 * base class's virtual hooks add no devices, colours or icons.
 */
#include "deviceidmodel.h"

namespace {
const char* const UnknownText = "UNKNOWN";
} // namespace

// ---------------------------------------------------------------------------
// deviceIDDefinition

deviceIDDefinition::deviceIDDefinition(quint16 deviceId, int channelCount, const QString& name, quint8 category)
    : m_deviceId(deviceId)
    , m_name(name)
    , m_category(category)
{
    // Channels start with default fields (type 0, input code -1); a negative count makes none, and
    // the count never changes afterwards.
    for (int i = 0; i < channelCount; ++i)
        m_channels.push_back(std::make_unique<deviceIDChannel>());
}

deviceIDChannel* deviceIDDefinition::channel(int index)
{
    return index >= 0 && index < channelCount() ? m_channels[size_t(index)].get() : nullptr;
}

const deviceIDChannel* deviceIDDefinition::channelAt(int index) const
{
    return index >= 0 && index < channelCount() ? m_channels[size_t(index)].get() : nullptr;
}

void deviceIDDefinition::setChannel(int index, const QString& name, const QString& unit, const QString& thirdText,
                                    short inputCode, const QString& interface)
{
    // An index outside the range is silently ignored.
    deviceIDChannel* target = channel(index);
    if (!target)
        return;
    target->name = name;
    target->unit = unit;
    target->thirdText = thirdText;
    target->inputCode = inputCode;
    target->interface = interface;
}

void deviceIDDefinition::setChannelTypeTexts(int index, quint8 type, const QString& text1, const QString& text2,
                                             const QString& text3, const QString& text4)
{
    deviceIDChannel* target = channel(index);
    if (!target)
        return;
    target->type = type;
    target->typeText1 = text1;
    target->typeText2 = text2;
    target->typeText3 = text3;
    target->typeText4 = text4;
}

// The pointer to member lets one range-checked reader serve the four text getters.
QString deviceIDDefinition::channelText(int index, QString deviceIDChannel::*field) const
{
    const deviceIDChannel* source = channelAt(index);
    return source ? source->*field : UnknownText;
}

QString deviceIDDefinition::channelName(int index) const
{
    return channelText(index, &deviceIDChannel::name);
}

QString deviceIDDefinition::channelUnit(int index) const
{
    return channelText(index, &deviceIDChannel::unit);
}

QString deviceIDDefinition::channelThirdText(int index) const
{
    return channelText(index, &deviceIDChannel::thirdText);
}

QString deviceIDDefinition::channelInterface(int index) const
{
    return channelText(index, &deviceIDChannel::interface);
}

QString deviceIDDefinition::channelTypeText(int index, int which) const
{
    // Maps which 1 to 4 onto the fields; which 3 reads typeText3 through slot 2.
    static QString deviceIDChannel::*const typeTexts[] = {&deviceIDChannel::typeText1, &deviceIDChannel::typeText2,
                                                          &deviceIDChannel::typeText3, &deviceIDChannel::typeText4};
    if (which < 1 || which > 4)
        return UnknownText;
    return channelText(index, typeTexts[which - 1]);
}

// ---------------------------------------------------------------------------
// deviceIDModel

deviceIDModel::~deviceIDModel() = default;

void deviceIDModel::buildDefinitions()
{
    // The base version only clears, so a bare model holds no devices.
    clearDefinitions();
}

QColor deviceIDModel::categoryColour(quint8) const
{
    return QColor();
}

QString deviceIDModel::categoryIcon(quint8) const
{
    return QString();
}

void deviceIDModel::registerIds()
{
}

void deviceIDModel::clearDefinitions()
{
    m_entries.clear();
}

deviceIDDefinition* deviceIDModel::addDefinition(quint16 deviceId, int channelCount, const QString& name,
                                                 quint8 category)
{
    // Duplicate IDs are not checked; a later entry with an existing ID is never found, since
    // look-ups take the first. The returned pointer stays valid as the vector grows, because only
    // the owning pointers move.
    m_entries.push_back(std::make_unique<deviceIDDefinition>(deviceId, channelCount, name, category));
    return m_entries.back().get();
}

void deviceIDModel::clearIds()
{
    m_indexedIds.clear();
    m_functionIds.clear();
}

int deviceIDModel::indexOfDevice(quint16 deviceId) const
{
    // Gives -1 when absent, which deviceAt turns into null.
    for (int i = 0; i < deviceCount(); ++i) {
        if (m_entries[size_t(i)]->deviceId() == deviceId)
            return i;
    }
    return -1;
}

const deviceIDDefinition* deviceIDModel::deviceAt(int index) const
{
    return index >= 0 && index < deviceCount() ? m_entries[size_t(index)].get() : nullptr;
}

const deviceIDDefinition* deviceIDModel::findDevice(quint16 deviceId) const
{
    return deviceAt(indexOfDevice(deviceId));
}

QString deviceIDModel::deviceName(quint16 deviceId) const
{
    const deviceIDDefinition* device = findDevice(deviceId);
    // An unknown device gives an empty string here; a bad channel of a known device gives
    // "UNKNOWN".
    return device ? device->name() : QString();
}

QString deviceIDModel::channelName(quint16 deviceId, int channel) const
{
    const deviceIDDefinition* device = findDevice(deviceId);
    return device ? device->channelName(channel) : QString();
}

QString deviceIDModel::channelUnit(quint16 deviceId, int channel) const
{
    const deviceIDDefinition* device = findDevice(deviceId);
    return device ? device->channelUnit(channel) : QString();
}

QString deviceIDModel::channelThirdText(quint16 deviceId, int channel) const
{
    const deviceIDDefinition* device = findDevice(deviceId);
    return device ? device->channelThirdText(channel) : QString();
}

QString deviceIDModel::channelInterface(quint16 deviceId, int channel) const
{
    const deviceIDDefinition* device = findDevice(deviceId);
    return device ? device->channelInterface(channel) : QString();
}

QString deviceIDModel::channelTypeText(quint16 deviceId, int channel, int which) const
{
    const deviceIDDefinition* device = findDevice(deviceId);
    return device ? device->channelTypeText(channel, which) : QString();
}

int deviceIDModel::channelTypeCode(quint16 deviceId, int channel) const
{
    const deviceIDDefinition* device = findDevice(deviceId);
    const deviceIDChannel* source = device ? device->channelAt(channel) : nullptr;
    // 0 for an unknown device or channel, which looks the same as a channel of type 0.
    return source ? source->type : 0;
}

void deviceIDModel::addIndexedId(int deviceId, int number)
{
    // Appends without checking for duplicates.
    m_indexedIds.append(qMakePair(deviceId, number));
}

void deviceIDModel::addFunctionId(int deviceId, int number)
{
    m_functionIds.append(qMakePair(deviceId, number));
}

int deviceIDModel::deviceIdForNumber(const IdPairs& pairs, int number)
{
    // With pairs (7,1) and (9,1), number 1 gives device 7.
    for (const auto& pair : pairs) {
        if (pair.second == number)
            return pair.first;
    }
    return -1;
}

int deviceIDModel::numberForDeviceId(const IdPairs& pairs, int deviceId)
{
    for (const auto& pair : pairs) {
        if (pair.first == deviceId)
            return pair.second;
    }
    return -1;
}

int deviceIDModel::deviceIdForIndex(int number) const
{
    // The indexed and function lists are searched separately; an ID may have a number in each.
    return deviceIdForNumber(m_indexedIds, number);
}

int deviceIDModel::indexForDeviceId(int deviceId) const
{
    return numberForDeviceId(m_indexedIds, deviceId);
}

int deviceIDModel::deviceIdForFunction(int number) const
{
    return deviceIdForNumber(m_functionIds, number);
}

int deviceIDModel::functionForDeviceId(int deviceId) const
{
    return numberForDeviceId(m_functionIds, deviceId);
}
