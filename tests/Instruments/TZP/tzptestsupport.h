#ifndef TEV_TESTS_INSTRUMENTS_TZP_TZPTESTSUPPORT_H
#define TEV_TESTS_INSTRUMENTS_TZP_TZPTESTSUPPORT_H

// A psychrometer's instrument record as the instrument window sets it up:
// twelve live channels and the two configuration records.

#include "../familytestsupport.h"

#include "Instruments/TZP/Comms/tzpconfiguration.h"

namespace tzptest {

inline void addTzpRecords(c_Instrument& instrument)
{
    familytest::addRecords<TZPConfiguration>(instrument, DEVICE_TYPE_TZP, TZP_CHANNEL_COUNT);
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
struct TzpRecord : familytest::FamilyRecord<TZPConfiguration>
{
    explicit TzpRecord(int connectionKind = CONNECTION_DIRECT_USB, int firmwareNumber = 146)
        : FamilyRecord(connectionKind)
    {
        instrument.information.comFirmwareNumber = firmwareNumber;
        addTzpRecords(instrument);
    }
};

} // namespace tzptest

#endif
