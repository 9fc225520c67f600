/*
 * Reads the hub's binary information records into fields, tracks which module sits in each slot,
 * keeps a queue of push requests behind its own mutex, and resolves the paged network map into the
 * hub's own node and its link counts. addHubRecords builds two configurations, one for values read
 * back and one for edits, and attaches them to the instrument under its data lock.
 */
#include "HUB/Comms/hubconfiguration.h"

#include "Communications/instrument.h"
#include "HUB/Comms/hubdeviceiddefinitions.h"
#include "Helper/utility.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerconfiguration.h"

#include <QMutexLocker>

#include <algorithm>

namespace {

// The information record comes in three lengths: 21 bytes end with the flag word, 25 add one word
// at 21, and 33 add two more words at 25 and 29.
constexpr int INFO_SHORT = 21;
constexpr int INFO_MIDDLE = 25;
constexpr int INFO_LONG = 33;
constexpr int EXTRA_INFO_LENGTH = 16;
constexpr int SD_CODE_UNAVAILABLE = 4;
constexpr int SD_FLAG_PRESENT = 5;
constexpr int SD_FLAG_VARIANT = 6;
constexpr int LAST_LOW_FLAG = 27;
constexpr int TOP_FLAG = 31;
constexpr int SECONDS_UNKNOWN = -1;

// Seconds since midnight become a time of day; addSecs wraps past midnight, so 3661 gives
// 01:01:01.
QTime timeOfDay(int seconds)
{
    return QTime(0, 0).addSecs(seconds);
}

// Treats the integer read as unsigned, so shifting out bit 31 of the flag word works.
quint32 word(const QByteArray& data, int offset)
{
    return quint32(GetIntFromBytes(data, offset, true));
}

// The SD byte of the hub information: its code and text; false for a byte
// the hub does not define (code and text then stay).
bool sdState(quint8 byte, int* code, QString* text)
{
    // The byte indexes the table, so byte 1 gives code 2 "In use" and byte 3 gives code 4
    // "Unavailable".
    static const QPair<int, const char*> states[] = {{0, "OK"}, {2, "In use"}, {3, "No card"}, {4, "Unavailable"}};
    if (byte >= 4)
        return false;
    *code = states[byte].first;
    *text = QString::fromLatin1(states[byte].second);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Hub information

void HubInfoRecord::reset()
{
    *this = HubInfoRecord();
}

// A record of any other length returns false and leaves every field as it was. Offsets: float at
// 0, SD byte at 4, float at 5, next file-sync seconds at 9 (-1 means unknown), next cellular
// upload seconds at 13, flag word at 17.
bool HubInfoRecord::parse(const QByteArray& data)
{
    const int n = data.size();
    if (n != INFO_SHORT && n != INFO_MIDDLE && n != INFO_LONG)
        return false;
    batteryVoltage = GetFloatFromBytes(data, 0, 0.0f);
    sdState(quint8(data.at(4)), &sdCode, &sdText);
    secondFloat = GetFloatFromBytes(data, 5, 0.0f);
    nextFileSyncSeconds = GetIntFromBytes(data, 9, true);
    nextFileSyncKnown = nextFileSyncSeconds != SECONDS_UNKNOWN;
    if (nextFileSyncKnown)
        nextFileSync = timeOfDay(nextFileSyncSeconds);
    nextCellularUploadSeconds = GetIntFromBytes(data, 13, true);
    nextCellularUpload = timeOfDay(nextCellularUploadSeconds);
    flagWord = word(data, 17);
    flagBytes = data.mid(17, 4);
    // Only bits 0 to 27 and bit 31 are copied, so the fill keeps flags 28 to 30 false.
    flags.fill(false);
    for (int bit = 0; bit <= LAST_LOW_FLAG; ++bit)
        flags[bit] = (flagWord >> bit) & 1U;
    flags[TOP_FLAG] = (flagWord >> TOP_FLAG) & 1U;
    // Example: SD byte 3 gives code 4; if flag 5 is set, the code becomes 1, or 5 when flag 6 is
    // also set.
    if (sdCode == SD_CODE_UNAVAILABLE && flags[SD_FLAG_PRESENT])
        sdCode = flags[SD_FLAG_VARIANT] ? 5 : 1;
    values[0] = n >= INFO_MIDDLE ? word(data, 21) : 0;
    values[1] = n == INFO_LONG ? word(data, 25) : 0;
    values[2] = n == INFO_LONG ? word(data, 29) : 0;
    // In a 33-byte record, bytes 25 and 29 are read twice: as values[1] and values[2], and as FAT
    // timestamps.
    hubClock = n == INFO_LONG ? GetDateTimeFromFatTimestamp(data.constData() + 25) : QDateTime();
    thirdValueTime = n == INFO_LONG ? GetDateTimeFromFatTimestamp(data.constData() + 29) : QDateTime();
    lastUpdate = QDateTime::currentDateTime();
    valid = true;
    return true;
}

bool HubNodeExtraInfo::parse(const QByteArray& data)
{
    // Longer data is accepted; only the first four floats are read.
    if (data.size() < EXTRA_INFO_LENGTH)
        return false;
    batteryVoltage = GetFloatFromBytes(data, 0, 0.0f);
    temperature = GetFloatFromBytes(data, 4, 0.0f);
    externalSupply = GetFloatFromBytes(data, 8, 0.0f);
    fourthValue = GetFloatFromBytes(data, 12, 0.0f);
    return true;
}

HubNetworkLink* HubNetworkNode::linkTo(const QString& destinationId)
{
    // Returns the first link whose destination matches, ignoring case. The pointer becomes invalid
    // once links changes.
    for (HubNetworkLink& link : links) {
        if (link.destinationId.compare(destinationId, Qt::CaseInsensitive) == 0)
            return &link;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Configuration

HubConfiguration::HubConfiguration(c_Instrument* instrument)
    : QObject(instrument)
    , m_sdi12(new SDI12LoggerConfiguration(this, instrument, new HubDeviceIdDefinitions()))
{
    m_moduleKinds.fill(kNoModule);
}

HubConfiguration::~HubConfiguration() = default;

QString HubConfiguration::moduleKindName(int kind)
{
    static const char* const names[] = {"RF",        "Cellular", "ADC", "DAC", "SDI12", "WiFi", "Bluetooth",
                                        "WiFi and Bluetooth", "Lora"};
    return kind >= 0 && kind < kNoModule ? QString::fromLatin1(names[kind]) : QStringLiteral("--");
}

void HubConfiguration::setModuleType(int moduleByte, int slot)
{
    if (slot < 1 || slot > kModuleSlots)
        return;
    // Module bytes are one-based, so byte 1 becomes kind 0 "RF"; bytes outside 1..kNoModule mark
    // the slot empty. Slots count from 1.
    m_moduleKinds[slot - 1] = (moduleByte >= 1 && moduleByte <= kNoModule) ? moduleByte - 1 : kNoModule;
}

int HubConfiguration::moduleKind(int slot) const
{
    return (slot >= 1 && slot <= kModuleSlots) ? m_moduleKinds[slot - 1] : kNoModule;
}

QString HubConfiguration::moduleName(int slot) const
{
    // A slot out of range gives an empty text, while an empty slot gives "--".
    if (slot < 1 || slot > kModuleSlots)
        return QString("");
    return moduleKindName(m_moduleKinds[slot - 1]);
}

bool HubConfiguration::hasModule(int kind) const
{
    // hasModule(kNoModule) answers whether any slot is empty.
    return std::find(m_moduleKinds.begin(), m_moduleKinds.end(), kind) != m_moduleKinds.end();
}

int HubConfiguration::hubModelForCode(const QString& modelCode)
{
    // Matching ignores case, so "D006" gives MODEL_CELLULAR.
    const QString code = modelCode.toLower();
    if (code == QLatin1String("d006"))
        return MODEL_CELLULAR;
    if (code == QLatin1String("d005"))
        return MODEL_D005;
    if (code == QLatin1String("d009"))
        return MODEL_D009;
    return MODEL_OTHER;
}

void HubConfiguration::enqueuePushRequest(int type, const QByteArray& payload)
{
    // The queue is first in, first out and has its own mutex, separate from the instrument's data
    // lock.
    QMutexLocker locker(&m_pushQueueMutex);
    m_pushQueue.append(HubPushQueueEntry{type, payload});
}

HubPushQueueEntry HubConfiguration::takePushRequest()
{
    QMutexLocker locker(&m_pushQueueMutex);
    // An empty queue yields a default-constructed entry.
    return m_pushQueue.isEmpty() ? HubPushQueueEntry() : m_pushQueue.takeFirst();
}

HubPushQueueEntry HubConfiguration::firstPushRequest() const
{
    QMutexLocker locker(&m_pushQueueMutex);
    return m_pushQueue.isEmpty() ? HubPushQueueEntry() : m_pushQueue.first();
}

bool HubConfiguration::hasPushRequest() const
{
    QMutexLocker locker(&m_pushQueueMutex);
    return !m_pushQueue.isEmpty();
}

bool HubConfiguration::hasPushRequestWhere(bool (*accepts)(int type)) const
{
    QMutexLocker locker(&m_pushQueueMutex);
    // accepts runs under the lock for each entry until one returns true.
    return std::any_of(m_pushQueue.begin(), m_pushQueue.end(),
                       [accepts](const HubPushQueueEntry& entry) { return accepts(entry.type); });
}

HubNetworkNode* HubConfiguration::findNode(const QString& id)
{
    for (HubNetworkNode& node : networkMap) {
        if (node.id.compare(id, Qt::CaseInsensitive) == 0)
            return &node;
    }
    return nullptr;
}

HubNetworkNode* HubConfiguration::nodeAt(int index)
{
    return (index >= 0 && index < networkMap.size()) ? &networkMap[index] : nullptr;
}

void HubConfiguration::mergeNetworkMap()
{
    for (HubNetworkNode& node : networkMap) {
        for (HubNetworkLink& link : node.links) {
            // Only node links take a serial number, copied from the matching node's addressWord1;
            // links to nodes absent from the map keep theirs.
            if (!link.nodeLink)
                continue;
            if (const HubNetworkNode* target = findNode(link.destinationId))
                link.serialNumber = target->addressWord1;
        }
    }
    // ownNode is a copy of the first node, replaced by the last later node whose id matches hubId.
    ownNode = networkMap.isEmpty() ? HubNetworkNode() : networkMap.first();
    for (int i = 1; i < networkMap.size(); ++i) {
        if (networkMap.at(i).id.compare(hubId, Qt::CaseInsensitive) == 0)
            ownNode = networkMap.at(i);
    }
    discoveredCount = ownNode.links.size();
    loggingCount = int(std::count_if(ownNode.links.begin(), ownNode.links.end(),
                                     [](const HubNetworkLink& link) { return link.logging; }));
}

void addHubRecords(c_Instrument* instrument)
{
    auto* readBack = new HubConfiguration(instrument);
    auto* edited = new HubConfiguration(instrument);
    // Both configurations are made before the lock is taken, then published together with the
    // device type under it.
    QMutexLocker locker(instrument->dataMutex());
    instrument->deviceType = DEVICE_TYPE_HUB;
    instrument->configuration = readBack;
    instrument->editedConfiguration = edited;
}
