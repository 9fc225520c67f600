#include "Communications/familyhandlerregistry.h"

#include <QHash>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QWriteLocker>

namespace {
struct Registry
{
    QReadWriteLock lock;
    QHash<int, FamilyHandlerEntry> entries;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}
} // namespace

void registerFamilyHandler(int deviceType, const FamilyHandlerEntry& entry)
{
    QWriteLocker locker(&registry().lock);
    registry().entries.insert(deviceType, entry);
}

void unregisterFamilyHandler(int deviceType)
{
    QWriteLocker locker(&registry().lock);
    registry().entries.remove(deviceType);
}

FamilyHandlerEntry familyHandlerEntry(int deviceType)
{
    QReadLocker locker(&registry().lock);
    return registry().entries.value(deviceType);
}

InstrumentHandler* createFamilyHandler(int deviceType, c_Instrument* instrument)
{
    const FamilyHandlerEntry entry = familyHandlerEntry(deviceType);
    return entry.isValid() ? entry.create(instrument) : nullptr;
}
