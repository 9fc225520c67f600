/*
 * Keeps two process-wide tables of handler factories, one keyed by device type and one by request
 * type, behind one read-write lock: lookups share the lock and registrations take it alone.
 * Lookups return copies of entries, so callers use a factory after the lock is released.
 */
#include "Communications/familyhandlerregistry.h"

#include <QHash>
#include <QMap>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QWriteLocker>

namespace {
struct Registry
{
    QReadWriteLock lock;
    QHash<int, FamilyHandlerEntry> entries;
    // A QMap so that requestHandlerEntries lists request types in ascending order; the family
    // table needs no order.
    QMap<int, RequestHandlerEntry> requestEntries;
};

// Never destroyed: a worker may still set up its handlers while the process
// exits.
Registry& registry()
{
    static Registry* const instance = new Registry;
    return *instance;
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
    // The entry is copied and the read lock released before create runs, so a factory may itself
    // register or look up entries without waiting on this lock.
    const FamilyHandlerEntry entry = familyHandlerEntry(deviceType);
    return entry.isValid() ? entry.create(instrument) : nullptr;
}

void registerRequestHandler(int requestType, const RequestHandlerEntry& entry)
{
    QWriteLocker locker(&registry().lock);
    registry().requestEntries.insert(requestType, entry);
}

void unregisterRequestHandler(int requestType)
{
    QWriteLocker locker(&registry().lock);
    registry().requestEntries.remove(requestType);
}

QList<QPair<int, RequestHandlerEntry>> requestHandlerEntries()
{
    QReadLocker locker(&registry().lock);
    QList<QPair<int, RequestHandlerEntry>> entries;
    for (auto it = registry().requestEntries.cbegin(); it != registry().requestEntries.cend(); ++it)
        entries.append(qMakePair(it.key(), it.value()));
    return entries;
}
