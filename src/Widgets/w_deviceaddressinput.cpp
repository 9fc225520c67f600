/*
 * Dialog that asks for a device's radio address as hexadecimal text, filled in from the connection
 * record. OK converts the text to bytes and refuses anything but four bytes. It then stores the
 * bytes, the upper-cased text and an emptied unit serial in the record.
 */
#include "w_deviceaddressinput.h"

#include "ui_w_deviceaddressinput.h"

#include "Communications/deviceconnection.h"
#include "Helper/prompt.h"
#include "Helper/utility.h"

w_DeviceAddressInput::w_DeviceAddressInput(QWidget* parent, DeviceConnection* connection)
    : QDialog(parent), ui(new Ui::w_DeviceAddressInput), m_connection(connection)
{
    ui->setupUi(this);
    if (m_connection)
        ui->lineEdit->setText(m_connection->addressText.trimmed());
}

w_DeviceAddressInput::~w_DeviceAddressInput()
{
    delete ui;
}

void w_DeviceAddressInput::on_pButtonCancel_clicked()
{
    done(QDialog::Rejected);
}

void w_DeviceAddressInput::on_pButtonOK_clicked()
{
    const QString text = ui->lineEdit->text();
    // Eight hexadecimal digits and nothing else: no sign, no blanks.
    const QByteArray address = GetByteArrayFromHexAddress(text);
    // Any text that does not give exactly four bytes keeps the dialog open after the message.
    if (address.size() != 4) {
        prompt::information(this, tr("Error"), tr("Device address format incorrect. Check address and try again"));
        return;
    }
    if (m_connection) {
        m_connection->address = address;
        m_connection->addressText = text.toUpper();
        // The record's unit serial is emptied whenever a new address is stored.
        m_connection->unitSerial.clear();
    }
    done(QDialog::Accepted);
}
