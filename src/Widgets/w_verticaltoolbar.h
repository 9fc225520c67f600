#ifndef TEV_WIDGETS_W_VERTICALTOOLBAR_H
#define TEV_WIDGETS_W_VERTICALTOOLBAR_H

#include <QFrame>

namespace Ui {
class w_VerticalToolbar;
}

// The column of icon buttons beside a plot or table. The owner picks the
// buttons by bit (1 save to file, 2 copy to clipboard, 4 maximise or
// restore, 8 download), gets the pushed button's bit in ButtonPushed and does
// the work; it keeps the maximised state and sets the matching button state.
class w_VerticalToolbar : public QFrame
{
    Q_OBJECT
public:
    enum Button_t { SaveToFile = 1, CopyToClipboard = 2, MaximiseMinimise = 4, Download = 8 };

    w_VerticalToolbar(QWidget* parent, int buttons);
    ~w_VerticalToolbar() override;

public slots:
    void setVisibleButtons(int Buttons);
    void setButtonState(int Buttons, int State);
    void on_btn_SaveToFile_clicked();
    void on_btn_CopyToClipboard_clicked();
    void on_btn_MaximiseMinimise_clicked();
    void on_btn_Download_clicked();

signals:
    void ButtonPushed(int Button);

private:
    Ui::w_VerticalToolbar* ui;
};

#endif
