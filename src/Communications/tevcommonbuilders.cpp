/*
 * Fills the command code, payload and expected reply arrays for each instrument, modem and hub
 * command. Every builder goes through build, buildBinary or straight to mTevCommon_BuildCommand,
 * which clears and refills the three arrays. The builders differ only in their code bytes, the
 * reply they expect and how they turn arguments into payload bytes. Text becomes Latin-1 bytes,
 * most numbers become fixed-width decimal text through the Helper utilities, and XO alone sends
 * raw float bytes. Binary commands put 0xFF or 0xF1 in the first code byte.
 */
#include "Communications/tevcommon.h"

#include "Helper/lcid.h"
#include "Helper/utility.h"

#include <cmath>

namespace {
// Payload texts are 8-bit characters.
QByteArray eightBit(const QString& text)
{
    // toLatin1 gives one byte per QChar, so payload length in bytes equals text length in
    // characters. Characters outside Latin-1 become '?'.
    return text.toLatin1();
}

// The field is fixed-width on the instrument; a longer text would also push
// the frame past its payload limit.
QByteArray fixedWidthText(const QString& text, int width)
{
    // The text is cut first and then padded with spaces on the right. With width 28, a
    // 30-character name keeps its first 28 characters and a 5-character name gets 23 trailing
    // spaces.
    return eightBit(text.left(width).leftJustified(width, QLatin1Char(' ')));
}

// Wraps the C-string code and expected reply in byte arrays. An empty expected text gives an empty
// expected reply, as XZ uses.
void build(QByteArray* code, QByteArray* payload, QByteArray* expectedReply, const char* codeText,
           const QByteArray& payloadText, const char* expectedText)
{
    mTevCommon_BuildCommand(code, payload, expectedReply, QByteArray(codeText), payloadText,
                            QByteArray(expectedText));
}

// The explicit length of 2 keeps both bytes even when one of them is zero, which a C-string
// constructor would treat as the end.
QByteArray binaryCode(quint8 code0, quint8 code1)
{
    const char bytes[2] = {char(code0), char(code1)};
    return QByteArray(bytes, 2);
}

// Modem commands all start with 0xFF, and only the second byte varies. The expected code may be a
// two-byte binary code or the text "aa".
void buildBinary(QByteArray* code, QByteArray* payload, QByteArray* expectedReply, quint8 code1,
                 const QByteArray& payloadText, const QByteArray& expectedCode)
{
    mTevCommon_BuildCommand(code, payload, expectedReply, binaryCode(0xFF, code1), payloadText, expectedCode);
}

// Returns exactly the bytes GetByteArrayFromFloat writes, so their order and count are that
// helper's.
QByteArray floatBytes(float value)
{
    QByteArray bytes;
    GetByteArrayFromFloat(value, bytes);
    return bytes;
}
} // namespace

// Looks up the id of the computer's default locale in a c_LCID table and pads it to 8 digits. It
// then appends that locale's decimal point and list separator, giving 10 characters when each is a
// single character.
QByteArray mTevCommon_RegionalSettingsPayload()
{
    const c_LCID table;
    const int lcid = table.getLCID(GetLocaleKeyFromDefaultLocale());
    QString text = GetZeroPaddedString(quint32(lcid), 8);
    text += GetDecimalPointFromLocale();
    text += GetListSeparatorFromLocale();
    return eightBit(text);
}

void mTevCommon_BuildCommand(QByteArray* code, QByteArray* payload, QByteArray* expectedReply,
                             const QByteArray& codeText, const QByteArray& payloadText,
                             const QByteArray& expectedText)
{
    // Clearing before appending matters. Without it, a reused set of buffers would carry the
    // previous command's bytes in front of the new ones.
    code->clear();
    payload->clear();
    expectedReply->clear();
    code->append(codeText);
    payload->append(payloadText);
    expectedReply->append(expectedText);
}

// --- two-letter reads -------------------------------------------------------

void mTevCommon_BuildABCommand(QByteArray* c, QByteArray* p, QByteArray* e) { build(c, p, e, "AB", {}, "ab"); }
// Same pattern as AB: no payload, and the reply code is the command in lower case.
void mTevCommon_BuildAGCommand(QByteArray* c, QByteArray* p, QByteArray* e) { build(c, p, e, "AG", {}, "ag"); }
void mTevCommon_BuildAHCommand(QByteArray* c, QByteArray* p, QByteArray* e) { build(c, p, e, "AH", {}, "ah"); }
void mTevCommon_BuildALCommand(QByteArray* c, QByteArray* p, QByteArray* e) { build(c, p, e, "AL", {}, "al"); }
void mTevCommon_BuildATCommand(QByteArray* c, QByteArray* p, QByteArray* e) { build(c, p, e, "AT", {}, "at"); }
void mTevCommon_BuildADCommand(QByteArray* c, QByteArray* p, QByteArray* e) { build(c, p, e, "AD", {}, "ad"); }
void mTevCommon_BuildAOCommand(QByteArray* c, QByteArray* p, QByteArray* e) { build(c, p, e, "AO", {}, "ao"); }
void mTevCommon_BuildASCommand(QByteArray* c, QByteArray* p, QByteArray* e) { build(c, p, e, "AS", {}, "as"); }
void mTevCommon_BuildAQCommand(QByteArray* c, QByteArray* p, QByteArray* e) { build(c, p, e, "AQ", {}, "aq"); }
void mTevCommon_BuildAWCommand(QByteArray* c, QByteArray* p, QByteArray* e) { build(c, p, e, "AW", {}, "aw"); }
void mTevCommon_BuildAYCommand(QByteArray* c, QByteArray* p, QByteArray* e) { build(c, p, e, "AY", {}, "ay"); }
void mTevCommon_BuildSFCommand(QByteArray* c, QByteArray* p, QByteArray* e) { build(c, p, e, "SF", {}, "sf"); }
void mTevCommon_BuildSDCommand(QByteArray* c, QByteArray* p, QByteArray* e) { build(c, p, e, "SD", {}, "sd"); }
// The factory reads X0, X1, XG, XK and XN follow the same empty-payload, lower-case-reply pattern.
void mTevCommon_BuildX0Command(QByteArray* c, QByteArray* p, QByteArray* e) { build(c, p, e, "X0", {}, "x0"); }
void mTevCommon_BuildX1Command(QByteArray* c, QByteArray* p, QByteArray* e) { build(c, p, e, "X1", {}, "x1"); }
void mTevCommon_BuildXGCommand(QByteArray* c, QByteArray* p, QByteArray* e) { build(c, p, e, "XG", {}, "xg"); }
void mTevCommon_BuildXKCommand(QByteArray* c, QByteArray* p, QByteArray* e) { build(c, p, e, "XK", {}, "xk"); }
void mTevCommon_BuildXNCommand(QByteArray* c, QByteArray* p, QByteArray* e) { build(c, p, e, "XN", {}, "xn"); }

// --- writes -----------------------------------------------------------------

void mTevCommon_BuildSECommand(QByteArray* c, QByteArray* p, QByteArray* e, const QString& name)
{
    // The payload is always INSTRUMENT_NAME_WIDTH bytes long because fixedWidthText pads or cuts
    // the name.
    build(c, p, e, "SE", fixedWidthText(name, INSTRUMENT_NAME_WIDTH), "aa");
}

void mTevCommon_BuildSCCommand(QByteArray* c, QByteArray* p, QByteArray* e, const QString& comment)
{
    build(c, p, e, "SC", fixedWidthText(comment, INSTRUMENT_COMMENT_WIDTH), "aa");
}

// The payload is 16 characters: year 4, month 2, day 2, hour 2, minute 2, the two literal zeros,
// then seconds 2. toString uses the time spec the QDateTime already carries.
void mTevCommon_BuildAPCommand(QByteArray* c, QByteArray* p, QByteArray* e, const QDateTime& dateTime)
{
    // The instrument expects two literal zeros between the minutes and the seconds.
    build(c, p, e, "AP", eightBit(dateTime.toString("yyyyMMddhhmm'00'ss")), "aa");
}

void mTevCommon_BuildANCommand(QByteArray* c, QByteArray* p, QByteArray* e)
{
    // The regional payload is recomputed on each call, so a locale change on the computer shows in
    // the next AN command.
    build(c, p, e, "AN", mTevCommon_RegionalSettingsPayload(), "aa");
}

// AX and AF send no payload and only wait for the acknowledgement.
void mTevCommon_BuildAXCommand(QByteArray* c, QByteArray* p, QByteArray* e) { build(c, p, e, "AX", {}, "aa"); }
void mTevCommon_BuildAFCommand(QByteArray* c, QByteArray* p, QByteArray* e) { build(c, p, e, "AF", {}, "aa"); }

void mTevCommon_BuildACCommand(QByteArray* c, QByteArray* p, QByteArray* e, const QString& text)
{
    // AC, AK and AE send their text unchanged, with no width limit, unlike SE and SC.
    build(c, p, e, "AC", eightBit(text), "aa");
}

void mTevCommon_BuildAKCommand(QByteArray* c, QByteArray* p, QByteArray* e, const QString& text)
{
    build(c, p, e, "AK", eightBit(text), "aa");
}

void mTevCommon_BuildAECommand(QByteArray* c, QByteArray* p, QByteArray* e, const QString& text)
{
    build(c, p, e, "AE", eightBit(text), "aa");
}

// --- factory commands -------------------------------------------------------

void mTevCommon_BuildXZCommand(QByteArray* c, QByteArray* p, QByteArray* e) { build(c, p, e, "XZ", {}, ""); }
// XZ above waits for no reply code at all, while XA, XE and XM expect "aa".
void mTevCommon_BuildXACommand(QByteArray* c, QByteArray* p, QByteArray* e) { build(c, p, e, "XA", {}, "aa"); }
void mTevCommon_BuildXECommand(QByteArray* c, QByteArray* p, QByteArray* e) { build(c, p, e, "XE", {}, "aa"); }
void mTevCommon_BuildXMCommand(QByteArray* c, QByteArray* p, QByteArray* e) { build(c, p, e, "XM", {}, "aa"); }

// The boards read their numbers with a decimal point, whatever the locale of
// the computer that sends them.
void mTevCommon_BuildXBCommand(QByteArray* c, QByteArray* p, QByteArray* e, double currentMicroAmpere)
{
    // Narrowing to float keeps only float precision before formatting.
    build(c, p, e, "XB", eightBit(GetZeroPaddedFloatStringWithPoint(float(currentMicroAmpere), 12, 2)), "aa");
}

void mTevCommon_BuildXCCommand(QByteArray* c, QByteArray* p, QByteArray* e, float outputVoltage)
{
    // The letters PWON are appended as literal text right after the formatted voltage.
    build(c, p, e, "XC", eightBit(GetZeroPaddedFloatStringWithPoint(outputVoltage, 12, 2) + "PWON"), "aa");
}

void mTevCommon_BuildXDCommand(QByteArray* c, QByteArray* p, QByteArray* e, double calibrationValue1,
                               double calibrationValue2)
{
    // Both fields go through the same formatting, value 1 before value 2, so the payload is two
    // equal-width fields.
    const QString text = GetZeroPaddedFloatStringWithPoint(float(calibrationValue1), 12, 2)
        + GetZeroPaddedFloatStringWithPoint(float(calibrationValue2), 12, 2);
    build(c, p, e, "XD", eightBit(text), "aa");
}

void mTevCommon_BuildXFCommand(QByteArray* c, QByteArray* p, QByteArray* e, double rfOffset)
{
    // The fraction is dropped. The field holds a sign and three digits; the
    // bound only keeps the conversion defined, callers send nothing outside it.
    const qint32 whole = std::isfinite(rfOffset) ? qint32(qBound(-999.0, std::trunc(rfOffset), 999.0)) : 0;
    // Worked example: rfOffset -12.7 truncates to -12, and the payload is eight '0' characters
    // followed by GetSignedZeroPaddedString(-12, 4). A NaN or infinite offset sends 0.
    build(c, p, e, "XF", eightBit("00000000" + GetSignedZeroPaddedString(whole, 4)), "aa");
}

void mTevCommon_BuildXLCommand(QByteArray* c, QByteArray* p, QByteArray* e, float batteryCalibration)
{
    // The calibration is scaled by 1000 and formatted with no decimals, so 3.7 becomes about 3700.
    build(c, p, e, "XL", eightBit(GetZeroPaddedFloatStringWithPoint(batteryCalibration * 1000, 4, 0)), "aa");
}

void mTevCommon_BuildXOCommand(QByteArray* c, QByteArray* p, QByteArray* e, float calibration1,
                               float calibration2)
{
    // The payload is the bytes for calibration1 followed by those for calibration2, twice the
    // length of one GetByteArrayFromFloat result.
    build(c, p, e, "XO", floatBytes(calibration1) + floatBytes(calibration2), "aa");
}

void mTevCommon_BuildXODefaultCommand(QByteArray* c, QByteArray* p, QByteArray* e)
{
    // Reuses the general XO builder so the default pair of 0.0 and 1.0 gets the same payload
    // layout.
    mTevCommon_BuildXOCommand(c, p, e, 0.0f, 1.0f);
}

// --- radio modem and hub ----------------------------------------------------

void mTevCommon_BuildFF80Command(QByteArray* c, QByteArray* p, QByteArray* e)
{
    // FF80 and FF87 expect the text acknowledgement "aa" rather than an FF reply.
    buildBinary(c, p, e, 0x80, {}, "aa");
}

void mTevCommon_BuildFF82Command(QByteArray* c, QByteArray* p, QByteArray* e)
{
    // FF82 is answered by FF 06, which the parser table maps to mTevCommon_ProcessFF06Reply.
    buildBinary(c, p, e, 0x82, {}, binaryCode(0xFF, 0x06));
}

void mTevCommon_BuildFF83Command(QByteArray* c, QByteArray* p, QByteArray* e, int searchNumber)
{
    // The FF 01 reply is parsed as a 4-digit count followed by 4-byte addresses.
    buildBinary(c, p, e, 0x83, eightBit(GetZeroPaddedString(quint32(searchNumber), 4)), binaryCode(0xFF, 0x01));
}

void mTevCommon_BuildFF84Command(QByteArray* c, QByteArray* p, QByteArray* e, const QString& text)
{
    // The FF 02 reply is stored whole as text.
    buildBinary(c, p, e, 0x84, eightBit(text), binaryCode(0xFF, 0x02));
}

void mTevCommon_BuildFF85Command(QByteArray* c, QByteArray* p, QByteArray* e, const QString& text)
{
    // The FF 04 reply is stored both as raw bytes and as text.
    buildBinary(c, p, e, 0x85, eightBit(text), binaryCode(0xFF, 0x04));
}

void mTevCommon_BuildFF86Command(QByteArray* c, QByteArray* p, QByteArray* e)
{
    // FF 05 is parsed as the word TRUE or anything else.
    buildBinary(c, p, e, 0x86, {}, binaryCode(0xFF, 0x05));
}

void mTevCommon_BuildFF87Command(QByteArray* c, QByteArray* p, QByteArray* e)
{
    buildBinary(c, p, e, 0x87, {}, "aa");
}

void mTevCommon_BuildFF88Command(QByteArray* c, QByteArray* p, QByteArray* e, const QString& comSerial)
{
    // FF 03 carries a 4-digit number.
    buildBinary(c, p, e, 0x88, eightBit(comSerial), binaryCode(0xFF, 0x03));
}

void mTevCommon_BuildFF8BCommand(QByteArray* c, QByteArray* p, QByteArray* e)
{
    // FF 08 carries two signed signal level bytes.
    buildBinary(c, p, e, 0x8B, {}, binaryCode(0xFF, 0x08));
}

void mTevCommon_BuildF180Command(QByteArray* c, QByteArray* p, QByteArray* e)
{
    // The hub commands use 0xF1 as the first byte of both the command and the expected reply.
    mTevCommon_BuildCommand(c, p, e, binaryCode(0xF1, 0x80), {}, binaryCode(0xF1, 0x01));
}

void mTevCommon_BuildF183Command(QByteArray* c, QByteArray* p, QByteArray* e)
{
    // F1 04 has the same 20-byte firmware layout as the AH reply.
    mTevCommon_BuildCommand(c, p, e, binaryCode(0xF1, 0x83), {}, binaryCode(0xF1, 0x04));
}
