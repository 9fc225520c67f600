#ifndef TEV_WIDGETS_W_DEVICEADDRESSINPUT_H
#define TEV_WIDGETS_W_DEVICEADDRESSINPUT_H

#include <QDialog>

class DeviceConnection;

namespace Ui {
class w_DeviceAddressInput;
}

// Asks for the 4-byte radio address of the device whose signal the radio
// test measures, and writes it into the connection record on OK.
class w_DeviceAddressInput : public QDialog
{
    Q_OBJECT

public:
    w_DeviceAddressInput(QWidget* parent, DeviceConnection* connection);
    ~w_DeviceAddressInput() override;

private slots:
    void on_pButtonCancel_clicked();
    void on_pButtonOK_clicked();

private:
    Ui::w_DeviceAddressInput* ui;
    DeviceConnection* m_connection;
};

#endif
