/*
 * Placeholder frame that mirrors the data view's connected-device controls: Download appears once
 * a device file is named, and both buttons go off during a download and come back when the page
 * reports its end.
 */
#include "Instruments/File/Widgets/w_dataviewunavailable.h"

#include "ui_w_dataviewunavailable.h"

w_DataViewUnavailable::w_DataViewUnavailable(QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::w_DataViewUnavailable)
{
    ui->setupUi(this);
    // There is nothing to download before an instrument is connected.
    ui->conn_btn_Download->hide();
}

w_DataViewUnavailable::~w_DataViewUnavailable()
{
    delete ui;
}

void w_DataViewUnavailable::handle_setConnectedDevice(QString file)
{
    Q_UNUSED(file)
    ui->conn_btn_Download->show();
}

void w_DataViewUnavailable::handle_reImportConnectedDevice(bool newFile)
{
    Q_UNUSED(newFile)
    setConnectedDeviceButtonsEnabled(true);
}

void w_DataViewUnavailable::on_conn_btn_Download_clicked()
{
    // Both buttons stay off until handle_reImportConnectedDevice, so no second download or switch
    // to the file manager starts meanwhile.
    setConnectedDeviceButtonsEnabled(false);
    emit downloadConnectedDevice();
}

void w_DataViewUnavailable::on_conn_btn_ManageSd_clicked()
{
    emit manageSd();
}

void w_DataViewUnavailable::setConnectedDeviceButtonsEnabled(bool enabled)
{
    ui->conn_btn_Download->setEnabled(enabled);
    ui->conn_btn_ManageSd->setEnabled(enabled);
}
