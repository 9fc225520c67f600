#ifndef TEV_TESTS_INSTRUMENTS_YRL_YRLTESTSUPPORT_H
#define TEV_TESTS_INSTRUMENTS_YRL_YRLTESTSUPPORT_H

// A weather station's instrument record as the instrument window sets it
// up: the two configuration records, which make both channel lists, on a
// line that is never opened.

#include "../familytestsupport.h"

#include "Communications/commsmessage.h"
#include "Communications/conversionobject.h"
#include "Instruments/YRL/Comms/yrlconfiguration.h"

namespace yrltest {

inline void addYrlRecords(c_Instrument& instrument)
{
    {
        QMutexLocker locker(instrument.dataMutex());
        instrument.deviceType = DEVICE_TYPE_YRL;
    }
    // The records lock the instrument themselves.
    auto* readBack = new YRLConfiguration(&instrument, &instrument);
    auto* edited = new YRLConfiguration(&instrument, &instrument);
    QMutexLocker locker(instrument.dataMutex());
    instrument.configuration = readBack;
    instrument.editedConfiguration = edited;
}

// A station without a line, for builders, parsers, handler steps and pages:
// the connection's radio address A1A2A3A4, the application processor's
// 50607080.
struct YrlRecord
{
    DeviceConnection connection;
    c_Instrument instrument;

    explicit YrlRecord(int connectionKind = CONNECTION_DIRECT_USB, int firmwareNumber = 241)
    {
        connection.connectionKind = connectionKind;
        connection.address = QByteArray::fromHex("A1A2A3A4");
        instrument.connection = &connection;
        instrument.information.appAddress = QByteArray::fromHex("50607080");
        instrument.information.appFirmwareNumber = firmwareNumber;
        instrument.information.appModelCode = "0011";
        instrument.information.unitSerial = "HUX00042";
        addYrlRecords(instrument);
    }

    YRLConfiguration& readBack() { return *instrument.configurationAs<YRLConfiguration>(); }
    YRLConfiguration& edited() { return *instrument.editedConfigurationAs<YRLConfiguration>(); }
    InstrumentChannel& channel(int index) { return *instrument.channels.at(index); }
    InstrumentChannel& working(int index) { return *instrument.deviceChannels.at(index); }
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

inline commsMessage reply(const QByteArray& code, const QByteArray& payload)
{
    commsMessage message;
    message.code = code;
    message.payload = payload;
    message.packetType = 2;
    message.sourceAddress = QByteArray::fromHex("50607080");
    return message;
}

inline QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

} // namespace yrltest

#endif
