#ifndef TEV_DEVICEWINDOWFACTORIES_H
#define TEV_DEVICEWINDOWFACTORIES_H

#include <QMap>
#include <QString>

#include <functional>

class DeviceConnection;
class QMainWindow;

// The windows the device chooser opens for a device row.
enum DeviceWindowKind_t {
    // instrumentWindow: one connected instrument or hub.
    DEVICE_WINDOW_INSTRUMENT = 0,
    // rfSignalTesting: the radio signal test of one radio device.
    DEVICE_WINDOW_RF_TEST = 1
};

// Builds one such window, with no parent, for the connection. The window
// has the signal sig_dialogClosed(QMainWindow*,DeviceConnection*), emitted
// once it has finished closing; the chooser then deletes it. The repository
// folder is where downloaded data files go.
using DeviceWindowFactory =
    std::function<QMainWindow*(DeviceConnection* connection, const QString& repositoryFolder)>;

// The device windows this build has, by kind. A kind without a factory is
// reported to the user as not available.
QMap<int, DeviceWindowFactory> defaultDeviceWindowFactories();

#endif
