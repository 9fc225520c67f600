#ifndef TEV_TESTS_INSTRUMENTS_MRX_MRXTESTSUPPORT_H
#define TEV_TESTS_INSTRUMENTS_MRX_MRXTESTSUPPORT_H

// A heat-field sensor's instrument record as the instrument window sets it
// up: 24 live channels and the two configuration records, the read-back one
// with its option lists.

#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Instruments/MRX/Comms/mrxconfiguration.h"

#include <QMutexLocker>

namespace mrxtest {

inline void addMrxRecords(c_Instrument& instrument)
{
    QMutexLocker locker(instrument.dataMutex());
    instrument.deviceType = DEVICE_TYPE_MRX;
    for (int i = 0; i < MRX_CHANNEL_COUNT; ++i)
        instrument.channels.append(new InstrumentChannel(nullptr));
    auto* readBack = new mrxconfiguration(&instrument);
    readBack->fillOptionLists();
    instrument.configuration = readBack;
    instrument.editedConfiguration = new mrxconfiguration(&instrument);
}

// A direct USB sensor without a line, for builders, parsers and pages.
struct MrxRecord
{
    DeviceConnection connection;
    c_Instrument instrument;

    explicit MrxRecord(int connectionKind = CONNECTION_DIRECT_USB, int firmwareNumber = 203)
    {
        connection.connectionKind = connectionKind;
        connection.address = QByteArray::fromHex("A1A2A3A4");
        instrument.connection = &connection;
        instrument.information.appAddress = QByteArray::fromHex("50607080");
        instrument.information.appFirmwareNumber = firmwareNumber;
        addMrxRecords(instrument);
    }

    mrxconfiguration& readBack() { return *instrument.configurationAs<mrxconfiguration>(); }
    mrxconfiguration& edited() { return *instrument.editedConfigurationAs<mrxconfiguration>(); }
    InstrumentChannel& channel(int index) { return *instrument.channels.at(index); }
};

} // namespace mrxtest

#endif
