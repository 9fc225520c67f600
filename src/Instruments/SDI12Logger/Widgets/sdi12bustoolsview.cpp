/*
 * Drives the SDI-12 bus tools' widgets from the bus conversation's results. One group of methods
 * fills the device-query labels and shows only the actions the reply allows. Another switches the
 * scan buttons and progress bar between running and stopped, and showScanProgress falls back to
 * showScanStopped once the scan no longer goes on. sdi12AddressChangeRequest turns two typed
 * addresses into request bytes.
 */
#include "Instruments/SDI12Logger/Widgets/sdi12bustoolsview.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {

const QString NOT_KNOWN = QStringLiteral("--");
const QString SCANNING_FORMAT = QStringLiteral("Scanning address: %1");

} // namespace

// What a sensor says of itself is shown as text, never as markup.
void Sdi12BusToolsView::showDetail(QLabel* label, const QString& text)
{
    // PlainText keeps any markup-like characters in the sensor's reply from being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

void Sdi12BusToolsView::clearDeviceQuery() const
{
    for (QLabel* label : {address, sdiVersion, manufacturer, model, sensorVersion, information})
        showDetail(label, NOT_KNOWN);
    changeAddress->hide();
    changeAddressActivate->hide();
    viewChannels->hide();
    newAddress->hide();
}

bool Sdi12BusToolsView::showDeviceQuery(const busDevice& device) const
{
    query->setEnabled(true);
    const bool acknowledged = device.acknowledged != 0;
    const bool identified = device.identified != 0;
    // The address is shown only when the device acknowledged, and the details only when it
    // identified itself. An acknowledged but unidentified device shows its address and the
    // change-address button, hides View Channels, and makes this return false.
    showDetail(address, acknowledged ? QString(QChar::fromLatin1(device.address)) : NOT_KNOWN);
    changeAddressActivate->setVisible(acknowledged);
    viewChannels->setVisible(identified);
    showDetail(sdiVersion, identified ? device.sdiVersion : NOT_KNOWN);
    showDetail(manufacturer, identified ? device.manufacturer : NOT_KNOWN);
    showDetail(model, identified ? device.model : NOT_KNOWN);
    showDetail(sensorVersion, identified ? device.sensorVersion : NOT_KNOWN);
    showDetail(information, identified ? device.sensorInformation : NOT_KNOWN);
    return acknowledged && identified;
}

void Sdi12BusToolsView::showChangeAddressEntry() const
{
    changeAddressActivate->hide();
    changeAddress->show();
    newAddress->clear();
    newAddress->show();
}

void Sdi12BusToolsView::showScanStarted() const
{
    beginScan->setEnabled(false);
    stopScan->setEnabled(true);
    scanProgress->setValue(0);
    scanProgress->show();
    // A scan is shown as starting from address '0' before the first progress report arrives.
    scanAddress->setText(SCANNING_FORMAT.arg(QLatin1Char('0')));
}

void Sdi12BusToolsView::showScanStopped() const
{
    beginScan->setEnabled(true);
    stopScan->setEnabled(false);
    scanAddress->clear();
    scanProgress->setValue(0);
    scanProgress->hide();
}

void Sdi12BusToolsView::showScanProgress(const Sdi12ScanProgress& progress) const
{
    // A report that the scan no longer goes on resets the controls to the stopped state instead of
    // showing its values.
    if (!progress.goesOn) {
        showScanStopped();
        return;
    }
    scanAddress->setText(SCANNING_FORMAT.arg(QChar::fromLatin1(progress.nextAddress)));
    scanProgress->setValue(progress.percent);
}

bool sdi12AddressChangeRequest(const QString& oldAddress, const QString& newAddress, QByteArray* request)
{
    // Both texts are checked first, so only their first characters, known to be valid, go into the
    // request.
    if (!isSdi12AddressText(oldAddress) || !isSdi12AddressText(newAddress))
        return false;
    *request = sdi12BusRequest(SDI12_BUS_CHANGE_ADDRESS, oldAddress.at(0).toLatin1(), newAddress.at(0).toLatin1());
    return true;
}
