/*
 * Builds the hub's command messages and parses its replies into the read-back HubConfiguration.
 * Each builder fills three outputs: a two-byte code (0xFE plus a second byte, or F1 93 for the
 * module query), a payload, and the code of the reply it expects; writes and actions expect F1 00.
 * Each parser first gets the read-back record through record(), which logs and refuses a reply
 * when there is no hub record or the payload is too short, then decodes fixed offsets. The
 * network-map parsers also move mapCursor, kept in the record, so each map reply must be parsed
 * before the next map command is built from it. registerHubReplyParsers enters every parser under
 * the hub device type.
 */
#include "HUB/Comms/hubcommands.h"

#include "Communications/commsmessage.h"
#include "Communications/instrument.h"
#include "Communications/processcommsmessage.h"
#include "Communications/tevcommon.h"
#include "HUB/Comms/chhubchannel.h"
#include "HUB/Comms/hubconfiguration.h"
#include "Helper/utility.h"
#include "Widgets/customschedule.h"

#include <QDebug>

namespace {

// Payload sizes and offsets of the reply layouts below. A hub-list page holds up to three 10-byte
// records, and a full links page holds two 16-byte records.
constexpr int ID_LENGTH = 4;
constexpr int HUB_LIST_RECORD = 10;
constexpr int HUB_LIST_FULL_PAGE = 30;
constexpr int NODE_DETAILS_ID_ONLY = 4;
constexpr int NODE_DETAILS_FULL = 36;
constexpr int NODE_ADDRESS_LENGTH = 12;
constexpr int LINK_RECORD = 16;
constexpr int LINK_FULL_PAGE = 32;
constexpr int LINK_DETAILS_LENGTH = 36;
constexpr int LINK_IDENTITY_LENGTH = 16;
constexpr int SCHEDULE_ROW_LENGTH = 36;
constexpr int STATUS_WORDS_LENGTH = 6;
constexpr int STATUS_FULL_LENGTH = 36;
constexpr int STATUS_TEXT_START = 7;
constexpr int STATUS_TEXT_END = 20;
constexpr int MODULE_QUERY = 255;
constexpr int MODULE_REPLY_MIN = 8;

QByteArray code(quint8 first, quint8 second)
{
    QByteArray bytes;
    bytes.append(char(first));
    bytes.append(char(second));
    return bytes;
}

// The reply that every write and action expects.
const QByteArray WRITE_ACK = code(0xF1, 0x00);

void build(HubOut out, HubOut payload, HubOut expectedReply, quint8 second, const QByteArray& bytes,
           const QByteArray& reply)
{
    *out = code(0xFE, second);
    *payload = bytes;
    *expectedReply = reply;
}

// A read sends an empty payload and expects the reply with its own second byte. For example, FE 97
// expects FE 0E.
void read(HubOut out, HubOut payload, HubOut expectedReply, quint8 second, quint8 replySecond)
{
    build(out, payload, expectedReply, second, QByteArray(), code(0xFE, replySecond));
}

QByteArray zeros(int count)
{
    return QByteArray(count, '\0');
}

// The UTF-8 text cut at a character boundary to the width, then filled
// with zero bytes to it.
QByteArray textField(const QString& text, int width)
{
    // Example: "abc" at width 8 gives the bytes 61 62 63 followed by five zero bytes.
    const QByteArray bytes = GetUtf8BytesCutToWidth(text, width);
    return bytes + zeros(width - bytes.size());
}

// As textField, but an empty text is the one zero byte.
QByteArray textFieldOrZero(const QString& text, int width)
{
    return text.isEmpty() ? zeros(1) : textField(text, width);
}

QByteArray idBytes(const QString& id)
{
    // The hex text is turned into bytes, then padded with zeros or cut to exactly four bytes.
    return GetByteArrayFromHexAddress(id).leftJustified(ID_LENGTH, '\0', true);
}

QString idText(const QByteArray& bytes, int offset)
{
    return GetHexStringFromByteArray(bytes.mid(offset, ID_LENGTH));
}

// A text field of a reply: up to its first zero byte.
QString replyText(const QByteArray& bytes, int offset, int length)
{
    // A field without a zero byte is used whole, and mid keeps it within the payload.
    QByteArray field = bytes.mid(offset, length);
    const int end = field.indexOf('\0');
    if (end >= 0)
        field.truncate(end);
    return QString::fromUtf8(field);
}

QDateTime fatTime(const QByteArray& bytes, int offset)
{
    // A payload too short for the four timestamp bytes gives an invalid QDateTime.
    return bytes.size() >= offset + 4 ? GetDateTimeFromFatTimestamp(bytes.constData() + offset) : QDateTime();
}

quint32 word(const QByteArray& bytes, int offset)
{
    return quint32(GetIntFromBytes(bytes, offset, true));
}

QString hexCode(const commsMessage* message)
{
    // The first two code bytes as upper-case hex, such as "FE 13", for the log line.
    return QString::fromLatin1(message->code.left(2).toHex(' ').toUpper());
}

void refuse(const commsMessage* message, c_Instrument* instrument, const QString& why)
{
    instrument->communicationsLog()->addMessage(QString("Reply (%1) refused: %2").arg(hexCode(message), why));
}

// The read-back record, or nullptr (refused and logged) when the instrument
// has none or the payload is shorter than needed.
HubConfiguration* record(const commsMessage* message, c_Instrument* instrument, int minimumLength = 0)
{
    auto* configuration = instrument->configurationAs<HubConfiguration>();
    if (!configuration) {
        refuse(message, instrument, QStringLiteral("no hub record"));
        return nullptr;
    }
    if (message->payload.size() < minimumLength) {
        refuse(message, instrument,
               QString("%1 bytes, at least %2 expected").arg(message->payload.size()).arg(minimumLength));
        return nullptr;
    }
    return configuration;
}

void readTextReply(const commsMessage* message, c_Instrument* instrument, QString HubCellularSettings::*field)
{
    // The whole payload, up to its first zero byte and trimmed, goes into the member the pointer
    // names, so each text reply needs only to name its field.
    if (HubConfiguration* configuration = record(message, instrument))
        configuration->cellularSettings.*field = replyText(message->payload, 0, message->payload.size()).trimmed();
}

// The action byte comes first, then the action text in UTF-8 with no padding or length.
void buildAction(HubOut out, HubOut payload, HubOut expectedReply, quint8 action, const QString& text)
{
    *out = code(0xFE, 0xA8);
    *payload = QByteArray(1, char(action)) + text.toUtf8();
    *expectedReply = WRITE_ACK;
}

void buildWrite(HubOut out, HubOut payload, HubOut expectedReply, quint8 second, const QByteArray& bytes)
{
    build(out, payload, expectedReply, second, bytes, WRITE_ACK);
}

} // namespace

quint8 hubScheduleTableByte(bool cellularTable)
{
    // Example: the cellular table is byte 0 and the file-sync table is byte 1.
    // mGSMKWD_ProcessFE13Reply uses the same 0 to pick the cellular schedule.
    return cellularTable ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Builders

void mGSMKWD_BuildFE8CCommand(HubOut c, HubOut p, HubOut e) { read(c, p, e, 0x8C, 0x05); }
// Each read pairs its command byte with the reply byte that its parser is entered under in
// registerHubReplyParsers.
void mGSMKWD_BuildFEA7Command(HubOut c, HubOut p, HubOut e) { read(c, p, e, 0xA7, 0x17); }
void mGSMKWD_BuildFE97Command(HubOut c, HubOut p, HubOut e) { read(c, p, e, 0x97, 0x0E); }
void mGSMKWD_BuildFE99Command(HubOut c, HubOut p, HubOut e) { read(c, p, e, 0x99, 0x0F); }
void mGSMKWD_BuildFEB9Command(HubOut c, HubOut p, HubOut e) { read(c, p, e, 0xB9, 0x22); }
void mGSMKWD_BuildFEBBCommand(HubOut c, HubOut p, HubOut e) { read(c, p, e, 0xBB, 0x23); }
void mGSMKWD_BuildFEB7Command(HubOut c, HubOut p, HubOut e) { read(c, p, e, 0xB7, 0x21); }
void mGSMKWD_BuildFE9BCommand(HubOut c, HubOut p, HubOut e) { read(c, p, e, 0x9B, 0x10); }
void mGSMKWD_BuildFE9DCommand(HubOut c, HubOut p, HubOut e) { read(c, p, e, 0x9D, 0x11); }
void mGSMKWD_BuildFE9FCommand(HubOut c, HubOut p, HubOut e) { read(c, p, e, 0x9F, 0x12); }
void mGSMKWD_BuildFEB0Command(HubOut c, HubOut p, HubOut e) { read(c, p, e, 0xB0, 0x1E); }

void mGSMKWD_BuildFEA2Command(HubOut c, HubOut p, HubOut e, int row, bool cellularTable)
{
    // The payload is the table byte, the row and two zero bytes. Row 3 of the file-sync table
    // gives 01 03 00 00. The FE 13 reply names the row again.
    const QByteArray bytes = QByteArray(1, char(hubScheduleTableByte(cellularTable))) + char(row) + zeros(2);
    build(c, p, e, 0xA2, bytes, code(0xFE, 0x13));
}

// The payload is MODULE_QUERY encoded by GetByteArrayFromInt. mGSMKWD_ProcessF109Reply checks for
// the same value at offset 0 before it reads the slots.
void mGSMKWD_BuildF193Command(HubOut c, HubOut p, HubOut e)
{
    *c = code(0xF1, 0x93);
    *p = GetByteArrayFromInt(MODULE_QUERY);
    *e = code(0xF1, 0x09);
}

void mGSMKWD_BuildFE96Command(HubOut c, HubOut p, HubOut e, bool enabled)
{
    // One byte: 1 when enabled, 0 when not.
    buildWrite(c, p, e, 0x96, QByteArray(1, enabled ? '\x01' : '\0'));
}

void mGSMKWD_BuildFE98Command(HubOut c, HubOut p, HubOut e, const QString& accessPoint)
{
    buildWrite(c, p, e, 0x98, textField(accessPoint, HUB_ACCESS_POINT_WIDTH));
}

void mGSMKWD_BuildFEB8Command(HubOut c, HubOut p, HubOut e, const QString& user)
{
    buildWrite(c, p, e, 0xB8, textFieldOrZero(user, HUB_ACCESS_POINT_WIDTH));
}

void mGSMKWD_BuildFEBACommand(HubOut c, HubOut p, HubOut e, const QString& password)
{
    buildWrite(c, p, e, 0xBA, textFieldOrZero(password, HUB_ACCESS_POINT_WIDTH));
}

void mGSMKWD_BuildFE9ACommand(HubOut c, HubOut p, HubOut e, const QString& simPin)
{
    buildWrite(c, p, e, 0x9A, textField(simPin, HUB_SIM_PIN_WIDTH));
}

void mGSMKWD_BuildFE9CCommand(HubOut c, HubOut p, HubOut e, const QString& serverAddress)
{
    buildWrite(c, p, e, 0x9C, textField(serverAddress, HUB_SERVER_ADDRESS_WIDTH));
}

void mGSMKWD_BuildFE9ECommand(HubOut c, HubOut p, HubOut e, quint16 port)
{
    buildWrite(c, p, e, 0x9E, GetByteArrayFromShortSwap(port, false));
}

void mGSMKWD_BuildFEA0Command(HubOut c, HubOut p, HubOut e)
{
    // Sent last in cellularWrites, with an empty payload.
    buildWrite(c, p, e, 0xA0, QByteArray());
}

void mGSMKWD_BuildFEA1Command(HubOut c, HubOut p, HubOut e, const CustomSchedule& schedule, int row,
                              bool cellularTable)
{
    // The same four-byte head as FEA2, then the row's kScheduleRowEntries entries, each encoded by
    // GetByteArrayFromInt. Row r starts at entry r * kScheduleRowEntries; with eight per row, row
    // 2 sends entries 16 to 23.
    QByteArray bytes = QByteArray(1, char(hubScheduleTableByte(cellularTable))) + char(row) + zeros(2);
    for (int k = 0; k < HubConfiguration::kScheduleRowEntries; ++k)
        bytes += GetByteArrayFromInt(schedule.entry(row * HubConfiguration::kScheduleRowEntries + k));
    buildWrite(c, p, e, 0xA1, bytes);
}

void mGSMKWD_BuildFEA3Command(HubOut c, HubOut p, HubOut e, bool cellularTable)
{
    // The table byte and three zero bytes.
    buildWrite(c, p, e, 0xA3, QByteArray(1, char(hubScheduleTableByte(cellularTable))) + zeros(3));
}

void mGSMKWD_BuildFEA8TestCommand(HubOut c, HubOut p, HubOut e, const QString& action)
{
    buildAction(c, p, e, 0x01, action);
}

void mGSMKWD_BuildFEA8ConnectCommand(HubOut c, HubOut p, HubOut e, const QString& action)
{
    buildAction(c, p, e, 0x03, action);
}

void mGSMKWD_BuildFEA8DisconnectCommand(HubOut c, HubOut p, HubOut e, const QString& action)
{
    buildAction(c, p, e, 0x00, action);
}

void mGSMKWD_BuildFE8DCommand(HubOut c, HubOut p, HubOut e, const QDateTime& clock)
{
    // Gives 16 Latin-1 characters, with a literal 00 between the minutes and the seconds. The
    // expected reply is the two bytes "aa", not an FE code.
    build(c, p, e, 0x8D, clock.toString(QStringLiteral("yyyyMMddhhmm00ss")).toLatin1(), QByteArray("aa"));
}

void mGSMKWD_BuildFEABCommand(HubOut c, HubOut p, HubOut e, const QString& lastNodeId)
{
    // An empty last id asks for the first page, with flag 1 and a zero id. Otherwise it sends flag
    // 0 and the last id seen, which mGSMKWD_ProcessGetHubListReply keeps in mapCursor.lastNodeId.
    const bool firstPage = lastNodeId.isEmpty();
    const QByteArray bytes = QByteArray(1, firstPage ? '\x01' : '\0') + zeros(4)
                             + (firstPage ? zeros(ID_LENGTH) : idBytes(lastNodeId));
    build(c, p, e, 0xAB, bytes, code(0xFE, 0x19));
}

void mGSMKWD_BuildFEACCommand(HubOut c, HubOut p, HubOut e, const HubNetworkNode& node)
{
    // Four zero bytes, the node id, then the name in Latin-1 with no padding or length byte.
    build(c, p, e, 0xAC, zeros(4) + idBytes(node.id) + node.name.toLatin1(), code(0xFE, 0x1A));
}

void mGSMKWD_BuildFEAFCommand(HubOut c, HubOut p, HubOut e, const HubNetworkNode& node)
{
    build(c, p, e, 0xAF, idBytes(node.id), code(0xFE, 0x1D));
}

void mGSMKWD_BuildFEAACommand(HubOut c, HubOut p, HubOut e, const HubNetworkNode& node, const QByteArray& linkCursor)
{
    // The first page starts from the node's two address words, set by the FE 1D reply. Later pages
    // resume from the eight bytes that mGSMKWD_ParseLinkRecords returned for the last record of a
    // full page.
    const bool firstPage = linkCursor.isEmpty();
    const QByteArray cursor = firstPage ? idBytes(node.addressWord1) + idBytes(node.addressWord2)
                                        : linkCursor.leftJustified(2 * ID_LENGTH, '\0', true);
    const QByteArray bytes = QByteArray(1, firstPage ? '\x01' : '\0') + zeros(4) + cursor + idBytes(node.id);
    build(c, p, e, 0xAA, bytes, code(0xFE, 0x18));
}

void mGSMKWD_BuildFEADCommand(HubOut c, HubOut p, HubOut e, const HubNetworkLink& link)
{
    build(c, p, e, 0xAD, zeros(4) + idBytes(link.destinationId) + link.name.toLatin1(), code(0xFE, 0x1B));
}

void mGSMKWD_BuildFEAECommand(HubOut c, HubOut p, HubOut e, const HubNetworkLink& link)
{
    build(c, p, e, 0xAE, idBytes(link.destinationId), code(0xFE, 0x1C));
}

// ---------------------------------------------------------------------------
// Cellular settings and status

void mGSMKWD_ProcessFE0EReply(const commsMessage* message, c_Instrument* instrument)
{
    // Any positive first byte means enabled. The byte is read as signed, so 0x80 and above count
    // as disabled.
    if (HubConfiguration* configuration = record(message, instrument, 1))
        configuration->cellularSettings.modemEnabled = qint8(message->payload.at(0)) > 0;
}

void mGSMKWD_ProcessFE0FReply(const commsMessage* m, c_Instrument* i)
{
    readTextReply(m, i, &HubCellularSettings::accessPointName);
}

void mGSMKWD_ProcessFE22Reply(const commsMessage* m, c_Instrument* i)
{
    readTextReply(m, i, &HubCellularSettings::accessPointUser);
}

// The password and the PIN are kept in the record only: no log line names them.
void mGSMKWD_ProcessFE23Reply(const commsMessage* m, c_Instrument* i)
{
    readTextReply(m, i, &HubCellularSettings::accessPointPassword);
}

void mGSMKWD_ProcessFE10Reply(const commsMessage* m, c_Instrument* i)
{
    readTextReply(m, i, &HubCellularSettings::simPin);
}

void mGSMKWD_ProcessFE11Reply(const commsMessage* m, c_Instrument* i)
{
    readTextReply(m, i, &HubCellularSettings::serverAddress);
}

void mGSMKWD_ProcessFE12Reply(const commsMessage* message, c_Instrument* instrument)
{
    // Needs two bytes; the port is read from offset 0.
    if (HubConfiguration* configuration = record(message, instrument, 2))
        configuration->cellularSettings.serverPort = GetShortFromBytes(message->payload, 0);
}

void mGSMKWD_ProcessFE21Reply(const commsMessage* message, c_Instrument* instrument)
{
    HubConfiguration* configuration = record(message, instrument, 1);
    if (!configuration)
        return;
    const QByteArray& bytes = message->payload;
    // Only a first byte of 1 keeps the text after it; any other value clears imei.
    configuration->cellularSettings.imei = bytes.at(0) == 1 ? replyText(bytes, 1, bytes.size() - 1) : QString();
}

void mGSMKWD_ProcessFE17Reply(const commsMessage* message, c_Instrument* instrument)
{
    // The reply length decides how much is read. Six bytes or more give the status word and
    // value16. Past six bytes come the signal strength at byte 6 and the text from bytes 7 to 19.
    // From 36 bytes on come the four words at offsets 20, 28, 32 and 24, stored in values[0] to
    // values[3] in that order. Example: a 20-byte reply updates the first four fields and leaves
    // values as they were.
    HubConfiguration* configuration = record(message, instrument, STATUS_WORDS_LENGTH);
    if (!configuration)
        return;
    const QByteArray& bytes = message->payload;
    HubCellularStatus& status = configuration->cellularStatus;
    status.statusWord = word(bytes, 0);
    status.value16 = GetShortFromBytes(bytes, 4);
    if (bytes.size() <= STATUS_WORDS_LENGTH)
        return;
    status.signalStrength = quint8(bytes.at(6));
    status.statusText = QString::fromUtf8(bytes.mid(STATUS_TEXT_START, STATUS_TEXT_END - STATUS_TEXT_START))
                            .remove(QChar('\0'))
                            .trimmed();
    if (bytes.size() < STATUS_FULL_LENGTH)
        return;
    const int offsets[] = {20, 28, 32, 24};
    for (int k = 0; k < 4; ++k)
        status.values[k] = word(bytes, offsets[k]);
}

void mGSMKWD_ProcessFE13Reply(const commsMessage* message, c_Instrument* instrument)
{
    HubConfiguration* configuration = record(message, instrument, SCHEDULE_ROW_LENGTH);
    if (!configuration)
        return;
    const QByteArray& bytes = message->payload;
    // Byte 1 is the row, and rows past the table are refused. Byte 0 picks the table: 0 is the
    // cellular schedule and any other value the file-sync one. Entries are read from offsets 4, 8,
    // 12 and onward.
    const int row = quint8(bytes.at(1));
    if (row >= HUB_SCHEDULE_ROWS) {
        refuse(message, instrument, QString("row %1").arg(row));
        return;
    }
    CustomSchedule& schedule = bytes.at(0) == 0 ? configuration->cellularSchedule : configuration->fileSyncSchedule;
    for (int k = 0; k < HubConfiguration::kScheduleRowEntries; ++k)
        schedule.setEntry(row * HubConfiguration::kScheduleRowEntries + k, GetIntFromBytes(bytes, 4 + 4 * k, true));
}

void mGSMKWD_ProcessFE1EReply(const commsMessage* message, c_Instrument* instrument)
{
    if (HubConfiguration* configuration = record(message, instrument, ID_LENGTH))
        configuration->hubId = idText(message->payload, 0);
}

void mGSMKWD_ProcessF109Reply(const commsMessage* message, c_Instrument* instrument)
{
    HubConfiguration* configuration = record(message, instrument, ID_LENGTH);
    if (!configuration)
        return;
    const QByteArray& bytes = message->payload;
    // The reply must echo MODULE_QUERY at offset 0 and hold at least 8 bytes. Slot s is taken from
    // byte 3 + s, so slot 1 is byte 4.
    if (GetIntFromBytes(bytes, 0, true) != MODULE_QUERY || bytes.size() < MODULE_REPLY_MIN)
        return;
    for (int slot = 1; slot <= HubConfiguration::kModuleSlots; ++slot)
        configuration->setModuleType(quint8(bytes.at(3 + slot)), slot);
}

// ---------------------------------------------------------------------------
// Network map

void mGSMKWD_ProcessGetHubListReply(const commsMessage* message, c_Instrument* instrument)
{
    HubConfiguration* configuration = record(message, instrument);
    if (!configuration)
        return;
    const QByteArray& bytes = message->payload;
    // A page holds whole records, three at most; anything else is not a page.
    if (bytes.size() % HUB_LIST_RECORD != 0 || bytes.size() > HUB_LIST_FULL_PAGE) {
        refuse(message, instrument, QString("%1 bytes is no hub-list page").arg(bytes.size()));
        return;
    }
    HubMapReadCursor& cursor = configuration->mapCursor;
    // A full 30-byte page means more may follow; a shorter one ends the list. Example: 20 bytes
    // hold two records and clear morePages.
    cursor.morePages = bytes.size() >= HUB_LIST_FULL_PAGE;
    // Each record holds a FAT time at 0, a four-byte id at 4 and a 16-bit hash at 8. A known node
    // keeps the later of the two times and is marked for details when its hash changed. An unknown
    // node is appended as needing details. The last id becomes the cursor for the next page.
    for (int offset = 0; offset + HUB_LIST_RECORD <= bytes.size(); offset += HUB_LIST_RECORD) {
        const QDateTime time = fatTime(bytes, offset);
        const QString id = idText(bytes, offset + 4);
        const quint16 hash = GetShortFromBytes(bytes, offset + 8);
        qDebug() << "hub list:" << time << id << hash;
        if (HubNetworkNode* node = configuration->findNode(id)) {
            if (node->lastSeen < time)
                node->lastSeen = time;
            if (node->detailsHash != hash)
                node->needsDetails = true;
        } else {
            HubNetworkNode added;
            added.id = id;
            added.lastSeen = time;
            added.needsDetails = true;
            configuration->networkMap.append(added);
        }
        cursor.lastNodeId = id;
    }
}

void mGSMKWD_ProcessFE1AReply(const commsMessage* message, c_Instrument* instrument)
{
    HubConfiguration* configuration = record(message, instrument);
    if (!configuration)
        return;
    const QByteArray& bytes = message->payload;
    // A 4-byte reply names only the node and clears its need for details. A 36-byte reply carries
    // the time, id, name and position. Any other length changes no node, but nodeIndex still
    // advances, as it does after an unknown id.
    if (bytes.size() == NODE_DETAILS_ID_ONLY) {
        if (HubNetworkNode* node = configuration->findNode(idText(bytes, 0)))
            node->needsDetails = false;
    } else if (bytes.size() == NODE_DETAILS_FULL) {
        if (HubNetworkNode* node = configuration->findNode(idText(bytes, 4))) {
            node->lastSeen = fatTime(bytes, 0);
            node->name = replyText(bytes, 8, 20);
            // The stored hash covers the 28 bytes from offset 8: the name field and both floats.
            node->detailsHash = GetHashFromByteArray(bytes.mid(8, 28));
            node->longitude = GetFloatFromBytes(bytes, 28, 0.0f);
            node->latitude = GetFloatFromBytes(bytes, 32, 0.0f);
            node->detailsKnown = true;
        }
    }
    ++configuration->mapCursor.nodeIndex;
}

void mGSMKWD_ProcessFE1DReply(const commsMessage* message, c_Instrument* instrument)
{
    HubConfiguration* configuration = record(message, instrument);
    if (!configuration)
        return;
    const QByteArray& bytes = message->payload;
    // Only a 12-byte reply sets the address words (id at 0, words at 4 and 8). These words start
    // the node's first links page in mGSMKWD_BuildFEAACommand. nodeIndex advances either way.
    if (bytes.size() == NODE_ADDRESS_LENGTH) {
        if (HubNetworkNode* node = configuration->findNode(idText(bytes, 0))) {
            node->addressWord1 = idText(bytes, 4);
            node->addressWord2 = idText(bytes, 8);
        }
    }
    ++configuration->mapCursor.nodeIndex;
}

// Decodes one 16-byte link record: time at 0, source id at 4, destination at 8, flags at 12,
// signal at 13, hash at 14. It returns bytes 4 to 11, which serve as the next page's cursor, or an
// empty array for any other length. A link from an unknown source node is not stored, but its
// cursor is still returned.
QByteArray mGSMKWD_ParseLinkRecords(const QByteArray& bytes, HubConfiguration* configuration)
{
    if (bytes.size() != LINK_RECORD)
        return QByteArray();
    const QString sourceId = idText(bytes, 4);
    const QString destinationId = idText(bytes, 8);
    const quint8 flags = quint8(bytes.at(12));
    const quint16 hash = GetShortFromBytes(bytes, 14);
    if (HubNetworkNode* node = configuration->findNode(sourceId)) {
        HubNetworkLink* link = node->linkTo(destinationId);
        if (!link) {
            node->links.append(HubNetworkLink());
            link = &node->links.last();
            link->sourceId = sourceId;
            link->destinationId = destinationId;
            link->hash = hash;
        } else if (link->hash != hash) {
            link->hash = hash;
            link->needsDetails = true;
            link->needsIdentity = true;
        }
        // Example: flags 0x36 set nodeLink and logging, leave flagBit0 and lastDiscovered clear,
        // and give flagNumber 3.
        link->nodeLink = flags & 0x02;
        link->logging = flags & 0x04;
        link->signalStrength = quint8(bytes.at(13));
        link->time = fatTime(bytes, 0);
        link->flagBit0 = flags & 0x01;
        link->lastDiscovered = flags & 0x80;
        link->flagNumber = (flags >> 4) & 0x07;
    }
    return bytes.mid(4, 2 * ID_LENGTH);
}

void mGSMKWD_ProcessFE18Reply(const commsMessage* message, c_Instrument* instrument)
{
    HubConfiguration* configuration = record(message, instrument);
    if (!configuration)
        return;
    const QByteArray& bytes = message->payload;
    HubMapReadCursor& cursor = configuration->mapCursor;
    // A 32-byte page holds two records and means the node has more links. The second record's ids
    // become the cursor, and nodeIndex stays where it is.
    if (bytes.size() == LINK_FULL_PAGE) {
        cursor.linkPageContinues = true;
        mGSMKWD_ParseLinkRecords(bytes.left(LINK_RECORD), configuration);
        cursor.linkCursor = mGSMKWD_ParseLinkRecords(bytes.mid(LINK_RECORD), configuration);
        return;
    }
    // A 16-byte or empty reply is the node's last page: it advances nodeIndex and clears the
    // continuation. Other lengths are refused without moving the cursor.
    if (bytes.size() != LINK_RECORD && !bytes.isEmpty()) {
        refuse(message, instrument, QString("%1 bytes is no links page").arg(bytes.size()));
        return;
    }
    mGSMKWD_ParseLinkRecords(bytes, configuration);
    ++cursor.nodeIndex;
    cursor.linkPageContinues = false;
}

void mGSMKWD_ProcessFE1BReply(const commsMessage* message, c_Instrument* instrument)
{
    HubConfiguration* configuration = record(message, instrument);
    if (!configuration)
        return;
    const QByteArray& bytes = message->payload;
    if (bytes.size() != LINK_DETAILS_LENGTH) {
        refuse(message, instrument, QString("%1 bytes, %2 expected").arg(bytes.size()).arg(LINK_DETAILS_LENGTH));
        return;
    }
    // The link is looked up on the node at mapCursor.nodeIndex by the id at offset 4. linkIndex
    // advances even when no link matched, but not when the length is refused.
    HubNetworkNode* node = configuration->nodeAt(configuration->mapCursor.nodeIndex);
    if (HubNetworkLink* link = node ? node->linkTo(idText(bytes, 4)) : nullptr) {
        link->time = fatTime(bytes, 0);
        link->name = replyText(bytes, 8, 28).trimmed();
        link->needsDetails = false;
    }
    ++configuration->mapCursor.linkIndex;
}

void mGSMKWD_ProcessFE1CReply(const commsMessage* message, c_Instrument* instrument)
{
    HubConfiguration* configuration = record(message, instrument);
    if (!configuration)
        return;
    const QByteArray& bytes = message->payload;
    if (bytes.size() != LINK_IDENTITY_LENGTH) {
        refuse(message, instrument, QString("%1 bytes, %2 expected").arg(bytes.size()).arg(LINK_IDENTITY_LENGTH));
        return;
    }
    // As for FE 1B, but the id is at offset 0. The serial number takes 8 bytes from offset 4, and
    // the model code takes 4 bytes from offset 12.
    HubNetworkNode* node = configuration->nodeAt(configuration->mapCursor.nodeIndex);
    if (HubNetworkLink* link = node ? node->linkTo(idText(bytes, 0)) : nullptr) {
        link->serialNumber = replyText(bytes, 4, 8);
        link->modelCode = replyText(bytes, 12, 4);
        link->needsIdentity = false;
    }
    ++configuration->mapCursor.linkIndex;
}

// ---------------------------------------------------------------------------

void registerHubReplyParsers()
{
    // Each entry pairs an FE reply's second byte with its parser. All of them are entered for
    // DEVICE_TYPE_HUB, and F1 09 is entered separately below.
    const struct
    {
        quint8 second;
        void (*parser)(const commsMessage*, c_Instrument*);
    } replies[] = {
        {0x0E, mGSMKWD_ProcessFE0EReply}, {0x0F, mGSMKWD_ProcessFE0FReply}, {0x22, mGSMKWD_ProcessFE22Reply},
        {0x23, mGSMKWD_ProcessFE23Reply}, {0x10, mGSMKWD_ProcessFE10Reply}, {0x11, mGSMKWD_ProcessFE11Reply},
        {0x12, mGSMKWD_ProcessFE12Reply}, {0x21, mGSMKWD_ProcessFE21Reply}, {0x17, mGSMKWD_ProcessFE17Reply},
        {0x13, mGSMKWD_ProcessFE13Reply}, {0x1E, mGSMKWD_ProcessFE1EReply}, {0x19, mGSMKWD_ProcessGetHubListReply},
        {0x1A, mGSMKWD_ProcessFE1AReply}, {0x1D, mGSMKWD_ProcessFE1DReply}, {0x18, mGSMKWD_ProcessFE18Reply},
        {0x1B, mGSMKWD_ProcessFE1BReply}, {0x1C, mGSMKWD_ProcessFE1CReply},
    };
    for (const auto& reply : replies)
        registerReplyParser(0xFE, reply.second, DEVICE_TYPE_HUB, reply.parser);
    registerReplyParser(0xF1, 0x09, DEVICE_TYPE_HUB, mGSMKWD_ProcessF109Reply);
    // The SDI-12 module's replies.
    registerHubSdi12ReplyParsers();
}
