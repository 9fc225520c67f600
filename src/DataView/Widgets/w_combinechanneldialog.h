#ifndef TEV_DATAVIEW_WIDGETS_W_COMBINECHANNELDIALOG_H
#define TEV_DATAVIEW_WIDGETS_W_COMBINECHANNELDIALOG_H

#include "DataView/TevData/tevcombined.h"

#include <QDialog>
#include <QItemSelection>
#include <QStringList>

class QPushButton;
class SelectedChannelModel;
class SelectedInstrumentChannelModel;
class TevData;
class cTevInstrumentListModel;
namespace Ui {
class w_CombineChannelDialog;
}

// Builds a combined view: a data set is picked on the left, some of its
// channels in the middle, and they are added to the ordered list on the
// right; the view gets a free title and a comment. Editing an existing view
// fills the dialog from it and offers Delete.
class w_CombineChannelDialog : public QDialog
{
    Q_OBJECT
public:
    w_CombineChannelDialog(bool maySaveOnline, QString userId, QWidget* parent);
    ~w_CombineChannelDialog() override;

    void setDataSets(const QList<TevData*>& dataSets);
    void setCombinedView(const QList<TevData*>& dataSets, TevCombined* view, bool storedOnline);
    QString getTitle() const;
    QString getComment() const;
    QList<TevCombinedObj> getSelectedChannels() const;
    bool isSaveOnlineChecked() const;
    bool isDeleteRequested() const { return deleteRequested; }

private slots:
    void instrumentSelected(QItemSelection selection);
    void instrumentChannelSelected(QItemSelection selection);
    void selectedChannelSelected(QItemSelection selection);
    void on_btn_AddChannel_clicked();
    void on_btn_RemoveChannel_clicked();
    void on_btn_AddAllChannels_clicked();
    void on_btn_RemoveAllChannels_clicked();
    void on_btn_ShuffleChannelUp_clicked();
    void on_btn_ShuffleChannelDown_clicked();
    void on_btn_SelectedInstrumentChannels_Deselect_clicked();
    void on_btn_SelectedChannels_Deselect_clicked();
    void on_lineEdit_Title_textChanged(QString text);
    void on_pushButton_clicked();
    void on_btn_FilterManual_toggled(bool checked);
    void on_btn_FilterLocal_toggled(bool checked);
    void on_btn_FilterOnline_toggled(bool checked);
    void handle_canPushOnline(bool online);

private:
    void setUpLists();
    void restoreFilters();
    void toggleFilter(QPushButton* button, int category, const QColor& colour, const char* key, bool checked);
    void updateButtons();
    void updateOkButton();
    void moveSelectedChannels(bool up);
    bool mayAddFromCurrentSource();

    Ui::w_CombineChannelDialog* ui;
    QList<TevData*> sourceDataSets;
    TevData* currentDataSet = nullptr;
    cTevInstrumentListModel* dataSetModel = nullptr;
    SelectedInstrumentChannelModel* instrumentChannels = nullptr;
    SelectedChannelModel* selectedChannels = nullptr;
    QStringList takenViewNames;
    bool deleteRequested = false;
    bool maySaveOnline = false;
    bool saveOnlineFollowsChannels = true;
};

#endif
