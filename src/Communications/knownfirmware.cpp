/*
 * Stores and fetches the firmware version text of each serial in the user's QSettings, under the
 * InstrumentFirmware group.
 */
#include "Communications/knownfirmware.h"

#include "Helper/utility.h"

#include <QRegularExpression>
#include <QSettings>

namespace {

const QString GROUP = QStringLiteral("InstrumentFirmware");
constexpr int VERSION_LENGTH_LIMIT = 32;

// A serial from a device or a service becomes a settings key only when it
// cannot name a group or another key.
QString keyOf(const QString& unitSerial)
{
    static const QRegularExpression usable(QStringLiteral("^[A-Za-z0-9_-]{1,32}$"));
    const QString serial = unitSerial.trimmed();
    // Upper-casing lets "ab12" and "AB12" share one key; a serial holding '/' or spaces gets an
    // empty key, which both callers take as nothing to keep or find.
    return usable.match(serial).hasMatch() ? GROUP + QLatin1Char('/') + serial.toUpper() : QString();
}

} // namespace

void rememberInstrumentFirmware(const QString& unitSerial, const QString& version)
{
    const QString key = keyOf(unitSerial);
    const QString text = version.trimmed().left(VERSION_LENGTH_LIMIT);
    if (key.isEmpty() || text.isEmpty())
        return;
    QSettings settings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION);
    // The store is written only when the text changes.
    if (settings.value(key).toString() != text)
        settings.setValue(key, text);
}

QString rememberedInstrumentFirmware(const QString& unitSerial)
{
    const QString key = keyOf(unitSerial);
    if (key.isEmpty())
        return QString();
    QSettings settings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION);
    return settings.value(key).toString().trimmed().left(VERSION_LENGTH_LIMIT);
}
