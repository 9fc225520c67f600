// Text and number conversions and the computer's regional
// settings as the instruments are told them.

#include "utility.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A decimals count of -1 (or any other negative count) means six decimals.
int effectiveDecimals(int decimals)
{
    return decimals < 0 ? 6 : decimals;
}

int decimalIntegerOrSentinel(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : INVALID_INT_VALUE;
}

QString localeFixed(double value, int decimals)
{
    return QLocale().toString(value, 'f', effectiveDecimals(decimals));
}

QString cFixed(double value, int decimals)
{
    return QString::number(value, 'f', effectiveDecimals(decimals));
}

// The nearest float to a number text: the text of the largest float
// (rounded up past it in decimal) still reads as it; farther out is no
// float at all.
bool nearestFloat(const QLocale& locale, const QString& text, float* value)
{
    bool ok = false;
    const double read = locale.toDouble(text, &ok);
    if (!ok)
        return false;
    const double largest = double(std::numeric_limits<float>::max());
    if (std::isfinite(read) && std::fabs(read) > largest) {
        // Half a unit in the last place above the largest float.
        if (std::fabs(read) >= largest + std::ldexp(1.0, 103))
            return false;
        *value = read < 0 ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
        return true;
    }
    *value = float(read);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Text to number

int GetIntFromString(QString text)
{
    return decimalIntegerOrSentinel(text);
}

int GetIntFromCharArray(const char* text)
{
    if (text == nullptr)
        return INVALID_INT_VALUE;
    return decimalIntegerOrSentinel(QString::fromLatin1(text));
}

int GetIntFromByteArray(QByteArray text)
{
    return decimalIntegerOrSentinel(QString::fromUtf8(text));
}

float GetFloatFromString(QString text, float defaultValue)
{
    bool ok = false;
    const float value = text.trimmed().toFloat(&ok);
    return ok ? value : defaultValue;
}

float GetFloatFromByteArray(QByteArray text)
{
    bool ok = false;
    const float value = QString::fromUtf8(text).trimmed().toFloat(&ok);
    return ok ? value : 0.0f;
}

float GetFloatFromLocaleString(QString text)
{
    return GetFloatFromLocaleStringOrDefault(text, 0.0f);
}

float GetFloatFromLocaleStringOrDefault(QString text, float defaultValue)
{
    bool ok = false;
    const float value = QLocale().toFloat(text, &ok);
    return ok ? value : defaultValue;
}

bool GetFloatFromLocaleStringExact(QString text, float* value)
{
    return nearestFloat(QLocale(), text.trimmed(), value);
}

double GetDoubleFromLocaleString(QString text, bool* ok)
{
    bool converted = false;
    double value = QLocale().toDouble(text, &converted);
    if (!converted)
        value = 0.0;
    if (ok != nullptr)
        *ok = converted;
    return value;
}

quint32 GetUIntFromHexString(QString text)
{
    bool ok = false;
    const quint32 value = text.toUInt(&ok, 16);
    return ok ? value : 0u;
}

quint32 GetUIntFromHexCharArray(const char* text)
{
    if (text == nullptr)
        return 0u;
    return GetUIntFromHexString(QString::fromLatin1(text));
}

// ---------------------------------------------------------------------------
// Number to text

QString GetZeroPaddedString(quint32 value, int width)
{
    return QString("%1").arg(value, qMax(width, 0), 10, QChar('0'));
}

QString GetSignedZeroPaddedString(qint32 value, int width)
{
    const quint32 magnitude = value < 0 ? quint32(0) - quint32(value) : quint32(value);
    return QString(value < 0 ? QChar('-') : QChar('+')) + GetZeroPaddedString(magnitude, width - 1);
}

QString GetZeroPaddedFloatString(float value, int width, int decimals)
{
    QString text = GetZeroPaddedFloatStringWithPoint(value, width, decimals);
    if (GetDecimalPointFromLocale() == QChar(','))
        text.replace(QChar('.'), QChar(','));
    return text;
}

QString GetZeroPaddedFloatStringWithPoint(float value, int width, int decimals)
{
    // NaN and negative zero compare as not below zero.
    const bool negative = value < 0.0f;
    const double magnitude = std::fabs(double(value));

    // 'F' writes the letters of infinity and NaN in upper case; arg() always
    // uses the C decimal point.
    QString text = QString("%1").arg(magnitude, qMax(width, 0), 'F', effectiveDecimals(decimals), QChar('0'));

    if (negative) {
        // The sign takes the place of a padding zero so the text keeps its
        // width. A zero is padding only when something other than the
        // decimal point follows it; when there is no such zero (the value
        // needs the full width or more) the sign is put in front and the
        // text grows, as positive values longer than the width do.
        const bool leadingPaddingZero = text.size() > 1 && text.at(0) == QChar('0') && text.at(1) != QChar('.');
        if (leadingPaddingZero)
            text[0] = QChar('-');
        else
            text.prepend(QChar('-'));
    }
    return text;
}

QString GetStringFromFloat(float value, int decimals)
{
    return cFixed(double(value), decimals);
}

QString GetStringFromFloatFormat(float value, int precision, char format)
{
    return QString::number(double(value), format, effectiveDecimals(precision));
}

QString GetStringFromDouble(double value, int decimals, bool useLocale)
{
    return useLocale ? localeFixed(value, decimals) : cFixed(value, decimals);
}

QString GetLocaleStringFromDouble(double value, int decimals)
{
    return localeFixed(value, decimals);
}

QString GetLocaleStringFromFloatOrText(float value, int decimals, QString replacement)
{
    if (std::isnan(value))
        return replacement;
    return localeFixed(double(value), decimals);
}

QString GetLocaleStringFromFloatExact(float value, QString replacement)
{
    if (std::isnan(value))
        return replacement;
    const QLocale locale;
    const auto readsBack = [&locale, value](const QString& text) {
        float read = 0;
        return nearestFloat(locale, text, &read) && read == value;
    };
    // Everyday magnitudes are written without an exponent ("900", not "9e+02").
    constexpr double PLAIN_FROM = 1e-4;
    constexpr double PLAIN_BELOW = 1e7;
    constexpr int MOST_PLAIN_DECIMALS = 12;
    const double magnitude = std::fabs(double(value));
    if (magnitude == 0.0 || (magnitude >= PLAIN_FROM && magnitude < PLAIN_BELOW)) {
        for (int decimals = 0; decimals <= MOST_PLAIN_DECIMALS; ++decimals) {
            const QString text = locale.toString(double(value), 'f', decimals);
            if (readsBack(text))
                return text;
        }
    }
    constexpr int FLOAT_ROUND_TRIP_DIGITS = std::numeric_limits<float>::max_digits10;
    for (int digits = 1; digits < FLOAT_ROUND_TRIP_DIGITS; ++digits) {
        const QString text = locale.toString(double(value), 'g', digits);
        if (readsBack(text))
            return text;
    }
    return locale.toString(double(value), 'g', FLOAT_ROUND_TRIP_DIGITS);
}

QString GetStringFromFloatOrText(float value, int decimals, QString replacement)
{
    if (std::isnan(value))
        return replacement;
    return cFixed(double(value), decimals);
}

QString RemoveTrailingZeros(QString text)
{
    // Only fixed-point texts are given; a text without a decimal separator
    // has no fraction and is returned unchanged (so 100 stays 100).
    if (!text.contains(QChar('.')) && !text.contains(QChar(',')))
        return text;

    QString result = text;
    int index = result.size() - 1;
    while (index > 0 && result.at(index) == QChar('0')) {
        result.chop(1);
        --index;
    }
    if (index > 0 && (result.at(index) == QChar('.') || result.at(index) == QChar(',')))
        result.chop(1);
    return result;
}

QString GetFileSizeString(quint32 size)
{
    if (size < 1024u)
        return QString("%1 B").arg(double(size), 0, 'f', 2);
    if (size < 1048576u)
        return QString("%1 kB").arg(double(size) / 1024.0, 0, 'f', 2);
    if (size < 1073741824u)
        return QString("%1 MB").arg(double(size) / 1048576.0, 0, 'f', 2);
    return QString();
}

// ---------------------------------------------------------------------------
// Missing measurements

float GetNaN()
{
    return std::numeric_limits<float>::quiet_NaN();
}

bool IsFloatEqual(float a, float b)
{
    const bool aNaN = std::isnan(a);
    const bool bNaN = std::isnan(b);
    if (aNaN || bNaN)
        return aNaN && bNaN;
    // Double precision so that the scaled difference cannot overflow.
    const double difference = std::fabs(double(a) - double(b));
    return difference * 100000.0 <= std::min(std::fabs(double(a)), std::fabs(double(b)));
}

// ---------------------------------------------------------------------------
// Regional settings

QChar GetDecimalPointFromLocale()
{
    const QString text = QLocale().toString(1.5, 'f', 1);
    return text.size() >= 2 ? text.at(1) : QChar('.');
}

QChar GetListSeparatorFromLocale()
{
    return GetDecimalPointFromLocale() == QChar('.') ? QChar(',') : QChar(';');
}

QString GetLocaleKeyFromDefaultLocale()
{
    return QLocale().name().trimmed().toLower();
}
