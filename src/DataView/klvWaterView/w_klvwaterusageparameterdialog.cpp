#include "w_klvwaterusageparameterdialog.h"

#include "Helper/windowgeometry.h"
#include "klvdata/klvwutable.h"
#include "ui_w_klvwaterusageparameterdialog.h"
#include "w_klvwuconfiguration.h"

#include <QResizeEvent>
#include <QScreen>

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

// Showing the advanced options widens the dialog to the right: it moves
// back onto the screen, so that its buttons stay within reach.
void w_klvWaterUsageParameterDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (!isVisible() || !screen())
        return;
    const QRect frame = frameGeometry();
    const QRect placed = windowgeometry::fitted(frame, screen()->availableGeometry());
    if (placed.topLeft() != frame.topLeft())
        move(pos() + placed.topLeft() - frame.topLeft());
}

void w_klvWaterUsageParameterDialog::on_btn_Cancel_clicked()
{
    reject();
}

// The parameters are read before they are saved, so the settings hold what
// the form shows.
void w_klvWaterUsageParameterDialog::on_btn_Apply_clicked()
{
    if (!configuration->checkSapVelocityInputs() || !configuration->resolveGeometryConflict())
        return;
    configuration->storeAllParameters();
    table->factors.calculateAreas();
    table->needsCalculation = true;
    table->saveFactors();
    accept();
}
