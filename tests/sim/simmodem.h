#ifndef TEV_TESTS_SIM_SIMMODEM_H
#define TEV_TESTS_SIM_SIMMODEM_H

#include "simdevice.h"
#include "simhub.h"

#include <functional>

namespace tevsim {

// A device in radio range of a modem, as the modem reports it.
struct SimRadioDevice
{
    QByteArray address;    // 4 bytes
    QByteArray modelCode;  // 4 characters: "0005" a psychrometer, "D005" a hub ...
    QByteArray name;
    QByteArray unitSerial; // an instrument's 8 characters; a hub's 4 bytes
    quint8 hubId = 0;
    // FF 84 and FF 85 about this device are first answered with blanks this
    // many times each, as by a modem that has not heard from it yet.
    int blankAnswers = 0;
    // The device itself, answering the frames the program addresses to it
    // over the radio (its handshake, status and SD-card commands); not owned.
    // Without it the radio link comes up but nothing answers through it.
    SimDevice* radioPeer = nullptr;
};

// A device in range with the four facts a listing tells about it.
SimRadioDevice radioDevice(const QByteArray& address, const QByteArray& model, const QByteArray& name,
                           const QByteArray& serial, quint8 hubId = 0);

// One signal-strength report of an instrument in radio range: how strongly
// the instrument hears the modem (remote) and the modem hears the instrument
// (local), as RSSI magnitudes. The bytes go out as they are, so values
// outside 6..99 (or above 127, which the program reads as negative) can be
// scripted too.
struct SimSignalReading
{
    quint8 remote = 60;
    quint8 local = 55;
};

// What a modem or a hub tells about itself over USB (F1 80, F1 83).
struct SimModemIdentity
{
    QByteArray address = QByteArray("\x0D\x0E\x0A\x0D", 4);
    QByteArray serial = "KWD00017";
    QByteArray firmware = "R2-2-6"; // as F1 04 sends it, 8 characters at most
    QByteArray firmwareDate = "12052022";
    QByteArray modelCode = "D001";
};

// A radio modem on a USB line at 115200 baud. Over USB it answers its
// identification; towards the radio network it runs a search (FF 80), says
// whether the search still runs (FF 82), lists the addresses in range (FF 83)
// and tells the model, name and serial of one address (FF 84, FF 85). It
// builds a radio link (FF 87), reports its state (FF 86) and passes every
// other frame addressed to a device in range to that device's radio peer.
// By
// default each search lists every device in range once, at most ten a
// listing; scripted listings, an endless listing and an endless search
// stand in for modems that misbehave.
//
// For the radio signal test a device in range answers through the modem:
// FF 87 (build the link) with "aa", FF 86 (link state) with FF 05 "FALSE"
// or "TRUE", and FF 8B (signal test) with FF 08 carrying a reading. An FF 87
// to no device in range (as the connection handshake sends it) lets any
// device in range report its link. FF 86 about another device than the
// linked one says "FALSE"; FF 8B to any other goes unanswered.
class SimRadioModem : public SimDevice
{
    Q_OBJECT
public:
    static constexpr qint32 kModemBaud = 115200;
    static constexpr int kMostAddressesListed = 10;

    explicit SimRadioModem(const SimModemIdentity& identity = SimModemIdentity());

    SimModemIdentity identity() const;
    void setIdentity(const SimModemIdentity& identity);

    void setRadioDevices(const QList<SimRadioDevice>& devices);
    // FF 82 answers "TRUE" this many times after each FF 80, then "FALSE";
    // -1: "TRUE" for ever.
    void setSearchingAnswers(int count);
    // The answers to the FF 83 requests after each FF 80, in order, in place
    // of listing each device once. Addresses need not belong to a device.
    void setListings(const QList<QList<QByteArray>>& listings);
    // Once the listings are used up, the last one is repeated for ever (the
    // whole range when no listings are set).
    void setEndlessListing(bool endless);
    // The search number of the last FF 83, -1 before any.
    int lastSearchNumber() const;

    // FF 86 answers "FALSE" this many times after each FF 87, then "TRUE";
    // -1: "FALSE" for ever.
    void setLinkDownPolls(int count);
    // The readings FF 8B is answered with, in order. Endless (the default)
    // starts over when they are used up; otherwise FF 8B then goes
    // unanswered. An empty list answers nothing.
    void setSignalReadings(const QList<SimSignalReading>& readings, bool endless = false);

protected:
    QList<SimFrame> respond(const SimFrame& request) override;
    // The reply code and payload to one request; false for a request the
    // modem does not know.
    virtual bool answerRequest(const SimFrame& request, QByteArray& replyCode, QByteArray& payload);
    // The modem's address; the caller holds the device's lock.
    QByteArray heldAddress() const { return m_identity.address; }

private:
    QByteArray listing();
    QList<QByteArray> nextAddresses();
    QByteArray describe(const QByteArray& addressText, bool serialPart);
    int deviceWithAddress(const QByteArray& address) const;
    static bool isModemCode(const QByteArray& requestCode);
    QList<SimFrame> relayToPeer(const SimFrame& request);
    int deviceWithAddressText(const QByteArray& addressText) const;
    bool inRange(const QByteArray& address) const;
    bool answerSignalTest(const SimFrame& request, QByteArray& replyCode, QByteArray& payload);

    SimModemIdentity m_identity;
    QList<SimRadioDevice> m_devices;
    QList<QList<QByteArray>> m_listings;
    bool m_endlessListing = false;
    int m_searchingAnswers = 1;

    // State of the search under way.
    int m_searchingLeft = 0;
    int m_listingsGiven = 0;
    QList<QByteArray> m_listedThisSearch;
    QList<int> m_blanksGiven; // per device and question: FF 84 at 2i, FF 85 at 2i + 1
    int m_lastSearchNumber = -1;

    // The radio signal test.
    QList<SimSignalReading> m_readings{SimSignalReading()};
    bool m_endlessReadings = true;
    int m_linkDownPolls = 0;
    QByteArray m_linkedAddress;
    int m_linkPollsAnswered = 0;
    int m_readingsGiven = 0;
};

// A communication hub on a USB line at 115200 baud: it identifies itself
// with a hub's model code and lists its own radio network like a modem. It
// also answers its own message set (settings, schedules, module slots and
// its paged network map), acknowledges and answers push requests, and
// carries an SDI-12 module that answers the SDI-12 logger's commands.
class SimHub : public SimRadioModem
{
    Q_OBJECT
public:
    static SimModemIdentity hubIdentity();
    explicit SimHub(const SimModemIdentity& identity = hubIdentity(),
                    const SimHubRecord& record = SimHubRecord::sampleNetwork());

    // Reads or changes the hub's record under the device's lock.
    void withRecord(const std::function<void(SimHubRecord&)>& change);
    template <typename T>
    T withRecordValue(const std::function<T(SimHubRecord&)>& read)
    {
        T value{};
        withRecord([&](SimHubRecord& record) { value = read(record); });
        return value;
    }
    int pushRequestsSeen() const;
    QList<QByteArray> pushAcksReceived() const;
    // The SDI-12 module behind the hub; it keeps its own lock.
    SimSdi12Logger& sdi12Module() { return m_messages.sdi12Module(); }

protected:
    QList<SimFrame> respond(const SimFrame& request) override;

private:
    SimHubMessages m_messages;
};

} // namespace tevsim

#endif
