/*
 * Constructs the board record under a Qt parent; fields keep their defaults.
 */
#include "Communications/deviceconfiguration.h"

deviceConfiguration::deviceConfiguration(QObject* parent) : QObject(parent)
{
}
