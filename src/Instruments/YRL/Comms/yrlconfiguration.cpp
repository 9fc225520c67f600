/*
 * Builds and tears down the weather station's record and keeps its lists through the shared SDI-12
 * helper functions. The constructor sizes each of the three custom schedules to 24 items and
 * resets it. It then resets the available-channel list, resets the instrument's channel lists
 * under the data lock when an instrument is given, and finally builds the conversion objects from
 * the device-ID table. The destructor deletes the available channels, the conversion objects and
 * the table, while busInquiry goes with its QObject parent.
 */
#include "Instruments/YRL/Comms/yrlconfiguration.h"

#include "Communications/conversionobject.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Instruments/SDI12Logger/Comms/sdi12recordparts.h"
#include "Instruments/SDI12Logger/Comms/sdi12sensor.h"
#include "Instruments/YRL/Comms/yrldeviceiddefinitions.h"

#include <QMutexLocker>

YRLConfiguration::YRLConfiguration(QObject* parent, c_Instrument* instrument)
    : Sdi12CachedRecord(parent, instrument, YRL_DEVICE_NAME,
                        {YRL_CACHE_COUNT_DIFFERS, YRL_CACHE_COUNT_LINE_FORMAT, YRL_CACHE_QUESTION_FORMAT, 0})
    , deviceDefinitions(new YRLDeviceIDDefinitions())
    , busInquiry(new sdi12Sensor(this))
{
    for (CustomSchedule& schedule : customSchedules) {
        schedule.setCapacity(YRL_SCHEDULE_ITEMS);
        schedule.reset();
    }
    resetChannelList();
    if (m_instrument) {
        // The locker releases at the end of this block, so the conversion objects are rebuilt
        // without the lock.
        QMutexLocker locker(m_instrument->dataMutex());
        resetInstrumentChannels(false);
    }
    rebuildConversionObjects();
}

YRLConfiguration::~YRLConfiguration()
{
    qDeleteAll(availableChannels);
    qDeleteAll(conversionObjects);
    delete deviceDefinitions;
}

void YRLConfiguration::resetChannelList()
{
    resetToFreeChannels(availableChannels, availableChannelCapacity);
}

void YRLConfiguration::resetInstrumentChannels(bool readBackOnly)
{
    if (!m_instrument)
        return;
    // The read-back list is always reset to channelCount free channels, 40 unless changed. The
    // edited list is reset only when readBackOnly is false.
    resetToFreeChannels(m_instrument->channels, channelCount);
    if (!readBackOnly)
        resetToFreeChannels(m_instrument->deviceChannels, channelCount);
}

void YRLConfiguration::rebuildConversionObjects()
{
    rebuildConversionObjectsFrom(*deviceDefinitions, conversionObjects);
}

int YRLConfiguration::configuredChannelCount() const
{
    return m_instrument ? countConfiguredChannels(m_instrument->deviceChannels) : 0;
}

int YRLConfiguration::whitelistIndexOf(quint16 deviceId) const
{
    return whitelist.indexOf(deviceId);
}

void YRLConfiguration::addWhitelistId(quint16 deviceId)
{
    // Both checks must pass, so adding the same known id twice leaves one entry.
    if (whitelistIndexOf(deviceId) < 0 && deviceDefinitions->indexOfDevice(deviceId) >= 0)
        whitelist.append(deviceId);
}

int YRLConfiguration::findConversionObjectForChannel(quint16 deviceId, quint8 deviceChannel) const
{
    return findConversionObjectForChannelIn(conversionObjects, deviceId, deviceChannel);
}

int YRLConfiguration::findConversionObject(quint16 conversionIndex) const
{
    return findConversionObjectIn(conversionObjects, conversionIndex);
}

int YRLConfiguration::firstFreeAvailableChannel() const
{
    for (int i = 0; i < availableChannels.size(); ++i) {
        // The first slot of type none is the free one; -1 means every slot is in use.
        if (availableChannels.at(i)->type == CHANNEL_TYPE_NONE)
            return i;
    }
    return -1;
}
