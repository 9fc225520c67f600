/*
 * Hands the hub window two callbacks for its attached-sensors tab. The first checks whether the
 * hub configuration lists the SDI-12 module, and the second builds the sensor container for the
 * window.
 */
#include "HUB/Widgets/hubattachedsensorstab.h"

#include "Communications/instrument.h"
#include "HUB/Comms/hubconfiguration.h"
#include "HUB/Widgets/w_attachedsensorcontainer.h"
#include "instrumentwindow.h"

#include <QMutexLocker>

namespace {

bool hasSdi12Module(const HubPageContext& context)
{
    if (!context.instrument)
        return false;
    // The configuration is read under the instrument's data mutex, which is released on return.
    QMutexLocker locker(context.instrument->dataMutex());
    const auto* record = context.instrument->configurationAs<HubConfiguration>();
    return record && record->hasModule(HubConfiguration::kSdi12Module);
}

QWidget* createContainer(const HubPageContext& context)
{
    return new AttachedSensorContainer(context.instrument, context.window);
}

} // namespace

void addAttachedSensorsTab(const HubPageContext& context)
{
    if (context.window)
        context.window->setAttachedSensorsSupport(hasSdi12Module, createContainer);
}
