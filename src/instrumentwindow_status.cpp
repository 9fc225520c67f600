// The instrument window's status bar: its entries, their refresh from the
// instrument's general values, and the one place where changes reach the
// widgets.
#include "instrumentwindow.h"

#include "ui_instrumentwindow.h"

#include "Communications/deviceconnection.h"
#include "Communications/instrument.h"
#include "Widgets/c_mylabel.h"
#include "Widgets/customstatusbarcontrol.h"

#include <QLabel>
#include <QMutexLocker>

namespace {
const QString INFORMATION_ICON = QStringLiteral(":/new/Images/Resources/icon_Information.png");
const QString TIME_AND_DATE_TIP = QStringLiteral("Click to update device date and time");
constexpr int WIDTH_OF_SAMPLE = -1;

// Copies one computed text and icon into an entry, always with an empty second text. Every caller
// in this file holds the control's lock while it runs.
void setItem(CustomStatusBarControl* control, StatusBarItem* item, const StatusBarValue& value)
{
    control->setItemText(item, value.text, QString());
    control->setItemIcon(item, value.icon);
}
} // namespace

// Creates the control as a child of the window and fills it in one pass under the control's lock.
// The serial is copied under the data lock, which is released first, so the two locks are never
// held together here. The radio entry exists only for a radio-modem connection. With no connection
// (m_connection null) it is left unset, and the later refreshes test it before use.
void instrumentWindow::createStatusBarItems()
{
    m_statusBarControl = new CustomStatusBarControl(this);
    CustomStatusBarControl* control = m_statusBarControl;
    // Every entry gets the same width argument and a sample text, passes false for the fourth
    // flag, and is clickable only when asked. Its first text is set at once, so it shows a label
    // before any values arrive.
    auto add = [control](const QString& name, const QString& sample, bool clickable, const QString& initial) {
        StatusBarItem* item = control->addItem(name, WIDTH_OF_SAMPLE, sample, false, clickable);
        control->setItemText(item, initial, QString());
        return item;
    };
    QString serial;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        serial = m_instrument->information.unitSerial;
    }
    control->lock();
    m_deviceInformationItem = add("DeviceInformation", "SN: FFFFFFFFFFFF", true, "SN: " + serial);
    control->setItemIcon(m_deviceInformationItem, INFORMATION_ICON);
    m_internalBatteryItem = add("InternalBattery", "99.99 (100mA), 99.99 deg.C ", false, "Battery:");
    m_externalSupplyItem = add("ExternalSupply", "No external power / charging", false, "External Supply:");
    m_sdCardItem = add("SDCardStatus", "No Card Inserted ", false, "SD Card Status");
    m_timeAndDateItem = add("TimeAndDate", "Date: 99/99/9999 Time: 99:99 ", true, "Time And Date");
    m_timeAndDateItem->textLabel->setToolTip(TIME_AND_DATE_TIP);
    if (m_connection && m_connection->connectionKind == CONNECTION_RADIO_MODEM)
        m_radioSignalItem = add("RFSignalStrength", "RSSI", false, "RSSI");
    control->unlock();
    // An entry shows its text from the pass after the one that adds it. Added
    // now, the entries show their texts from the first connection on, as they
    // do after a reconnection, also on a device that sends no general values
    // (a hub).
    sl_updateStatusBar();

    // Both entries were added clickable. Their text labels are cast to c_myLabel to reach its
    // clicked signal.
    connect(qobject_cast<c_myLabel*>(m_deviceInformationItem->textLabel), &c_myLabel::clicked, this,
            &instrumentWindow::onInformationLabelMouseClick);
    connect(qobject_cast<c_myLabel*>(m_timeAndDateItem->textLabel), &c_myLabel::clicked, this,
            &instrumentWindow::onTimeAndDateMouseClick);
}

// Does nothing until createStatusBarItems has made the control. It refreshes every entry except
// the device information one. The widgets are updated only after both locks are released, in the
// reverse of the order they were taken.
void instrumentWindow::sl_generalValuesLoaded()
{
    if (!m_statusBarControl)
        return;
    // The data lock first, then the control's: the order every page keeps.
    m_instrument->lockData();
    m_statusBarControl->lock();
    // refreshPowerItems may write information.charging, so it must run while the data lock is
    // held.
    refreshPowerItems(powerReadingsOf(*m_instrument));
    const DeviceInformation& info = m_instrument->information;
    setItem(m_statusBarControl, m_sdCardItem, sdCardStatus(info.sdCardState));
    setItem(m_statusBarControl, m_timeAndDateItem, instrumentClockStatus(info.instrumentClock));
    // Each general-values load adds one radio reading to the history, so the smoothing counts
    // loads, not time.
    if (m_radioSignalItem)
        refreshRadioSignalItem(m_instrument->radioSignalNumber);
    m_statusBarControl->unlock();
    m_instrument->unlockData();
    sl_updateStatusBar();
}

// The caller holds the data lock and the control's lock.
void instrumentWindow::refreshPowerItems(const PowerReadings& readings)
{
    // Starts from the reported charging state. Without the extended report, externalSupplyStatus
    // replaces it with a voltage-derived one, which is written back into the instrument record.
    // For example, a 5.0 V supply is present and below 7 V, so charging is true and the battery
    // icon gets the _Charging suffix.
    bool charging = readings.charging;
    setItem(m_statusBarControl, m_externalSupplyItem, externalSupplyStatus(readings, &charging));
    if (!readings.extendedSupplyReport)
        m_instrument->information.charging = charging;
    setItem(m_statusBarControl, m_internalBatteryItem, batteryStatus(readings, charging));
}

void instrumentWindow::refreshRadioSignalItem(int reading)
{
    // The history returns either the raw reading or the mean of the last five. For example, a
    // shown 64 gives the text "-64" and the four-bar icon.
    setItem(m_statusBarControl, m_radioSignalItem, radioSignalStatus(m_radioSignalHistory.add(reading)));
}

// The one place entry changes reach the QStatusBar. It does nothing before the control exists.
void instrumentWindow::sl_updateStatusBar()
{
    if (m_statusBarControl)
        m_statusBarControl->updateStatusBar(statusBar());
}

// Copies the five identity fields under the data lock, then takes the control's lock only for the
// text. The tooltip is set on the label directly, outside both locks, and carries the serials and
// firmware versions.
void instrumentWindow::updateDeviceInformationItem()
{
    if (!m_statusBarControl)
        return;
    QString serial, appSerial, comSerial, appFirmware, comFirmware;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        const DeviceInformation& info = m_instrument->information;
        serial = info.unitSerial;
        appSerial = info.appSerial;
        comSerial = info.comSerial;
        appFirmware = info.appFirmware;
        comFirmware = info.comFirmware;
    }
    m_statusBarControl->lock();
    m_statusBarControl->setItemText(m_deviceInformationItem, "SN: " + serial, QString());
    m_statusBarControl->unlock();
    sl_updateStatusBar();
    m_deviceInformationItem->textLabel->setToolTip(
        instrumentInformationToolTip(serial, appSerial, comSerial, appFirmware, comFirmware));
}
