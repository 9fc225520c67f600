#ifndef TEV_DATAVIEW_KLVWATERVIEW_W_KLVWATERUSAGEPARAMETERDIALOG_H
#define TEV_DATAVIEW_KLVWATERVIEW_W_KLVWATERUSAGEPARAMETERDIALOG_H

#include "klvdata/klvwuconfigfactors.h"

#include <QDialog>

class KlvWuTable;
class QResizeEvent;
class w_klvWuConfiguration;
namespace Ui {
class w_klvWaterUsageParameterDialog;
}

// The parameter editor of one sap flow meter in a modal dialog. The editor
// changes the record as the user types; Cancel (or closing the dialog)
// puts the record back as it was when the dialog opened, Apply keeps every
// field, marks the table for a new computation and saves its parameters.
class w_klvWaterUsageParameterDialog : public QDialog
{
    Q_OBJECT
public:
    w_klvWaterUsageParameterDialog(QWidget* parent, KlvWuTable* table);
    ~w_klvWaterUsageParameterDialog() override;

    w_klvWuConfiguration* editor() const { return configuration; }

public slots:
    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void on_btn_Cancel_clicked();
    void on_btn_Apply_clicked();

private:
    Ui::w_klvWaterUsageParameterDialog* ui;
    KlvWuTable* table = nullptr;
    w_klvWuConfiguration* configuration = nullptr;
    KlvWuConfigFactors original;
};

#endif
