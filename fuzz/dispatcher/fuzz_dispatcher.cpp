// Feeds the reply dispatcher arbitrary frames, as a device on the line could
// send them, for every device type, each into a fresh instrument record.
// The payload lies in a buffer of exactly its own size, so a parser that
// reads past its end is caught by the address sanitizer.
#include "Communications/commsmessage.h"
#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/processcommsmessage.h"
#include "Communications/tevcommon.h"
#include "Instruments/GWN/Comms/gwncommands.h"
#include "Instruments/GWN/Comms/gwnconfiguration.h"
#include "Instruments/KLV/Comms/klvcommands.h"
#include "Instruments/KLV/Comms/klvconfiguration.h"
#include "Instruments/MRX/Comms/mrxcommands.h"
#include "Instruments/MRX/Comms/mrxconfiguration.h"
#include "Instruments/SDI12Logger/Comms/sdi12commands.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerconfiguration.h"
#include "Instruments/SDI12Logger/Comms/sdi12loggerdeviceiddefinitions.h"
#include "Instruments/TZP/Comms/tzpcommands.h"
#include "Instruments/TZP/Comms/tzpconfiguration.h"
#include "Communications/instrumentchannel.h"
#include "Instruments/ZOLT/Comms/zoltcommands.h"
#include "Instruments/ZOLT/Comms/zoltconfiguration.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

const int kDeviceTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

// Layout of an input: a selector byte, two code bytes, the packet type, the
// flag, the 4-byte source address, then the payload. An odd selector takes
// the code from the table of known replies, so every parser is reached
// early; an even one takes the two code bytes as they are.
constexpr size_t kHeader = 9;

// The reply codes of the common set and of every family.
QList<QByteArray> knownCodes()
{
    QList<QByteArray> codes;
    for (const CommonReplyParser& entry : mTevCommon_ReplyParsers()) {
        const char code[2] = {char(entry.code0), char(entry.code1)};
        codes << QByteArray(code, 2);
    }
    return codes + tzpReplyCodes() + klvReplyCodes() + loggerFamilyReplyCodes() + mrxReplyCodes()
           + sdi12ReplyCodes();
}

QByteArray replyCode(const uint8_t* data)
{
    static const QList<QByteArray> known = knownCodes();
    if ((data[0] & 1) != 0 && !known.isEmpty())
        return known.at(data[1] % known.size());
    return QByteArray(reinterpret_cast<const char*>(data + 1), 2);
}

// A logger's or gauge's conversion objects with the transfer cursor on a
// table, a script or past the set, as the payload size picks.
template <typename Record>
void addLoggerRecords(c_Instrument& instrument, int cursor)
{
    for (int i = 0; i < LOGGER_CHANNEL_COUNT; ++i)
        instrument.channels.append(new InstrumentChannel(nullptr));
    for (QPointer<QObject>* slot : {&instrument.configuration, &instrument.editedConfiguration}) {
        auto* record = new Record(&instrument);
        record->tableCount = LOGGER_TABLE_COUNT;
        record->scriptCount = LOGGER_SCRIPT_COUNT;
        record->resetConversionObjects();
        record->currentObject = quint8(cursor % (LOGGER_TABLE_COUNT + LOGGER_SCRIPT_COUNT + 1));
        record->currentRow = quint32(cursor % 3);
        *slot = record;
    }
}

// The records and channels a family's window gives its instrument, so that
// the family's parsers reach them.
void addFamilyRecords(c_Instrument& instrument, int deviceType, int cursor)
{
    if (deviceType == DEVICE_TYPE_SDI12_LOGGER) {
        // The records make the instrument's channel lists themselves.
        for (QPointer<QObject>* slot : {&instrument.configuration, &instrument.editedConfiguration})
            *slot = new SDI12LoggerConfiguration(&instrument, &instrument, new SDI12LoggerDeviceIDDefinitions());
        return;
    }
    if (deviceType == DEVICE_TYPE_MRX) {
        for (int i = 0; i < MRX_CHANNEL_COUNT; ++i)
            instrument.channels.append(new InstrumentChannel(nullptr));
        instrument.configuration = new mrxconfiguration(&instrument);
        instrument.editedConfiguration = new mrxconfiguration(&instrument);
        return;
    }
    if (deviceType == DEVICE_TYPE_KLV) {
        for (int i = 0; i < KLV_CHANNEL_COUNT; ++i)
            instrument.channels.append(new InstrumentChannel(nullptr));
        instrument.configuration = new KLVConfiguration(&instrument);
        instrument.editedConfiguration = new KLVConfiguration(&instrument);
        return;
    }
    if (deviceType == DEVICE_TYPE_GWN)
        addLoggerRecords<GWNConfiguration>(instrument, cursor);
    if (deviceType == DEVICE_TYPE_ZOLT)
        addLoggerRecords<ZOLTConfiguration>(instrument, cursor);
    if (deviceType != DEVICE_TYPE_TZP)
        return;
    for (int i = 0; i < TZP_CHANNEL_COUNT; ++i)
        instrument.channels.append(new InstrumentChannel(nullptr));
    instrument.configuration = new TZPConfiguration(&instrument);
    instrument.editedConfiguration = new TZPConfiguration(&instrument);
}

void dispatch(const commsMessage& message, int deviceType)
{
    DeviceConnection connection;
    connection.connectionKind = CONNECTION_DIRECT_USB;
    connection.address = QByteArray(4, '\0');
    c_Instrument instrument;
    instrument.connection = &connection;
    instrument.deviceType = deviceType;
    addFamilyRecords(instrument, deviceType, message.payload.size());
    ProcessCommsMessage(&message, &instrument);
    // A second reply of the same kind meets what the first one stored.
    ProcessCommsMessage(&message, &instrument);
}

// Every reply of a binary family cut at every length short of a long one,
// each payload in a buffer of its own size: the parsers read binary blocks
// at fixed offsets, so a missing length check shows here at once.
void dispatchTruncatedReplies(const QList<QByteArray>& codes, int deviceType)
{
    for (const QByteArray& code : codes) {
        for (int length = 0; length <= 40; ++length) {
            std::unique_ptr<char[]> payload(new char[length == 0 ? 1 : size_t(length)]);
            std::memset(payload.get(), 0x01, size_t(length));
            commsMessage message;
            message.code = code;
            message.packetType = 2;
            message.sourceAddress = QByteArray(4, '\0');
            message.payload = QByteArray::fromRawData(payload.get(), length);
            dispatch(message, deviceType);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    registerMrxReplyParsers();
    registerSdi12LoggerReplyParsers();
    dispatchTruncatedReplies(mrxReplyCodes(), DEVICE_TYPE_MRX);
    dispatchTruncatedReplies(sdi12ReplyCodes(), DEVICE_TYPE_SDI12_LOGGER);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    registerTzpReplyParsers();
    registerKlvReplyParsers();
    registerGwnReplyParsers();
    registerZoltReplyParsers();
    registerMrxReplyParsers();
    registerSdi12LoggerReplyParsers();
    if (size < kHeader)
        return 0;
    const size_t payloadSize = size - kHeader;
    std::unique_ptr<char[]> payload(new char[payloadSize == 0 ? 1 : payloadSize]);
    if (payloadSize > 0)
        std::memcpy(payload.get(), data + kHeader, payloadSize);

    commsMessage message;
    message.code = replyCode(data);
    message.packetType = data[3];
    message.flag = data[4];
    message.sourceAddress = QByteArray(reinterpret_cast<const char*>(data + 5), 4);
    message.destinationAddress = QByteArray(4, '\xFA');
    message.payload = QByteArray::fromRawData(payload.get(), int(payloadSize));
    message.length = quint8(payloadSize + 16);
    for (const int deviceType : kDeviceTypes)
        dispatch(message, deviceType);
    return 0;
}
