#ifndef TEV_DATAVIEW_PLOT_W_DATAPLOTCHANNELOPTION_H
#define TEV_DATAVIEW_PLOT_W_DATAPLOTCHANNELOPTION_H

#include "plotsettings.h"

#include <QFrame>
#include <QItemSelection>
#include <QList>
#include <QTime>

class ChannelListModel;
class QLineEdit;
class w_DataPlotStyleOption;

namespace Ui {
class w_DataPlotChannelOption;
}

// The "Channel" page of the customise dialog: the plot's channels on the
// left; on the right the style, filters, cumulative processing and display
// name of the selected channels, several at once. Fields in which the
// selected channels differ show as off or empty ("mixed"); an edit sets
// every selected channel. Filter edits reach the working copy at once, style
// edits when the selection changes and on OK. Secondary-period twins follow
// their original channel's filters and offer none of their own.
class w_DataPlotChannelOption : public QFrame
{
    Q_OBJECT
public:
    w_DataPlotChannelOption(PlotSettings* settings, PlotSettings* working, QWidget* parent);
    ~w_DataPlotChannelOption() override;

    void setEditable(bool editable);
    void showSelection(QList<PlottableSettings*> selection);
    QList<PlottableSettings*> selection() const { return selected; }
    w_DataPlotStyleOption* stylePanel() const { return styleOption; }

public slots:
    void updateSelected();

private slots:
    void handle_plottableSelectionChanged(QItemSelection selected, QItemSelection deselected);
    void on_cb_ChannelFilterMaximumUse_clicked(bool checked);
    void on_txt_ChannelFilterMaximumVal_editingFinished();
    void on_txt_ChannelFilterMinimumVal_editingFinished();
    void on_cb_ChannelFilterMinimumUse_clicked(bool checked);
    void on_cb_ChannelFilterRunningAveUse_clicked(bool checked);
    void on_sp_ChannelFilterAveFiltTapsVal_valueChanged(int arg1);
    void on_chk_PlottableCumulativeUse_clicked(bool checked);
    void on_te_PlottableCumulativeTime_timeChanged(QTime time);
    void on_txt_DisplayName_editingFinished();
    void on_btn_resetDisplayName_clicked();
    void on_rbtn_CumulativePeriodicTotal_toggled(bool checked);
    void on_rbtn_CumulativeRunningTotal_toggled(bool checked);

private:
    // What the right-hand side shows for the selection.
    struct Shown
    {
        QString displayName;
        QString channelName;
        double maximum = 0.0;
        bool maximumOn = false;
        double minimum = 0.0;
        bool minimumOn = false;
        int window = 0;
        bool windowOn = false;
        bool cumulativeOn = false;
        QTime resetTime;
        int largestWindow = PlottableSettings::DefaultLargestAverageWindow;
        bool overlaySeen = false;
    };

    Ui::w_DataPlotChannelOption* ui;
    PlotSettings* working;
    ChannelListModel* model = nullptr;
    QList<PlottableSettings*> selected;
    w_DataPlotStyleOption* styleOption;
    Shown shown;
    bool editable = true;
    // Set while the controls are filled, so that filling stores nothing.
    bool filling = false;
    bool warning = false;

    void setUpChannelList();
    void selectChannelsSelectedInPlot();
    void showEmptySelection();
    Shown valuesOf(const QList<PlottableSettings*>& channels, StyleSettings* style) const;
    void showFilters();
    void showCumulative();
    void showName();
    bool acting() const { return !filling && !selected.isEmpty(); }
    // Every selected channel's filter, then their twins.
    template <class Edit>
    void editFilters(Edit&& edit);
    void synchroniseOverlays(const PlottableSettings* original);
    bool readLimit(QLineEdit* field, double shownValue, const QString& warningText, double* value);
    void setCumulativeType(int type);
};

#endif
