/*
 * Constructs the record under its QObject parent; every field keeps its in-class default.
 */
#include "Instruments/TZP/Comms/tzpconfiguration.h"

TZPConfiguration::TZPConfiguration(QObject* parent) : QObject(parent)
{
}
