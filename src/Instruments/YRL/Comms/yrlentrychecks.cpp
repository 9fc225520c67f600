/*
 * Each check inspects one user entry and writes its output only once the whole entry passes; the
 * file check instead writes a reason for the first of its three tests to fail, taken in the order
 * size, readability, model.
 */
#include "Instruments/YRL/Comms/yrlentrychecks.h"

#include "Helper/configwriter.h"
#include "Helper/utility.h"
#include "Instruments/SDI12Logger/Comms/sdi12recordparts.h"
#include "Instruments/YRL/Comms/yrlconfiguration.h"

#include <cmath>

namespace {
constexpr int ALARM_RECEIVER_BYTES = 4;
} // namespace

bool checkYrlConfigurationFileToLoad(cConfigWriter& file, const QString& modelCode, QString* reason)
{
    const QString path = file.fileName();
    // The size test comes before the general read test, so an oversized file gets its own reason
    // rather than "could not be read".
    if (file.lastReadStatus() == cConfigWriter::ReadStatus::TooLarge) {
        *reason = QStringLiteral("The file %1 is too large to be a HUX configuration.").arg(path);
        return false;
    }
    if (!file.lastReadSucceeded()) {
        *reason = QStringLiteral("The file %1 could not be read.").arg(path);
        return false;
    }
    if (!namesConfigurationFileModel(file, modelCode)) {
        *reason = QStringLiteral("The file %1 is not a configuration saved for this kind of HUX.").arg(path);
        return false;
    }
    return true;
}

bool readAlarmReceiverText(const QString& text, QByteArray* receiver)
{
    const QString digits = text.trimmed();
    if (digits.isEmpty()) {
        *receiver = QByteArray(ALARM_RECEIVER_BYTES, '\0');
        return true;
    }
    // Whatever the hex helper makes of the text, only a result of exactly four bytes is taken.
    const QByteArray bytes = GetByteArrayFromHexAddress(digits);
    if (bytes.size() != ALARM_RECEIVER_BYTES)
        return false;
    *receiver = bytes;
    return true;
}

bool readRefreshTimeText(const QString& text, quint32* seconds)
{
    bool ok = false;
    // Base 10 only, after trimming: "60" and " 3600 " pass, while "59", "3601", "-1" and "0x3C"
    // fail.
    const uint value = text.trimmed().toUInt(&ok, 10);
    if (!ok || value < YRL_REFRESH_TIME_MIN || value > YRL_REFRESH_TIME_MAX)
        return false;
    *seconds = value;
    return true;
}

bool readAlarmThresholdText(const QString& text, float* value)
{
    float read = 0;
    // Infinity and NaN are refused even when the locale parse accepts them.
    if (!GetFloatFromLocaleStringExact(text, &read) || !std::isfinite(read))
        return false;
    *value = read;
    return true;
}
