#ifndef TEV_COMMUNICATIONS_UNFINISHEDWRITE_H
#define TEV_COMMUNICATIONS_UNFINISHEDWRITE_H

// A configuration write that the program began on a device and did not see
// to its end (the window closed in its middle, the program ended, the line
// was lost, the device refused a command) may have left the device holding
// part of it. The worker that writes keeps that fact on disk by the device's
// serial, in the data folder beside the device's configuration cache, from
// the moment a write begins until a write to the device completes: whatever
// ends the write, even the end of the program, the next connection to the
// device can tell the user.

#include "Communications/requestobject.h"

#include <QString>

#include <atomic>

class c_Instrument;

// A file of the data folder kept for a device: the serial, reduced to a
// plain file name, with the suffix (".cfg" for the configuration cache).
// Empty for a serial that leaves no file name.
QString deviceFilePath(const QString& unitSerial, const QString& suffix);

// Whether the last configuration write to the device did not finish.
bool lastWriteUnfinished(const QString& unitSerial);

// Follows the configuration writes of one worker and keeps the fact. A
// write is one request, or the parts of one (WritePart) that a page sends
// one after another: it completes when its last part completes and none of
// its parts failed. Writes that run beside the requests (a hub's pushes)
// may be open at the same time as a request and as each other: the fact
// is forgotten only once none is open and none failed since the last time
// none was. Called on the worker's thread; writeOpen() and sideWritesOpen()
// from any.
class UnfinishedWriteTracker
{
public:
    explicit UnfinishedWriteTracker(c_Instrument* instrument);

    // Before the first command of a request that changes the device's
    // settings goes out: the fact is on disk first.
    void requestBegins(WritePart part);
    // Every request begun ends here, completed or not.
    void requestEnds(bool completed);
    // The requests queued behind were dropped: no further part comes.
    void restDropped();
    // A part of a write is in hand, or the write's next part is to come.
    bool writeOpen() const { return m_inHand || m_moreToCome; }

    // A write beside the requests, whole on its own, goes out; every one
    // begun ends here, completed or not.
    void sideWriteBegins();
    void sideWriteEnds(bool completed);
    bool sideWritesOpen() const { return m_sideOpen > 0; }

private:
    void takeSerial();
    bool nothingOpen() const { return !writeOpen() && m_sideOpen == 0; }
    void forgetFactOnceAllEnded();
    void keepFact();
    void forgetFact();

    c_Instrument* m_instrument; // not owned
    QString m_serial;           // of the write in hand
    WritePart m_part = WritePart::Whole;
    std::atomic<bool> m_inHand{false};
    std::atomic<bool> m_moreToCome{false};
    std::atomic<int> m_sideOpen{0};
    // A write, or a part of one, failed since the last time none was open.
    bool m_partFailed = false;
};

#endif
