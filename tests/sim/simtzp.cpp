/*
 * Simulates a psychrometer's command set over a SimTzpRecord. Every entry point holds m_lock, so
 * the record and the card pointer change only under it. answer strips the word padding and offers
 * the frame to three handlers in turn: the history-file handler, which passes folder commands to
 * the SD card; answerWrite, which stores fields and counts commands; and answerRead, which formats
 * fixed-width fields. Write and read answers go through overrideReply; card answers do not.
 */
#include "simtzp.h"

#include "simsdcard.h"

#include <QDateTime>
#include <QMutexLocker>

#include <cmath>

namespace tevsim {

namespace {

using simfield::digits;
using simfield::littleEndianWord;

QByteArray real(float value, int width = 0)
{
    return simfield::real(double(value), 3, width);
}

// The live and result channels by their read command.
const QList<QByteArray> CHANNEL_COMMANDS = {"BF", "BH", "BK", "BL", "CR", "BN", "BO", "BP", "BQ", "BR", "BS", "BT"};

// Write codes answered with the plain acknowledgement. EC, ED and EE among them change no field
// and are only recorded in tests.
const QList<QByteArray> ACKNOWLEDGED = {"AM", "CD", "CF", "CJ", "CM", "CN", "CS", "CT", "CZ",
                                        "EC", "ED", "EE", "SJ", "SL", "SN", "ZD"};

// A value that drifts slowly around the scripted one: seconds of a sine.
QByteArray wandering(const QByteArray& text, int channel)
{
    // Text that does not parse, such as the "--" of a missing channel, comes back unchanged. So do
    // channels above 3, so only BF, BH, BK and BL ever wander.
    bool ok = false;
    const double base = text.toDouble(&ok);
    if (!ok || channel > 3)
        return text;
    // t runs over a ten-minute cycle, from 0 to 600 seconds. Channel 3 swings by 0.2 and channels
    // 0 to 2 by 1.5, each with its own period; "21.250" on channel 2 at t = 0 stays "21.250".
    const double t = double(QDateTime::currentMSecsSinceEpoch() % 600000) / 1000.0;
    const double amplitude = channel == 3 ? 0.2 : 1.5;
    return QByteArray::number(base + amplitude * std::sin(t / (3.0 + channel)), 'f', 3);
}

} // namespace

SimTzp::SimTzp(const SimTzpRecord& record) : SimRecordPart(record)
{
}

void SimTzp::setSdCard(SimSdCard* card)
{
    // Taken so the pointer cannot change while answer is using the card.
    QMutexLocker locker(&m_lock);
    m_card = card;
}

void SimTzp::addHistoryFile(const QByteArray& headSerial, const QByteArray& contents)
{
    QMutexLocker locker(&m_lock);
    // Without a card the file is dropped. The serial is trimmed, so "AB12 " is stored as
    // "AB12.chf".
    if (m_card)
        m_card->addFile(headSerial.trimmed() + ".chf", contents);
}

bool SimTzp::answer(const SimFrame& request, QByteArray& replyCode, QByteArray& payload)
{
    const QByteArray& code = request.code;
    const QByteArray fields = simfield::withoutWordPadding(request.payload);
    QMutexLocker locker(&m_lock);
    // History-file commands come first, so YA and YC that name the history folder reach the card
    // before the write and read tables. Other codes fall through.
    if (answerHistoryFile(code, fields, replyCode, payload))
        return true;
    if (answerWrite(code, fields)) {
        // CE answers with the history-file status and CW with the calibration-file status, both
        // under the reply code "cw".
        if (code == "CE" || code == "CW") {
            replyCode = "cw";
            payload = code == "CE" ? m_record.historyFileStatus : m_record.calibrationFileStatus;
        } else if (code == "SA") {
            replyCode = "sa";
            payload = m_record.headSerialStatus;
        } else {
            replyCode = simfield::kAck;
        }
    } else if (answerRead(code, fields, payload)) {
        // Reads answer under the command code in lower case, so "CP" is answered as "cp".
        replyCode = code.toLower();
    } else {
        return false;
    }
    overrideReply(code, replyCode, payload);
    return true;
}

// Each read code has one branch. CC adds the delayed start and the suspend window only when
// longModeReply is set. SM puts "0000" between the duration and the heating window; these are the
// four characters that SN skips when writing. SP takes the point's index from the first four
// characters, and an index past storedPoints gives 0.
bool SimTzp::answerRead(const QByteArray& code, const QByteArray& fields, QByteArray& reply) const
{
    const SimTzpRecord& r = m_record;
    // The position in CHANNEL_COMMANDS is the channel, so "CR" reads channel 4. A channel the list
    // lacks reads as "--".
    const int channel = CHANNEL_COMMANDS.indexOf(code);
    if (channel >= 0)
        reply = r.lively ? wandering(r.channels.value(channel, "--"), channel) : r.channels.value(channel, "--");
    else if (code == "CP")
        reply = real(r.intercept);
    else if (code == "CQ")
        reply = real(r.slope);
    else if (code == "CG")
        reply = r.calibrationComment;
    else if (code == "CH")
        reply = r.calibrationSerial;
    else if (code == "CI")
        reply = real(r.correctionC1, 12) + real(r.correctionC2, 12);
    else if (code == "CU")
        reply = digits(r.waitingTime, 12);
    else if (code == "CV")
        reply = digits(r.coolingTime, 12);
    else if (code == "CC")
        reply = r.measurementMode.leftJustified(4, ' ', true) + digits(r.liveLoggingInterval, 4)
                + (r.longModeReply ? digits(r.delayedStart, 8) + digits(r.suspendStart, 8) + digits(r.suspendStop, 8)
                                   : QByteArray());
    else if (code == "SB")
        reply = r.headSerial;
    else if (code == "SI")
        reply = r.sdLogging;
    else if (code == "SK")
        reply = digits(r.warmingDuration, 4) + digits(r.warmingWait, 4);
    else if (code == "SM")
        reply = digits(r.chamberHeatingDuration, 4) + "0000" + r.chamberHeatingFrom + r.chamberHeatingTo;
    else if (code == "SO")
        reply = digits(r.storedPoints.size(), 4);
    else if (code == "SP")
        reply = real(r.storedPoints.value(fields.left(4).toInt()), 12);
    else if (code == "SZ")
        reply = littleEndianWord(r.statusWord);
    else if (code == "ZC")
        reply = digits(r.countdown, 8) + digits(r.suspendUntil, 8);
    else
        return false;
    return true;
}

bool SimTzp::answerWrite(const QByteArray& code, const QByteArray& fields)
{
    SimTzpRecord& r = m_record;
    // SA and the two file writes are taken before the ACKNOWLEDGED check. CW and CE store nothing;
    // answer chooses their status reply.
    if (code == "SA") {
        r.headSerial = fields.trimmed();
        return true;
    }
    if (code == "CW" || code == "CE")
        return true;
    if (!ACKNOWLEDGED.contains(code))
        return false;
    if (code == "AM") {
        ++r.measurementsStarted;
    } else if (code == "CD") {
        ++r.historyCommands;
        // A CD without a payload is only counted. Otherwise the first four characters are the row
        // index and the rest its text, and a repeated index replaces the earlier row.
        if (fields.isEmpty())
            ++r.emptyHistoryCommands;
        else
            r.historyRows.insert(fields.left(4).toInt(), fields.mid(4));
    } else if (code == "CF") {
        r.calibrationComment = fields.trimmed();
    } else if (code == "CJ") {
        r.correctionC1 = fields.left(12).toFloat();
        r.correctionC2 = fields.mid(12, 12).toFloat();
    } else if (code == "CM") {
        r.intercept = fields.toFloat();
    } else if (code == "CN") {
        r.slope = fields.toFloat();
    } else if (code == "CS") {
        r.waitingTime = fields.toInt();
    } else if (code == "CT") {
        r.coolingTime = fields.toInt();
    } else if (code == "CZ") {
        r.measurementMode = fields.left(4);
        r.liveLoggingInterval = fields.mid(4, 4).toInt();
        // The delayed start is read only from a payload of at least 16 characters, so a short CZ
        // keeps the previous value.
        if (fields.size() >= 16)
            r.delayedStart = fields.mid(8, 8).toInt();
    } else if (code == "SJ") {
        r.sdLogging = fields;
    } else if (code == "SL") {
        r.warmingDuration = fields.left(4).toInt();
        r.warmingWait = fields.mid(4, 4).toInt();
    } else if (code == "SN") {
        r.chamberHeatingDuration = fields.left(4).toInt();
        r.chamberHeatingFrom = fields.mid(8, 4);
        r.chamberHeatingTo = fields.mid(12, 4);
    } else if (code == "ZD") {
        r.diagnostics << fields;
    } else {
        // Only EC, ED and EE reach here, since every other ACKNOWLEDGED code has its own branch.
        r.tests << code;
    }
    return true;
}

// The history files sit in a folder of their own on the card, which keeps
// them by their own name: the information and open commands that name the
// folder are answered for that name.
bool SimTzp::answerHistoryFile(const QByteArray& code, const QByteArray& fields, QByteArray& replyCode,
                               QByteArray& reply)
{
    // Only YA, and a YC whose fields start with "OPEN", are taken. The name must begin with the
    // history folder, which is cut off before the card sees it: "OPENtzpcal.cnf/AB12.chf" reaches
    // the card as "OPENAB12.chf". Without a card the frame falls through to the other handlers.
    const bool open = code == "YC" && fields.startsWith("OPEN");
    const QByteArray prefix = open ? QByteArray("OPEN") : QByteArray();
    const QByteArray name = fields.mid(prefix.size()).trimmed();
    if (!m_card || (code != "YA" && !open) || !name.startsWith(kHistoryFolder))
        return false;
    return m_card->answerLetterCommand(code, prefix + name.mid(int(qstrlen(kHistoryFolder))), replyCode, reply);
}

} // namespace tevsim
