#ifndef TEV_WIDGETS_W_INSTRUMENTDATEANDTIMEUPDATE_H
#define TEV_WIDGETS_W_INSTRUMENTDATEANDTIMEUPDATE_H

#include <QDialog>

class c_Instrument;

namespace Ui {
class w_InstrumentDateAndTimeUpdate;
}

// Chooses the date-time to which the instrument's clock is set: the
// computer's at the moment of Update, or one the user picks. Cancel writes
// nothing.
class w_InstrumentDateAndTimeUpdate : public QDialog
{
    Q_OBJECT

public:
    w_InstrumentDateAndTimeUpdate(QWidget* parent, c_Instrument* instrument);
    ~w_InstrumentDateAndTimeUpdate() override;

private slots:
    void on_rdbComputerDateAndTime_toggled(bool checked);
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

private:
    Ui::w_InstrumentDateAndTimeUpdate* ui;
    c_Instrument* m_instrument;
};

#endif
