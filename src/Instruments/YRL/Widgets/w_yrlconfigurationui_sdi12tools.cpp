// The SDI-12 bus tools: configuration mode, device query, bus scan and address change.
#include "Instruments/YRL/Widgets/w_yrlconfigurationui.h"

#include "ui_w_yrlconfigurationui.h"

void w_YRLConfigurationUi::on_btn_SDI12_ToggleConfigurationMode_clicked()
{
}

void w_YRLConfigurationUi::on_btn_SDI12_DeviceQuery_clicked()
{
}

void w_YRLConfigurationUi::on_btn_SDI12_BeginScan_clicked()
{
}

void w_YRLConfigurationUi::on_btn_SDI12_StopScan_clicked()
{
}

void w_YRLConfigurationUi::on_btn_SDI_ChangeAddress_clicked()
{
}

void w_YRLConfigurationUi::on_btn_SDI_DeviceQueryChangeAddress_clicked()
{
}

void w_YRLConfigurationUi::on_btn_SDI_DeviceQueryChangeAddressActivate_clicked()
{
}

void w_YRLConfigurationUi::on_Table_BusScan_DoubleClicked(QModelIndex)
{
}

void w_YRLConfigurationUi::on_btn_SDI_DeviceQuery_ViewAvailableChannels_clicked()
{
}

void w_YRLConfigurationUi::sl_BusScanDataChanged()
{
}

void w_YRLConfigurationUi::refreshSdi12Mode()
{
}

void w_YRLConfigurationUi::processSdi12Result()
{
}

void w_YRLConfigurationUi::setupBusScanTable()
{
}

void w_YRLConfigurationUi::clearDeviceQueryDisplay()
{
}

void w_YRLConfigurationUi::resetBusScan()
{
}
