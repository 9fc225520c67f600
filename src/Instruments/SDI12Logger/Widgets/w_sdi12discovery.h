#ifndef TEV_INSTRUMENTS_SDI12LOGGER_WIDGETS_W_SDI12DISCOVERY_H
#define TEV_INSTRUMENTS_SDI12LOGGER_WIDGETS_W_SDI12DISCOVERY_H

#include <QByteArray>
#include <QFrame>
#include <QModelIndex>
#include <QString>

class SDI12LoggerConfiguration;
class c_Instrument;
class sdi12DeviceDatabase;
struct busDevice;

namespace Ui {
class w_SDI12Discovery;
}

// The SDI-12 bus tools of an SDI-12 logger or of a hub's SDI-12 side:
// switches the logger's SDI-12 configuration mode, identifies the single
// sensor on the bus, scans the 62 addresses, changes an address, and turns
// measurements of a found sensor into channels of the working list through
// the channel selector. It reaches the bus only through the read-back
// record's bus inquiry and two requests of the handler of the request type
// it is given (configuration mode and bus operation); its owner passes the
// finished requests to sl_RequestHandled. It shows its messages through
// sig_ConfigurationUpdateBox.
class w_SDI12Discovery : public QFrame
{
    Q_OBJECT
public:
    w_SDI12Discovery(c_Instrument* instrument, SDI12LoggerConfiguration* readBack, SDI12LoggerConfiguration* edited,
                     int requestType, QWidget* parent);
    ~w_SDI12Discovery() override;

    // Whether a channel of the working list reads that value of a device
    // (address, measurement number and result number characters).
    bool isChannelConfigured(quint8 address, quint8 measurementNumber, quint8 resultNumber) const;

signals:
    void sig_ConfigurationUpdateBox(QString Title, QString Message);
    // False while a configuration-mode request of the frame runs.
    void parentEnabledChanged(bool enabled);
    void channelAdded();

public slots:
    void configurationLoaded();
    void sl_RequestHandled(bool OK, int Request);
    void on_btn_SDI12_StopScan_clicked();
    void on_btn_SDI12_BeginScan_clicked();
    void on_btn_SDI12_DeviceQuery_clicked();
    void on_btn_SDI12_ToggleConfigurationMode_clicked();
    void on_btn_SDI_ChangeAddress_clicked();
    void on_btn_SDI_DeviceQueryChangeAddress_clicked();
    void on_btn_SDI_DeviceQueryChangeAddressActivate_clicked();
    void on_btn_SDI_DeviceQuery_ViewAvailableChannels_clicked();
    void table_BusScan_DoubleClicked(QModelIndex index);
    void sl_BusScanDataChanged();
    void addSDI12Channel(QString Name, QString Unit, uchar address, uchar type, uchar measurementNumber,
                         uchar resultNumber, uint DeviceID);

private:
    void showConfigurationMode();
    void clearDeviceQueryDisplay();
    // The caller holds the data lock.
    void showStoppedScan();
    // Under the data lock: a fresh request of that operation; then queues
    // the bus operation.
    void prepareBusOperation(int operation, const QByteArray& request);
    void startAddressChange(int operation, const QString& oldAddress, const QString& newAddress);
    void queueRequest(int request);
    void showBusResult(int operation);
    void showDeviceQuery();
    void showScanStep();
    void openChannelSelector(busDevice device);

    Ui::w_SDI12Discovery* ui;
    c_Instrument* m_instrument;
    SDI12LoggerConfiguration* m_readBack;
    sdi12DeviceDatabase* m_database;
    int m_requestType;
};

#endif
