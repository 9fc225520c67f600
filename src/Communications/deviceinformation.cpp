/*
 * Constructs the information record under a Qt parent; fields keep their defaults.
 */
#include "Communications/deviceinformation.h"

DeviceInformation::DeviceInformation(QObject* parent) : QObject(parent)
{
}
