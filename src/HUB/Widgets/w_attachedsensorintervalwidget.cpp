/*
 * Fills two combo boxes with fixed interval and warm-up choices, each item carrying its number as
 * user data, and exposes the chosen numbers and an always-on check box. The setters select the
 * item that matches a value, or insert a missing value at its place in ascending order. The
 * getters read the chosen item's data back, or 0 when nothing is chosen.
 */
#include "HUB/Widgets/w_attachedsensorintervalwidget.h"

#include "ui_w_attachedsensorintervalwidget.h"

namespace {

const quint16 INTERVAL_MINUTES[] = {1, 2, 3, 5, 10, 15, 20, 30, 60};
const quint16 WARMUP_SECONDS[] = {0, 5, 10, 15, 20, 30, 60, 90, 120};

} // namespace

IntervalWarmupWidget::IntervalWarmupWidget(QWidget* parent) : QFrame(parent), ui(new Ui::IntervalWarmupWidget)
{
    ui->setupUi(this);
    // "Disabled" carries 0, so an interval of 0 selects it instead of adding a "0" item.
    ui->cboxMeasurementInterval->addItem(QStringLiteral("Disabled"), 0);
    for (quint16 minutes : INTERVAL_MINUTES)
        ui->cboxMeasurementInterval->addItem(QString::number(minutes), minutes);
    for (quint16 seconds : WARMUP_SECONDS)
        ui->cboxWarmupTime->addItem(QString::number(seconds), seconds);
    // Nothing is chosen at start, so both getters return 0 until a setter runs.
    ui->cboxMeasurementInterval->setCurrentIndex(-1);
    ui->cboxWarmupTime->setCurrentIndex(-1);
    ui->chk_AlwaysOn->setChecked(false);
}

IntervalWarmupWidget::~IntervalWarmupWidget()
{
    delete ui;
}

quint16 IntervalWarmupWidget::chosenValue(const QComboBox* box)
{
    return box->currentIndex() < 0 ? 0 : quint16(box->currentData(Qt::UserRole).toUInt());
}

// A value the list does not offer gets an entry of its own, in order.
void IntervalWarmupWidget::choose(QComboBox* box, quint16 value)
{
    // Example: in the warm-up list, 25 is not found. The scan stops at 30, the first item whose
    // data is not below 25, and inserts "25" before it. A value above every item is added at the
    // end.
    int index = box->findData(value, Qt::UserRole);
    if (index < 0) {
        index = 0;
        while (index < box->count() && box->itemData(index, Qt::UserRole).toUInt() < value)
            ++index;
        box->insertItem(index, QString::number(value), value);
    }
    box->setCurrentIndex(index);
}

quint16 IntervalWarmupWidget::measurementInterval() const
{
    return chosenValue(ui->cboxMeasurementInterval);
}

void IntervalWarmupWidget::setMeasurementInterval(quint16 minutes)
{
    choose(ui->cboxMeasurementInterval, minutes);
}

quint16 IntervalWarmupWidget::warmupTime() const
{
    return chosenValue(ui->cboxWarmupTime);
}

void IntervalWarmupWidget::setWarmupTime(quint16 seconds)
{
    choose(ui->cboxWarmupTime, seconds);
}

bool IntervalWarmupWidget::alwaysOn() const
{
    return ui->chk_AlwaysOn->isChecked();
}

void IntervalWarmupWidget::setAlwaysOn(int value)
{
    // Any nonzero value checks the box.
    ui->chk_AlwaysOn->setChecked(value != 0);
}

void IntervalWarmupWidget::setAlwaysOnControlsVisible(bool visible)
{
    ui->label_48->setVisible(visible);
    ui->label_47->setVisible(visible);
    ui->chk_AlwaysOn->setVisible(visible);
}
