/*
 * Simulates an instrument that answers two-letter and FF-prefixed commands for one of two
 * processors. Each request goes first to an attached family part, then to an SD card, then to the
 * instrument's own radio-level, write, identity and status answers, and the first that accepts
 * wins. Identity, status, clock and regional text are held per instrument, and the public
 * accessors take the device lock around them. The clock is kept as an offset from the host clock,
 * so it keeps running. SimRadioLinkedInstrument runs at the modem baud and answers two more
 * commands before the same chain.
 */
#include "siminstrument.h"

#include "simfamilypart.h"
#include "simsdcard.h"

namespace tevsim {

namespace {

// A fixed-width decimal field: zero-padded, a minus sign in place of the
// first digit.
QByteArray field(int value, int width)
{
    // Over-long values keep their leading digits: field(12345, 4) is "1234". field(-5, 4) is
    // "0005", then "-005", and field(-1234, 4) becomes "-234".
    QByteArray digits = QByteArray::number(qAbs(value)).rightJustified(width, '0', true);
    if (value < 0)
        digits[0] = '-';
    return digits;
}

} // namespace

using simfield::fixedText;
using simfield::withoutWordPadding;

SimInstrument::SimInstrument(const SimIdentity& identity, qint32 baud)
    : SimDevice(baud)
    , m_identity(identity)
{
}

SimIdentity SimInstrument::identity() const
{
    QMutexLocker locker(&deviceLock());
    return m_identity;
}

void SimInstrument::setIdentity(const SimIdentity& identity)
{
    QMutexLocker locker(&deviceLock());
    m_identity = identity;
}

SimStatus SimInstrument::status() const
{
    QMutexLocker locker(&deviceLock());
    return m_status;
}

void SimInstrument::setStatus(const SimStatus& status)
{
    QMutexLocker locker(&deviceLock());
    m_status = status;
}

QByteArray SimInstrument::writtenName() const
{
    QMutexLocker locker(&deviceLock());
    return m_identity.name;
}

QByteArray SimInstrument::writtenComment() const
{
    QMutexLocker locker(&deviceLock());
    return m_identity.comment;
}

QByteArray SimInstrument::regionalSettings() const
{
    QMutexLocker locker(&deviceLock());
    return m_regional;
}

QDateTime SimInstrument::clock() const
{
    QMutexLocker locker(&deviceLock());
    return QDateTime::currentDateTime().addSecs(m_clockOffsetSecs);
}

void SimInstrument::setClock(const QDateTime& clock)
{
    QMutexLocker locker(&deviceLock());
    // Stored as an offset in seconds, so clock() moves on from the set time along with the host
    // clock.
    m_clockOffsetSecs = QDateTime::currentDateTime().secsTo(clock);
}

bool SimInstrument::isPoweredDown() const
{
    QMutexLocker locker(&deviceLock());
    return m_poweredDown;
}

void SimInstrument::setSdCard(SimSdCard* card)
{
    QMutexLocker locker(&deviceLock());
    m_sdCard = card;
}

void SimInstrument::setFamilyPart(SimFamilyPart* part)
{
    QMutexLocker locker(&deviceLock());
    m_familyPart = part;
}

const SimProcessor& SimInstrument::processorFor(quint8 type) const
{
    // Type 2 selects m_identity.app and any other type m_identity.com. The choice sets both the
    // identity answers and the reply address.
    return type == 2 ? m_identity.app : m_identity.com;
}

QList<SimFrame> SimInstrument::respond(const SimFrame& request)
{
    if (m_poweredDown)
        return {};
    if (request.code == "XZ") {
        // XZ gets no reply and sets m_poweredDown, after which respond answers nothing.
        m_poweredDown = true;
        return {};
    }
    QByteArray replyCode;
    QByteArray payload;
    if (!answerCommand(request, replyCode, payload))
        return {};
    return {SimFrame::answering(request, processorFor(request.type).address, replyCode, payload)};
}

bool SimInstrument::answerCommand(const SimFrame& request, QByteArray& replyCode, QByteArray& payload)
{
    const QByteArray& code = request.code;
    // Handlers run in order and the first to accept wins, so a family part or SD card can take
    // codes that the checks below also know.
    if (m_familyPart && m_familyPart->answer(request, replyCode, payload))
        return true;
    if (m_sdCard && m_sdCard->answerLetterCommand(code, request.payload, replyCode, payload))
        return true;
    if (code == simfield::code(0xFF, 0x88)) {
        replyCode = simfield::code(0xFF, 0x03);
        // A radio level of -42 goes out as "-042".
        payload = field(m_status.radioLevel, 4);
        return true;
    }
    if (answerWrite(request)) {
        // Writes are acknowledged with kAck and an empty payload.
        replyCode = simfield::kAck;
        return true;
    }
    // Reads reply with the lowercase code, so "AB" is answered as "ab". The code is set even when
    // neither read matches, but false is then returned.
    replyCode = code.toLower();
    return answerIdentity(code, request.type, payload) || answerStatus(code, payload);
}

bool SimInstrument::answerIdentity(const QByteArray& code, quint8 type, QByteArray& payload) const
{
    const SimProcessor& processor = processorFor(type);
    // AH joins firmware, firmware date and model code as 8, 8 and 4 characters. AL, AD, AO, SF and
    // SD give the same answer for both processors.
    if (code == "AB")
        payload = processor.serial;
    else if (code == "AG")
        payload = processor.firmware;
    else if (code == "AH")
        payload = fixedText(processor.firmware, 8) + fixedText(processor.firmwareDate, 8)
                  + fixedText(processor.modelCode, 4);
    else if (code == "AT")
        payload = processor.sensorType;
    else if (code == "AL")
        payload = m_identity.unitSerial;
    else if (code == "AD")
        payload = fixedText(m_identity.adText, 8);
    else if (code == "AO")
        payload = fixedText(m_identity.aoText, 8) + m_identity.aoBytes.left(2);
    else if (code == "SF")
        payload = m_identity.name;
    else if (code == "SD")
        payload = m_identity.comment;
    else
        return false;
    return true;
}

bool SimInstrument::answerStatus(const QByteArray& code, QByteArray& payload) const
{
    // AW gives three 4-character fields and AY five, so 12 and 20 characters.
    if (code == "AS")
        payload = m_status.sdCard;
    else if (code == "AQ")
        payload = clockText();
    else if (code == "AW")
        payload = field(m_status.batteryMillivolts, 4) + (m_status.charging ? "0001" : "0000")
                  + field(m_status.temperatureTenths, 4);
    else if (code == "AY")
        payload = field(m_status.supplyCentivolts, 4) + field(m_status.chargeCurrentTenths, 4) + "0000"
                  + field(m_status.supplyCurrentTenths, 4) + field(m_status.supplyKind, 4);
    else
        return false;
    return true;
}

bool SimInstrument::answerWrite(const SimFrame& request)
{
    const QByteArray& code = request.code;
    if (code == "SE") {
        // Word padding is removed before storing, and SF later reads the name back.
        m_identity.name = withoutWordPadding(request.payload);
    } else if (code == "SC") {
        m_identity.comment = withoutWordPadding(request.payload);
    } else if (code == "AP") {
        // yyyyMMddhhmm, two literal zeros, then the seconds.
        const QByteArray text = request.payload.left(12) + request.payload.mid(14, 2);
        const QDateTime wanted = QDateTime::fromString(QString::fromLatin1(text), "yyyyMMddHHmmss");
        // Text that does not parse leaves the clock as it was.
        if (wanted.isValid())
            m_clockOffsetSecs = QDateTime::currentDateTime().secsTo(wanted);
    } else if (code == "AN") {
        // The whole unpadded payload is kept as regional text, while its first 8 bytes and the
        // next 2 become what AO reads back.
        m_regional = withoutWordPadding(request.payload);
        m_identity.aoText = request.payload.left(8);
        m_identity.aoBytes = request.payload.mid(8, 2);
    } else if (code != "AX" && code != "AF") {
        return false;
    }
    return true;
}

QByteArray SimInstrument::clockText() const
{
    // The same 14-digit form that AP takes, without the two zeros.
    return QDateTime::currentDateTime().addSecs(m_clockOffsetSecs).toString("yyyyMMddHHmmss").toLatin1();
}

SimRadioLinkedInstrument::SimRadioLinkedInstrument(const SimIdentity& identity)
    : SimInstrument(identity, kModemBaud)
{
}

bool SimRadioLinkedInstrument::answerCommand(const SimFrame& request, QByteArray& replyCode, QByteArray& payload)
{
    // Checked before the base chain, so these two codes never reach a family part or SD card.
    if (request.code == simfield::code(0xFF, 0x87)) {
        replyCode = simfield::kAck;
        return true;
    }
    if (request.code == simfield::code(0xFF, 0x86)) {
        replyCode = simfield::code(0xFF, 0x05);
        payload = "TRUE";
        return true;
    }
    return SimInstrument::answerCommand(request, replyCode, payload);
}

} // namespace tevsim
