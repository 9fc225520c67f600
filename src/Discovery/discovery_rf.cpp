/*
 * Runs a radio search on one serial port. The modem is reopened, and an FF80 command is sent to
 * the broadcast address. FF82 is then polled until the modem's ff06Flag reads false. After that
 * the loop repeatedly lists the addresses in range (FF83) and asks each address not yet handled
 * for its identity (FF84) and serial (FF85). A valid answer becomes a DeviceConnection in the
 * shared list. The answers land in fields of m_instrument under its data lock, and each step
 * clears those fields before asking. The search ends when a quiet period passes with no addresses
 * listed, when keepGoing refuses, or when an exchange fails.
 */
#include "discovery_rf.h"

#include "Communications/commsmessage.h"
#include "Communications/deviceconnection.h"
#include "Communications/tevcommon.h"
#include "Discovery/serialporthandler.h"
#include "Helper/timercontrolhandler.h"
#include "Helper/utility.h"

#include <QDebug>

namespace {

const QByteArray BROADCAST(4, '\0');

// Layout of the modem's answers about one address: the model code and the
// name in FF 02, the serial number (and for a hub its id) in FF 04.
constexpr int MODEL_CODE_LENGTH = 4;
constexpr int HUB_NAME_LENGTH = 20;
constexpr int INSTRUMENT_NAME_LENGTH = 28;
constexpr int HUB_ID_OFFSET = 3;
constexpr int HUB_SERIAL_OFFSET = 4;
constexpr int SERIAL_LENGTH = 8;
constexpr int HUB_SERIAL_BYTES = 4;

} // namespace

Discovery_RF::Discovery_RF(SerialPortHandler* port, const QString& portName, QThread* thread,
                           TimerControlHandler* timers, int searchNumber, discoveredDevices* list)
    : DiscoveryWorker(port, portName, thread, list)
    , m_timers(timers)
    , m_searchNumber(searchNumber)
{
    // Registers the type so a Discovery_RF* can be carried by queued signals such as
    // finished(this).
    qRegisterMetaType<Discovery_RF*>("Discovery_RF*");
}

// discover() unregisters its countdown before it ends; the timer handler may
// be gone by the time the discovery is deleted.
Discovery_RF::~Discovery_RF() = default;

void Discovery_RF::discover()
{
    // The order matters. The run and its deadline start first, and the countdown is registered
    // before the quiet period sets it. The countdown is unregistered before endRun and finished,
    // because the timer handler may be gone by the time the discovery is deleted.
    beginRun();
    setRunDeadline(m_timings.rfRunLimitMs);
    if (m_timers)
        m_timers->registerTimer(&m_countdown);
    startQuietPeriod();
    const int state = reopenPort(MODEM_BAUD);
    m_modem.portName = portName();
    m_modem.baudRate = MODEM_BAUD;
    m_modem.deviceTypeText = QStringLiteral("TEV Instrument");
    // The modem record is filled in whether or not the port opened; only the scan depends on the
    // port state.
    if (state == SerialPortHandler::PORT_OPEN)
        scan();
    if (isRunning() && !keepGoing())
        qDebug() << __FILE__ << __LINE__ << Q_FUNC_INFO << "radio search stopped at its time limit";
    if (m_timers)
        m_timers->unregisterTimer(&m_countdown);
    endRun();
    emit finished(this);
}

bool Discovery_RF::exchangeWithModem(const Command& command)
{
    // Each exchange is tried up to stepTries times, and each try waits rfReplyMs for the reply.
    return exchange(command, m_timings.stepTries, m_timings.rfReplyMs, &m_modem);
}

void Discovery_RF::scan()
{
    if (!exchangeWithModem(command(mTevCommon_BuildFF80Command, PACKET_TYPE_MODEM, BROADCAST)))
        return;
    if (!waitWhileModemSearches())
        return;
    // Cleared for each scan, so an address is skipped only when it repeats within the same run.
    m_handledAddresses.clear();
    while (keepGoing()) {
        QList<QByteArray> addresses;
        if (!listAddressesInRange(&addresses))
            return;
        // An empty listing keeps the loop polling until the quiet period runs out.
        if (addresses.isEmpty()) {
            if (quietPeriodOver())
                return;
            continue;
        }
        // Any non-empty listing restarts the quiet period, even one whose addresses were all
        // handled before.
        startQuietPeriod();
        for (const QByteArray& address : qAsConst(addresses)) {
            // A failed exchange for one address ends the whole scan.
            if (!keepGoing() || !handleAddress(address))
                return;
        }
    }
}

bool Discovery_RF::waitWhileModemSearches()
{
    for (;;) {
        // Each poll pauses first, so the modem gets rfPollPauseMs after the FF80 command before
        // the first FF82.
        pause(m_timings.rfPollPauseMs);
        if (!keepGoing())
            return false;
        m_instrument.lockData();
        // Cleared before each FF82, so the value read back reflects only this answer.
        m_instrument.ff06Flag = false;
        m_instrument.unlockData();
        if (!exchangeWithModem(command(mTevCommon_BuildFF82Command, PACKET_TYPE_MODEM, BROADCAST)))
            return false;
        m_instrument.lockData();
        const bool searching = m_instrument.ff06Flag;
        m_instrument.unlockData();
        if (!searching)
            return true;
        // While the modem reports searching, the quiet period keeps restarting, so the listing
        // phase begins with a full quiet period.
        startQuietPeriod();
    }
}

bool Discovery_RF::listAddressesInRange(QList<QByteArray>* addresses)
{
    // An answer too short to parse must not leave the last listing in place.
    m_instrument.lockData();
    m_instrument.radioRangeAddresses.clear();
    m_instrument.radioRangeCount = 0;
    m_instrument.unlockData();
    Command listing;
    // The FF83 command carries m_searchNumber, which the constructor takes from its caller.
    mTevCommon_BuildFF83Command(&listing.code, &listing.payload, &listing.expectedReply, m_searchNumber);
    listing.packetType = PACKET_TYPE_MODEM;
    if (!exchangeWithModem(listing))
        return false;
    m_instrument.lockData();
    *addresses = m_instrument.radioRangeAddresses;
    m_instrument.unlockData();
    return true;
}

bool Discovery_RF::handleAddress(const QByteArray& address)
{
    // An address already handled counts as success and is not asked about again.
    if (m_handledAddresses.contains(address))
        return true;
    m_handledAddresses.append(address);
    const QString addressText = GetHexStringFromByteArray(address);

    Command identity;
    mTevCommon_BuildFF84Command(&identity.code, &identity.payload, &identity.expectedReply, addressText);
    QString ff02Text;
    // The FF 02 text is returned through the pointer. The FF 04 bytes and text are read from
    // m_instrument after the second question.
    if (!askUntilNotBlank(identity, &ff02Text))
        return false;

    Command serial;
    mTevCommon_BuildFF85Command(&serial.code, &serial.payload, &serial.expectedReply, addressText);
    if (!askUntilNotBlank(serial, nullptr))
        return false;

    m_instrument.lockData();
    const QByteArray ff04Bytes = m_instrument.ff04Bytes;
    const QString ff04Text = m_instrument.ff04Text;
    m_instrument.unlockData();
    recordDevice(address, ff02Text, ff04Bytes, ff04Text);
    return true;
}

// Asks about one address; a modem that has not heard from the device yet
// answers blanks, so it is asked a few more times. With a text pointer the
// FF 02 answer is wanted, without it the FF 04 answer.
bool Discovery_RF::askUntilNotBlank(const Command& question, QString* text)
{
    Command prepared = question;
    prepared.packetType = PACKET_TYPE_MODEM;
    // With rfBlankRetries at 2, an address is asked up to three times. If every answer is blank,
    // the method still returns true, and recordDevice then rejects the blank model code.
    for (int ask = 0; ask <= m_timings.rfBlankRetries; ++ask) {
        pause(m_timings.rfAddressPauseMs);
        m_instrument.lockData();
        m_instrument.ff02Text.clear();
        m_instrument.ff04Text.clear();
        m_instrument.ff04Bytes.clear();
        m_instrument.unlockData();
        if (!exchangeWithModem(prepared))
            return false;
        m_instrument.lockData();
        const QString answer = text ? m_instrument.ff02Text : m_instrument.ff04Text;
        m_instrument.unlockData();
        // Written on each try, so the text holds the last answer even when every answer was blank.
        if (text)
            *text = answer;
        if (!answer.trimmed().isEmpty())
            break;
    }
    return true;
}

void Discovery_RF::recordDevice(const QByteArray& address, const QString& ff02Text, const QByteArray& ff04Bytes,
                                const QString& ff04Text)
{
    // The first four characters are the model code. A blank code, or one deviceTypeFromModelCode
    // maps to DEVICE_TYPE_UNKNOWN, records nothing.
    const QString modelCode = ff02Text.left(MODEL_CODE_LENGTH);
    const int deviceType = deviceTypeFromModelCode(modelCode);
    if (modelCode.trimmed().isEmpty() || deviceType == DEVICE_TYPE_UNKNOWN)
        return;
    auto* device = new DeviceConnection;
    device->modelCode = modelCode;
    device->portName = portName();
    device->connectionKind = CONNECTION_RADIO_MODEM;
    device->baudRate = MODEM_BAUD;
    device->deviceClass = DEVICE_CLASS_INSTRUMENT;
    if (deviceType == DEVICE_TYPE_HUB) {
        device->deviceTypeText = QStringLiteral("Hub");
        // For a hub, the name is characters 4 to 23, trimmed, followed by the id byte at offset 3
        // of the FF 04 bytes in hex. The serial is bytes 4 to 7 in hex.
        device->instrumentName = ff02Text.mid(MODEL_CODE_LENGTH, HUB_NAME_LENGTH).trimmed()
                                 + QStringLiteral(", hub Id: ")
                                 + GetHexStringFromByteArray(ff04Bytes.mid(HUB_ID_OFFSET, 1));
        device->unitSerial = GetHexStringFromByteArray(ff04Bytes.mid(HUB_SERIAL_OFFSET, HUB_SERIAL_BYTES));
    } else {
        device->deviceTypeText = QStringLiteral("TEV Instrument");
        // For an instrument, the name is characters 4 to 31, left untrimmed, and the serial is the
        // first eight characters of the FF 04 text.
        device->instrumentName = ff02Text.mid(MODEL_CODE_LENGTH, INSTRUMENT_NAME_LENGTH);
        device->unitSerial = ff04Text.left(SERIAL_LENGTH);
    }
    device->address = address;
    device->addressText = GetHexStringFromByteArray(address);
    device->found = true;
    // appendToList is given the new record, and the list size it returns is what DiscoveryComplete
    // reports.
    const int size = appendToList(device);
    emit DiscoveryComplete(size);
}

void Discovery_RF::startQuietPeriod()
{
    // The fallback deadline takes milliseconds, so the quiet period in seconds is multiplied by
    // 1000.
    if (m_timers)
        m_timers->setTimer(&m_countdown, m_timings.rfQuietSeconds);
    else
        m_fallbackCountdown = QDeadlineTimer(qint64(m_timings.rfQuietSeconds) * 1000);
}

bool Discovery_RF::quietPeriodOver()
{
    return m_timers ? m_timers->isTimerExpired(&m_countdown) : m_fallbackCountdown.hasExpired();
}
