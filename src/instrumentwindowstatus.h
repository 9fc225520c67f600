#ifndef TEV_INSTRUMENTWINDOWSTATUS_H
#define TEV_INSTRUMENTWINDOWSTATUS_H

// How the instrument window turns an instrument's general values into the
// texts and icons of its status bar. Free of widgets and locks: the window
// reads the values under the instrument's data lock and hands them in.

#include <QDateTime>
#include <QList>
#include <QString>

class c_Instrument;

// One status-bar entry's text and icon resource path.
struct StatusBarValue
{
    QString text;
    QString icon;
};

// The general values of one status-bar refresh, as the instrument reported them.
struct PowerReadings
{
    bool batteryVoltageShown = true;
    bool batteryTemperatureShown = false;
    bool extendedSupplyReport = false;
    float batteryVoltage = 0;     // V
    float chargeCurrent = 0;      // mA
    float batteryTemperature = 0; // degrees C
    bool charging = false;
    float supplyVoltage = 0; // V
    float supplyCurrent = 0; // mA
    int supplyKind = 0;      // 1 solar or power supply, 2 USB
};

// The readings of the instrument record; the caller holds its data lock.
PowerReadings powerReadingsOf(const c_Instrument& instrument);

// The external supply. Without the extended supply report the instrument
// does not say whether it charges, so the supply voltage decides and
// *charging is set; with it *charging is left as reported.
StatusBarValue externalSupplyStatus(const PowerReadings& readings, bool* charging);

// The internal battery, with the charging state the supply step settled.
StatusBarValue batteryStatus(const PowerReadings& readings, bool charging);

StatusBarValue sdCardStatus(int sdCardState);

StatusBarValue instrumentClockStatus(const QDateTime& clock);

// The icon of a radio signal shown as -value.
QString radioSignalIcon(int shownValue);

// The last radio signal readings of a connection. Until five readings have
// arrived each one is shown as it is; from then on the mean of the last five
// (truncated) is shown.
class RadioSignalHistory
{
public:
    static constexpr int kLength = 5;

    // Records the reading; returns the value to show.
    int add(int reading);
    const QList<int>& readings() const { return m_readings; }

private:
    QList<int> m_readings;
};

StatusBarValue radioSignalStatus(int shownValue);

#endif
