#ifndef TEV_TESTS_SIM_SIMINSTRUMENT_H
#define TEV_TESTS_SIM_SIMINSTRUMENT_H

#include "simdevice.h"

#include <QDateTime>

namespace tevsim {

class SimFamilyPart;
class SimSdCard;

// One of the instrument's two processors: packet type 1 reaches the
// communication processor, packet type 2 the application processor.
struct SimProcessor
{
    QByteArray address;
    QByteArray serial;
    QByteArray firmware;     // as "ag" sends it, e.g. "R1-4-6"
    QByteArray firmwareDate; // ddMMyyyy
    QByteArray modelCode;    // 4 characters
    QByteArray sensorType;
};

struct SimIdentity
{
    SimProcessor com{QByteArray("\x10\x20\x30\x40", 4), "C0001234", "R1-4-6", "01022020", "C001", "COMSENSOR"};
    SimProcessor app{QByteArray("\x50\x60\x70\x80", 4), "A0005678", "R2-0-3", "15062021", "0005", "PSY"};
    QByteArray unitSerial = "TZP00042";
    QByteArray name = "Simulated instrument";
    QByteArray comment = "On a pseudo-terminal";
    QByteArray adText = "AD000001";
    // The regional settings as "ao" reads them back: the locale id, then the
    // decimal point and the CSV delimiter. "AN" replaces them.
    QByteArray aoText = "00000000";
    QByteArray aoBytes = ".,";
};

// Power and card values as the instrument reports them, in its own units.
struct SimStatus
{
    QByteArray sdCard = "SD OK";
    int batteryMillivolts = 3950;
    bool charging = true;
    int temperatureTenths = 215;
    int supplyCentivolts = 1380;
    int chargeCurrentTenths = 1234;
    int supplyCurrentTenths = 456;
    int supplyKind = 1;
    int radioLevel = 57;
};

// An instrument on a direct USB line (57600 baud): it answers the connection
// handshake and the common command set with a configurable identity and
// keeps what the program writes to it (name, comment, clock, regional
// settings). After a power-down it answers nothing.
class SimInstrument : public SimDevice
{
    Q_OBJECT
public:
    static constexpr qint32 kDirectBaud = 57600;

    explicit SimInstrument(const SimIdentity& identity = SimIdentity(), qint32 baud = kDirectBaud);

    SimIdentity identity() const;
    void setIdentity(const SimIdentity& identity);
    SimStatus status() const;
    void setStatus(const SimStatus& status);

    QByteArray writtenName() const;
    QByteArray writtenComment() const;
    QByteArray regionalSettings() const;
    QDateTime clock() const;
    void setClock(const QDateTime& clock);
    bool isPoweredDown() const;

    // With a card the instrument answers the SD-card file commands "YA".."YI"
    // from it; the card is not owned and must outlive the instrument's run.
    void setSdCard(SimSdCard* card);
    // With a family part the instrument answers that family's commands from
    // it, before anything else; the part is not owned and must outlive the
    // instrument's run.
    void setFamilyPart(SimFamilyPart* part);

protected:
    QList<SimFrame> respond(const SimFrame& request) override;
    // The reply payload to a two-letter command, with its reply code; false
    // for a command the instrument does not know. Families add their own.
    virtual bool answerCommand(const SimFrame& request, QByteArray& replyCode, QByteArray& payload);
    // The identity as the replies read it, for a subclass whose commands
    // change it; the caller holds the device lock.
    SimIdentity& identityInDevice() { return m_identity; }

private:
    const SimProcessor& processorFor(quint8 type) const;
    bool answerIdentity(const QByteArray& code, quint8 type, QByteArray& payload) const;
    bool answerStatus(const QByteArray& code, QByteArray& payload) const;
    bool answerWrite(const SimFrame& request);
    QByteArray clockText() const;

    SimIdentity m_identity;
    SimStatus m_status;
    qint64 m_clockOffsetSecs = 0;
    QByteArray m_regional;
    bool m_poweredDown = false;
    SimSdCard* m_sdCard = nullptr;
    SimFamilyPart* m_familyPart = nullptr;
};

// An instrument behind a radio modem, played by one device on the modem's
// line (115200 baud): the modem's link commands are answered, the rest by
// the instrument.
class SimRadioLinkedInstrument : public SimInstrument
{
    Q_OBJECT
public:
    static constexpr qint32 kModemBaud = 115200;
    explicit SimRadioLinkedInstrument(const SimIdentity& identity = SimIdentity());

protected:
    bool answerCommand(const SimFrame& request, QByteArray& replyCode, QByteArray& payload) override;
};

} // namespace tevsim

#endif
