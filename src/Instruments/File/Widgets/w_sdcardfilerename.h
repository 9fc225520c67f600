#ifndef TEV_INSTRUMENTS_FILE_WIDGETS_W_SDCARDFILERENAME_H
#define TEV_INSTRUMENTS_FILE_WIDGETS_W_SDCARDFILERENAME_H

#include <QDialog>

class c_Instrument;

namespace Ui {
class w_SDCardFileRename;
}

// Asks for the new name of an SD-card file in the card's 8.3 form. It starts
// from the file-transfer record's renameFrom and, on Update, leaves the new
// name in its renameTo; the caller queues the rename.
class w_SDCardFileRename : public QDialog
{
    Q_OBJECT
public:
    w_SDCardFileRename(QWidget* parent, c_Instrument* instrument);
    ~w_SDCardFileRename() override;

private slots:
    void on_buttonUpdate_clicked();
    void on_buttonCancel_clicked();

private:
    void showCurrentName();

    Ui::w_SDCardFileRename* ui;
    c_Instrument* m_instrument; // not owned
};

#endif
