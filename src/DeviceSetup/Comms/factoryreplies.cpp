/*
 * Parses the replies to the factory commands that every device type may send and stores the
 * results in the deviceConfiguration that the instrument holds as its edited configuration. Each
 * parser first gets that record through factoryRecord; when it is absent, the reply is only
 * logged. Each parser then passes the message, instrument and the number of bytes it reads to
 * hasPayload before taking the fields. registerFactoryReplyParsers enters the five parsers under
 * their reply codes for ANY_DEVICE_TYPE.
 */
#include "DeviceSetup/Comms/factoryreplies.h"

#include "Communications/commsmessage.h"
#include "Communications/instrument.h"
#include "Communications/processcommsmessage.h"
#include "Communications/replyfields.h"
#include "DeviceSetup/Comms/deviceconfiguration.h"
#include "Helper/utility.h"

using namespace replyfields;

namespace {

// The factory readings count a field that is not a number as 0.
int decimalOrZeroAt(const QByteArray& payload, int offset, int length)
{
    const int value = decimalAt(payload, offset, length);
    return value == INVALID_INT_VALUE ? 0 : value;
}

// The factory record, or nullptr (and a log line) when the instrument has none.
deviceConfiguration* factoryRecord(const commsMessage* message, c_Instrument* instrument)
{
    // editedConfigurationAs yields nullptr when the instrument's edited configuration is not a
    // deviceConfiguration, as outside the factory window.
    auto* record = instrument->editedConfigurationAs<deviceConfiguration>();
    if (!record) {
        instrument->communicationsLog()->addMessage(
            QString("Reply (%1) ignored: no factory configuration").arg(codeText(message)));
    }
    return record;
}

} // namespace

void mTevCommon_ProcessX0Reply(const commsMessage* message, c_Instrument* instrument)
{
    deviceConfiguration* record = factoryRecord(message, instrument);
    if (!record || !hasPayload(message, instrument, 8))
        return;
    // Both fields are in hundredths: "1250" gives 12.50, and digits that are not a number give 0
    // rather than not-a-number.
    record->switchmodeMaxVoltage = double(decimalOrZeroAt(message->payload, 0, 4)) / 100;
    record->switchmodeMicroamps = double(decimalOrZeroAt(message->payload, 4, 4)) / 100;
}

void mTevCommon_ProcessX1Reply(const commsMessage* message, c_Instrument* instrument)
{
    deviceConfiguration* record = factoryRecord(message, instrument);
    if (record && hasPayload(message, instrument, 1))
        record->rfPowerLevel = quint8(message->payload.at(0));
}

void mTevCommon_ProcessXGReply(const commsMessage* message, c_Instrument* instrument)
{
    deviceConfiguration* record = factoryRecord(message, instrument);
    if (record && hasPayload(message, instrument, 12))
        record->rfCalibrationValue = decimalOrZeroAt(message->payload, 8, 4);
}

void mTevCommon_ProcessXKReply(const commsMessage* message, c_Instrument* instrument)
{
    deviceConfiguration* record = factoryRecord(message, instrument);
    if (!record || !hasPayload(message, instrument, 4))
        return;
    const int value = decimalAt(message->payload, 0, 4);
    // Thousandths: "3712" gives 3.712. Unlike the other readings, a field that is not a number is
    // not turned into 0 here.
    record->batteryCalibrationValue = value == INVALID_INT_VALUE ? GetNaN() : float(value) / 1000;
}

void mTevCommon_ProcessXNReply(const commsMessage* message, c_Instrument* instrument)
{
    deviceConfiguration* record = factoryRecord(message, instrument);
    if (record && hasPayload(message, instrument, 4))
        record->batteryTemperatureCalibrationValue = GetFloatFromBytes(message->payload, 0, 0.0f);
}

void registerFactoryReplyParsers()
{
    // Each code maps to one parser for every device type, so a reply with one of these codes
    // reaches these functions whatever the instrument is.
    registerReplyParser("x0", ANY_DEVICE_TYPE, mTevCommon_ProcessX0Reply);
    registerReplyParser("x1", ANY_DEVICE_TYPE, mTevCommon_ProcessX1Reply);
    registerReplyParser("xg", ANY_DEVICE_TYPE, mTevCommon_ProcessXGReply);
    registerReplyParser("xk", ANY_DEVICE_TYPE, mTevCommon_ProcessXKReply);
    registerReplyParser("xn", ANY_DEVICE_TYPE, mTevCommon_ProcessXNReply);
}
