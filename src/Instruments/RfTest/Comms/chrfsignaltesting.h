#ifndef TEV_INSTRUMENTS_RFTEST_COMMS_CHRFSIGNALTESTING_H
#define TEV_INSTRUMENTS_RFTEST_COMMS_CHRFSIGNALTESTING_H

#include "Helper/wakeevent.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

class QThread;
class SerialPortHandler;
class c_Instrument;
struct commsMessage;

// How long the signal test waits and how often it asks. The defaults are the
// radio modem's own; tests shorten them.
struct RfTestTimings
{
    int replyMs = 1000;        // wait for one reply
    int connectTries = 20;     // FF 87
    int linkPollTries = 20;    // each FF 86
    int measureTries = 30;     // each FF 8B
    int reportPauseMs = 50;    // after each reading
    int portSettleMs = 5000;   // the port worker's confirmation of a baud rate, an open or a close
    int linkUpLimitMs = 30000; // the modem may report the link down this long
};

// Why a signal test ended.
enum RfTestEnd_t {
    RF_TEST_STOPPED = 0,       // stop() was called
    RF_TEST_PORT_FAILED = 1,   // the port did not open
    RF_TEST_NO_REPLY = 2,      // a command's tries ran out
    RF_TEST_WRITE_FAILED = 3,  // the port refused a frame: the modem is gone
    RF_TEST_LINK_NEVER_UP = 4  // the modem kept reporting the radio link down
};

// The radio signal test between the modem on a port and one instrument in
// its range: it has the modem build the link (FF 87), asks for the link
// state (FF 86) until the link is up, then asks for signal-strength reports
// (FF 8B) until stopped or until the modem stops answering. Readings and
// counts go into the instrument record under its data lock;
// newInformationAvailable() follows each reading.
//
// Runs on a thread of its own beside the serial-port worker on a third
// thread; the owner connects the three port signals to the port worker,
// runTest() to the thread's started(), and stops the run with stop() from
// any thread. The port is closed again before finished().
class chRfSignalTesting : public QObject
{
    Q_OBJECT
public:
    chRfSignalTesting(SerialPortHandler* port, QString portName, QThread* thread, c_Instrument* instrument);
    ~chRfSignalTesting() override;

    void setTimings(const RfTestTimings& timings) { m_timings = timings; }
    // Meaningful once finished() has been emitted.
    RfTestEnd_t endReason() const { return m_endReason; }
    QThread* testThread() const { return m_thread; }

public slots:
    void runTest();
    // The run ends after the step under way; safe from any thread.
    void stop();

signals:
    void finished();
    void connectionStatusChanged(bool connected);
    void newInformationAvailable();
    void openPort(QString port);
    void closePort();
    void setBaud(qint32 baud);

private:
    enum Step {
        STEP_OPEN_PORT = 0,
        STEP_CONNECT = 1,
        STEP_POLL_LINK = 2,
        STEP_CHECK_LINK = 3,
        STEP_MEASURE = 4,
        STEP_REPORT = 5,
        STEP_STOP = 6
    };
    enum SendResult_t { SEND_REPLIED, SEND_NO_REPLY, SEND_WRITE_FAILED, SEND_STOPPED };
    using Builder = void (*)(QByteArray*, QByteArray*, QByteArray*);

    int runStep(int step);
    int openPortStep();
    int sendStep(Builder builder, int tries, int successStep);
    int checkLinkStep();
    int reportStep();
    int endWith(RfTestEnd_t reason);

    void resetStatistics();
    SendResult_t sendWithBudget(const commsMessage& frame, const QByteArray& expectedReply, int tries);
    int awaitReply(const QByteArray& expectedReply, bool* replied);
    int takeQueuedFrames(const QByteArray& expectedReply, bool* replied);
    void countReply();
    void dropQueuedFrames();
    bool waitForPort(const std::function<bool()>& done);
    void closePortForNextUser();

    SerialPortHandler* m_port;
    QString m_portName;
    QThread* m_thread;
    c_Instrument* m_instrument;
    QByteArray m_destination; // the instrument's radio address

    RfTestTimings m_timings;
    WakeEvent m_wake;
    // Set from the start, so that a stop() before runTest() is not lost.
    std::atomic<bool> m_running{true};
    std::atomic<RfTestEnd_t> m_endReason{RF_TEST_STOPPED};
    QDeadlineTimer m_linkDeadline;
};

#endif
