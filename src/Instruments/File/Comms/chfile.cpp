/*
 * Builds the command set for an instrument's own SD card and hands it to chFileTransfer, which
 * does all the work. The set uses the instrument "Y" builders, the application packet type and
 * FILE_BLOCK_SIZE blocks, and it does not log resume comparisons.
 */
#include "Instruments/File/Comms/chfile.h"

#include "Communications/commsmessage.h"
#include "Instruments/File/Comms/filecommands.h"

namespace {

FileCommandSet instrumentCommands()
{
    FileCommandSet commands;
    commands.fileInformation = buildFileInformationCommand;
    commands.fileBlock = buildFileBlockCommand;
    // Builders that need no transfer record are wrapped by ignoringTransfer, so every slot shares
    // the one Builder signature that chFileTransfer::send calls.
    commands.lock = ignoringTransfer<buildSDCardLockCommand>;
    commands.open = buildFileOpenCommand;
    commands.unlock = ignoringTransfer<buildSDCardUnlockCommand>;
    commands.rename = buildFileRenameCommand;
    commands.remove = buildFileDeleteCommand;
    commands.listStart = ignoringTransfer<buildFileListStartCommand>;
    commands.listEntry = ignoringTransfer<buildFileListEntryCommand>;
    commands.lockState = ignoringTransfer<buildSDCardLockStateCommand>;
    commands.blockSize = FILE_BLOCK_SIZE;
    commands.packetType = PACKET_TYPE_APP;
    commands.logsResumeComparison = false;
    return commands;
}
} // namespace

chFILE::chFILE(c_Instrument* instrument) : chFileTransfer(instrument, instrumentCommands())
{
}
