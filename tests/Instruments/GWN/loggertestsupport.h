#ifndef TEV_TESTS_INSTRUMENTS_GWN_LOGGERTESTSUPPORT_H
#define TEV_TESTS_INSTRUMENTS_GWN_LOGGERTESTSUPPORT_H

// A logger's or gauge's instrument record as the instrument window sets it
// up: twenty channels and the family's two configuration records.

#include "../familytestsupport.h"

#include "Communications/commsmessage.h"
#include "Communications/processcommsmessage.h"
#include "Instruments/GWN/Comms/gwnconfiguration.h"
#include "Instruments/ZOLT/Comms/zoltconfiguration.h"

#include <type_traits>

namespace loggertest {

template <typename Record>
void addRecords(c_Instrument& instrument, int deviceType)
{
    familytest::addRecords<Record>(instrument, deviceType, LOGGER_CHANNEL_COUNT);
}

// An instrument of the family without a line, for builders, parsers,
// handlers and pages.
template <typename Record>
struct Rig : familytest::FamilyRecord<Record>
{
    using familytest::FamilyRecord<Record>::instrument;

    explicit Rig(int connectionKind = CONNECTION_DIRECT_USB, int firmwareNumber = 156)
        : familytest::FamilyRecord<Record>(connectionKind)
    {
        instrument.information.comFirmwareNumber = firmwareNumber;
        addRecords<Record>(instrument,
                           std::is_same<Record, GWNConfiguration>::value ? DEVICE_TYPE_GWN : DEVICE_TYPE_ZOLT);
    }

    // Dispatches a reply as the worker would.
    void receive(const QByteArray& code, const QByteArray& payload)
    {
        commsMessage message;
        message.code = code;
        message.payload = payload;
        message.length = quint8(payload.size());
        ProcessCommsMessage(&message, &instrument);
    }

    int logCount() { return instrument.communicationsLog()->messageCount(); }
};

using GwnRig = Rig<GWNConfiguration>;
using ZoltRig = Rig<ZOLTConfiguration>;

using familytest::Queued;
using familytest::split;
using familytest::takeRequests;

} // namespace loggertest

#endif
