#ifndef TEV_DISCOVERY_DISCOVERY_RF_H
#define TEV_DISCOVERY_DISCOVERY_RF_H

#include "Communications/deviceconnection.h"
#include "Discovery/discoveryworker.h"

#include <QList>

class TimerControlHandler;

// Lists the instruments and hubs in radio range of the modem (or hub) on a
// port. Every device found is appended to the device list as it is found.
// The run ends when the modem has listed nothing new for a quiet period, on
// the first command the modem does not answer, on stop(), and at the latest
// after the run's time limit, with what was found until then.
class Discovery_RF : public DiscoveryWorker
{
    Q_OBJECT
public:
    // searchNumber: 0 to 9998, sent with every listing request. The quiet
    // period is counted in the timer handler's ticks (one a second).
    Discovery_RF(SerialPortHandler* port, const QString& portName, QThread* thread, TimerControlHandler* timers,
                 int searchNumber, discoveredDevices* list);
    ~Discovery_RF() override;

    // The modem's own record: its message counts. Never listed.
    const DeviceConnection& modemRecord() const { return m_modem; }

public slots:
    void discover() override;

signals:
    void finished(Discovery_RF* object);

private:
    bool exchangeWithModem(const Command& command);
    void scan();
    bool waitWhileModemSearches();
    bool listAddressesInRange(QList<QByteArray>* addresses);
    bool handleAddress(const QByteArray& address);
    bool askUntilNotBlank(const Command& question, QString* text);
    void recordDevice(const QByteArray& address, const QString& ff02Text, const QByteArray& ff04Bytes,
                      const QString& ff04Text);

    void startQuietPeriod();
    bool quietPeriodOver();

    TimerControlHandler* m_timers;
    int m_searchNumber;
    int m_countdown = 0;
    QDeadlineTimer m_fallbackCountdown;
    DeviceConnection m_modem;
    QList<QByteArray> m_handledAddresses;
};

#endif
