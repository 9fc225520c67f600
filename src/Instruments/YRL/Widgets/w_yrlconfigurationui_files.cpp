// The cache check and the configuration files.
#include "Instruments/YRL/Widgets/w_yrlconfigurationui.h"

#include "ui_w_yrlconfigurationui.h"

void w_YRLConfigurationUi::sl_ConfigurationMismatchBox(QString, QString)
{
}

void w_YRLConfigurationUi::sl_CheckConfiguredChannelConfigurationComplete(bool, QString)
{
}

void w_YRLConfigurationUi::on_btn_admin_SaveCurrentConfiguration_clicked()
{
}

void w_YRLConfigurationUi::on_btn_admin_LoadConfigurationFromFile_clicked()
{
}

void w_YRLConfigurationUi::restoreCachedConfiguration()
{
}
