#ifndef TEV_AUTOACTIONHANDLER_H
#define TEV_AUTOACTIONHANDLER_H

#include "Communications/communicationshandler.h"
#include "Discovery/discovereddevices.h"
#include "Discovery/discoveryworker.h"
#include "Helper/serialportlist.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

class Discovery_RF;
class Discovery_USB;
class QThread;
class QTimer;
class TimerControlThread;
class c_Instrument;

// How long the console waits. The defaults are the devices' own; the
// environment may only shorten them, which the tests use to stay fast:
//   TEV_CONSOLE_TICK_MS          the countdown tick (1000): the download time
//                                limit and the radio search's quiet period
//                                are counted in ticks
//   TEV_CONSOLE_REPLY_MS         the wait for one reply of a modem, a hub or
//                                an instrument whose command sets no wait
//   TEV_CONSOLE_RETRIES          attempts of such a command
//   TEV_CONSOLE_RADIO_SEARCH_MS  the longest radio search (120000)
// Values that are not whole numbers, or are out of range, are ignored.
struct ConsoleTimings
{
    int tickMs = 1000;
    DiscoveryTimings discovery;
    CommsTiming comms;

    static ConsoleTimings fromEnvironment();
};

// The radio modem or hub a radio search runs through: the port of the first
// in the list's order (discoveredDevices::radioSearchDevice(), the device
// chooser's choice too); empty when there is none. Takes the list's lock.
QString chooseRadioSearchPort(discoveredDevices* list);

// The console mode's driver: lists the usable serial ports, looks for radio
// modems and hubs on them, looks for the instruments in radio range of one,
// and downloads the main data file of each radio instrument into a folder,
// one after another. Each action only starts work; every one of them ends by
// itself (the searches and replies are bounded) and then emits complete().
// Everything is printed to standard output with CR LF line ends.
class autoActionHandler : public QObject
{
    Q_OBJECT
public:
    explicit autoActionHandler(QObject* parent = nullptr,
                               const ConsoleTimings& timings = ConsoleTimings::fromEnvironment());
    ~autoActionHandler() override;

    // False when the action could not do its work: it found no usable port,
    // was given a port it cannot use or a destination folder it cannot make,
    // could open none of the ports it searched, found no KWD to collect
    // through, a download it started did not end whole (the instrument did
    // not connect, or its file request failed or was stopped), or it was
    // stopped. A search that found nothing has done its work.
    bool succeeded() const { return !m_notStarted && !m_stopped && m_failedDownloads == 0; }
    // The action has ended and emitted complete().
    bool hasFinished() const { return m_finished; }
    // Ends an action that has not finished, as a termination signal asks:
    // the download in hand stops (its partial file stays, for the next run
    // to resume) and so do the searches; says so.
    void stopUnfinished();

signals:
    void complete();

public slots:
    void getPortList();
    bool validatePort(QString portName);
    void printPortList();
    void autoDownload(QString portName, QString location, QString TimeLimit);
    void searchForKWD(QString portName);
    void searchForRF(QString portName);

    void sl_deviceConnectionStatusChanged(bool status);
    void sl_commsRequestHandled(int RequestType, int Request, bool OK, int RequestSignal, QString Message);
    void sl_commsThreadFinished();
    void sl_fileProgressChanged(double progress);
    void DiscoveryFinished_USB(Discovery_USB* object);
    void DiscoveryFinished_RF(Discovery_RF* object);
    void NewDiscoveryObject(int NumOfObjects);
    void timerExpired();

private:
    int findPort(const QString& portName) const;
    void startUsbDiscovery(const SerialPortDescription& port);
    void startRadioSearch(const QString& portName);
    void launchDiscovery(DiscoveryWorker* discovery);
    // Notes whether the discovery could open its port; true when it could.
    bool notePortOpened(const DiscoveryWorker* discovery);
    void endDiscovery(DiscoveryWorker* discovery);
    void printUnopenedPorts();
    void finishSearch(bool done);
    // What the searches found, as printed: device texts made printable.
    struct FoundDevice
    {
        QByteArray portName;
        QByteArray unitSerial;
        QByteArray typeText;
        QByteArray address;
    };
    QList<FoundDevice> foundDevices(int deviceClass, int connectionKind);
    void printKwds();
    void printRadioInstruments();
    void nextInstrument(bool starting);
    void startDownload(DeviceConnection* device);
    void startWorker(const QString& portName);
    void queueDownload();
    void finishDownloads();
    void finishUnstarted();
    void finish();
    void stopWorker();
    void endRunningWork();

    QList<SerialPortDescription> m_ports;
    discoveredDevices m_devices;
    // The discoveries under way; each writes into m_devices until it ends.
    QList<DiscoveryWorker*> m_runningDiscoveries;
    // Why each searched port that could not be opened could not.
    QMap<QString, QString> m_unopenedPorts;
    bool m_anyPortOpened = false;
    ConsoleTimings m_timings;
    std::unique_ptr<TimerControlThread> m_countdowns;
    QTimer* m_limitTimer;
    int m_searchNumber = 0;
    int m_timeLeft = 0;
    int m_timeLimit = -1;
    std::unique_ptr<c_Instrument> m_instrument;
    CommunicationsHandler* m_worker = nullptr;
    QThread* m_workerThread = nullptr;
    bool m_radioSearchAfter = false;
    bool m_downloadAfter = false;
    bool m_downloadRunning = false;
    int m_downloadIndex = 0;
    QString m_currentUnitSerial;
    int m_progressWidth = 0;
    // The instrument's download line waits for its end.
    bool m_downloadLineOpen = false;
    QString m_destination;

    // Per instrument: its download came back whole.
    bool m_downloadCompleted = false;
    int m_attemptedDownloads = 0;
    int m_failedDownloads = 0;
    // The action ended before its work began.
    bool m_notStarted = false;
    bool m_stopped = false;
    bool m_finished = false;
};

#endif
