#include "w_klvwaterusageparameterdialog.h"

#include "klvdata/klvwutable.h"
#include "ui_w_klvwaterusageparameterdialog.h"
#include "w_klvwuconfiguration.h"

w_klvWaterUsageParameterDialog::w_klvWaterUsageParameterDialog(QWidget* parent, KlvWuTable* shownTable)
    : QDialog(parent)
    , ui(new Ui::w_klvWaterUsageParameterDialog)
    , table(shownTable)
    , original(shownTable->factors)
{
    ui->setupUi(this);
    configuration = new w_klvWuConfiguration(this, table);
    ui->verticalLayout->addWidget(configuration);
}

w_klvWaterUsageParameterDialog::~w_klvWaterUsageParameterDialog()
{
    delete ui;
}

void w_klvWaterUsageParameterDialog::reject()
{
    table->factors = original;
    QDialog::reject();
}

void w_klvWaterUsageParameterDialog::on_btn_Cancel_clicked()
{
    reject();
}

// The parameters are read before they are saved, so the settings hold what
// the form shows.
void w_klvWaterUsageParameterDialog::on_btn_Apply_clicked()
{
    if (!configuration->checkSapVelocityInputs())
        return;
    configuration->storeAllParameters();
    table->factors.calculateAreas();
    table->needsCalculation = true;
    table->saveFactors();
    accept();
}
