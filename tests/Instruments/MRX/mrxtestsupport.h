#ifndef TEV_TESTS_INSTRUMENTS_MRX_MRXTESTSUPPORT_H
#define TEV_TESTS_INSTRUMENTS_MRX_MRXTESTSUPPORT_H

// A heat-field sensor's instrument record as the instrument window sets it
// up: 24 live channels and the two configuration records, the read-back one
// with its option lists.

#include "../familytestsupport.h"

#include "Instruments/MRX/Comms/mrxconfiguration.h"

namespace mrxtest {

inline void addMrxRecords(c_Instrument& instrument)
{
    familytest::addRecords<mrxconfiguration>(instrument, DEVICE_TYPE_MRX, MRX_CHANNEL_COUNT,
                                             [](mrxconfiguration& readBack) { readBack.fillOptionLists(); });
}

// A direct USB sensor without a line, for builders, parsers and pages.
struct MrxRecord : familytest::FamilyRecord<mrxconfiguration>
{
    explicit MrxRecord(int connectionKind = CONNECTION_DIRECT_USB, int firmwareNumber = 203)
        : FamilyRecord(connectionKind)
    {
        instrument.information.appFirmwareNumber = firmwareNumber;
        addMrxRecords(instrument);
    }
};

} // namespace mrxtest

#endif
