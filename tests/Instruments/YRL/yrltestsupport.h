#ifndef TEV_TESTS_INSTRUMENTS_YRL_YRLTESTSUPPORT_H
#define TEV_TESTS_INSTRUMENTS_YRL_YRLTESTSUPPORT_H

// A weather station's instrument record as the instrument window sets it
// up: the two configuration records, which make both channel lists, on a
// line that is never opened.

#include "../sdi12familytestsupport.h"

#include "Instruments/YRL/Comms/yrlconfiguration.h"

namespace yrltest {

using sdi12family::hex;
using sdi12family::reply;

inline void addYrlRecords(c_Instrument& instrument)
{
    sdi12family::addRecords<YRLConfiguration>(instrument, DEVICE_TYPE_YRL);
}

// A station without a line: its application processor's firmware 241
// unless a test asks for another.
struct YrlRecord : sdi12family::StationRecord<YRLConfiguration>
{
    explicit YrlRecord(int connectionKind = CONNECTION_DIRECT_USB, int firmwareNumber = 241)
        : StationRecord(connectionKind, firmwareNumber, "0011", "HUX00042")
    {
        addYrlRecords(instrument);
    }
};

// A configured channel of a device of the station's table.
inline void configureChannel(InstrumentChannel& c, const QString& name, const QString& unit, quint16 deviceId,
                             quint8 type, quint8 deviceChannel = 0)
{
    c.deviceID = deviceId;
    c.type = type;
    c.subType = 0;
    c.phyChan = 0;
    c.deviceChan = deviceChannel;
    c.resultNumber = 0;
    c.name = name;
    c.unit = unit;
    c.measurementIntervalType = 2;
    c.measurementInterval = 600;
}

} // namespace yrltest

#endif
