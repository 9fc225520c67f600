#include "HUB/Widgets/hubattachedsensorstab.h"

void addAttachedSensorsTab(const HubPageContext&) {}
