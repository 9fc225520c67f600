/*
 * Holds the command builders and reply parsers for the two card protocols that chFileTransfer
 * drives through a FileCommandSet. Instrument commands use two-letter codes and expect a lowercase
 * reply code or "aa". Hub commands are two code bytes starting with HUB_FILE_CODE and expect a hub
 * reply code or the hub acknowledgement. Each builder writes the code, the payload and the
 * expected reply code from the transfer record. The parsers, registered once, write their results
 * into the instrument's InstrumentFileTransfer record, where the state machine's result states
 * read them. sdCardStatusText maps the card state to a log line and to whether file work may
 * start.
 */
#include "Instruments/File/Comms/filecommands.h"

#include "Communications/commsmessage.h"
#include "Communications/deviceinformation.h"
#include "Communications/instrument.h"
#include "Communications/instrumentfiletransfer.h"
#include "Communications/processcommsmessage.h"
#include "Helper/utility.h"

#include <mutex>

namespace {

constexpr quint8 HUB_FILE_CODE = 0xF2;
constexpr quint8 HUB_ACK_CODE = 0xF1;
constexpr int STATUS_WORD_LENGTH = 4;
constexpr int INFORMATION_NAME_LENGTH = 12;
constexpr int INFORMATION_SIZE_LENGTH = 12;
constexpr int HUB_SIZE_LENGTH = 4;
constexpr int LIST_ENTRY_LENGTH = 28;
constexpr int LIST_NAME_LENGTH = 16;
constexpr int LIST_SIZE_LENGTH = 12;
constexpr int LIST_TIME_LENGTH = 4;
const char* const LIST_END_MARKER = "////////////////////////FMED";

// Each builder sets all three outputs, so nothing from the previous command is left behind.
void setCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply, const QByteArray& codeBytes,
                const QByteArray& payloadBytes, const QByteArray& expectedBytes)
{
    code = codeBytes;
    payload = payloadBytes;
    expectedReply = expectedBytes;
}

QByteArray codePair(quint8 first, quint8 second)
{
    QByteArray pair;
    pair.append(char(first));
    pair.append(char(second));
    return pair;
}

// Commands and their replies share the F2 service's first code byte.
QByteArray hubCode(quint8 second)
{
    return codePair(HUB_FILE_CODE, second);
}

QByteArray hubAck()
{
    return codePair(HUB_ACK_CODE, 0x00);
}

// The offset is sent as zero-padded decimal text FILE_OFFSET_FIELD_WIDTH characters wide.
QByteArray offsetField(const InstrumentFileTransfer& transfer)
{
    return GetZeroPaddedString(transfer.offset, FILE_OFFSET_FIELD_WIDTH).toLatin1();
}

QByteArray renameFields(const InstrumentFileTransfer& transfer)
{
    // Both names are padded fields, the old name first and then the new one.
    return fileNameField(transfer.renameFrom) + fileNameField(transfer.renameTo);
}

// A reply shorter than its layout changes nothing; the file log says why.
bool hasPayload(const commsMessage& message, c_Instrument* instrument, int minimumLength)
{
    // A payload longer than the minimum is accepted too; trailing bytes are ignored by the
    // callers.
    if (message.payload.size() >= minimumLength)
        return true;
    instrument->fileLog()->addMessage(QString("Reply (%1) too short: %2 bytes, at least %3 expected")
                                          .arg(QString(message.code.toHex()))
                                          .arg(message.payload.size())
                                          .arg(minimumLength),
                                      0);
    return false;
}

QString trimmedText(const QByteArray& bytes)
{
    // Fixed-width fields are padded, so the text is trimmed after UTF-8 decoding.
    return QString::fromUtf8(bytes).trimmed();
}

bool startsWithWord(const QByteArray& payload, const char* word)
{
    // Only the first four bytes are compared, so "RNOK" followed by more data still matches.
    return payload.left(STATUS_WORD_LENGTH) == QByteArray(word);
}

// A size that is not a number or is negative cannot be downloaded.
quint32 fileSizeFromValue(qint32 value)
{
    // Example: -1 becomes FILE_SIZE_UNKNOWN and 1024 stays 1024, and checkFileInformation stops a
    // download on the unknown value.
    return value < 0 ? FILE_SIZE_UNKNOWN : quint32(value);
}

using ReferenceParser = void (*)(const commsMessage&, c_Instrument*);

ReplyParser adapted(ReferenceParser parser)
{
    // A reply with a null message or instrument is dropped rather than parsed.
    return [parser](const commsMessage* message, c_Instrument* instrument) {
        if (message && instrument)
            parser(*message, instrument);
    };
}

void registerAll()
{
    // Instrument replies are keyed by their two-letter code and hub replies by two code bytes. The
    // rename, delete, list-entry and block parsers serve both families, while information, list
    // start and lock state have hub versions because those payloads differ.
    registerReplyParser("ya", ANY_DEVICE_TYPE, adapted(processFileInformationReply));
    registerReplyParser("yb", ANY_DEVICE_TYPE, adapted(processFileBlockReply));
    registerReplyParser("yd", ANY_DEVICE_TYPE, adapted(processFileRenameReply));
    registerReplyParser("ye", ANY_DEVICE_TYPE, adapted(processFileDeleteReply));
    registerReplyParser("yf", ANY_DEVICE_TYPE, adapted(processFileListStartReply));
    registerReplyParser("yg", ANY_DEVICE_TYPE, adapted(processFileListEntryReply));
    registerReplyParser("yi", ANY_DEVICE_TYPE, adapted(processSDCardLockReply));
    registerReplyParser(HUB_FILE_CODE, 0x01, ANY_DEVICE_TYPE, adapted(processHubFileInformationReply));
    registerReplyParser(HUB_FILE_CODE, 0x03, ANY_DEVICE_TYPE, adapted(processFileRenameReply));
    registerReplyParser(HUB_FILE_CODE, 0x04, ANY_DEVICE_TYPE, adapted(processFileDeleteReply));
    registerReplyParser(HUB_FILE_CODE, 0x05, ANY_DEVICE_TYPE, adapted(processHubFileListStartReply));
    registerReplyParser(HUB_FILE_CODE, 0x06, ANY_DEVICE_TYPE, adapted(processFileListEntryReply));
    registerReplyParser(HUB_FILE_CODE, 0x08, ANY_DEVICE_TYPE, adapted(processHubSDCardLockReply));
    registerReplyParser(HUB_FILE_CODE, 0x0A, ANY_DEVICE_TYPE, adapted(processFileBlockReply));
}

struct CardStateText
{
    int state;
    const char* text;
    bool allowsFileWork;
};

// Filename errors, a stopped card and a card in use still allow file work; every other listed
// state, and any unlisted one, stops the request.
const CardStateText CARD_STATE_TEXTS[] = {
    {SD_NO_CARD, "No SD card present", false},
    {SD_ERROR, "SD card not initialised, error reported", false},
    {SD_FILENAME_ERROR, "SD filename error reported, unit may not be serial numbered", true},
    {SD_WRONG_FORMAT, "SD card incorrect format", false},
    {SD_STOPPED, "SD card access stopped", true},
    {SD_IN_USE, "SD card reported in use by external device", true},
    {SD_OK, "SD card OK", true},
    {SD_INSERTED, "SD card inserted, not yet initialised", false},
};

} // namespace

QByteArray fileNameField(const QString& name)
{
    // A positive field width in QString::arg right-aligns the name with leading spaces, and a name
    // longer than the width is not cut.
    return QString("%1").arg(name, FILE_NAME_FIELD_WIDTH).toUtf8();
}

// --- instruments ---

void buildFileInformationCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply,
                                 const InstrumentFileTransfer& transfer)
{
    // This payload is the bare requested name, unlike the padded name fields of open, rename and
    // delete.
    setCommand(code, payload, expectedReply, "YA", transfer.fileName.toUtf8(), "ya");
}

void buildFileBlockCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply,
                           const InstrumentFileTransfer& transfer)
{
    setCommand(code, payload, expectedReply, "YB", offsetField(transfer), "yb");
}

void buildSDCardLockCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply)
{
    // Lock, open and unlock share the code "YC" and the reply "aa", and are told apart by the
    // first four payload bytes.
    setCommand(code, payload, expectedReply, "YC", "LOCK", "aa");
}

void buildFileOpenCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply,
                          const InstrumentFileTransfer& transfer)
{
    // Open uses sdFileName, which openCardFile sets to the requested name for downloads outside
    // the repository.
    setCommand(code, payload, expectedReply, "YC", "OPEN" + fileNameField(transfer.sdFileName), "aa");
}

void buildSDCardUnlockCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply)
{
    setCommand(code, payload, expectedReply, "YC", "ULCK", "aa");
}

void buildFileRenameCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply,
                            const InstrumentFileTransfer& transfer)
{
    setCommand(code, payload, expectedReply, "YD", renameFields(transfer), "yd");
}

void buildFileDeleteCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply,
                            const InstrumentFileTransfer& transfer)
{
    setCommand(code, payload, expectedReply, "YE", fileNameField(transfer.fileName), "ye");
}

void buildFileListStartCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply)
{
    setCommand(code, payload, expectedReply, "YF", QByteArray(), "yf");
}

void buildFileListEntryCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply)
{
    setCommand(code, payload, expectedReply, "YG", QByteArray(), "yg");
}

void buildSDCardLockStateCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply)
{
    setCommand(code, payload, expectedReply, "YI", QByteArray(), "yi");
}

// --- hubs ---

void buildHubFileInformationCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply,
                                    const InstrumentFileTransfer& transfer)
{
    setCommand(code, payload, expectedReply, hubCode(0x80), transfer.fileName.toUtf8(), hubCode(0x01));
}

void buildHubFileBlockCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply,
                              const InstrumentFileTransfer& transfer)
{
    // The hub block request carries the offset text followed by one byte holding the requested
    // length.
    setCommand(code, payload, expectedReply, hubCode(0x93), offsetField(transfer) + char(HUB_FILE_BLOCK_SIZE),
               hubCode(0x0A));
}

void buildHubSDCardLockCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply)
{
    setCommand(code, payload, expectedReply, hubCode(0x82), "LOCK", hubAck());
}

void buildHubFileOpenCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply,
                             const InstrumentFileTransfer& transfer)
{
    // Unlike the instrument open, the hub open payload has no "OPEN" word, only the padded name.
    setCommand(code, payload, expectedReply, hubCode(0x89), fileNameField(transfer.sdFileName), hubAck());
}

void buildHubSDCardUnlockCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply)
{
    setCommand(code, payload, expectedReply, hubCode(0x91), QByteArray(), hubAck());
}

void buildHubFileRenameCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply,
                               const InstrumentFileTransfer& transfer)
{
    setCommand(code, payload, expectedReply, hubCode(0x83), renameFields(transfer), hubCode(0x03));
}

void buildHubFileDeleteCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply,
                               const InstrumentFileTransfer& transfer)
{
    setCommand(code, payload, expectedReply, hubCode(0x84), fileNameField(transfer.fileName), hubCode(0x04));
}

void buildHubFileListStartCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply)
{
    setCommand(code, payload, expectedReply, hubCode(0x85), QByteArray(), hubCode(0x05));
}

void buildHubFileListEntryCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply)
{
    setCommand(code, payload, expectedReply, hubCode(0x86), QByteArray(), hubCode(0x06));
}

void buildHubSDCardLockStateCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply)
{
    setCommand(code, payload, expectedReply, hubCode(0x88), QByteArray(), hubCode(0x08));
}

// --- replies ---

void processFileInformationReply(const commsMessage& message, c_Instrument* instrument)
{
    // "NOFL" and "NOCD" may come without a size field; the size then stays
    // unknown, which no download goes on with.
    if (!hasPayload(message, instrument, STATUS_WORD_LENGTH))
        return;
    const QByteArray& payload = message.payload;
    InstrumentFileTransfer& transfer = instrument->fileTransfer;
    // Example: a 4-byte "NOFL" reply sets the name to "NOFL" and, lacking a size field, leaves the
    // size unknown.
    transfer.sdFileName = trimmedText(payload.left(INFORMATION_NAME_LENGTH));
    const bool hasSize = payload.size() >= INFORMATION_NAME_LENGTH + INFORMATION_SIZE_LENGTH;
    transfer.fileSize = hasSize
        ? fileSizeFromValue(GetIntFromByteArray(payload.mid(INFORMATION_NAME_LENGTH, INFORMATION_SIZE_LENGTH)))
        : FILE_SIZE_UNKNOWN;
}

void processHubFileInformationReply(const commsMessage& message, c_Instrument* instrument)
{
    if (!hasPayload(message, instrument, HUB_SIZE_LENGTH))
        return;
    const QByteArray& payload = message.payload;
    // The name is everything before the final four size bytes. Example: a 14-byte payload gives a
    // 10-byte name; a 4-byte payload gives an empty name.
    const int nameLength = payload.size() - HUB_SIZE_LENGTH;
    InstrumentFileTransfer& transfer = instrument->fileTransfer;
    transfer.sdFileName = trimmedText(payload.left(nameLength));
    transfer.fileSize = fileSizeFromValue(GetIntFromBytes(payload.constData() + nameLength, false));
}

void processFileBlockReply(const commsMessage& message, c_Instrument* instrument)
{
    InstrumentFileTransfer& transfer = instrument->fileTransfer;
    // There is no length check here: up to blockLength bytes are kept, and receivedShortBlock in
    // the state machine judges a shorter block.
    transfer.receivedBlock = message.payload.left(transfer.blockLength);
}

void processSDCardLockReply(const commsMessage& message, c_Instrument* instrument)
{
    if (!hasPayload(message, instrument, STATUS_WORD_LENGTH))
        return;
    // Any other word leaves the state unknown, which the state machine answers with a lock
    // attempt.
    quint32 state = SD_LOCK_UNKNOWN;
    if (startsWithWord(message.payload, "NOLK"))
        state = SD_LOCK_NOT_LOCKED;
    else if (startsWithWord(message.payload, "OTLK"))
        state = SD_LOCK_OTHER_DEVICE;
    else if (startsWithWord(message.payload, "LKON"))
        state = SD_LOCK_OURS;
    instrument->fileTransfer.lockState = state;
}

void processHubSDCardLockReply(const commsMessage& message, c_Instrument* instrument)
{
    if (!hasPayload(message, instrument, 1))
        return;
    quint32 state = SD_LOCK_UNKNOWN;
    // Only the first byte is read; any value other than 0, 1 or 2 stays unknown.
    switch (quint8(message.payload.at(0))) {
    case 0: state = SD_LOCK_NOT_LOCKED; break;
    case 1: state = SD_LOCK_OTHER_DEVICE; break;
    case 2: state = SD_LOCK_OURS; break;
    default: break;
    }
    instrument->fileTransfer.lockState = state;
}

void processFileRenameReply(const commsMessage& message, c_Instrument* instrument)
{
    // renameOk is true only when the reply starts with "RNOK". A short reply leaves it false, as
    // the state machine set it before sending.
    if (hasPayload(message, instrument, STATUS_WORD_LENGTH))
        instrument->fileTransfer.renameOk = startsWithWord(message.payload, "RNOK");
}

void processFileDeleteReply(const commsMessage& message, c_Instrument* instrument)
{
    // deleteOk is true only when the reply begins with "RNOK", the same word the rename reply is
    // checked for.
    if (hasPayload(message, instrument, STATUS_WORD_LENGTH))
        instrument->fileTransfer.deleteOk = startsWithWord(message.payload, "RNOK");
}

void processFileListStartReply(const commsMessage& message, c_Instrument* instrument)
{
    if (hasPayload(message, instrument, STATUS_WORD_LENGTH))
        instrument->fileTransfer.listContinues = startsWithWord(message.payload, "FMOK");
}

void processHubFileListStartReply(const commsMessage& message, c_Instrument* instrument)
{
    // The hub signals entries with "0001" where the instrument sends "FMOK"; any other word means
    // no entries follow.
    if (hasPayload(message, instrument, STATUS_WORD_LENGTH))
        instrument->fileTransfer.listContinues = startsWithWord(message.payload, "0001");
}

void processFileListEntryReply(const commsMessage& message, c_Instrument* instrument)
{
    InstrumentFileTransfer& transfer = instrument->fileTransfer;
    const QByteArray& payload = message.payload;
    // An empty reply ends the listing, as the end marker does.
    if (payload.isEmpty()) {
        transfer.listContinues = false;
        return;
    }
    const QByteArray entry = payload.left(LIST_ENTRY_LENGTH);
    const QString text = trimmedText(entry);
    if (text == QLatin1String(LIST_END_MARKER)) {
        transfer.listContinues = false;
        return;
    }
    // A blank entry adds nothing but leaves listContinues set, so the next entry is still
    // requested.
    if (text.isEmpty())
        return;
    auto* file = new SDFileListEntry;
    file->name = trimmedText(entry.left(LIST_NAME_LENGTH));
    file->sizeText = trimmedText(entry.mid(LIST_NAME_LENGTH, LIST_SIZE_LENGTH));
    // A timestamp is read only when both the message's length field and the payload show four
    // bytes past the 28-byte entry.
    const bool hasTime = message.length > LIST_ENTRY_LENGTH && payload.size() >= LIST_ENTRY_LENGTH + LIST_TIME_LENGTH;
    if (hasTime)
        file->time = GetDateTimeFromFatTimestamp(payload.constData() + LIST_ENTRY_LENGTH);
    file->hasTime = hasTime;
    transfer.fileList.append(file);
}

void registerFileReplyParsers()
{
    static std::once_flag registered;
    // call_once makes registration happen once even when several handlers are built, from any
    // thread.
    std::call_once(registered, registerAll);
}

bool sdCardStatusText(c_Instrument* instrument)
{
    const int state = instrument->information.sdCardState;
    // The first entry matching the state is logged and its permission returned.
    for (const CardStateText& entry : CARD_STATE_TEXTS) {
        if (entry.state == state) {
            instrument->fileLog()->addMessage(entry.text, 0);
            return entry.allowsFileWork;
        }
    }
    // A state missing from the table is logged as an unknown error and stops the request.
    instrument->fileLog()->addMessage("SD card unknown error", 0);
    return false;
}
