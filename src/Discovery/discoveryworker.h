#ifndef TEV_DISCOVERY_DISCOVERYWORKER_H
#define TEV_DISCOVERY_DISCOVERYWORKER_H

#include "Communications/instrument.h"
#include "Helper/wakeevent.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

class DeviceConnection;
class QThread;
class SerialPortHandler;
class discoveredDevices;

// How long discovery waits and how often it asks. The defaults are the
// devices' own; tests shorten them.
struct DiscoveryTimings
{
    int usbReplyMs = 300;      // wait for one reply over USB
    int rfReplyMs = 1000;      // wait for one reply of a radio modem
    int firstProbeTries = 3;   // the first "AB" of the instrument probe
    int stepTries = 20;        // every other command
    int portSettleMs = 5000;   // the port worker's confirmation of a baud rate or an open
    int rfQuietSeconds = 5;    // a radio search ends this long after the last listing
    int rfRunLimitMs = 120000; // and in any case after this long
    int rfPollPauseMs = 100;   // before each "still searching?" question
    int rfAddressPauseMs = 50; // before each question about one listed address
    int rfBlankRetries = 3;    // further questions while a modem answers blanks
};

// What both discovery workers share: a serial-port worker on a thread of its
// own, the commands sent through it, and the private instrument record that
// the replies are dispatched into.
//
// Wiring: construct with the port worker and the thread the discovery is to
// run on, connect DiscoveryComplete() and finished(), then launch(). When
// finished() has arrived, shutDown() ends both threads and deletes the port
// worker and the threads; the owner then deletes the discovery. discover()
// connects the three port signals itself (queued); an owner that connects
// them too must use member-function connections, which are not doubled.
class DiscoveryWorker : public QObject
{
    Q_OBJECT
public:
    ~DiscoveryWorker() override;

    void setTimings(const DiscoveryTimings& timings) { m_timings = timings; }

    QString portName() const { return m_portName; }
    // Why the run's last opening of the port failed, as the port says it;
    // empty when it opened (or was not tried). Read once finished() has come.
    QString openFailure() const { return m_openFailure; }
    QThread* discoveryThread() const { return m_thread; }

    // Moves the port worker and this discovery to their threads, runs
    // discover() when the discovery's thread starts, and starts both.
    void launch();
    // Ends both threads and waits for them; deletes the port worker and the
    // threads. Call after finished().
    void shutDown();

public slots:
    // Connected to the discovery thread's started().
    virtual void discover() = 0;
    // The run ends after the step under way.
    void stop();

signals:
    void openPort(QString port);
    void closePort();
    void setBaud(qint32 baud);
    // The size of the device list after this discovery appended to it.
    void DiscoveryComplete(int Index);

protected:
    DiscoveryWorker(SerialPortHandler* port, const QString& portName, QThread* thread, discoveredDevices* list);

    // One command as the common builders prepare it, with where it goes.
    struct Command
    {
        QByteArray code;
        QByteArray payload;
        QByteArray expectedReply;
        QByteArray address = QByteArray(4, '\0');
        quint8 packetType = 0;
    };
    using Builder = void (*)(QByteArray*, QByteArray*, QByteArray*);
    static Command command(Builder builder, quint8 packetType, const QByteArray& address);

    void beginRun();
    void endRun();
    bool isRunning() const { return m_running; }
    // Running, within the run's time limit and not interrupted; from the
    // worker's thread.
    bool keepGoing() const;
    void setRunDeadline(int ms) { m_deadline = QDeadlineTimer(ms); }

    // Closes the port when it is open or its last open failed, sets the baud
    // rate and opens it again. The open state afterwards: 1 open, -1 the open
    // failed, 0 the port worker did not confirm in time.
    int reopenPort(qint32 baud);
    // Sends the command up to tries times and waits each time for its reply;
    // every message that arrives meanwhile is dispatched into the private
    // record. True when the expected reply came; false when the tries ran
    // out or a write was refused. Sent and answered commands are counted on
    // the given record.
    bool exchange(const Command& command, int tries, int replyMs, DeviceConnection* counts);
    // Sleeps, cut short by stop().
    void pause(int ms);
    int appendToList(DeviceConnection* connection);

    c_Instrument m_instrument;
    DiscoveryTimings m_timings;

private:
    void connectPortSignals();
    bool waitForPort(const std::function<bool()>& done);
    bool awaitReply(const QByteArray& expectedReply, int replyMs);
    bool dispatchQueued(const QByteArray& expectedReply);
    void closePortForNextUser();

    SerialPortHandler* m_port;
    QString m_portName;
    QThread* m_thread;
    discoveredDevices* m_list;
    WakeEvent m_wake;
    QString m_openFailure;
    std::atomic<bool> m_running{false};
    QDeadlineTimer m_deadline{QDeadlineTimer::Forever};
};

#endif
