/*
 * Maps model codes to device types and holds the state of one connected instrument. It keeps a
 * queue of heap-allocated requests that the instrument owns, guarded by its own mutex. A separate
 * data mutex is taken by callers around the public fields. It also holds three message logs capped
 * at LOG_LIMIT messages each, and feature flags derived from the communication firmware number.
 * Queue methods that take requests out hand ownership to the caller; the others delete what they
 * remove.
 */
#include "Communications/instrument.h"

#include "Communications/instrumentchannel.h"
#include "Communications/requestobject.h"

#include <QMutexLocker>

#include <algorithm>

namespace {
constexpr qint64 LOG_LIMIT = 1000;
constexpr int ALL_FEATURES_FROM_FIRMWARE = 146;

struct ModelCodeType
{
    const char* code;
    int deviceType;
};

// First match wins; the comparison is exact and case-sensitive.
const ModelCodeType MODEL_CODES[] = {
    {"0002", DEVICE_TYPE_KLV},  {"0005", DEVICE_TYPE_TZP},         {"0009", DEVICE_TYPE_GWN},
    {"a009", 7},                {"b009", DEVICE_TYPE_ZOLT},        {"c009", 10},
    {"0010", DEVICE_TYPE_MRX},  {"a010", DEVICE_TYPE_MRX},         {"b010", DEVICE_TYPE_MRX},
    {"0011", DEVICE_TYPE_YRL},  {"D002", 6},                       {"D001", DEVICE_TYPE_RADIO_MODEM},
    {"D005", DEVICE_TYPE_HUB},  {"D006", DEVICE_TYPE_HUB},         {"D008", DEVICE_TYPE_HUB},
    {"D009", DEVICE_TYPE_HUB},  {"0020", DEVICE_TYPE_SDI12_LOGGER},
};
} // namespace

int deviceTypeFromModelCode(QString code)
{
    // Codes are checked in table order and several map to the same type; a code matching no entry
    // gives DEVICE_TYPE_UNKNOWN.
    for (const ModelCodeType& entry : MODEL_CODES) {
        if (code == QLatin1String(entry.code))
            return entry.deviceType;
    }
    return DEVICE_TYPE_UNKNOWN;
}

c_Instrument::c_Instrument(QObject* parent)
    : QObject(parent),
      m_communicationsLog(nullptr, true, 0),
      m_psychrometerLog(nullptr, true, 0),
      m_fileLog(nullptr, true, 0)
{
    m_communicationsLog.setMaxMessages(LOG_LIMIT);
    m_psychrometerLog.setMaxMessages(LOG_LIMIT);
    m_fileLog.setMaxMessages(LOG_LIMIT);
}

c_Instrument::~c_Instrument()
{
    // The queue and both channel lists own their objects, so each is deleted here.
    clearRequests();
    qDeleteAll(channels);
    qDeleteAll(deviceChannels);
}

void c_Instrument::addRequest(int requestType, int request, int signal, bool flag, WritePart part)
{
    {
        QMutexLocker locker(&m_requestMutex);
        m_requests.append(new c_RequestObject(requestType, request, signal, flag, part));
    }
    // The signal is emitted after the request lock is released, so a slot run directly that checks
    // the queue does not block on it.
    emit requestAdded();
}

c_RequestObject* c_Instrument::firstRequest() const
{
    return m_requests.isEmpty() ? nullptr : m_requests.first();
}

void c_Instrument::removeFirstRequest()
{
    QMutexLocker locker(&m_requestMutex);
    if (!m_requests.isEmpty())
        delete m_requests.takeFirst();
}

std::unique_ptr<c_RequestObject> c_Instrument::takeFirstRequest()
{
    QMutexLocker locker(&m_requestMutex);
    if (m_requests.isEmpty())
        return nullptr;
    return std::unique_ptr<c_RequestObject>(m_requests.takeFirst());
}

std::vector<std::unique_ptr<c_RequestObject>> c_Instrument::takeAllRequests()
{
    QMutexLocker locker(&m_requestMutex);
    std::vector<std::unique_ptr<c_RequestObject>> taken;
    taken.reserve(size_t(m_requests.size()));
    for (c_RequestObject* request : qAsConst(m_requests))
        taken.emplace_back(request);
    // The pointers now belong to taken, so the list is cleared without deleting and each request
    // is freed exactly once, by its unique_ptr.
    m_requests.clear();
    return taken;
}

void c_Instrument::clearRequests()
{
    QMutexLocker locker(&m_requestMutex);
    while (!m_requests.isEmpty())
        delete m_requests.takeLast();
}

bool c_Instrument::isRequestQueueEmpty()
{
    QMutexLocker locker(&m_requestMutex);
    return m_requests.isEmpty();
}

bool c_Instrument::hasQueuedRequest(int requestType, int request)
{
    QMutexLocker locker(&m_requestMutex);
    return std::any_of(m_requests.begin(), m_requests.end(), [requestType, request](const c_RequestObject* queued) {
        // Matches on request type and request only; signal, flag and write part are not compared.
        return queued->requestType == requestType && queued->request == request;
    });
}

void c_Instrument::lockRequests()
{
    // Not scoped: every lockRequests needs a matching unlockRequests on the same thread, as
    // firstRequest expects the lock to be held.
    m_requestMutex.lock();
}

void c_Instrument::unlockRequests()
{
    m_requestMutex.unlock();
}

void c_Instrument::lockData()
{
    m_dataMutex.lock();
}

void c_Instrument::unlockData()
{
    m_dataMutex.unlock();
}

QMutex* c_Instrument::dataMutex()
{
    return &m_dataMutex;
}

void c_Instrument::updateFeatureFlags()
{
    const bool all = information.comFirmwareNumber >= ALL_FEATURES_FROM_FIRMWARE;
    // At firmware 146 or later every flag starts on, below it every flag starts off; e.g. firmware
    // 120 ends with only the battery-voltage flag and index 6 on.
    featureFlags.fill(all);
    // Older communication processors still report the battery voltage; the
    // seventh flag has always been on.
    featureFlags[FEATURE_BATTERY_VOLTAGE] = true;
    featureFlags[6] = true;
}

bool c_Instrument::featureFlag(int index) const
{
    // Indexes outside 0 to 6, such as -1 or FEATURE_FLAG_COUNT itself, read as false rather than
    // indexing past the array.
    return index >= 0 && index < FEATURE_FLAG_COUNT && featureFlags[size_t(index)];
}

bool c_Instrument::isGwnFamilySensor() const
{
    const QString& type = information.appSensorType;
    return type == QLatin1String("GWN") || type == QLatin1String("VOVERAVA")
        || type == QLatin1String("INCLINOMETER") || type == QLatin1String("DENDROMETER");
}

bool c_Instrument::isGwnSensor() const
{
    return information.appSensorType == QLatin1String("GWN");
}

ApplicationMessageHandler* c_Instrument::communicationsLog()
{
    return &m_communicationsLog;
}

ApplicationMessageHandler* c_Instrument::psychrometerLog()
{
    return &m_psychrometerLog;
}

ApplicationMessageHandler* c_Instrument::fileLog()
{
    return &m_fileLog;
}
