/*
 * Dialog that lists channels as checkable items, all ticked at first, and keeps the ticked names
 * when OK is pressed, together with the list helpers that the marked-data dialogs share. The check
 * state of each item is the only state these helpers read or write.
 */
#include "w_flagchannelselect.h"

#include "ui_w_flagchannelselect.h"

w_FlagChannelSelect::w_FlagChannelSelect(QStringList channels, QString text, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::w_flagchannelselect)
{
    ui->setupUi(this);
    ui->label->setText(text);
    for (const QString& channel : channels)
        addCheckableChannel(ui->listWidget, channel, true);
    // Moving to -1 first makes the move to row 0 a real change, so current-row handlers run even
    // if row 0 was already current.
    ui->listWidget->setCurrentRow(-1);
    ui->listWidget->setCurrentRow(0);
}

w_FlagChannelSelect::~w_FlagChannelSelect()
{
    delete ui;
}

void w_FlagChannelSelect::on_buttonBox_accepted()
{
    // Read only on acceptance; if the dialog is cancelled, chosen stays empty.
    chosen = checkedChannels(ui->listWidget);
}

void w_FlagChannelSelect::on_btn_SelectAll_clicked()
{
    setAllChecked(ui->listWidget, true);
}

void w_FlagChannelSelect::on_btn_DeselectAll_clicked()
{
    setAllChecked(ui->listWidget, false);
}

void addCheckableChannel(QListWidget* list, const QString& name, bool checked)
{
    auto* item = new QListWidgetItem(name, list);
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void setAllChecked(QListWidget* list, bool checked)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

QStringList checkedChannels(const QListWidget* list, bool* all)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked)
            names.append(list->item(i)->text());
    }
    if (all)
        *all = names.size() == list->count();
    return names;
}
