/*
 * Probes one USB serial port and fills a DeviceConnection record that is handed to the shared
 * device list at the end of the run, whether or not anything answered. discover() wraps classify()
 * between beginRun() and endRun(). classify() chooses the instrument probe at INSTRUMENT_BAUD or
 * the modem/hub probe at MODEM_BAUD, from the port's USB vendor, the mode and whether the
 * instrument's first "AB" was answered. Replies are dispatched into the inherited m_instrument
 * record, which the probes read under lockData()/unlockData() both to address later commands and
 * to fill the connection record.
 */
#include "discovery_usb.h"

#include "Communications/commsmessage.h"
#include "Communications/deviceconnection.h"
#include "Communications/tevcommon.h"
#include "Discovery/serialporthandler.h"
#include "Helper/utility.h"

#include <QDebug>

namespace {

// USB bridges that only radio modems and hubs are built with.
constexpr quint16 MODEM_BRIDGE_VENDORS[] = {0x04B4, 0x2047};

// Where a command of the instrument probe goes: to the processor that is not
// known yet, to the communication processor or to the application processor.
enum ProbeAddress { ADDRESS_NONE, ADDRESS_COM, ADDRESS_APP };

// One command of the instrument probe: the builder that prepares it, its packet type, and which
// processor address (learned from earlier replies) it is sent to.
struct ProbeStep
{
    void (*builder)(QByteArray*, QByteArray*, QByteArray*);
    quint8 packetType;
    ProbeAddress address;
};

// The instrument probe after its first "AB": identity of both processors,
// then the names and the power status.
const ProbeStep INSTRUMENT_STEPS[] = {
    {mTevCommon_BuildAGCommand, PACKET_TYPE_COM, ADDRESS_COM},
    {mTevCommon_BuildABCommand, PACKET_TYPE_APP, ADDRESS_NONE},
    {mTevCommon_BuildAGCommand, PACKET_TYPE_APP, ADDRESS_APP},
    {mTevCommon_BuildAHCommand, PACKET_TYPE_APP, ADDRESS_APP},
    {mTevCommon_BuildALCommand, PACKET_TYPE_APP, ADDRESS_APP},
    {mTevCommon_BuildSFCommand, PACKET_TYPE_APP, ADDRESS_APP},
    {mTevCommon_BuildSDCommand, PACKET_TYPE_APP, ADDRESS_APP},
    {mTevCommon_BuildAWCommand, PACKET_TYPE_COM, ADDRESS_APP},
    {mTevCommon_BuildAYCommand, PACKET_TYPE_COM, ADDRESS_APP},
};

} // namespace

Discovery_USB::Discovery_USB(SerialPortHandler* port, const SerialPortDescription& info, QThread* thread,
                             discoveredDevices* list, int mode)
    : DiscoveryWorker(port, info.portName, thread, list)
    , m_info(info)
    , m_mode(mode)
    , m_connection(new DeviceConnection)
{
    // Lets the Discovery_USB* argument of finished() pass through queued connections across
    // threads.
    qRegisterMetaType<Discovery_USB*>("Discovery_USB*");
    m_connection->portName = info.portName;
    m_connection->usbVendorId = info.vendorId;
    m_connection->usbProductId = info.productId;
}

Discovery_USB::~Discovery_USB() = default;

void Discovery_USB::discover()
{
    beginRun();
    if (classify() == FOUND)
        recordFound();
    else
        recordNothingFound();
    endRun();
    // Ownership of the record passes to the list here; m_connection is empty afterwards.
    const int size = appendToList(m_connection.release());
    emit DiscoveryComplete(size);
    emit finished(this);
}

Discovery_USB::Outcome Discovery_USB::classify()
{
    // Instrument defaults are set before any probe; probeModemOrHub() or recordNothingFound()
    // overwrite them when the outcome differs.
    m_connection->baudRate = INSTRUMENT_BAUD;
    m_connection->deviceTypeText = QStringLiteral("TEV Instrument");
    m_connection->deviceClass = DEVICE_CLASS_INSTRUMENT;
    m_connection->connectionKind = CONNECTION_DIRECT_USB;
    // A port that failed to open, or whose port worker did not confirm in time, gets no probe at
    // all.
    if (reopenPort(INSTRUMENT_BAUD) == SerialPortHandler::PORT_NOT_OPEN)
        return NOTHING_FOUND;
    // A modem bridge vendor skips the instrument probe in every mode.
    if (isModemOrHubBridge()) {
        qDebug() << __FILE__ << __LINE__ << Q_FUNC_INFO << "hub";
        return probeModemOrHub();
    }
    if (m_mode == PROBE_MODEMS_AND_HUBS)
        return probeModemOrHub();
    const Outcome outcome = probeInstrument();
    // Only a missing first answer falls back to the modem probe; a probe that fails after "AB" was
    // answered ends as nothing found.
    if (outcome == NO_FIRST_ANSWER && m_mode == PROBE_ALL)
        return probeModemOrHub();
    return outcome == FOUND ? FOUND : NOTHING_FOUND;
}

bool Discovery_USB::isModemOrHubBridge() const
{
    for (const quint16 vendor : MODEM_BRIDGE_VENDORS) {
        if (m_info.vendorId == vendor)
            return true;
    }
    return false;
}

Discovery_USB::Outcome Discovery_USB::probeInstrument()
{
    // The first "AB" goes to the all-zero address with firstProbeTries (3 by default) rather than
    // stepTries (20).
    const Command first = command(mTevCommon_BuildABCommand, PACKET_TYPE_COM, QByteArray(4, '\0'));
    if (!exchangeOverUsb(first, m_timings.firstProbeTries))
        return NO_FIRST_ANSWER;
    for (const ProbeStep& step : INSTRUMENT_STEPS) {
        // A stop or an expired deadline here yields NOTHING_FOUND, not NO_FIRST_ANSWER, so
        // classify() does not fall back.
        if (!keepGoing())
            return NOTHING_FOUND;
        // The address is read again at each step because replies dispatched during earlier steps
        // may have filled comAddress or appAddress in.
        m_instrument.lockData();
        const QByteArray address = step.address == ADDRESS_COM   ? m_instrument.information.comAddress
                                   : step.address == ADDRESS_APP ? m_instrument.information.appAddress
                                                                 : QByteArray(4, '\0');
        m_instrument.unlockData();
        if (!exchangeOverUsb(command(step.builder, step.packetType, address), m_timings.stepTries))
            return NOTHING_FOUND;
    }
    recordInstrument();
    return FOUND;
}

Discovery_USB::Outcome Discovery_USB::probeModemOrHub()
{
    if (!keepGoing())
        return NOTHING_FOUND;
    // The modem type fields are set even when the open fails; recordNothingFound() then overwrites
    // them.
    const int state = reopenPort(MODEM_BAUD);
    m_connection->baudRate = MODEM_BAUD;
    m_connection->deviceTypeText = QStringLiteral("RF Modem");
    m_connection->deviceClass = DEVICE_CLASS_RADIO_MODEM;
    if (state == SerialPortHandler::PORT_NOT_OPEN)
        return NOTHING_FOUND;
    const QByteArray broadcast(4, '\0');
    // Both commands must be answered, in this order, before the model code is checked.
    for (const Builder builder : {mTevCommon_BuildF180Command, mTevCommon_BuildF183Command}) {
        if (!exchangeOverUsb(command(builder, PACKET_TYPE_MODEM, broadcast), m_timings.stepTries))
            return NOTHING_FOUND;
    }

    m_instrument.lockData();
    const QString modelCode = m_instrument.information.appModelCode;
    m_instrument.unlockData();
    // The model code from the replies decides the kind; any code that is neither a radio modem nor
    // a hub counts as nothing found.
    switch (deviceTypeFromModelCode(modelCode)) {
    case DEVICE_TYPE_RADIO_MODEM:
        m_connection->modelCode = modelCode;
        return FOUND;
    case DEVICE_TYPE_HUB:
        m_connection->modelCode = modelCode;
        m_connection->deviceTypeText = QStringLiteral("KWD Hub");
        m_connection->deviceClass = DEVICE_CLASS_HUB;
        return FOUND;
    default:
        return NOTHING_FOUND;
    }
}

bool Discovery_USB::exchangeOverUsb(const Command& command, int tries)
{
    // Sent and answered messages are counted on this port's own record.
    return exchange(command, tries, m_timings.usbReplyMs, m_connection.get());
}

void Discovery_USB::recordInstrument()
{
    m_instrument.lockData();
    const DeviceInformation& info = m_instrument.information;
    m_connection->modelCode = info.appModelCode;
    m_connection->unitSerial = info.unitSerial;
    m_connection->instrumentName = info.instrumentName;
    m_connection->instrumentComment = info.instrumentComment;
    m_instrument.unlockData();
}

void Discovery_USB::recordFound()
{
    m_instrument.lockData();
    const DeviceInformation& info = m_instrument.information;
    // The address comes from the communication processor's address for instruments, modems and
    // hubs alike.
    m_connection->address = info.comAddress;
    m_connection->addressText = GetHexStringFromByteArray(info.comAddress);
    m_connection->appFirmware = info.appFirmware;
    m_connection->comFirmware = info.comFirmware;
    m_instrument.unlockData();
    m_connection->found = true;
}

void Discovery_USB::recordNothingFound()
{
    // Only found, class, connection kind and type text are reset; baud rate and any model code set
    // earlier stay in the record.
    m_connection->found = false;
    m_connection->deviceClass = DEVICE_CLASS_NONE;
    m_connection->connectionKind = CONNECTION_NONE;
    m_connection->deviceTypeText = QStringLiteral("Unknown device");
}
