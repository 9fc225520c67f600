#ifndef TEV_DATAVIEW_WIDGETS_W_PLOTCHANNELSEARCH_H
#define TEV_DATAVIEW_WIDGETS_W_PLOTCHANNELSEARCH_H

#include <QFrame>

namespace Ui {
class w_PlotChannelSearch;
}

// The search bar above the channel rows: it only edits the search text and
// hands it on; Return is marked by a trailing carriage return.
class w_PlotChannelSearch : public QFrame
{
    Q_OBJECT
public:
    w_PlotChannelSearch(QWidget* parent, int minimumSearchLength);
    ~w_PlotChannelSearch() override;

signals:
    void searchChanged(QString searchVal);
    void plotSelectionChanged(int plotNum);
    void checkBoxChanged(bool checked);

public slots:
    void on_txt_ChannelSearch_textChanged(QString arg1);
    void on_spbox_GraphNumber_valueChanged(int arg1);
    void on_pButtonSelect_clicked();
    void on_pButtonDeselect_clicked();
    void txt_ChannelSearchReturnPressed();

private:
    Ui::w_PlotChannelSearch* ui;
    int minimumLength = 2;
};

#endif
