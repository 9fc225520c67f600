#ifndef TEV_DATAVIEW_PLOT_W_MARKEDDATA_H
#define TEV_DATAVIEW_PLOT_W_MARKEDDATA_H

#include "DataView/TevData/markeddatarule.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QItemSelection>
#include <QList>
#include <QStringList>

namespace Ui {
class w_MarkedData;
}

// The marked-data rules as a table of start and end times.
class MarkedDataTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    MarkedDataTableModel(QList<MarkedDataRule>* rules, QObject* parent);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Around rules removed.
    void beginRulesChange() { beginResetModel(); }
    void endRulesChange() { endResetModel(); }

private:
    QList<MarkedDataRule>* rules;
};

// "Edit marked data rules": the rules of a data set with the channels of
// the one picked, and their deletion. Edits go to a copy that OK writes
// back; a rule left with no channel ticked hides nothing and is dropped.
class w_MarkedData : public QDialog
{
    Q_OBJECT
public:
    w_MarkedData(MarkedDataRules* rules, QStringList channels, QWidget* parent);
    ~w_MarkedData() override;

    // Stores the list's ticks into the rule at previousRow and shows the
    // rule at newRow.
    void switchRule(int previousRow, int newRow);
    const QList<MarkedDataRule>& workingRules() const { return working; }
    int currentRow() const { return current; }

private slots:
    void on_buttonBox_accepted();
    void on_btn_SelectAll_clicked();
    void on_btn_DeselectAll_clicked();
    void on_btn_DeleteMarkedData_clicked();
    void handle_markerSelectionChanged(QItemSelection selected, QItemSelection deselected);

private:
    Ui::w_MarkedData* ui;
    MarkedDataTableModel* model;
    MarkedDataRules* target;
    QList<MarkedDataRule> working;
    QStringList channelNames;
    int current = -1;

    bool isRule(int row) const { return row >= 0 && row < working.size(); }
    void storeTicks(int row);
    void showRule(int row);
    void enableRuleButtons(bool on);
};

#endif
