/*
 * Constructs the connection record under a Qt parent; fields keep their defaults.
 */
#include "Communications/deviceconnection.h"

DeviceConnection::DeviceConnection(QObject* parent) : QObject(parent)
{
}
