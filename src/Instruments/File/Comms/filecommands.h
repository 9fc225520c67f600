#ifndef TEV_INSTRUMENTS_FILE_COMMS_FILECOMMANDS_H
#define TEV_INSTRUMENTS_FILE_COMMS_FILECOMMANDS_H

// The SD-card file commands: the two-letter set "YA".."YI" of instruments and
// the binary F2 set of hubs. Builders clear and fill the command code, the
// payload and the expected reply code. Parsers run under the instrument's data
// lock (the reply dispatcher holds it) and write the file-transfer record.

#include <QByteArray>
#include <QString>

struct commsMessage;
struct InstrumentFileTransfer;
class c_Instrument;

// The block sizes of the two command sets.
constexpr int FILE_BLOCK_SIZE = 36;
constexpr int HUB_FILE_BLOCK_SIZE = 200;

// Width of a name field; longer names go out whole.
constexpr int FILE_NAME_FIELD_WIDTH = 12;
// Width of the offset field of a block request.
constexpr int FILE_OFFSET_FIELD_WIDTH = 12;

// A name right-aligned in a field of 12, as UTF-8.
QByteArray fileNameField(const QString& name);

// Instruments.
void buildFileInformationCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply,
                                 const InstrumentFileTransfer& transfer);
void buildFileBlockCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply,
                           const InstrumentFileTransfer& transfer);
void buildSDCardLockCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply);
void buildFileOpenCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply,
                          const InstrumentFileTransfer& transfer);
void buildSDCardUnlockCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply);
void buildFileRenameCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply,
                            const InstrumentFileTransfer& transfer);
void buildFileDeleteCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply,
                            const InstrumentFileTransfer& transfer);
void buildFileListStartCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply);
void buildFileListEntryCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply);
void buildSDCardLockStateCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply);

// Hubs.
void buildHubFileInformationCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply,
                                    const InstrumentFileTransfer& transfer);
void buildHubFileBlockCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply,
                              const InstrumentFileTransfer& transfer);
void buildHubSDCardLockCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply);
void buildHubFileOpenCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply,
                             const InstrumentFileTransfer& transfer);
void buildHubSDCardUnlockCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply);
void buildHubFileRenameCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply,
                               const InstrumentFileTransfer& transfer);
void buildHubFileDeleteCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply,
                               const InstrumentFileTransfer& transfer);
void buildHubFileListStartCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply);
void buildHubFileListEntryCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply);
void buildHubSDCardLockStateCommand(QByteArray& code, QByteArray& payload, QByteArray& expectedReply);

// Reply parsers.
void processFileInformationReply(const commsMessage& message, c_Instrument* instrument);
void processHubFileInformationReply(const commsMessage& message, c_Instrument* instrument);
void processFileBlockReply(const commsMessage& message, c_Instrument* instrument);
void processSDCardLockReply(const commsMessage& message, c_Instrument* instrument);
void processHubSDCardLockReply(const commsMessage& message, c_Instrument* instrument);
void processFileRenameReply(const commsMessage& message, c_Instrument* instrument);
void processFileDeleteReply(const commsMessage& message, c_Instrument* instrument);
void processFileListStartReply(const commsMessage& message, c_Instrument* instrument);
void processHubFileListStartReply(const commsMessage& message, c_Instrument* instrument);
void processFileListEntryReply(const commsMessage& message, c_Instrument* instrument);

// Enters the parsers above in the reply dispatcher's table; safe to call more
// than once and from any thread.
void registerFileReplyParsers();

// Writes the text of the instrument's SD-card state into its file-handler log
// and tells whether the card allows file work. The caller holds the data lock.
bool sdCardStatusText(c_Instrument* instrument);

#endif
