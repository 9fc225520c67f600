#ifndef TEV_DATAVIEW_PLOT_W_DATAPLOTMARKEROPTION_H
#define TEV_DATAVIEW_PLOT_W_DATAPLOTMARKEROPTION_H

#include "plotsettings.h"

#include <QDateTime>
#include <QFrame>
#include <QItemSelection>

class MarkerTableModel;
class MyQTextEdit;
class QSortFilterProxyModel;
class w_DataPlotStyleOption;

namespace Ui {
class w_DataPlotMarkerOption;
}

// The "Markers" page of the customise dialog: the plot's markers in a
// sortable table, with the kind, label, time, value and style of the one
// selected. Everything lands in the dialog's working copy.
class w_DataPlotMarkerOption : public QFrame
{
    Q_OBJECT
public:
    w_DataPlotMarkerOption(PlotSettings* settings, PlotSettings* working, QWidget* parent);
    ~w_DataPlotMarkerOption() override;

    void setEditable(bool editable);
    // A point marker "New marker" at the time and value, selected.
    void addMarkerAt(QDateTime time, double value);
    // Fills the form from the marker, or empties it.
    void showMarker(MarkerSettings* marker);
    void deleteCurrentMarker();
    MarkerSettings* currentMarker() const { return current; }
    bool isCollapsed() const { return collapsed; }
    w_DataPlotStyleOption* stylePanel() const { return styleOption; }
    MyQTextEdit* textEdit() const { return noteEdit; }

public slots:
    void updateSelected();

private slots:
    void handle_markerSelectionChanged(QItemSelection selected, QItemSelection deselected);
    void on_cb_MarkerType_currentIndexChanged(int index);
    void on_dt_MarkerXVal_editingFinished();
    void on_txt_MarkerYVal_editingFinished();
    void on_btn_AddMarker_clicked();
    void on_btn_DeleteMarker_clicked();
    void saveTextEdit();
    void on_btn_SlideOut_clicked();
    void on_btn_SlideIn_clicked();
    void handle_markerDoubleClick(QModelIndex index);

private:
    Ui::w_DataPlotMarkerOption* ui;
    QList<MarkerSettings>* markers;
    MarkerTableModel* model = nullptr;
    QSortFilterProxyModel* proxy = nullptr;
    MarkerSettings* current = nullptr;
    w_DataPlotStyleOption* styleOption;
    MyQTextEdit* noteEdit;
    bool collapsed = false;
    bool editable = true;
    // Set while the form is filled, so that filling stores nothing.
    bool filling = false;
    bool warning = false;

    void setUpStylePanel();
    void setUpTable();
    void setUpTextEdit();
    void storePendingStyle(MarkerSettings* marker);
    void showAgain();
    void showRowsOfKind(int kind);
    void selectRow(int proxyRow);
    void fitTable();
    void expand();
    void collapse();
};

#endif
