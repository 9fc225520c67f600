#ifndef TEV_TESTS_INSTRUMENTS_KLV_KLVTESTSUPPORT_H
#define TEV_TESTS_INSTRUMENTS_KLV_KLVTESTSUPPORT_H

// A sap flow meter's instrument record as the instrument window sets it up:
// twenty channels and the two configuration records.

#include "../familytestsupport.h"

#include "Instruments/KLV/Comms/klvconfiguration.h"

namespace klvtest {

using familytest::DefaultLocale;

inline void addKlvRecords(c_Instrument& instrument)
{
    familytest::addRecords<KLVConfiguration>(instrument, DEVICE_TYPE_KLV, KLV_CHANNEL_COUNT);
}

inline KLVConfiguration* readBack(c_Instrument& instrument)
{
    return instrument.configurationAs<KLVConfiguration>();
}

inline KLVConfiguration* edited(c_Instrument& instrument)
{
    return instrument.editedConfigurationAs<KLVConfiguration>();
}

// A sap flow meter without a line, for builders, parsers, handler steps and
// pages.
struct KlvRecord : familytest::FamilyRecord<KLVConfiguration>
{
    explicit KlvRecord(int connectionKind = CONNECTION_DIRECT_USB, int firmwareNumber = 151)
        : FamilyRecord(connectionKind)
    {
        instrument.information.comFirmwareNumber = firmwareNumber;
        addKlvRecords(instrument);
    }
};

} // namespace klvtest

#endif
