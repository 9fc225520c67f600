/*
 * Gives the sap flow meter's settings record its Qt parent.
 */
#include "Instruments/KLV/Comms/klvconfiguration.h"

KLVConfiguration::KLVConfiguration(QObject* parent) : QObject(parent)
{
}
