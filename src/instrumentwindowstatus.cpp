/*
 * Turns a snapshot of an instrument's power, SD-card, clock and radio values into status-bar texts
 * and icon resource paths. powerReadingsOf copies the values and feature flags once.
 * externalSupplyStatus then settles the charging state, which batteryStatus uses for its text and
 * icon suffix, so they must be called in that order. Radio values are smoothed by
 * RadioSignalHistory before radioSignalStatus formats them as a negative number with a bar icon.
 */
#include "instrumentwindowstatus.h"

#include "Communications/deviceinformation.h"
#include "Communications/instrument.h"
#include "Helper/utility.h"

namespace {
const QString STATUS_ICONS = QStringLiteral(":/new/status/Resources/");
const QString SIGNAL_ICONS = QStringLiteral(":/new/Images/Resources/");

// Without the extended report: above this the supply is there, below the
// second threshold it charges the battery.
constexpr float SUPPLY_PRESENT_ABOVE_V = 4.0f;
// Basic report: a supply above 4 V and below 7 V is present and charging, 7 V or more is present
// but not charging, and 4 V or less counts as absent. For example, 12 V shows as present and not
// charging.
constexpr float SUPPLY_CHARGES_BELOW_V = 7.0f;
// Solar or power supply with the extended report.
constexpr float SOLAR_LOW_UP_TO_V = 3.0f;
// With the extended report, 13.5 V gives the orange icon and the text "13.50 V, <current> mA". 15
// V or more gives green, and 3 V or less gives the plain icon with the "Low" text.
constexpr float SOLAR_ORANGE_FROM_V = 12.0f;
constexpr float SOLAR_GREEN_FROM_V = 15.0f;
constexpr float BATTERY_ORANGE_FROM_V = 3.5f;
constexpr float BATTERY_GREEN_FROM_V = 3.8f;

// Any other supply kind, 0 included, shows as no external supply.
constexpr int SUPPLY_KIND_SOLAR = 1;
constexpr int SUPPLY_KIND_USB = 2;

StatusBarValue noExternalSupply()
{
    return {QStringLiteral("No External Supply"), STATUS_ICONS + "status_ExternalSupply_NoSolar.png"};
}

// Writes *charging on both branches, so charging must point to a valid bool.
StatusBarValue basicSupplyStatus(const PowerReadings& readings, bool* charging)
{
    if (readings.supplyVoltage > SUPPLY_PRESENT_ABOVE_V) {
        *charging = readings.supplyVoltage < SUPPLY_CHARGES_BELOW_V;
        return {QStringLiteral("External Supply Present"), STATUS_ICONS + "status_ExternalSupply_Solar_Green.png"};
    }
    *charging = false;
    return noExternalSupply();
}

StatusBarValue solarSupplyStatus(const PowerReadings& readings)
{
    const float volts = readings.supplyVoltage;
    QString icon = "status_ExternalSupply_Solar.png";
    if (volts >= SOLAR_GREEN_FROM_V)
        icon = "status_ExternalSupply_Solar_Green.png";
    else if (volts >= SOLAR_ORANGE_FROM_V)
        icon = "status_ExternalSupply_Solar_Orange.png";
    QString text = QStringLiteral("Solar/Power Supply Low");
    if (volts > SOLAR_LOW_UP_TO_V) {
        text = GetLocaleStringFromDouble(double(volts), 2) + " V, "
            + GetLocaleStringFromDouble(double(readings.supplyCurrent), 2) + " mA";
    }
    return {text, STATUS_ICONS + icon};
}
} // namespace

PowerReadings powerReadingsOf(const c_Instrument& instrument)
{
    const DeviceInformation& info = instrument.information;
    PowerReadings readings;
    // The feature flags decide which parts of the battery text appear and which supply rule
    // applies. The caller holds the data lock for the whole copy.
    readings.batteryVoltageShown = instrument.featureFlag(FEATURE_BATTERY_VOLTAGE);
    readings.batteryTemperatureShown = instrument.featureFlag(FEATURE_BATTERY_TEMPERATURE);
    readings.extendedSupplyReport = instrument.featureFlag(FEATURE_EXTERNAL_SUPPLY);
    readings.batteryVoltage = info.batteryVoltage;
    readings.chargeCurrent = info.chargeCurrent;
    readings.batteryTemperature = info.batteryTemperature;
    readings.charging = info.charging;
    readings.supplyVoltage = info.supplyVoltage;
    readings.supplyCurrent = info.supplyCurrent;
    readings.supplyKind = info.supplyKind;
    return readings;
}

StatusBarValue externalSupplyStatus(const PowerReadings& readings, bool* charging)
{
    if (!readings.extendedSupplyReport)
        return basicSupplyStatus(readings, charging);
    *charging = readings.charging;
    switch (readings.supplyKind) {
    case SUPPLY_KIND_SOLAR: return solarSupplyStatus(readings);
    case SUPPLY_KIND_USB: return {QStringLiteral("USB Power"), STATUS_ICONS + "status_ExternalSupply_USB.png"};
    default: return noExternalSupply();
    }
}

// Example: voltage shown, 3.9 V, charging at 150.7 mA, temperature hidden gives "3.90 V (150mA)",
// since the current is truncated, and the icon status_Battery_GREEN_Charging.png. The colour comes
// from the voltage even when the voltage is not shown.
StatusBarValue batteryStatus(const PowerReadings& readings, bool charging)
{
    QString text;
    if (readings.batteryVoltageShown)
        text = GetLocaleStringFromDouble(double(readings.batteryVoltage), 2) + " V";
    if (charging)
        text += " (" + QString::number(int(readings.chargeCurrent)) + "mA)";
    if (readings.batteryTemperatureShown)
        text += ", " + GetLocaleStringFromDouble(double(readings.batteryTemperature), 2) + " deg.C";

    QString colour = "RED";
    if (readings.batteryVoltage >= BATTERY_GREEN_FROM_V)
        colour = "GREEN";
    else if (readings.batteryVoltage >= BATTERY_ORANGE_FROM_V)
        colour = "ORANGE";
    const QString icon = "status_Battery_" + colour + (charging ? "_Charging.png" : ".png");
    return {text, STATUS_ICONS + icon};
}

// A linear search through fixed pairs. A state not in the list gives "Unknown Status" with the
// error icon, which several known states also share.
StatusBarValue sdCardStatus(int sdCardState)
{
    static const struct
    {
        int state;
        const char* text;
        const char* icon;
    } states[] = {
        {SD_NO_CARD, "No Card Inserted", "status_SDCard_NoCard.png"},
        {SD_ERROR, "Card Error", "status_SDCard_ERROR.png"},
        {SD_FILENAME_ERROR, "Filename Error", "status_SDCard_ERROR.png"},
        {SD_WRONG_FORMAT, "Wrong Format", "status_SDCard_ERROR.png"},
        {SD_STOPPED, "Card Stopped", "status_SDCard_ERROR.png"},
        {SD_IN_USE, "Card In Use", "status_SDCard_OK.png"},
        {SD_OK, "Card OK", "status_SDCard_OK.png"},
        {SD_INSERTED, "Card Inserted", "status_SDCard_Inserted.png"},
    };
    for (const auto& entry : states) {
        if (entry.state == sdCardState)
            return {QString::fromLatin1(entry.text), STATUS_ICONS + QLatin1String(entry.icon)};
    }
    return {QStringLiteral("Unknown Status"), STATUS_ICONS + "status_SDCard_ERROR.png"};
}

StatusBarValue instrumentClockStatus(const QDateTime& clock)
{
    // The date comes first, then the time in 24-hour form. An invalid QDateTime gives an empty
    // text.
    return {clock.toString("dd/MM/yyyy, hh:mm"), STATUS_ICONS + "status_TimeAndDate_Black.png"};
}

// A lower shown value means a stronger signal: below 60 gives five bars, 60 to 69 four, 70 to 74
// three, 75 to 79 two, and 80 or more one. For example, 72 gives RF_3.png.
QString radioSignalIcon(int shownValue)
{
    int bars = 1;
    if (shownValue < 60)
        bars = 5;
    else if (shownValue < 70)
        bars = 4;
    else if (shownValue < 75)
        bars = 3;
    else if (shownValue < 80)
        bars = 2;
    return SIGNAL_ICONS + QString("RF_%1.png").arg(bars);
}

StatusBarValue radioSignalStatus(int shownValue)
{
    return {QString("-%1").arg(shownValue), radioSignalIcon(shownValue)};
}

// The first five readings are returned unchanged. From the sixth on, the oldest is dropped and the
// truncated mean of the five kept is returned. For example, after 60, 62, 64, 66 and 68, a reading
// of 70 leaves 62 to 70, which sum to 330, so 66 is returned.
int RadioSignalHistory::add(int reading)
{
    if (m_readings.size() < kLength) {
        m_readings.append(reading);
        return reading;
    }
    m_readings.removeFirst();
    m_readings.append(reading);
    int sum = 0;
    for (int value : qAsConst(m_readings))
        sum += value;
    return sum / m_readings.size();
}
