#ifndef TEV_DATAVIEW_KLVWATERVIEW_W_KLVWATERUSAGEPARAMETERDIALOG_H
#define TEV_DATAVIEW_KLVWATERVIEW_W_KLVWATERUSAGEPARAMETERDIALOG_H

#include "klvdata/klvwuconfigfactors.h"

#include <QDialog>

class KlvWuTable;
class QScrollArea;
class w_klvWuConfiguration;
namespace Ui {
class w_klvWaterUsageParameterDialog;
}

// The parameter editor of one sap flow meter in a modal dialog. The editor
// changes the record as the user types; Cancel (or closing the dialog)
// puts the record back as it was when the dialog opened, Apply keeps every
// field, marks the table for a new computation and saves its parameters.
// The dialog fits the screen it is on; the editor scrolls where the screen
// has no room for all of it.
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
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_btn_Cancel_clicked();
    void on_btn_Apply_clicked();

private:
    void growToEditor();
    void growTo(const QSize& wanted);

    Ui::w_klvWaterUsageParameterDialog* ui;
    KlvWuTable* table = nullptr;
    w_klvWuConfiguration* configuration = nullptr;
    QScrollArea* scroll = nullptr;
    // What the editor needed when the dialog was last grown to it.
    QSize fittedTo;
    KlvWuConfigFactors original;
};

#endif
