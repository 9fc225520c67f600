// The administrator tab: conversion objects, device whitelist and power settings.
#include "Instruments/YRL/Widgets/w_yrlconfigurationui.h"

#include "ui_w_yrlconfigurationui.h"

void w_YRLConfigurationUi::sl_ConversionObjectUpdated_OK()
{
}

void w_YRLConfigurationUi::sl_ConversionObjectUpdated_Cancel()
{
}

void w_YRLConfigurationUi::on_list_ConversionObjects_itemSelectionChanged()
{
}

void w_YRLConfigurationUi::on_cmb_ConversionType_currentIndexChanged(int)
{
}

void w_YRLConfigurationUi::on_btn_ClearConversionObject_clicked()
{
}

void w_YRLConfigurationUi::on_btn_DeviceWhiteListAdd_clicked()
{
}

void w_YRLConfigurationUi::on_btn_DeviceWhiteListRemove_clicked()
{
}

void w_YRLConfigurationUi::on_spin_SwitchModeSupplyVoltage_valueChanged(double)
{
}

void w_YRLConfigurationUi::on_chk_SwitchModeSupplyVoltageDisable_clicked()
{
}

void w_YRLConfigurationUi::on_chk_RegulatedSupplyVoltageDisable_clicked()
{
}

void w_YRLConfigurationUi::on_chk_RegulatedSupplyVoltageDisable_toggled(bool)
{
}

void w_YRLConfigurationUi::on_chk_SwitchModeSupplyVoltageDisable_toggled(bool)
{
}

void w_YRLConfigurationUi::on_btn_AdminConfigurationSave_clicked()
{
}

void w_YRLConfigurationUi::on_btn_AdminConfigurationUndo_clicked()
{
}

void w_YRLConfigurationUi::setupConversionEditors()
{
}

void w_YRLConfigurationUi::resetConversionEditing()
{
}

void w_YRLConfigurationUi::showConversionEditor(int)
{
}

void w_YRLConfigurationUi::fillConversionObjectList()
{
}

void w_YRLConfigurationUi::reloadConversionObjects()
{
}

void w_YRLConfigurationUi::markConversionObjectsModified()
{
}

void w_YRLConfigurationUi::fillAvailableWhitelist()
{
}

void w_YRLConfigurationUi::fillConfiguredWhitelist()
{
}

void w_YRLConfigurationUi::reloadWhitelist()
{
}

void w_YRLConfigurationUi::refreshPowerSettings()
{
}

void w_YRLConfigurationUi::storePowerSettings()
{
}
