/*
 * Answers the factory command set for the two boards of a simulated unit, reading and writing a
 * SimFactoryState. respond refuses packet type 2 when no application board is fitted and otherwise
 * hands over to SimInstrument. answerCommand tries serial-number writes first. It then tries the
 * communication board's set for type 1 or the application board's set for any other type, and
 * finally the instrument's common set. Each board handler tries its write commands, acknowledged
 * with the shared ack code, before its reads. state and setState copy the whole record under the
 * device lock, so a test thread never sees a command half applied.
 */
#include "simfactoryboard.h"

namespace tevsim {

namespace {

using simfield::withoutWordPadding;

// A sign and the digits: "+005", "-012".
QByteArray signedField(int value, int width)
{
    // With truncation on, digits that do not fit are cut from the right: signedField(-12, 4) gives
    // "-012", but 12345 at width 4 gives "+123".
    return (value < 0 ? "-" : "+") + QByteArray::number(qAbs(value)).rightJustified(width - 1, '0', true);
}

// The channel of a name such as "SE03" or "DE04"; -1 when it names none.
int channelOf(const QByteArray& name)
{
    // Reads the two characters after the two-letter prefix: "SE03" gives 3, while "SEAB" fails to
    // parse and "SE12" is out of range, so both give -1.
    bool ok = false;
    const int index = name.mid(2, 2).toInt(&ok);
    return ok && index >= 0 && index < kSimGwnChannels ? index : -1;
}

int centi(const QByteArray& text)
{
    // Turns text in whole units into hundredths: " 12.34 " gives 1234, and text that is not a
    // number gives 0.
    return qRound(text.trimmed().toDouble() * 100);
}

} // namespace

SimFactoryState::SimFactoryState()
{
    // Offsets start at 0 because the header value-initialises them; channel n reads 0.5 + n, so
    // channel 3 shows "   3.5000".
    gains.fill(1.0f);
    for (int channel = 0; channel < kSimGwnChannels; ++channel)
        channelValues[size_t(channel)] = simfield::real(0.5 + channel, 4, 9);
}

SimIdentity SimFactoryBoard::defaultIdentity()
{
    SimIdentity identity;
    identity.com = {QByteArray("\x11\x22\x33\x44", 4), "GCB00001", "R2-6-0", "01032022", "C003", "GCB"};
    identity.app = {QByteArray("\x55\x66\x77\x88", 4), "APP00001", "R1-0-5", "15042022", "0004", "GWN"};
    identity.unitSerial = "GWN00001";
    identity.adText = "GWN00001";
    return identity;
}

SimFactoryBoard::SimFactoryBoard(const SimIdentity& identity) : SimInstrument(identity)
{
}

SimFactoryState SimFactoryBoard::state() const
{
    QMutexLocker locker(&deviceLock());
    return m_state;
}

void SimFactoryBoard::setState(const SimFactoryState& state)
{
    QMutexLocker locker(&deviceLock());
    m_state = state;
}

QList<SimFrame> SimFactoryBoard::respond(const SimFrame& request)
{
    // An empty list sends nothing, as if no board sat at type 2, and no common command gets the
    // chance to answer.
    if (request.type == 2 && !m_state.appFitted)
        return {};
    return SimInstrument::respond(request);
}

bool SimFactoryBoard::answerCommand(const SimFrame& request, QByteArray& replyCode, QByteArray& payload)
{
    const QByteArray body = withoutWordPadding(request.payload);
    // Serial writes are acknowledged whether or not they are taken, so "AC", "AE" and "AK" never
    // reach the board handlers.
    if (answerSerialWrite(request)) {
        replyCode = simfield::kAck;
        return true;
    }
    const bool answered = request.type == 1 ? answerGcb(request.code, body, replyCode, payload)
                                            : answerGwn(request.code, body, replyCode, payload);
    return answered || SimInstrument::answerCommand(request, replyCode, payload);
}

bool SimFactoryBoard::answerSerialWrite(const SimFrame& request)
{
    const QByteArray text = withoutWordPadding(request.payload);
    SimIdentity& identity = identityInDevice();
    // With serialWritesTaken off, "AC" is acknowledged but both serials stay; "AE" and "AK" are
    // always stored.
    if (request.code == "AC" && !m_state.serialWritesTaken)
        return true;
    // Type 1 writes the communication board's serial; any other type writes the application
    // board's.
    if (request.code == "AC")
        (request.type == 1 ? identity.com : identity.app).serial = text;
    else if (request.code == "AE")
        identity.adText = text;
    else if (request.code == "AK")
        identity.unitSerial = text;
    else
        return false;
    return true;
}

bool SimFactoryBoard::answerGcb(const QByteArray& code, const QByteArray& payload, QByteArray& replyCode,
                                QByteArray& reply)
{
    // A code handled as a write is acknowledged and sends no data back.
    if (answerGcbWrite(code, payload)) {
        replyCode = simfield::kAck;
        return true;
    }
    // Reads answer with the request code in lower case, so "X0" is answered by "x0".
    replyCode = code.toLower();
    // "X0" gives two 4-digit fields: the defaults 1234 and 567 give "12340567"; "XG" gives eight
    // zeros and then the signed offset, for example "+012".
    if (code == "X0")
        reply = simfield::digits(m_state.switchmodeMaxCentivolts, 4) + simfield::digits(m_state.switchmodeMicroampsCenti, 4);
    else if (code == "XG")
        reply = "00000000" + signedField(m_state.rfOffset, 4);
    else if (code == "XK")
        reply = simfield::digits(m_state.batteryCalibrationThousandths, 4);
    else if (code == "XN")
        reply = simfield::littleEndianFloat(m_state.temperatureOffset) + simfield::littleEndianFloat(m_state.temperatureGain);
    else
        return false;
    return true;
}

bool SimFactoryBoard::answerGcbWrite(const QByteArray& code, const QByteArray& payload)
{
    if (code == "XB") {
        m_state.switchmodeSetting = payload;
    } else if (code == "XC") {
        m_state.switchmodeOutput = payload;
    } else if (code == "XD") {
        // Each field is 12 characters in whole units: "       12.34" followed by "        5.67"
        // stores 1234 and 567.
        m_state.switchmodeMaxCentivolts = centi(payload.left(12));
        m_state.switchmodeMicroampsCenti = centi(payload.mid(12, 12));
    } else if (code == "XF") {
        // The offset sits at characters 8 to 11, where "xg" sends it back, and the leading sign
        // parses, so "-012" stores -12.
        m_state.rfOffset = payload.mid(8, 4).toInt();
    } else if (code == "XL") {
        m_state.batteryCalibrationThousandths = payload.left(4).toInt();
    } else if (code == "XM") {
        m_state.batteryCalibrationThousandths = 1000;
    } else if (code == "XO" && payload.size() >= 8) {
        m_state.temperatureOffset = simfield::littleEndianFloatAt(payload, 0);
        m_state.temperatureGain = simfield::littleEndianFloatAt(payload, 4);
    } else if (code != "XA" && code != "XE") {
        return false;
    }
    return true;
}

bool SimFactoryBoard::answerGwn(const QByteArray& code, const QByteArray& payload, QByteArray& replyCode,
                                QByteArray& reply)
{
    if (answerGwnWrite(code, payload)) {
        replyCode = simfield::kAck;
        return true;
    }
    replyCode = code.toLower();
    // R followed by B to K names channels 0 to 9: "RB" is 0 and "RK" is 9. Any other letter lands
    // outside the range and falls through.
    const int valueChannel = code.size() == 2 && code.at(0) == 'R' ? code.at(1) - 'B' : -1;
    if (code == "OB") {
        // With no override text set, the word goes out as four upper-case hex digits: 0x00AF gives
        // "00AF".
        reply = m_state.boardConfigurationText.isEmpty()
                    ? QByteArray::number(m_state.boardConfiguration, 16).toUpper().rightJustified(4, '0')
                    : m_state.boardConfigurationText;
    } else if (code == "CA") {
        reply = m_state.channelCountText;
    } else if (code == "TB") {
        reply = calibrationReply(payload);
    } else if (code == "SZ") {
        // Four bytes, least significant first.
        reply = simfield::littleEndianWord(m_state.statusWord);
    } else if (valueChannel >= 0 && valueChannel < kSimGwnChannels) {
        reply = m_state.channelValues[size_t(valueChannel)];
    } else {
        return false;
    }
    return true;
}

bool SimFactoryBoard::answerGwnWrite(const QByteArray& code, const QByteArray& payload)
{
    // The channel comes from the first four characters of the payload, and only "TA" and "TC" use
    // it.
    const int channel = channelOf(payload);
    if (code == "OM") {
        // Four hex digits; text that does not parse stores 0.
        m_state.boardConfiguration = quint16(payload.left(4).toUInt(nullptr, 16));
    } else if (code == "CX") {
        m_state.channelCountText = payload.left(4);
    } else if (code == "CP") {
        // Any value other than "0255" clears the flag, not only "0000".
        m_state.calibrating = payload.left(4) == "0255";
    } else if (code == "TA" && channel >= 0) {
        // The same layout calibrationReply sends back: the channel name, then offset and gain as
        // 12-character numbers. Unparsable text stores 0.
        m_state.offsets[size_t(channel)] = payload.mid(4, 12).trimmed().toFloat();
        m_state.gains[size_t(channel)] = payload.mid(16, 12).trimmed().toFloat();
    } else if (code == "TC" && channel >= 0) {
        m_state.offsets[size_t(channel)] = 0.0f;
        m_state.gains[size_t(channel)] = 1.0f;
    } else if (code == "TE") {
        ++m_state.calibrationSaves;
    } else if (code != "CV") {
        return false;
    }
    return true;
}

// Two characters the board leaves blank, the channel, then offset and gain
// as 12-character numbers with a decimal point.
QByteArray SimFactoryBoard::calibrationReply(const QByteArray& channelName) const
{
    const int channel = channelOf(channelName);
    // The override changes only the index that is named, not the values, so a test can make a
    // reply name one channel while carrying another's offset and gain.
    const int named = m_state.calibrationIndexOverride >= 0 ? m_state.calibrationIndexOverride : channel;
    const float offset = channel >= 0 ? m_state.offsets[size_t(channel)] : 0.0f;
    const float gain = channel >= 0 ? m_state.gains[size_t(channel)] : 1.0f;
    // Channel 3 with offset 0 and gain 1 gives two blanks, "03", "       0.000" and "
    // 1.000"; an unknown channel reports 0 and 1.
    return "  " + simfield::digits(named, 2) + simfield::real(offset, 3, 12) + simfield::real(gain, 3, 12);
}

} // namespace tevsim
