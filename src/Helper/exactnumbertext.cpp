#include "Helper/exactnumbertext.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace {

// Nine significant digits are always enough for a float to read back
// exactly.
constexpr int MOST_FLOAT_DIGITS = 9;

QLocale userFormat()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

// The float a decimal text stands for: the nearest one, so that the
// largest float's own text reads back as it, and nothing for a text beyond
// the float range.
bool toNearestFloat(const QLocale& locale, const QString& text, float* value)
{
    bool ok = false;
    const double read = locale.toDouble(text, &ok);
    if (!ok)
        return false;
    const double largest = double(std::numeric_limits<float>::max());
    // Half a unit in the last place above the largest float still rounds to it.
    const double limit = largest + std::ldexp(1.0, 103);
    if (std::isfinite(read) && std::fabs(read) > largest) {
        if (std::fabs(read) >= limit)
            return false;
        *value = read < 0 ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
        return true;
    }
    *value = float(read);
    return true;
}

} // namespace

QString GetExactLocaleStringFromFloat(float value)
{
    const QLocale locale = userFormat();
    if (!std::isfinite(value))
        return locale.toString(double(value), 'g', MOST_FLOAT_DIGITS);
    for (int digits = 1; digits < MOST_FLOAT_DIGITS; ++digits) {
        const QString text = locale.toString(double(value), 'g', digits);
        float read = 0;
        if (toNearestFloat(locale, text, &read) && read == value)
            return text;
    }
    return locale.toString(double(value), 'g', MOST_FLOAT_DIGITS);
}

bool ReadFloatFromLocaleString(const QString& text, float* value)
{
    return toNearestFloat(userFormat(), text.trimmed(), value);
}
