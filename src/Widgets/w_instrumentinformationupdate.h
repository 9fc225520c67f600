#ifndef TEV_WIDGETS_W_INSTRUMENTINFORMATIONUPDATE_H
#define TEV_WIDGETS_W_INSTRUMENTINFORMATIONUPDATE_H

#include <QDialog>

class c_Instrument;

namespace Ui {
class w_InstrumentInformationUpdate;
}

// Edits the instrument's name and comment. On Update they become the name
// and comment to be written (the common request 2 sends them); Cancel writes
// nothing.
class w_InstrumentInformationUpdate : public QDialog
{
    Q_OBJECT

public:
    w_InstrumentInformationUpdate(QWidget* parent, c_Instrument* instrument);
    ~w_InstrumentInformationUpdate() override;

    // The width of the instrument's name and comment fields.
    static constexpr int FieldWidth = 28;

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

private:
    static QString withoutDelimiters(QString text);

    Ui::w_InstrumentInformationUpdate* ui;
    c_Instrument* m_instrument;
};

#endif
