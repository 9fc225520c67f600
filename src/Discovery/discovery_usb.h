#ifndef TEV_DISCOVERY_DISCOVERY_USB_H
#define TEV_DISCOVERY_DISCOVERY_USB_H

#include "Discovery/discoveryworker.h"
#include "Helper/serialportlist.h"

#include <memory>

// Finds out what answers on one USB serial port: an instrument at 57600
// baud, or else a radio modem or a hub at 115200 baud. The port's record is
// appended to the device list whatever was found; a port where nothing
// answered is listed as "Unknown device".
class Discovery_USB : public DiscoveryWorker
{
    Q_OBJECT
public:
    enum Mode_t {
        PROBE_ALL = 0,
        // Radio modems and hubs only: the console's searches.
        PROBE_MODEMS_AND_HUBS = 2
    };

    Discovery_USB(SerialPortHandler* port, const SerialPortDescription& info, QThread* thread,
                  discoveredDevices* list, int mode = PROBE_ALL);
    ~Discovery_USB() override;

public slots:
    void discover() override;

signals:
    void finished(Discovery_USB* object);

private:
    enum Outcome { FOUND, NOTHING_FOUND, NO_FIRST_ANSWER };

    Outcome classify();
    bool isModemOrHubBridge() const;
    Outcome probeInstrument();
    Outcome probeModemOrHub();
    bool exchangeOverUsb(const Command& command, int tries);
    void recordInstrument();
    void recordFound();
    void recordNothingFound();

    SerialPortDescription m_info;
    int m_mode;
    std::unique_ptr<DeviceConnection> m_connection; // handed to the list at the end
};

#endif
