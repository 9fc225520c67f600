#ifndef TEV_INSTRUMENTS_FILE_COMMS_CHFILETRANSFER_H
#define TEV_INSTRUMENTS_FILE_COMMS_CHFILETRANSFER_H

#include "Communications/instrumenthandler.h"
#include "Communications/requestobject.h"

#include <QFile>
#include <QString>

struct InstrumentFileTransfer;

// A builder without a record in the form of the command set.
template <void (*Build)(QByteArray&, QByteArray&, QByteArray&)>
void ignoringTransfer(QByteArray& code, QByteArray& payload, QByteArray& expectedReply,
                      const InstrumentFileTransfer&)
{
    Build(code, payload, expectedReply);
}

// What tells the instrument and the hub variants apart.
struct FileCommandSet
{
    using Builder = void (*)(QByteArray& code, QByteArray& payload, QByteArray& expectedReply,
                             const InstrumentFileTransfer& transfer);
    Builder fileInformation;
    Builder fileBlock;
    Builder lock;
    Builder open;
    Builder unlock;
    Builder rename;
    Builder remove;
    Builder listStart;
    Builder listEntry;
    Builder lockState;
    int blockSize;
    unsigned packetType;
    bool logsResumeComparison;
};

// Moves an existing local file aside to the first free name made of its
// folder, its name up to the first dot, a four-digit counter from 0001 and
// the rest of its name. False when no name is free or the move fails.
bool renameLocalFile(const QString& path);

// The name a download is written under until it is whole: the local file's
// path with ".partial" added.
QString partialPathFor(const QString& localPath);

// Puts the file at from in the place of the file at to (made or replaced) in
// one atomic rename: to names either its old file or the new one, never
// nothing, and a failed replace leaves both files as they were.
bool replaceLocalFile(const QString& from, const QString& to);

// The state machine that lists, downloads, renames and deletes the files of
// an SD card, one command per step. A download is written to the partial file
// and takes the local file's name only when every byte has arrived; a failed
// download leaves the partial file for the next download to resume, and
// unlocks the card when it had locked it.
class chFileTransfer : public InstrumentHandler
{
    Q_OBJECT
public:
    // Most entries a listing reads before it gives up on the card.
    static constexpr int MAX_LIST_ENTRIES = 10000;
    // Attempts of the unlock sent when a download or listing fails.
    static constexpr int CLEANUP_RETRIES = 3;
    // Re-requests of a block equal to the one before.
    static constexpr int MAX_BLOCK_REPEATS = 5;
    static constexpr int MAX_LOCK_ATTEMPTS = 10;

    int handleRequest(int replyStatus, int request, QByteArray* code, QByteArray* payload, QByteArray* address,
                      QByteArray* expectedReply, unsigned int* packetType, int* timeoutMs, int* acceptWrongReply,
                      int* retries) override;
    void reset() override;

    int blockSize() const { return m_commands.blockSize; }

signals:
    // 0 up to below 100, before each block request. Emitted with the
    // instrument's data lock held: a receiver in this thread must not take it.
    void sig_FileDownloadProgressChanged(double progress);

protected:
    chFileTransfer(c_Instrument* instrument, const FileCommandSet& commands);

private:
    enum State_t {
        STATE_IDLE = 0,
        STATE_ASK_LOCK = 1,
        STATE_LOCK_STATE = 2,
        STATE_LOCK = 3,
        STATE_INFORMATION = 4,
        STATE_LOCAL_FILE = 5,
        STATE_RESUME_READ = 6,
        STATE_CHECK_NAME = 7,
        STATE_OPEN = 8,
        STATE_NEXT_BLOCK = 9,
        STATE_RESUME_COMPARE = 10,
        STATE_STORE_BLOCK = 11,
        STATE_UNLOCK = 12,
        STATE_CLOSE = 13,
        STATE_LIST_LOCK = 15,
        STATE_LIST_START = 16,
        STATE_LIST_NEXT = 17,
        STATE_RENAME = 18,
        STATE_RENAME_RESULT = 19,
        STATE_DELETE = 20,
        STATE_DELETE_RESULT = 21,
        STATE_DONE = 22,
        STATE_FAILED = 23,
        STATE_AWAIT_REPLY = 24,
        STATE_FAILURE_UNLOCK = 25,
        STATE_FAILURE_END = 26
    };

    InstrumentFileTransfer& transfer();
    void log(const QString& text);
    void setTransport(const StepOutputs& out);
    int runState(int replyStatus, int request, const StepOutputs& out);
    int send(FileCommandSet::Builder build, int nextState, const StepOutputs& out);
    int goTo(int state);
    int awaitReply(int replyStatus);

    // Starting a request.
    int startRequest(int request);
    int startIfCardAllows(const char* startText, const char* abortText, int firstState);

    // Download.
    int lockState();
    int lock(const StepOutputs& out);
    int askFileInformation(const StepOutputs& out);
    int checkFileInformation();
    int chooseLocalFile();
    int createPartialFile();
    int openPartialFile();
    int moveLocalFileAside(const QString& path);
    int movePartialFileAside();
    int readResumeBlock();
    int resumeMismatch();
    int openCardFile(const StepOutputs& out);
    int requestNextBlock(const StepOutputs& out);
    int compareResumeBlock();
    int storeBlock();
    int closeDownload();

    // Listing, rename and delete.
    int startListing(const StepOutputs& out);
    int nextListEntry(const StepOutputs& out);
    int renameResult();
    int deleteResult();

    // Ends.
    int fail(const QString& reason);
    int sendFailureUnlock(const StepOutputs& out);
    int endFailed(bool logFailure);
    int endRequest(int result);
    void keepPartialFile();
    bool receivedShortBlock();

    FileCommandSet m_commands;
    QFile m_partialFile;
    int m_request = -1;
    bool m_cardLocked = false;      // this request locked the card and has not unlocked it
    enum PartialOrigin_t { PARTIAL_NEW, PARTIAL_COPY, PARTIAL_EARLIER };
    PartialOrigin_t m_partialOrigin = PARTIAL_NEW;
    bool m_partialGrew = false; // this request wrote to the partial file
    int m_listEntries = 0;
};

#endif
