// Feeds the reply dispatcher arbitrary frames, as a device on the line could
// send them, for every device type, each into a fresh instrument record.
// The payload lies in a buffer of exactly its own size, so a parser that
// reads past its end is caught by the address sanitizer. A reply that its
// parser refuses as a whole must leave the record as it was: only the copy
// of the last reply changes. The parsers return nothing; they report a
// refusal in the instrument's communications log ("refused", "too short",
// "ignored"), or the file log for the file transfer's replies, and every
// such report is read. A reply shorter than the length its parser asks of
// every reply of its code is refused as a whole whatever it reports.
#include "Communications/commsmessage.h"
#include "Communications/conversionobject.h"
#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/processcommsmessage.h"
#include "Communications/tevcommon.h"
#include "DeviceSetup/Comms/factoryreplies.h"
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
#include "Instruments/SDI12Logger/Comms/sdi12sensor.h"
#include "Instruments/TZP/Comms/tzpcommands.h"
#include "Instruments/TZP/Comms/tzpconfiguration.h"
#include "Communications/instrumentchannel.h"
#include "Instruments/YRL/Comms/yrlcommands.h"
#include "Instruments/YRL/Comms/yrlconfiguration.h"
#include "Instruments/ZOLT/Comms/zoltcommands.h"
#include "Instruments/ZOLT/Comms/zoltconfiguration.h"
#include "Widgets/customschedule.h"

#include <QHash>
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
            const char code[2] = {char(code0), char(code1)};
            if (hasReplyParser(quint8(code0), quint8(code1), deviceType))
                codes << QByteArray(code, 2);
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
    registerFactoryReplyParsers();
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
           + sdi12ReplyCodes() + registeredCodes(DEVICE_TYPE_YRL) + registeredCodes(DEVICE_TYPE_HUB)
           + QList<QByteArray>{"x0", "x1", "xg", "xk", "xn"};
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

// The bytes of a record as they lie in memory, folded as they are read into
// their count and a 64-bit digest, so that two images compare without
// either being held (a record with its lists takes hundreds of kilobytes).
class Image
{
public:
    void append(const char* bytes, int count)
    {
        int at = 0;
        for (; at + 8 <= count; at += 8) {
            quint64 word;
            std::memcpy(&word, bytes + at, 8);
            mix(word);
        }
        for (; at < count; ++at)
            mix(quint8(bytes[at]));
        m_length += count;
    }
    void append(const QByteArray& bytes) { append(bytes.constData(), bytes.size()); }
    bool operator!=(const Image& other) const { return m_digest != other.m_digest || m_length != other.m_length; }

private:
    void mix(quint64 word)
    {
        m_digest = (m_digest ^ word) * 0x100000001B3ull;
        m_digest ^= m_digest >> 29;
    }

    quint64 m_digest = 0xCBF29CE484222325ull;
    qint64 m_length = 0;
};

// The bytes of an object as they lie in memory: a parser that stores a value
// changes them, a number in place, a text or a list by taking new data.
template <typename Object>
void appendImage(Image* image, const Object& object)
{
    image->append(reinterpret_cast<const char*>(&object), int(sizeof(Object)));
}

template <typename... Objects>
void appendImages(Image* image, const Objects&... objects)
{
    (appendImage(image, objects), ...);
}

// A conversion object with its table points and script lines, which rows
// are read into in place.
void appendConversionObject(Image* image, const ConversionObject& object)
{
    appendImage(image, object);
    for (int i = 0; i < object.itemCount(); ++i) {
        if (const TablePoint* point = object.tablePointAt(i))
            appendImage(image, *point);
        if (const QByteArray* line = object.scriptInstructionAt(i))
            image->append(*line);
    }
}

void appendConversionObjects(Image* image, const QList<ConversionObject*>& objects)
{
    for (const ConversionObject* object : objects)
        appendConversionObject(image, *object);
}

// Lists hold their items apart from the record: a value stored in place
// changes only the item.
void appendChannels(Image* image, const QList<InstrumentChannel*>& channels)
{
    for (const InstrumentChannel* channel : channels)
        appendImage(image, *channel);
}

template <typename Value>
void appendValues(Image* image, const QList<Value>& values)
{
    for (const Value& value : values)
        appendImage(image, value);
}

void appendSchedule(Image* image, const CustomSchedule& schedule)
{
    appendImage(image, schedule);
    appendImage(image, schedule.entries().size());
    image->append(reinterpret_cast<const char*>(schedule.entries().constData()),
                  schedule.entries().size() * int(sizeof(qint32)));
}

void appendBusInquiry(Image* image, const sdi12Sensor& inquiry)
{
    appendImage(image, inquiry);
    image->append(inquiry.requestBytes);
    image->append(inquiry.resultBytes);
    appendImage(image, inquiry.deviceCount());
}

void appendSdi12Record(Image* image, const SDI12LoggerConfiguration& record)
{
    appendImage(image, record);
    appendSchedule(image, record.customSchedule);
    appendChannels(image, record.spareChannels);
    appendConversionObjects(image, record.conversionObjects);
    appendBusInquiry(image, *record.busInquiry());
}

void appendYrlRecord(Image* image, const YRLConfiguration& record)
{
    appendImage(image, record);
    appendValues(image, record.whitelist);
    for (const CustomSchedule& schedule : record.customSchedules)
        appendSchedule(image, schedule);
    appendChannels(image, record.availableChannels);
    appendConversionObjects(image, record.conversionObjects);
    appendBusInquiry(image, *record.busInquiry);
}

void appendNode(Image* image, const HubNetworkNode& node)
{
    appendImage(image, node);
    appendValues(image, node.links);
}

void appendHubRecord(Image* image, const HubConfiguration& record)
{
    appendImage(image, record);
    appendSchedule(image, record.cellularSchedule);
    appendSchedule(image, record.fileSyncSchedule);
    appendNode(image, record.ownNode);
    for (const HubNetworkNode& node : record.networkMap)
        appendNode(image, node);
    if (const SDI12LoggerConfiguration* module = record.sdi12Configuration())
        appendSdi12Record(image, *module);
}

template <typename Record>
bool appendRecord(Image* image, QObject* object)
{
    const auto* record = qobject_cast<const Record*>(object);
    if (record)
        appendImage(image, *record);
    return record != nullptr;
}

void appendFamilyRecord(Image* image, QObject* object)
{
    if (appendRecord<TZPConfiguration>(image, object) || appendRecord<KLVConfiguration>(image, object)
        || appendRecord<mrxconfiguration>(image, object))
        return;
    if (const auto* record = qobject_cast<const SDI12LoggerConfiguration*>(object))
        appendSdi12Record(image, *record);
    if (const auto* record = qobject_cast<const YRLConfiguration*>(object))
        appendYrlRecord(image, *record);
    if (const auto* record = qobject_cast<const HubConfiguration*>(object))
        appendHubRecord(image, *record);
    if (!appendRecord<GWNConfiguration>(image, object) && !appendRecord<ZOLTConfiguration>(image, object))
        return;
    appendConversionObjects(image, static_cast<LoggerFamilyConfiguration*>(object)->conversionObjects);
}

// Everything a parser may write in the record, but the copy of the last reply
// and the logs.
Image recordImage(const c_Instrument& instrument)
{
    Image image;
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

// Where the logs a parser reports in stood before a dispatch.
struct LogMarks
{
    int communications = 0;
    int file = 0;
};

LogMarks logMarks(c_Instrument& instrument)
{
    return {instrument.communicationsLog()->messageCount(), instrument.fileLog()->messageCount()};
}

// The first refusal the logs got since the marks: whether a record, channel
// or block was not there (or the reply is of no size its code has), and the
// length the reply fell short of or missed.
struct Refusal
{
    QString text;
    bool absent = false;
    int lengthExpected = -1;
    int absentChannels = 0; // refusals of a channel the record lacks
};

bool isRefusal(const QString& text)
{
    return text.contains(QLatin1String(" refused: ")) || text.contains(QLatin1String(" too short: "))
           || text.contains(QLatin1String(" ignored: no "));
}

// The lines a log got since it held that many.
QStringList linesSince(ApplicationMessageHandler* log, int messagesBefore)
{
    QStringList lines;
    log->lock();
    for (int i = messagesBefore; i < log->messageCount(); ++i)
        lines.append(log->messageAt(i)->text);
    log->unlock();
    return lines;
}

Refusal firstRefusalSince(c_Instrument& instrument, const LogMarks& marks)
{
    static const QRegularExpression length(
        QStringLiteral(" (refused|too short): \\d+ (characters|bytes), (at least )?(\\d+) expected"));
    static const QRegularExpression noSize(QStringLiteral(" refused: \\d+ bytes is no "));
    const QStringList lines = linesSince(instrument.communicationsLog(), marks.communications)
                              + linesSince(instrument.fileLog(), marks.file);
    Refusal refusal;
    for (const QString& text : lines) {
        if (refusal.text.isEmpty() && isRefusal(text))
            refusal.text = text;
        refusal.absentChannels += text.contains(QLatin1String(" refused: no channel ")) ? 1 : 0;
    }
    const QString& first = refusal.text;
    refusal.absent = first.contains(QLatin1String(" refused: no ")) || first.contains(QLatin1String(" ignored: no "))
                     || noSize.match(first).hasMatch();
    const QRegularExpressionMatch match = length.match(first);
    if (match.hasMatch())
        refusal.lengthExpected = match.captured(4).toInt();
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

// The transfer cursor of a logger's or gauge's record, which the payload
// size picks; the other records have none.
int recordCursor(int deviceType, int payloadSize)
{
    return deviceType == DEVICE_TYPE_GWN || deviceType == DEVICE_TYPE_ZOLT ? payloadSize : 0;
}

// The length a parser asks of every reply of the code: the one it names when
// it refuses the reply without a payload; -1 when it does not say.
// It depends on the reply's head and the record's cursor only, so it is
// kept for the heads met again (the mutations of an input mostly change its
// payload).
int shortestLength(const commsMessage& message, int deviceType, int cursor)
{
    static QHash<QByteArray, int> known;
    const QByteArray head = message.code + char(deviceType) + char(message.packetType) + char(message.flag)
                            + message.sourceAddress + QByteArray::number(cursor);
    const auto found = known.constFind(head);
    if (found != known.cend())
        return *found;
    commsMessage empty = message;
    empty.payload.clear();
    Record record(deviceType, cursor);
    ProcessCommsMessage(&empty, &record.instrument);
    const int length = firstRefusalSince(record.instrument, LogMarks()).lengthExpected;
    if (known.size() > 100000)
        known.clear();
    known.insert(head, length);
    return length;
}

// The channels a reply names: the weather station's live blocks name four,
// and one the record lacks is refused on its own while the others are
// stored, so such a block is refused whole only when all four are.
int channelsNamed(const commsMessage& message, int deviceType)
{
    const bool block = deviceType == DEVICE_TYPE_YRL && (message.code == "zf" || message.code == "rb");
    return block ? YRL_LIVE_BLOCK_CHANNELS : 1;
}

// A reply refused as a whole (its record, channel or block is not there, or
// it is shorter than every reply of its code must be, whether or not its
// parser says so) changes nothing. One refused only in a part after the
// first, or in one of its fields, leaves what came before it.
void dispatchOnce(const commsMessage& message, c_Instrument& instrument, int shortest)
{
    const Image before = recordImage(instrument);
    const LogMarks marks = logMarks(instrument);
    ProcessCommsMessage(&message, &instrument);
    const Refusal refusal = firstRefusalSince(instrument, marks);
    const bool channelAbsent = refusal.text.contains(QLatin1String(" refused: no channel "));
    const bool absentWhole =
        refusal.absent && (!channelAbsent || refusal.absentChannels >= channelsNamed(message, instrument.deviceType));
    const bool tooShort = shortest >= 0 && (message.payload.size() < shortest || refusal.lengthExpected == shortest);
    if ((absentWhole || tooShort) && recordImage(instrument) != before) {
        std::fprintf(stderr, "device type %d, reply %s of %d bytes (every reply of its code has at least %d) changed"
                     " the record: %s\n", instrument.deviceType, message.code.toHex().constData(),
                     message.payload.size(), shortest, qPrintable(refusal.text));
        std::abort();
    }
}

void dispatch(const commsMessage& message, int deviceType)
{
    const int cursor = recordCursor(deviceType, message.payload.size());
    const int shortest = shortestLength(message, deviceType, cursor);
    Record record(deviceType, cursor);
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
