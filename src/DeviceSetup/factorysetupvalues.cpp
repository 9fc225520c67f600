/*
 * Widget-free rules for the factory setup pages. Typed numbers are parsed in the user's locale
 * first, then the C locale. Unit serials are built from a prefix padded to four characters plus
 * year, month and number texts. Board serials are graded by length and hex digits, and the radio
 * offset moves in whole 1569 Hz steps.
 */
#include "DeviceSetup/factorysetupvalues.h"

#include "Helper/utility.h"

#include <QLocale>

#include <cmath>

float GetFloatFromTypedString(const QString& text)
{
    const QString trimmed = text.trimmed();
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    // Group separators are rejected before the C-locale retry: in a German locale "1,5" parses at
    // once, while "1.5" fails there and the C locale reads it as 1.5.
    float value = locale.toFloat(trimmed, &ok);
    if (!ok)
        value = QLocale::c().toFloat(trimmed, &ok);
    return ok && std::isfinite(value) ? value : GetNaN();
}

QString unitSerialPrefixText(const QString& comboText)
{
    // Trimming comes after upper-casing, and the pad truncates: " ab" gives "AB--" and "abcde"
    // gives "ABCD".
    return comboText.toUpper().trimmed().leftJustified(4, '-', true);
}

QString base36Digit(int value)
{
    return GetBase36String(value).right(1);
}

QString composeUnitSerial(const QString& prefix, const QString& year, const QString& month, const QString& number)
{
    // Unlike unitSerialPrefixText, this pad does not truncate, so a prefix longer than four
    // characters is kept whole.
    return prefix.leftJustified(4, '-') + year + month + number;
}

bool hasIllegalUnitSerialCharacters(const QString& serial)
{
    static const QString illegal = QStringLiteral("-_<>+*&@#$%^()/\\[]{}?=");
    for (const QChar c : illegal) {
        if (serial.contains(c))
            return true;
    }
    return false;
}

QStringList unitSerialPrefixesFor(const QString& appUnitType)
{
    // Only the first three characters count, in any case: "KLV-2" and "klv" both select the first
    // row.
    const QString key = appUnitType.trimmed().left(3).toLower();
    if (key == "klv")
        return {"KLV1", "BRT1"};
    if (key == "tzp")
        return {"TZP1"};
    if (key == "gwn")
        return {"GWN1", "PRK1", "JEF1", "WEK1", "PUX1"};
    if (key == "mrx")
        return {"MRX1"};
    if (key == "yrl")
        return {"yrl1", "hux1"};
    if (key == "den")
        return {"zol1"};
    if (key == "dyn")
        return {"cav1"};
    return {};
}

int checkBoardSerial(const QString& text)
{
    const int length = text.trimmed().size();
    if (length == 0)
        return BOARD_SERIAL_EMPTY;
    if (length < 8)
        return BOARD_SERIAL_SHORT;
    return IsHexString(text) ? BOARD_SERIAL_VALID : BOARD_SERIAL_INVALID;
}

int roundHalfUp(float value)
{
    const double x = double(value);
    if (x >= 0)
        return int(std::trunc(x + 0.5));
    // A negative value is shifted by the whole number at or below x - 1 to a positive fraction,
    // rounded there and shifted back: -2.5 gives trunc(-3.5) = -3, then trunc(0.5 + 0.5) = 1, and
    // 1 - 3 = -2.
    return int(std::trunc(x - std::trunc(x - 1) + 0.5) + std::trunc(x - 1));
}

RfAdjustment calculateRfAdjustment(float measuredGHz, float desiredGHz, float offset)
{
    RfAdjustment result;
    const float measured = measuredGHz * 1000000000.0f;
    const float desired = desiredGHz * 1000000000.0f;
    float newOffset = offset;
    // If either input is not-a-number, neither comparison holds and the result stays UNCHANGED
    // with a zero difference.
    if (measured < desired) {
        result.differenceHz = desired - measured;
        newOffset = offset + result.differenceHz / RF_STEP_HZ;
    } else if (measured > desired) {
        result.differenceHz = measured - desired;
        newOffset = offset - result.differenceHz / RF_STEP_HZ;
    } else {
        return result;
    }
    if (result.differenceHz > RF_MAX_DIFFERENCE_HZ) {
        result.outcome = RfAdjustment::TOO_FAR;
        return result;
    }
    // Example: offset 5 with the carrier 3138 Hz below the desired one gives 5 + 3138 / 1569 = 7.
    // The difference limit is checked before rounding and the ±127 range after it.
    const int rounded = roundHalfUp(newOffset);
    if (rounded < -RF_OFFSET_LIMIT || rounded > RF_OFFSET_LIMIT) {
        result.outcome = RfAdjustment::OUT_OF_RANGE;
        return result;
    }
    result.outcome = RfAdjustment::ADJUSTED;
    result.offset = rounded;
    return result;
}
