/*
 * Turns reply payloads into instrument state. Each parser takes a received message, checks its
 * minimum length through hasPayload wherever it reads fixed offsets, and writes fields of
 * instrument->information or of the instrument itself. In AB, AG, AH and AT, replies whose
 * packetType is PACKET_TYPE_COM go to the com fields and all others to the app fields. Numbers are
 * mostly decimal text read through decimalAt, but AO and FF08 read raw bytes.
 * mTevCommon_ReplyParsers pairs every parser with its two code bytes for the dispatcher.
 */
#include "Communications/commsmessage.h"
#include "Communications/instrument.h"
#include "Communications/replyfields.h"
#include "Communications/tevcommon.h"

#include "Helper/utility.h"

#include <cmath>

namespace replyfields {

// Builds log text for the reply code from the two code bytes, each formatted in base 16 with '0'
// fill to two places.
QString codeText(const commsMessage* message)
{
    return QString("%1%2")
        .arg(message->codeByte(0), 2, 16, QLatin1Char('0'))
        .arg(message->codeByte(1), 2, 16, QLatin1Char('0'));
}

// Returns true when the payload has at least minimumLength bytes. Otherwise it writes the code,
// the actual length and the expected length to the instrument's communications log and returns
// false, so the caller leaves its fields unchanged.
bool hasPayload(const commsMessage* message, c_Instrument* instrument, int minimumLength)
{
    if (message->payload.size() >= minimumLength)
        return true;
    instrument->communicationsLog()->addMessage(
        QString("Reply (%1) too short: %2 bytes, at least %3 expected")
            .arg(codeText(message))
            .arg(message->payload.size())
            .arg(minimumLength));
    return false;
}

// mid stops at the end of the payload, so without the caller's length check a field would reach
// GetIntFromByteArray with fewer bytes.
int decimalAt(const QByteArray& payload, int offset, int length)
{
    return GetIntFromByteArray(payload.mid(offset, length));
}

} // namespace replyfields

using namespace replyfields;

namespace {

QString textAt(const QByteArray& payload, int offset, int length)
{
    // Each byte becomes one character, and padding spaces are kept.
    return QString::fromLatin1(payload.mid(offset, length));
}

QString payloadText(const commsMessage* message)
{
    return QString::fromLatin1(message->payload);
}

bool isTrueText(const commsMessage* message)
{
    // Surrounding whitespace is ignored. Any other text, including an empty payload, counts as
    // false.
    return payloadText(message).trimmed() == QLatin1String("TRUE");
}

bool fromCom(const commsMessage* message)
{
    // Only PACKET_TYPE_COM counts as the com processor; every other packet type is treated as the
    // app side.
    return message->packetType == PACKET_TYPE_COM;
}

int sdCardStateFromText(const QString& text)
{
    // The match is exact and case-sensitive on the text passed in, which ASReply trims first. Two
    // spellings map to SD_ERROR, and text not in the table gives SD_UNKNOWN.
    static const struct
    {
        const char* text;
        int state;
    } states[] = {{"NO CARD", SD_NO_CARD},       {"SD ERR", SD_ERROR},       {"SD ERROR", SD_ERROR},
                  {"FILENAME ERROR", SD_FILENAME_ERROR}, {"WRONG FORMAT", SD_WRONG_FORMAT},
                  {"STOPPED", SD_STOPPED},       {"IN USE", SD_IN_USE},      {"SD OK", SD_OK},
                  {"INSERTED", SD_INSERTED}};
    for (const auto& entry : states) {
        if (text == QLatin1String(entry.text))
            return entry.state;
    }
    return SD_UNKNOWN;
}

int clampedSignalLevel(qint8 value)
{
    // Levels that isValidSignalLevel rejects are replaced by SIGNAL_LEVEL_OUT_OF_RANGE, and that
    // value then also enters the history and the mean.
    return isValidSignalLevel(value) ? int(value) : SIGNAL_LEVEL_OUT_OF_RANGE;
}

// Keeps the latest level, a sliding window of recent levels and the rounded mean of that window.
void addSignalLevel(SignalLevel* signal, int level)
{
    signal->level = level;
    signal->history.append(level);
    // Each call appends one level and removes at most one, dropping the oldest once the window
    // exceeds SIGNAL_HISTORY_LENGTH.
    if (signal->history.size() > SIGNAL_HISTORY_LENGTH)
        signal->history.removeFirst();
    double sum = 0;
    for (int value : qAsConst(signal->history))
        sum += value;
    // The history was just appended to, so its size is at least 1. Example: -70 and -71 sum to
    // -141, and -141 / 2 = -70.5, which lround rounds away from zero to -71.
    signal->mean = int(std::lround(sum / signal->history.size()));
}

// Firmware version, release date and model code of one processor.
struct FirmwareFields
{
    QString version;
    int number;
    QString date;
    QString modelCode;
};

// The fixed layout is an 8-character version at 0, an 8-character date at 8 and a 4-character
// model code at 16. The version text is also turned into a number by GetVersionNumber.
FirmwareFields firmwareFields(const QByteArray& payload)
{
    FirmwareFields fields;
    fields.version = textAt(payload, 0, 8);
    fields.number = GetVersionNumber(fields.version);
    fields.date = textAt(payload, 8, 8);
    fields.modelCode = textAt(payload, 16, 4);
    return fields;
}

// AH and F104 both store app-side firmware through this, so the four app fields always change
// together.
void storeAppFirmware(DeviceInformation& info, const FirmwareFields& fields)
{
    info.appFirmware = fields.version;
    info.appFirmwareNumber = fields.number;
    info.appFirmwareDate = fields.date;
    info.appModelCode = fields.modelCode;
}

// The minimum payload for firmwareFields is 8 + 8 + 4 = 20 bytes.
constexpr int FIRMWARE_LAYOUT_LENGTH = 20;
} // namespace

// --- identity ---------------------------------------------------------------

void mTevCommon_ProcessABReply(const commsMessage* message, c_Instrument* instrument)
{
    DeviceInformation& info = instrument->information;
    if (fromCom(message)) {
        // The whole untrimmed payload is the serial, and the sender's address is kept alongside it
        // for the same side.
        info.comSerial = payloadText(message);
        info.comAddress = message->sourceAddress;
    } else {
        info.appSerial = payloadText(message);
        info.appAddress = message->sourceAddress;
    }
}

void mTevCommon_ProcessAGReply(const commsMessage* message, c_Instrument* instrument)
{
    DeviceInformation& info = instrument->information;
    // The whole payload is the version text, with no length check.
    const QString version = payloadText(message);
    if (fromCom(message)) {
        info.comFirmware = version;
        info.comFirmwareNumber = GetVersionNumber(version);
    } else {
        info.appFirmware = version;
        info.appFirmwareNumber = GetVersionNumber(version);
    }
}

void mTevCommon_ProcessAHReply(const commsMessage* message, c_Instrument* instrument)
{
    if (!hasPayload(message, instrument, FIRMWARE_LAYOUT_LENGTH))
        return;
    DeviceInformation& info = instrument->information;
    const FirmwareFields fields = firmwareFields(message->payload);
    if (fromCom(message)) {
        info.comFirmware = fields.version;
        info.comFirmwareNumber = fields.number;
        info.comFirmwareDate = fields.date;
        info.comModelCode = fields.modelCode;
        // A com reply stops here, so the device type is derived only from the app model code.
        return;
    }
    storeAppFirmware(info, fields);
    instrument->deviceType = deviceTypeFromModelCode(info.appModelCode);
}

void mTevCommon_ProcessALReply(const commsMessage* message, c_Instrument* instrument)
{
    instrument->information.unitSerial = payloadText(message);
}

void mTevCommon_ProcessATReply(const commsMessage* message, c_Instrument* instrument)
{
    // Only the app sensor type is trimmed; the com value keeps any padding.
    if (fromCom(message))
        instrument->information.comSensorType = payloadText(message);
    else
        instrument->information.appSensorType = payloadText(message).trimmed();
}

void mTevCommon_ProcessADReply(const commsMessage* message, c_Instrument* instrument)
{
    // Only the first 8 bytes are kept, even when the payload is longer.
    if (hasPayload(message, instrument, 8))
        instrument->information.adText = textAt(message->payload, 0, 8);
}

void mTevCommon_ProcessAOReply(const commsMessage* message, c_Instrument* instrument)
{
    if (!hasPayload(message, instrument, 10))
        return;
    DeviceInformation& info = instrument->information;
    info.aoText = textAt(message->payload, 0, 8);
    // Bytes 8 and 9 are raw values, not digits, and are read as unsigned.
    info.aoByte1 = quint8(message->payload.at(8));
    info.aoByte2 = quint8(message->payload.at(9));
}

// --- names, clock, SD card --------------------------------------------------

void mTevCommon_ProcessSFReply(const commsMessage* message, c_Instrument* instrument)
{
    // The name is stored untrimmed, exactly as received.
    instrument->information.instrumentName = payloadText(message);
}

void mTevCommon_ProcessSDReply(const commsMessage* message, c_Instrument* instrument)
{
    instrument->information.instrumentComment = payloadText(message);
}

void mTevCommon_ProcessAQReply(const commsMessage* message, c_Instrument* instrument)
{
    // GetDateTimeFromByteArray is only given payloads of at least 12 bytes.
    if (hasPayload(message, instrument, 12))
        instrument->information.instrumentClock = GetDateTimeFromByteArray(message->payload);
}

void mTevCommon_ProcessASReply(const commsMessage* message, c_Instrument* instrument)
{
    DeviceInformation& info = instrument->information;
    info.sdCardText = payloadText(message);
    // The raw text is stored as received, and only the state lookup uses a trimmed copy.
    info.sdCardState = sdCardStateFromText(info.sdCardText.trimmed());
}

// --- power ------------------------------------------------------------------

void mTevCommon_ProcessAWReply(const commsMessage* message, c_Instrument* instrument)
{
    if (!hasPayload(message, instrument, 4))
        return;
    DeviceInformation& info = instrument->information;
    const QByteArray& payload = message->payload;
    // For example, digits "3712" give 3712 / 1000 = 3.712.
    info.batteryVoltage = float(decimalAt(payload, 0, 4)) / 1000;
    // Charging and temperature are optional. If they are missing, their earlier values stay.
    // "0001" in bytes 4 to 7 means charging, and bytes 8 to 11 are tenths, so "0253" gives 25.3.
    if (payload.size() >= 8)
        info.charging = textAt(payload, 4, 4).trimmed() == QLatin1String("0001");
    if (payload.size() >= 12)
        info.batteryTemperature = float(decimalAt(payload, 8, 4)) / 10;
}

void mTevCommon_ProcessAYReply(const commsMessage* message, c_Instrument* instrument)
{
    constexpr int fullLength = 20;
    // A 4-byte payload carries only the supply voltage. A longer one must reach 20 bytes or
    // nothing at all is stored.
    if (!hasPayload(message, instrument, 4))
        return;
    DeviceInformation& info = instrument->information;
    const QByteArray& payload = message->payload;
    if (payload.size() > 4 && !hasPayload(message, instrument, fullLength))
        return;
    // For example, "1205" gives 12.05.
    info.supplyVoltage = float(decimalAt(payload, 0, 4)) / 100;
    if (payload.size() < fullLength)
        return;
    // Bytes 8 to 11 are not read. The currents are in tenths, so "0015" gives 1.5.
    info.chargeCurrent = float(decimalAt(payload, 4, 4)) / 10;
    info.supplyCurrent = float(decimalAt(payload, 12, 4)) / 10;
    info.supplyKind = decimalAt(payload, 16, 4);
}

// --- radio modem ------------------------------------------------------------

void mTevCommon_ProcessFF01Reply(const commsMessage* message, c_Instrument* instrument)
{
    const QByteArray& payload = message->payload;
    // An empty payload is accepted and means no addresses, while a non-empty one needs at least
    // the 4-digit count.
    if (!payload.isEmpty() && !hasPayload(message, instrument, 4))
        return;
    // The list is rebuilt on each reply, so addresses from an earlier search never remain.
    instrument->radioRangeAddresses.clear();
    const int count = payload.isEmpty() ? 0 : decimalAt(payload, 0, 4);
    // The loop stops at the stated count, at RADIO_RANGE_LIMIT, or at the last whole 4-byte
    // address. For example, count 3 with 10 bytes stores one address, because the second would
    // need bytes 8 to 11.
    for (int i = 0; i < count && i < RADIO_RANGE_LIMIT; ++i) {
        const int offset = 4 + 4 * i;
        if (offset + 4 > payload.size())
            break;
        instrument->radioRangeAddresses.append(payload.mid(offset, 4));
    }
    // The stored count is the number of addresses actually kept, not the count the reply claimed.
    instrument->radioRangeCount = quint8(instrument->radioRangeAddresses.size());
}

void mTevCommon_ProcessFF02Reply(const commsMessage* message, c_Instrument* instrument)
{
    instrument->ff02Text = payloadText(message);
}

void mTevCommon_ProcessFF03Reply(const commsMessage* message, c_Instrument* instrument)
{
    // Nothing changes unless the 4-digit field is present.
    if (hasPayload(message, instrument, 4))
        instrument->radioSignalNumber = decimalAt(message->payload, 0, 4);
}

void mTevCommon_ProcessFF04Reply(const commsMessage* message, c_Instrument* instrument)
{
    instrument->ff04Bytes.clear();
    // The payload is copied both as raw bytes and as Latin-1 text.
    instrument->ff04Bytes.append(message->payload);
    instrument->ff04Text = payloadText(message);
}

void mTevCommon_ProcessFF05Reply(const commsMessage* message, c_Instrument* instrument)
{
    // Only the word TRUE sets the link up; anything else clears it.
    instrument->rfLinkUp = isTrueText(message);
}

void mTevCommon_ProcessFF06Reply(const commsMessage* message, c_Instrument* instrument)
{
    instrument->ff06Flag = isTrueText(message);
}

void mTevCommon_ProcessFF08Reply(const commsMessage* message, c_Instrument* instrument)
{
    if (!hasPayload(message, instrument, 3))
        return;
    // Byte 2 is the local level and byte 1 the remote level, both read as signed. Byte 0 is not
    // used.
    addSignalLevel(&instrument->signalLevels[SIGNAL_LEVEL_LOCAL], clampedSignalLevel(qint8(message->payload.at(2))));
    addSignalLevel(&instrument->signalLevels[SIGNAL_LEVEL_REMOTE], clampedSignalLevel(qint8(message->payload.at(1))));
}

// --- hub or modem over USB --------------------------------------------------

void mTevCommon_ProcessF101Reply(const commsMessage* message, c_Instrument* instrument)
{
    DeviceInformation& info = instrument->information;
    const QString text = payloadText(message);
    // A hub or modem over USB sends one identity text, which is copied into the app serial, the
    // unit serial and the name. Its address goes into comAddress.
    info.comAddress = message->sourceAddress;
    info.appSerial = text;
    info.unitSerial = text;
    info.instrumentName = text;
}

void mTevCommon_ProcessF104Reply(const commsMessage* message, c_Instrument* instrument)
{
    // Uses the same 20-byte layout as AH, but the device type is left unchanged.
    if (hasPayload(message, instrument, FIRMWARE_LAYOUT_LENGTH))
        storeAppFirmware(instrument->information, firmwareFields(message->payload));
}

// --- registration -----------------------------------------------------------

QVector<CommonReplyParser> mTevCommon_ReplyParsers()
{
    // Text reply codes are their two ASCII letters, so "ab" gives 0x61 and 0x62.
    auto letters = [](const char* code) { return QPair<quint8, quint8>(quint8(code[0]), quint8(code[1])); };
    const struct
    {
        QPair<quint8, quint8> code;
        void (*parser)(const commsMessage*, c_Instrument*);
    } replies[] = {
        {letters("ab"), mTevCommon_ProcessABReply}, {letters("ad"), mTevCommon_ProcessADReply},
        {letters("ag"), mTevCommon_ProcessAGReply}, {letters("ah"), mTevCommon_ProcessAHReply},
        {letters("al"), mTevCommon_ProcessALReply}, {letters("ao"), mTevCommon_ProcessAOReply},
        {letters("aq"), mTevCommon_ProcessAQReply}, {letters("as"), mTevCommon_ProcessASReply},
        {letters("at"), mTevCommon_ProcessATReply}, {letters("aw"), mTevCommon_ProcessAWReply},
        {letters("ay"), mTevCommon_ProcessAYReply}, {letters("sd"), mTevCommon_ProcessSDReply},
        {letters("sf"), mTevCommon_ProcessSFReply},
        {{0xF1, 0x01}, mTevCommon_ProcessF101Reply}, {{0xF1, 0x04}, mTevCommon_ProcessF104Reply},
        {{0xFF, 0x01}, mTevCommon_ProcessFF01Reply}, {{0xFF, 0x02}, mTevCommon_ProcessFF02Reply},
        {{0xFF, 0x03}, mTevCommon_ProcessFF03Reply}, {{0xFF, 0x04}, mTevCommon_ProcessFF04Reply},
        {{0xFF, 0x05}, mTevCommon_ProcessFF05Reply}, {{0xFF, 0x06}, mTevCommon_ProcessFF06Reply},
        {{0xFF, 0x08}, mTevCommon_ProcessFF08Reply},
    };
    QVector<CommonReplyParser> parsers;
    for (const auto& entry : replies)
        parsers.append(CommonReplyParser{entry.code.first, entry.code.second, entry.parser});
    return parsers;
}
