#include "devicewindowfactories.h"

QMap<int, DeviceWindowFactory> defaultDeviceWindowFactories()
{
    QMap<int, DeviceWindowFactory> factories;
    // Each device window registers its factory here as it joins the program.
    return factories;
}
