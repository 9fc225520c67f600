/*
 * Maps each device window kind to a lambda building that window, without parent, for a connection.
 */
#include "devicewindowfactories.h"

#include "instrumentwindow.h"

#include "Instruments/RfTest/rfsignaltesting.h"

QMap<int, DeviceWindowFactory> defaultDeviceWindowFactories()
{
    // Each device window registers its factory here as it joins the program.
    QMap<int, DeviceWindowFactory> factories;
    // Only this window receives the repository folder.
    factories.insert(DEVICE_WINDOW_INSTRUMENT, [](DeviceConnection* connection, const QString& repository) -> QMainWindow* {
        return new instrumentWindow(nullptr, connection, repository, nullptr);
    });
    // The repository folder is ignored for this kind.
    factories.insert(DEVICE_WINDOW_RF_TEST, [](DeviceConnection* connection, const QString&) -> QMainWindow* {
        return new rfSignalTesting(nullptr, connection);
    });
    return factories;
}
