#ifndef TEV_TESTS_INSTRUMENTS_TZP_TZPTESTSUPPORT_H
#define TEV_TESTS_INSTRUMENTS_TZP_TZPTESTSUPPORT_H

// A psychrometer's instrument record as the instrument window sets it up:
// twelve live channels and the two configuration records.

#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Instruments/TZP/Comms/tzpconfiguration.h"

namespace tzptest {

inline void addTzpRecords(c_Instrument& instrument)
{
    QMutexLocker locker(instrument.dataMutex());
    instrument.deviceType = DEVICE_TYPE_TZP;
    for (int i = 0; i < TZP_CHANNEL_COUNT; ++i)
        instrument.channels.append(new InstrumentChannel(nullptr));
    instrument.configuration = new TZPConfiguration(&instrument);
    instrument.editedConfiguration = new TZPConfiguration(&instrument);
}

inline TZPConfiguration* readBack(c_Instrument& instrument)
{
    return instrument.configurationAs<TZPConfiguration>();
}

inline TZPConfiguration* edited(c_Instrument& instrument)
{
    return instrument.editedConfigurationAs<TZPConfiguration>();
}

// A direct USB psychrometer without a line, for builders and parsers.
struct TzpRecord
{
    DeviceConnection connection;
    c_Instrument instrument;

    explicit TzpRecord(int connectionKind = CONNECTION_DIRECT_USB, int firmwareNumber = 146)
    {
        connection.connectionKind = connectionKind;
        connection.address = QByteArray::fromHex("A1A2A3A4");
        instrument.connection = &connection;
        instrument.information.appAddress = QByteArray::fromHex("50607080");
        instrument.information.comFirmwareNumber = firmwareNumber;
        addTzpRecords(instrument);
    }

    TZPConfiguration& readBack() { return *tzptest::readBack(instrument); }
    TZPConfiguration& edited() { return *tzptest::edited(instrument); }
    InstrumentChannel& channel(int index) { return *instrument.channels.at(index); }
};

} // namespace tzptest

#endif
