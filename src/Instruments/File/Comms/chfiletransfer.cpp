/*
 * Runs one SD-card file request at a time as a state machine that the communications worker calls
 * again and again. handleRequest sets the transport fields, then runState dispatches on
 * m_requestStep.current. A state either fills the outgoing command through a FileCommandSet
 * builder and returns STEP_SEND, after which awaitReply jumps to the state saved in afterReply, or
 * moves on with STEP_CALL_AGAIN, or ends with STEP_FINISHED or STEP_FAILED. The state it shares is
 * the instrument's InstrumentFileTransfer record, used under the instrument's data mutex: the
 * registered reply parsers write into it and the result states read it. Downloads are written to a
 * partial file, which replaceLocalFile puts in the local file's place after the last block.
 */
#include "Instruments/File/Comms/chfiletransfer.h"

#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Communications/instrumentfiletransfer.h"
#include "Communications/requestobject.h"
#include "Helper/safepath.h"
#include "Helper/utility.h"
#include "Instruments/File/Comms/filecommands.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include <cstdio>

namespace {
// These are the per-step reply timeouts. setTransport uses the first for a direct USB connection
// and the second for any other connection, or for none.
constexpr int DIRECT_TIMEOUT_MS = 500;
constexpr int RADIO_TIMEOUT_MS = 1000;
// Four digits give the counter room up to 9999, so renameLocalFile tries at most 9999 names.
constexpr int RENAME_COUNTER_WIDTH = 4;
constexpr quint32 RENAME_COUNTER_LIMIT = 9999;
const char* const PARTIAL_SUFFIX = ".partial";
} // namespace

bool replaceLocalFile(const QString& from, const QString& to)
{
    // POSIX rename() puts the new file in the old one's place at once (QFile's
    // rename refuses an existing target, and removing it first would open a
    // gap in which the old file is already gone).
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Example: /data/log.tar.gz has the baseName "log" and the completeSuffix "tar.gz", so the first
// candidate is /data/log0001.tar.gz. A name without a dot gets no suffix. The function returns
// false for a missing path and when all 9999 names are taken.
bool renameLocalFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    const QString stem = info.absolutePath() + "/" + info.baseName();
    const QString suffix = info.completeSuffix();
    for (quint32 counter = 1; counter <= RENAME_COUNTER_LIMIT; ++counter) {
        QString candidate = stem + GetZeroPaddedString(counter, RENAME_COUNTER_WIDTH);
        if (!suffix.isEmpty())
            candidate += "." + suffix;
        if (!QFileInfo::exists(candidate))
            return QFile::rename(path, candidate);
    }
    return false;
}

QString partialPathFor(const QString& localPath)
{
    return localPath + PARTIAL_SUFFIX;
}

chFileTransfer::chFileTransfer(c_Instrument* instrument, const FileCommandSet& commands)
    : InstrumentHandler(instrument)
    , m_commands(commands)
{
    // Marks this handler as the one that serves file requests. The reply parsers are registered
    // only once, however many handlers are built.
    m_servedRequestType = REQUEST_TYPE_FILE;
    registerFileReplyParsers();
}

void chFileTransfer::reset()
{
    // The partial file is closed without keepPartialFile, so nothing is removed or logged, and the
    // file stays on disk for a later download to resume.
    resetSteps();
    if (m_partialFile.isOpen())
        m_partialFile.close();
    m_cardLocked = false;
    // A connection that starts over ends whatever transfer was running; left
    // set, the mark would keep the status out of the continuous values.
    QMutexLocker locker(m_instrument->dataMutex());
    transfer().busy = false;
}

int chFileTransfer::handleRequest(int replyStatus, int request, QByteArray* code, QByteArray* payload,
                                  QByteArray* address, QByteArray* expectedReply, unsigned int* packetType,
                                  int* timeoutMs, int* acceptWrongReply, int* retries)
{
    // reset takes the data mutex itself, so a restart is handled before handleRequest takes its
    // own locker.
    if (replyStatus == REPLY_RESTART) {
        reset();
        return STEP_CALL_AGAIN;
    }
    const StepOutputs out{code, payload, address, expectedReply, packetType, timeoutMs, acceptWrongReply, retries};
    QMutexLocker locker(m_instrument->dataMutex());
    // The transport fields are rewritten on every step, so the lower retry count set by
    // sendFailureUnlock applies only to that one unlock command.
    setTransport(out);
    return runState(replyStatus, request, out);
}

InstrumentFileTransfer& chFileTransfer::transfer()
{
    return m_instrument->fileTransfer;
}

void chFileTransfer::log(const QString& text)
{
    m_instrument->fileLog()->addMessage(text, 0);
}

void chFileTransfer::setTransport(const StepOutputs& out)
{
    const DeviceConnection* connection = m_instrument->connection;
    // Having no connection counts as not direct: it gets the radio timeout, but the address still
    // comes from the instrument's app address.
    const bool direct = connection && connection->connectionKind == CONNECTION_DIRECT_USB;
    *out.timeoutMs = direct ? DIRECT_TIMEOUT_MS : RADIO_TIMEOUT_MS;
    *out.acceptWrongReply = 1;
    *out.retries = DEFAULT_RETRIES;
    *out.address = (direct || !connection) ? m_instrument->information.appAddress : connection->address;
    *out.packetType = m_commands.packetType;
}

int chFileTransfer::runState(int replyStatus, int request, const StepOutputs& out)
{
    InstrumentFileTransfer& t = transfer();
    switch (m_requestStep.current) {
    case STATE_IDLE: return startRequest(request);
    case STATE_ASK_LOCK:
        // The lock state is cleared before asking, so a reply too short to parse leaves it
        // unknown, and lockState() answers an unknown state with another lock attempt.
        t.lockState = SD_LOCK_UNKNOWN;
        return send(m_commands.lockState, STATE_LOCK_STATE, out);
    case STATE_LOCK_STATE: return lockState();
    case STATE_LOCK: return lock(out);
    case STATE_INFORMATION: return askFileInformation(out);
    case STATE_LOCAL_FILE: return chooseLocalFile();
    // The first visit reads the last block of the partial file. Later visits come only from a
    // failed comparison, which sets resumeAttempts to 1, so they handle the mismatch.
    case STATE_RESUME_READ: return t.resumeAttempts == 0 ? readResumeBlock() : resumeMismatch();
    case STATE_CHECK_NAME: return checkFileInformation();
    case STATE_OPEN: return openCardFile(out);
    case STATE_NEXT_BLOCK: return requestNextBlock(out);
    case STATE_RESUME_COMPARE: return compareResumeBlock();
    case STATE_STORE_BLOCK: return storeBlock();
    case STATE_UNLOCK:
        log("Unlocking SD card");
        // m_cardLocked is cleared before the unlock is sent, so if this unlock fails, fail() ends
        // the request without sending a second unlock.
        m_cardLocked = false;
        return send(m_commands.unlock, STATE_CLOSE, out);
    case STATE_CLOSE: return closeDownload();
    case STATE_LIST_LOCK:
        log("Locking SD card");
        return send(m_commands.lock, STATE_LIST_START, out);
    case STATE_LIST_START: return startListing(out);
    case STATE_LIST_NEXT: return nextListEntry(out);
    case STATE_RENAME:
        // renameOk and deleteOk start false, so a missing or too-short reply counts as a failed
        // rename or delete.
        t.renameOk = false;
        log("Renaming file");
        return send(m_commands.rename, STATE_RENAME_RESULT, out);
    case STATE_RENAME_RESULT: return renameResult();
    case STATE_DELETE:
        t.deleteOk = false;
        log("Deleting file");
        return send(m_commands.remove, STATE_DELETE_RESULT, out);
    case STATE_DELETE_RESULT: return deleteResult();
    case STATE_DONE: return endRequest(STEP_FINISHED);
    // This state is reached after the caller has already logged the cause, so endFailed adds no
    // generic failure line.
    case STATE_FAILED: return endFailed(false);
    case STATE_AWAIT_REPLY: return awaitReply(replyStatus);
    case STATE_FAILURE_UNLOCK: return sendFailureUnlock(out);
    case STATE_FAILURE_END: return endFailed(true);
    // An unknown state ends the request as a failure.
    default: return endFailed(true);
    }
}

int chFileTransfer::send(FileCommandSet::Builder build, int nextState, const StepOutputs& out)
{
    // The builder reads the transfer record (offset, names) when this step runs, so every field a
    // command carries must be set before send is called.
    build(*out.code, *out.payload, *out.expectedReply, transfer());
    // The worker sends the command and calls back with the reply status; awaitReply then moves to
    // the state saved here.
    m_requestStep.afterReply = nextState;
    m_requestStep.current = STATE_AWAIT_REPLY;
    return STEP_SEND;
}

int chFileTransfer::goTo(int state)
{
    m_requestStep.current = state;
    return STEP_CALL_AGAIN;
}

int chFileTransfer::awaitReply(int replyStatus)
{
    switch (replyStatus) {
    case REPLY_RECEIVED: return goTo(m_requestStep.afterReply);
    // fail() sends an unlock first when this request holds the card.
    case REPLY_NONE: return fail("No reply from instrument, aborting");
    case REPLY_WRONG_ACCEPTED:
    case REPLY_FAILED_ELSEWHERE:
        // Another reply answered the command: what was asked did not happen.
        return fail("Unexpected reply from instrument, aborting");
    // Any other status keeps the machine waiting in STATE_AWAIT_REPLY.
    default: return STEP_CALL_AGAIN;
    }
}

// --- starting a request ---

int chFileTransfer::startRequest(int request)
{
    // m_request chooses the failure message in endFailed. m_cardLocked starts false because
    // nothing is locked yet for this request.
    m_request = request;
    m_cardLocked = false;
    InstrumentFileTransfer& t = transfer();
    switch (request) {
    case FILE_REQUEST_DOWNLOAD:
        // busy is set before the card check, so the failure path's endRequest clears it again.
        t.busy = true;
        log("Starting file download");
        if (!sdCardStatusText(m_instrument)) {
            log("Aborting file download. Please check SD card.");
            return goTo(STATE_FAILED);
        }
        // Lock attempts and repeated blocks are counted per download.
        t.lockAttempts = 0;
        t.repeatCount = 0;
        return goTo(STATE_ASK_LOCK);
    case FILE_REQUEST_DELETE:
        return startIfCardAllows("Starting file delete", "Aborting file delete. Please check SD card.", STATE_DELETE);
    case FILE_REQUEST_RENAME:
        return startIfCardAllows("Starting file rename", "Aborting file rename. Please check SD card.", STATE_RENAME);
    case FILE_REQUEST_LIST:
        return startIfCardAllows("Starting file listing", "Aborting file listing. Please check SD card.",
                                 STATE_LIST_LOCK);
    // An unknown request finishes at once as a success.
    default: return goTo(STATE_DONE);
    }
}

int chFileTransfer::startIfCardAllows(const char* startText, const char* abortText, int firstState)
{
    transfer().busy = true;
    if (!sdCardStatusText(m_instrument)) {
        log(abortText);
        return goTo(STATE_FAILED);
    }
    log(startText);
    return goTo(firstState);
}

// --- download: lock and file information ---

int chFileTransfer::lockState()
{
    // SD_LOCK_UNKNOWN and any other value are treated like an unlocked card, which means one more
    // lock attempt.
    switch (transfer().lockState) {
    case SD_LOCK_OURS:
        log("SD card lock OK");
        m_cardLocked = true;
        return goTo(STATE_INFORMATION);
    case SD_LOCK_NOT_LOCKED:
        log("SD card unlocked, locking");
        return goTo(STATE_LOCK);
    case SD_LOCK_OTHER_DEVICE: return fail("SD card in use by another device, aborting download");
    default: return goTo(STATE_LOCK);
    }
}

int chFileTransfer::lock(const StepOutputs& out)
{
    InstrumentFileTransfer& t = transfer();
    // Each lock is followed by a new lock-state query in STATE_ASK_LOCK. After MAX_LOCK_ATTEMPTS
    // lock commands, the next entry here fails.
    if (t.lockAttempts >= MAX_LOCK_ATTEMPTS)
        return fail("SD card locking failed, aborting");
    ++t.lockAttempts;
    return send(m_commands.lock, STATE_ASK_LOCK, out);
}

int chFileTransfer::askFileInformation(const StepOutputs& out)
{
    // A reply too short to carry a name and a size must not leave the last
    // download's values in place.
    InstrumentFileTransfer& t = transfer();
    t.sdFileName.clear();
    t.fileSize = FILE_SIZE_UNKNOWN;
    log("Getting file information");
    return send(m_commands.fileInformation, STATE_CHECK_NAME, out);
}

int chFileTransfer::checkFileInformation()
{
    const InstrumentFileTransfer& t = transfer();
    // "NOFL" and "NOCD" come back in the name field in place of a file name. An unknown size means
    // the reply had no usable size field.
    if (t.sdFileName == QLatin1String("NOFL"))
        return fail("Requested file not found, aborting");
    if (t.sdFileName == QLatin1String("NOCD"))
        return fail("SD Card not inserted, aborting");
    if (t.fileSize == FILE_SIZE_UNKNOWN)
        return fail("File size not reported, aborting");
    return goTo(STATE_LOCAL_FILE);
}

// --- download: local file ---

int chFileTransfer::chooseLocalFile()
{
    InstrumentFileTransfer& t = transfer();
    // The card's name becomes a plain name inside the instrument's folder.
    const QString localPath = t.toRepository
        ? GetSafePathFromFolderAndName(m_instrument->folder.absolutePath(), t.sdFileName)
        : t.localPath;
    if (localPath.isEmpty())
        return fail("No usable local file name, aborting");
    t.localFilePath = localPath;
    m_partialFile.setFileName(partialPathFor(localPath));
    m_partialGrew = false;
    // An earlier partial file wins over the local file, and its data is resumed.
    if (m_partialFile.exists()) {
        t.newLocalFile = false;
        m_partialOrigin = PARTIAL_EARLIER;
        log("Resuming partial download");
        return openPartialFile();
    }
    const QFileInfo local(localPath);
    // With no local file, a fresh partial file is started from offset 0.
    if (!local.exists())
        return createPartialFile();
    t.newLocalFile = false;
    const quint64 localSize = quint64(local.size());
    // A local file of the same size counts as the same file: nothing is transferred, the card is
    // unlocked, and closeDownload finds no open partial file.
    if (localSize == t.fileSize) {
        log("Skipping download, file on PC and instrument are the same");
        return goTo(STATE_UNLOCK);
    }
    // A local file larger than the card file cannot be the first part of it, so it is moved aside.
    if (localSize > t.fileSize)
        return moveLocalFileAside(localPath);
    // A smaller local file is copied under the partial name and resumed from its end, so the local
    // file itself is untouched until the download completes.
    if (!QFile::copy(localPath, m_partialFile.fileName()))
        return fail("Unable to open local file, aborting");
    m_partialOrigin = PARTIAL_COPY;
    return openPartialFile();
}

int chFileTransfer::createPartialFile()
{
    InstrumentFileTransfer& t = transfer();
    t.newLocalFile = true;
    m_partialOrigin = PARTIAL_NEW;
    if (!m_partialFile.open(QIODevice::ReadWrite))
        return fail("Error creating local file, aborting");
    // resumeCheck is off and the offset is 0, so blocks are requested from the first byte and the
    // resume read is skipped.
    t.resumeCheck = false;
    t.offset = 0;
    t.lastBlock.clear();
    log("Creating new local file");
    return goTo(STATE_OPEN);
}

int chFileTransfer::openPartialFile()
{
    InstrumentFileTransfer& t = transfer();
    if (!m_partialFile.open(QIODevice::ReadWrite))
        return fail("Unable to open local file, aborting");
    const quint64 size = quint64(m_partialFile.size());
    // A partial file as long as the card file needs no blocks: STATE_UNLOCK leads to
    // closeDownload, which puts it in the local file's place.
    if (size == t.fileSize) {
        log("Partial download already complete");
        return goTo(STATE_UNLOCK);
    }
    // A partial file longer than the card file cannot be resumed, so it is closed and renamed
    // away, and the choice of local file runs again.
    if (size > t.fileSize) {
        m_partialFile.close();
        return movePartialFileAside();
    }
    // An empty partial file has nothing to compare, so resumeCheck stays off and the first block
    // is stored directly.
    t.resumeCheck = size > 0;
    log(size > 0 ? "File resume enabled" : "File resume disabled - new file");
    // A resumeAttempts of 0 makes STATE_RESUME_READ read the resume block rather than handle a
    // mismatch.
    t.resumeAttempts = 0;
    return goTo(STATE_RESUME_READ);
}

int chFileTransfer::moveLocalFileAside(const QString& path)
{
    // A path the user chose is never renamed, so a mismatch on it ends the download.
    if (!transfer().toRepository)
        return fail("File cannot be resumed, aborting");
    if (!renameLocalFile(path))
        return fail("Unable to rename local file, aborting");
    log("Renaming local file");
    // With the file moved away, STATE_LOCAL_FILE finds no local file and creates a new partial
    // file.
    return goTo(STATE_LOCAL_FILE);
}

int chFileTransfer::movePartialFileAside()
{
    // Our own partial file of a card file that has since changed: kept under
    // a numbered partial name, for the user's file is never touched here.
    if (!renameLocalFile(m_partialFile.fileName()))
        return fail("Unable to rename local file, aborting");
    log("Renaming local file");
    // Example: log.dat.partial becomes log0001.dat.partial, so the next STATE_LOCAL_FILE finds no
    // partial file.
    return goTo(STATE_LOCAL_FILE);
}

int chFileTransfer::readResumeBlock()
{
    InstrumentFileTransfer& t = transfer();
    const qint64 size = m_partialFile.size();
    // Example: a 1000-byte partial file and a block size of 200 give start 800. The last 200 bytes
    // become lastBlock and the offset becomes 800, so the card's block at 800 is requested and
    // compared. A file shorter than one block is read whole from 0.
    const qint64 start = size > m_commands.blockSize ? size - m_commands.blockSize : 0;
    if (!m_partialFile.seek(start))
        return fail("Unable to read local file, aborting");
    t.lastBlock = m_partialFile.read(size - start);
    if (t.lastBlock.size() != size - start)
        return fail("Unable to read local file, aborting");
    t.offset = quint32(start);
    // This length is used for the comparison, because while resumeCheck is set requestNextBlock
    // does not recompute it.
    t.blockLength = quint8(t.lastBlock.size());
    t.resumeAttempts = 1;
    return goTo(STATE_OPEN);
}

int chFileTransfer::resumeMismatch()
{
    const QString partialPath = m_partialFile.fileName();
    m_partialFile.close();
    // A partial file that is not a copy is moved aside as it stands.
    if (m_partialOrigin != PARTIAL_COPY)
        return movePartialFileAside();
    // Only a copy: the local file itself is what does not match.
    QFile::remove(partialPath);
    return moveLocalFileAside(transfer().localFilePath);
}

// --- download: blocks ---

int chFileTransfer::openCardFile(const StepOutputs& out)
{
    InstrumentFileTransfer& t = transfer();
    // For a repository download, sdFileName is the name that the information reply gave; otherwise
    // the requested name is opened.
    if (!t.toRepository)
        t.sdFileName = t.fileName;
    return send(m_commands.open, STATE_NEXT_BLOCK, out);
}

int chFileTransfer::requestNextBlock(const StepOutputs& out)
{
    InstrumentFileTransfer& t = transfer();
    // This also covers an empty card file: with fileSize 0 the offset 0 is already at the end, so
    // the progress division below never divides by zero.
    if (t.offset >= t.fileSize)
        return goTo(STATE_UNLOCK);
    if (t.cancelDownload)
        return fail("Download cancelled");
    // Progress is emitted before each request and stays below 100, because the offset is below
    // fileSize here.
    emit sig_FileDownloadProgressChanged(double(t.offset) * 100.0 / double(t.fileSize));
    if (!t.resumeCheck)
        t.blockLength = quint8(qMin(quint32(m_commands.blockSize), t.fileSize - t.offset));
    // The block is cleared so that a reply that never fills it shows up as a short block.
    t.receivedBlock.clear();
    return send(m_commands.fileBlock, t.resumeCheck ? STATE_RESUME_COMPARE : STATE_STORE_BLOCK, out);
}

bool chFileTransfer::receivedShortBlock()
{
    const InstrumentFileTransfer& t = transfer();
    // The block parser keeps at most blockLength bytes, so only a shorter reply fails here. The
    // log names the offset and the received and expected lengths.
    if (t.receivedBlock.size() >= t.blockLength)
        return false;
    log(QString("Short block at offset %1: %2 of %3 bytes")
            .arg(t.offset)
            .arg(t.receivedBlock.size())
            .arg(t.blockLength));
    return true;
}

int chFileTransfer::compareResumeBlock()
{
    InstrumentFileTransfer& t = transfer();
    if (receivedShortBlock())
        return fail("Incomplete block received, aborting");
    const bool match = CompareByteArrays(t.receivedBlock, t.lastBlock, t.blockLength);
    if (m_commands.logsResumeComparison)
        log(match ? "Resume data blocks matched, resume successful" : "Resume data blocks mismatched");
    // On a mismatch the machine goes back to STATE_RESUME_READ, where a resumeAttempts of 1 leads
    // to resumeMismatch.
    if (!match)
        return goTo(STATE_RESUME_READ);
    // From here on resumeCheck is off, so later blocks are stored and their lengths recomputed.
    t.resumeCheck = false;
    return goTo(STATE_STORE_BLOCK);
}

int chFileTransfer::storeBlock()
{
    InstrumentFileTransfer& t = transfer();
    if (receivedShortBlock())
        return fail("Incomplete block received, aborting");
    // The same data again may be the previous reply repeated: ask once more.
    if (CompareByteArrays(t.receivedBlock, t.lastBlock, t.blockLength) && t.repeatCount < MAX_BLOCK_REPEATS) {
        ++t.repeatCount;
        return goTo(STATE_NEXT_BLOCK);
    }
    // After MAX_BLOCK_REPEATS equal replies the block is stored anyway, so a file that really
    // repeats a block can still finish.
    t.repeatCount = 0;
    t.lastBlock = t.receivedBlock.left(t.blockLength);
    // The block is written at the offset rather than appended, so a resumed file is rewritten from
    // the compared block onwards.
    if (!m_partialFile.seek(t.offset) || m_partialFile.write(t.lastBlock) != t.lastBlock.size())
        return fail("Error writing local file, aborting");
    m_partialGrew = true;
    // Example: offset 800 plus a blockLength of 200 gives 1000. Once the offset reaches fileSize,
    // requestNextBlock goes to unlock.
    t.offset += t.blockLength;
    return goTo(STATE_NEXT_BLOCK);
}

int chFileTransfer::closeDownload()
{
    InstrumentFileTransfer& t = transfer();
    // The partial file is closed here only on the path for an identical local file, which never
    // opened it.
    if (m_partialFile.isOpen()) {
        const bool flushed = m_partialFile.flush();
        m_partialFile.close();
        const QString partialPath = m_partialFile.fileName();
        // After a failed flush or replace the data stays under the partial name, and localFilePath
        // points there. The file is already closed, so keepPartialFile in endFailed does nothing
        // more.
        if (!flushed || !replaceLocalFile(partialPath, t.localFilePath)) {
            t.localFilePath = partialPath;
            return fail("Unable to complete local file, aborting");
        }
    }
    log("Download Complete");
    return goTo(STATE_DONE);
}

// --- listing, rename and delete ---

int chFileTransfer::startListing(const StepOutputs& out)
{
    InstrumentFileTransfer& t = transfer();
    // The lock was acknowledged by now, so any failure from here on unlocks the card.
    m_cardLocked = true;
    // Entries from an earlier listing are dropped before the first reply arrives.
    t.clearFileList();
    t.listContinues = false;
    m_listEntries = 0;
    log("Initialising directory listing");
    return send(m_commands.listStart, STATE_LIST_NEXT, out);
}

int chFileTransfer::nextListEntry(const StepOutputs& out)
{
    // listContinues is set by the list-start and list-entry reply parsers, and false ends the
    // listing.
    if (transfer().listContinues) {
        // A card that never sends the end marker must not keep us here.
        if (m_listEntries >= MAX_LIST_ENTRIES)
            return fail("Directory listing too long, aborting");
        ++m_listEntries;
        return send(m_commands.listEntry, STATE_LIST_NEXT, out);
    }
    // The flag is cleared before the final unlock, so a failure of that unlock does not trigger a
    // second one.
    m_cardLocked = false;
    log("Unlocking SD card, completing directory listing");
    return send(m_commands.unlock, STATE_DONE, out);
}

int chFileTransfer::renameResult()
{
    if (transfer().renameOk) {
        log("File rename completed OK");
        return goTo(STATE_DONE);
    }
    log("File rename fail");
    return goTo(STATE_FAILED);
}

int chFileTransfer::deleteResult()
{
    if (transfer().deleteOk) {
        log("File delete completed OK");
        return goTo(STATE_DONE);
    }
    log("File delete fail");
    return goTo(STATE_FAILED);
}

// --- ends ---

int chFileTransfer::fail(const QString& reason)
{
    log(reason);
    // Only a request that holds the lock sends an unlock first. Whether that unlock gets a reply
    // or fails, the next step is endFailed, because m_cardLocked is already false.
    if (m_cardLocked)
        return goTo(STATE_FAILURE_UNLOCK);
    return endFailed(true);
}

int chFileTransfer::sendFailureUnlock(const StepOutputs& out)
{
    log("Unlocking SD card");
    m_cardLocked = false;
    // The link may be what failed: a few attempts, not the worker's many.
    *out.retries = CLEANUP_RETRIES;
    return send(m_commands.unlock, STATE_FAILURE_END, out);
}

int chFileTransfer::endFailed(bool logFailure)
{
    // keepPartialFile runs on every failure. For requests that never opened the partial file it
    // returns at once.
    keepPartialFile();
    if (logFailure) {
        switch (m_request) {
        case FILE_REQUEST_DOWNLOAD: log("File download failed"); break;
        case FILE_REQUEST_DELETE: log("File delete failed"); break;
        case FILE_REQUEST_RENAME: log("File rename failed"); break;
        case FILE_REQUEST_LIST: log("File listing failed"); break;
        default: break;
        }
    }
    return endRequest(STEP_FAILED);
}

int chFileTransfer::endRequest(int result)
{
    // Clearing busy and both step fields returns the handler to STATE_IDLE, so the next call
    // starts a new request.
    transfer().busy = false;
    m_cardLocked = false;
    m_requestStep.current = STATE_IDLE;
    m_requestStep.afterReply = STATE_IDLE;
    return result;
}

void chFileTransfer::keepPartialFile()
{
    // A closed partial file means there is no download data to keep: the request was not a
    // download, or closeDownload already closed it.
    if (!m_partialFile.isOpen())
        return;
    m_partialFile.close();
    const QString path = m_partialFile.fileName();
    // A partial file this request made and never wrote to holds nothing new.
    if (!m_partialGrew && m_partialOrigin != PARTIAL_EARLIER) {
        QFile::remove(path);
        return;
    }
    // localFilePath now names the partial file, so the caller can find the kept data.
    transfer().localFilePath = path;
    log(QString("Partial download kept as %1").arg(QFileInfo(path).fileName()));
}
