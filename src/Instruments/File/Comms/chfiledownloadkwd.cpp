/*
 * Builds the command set for a hub's card and passes it to chFileTransfer. It differs from the
 * instrument set only in its hub builders, hub packet type and HUB_FILE_BLOCK_SIZE blocks, and in
 * logging the result of each resume comparison.
 */
#include "Instruments/File/Comms/chfiledownloadkwd.h"

#include "Communications/commsmessage.h"
#include "Instruments/File/Comms/filecommands.h"

namespace {

FileCommandSet hubCommands()
{
    FileCommandSet commands;
    commands.fileInformation = buildHubFileInformationCommand;
    commands.fileBlock = buildHubFileBlockCommand;
    commands.lock = ignoringTransfer<buildHubSDCardLockCommand>;
    commands.open = buildHubFileOpenCommand;
    commands.unlock = ignoringTransfer<buildHubSDCardUnlockCommand>;
    commands.rename = buildHubFileRenameCommand;
    commands.remove = buildHubFileDeleteCommand;
    commands.listStart = ignoringTransfer<buildHubFileListStartCommand>;
    commands.listEntry = ignoringTransfer<buildHubFileListEntryCommand>;
    commands.lockState = ignoringTransfer<buildHubSDCardLockStateCommand>;
    // The same constant goes into every hub block request as its length byte, so the length asked
    // for and the block length the state machine expects agree.
    commands.blockSize = HUB_FILE_BLOCK_SIZE;
    commands.packetType = PACKET_TYPE_HUB;
    commands.logsResumeComparison = true;
    return commands;
}
} // namespace

chFileDownloadKwd::chFileDownloadKwd(c_Instrument* instrument) : chFileTransfer(instrument, hubCommands())
{
}
