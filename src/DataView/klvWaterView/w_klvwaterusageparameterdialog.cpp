#include "w_klvwaterusageparameterdialog.h"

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
    const QRect room = screen()->availableGeometry();
    const QRect frame = frameGeometry();
    const int dx = qMax(room.left() - frame.left(), qMin(0, room.right() - frame.right()));
    const int dy = qMax(room.top() - frame.top(), qMin(0, room.bottom() - frame.bottom()));
    if (dx != 0 || dy != 0)
        move(pos() + QPoint(dx, dy));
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
