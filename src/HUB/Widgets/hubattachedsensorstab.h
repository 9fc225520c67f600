#ifndef TEV_HUB_WIDGETS_HUBATTACHEDSENSORSTAB_H
#define TEV_HUB_WIDGETS_HUBATTACHEDSENSORSTAB_H

#include "instrumentwindowfamilies.h"

// Prepares the hub window's "Attached Sensors" tab, the page of a hub that
// carries the SDI-12 module.
void addAttachedSensorsTab(const HubPageContext& context);

#endif
