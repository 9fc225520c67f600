#ifndef TEV_INSTRUMENTS_SDI12LOGGER_WIDGETS_SDI12BUSTOOLSVIEW_H
#define TEV_INSTRUMENTS_SDI12LOGGER_WIDGETS_SDI12BUSTOOLSVIEW_H

// The controls of the SDI-12 bus tools as the SDI-12 logger's frame and the
// weather station's page both have them (under the same object names), and
// what they show of the bus conversation.

#include "Instruments/SDI12Logger/Comms/sdi12busconversation.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QString;

struct Sdi12BusToolsView
{
    QLabel* address;
    QLabel* sdiVersion;
    QLabel* manufacturer;
    QLabel* model;
    QLabel* sensorVersion;
    QLabel* information;
    QPushButton* query;
    QPushButton* changeAddressActivate;
    QPushButton* changeAddress;
    QPushButton* viewChannels;
    QLineEdit* newAddress;
    QPushButton* beginScan;
    QPushButton* stopScan;
    QLabel* scanAddress;
    QProgressBar* scanProgress;

    // Every detail of the queried device "--", its actions hidden.
    void clearDeviceQuery() const;
    // False when not all details were obtained.
    bool showDeviceQuery(const busDevice& device) const;
    void showChangeAddressEntry() const;
    void showScanStarted() const;
    void showScanStopped() const;
    void showScanProgress(const Sdi12ScanProgress& progress) const;

private:
    static void showDetail(QLabel* label, const QString& text);
};

// The view of a form that has the bus tools' controls.
template <typename Form>
Sdi12BusToolsView sdi12BusToolsView(Form* ui)
{
    return {ui->lbl_SDI_DeviceQuery_Address,
            ui->lbl_SDI_DeviceQuery_SDIVersion,
            ui->lbl_SDI_DeviceQuery_Manufacturer,
            ui->lbl_SDI_DeviceQuery_Model,
            ui->lbl_SDI_DeviceQuery_SensorVersion,
            ui->lbl_SDI_DeviceQuery_SensorInformation,
            ui->btn_SDI12_DeviceQuery,
            ui->btn_SDI_DeviceQueryChangeAddressActivate,
            ui->btn_SDI_DeviceQueryChangeAddress,
            ui->btn_SDI_DeviceQuery_ViewAvailableChannels,
            ui->txt_SDI_DeviceQueryNewAddres,
            ui->btn_SDI12_BeginScan,
            ui->btn_SDI12_StopScan,
            ui->lbl_SDI_BusScan_CurrentAddress,
            ui->pBar_SDI12_DeviceScan};
}

// The request bytes of an address change typed by the user; false when
// either address is not one SDI-12 address character.
bool sdi12AddressChangeRequest(const QString& oldAddress, const QString& newAddress, QByteArray* request);

#endif
