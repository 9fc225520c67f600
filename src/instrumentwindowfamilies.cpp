/*
 * Keeps three process-wide tables behind one shared mutex: family entries by device type, a single
 * hub support entry and a single SD-card page factory. Every register, unregister and lookup holds
 * the lock for its whole body. Lookups return copies, so a caller keeps what it got even if the
 * table changes later. An unknown device type yields a default-constructed family, whose isValid()
 * is false.
 */
#include "instrumentwindowfamilies.h"

#include <QMap>
#include <QMutex>
#include <QMutexLocker>

namespace {
// Families register at start-up and tests at any time; windows read on the
// GUI thread. One lock guards all three tables.
QMutex& tableMutex()
{
    static QMutex mutex;
    return mutex;
}

QMap<int, InstrumentWindowFamily>& families()
{
    // Function-local statics are built on first use, which the language makes thread-safe, so they
    // exist whenever a family registers.
    static QMap<int, InstrumentWindowFamily> table;
    return table;
}

HubWindowSupport& hubSupport()
{
    static HubWindowSupport support;
    return support;
}

SdCardPageFactory& sdCardFactory()
{
    static SdCardPageFactory factory;
    return factory;
}
} // namespace

void registerInstrumentWindowFamily(int deviceType, const InstrumentWindowFamily& family)
{
    QMutexLocker locker(&tableMutex());
    families().insert(deviceType, family);
}

void unregisterInstrumentWindowFamily(int deviceType)
{
    QMutexLocker locker(&tableMutex());
    families().remove(deviceType);
}

InstrumentWindowFamily instrumentWindowFamily(int deviceType)
{
    QMutexLocker locker(&tableMutex());
    return families().value(deviceType);
}

void registerHubWindowSupport(const HubWindowSupport& support)
{
    QMutexLocker locker(&tableMutex());
    hubSupport() = support;
}

void unregisterHubWindowSupport()
{
    QMutexLocker locker(&tableMutex());
    // Resets to a default entry, whose isValid() is false.
    hubSupport() = HubWindowSupport();
}

HubWindowSupport hubWindowSupport()
{
    QMutexLocker locker(&tableMutex());
    return hubSupport();
}

void setSdCardPageFactory(const SdCardPageFactory& factory)
{
    QMutexLocker locker(&tableMutex());
    sdCardFactory() = factory;
}

SdCardPageFactory sdCardPageFactory()
{
    QMutexLocker locker(&tableMutex());
    return sdCardFactory();
}
