/*
 * Declares the page class. The tree and the display checkboxes reach the controller only when
 * Apply runs, while species edits and colour choices are written into the controller's records as
 * they are made.
 */
#ifndef TEV_DATAVIEW_KLVWATERVIEW_W_KLVWUCONFIGURATIONCONTAINER_H
#define TEV_DATAVIEW_KLVWATERVIEW_W_KLVWUCONFIGURATIONCONTAINER_H

#include <QColor>
#include <QWidget>

class KlvWuClass;
class KlvWuTable;
class QListWidgetItem;
class QPushButton;
class QTableWidgetItem;
class QTreeWidgetItem;
class myTreeWidget;
namespace Ui {
class w_klvWuConfigurationContainer;
}

// The configuration page of the water-use view: which sap flow meters are
// shown and how they are grouped (a working copy in a tree, written to the
// controller on Apply), the species and area, the display options, the
// psychrometer overlay smoothing and the colours.
class w_klvWuConfigurationContainer : public QWidget
{
    Q_OBJECT
public:
    w_klvWuConfigurationContainer(QWidget* parent, KlvWuClass* controller);
    ~w_klvWuConfigurationContainer() override;

    // The page keeps this pointer, but the tree's parent widget owns the tree.
    myTreeWidget* tree() const { return treeWidget; }

signals:
    // Emitted just before each applyConfigurationChange, both from Apply and from
    // wuConfigurationChanged.
    void refreshStarted();
    // Emitted only by the Cancel button; the page itself leaves the tree as it is.
    void configurationCancelled();

public slots:
    // Rebuilds the list and tree from the controller and reloads the options, discarding tree
    // edits not yet applied.
    void refreshConfigurationObjects();
    void wuConfigurationChanged();

private slots:
    // Connected to the controller's settingsChanged; reloads every page and shows the first.
    void loadSettings();
    void on_btnGroupingAddGroup_clicked();
    void on_btnGroupingRemoveGroup_clicked();
    void on_btnGroupingClearAll_clicked();
    void on_btnGroupingAddInstrument_clicked();
    void on_listOfAvailableKLVs_itemDoubleClicked(QListWidgetItem* item);
    void mTreeWidgetitemChanged(QTreeWidgetItem* item, int column);
    void mTreeWidgetItemDoubleClicked(QTreeWidgetItem* item, int column);
    void on_btnConfigurationApply_clicked();
    void on_btnConfigurationCancel_clicked();
    void on_btnAddSpecie_clicked();
    void on_btnRemoveSpecie_clicked();
    void on_tableSpecies_itemChanged(QTableWidgetItem* item);
    void on_cmb_unitAreaSelector_currentIndexChanged(int index);
    void on_btn_opt_dailyPlotColor_clicked();
    void on_btn_opt_dailyPlotOuterColor_clicked();
    void on_btn_opt_dailyPlotInnerColor_clicked();
    void on_btn_opt_dailyPlotRemainderColor_clicked();
    void on_btn_opt_hourlyPlotLineColor_clicked();
    void on_btn_opt_hourlyPlotColor_clicked();
    void on_btn_opt_accumulatedLineColor_clicked();
    void on_btn_opt_rawDataInnerColor_clicked();
    void on_btn_opt_rawDataOuterColor_clicked();
    void on_btn_opt_rawDataAverageColor_clicked();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QIcon swatchOf(const KlvWuTable* table) const;
    QTreeWidgetItem* makeInstrumentItem(const QString& id, int code) const;
    QTreeWidgetItem* makeGroupItem(const QString& name) const;
    // Adds one list item to the tree at the place the current item picks, unless that folder
    // already has the name.
    void addInstrument(QListWidgetItem* item);
    void storeEntries();
    // Pages of options, species and area.
    void loadOptions();
    void storeOptions();
    void loadAreaAndSpecies();
    void addSpeciesRow(int position);
    void renumberSpeciesRows();
    void showSpeciesHint();
    void recomputeSummary();
    // Writes a chosen colour straight into the given field and shows it on the button.
    void chooseColour(QPushButton* button, QColor* field);
    void showSwatch(QPushButton* button, const QColor& colour);

    Ui::w_klvWuConfigurationContainer* ui;
    // Not owned; the constructor calls it at once, so it must not be null.
    KlvWuClass* controller = nullptr;
    myTreeWidget* treeWidget = nullptr;
};

#endif
