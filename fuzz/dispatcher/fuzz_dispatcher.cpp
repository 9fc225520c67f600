// Feeds the reply dispatcher arbitrary frames, as a device on the line could
// send them, for every device type, each into a fresh instrument record.
// The payload lies in a buffer of exactly its own size, so a parser that
// reads past its end is caught by the address sanitizer. A reply that its
// parser refuses as a whole (it says so in the instrument's communications
// log) must leave the record as it was: only the copy of the last reply
// changes.
#include "Communications/commsmessage.h"
#include "Communications/conversionobject.h"
#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/processcommsmessage.h"
#include "Communications/tevcommon.h"
#include "HUB/Comms/hubcommands.h"
#include "HUB/Comms/hubconfiguration.h"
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
#include "Instruments/YRL/Comms/yrlcommands.h"
#include "Instruments/YRL/Comms/yrlconfiguration.h"
#include "Instruments/ZOLT/Comms/zoltcommands.h"
#include "Instruments/ZOLT/Comms/zoltconfiguration.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

const int kDeviceTypes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

// Layout of an input: a selector byte, two code bytes, the packet type, the
// flag, the 4-byte source address, then the payload. An odd selector takes
// the code from the table of known replies, so every parser is reached
// early; an even one takes the two code bytes as they are.
constexpr size_t kHeader = 9;

// The codes the families entered for their device type, read back from the
// dispatcher's table (the weather station's and the hub's replies).
QList<QByteArray> registeredCodes(int deviceType)
{
    QList<QByteArray> codes;
    for (int code0 = 0; code0 < 256; ++code0) {
        for (int code1 = 0; code1 < 256; ++code1) {
            if (hasReplyParser(quint8(code0), quint8(code1), deviceType))
                codes << QByteArray{char(code0), char(code1)};
        }
    }
    return codes;
}

void registerEveryFamily()
{
    registerTzpReplyParsers();
    registerKlvReplyParsers();
    registerGwnReplyParsers();
    registerZoltReplyParsers();
    registerMrxReplyParsers();
    registerSdi12LoggerReplyParsers();
    registerYrlReplyParsers();
    registerHubReplyParsers();
}

// The reply codes of the common set and of every family.
QList<QByteArray> knownCodes()
{
    QList<QByteArray> codes;
    for (const CommonReplyParser& entry : mTevCommon_ReplyParsers()) {
        const char code[2] = {char(entry.code0), char(entry.code1)};
        codes << QByteArray(code, 2);
    }
    return codes + tzpReplyCodes() + klvReplyCodes() + loggerFamilyReplyCodes() + mrxReplyCodes()
           + sdi12ReplyCodes() + registeredCodes(DEVICE_TYPE_YRL) + registeredCodes(DEVICE_TYPE_HUB);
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
    if (deviceType == DEVICE_TYPE_YRL) {
        for (QPointer<QObject>* slot : {&instrument.configuration, &instrument.editedConfiguration})
            *slot = new YRLConfiguration(&instrument, &instrument);
        return;
    }
    if (deviceType == DEVICE_TYPE_HUB) {
        for (QPointer<QObject>* slot : {&instrument.configuration, &instrument.editedConfiguration})
            *slot = new HubConfiguration(&instrument);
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

// The bytes of an object as they lie in memory: a parser that stores a value
// changes them, a number in place, a text or a list by taking new data.
template <typename Object>
void appendImage(QByteArray* image, const Object& object)
{
    image->append(reinterpret_cast<const char*>(&object), int(sizeof(Object)));
}

template <typename... Objects>
void appendImages(QByteArray* image, const Objects&... objects)
{
    (appendImage(image, objects), ...);
}

// A conversion object with its table points and script lines, which rows
// are read into in place.
void appendConversionObject(QByteArray* image, const ConversionObject& object)
{
    appendImage(image, object);
    for (int i = 0; i < object.itemCount(); ++i) {
        if (const TablePoint* point = object.tablePointAt(i))
            appendImage(image, *point);
        if (const QByteArray* line = object.scriptInstructionAt(i))
            image->append(*line);
    }
}

template <typename Record>
bool appendRecord(QByteArray* image, QObject* object)
{
    const auto* record = qobject_cast<const Record*>(object);
    if (record)
        appendImage(image, *record);
    return record != nullptr;
}

void appendFamilyRecord(QByteArray* image, QObject* object)
{
    if (appendRecord<TZPConfiguration>(image, object) || appendRecord<KLVConfiguration>(image, object)
        || appendRecord<mrxconfiguration>(image, object))
        return;
    if (!appendRecord<GWNConfiguration>(image, object) && !appendRecord<ZOLTConfiguration>(image, object))
        return;
    for (const ConversionObject* conversion : static_cast<LoggerFamilyConfiguration*>(object)->conversionObjects)
        appendConversionObject(image, *conversion);
}

// Everything a parser may write in the record, but the copy of the last reply
// and the logs.
QByteArray recordImage(const c_Instrument& instrument)
{
    QByteArray image;
    const c_Instrument& i = instrument;
    appendImages(&image, i.information, i.fileTransfer, i.featureFlags, i.rfLinkUp, i.radioSignalNumber, i.ff06Flag,
                 i.ff02Text, i.ff04Text, i.ff04Bytes, i.radioRangeAddresses, i.radioRangeCount, i.rfPacketsSent,
                 i.rfPacketsReceived, i.delayedStartTime, i.suspendStartTime, i.suspendStopTime, i.parentHubSerial);
    for (const SignalLevel& level : instrument.signalLevels) {
        appendImage(&image, level);
        image.append(reinterpret_cast<const char*>(level.history.constData()), level.history.size() * int(sizeof(int)));
    }
    for (const QList<InstrumentChannel*>* list : {&instrument.channels, &instrument.deviceChannels}) {
        for (const InstrumentChannel* channel : *list)
            appendImage(&image, *channel);
    }
    appendFamilyRecord(&image, instrument.configuration.data());
    appendFamilyRecord(&image, instrument.editedConfiguration.data());
    return image;
}

// The first refusal the instrument's communications log got since it held
// that many messages: whether a record, channel or block was not there, and
// the length the reply fell short of.
struct Refusal
{
    QString text;
    bool absent = false;
    int lengthExpected = -1;
};

Refusal firstRefusalSince(c_Instrument& instrument, int messagesBefore)
{
    static const QRegularExpression length(QStringLiteral(" refused: \\d+ (characters|bytes), at least (\\d+) expected"));
    ApplicationMessageHandler* log = instrument.communicationsLog();
    log->lock();
    QString first;
    for (int i = messagesBefore; i < log->messageCount() && first.isEmpty(); ++i) {
        if (log->messageAt(i)->text.contains(QLatin1String(" refused: ")))
            first = log->messageAt(i)->text;
    }
    log->unlock();
    Refusal refusal;
    refusal.text = first;
    refusal.absent = first.contains(QLatin1String(" refused: no "));
    const QRegularExpressionMatch match = length.match(first);
    if (match.hasMatch())
        refusal.lengthExpected = match.captured(2).toInt();
    return refusal;
}

// A fresh record as a family's window gives it to its instrument.
struct Record
{
    DeviceConnection connection;
    c_Instrument instrument;

    Record(int deviceType, int cursor)
    {
        connection.connectionKind = CONNECTION_DIRECT_USB;
        connection.address = QByteArray(4, '\0');
        instrument.connection = &connection;
        instrument.deviceType = deviceType;
        addFamilyRecords(instrument, deviceType, cursor);
    }
};

// The length a parser asks of every reply of the code: the one it names when
// it refuses the reply without a payload; -1 when it does not say.
int shortestLength(const commsMessage& message, int deviceType)
{
    commsMessage empty = message;
    empty.payload.clear();
    Record record(deviceType, 0);
    ProcessCommsMessage(&empty, &record.instrument);
    return firstRefusalSince(record.instrument, 0).lengthExpected;
}

// A reply refused as a whole (its record, channel or block is not there, or
// it is shorter than every reply of its code must be) changes nothing. One
// refused only in a part after the first leaves what came before it.
void dispatchOnce(const commsMessage& message, c_Instrument& instrument, int shortest)
{
    const QByteArray before = recordImage(instrument);
    const int messagesBefore = instrument.communicationsLog()->messageCount();
    ProcessCommsMessage(&message, &instrument);
    const Refusal refusal = firstRefusalSince(instrument, messagesBefore);
    const bool whole = refusal.absent || (refusal.lengthExpected >= 0 && refusal.lengthExpected == shortest);
    if (whole && recordImage(instrument) != before) {
        std::fprintf(stderr, "device type %d, reply %s changed the record: %s\n", instrument.deviceType,
                     message.code.toHex().constData(), qPrintable(refusal.text));
        std::abort();
    }
}

void dispatch(const commsMessage& message, int deviceType)
{
    const int shortest = shortestLength(message, deviceType);
    Record record(deviceType, message.payload.size());
    dispatchOnce(message, record.instrument, shortest);
    // A second reply of the same kind meets what the first one stored.
    dispatchOnce(message, record.instrument, shortest);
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
    registerEveryFamily();
    dispatchTruncatedReplies(mrxReplyCodes(), DEVICE_TYPE_MRX);
    dispatchTruncatedReplies(sdi12ReplyCodes(), DEVICE_TYPE_SDI12_LOGGER);
    dispatchTruncatedReplies(registeredCodes(DEVICE_TYPE_YRL), DEVICE_TYPE_YRL);
    dispatchTruncatedReplies(registeredCodes(DEVICE_TYPE_HUB), DEVICE_TYPE_HUB);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    registerEveryFamily();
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
