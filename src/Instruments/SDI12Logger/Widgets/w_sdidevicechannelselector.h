#ifndef TEV_INSTRUMENTS_SDI12LOGGER_WIDGETS_W_SDIDEVICECHANNELSELECTOR_H
#define TEV_INSTRUMENTS_SDI12LOGGER_WIDGETS_W_SDIDEVICECHANNELSELECTOR_H

#include <QAbstractTableModel>
#include <QDialog>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableView;
class QVBoxLayout;
class c_Instrument;
class sdi12DeviceDatabase;
struct busDevice;
struct sdi12SensorRecord;

// Under the instrument's data lock: whether a channel of the working list
// already reads that value (address, measurement number and result number
// characters) of an SDI-12 device.
bool isSdi12ChannelConfigured(c_Instrument* instrument, quint8 address, quint8 measurementNumber,
                              quint8 resultNumber);

// The dialog that offers the channels of one SDI-12 device found on the bus:
// the measurements the sensor database knows for its make and model, those
// already configured highlighted, and one sig_AddChannel per measurement the
// user picks. The caller keeps the device and the database alive while the
// dialog is open.
class w_sdiDeviceChannelSelector : public QDialog
{
    Q_OBJECT
public:
    class tableModel;

    w_sdiDeviceChannelSelector(QWidget* parent, c_Instrument* instrument, sdi12DeviceDatabase* database,
                               busDevice* device);

    const sdi12SensorRecord* sensor() const { return m_sensor; }

signals:
    void sig_AddChannel(QString Name, QString Unit, uchar address, uchar type, uchar measurementNumber,
                        uchar resultNumber, uint DeviceID);

public slots:
    void sl_TableRefreshed();
    void on_btn_AddChannels_clicked();
    void on_btn_Done_clicked();

private:
    void buildForm();

    c_Instrument* m_instrument;
    sdi12DeviceDatabase* m_database;
    busDevice* m_device;
    const sdi12SensorRecord* m_sensor;
    tableModel* m_model = nullptr;
    QVBoxLayout* m_verticalLayout = nullptr;
    QLabel* m_label = nullptr;
    QTableView* m_table = nullptr;
    QHBoxLayout* m_buttonLayout = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_doneButton = nullptr;
};

// The measurements of the matched sensor, one row each.
class w_sdiDeviceChannelSelector::tableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    tableModel(w_sdiDeviceChannelSelector* dialog, c_Instrument* instrument, const sdi12SensorRecord* sensor,
               char address);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    friend class w_sdiDeviceChannelSelector;
    c_Instrument* m_instrument;
    const sdi12SensorRecord* m_sensor;
    char m_address;
};

#endif
