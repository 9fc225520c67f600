#ifndef TEV_DATAVIEW_PLOT_W_DATAPLOTOPTION_H
#define TEV_DATAVIEW_PLOT_W_DATAPLOTOPTION_H

#include "plotsettings.h"

#include <QDate>
#include <QDateTime>
#include <QDialog>

class w_DataPlotChannelOption;
class w_DataPlotMarkerOption;

namespace Ui {
class w_DataPlotOption;
}

// "Customise plot": the value axis, labels, grid and start day of one plot,
// its channels' filters and styles and its markers. Every edit goes into a
// working copy of the plot's settings; OK copies it back when the caller
// allows editing, Cancel drops it.
class w_DataPlotOption : public QDialog
{
    Q_OBJECT
public:
    // The first page: 0 or 1 "Plot Options", 2 or 3 "Channel", 4 "Markers",
    // any other value "Channel".
    w_DataPlotOption(int page, PlotSettings* settings, bool editable, QWidget* parent);
    ~w_DataPlotOption() override;

    const PlotSettings& workingCopy() const { return working; }
    w_DataPlotChannelOption* channelPanel = nullptr;
    // The plot view adds a marker at a double-clicked point through it.
    w_DataPlotMarkerOption* markerPanel = nullptr;

private slots:
    void on_buttonBox_accepted();
    void on_btn_ValBoundsMinimumReset_clicked();
    void on_btn_ValBoundsMaximumReset_clicked();
    void on_rb_ValBoundsAutomatic_toggled(bool checked);
    void on_rb_ValBoundsManual_toggled(bool checked);
    void on_sp_ValBoundsMinimum_valueChanged(double arg1);
    void on_sp_ValBoundsMaximum_valueChanged(double arg1);
    void on_txt_ValAxisLabel_editingFinished();
    void on_dte_TimeAxisStart_dateTimeChanged(QDateTime dateTime);
    void on_rb_TimeAxisStartNormal_toggled(bool checked);
    void on_rb_TimeAxisStartSpecify_toggled(bool checked);
    void on_chkbx_showGridLines_toggled(bool checked);
    void on_txt_Title_editingFinished();
    void on_txt_XAxisLabel_editingFinished();
    void on_date_StartDay_dateChanged(QDate date);
    void on_chk_StartDayEnabled_toggled(bool checked);
    void on_chk_StartDayAllPlots_toggled(bool checked);
    void on_btn_TodayDate_clicked();

private:
    Ui::w_DataPlotOption* ui;
    PlotSettings* settings;
    PlotSettings working;
    bool editable;

    void loadControls();
    void loadBounds();
    void loadStartDay();
    void loadTimeAxis();
    void showPage(int page);
    void chooseManualBounds(bool checked, bool manual);
    void chooseTimeStart(bool checked, bool specified);
};

#endif
