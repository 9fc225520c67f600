// The user options: SDI-12 options, user values, inbuilt-function inputs and alarms.
#include "Instruments/YRL/Widgets/w_yrlconfigurationui.h"

#include "ui_w_yrlconfigurationui.h"

void w_YRLConfigurationUi::on_btn_UserVariablesSave_clicked()
{
}

void w_YRLConfigurationUi::on_btn_UserVariablesUndo_clicked()
{
}

void w_YRLConfigurationUi::refreshUserVariables()
{
}

void w_YRLConfigurationUi::refreshSdi12Options()
{
}

bool w_YRLConfigurationUi::storeUserVariables()
{
    return true;
}
