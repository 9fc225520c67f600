/*
 * Keeps one process-wide data-view factory behind a mutex, so the data viewer can enter its
 * container at any time; an unset factory, or one that returns null, gives w_DataViewUnavailable
 * instead.
 */
#include "Instruments/File/Widgets/sdcardpage.h"

#include "Instruments/File/Widgets/w_dataviewunavailable.h"
#include "Instruments/File/Widgets/w_sdcardmanagement.h"
#include "instrumentwindowfamilies.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex& factoryMutex()
{
    static QMutex mutex;
    return mutex;
}

DataViewContainerFactory& containerFactory()
{
    static DataViewContainerFactory factory;
    return factory;
}
} // namespace

void setDataViewContainerFactory(const DataViewContainerFactory& factory)
{
    QMutexLocker locker(&factoryMutex());
    containerFactory() = factory;
}

QWidget* createDataViewContainer(QWidget* parent)
{
    DataViewContainerFactory factory;
    {
        QMutexLocker locker(&factoryMutex());
        // The factory is copied under the lock and called outside it, so a factory that itself
        // calls setDataViewContainerFactory does not deadlock on the non-recursive mutex.
        factory = containerFactory();
    }
    QWidget* container = factory ? factory(parent) : nullptr;
    return container ? container : new w_DataViewUnavailable(parent);
}

void registerSdCardPage()
{
    setSdCardPageFactory([](bool embedDataView, c_Instrument* instrument, QWidget* window) -> QWidget* {
        return new w_SDCardManagement(embedDataView, instrument, window);
    });
}
