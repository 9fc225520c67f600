/*
 * Simulates a radio modem, and a hub built on it, answering frames from the program. respond sends
 * the modem's own codes to answerRequest, which handles identification, search, listing and
 * description. answerRequest falls through to answerSignalTest for the link and signal-test codes.
 * Any other frame addressed to a device in range is relayed to that device's radio peer. Search
 * state resets on each FF 80 and link state on each FF 87, so tests script answers per search and
 * per link; SimHub puts its own message set before the modem's answers and its SDI-12 module after
 * them.
 */
#include "simmodem.h"

namespace tevsim {

namespace {

using simfield::code;
using simfield::fixedText;

// An unknown address gets kInstrumentNameWidth + 4 = 32 blanks, the length of an instrument's
// model-and-name answer.
constexpr int kInstrumentNameWidth = 28;
constexpr int kHubNameWidth = 20;
constexpr int kSerialWidth = 8;

// The model codes of hubs; a hub reports its name and serial number in a
// layout of its own.
bool isHub(const SimRadioDevice& device)
{
    // Compared byte for byte with the device's model code.
    static const QList<QByteArray> hubModels = {"D005", "D006", "D008", "D009"};
    return hubModels.contains(device.modelCode);
}

} // namespace

// blankAnswers stays 0 and radioPeer null, so FF 84/85 answer at once and relayed frames go
// unanswered.
SimRadioDevice radioDevice(const QByteArray& address, const QByteArray& model, const QByteArray& name,
                           const QByteArray& serial, quint8 hubId)
{
    SimRadioDevice device;
    device.address = address;
    device.modelCode = model;
    device.name = name;
    device.unitSerial = serial;
    device.hubId = hubId;
    return device;
}

SimRadioModem::SimRadioModem(const SimModemIdentity& identity)
    : SimDevice(kModemBaud)
    , m_identity(identity)
{
}

SimModemIdentity SimRadioModem::identity() const
{
    QMutexLocker locker(&deviceLock());
    return m_identity;
}

void SimRadioModem::setIdentity(const SimModemIdentity& identity)
{
    QMutexLocker locker(&deviceLock());
    m_identity = identity;
}

void SimRadioModem::setRadioDevices(const QList<SimRadioDevice>& devices)
{
    QMutexLocker locker(&deviceLock());
    m_devices = devices;
    // The blank counters are indexed by device position, so a new device list starts them over;
    // describe regrows the list to two entries a device.
    m_blanksGiven = QList<int>();
}

void SimRadioModem::setSearchingAnswers(int count)
{
    QMutexLocker locker(&deviceLock());
    // Copied into m_searchingLeft only at the next FF 80.
    m_searchingAnswers = count;
}

void SimRadioModem::setListings(const QList<QList<QByteArray>>& listings)
{
    QMutexLocker locker(&deviceLock());
    // m_listingsGiven is not rewound here, so listings set during a search are taken from the
    // position already reached.
    m_listings = listings;
}

void SimRadioModem::setEndlessListing(bool endless)
{
    QMutexLocker locker(&deviceLock());
    m_endlessListing = endless;
}

int SimRadioModem::lastSearchNumber() const
{
    QMutexLocker locker(&deviceLock());
    return m_lastSearchNumber;
}

void SimRadioModem::setLinkDownPolls(int count)
{
    QMutexLocker locker(&deviceLock());
    // Compared with m_linkPollsAnswered on each FF 86, so a new count also applies to a link
    // already built.
    m_linkDownPolls = count;
}

void SimRadioModem::setSignalReadings(const QList<SimSignalReading>& readings, bool endless)
{
    QMutexLocker locker(&deviceLock());
    m_readings = readings;
    m_endlessReadings = endless;
    m_readingsGiven = 0;
}

QList<SimFrame> SimRadioModem::respond(const SimFrame& request)
{
    // The modem answers its own commands, the radio link and the signal test
    // included; everything else travels over the radio to the device it is
    // addressed to (FF 88, the instrument's own signal report, among them).
    if (!isModemCode(request.code) && inRange(request.destination))
        return relayToPeer(request);
    QByteArray replyCode;
    QByteArray payload;
    // An unknown code or a refused signal-test request yields no reply frame at all.
    if (!answerRequest(request, replyCode, payload))
        return {};
    return {SimFrame::answering(request, m_identity.address, replyCode, payload)};
}

bool SimRadioModem::answerRequest(const SimFrame& request, QByteArray& replyCode, QByteArray& payload)
{
    const QByteArray& asked = request.code;
    // Used as the search number for FF 83 and as the hex address text for FF 84/85.
    const QByteArray text = simfield::withoutWordPadding(request.payload);
    if (asked == code(0xF1, 0x80)) {
        replyCode = code(0xF1, 0x01);
        payload = m_identity.serial;
    } else if (asked == code(0xF1, 0x83)) {
        replyCode = code(0xF1, 0x04);
        payload = fixedText(m_identity.firmware, 8) + fixedText(m_identity.firmwareDate, 8)
                  + fixedText(m_identity.modelCode, 4);
    } else if (asked == code(0xFF, 0x80)) {
        // FF 80 starts a search: it reloads the countdown, rewinds the scripted listings and
        // forgets what was listed.
        m_searchingLeft = m_searchingAnswers;
        m_listingsGiven = 0;
        m_listedThisSearch.clear();
        replyCode = simfield::kAck;
    } else if (asked == code(0xFF, 0x82)) {
        // With a count of 2, FF 82 answers TRUE, TRUE, then FALSE; a count of -1 never reaches 0,
        // so it stays TRUE.
        const bool searching = m_searchingLeft != 0;
        if (m_searchingLeft > 0)
            --m_searchingLeft;
        replyCode = code(0xFF, 0x06);
        payload = searching ? "TRUE" : "FALSE";
    } else if (asked == code(0xFF, 0x83)) {
        // QByteArray::toInt gives 0 for text that is not a number.
        m_lastSearchNumber = text.toInt();
        replyCode = code(0xFF, 0x01);
        payload = listing();
    } else if (asked == code(0xFF, 0x84) || asked == code(0xFF, 0x85)) {
        // The second code byte picks the question: 84 for model and name (reply FF 02), 85 for
        // serial (reply FF 04).
        const bool serialPart = asked.at(1) == char(0x85);
        replyCode = code(0xFF, serialPart ? 0x04 : 0x02);
        payload = describe(text, serialPart);
    } else {
        return answerSignalTest(request, replyCode, payload);
    }
    return true;
}

bool SimRadioModem::answerSignalTest(const SimFrame& request, QByteArray& replyCode, QByteArray& payload)
{
    const QByteArray& asked = request.code;
    if (asked == code(0xFF, 0x87)) {
        // The connection handshake builds the link without naming a device
        // (any device in range may answer then); the signal test names one.
        m_linkedAddress = inRange(request.destination) ? request.destination : QByteArray();
        // Each new link starts its down polls and its readings from the beginning.
        m_linkPollsAnswered = 0;
        m_readingsGiven = 0;
        replyCode = simfield::kAck;
        return true;
    }
    if (asked == code(0xFF, 0x86)) {
        // A link built without naming a device counts for any device in range.
        const bool linked = inRange(request.destination)
                            && (m_linkedAddress.isEmpty() || request.destination == m_linkedAddress);
        // With m_linkDownPolls 2, the linked device's polls answer FALSE, FALSE, then TRUE. Polls
        // about other devices are not counted, and -1 never lets the link come up.
        const bool up = linked && m_linkDownPolls >= 0 && m_linkPollsAnswered >= m_linkDownPolls;
        if (linked)
            ++m_linkPollsAnswered;
        replyCode = code(0xFF, 0x05);
        payload = up ? "TRUE" : "FALSE";
        return true;
    }
    // FF 8B needs the exact linked address, so after an FF 87 that named no device it goes
    // unanswered; any code other than FF 8B also ends here with false.
    if (asked != code(0xFF, 0x8B) || !inRange(request.destination) || request.destination != m_linkedAddress
        || m_readings.isEmpty())
        return false;
    if (!m_endlessReadings && m_readingsGiven >= m_readings.size())
        return false;
    // The modulo wraps endless readings: with three readings, the fourth request gets the first
    // one again.
    const SimSignalReading reading = m_readings.at(m_readingsGiven % m_readings.size());
    ++m_readingsGiven;
    replyCode = code(0xFF, 0x08);
    // A zero byte, then the remote and local magnitudes as raw bytes.
    payload = QByteArray(1, '\0') + char(reading.remote) + char(reading.local);
    return true;
}

bool SimRadioModem::inRange(const QByteArray& address) const
{
    return deviceWithAddress(address) >= 0;
}

QByteArray SimRadioModem::listing()
{
    const QList<QByteArray> addresses = nextAddresses();
    // The count is four decimal digits, then each address is cut or NUL-padded to 4 bytes; two
    // addresses give "0002" plus 8 bytes.
    QByteArray payload = QByteArray::number(addresses.size()).rightJustified(4, '0');
    for (const QByteArray& address : addresses)
        payload += address.leftJustified(4, '\0', true);
    return payload;
}

QList<QByteArray> SimRadioModem::nextAddresses()
{
    // Scripted listings take precedence; once used up, the last is repeated if endless, else the
    // listing is empty.
    if (!m_listings.isEmpty()) {
        if (m_listingsGiven < m_listings.size())
            return m_listings.at(m_listingsGiven++);
        return m_endlessListing ? m_listings.last() : QList<QByteArray>();
    }
    QList<QByteArray> addresses;
    // With 12 devices, the first FF 83 lists 10, the second the remaining 2, the third none; when
    // endless, each lists the first 10.
    for (const SimRadioDevice& device : qAsConst(m_devices)) {
        if (addresses.size() == kMostAddressesListed)
            break;
        if (m_endlessListing || !m_listedThisSearch.contains(device.address))
            addresses.append(device.address);
    }
    // FF 80 clears this record of the current search.
    m_listedThisSearch += addresses;
    return addresses;
}

int SimRadioModem::deviceWithAddress(const QByteArray& address) const
{
    // The first device wins if two share an address.
    for (int i = 0; i < m_devices.size(); ++i) {
        if (m_devices.at(i).address == address)
            return i;
    }
    return -1;
}

bool SimRadioModem::isModemCode(const QByteArray& requestCode)
{
    // Codes the modem answers itself; any other code sent to a device in range is relayed, and is
    // otherwise left unanswered.
    static const QList<QByteArray> modemCodes = {
        code(0xF1, 0x80), code(0xF1, 0x83), code(0xFF, 0x80), code(0xFF, 0x82), code(0xFF, 0x83),
        code(0xFF, 0x84), code(0xFF, 0x85), code(0xFF, 0x86), code(0xFF, 0x87), code(0xFF, 0x8B)};
    return modemCodes.contains(requestCode);
}

QList<SimFrame> SimRadioModem::relayToPeer(const SimFrame& request)
{
    // Called only after inRange has confirmed the destination, so the index is never -1.
    SimDevice* peer = m_devices.at(deviceWithAddress(request.destination)).radioPeer;
    return peer ? peer->answerRelayed(request) : QList<SimFrame>();
}

int SimRadioModem::deviceWithAddressText(const QByteArray& addressText) const
{
    for (int i = 0; i < m_devices.size(); ++i) {
        // The address is compared as hex text in either case: bytes 01 2A 00 FF match "012a00ff"
        // and "012A00FF".
        if (m_devices.at(i).address.toHex().toUpper() == addressText.toUpper())
            return i;
    }
    return -1;
}

QByteArray SimRadioModem::describe(const QByteArray& addressText, bool serialPart)
{
    const int index = deviceWithAddressText(addressText);
    const QByteArray blanks(kInstrumentNameWidth + 4, ' ');
    if (index < 0)
        return blanks;
    const SimRadioDevice* device = &m_devices.at(index);
    // The counters grow lazily to two a device: FF 84 at 2i, FF 85 at 2i + 1.
    while (m_blanksGiven.size() < 2 * m_devices.size())
        m_blanksGiven.append(0);
    // With blankAnswers 1, the first FF 84 is blank and the second gives the name, while the first
    // FF 85 is still blank.
    int& given = m_blanksGiven[2 * index + (serialPart ? 1 : 0)];
    if (given < device->blankAnswers) {
        ++given;
        return blanks;
    }
    // Hubs answer in their own layout: "HUB", the hub id byte and 4 NUL-padded serial bytes, or
    // the model with a 20-wide name.
    if (isHub(*device)) {
        if (serialPart)
            return "HUB" + QByteArray(1, char(device->hubId)) + device->unitSerial.leftJustified(4, '\0', true);
        return fixedText(device->modelCode, 4) + fixedText(device->name, kHubNameWidth);
    }
    if (serialPart)
        return fixedText(device->unitSerial, kSerialWidth);
    return fixedText(device->modelCode, 4) + fixedText(device->name, kInstrumentNameWidth);
}

// The default hub uses D005, one of the hub models isHub recognises.
SimModemIdentity SimHub::hubIdentity()
{
    SimModemIdentity identity;
    identity.address = QByteArray("\x0B\x0A\x0B\x0E", 4);
    identity.serial = "HUB00321";
    // The oldest firmware the program opens a hub's window for; older
    // ones (R1-2-1, say) are set where a test or a user wants the refusal.
    identity.firmware = "R1-2-5";
    identity.firmwareDate = "03032023";
    identity.modelCode = "D005";
    return identity;
}

SimHub::SimHub(const SimModemIdentity& identity, const SimHubRecord& record)
    : SimRadioModem(identity)
    , m_messages(record)
{
}

void SimHub::withRecord(const std::function<void(SimHubRecord&)>& change)
{
    // The change runs under the same device lock the modem's setters take.
    QMutexLocker locker(&deviceLock());
    change(m_messages.record());
}

int SimHub::pushRequestsSeen() const
{
    QMutexLocker locker(&deviceLock());
    return m_messages.pushRequestsSeen();
}

QList<QByteArray> SimHub::pushAcksReceived() const
{
    QMutexLocker locker(&deviceLock());
    return m_messages.pushAcksReceived();
}

QList<SimFrame> SimHub::respond(const SimFrame& request)
{
    // heldAddress expects its caller to hold the device lock.
    const QByteArray address = heldAddress();
    // Hub messages come first, then modem codes and relayed frames; the SDI-12 module answers only
    // what neither took.
    if (SimHubMessages::isHubCode(request.code))
        return m_messages.respond(request, address);
    const QList<SimFrame> modemAnswer = SimRadioModem::respond(request);
    if (!modemAnswer.isEmpty())
        return modemAnswer;
    QByteArray replyCode;
    QByteArray payload;
    if (m_messages.sdi12Answer(request, replyCode, payload))
        return {SimFrame::answering(request, address, replyCode, payload)};
    return {};
}

} // namespace tevsim
