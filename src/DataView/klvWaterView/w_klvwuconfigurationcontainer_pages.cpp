// The option pages of the water-use configuration: area and species,
// display options, overlay smoothing and colours.
#include "Helper/prompt.h"
#include "Helper/utility.h"
#include "klvwuclass.h"
#include "ui_w_klvwuconfigurationcontainer.h"
#include "w_klvwuconfigurationcontainer.h"

#include <QColorDialog>
#include <QPointer>

namespace {
// Index of the row's species in the controller's species list; rows and positions are kept equal.
constexpr int PositionRole = Qt::UserRole;
// Which field a cell edits: 0 is the name, 1 is the stems per area unit.
constexpr int ColumnRole = Qt::UserRole + 1;
} // namespace

// Copies the display settings into the option widgets; loadAreaAndSpecies sets the area unit and
// count and loadSettings sets the overlay smoothing, yet storeOptions writes all of them back.
void w_klvWuConfigurationContainer::loadOptions()
{
    const KlvWuDisplaySettings& d = controller->getDisplaySettings();
    ui->chk_opt_showDailyAsStackedChart->setChecked(d.showDailyStacked);
    ui->chk_opt_showHourly->setChecked(d.showHourly);
    ui->chk_opt_showHourlyUsageAsLinePlot->setChecked(d.hourlyPlotAsLine);
    ui->chk_opt_showAccumulated->setChecked(d.showAcc);
    ui->chk_opt_showRawData->setChecked(d.showRaw);
    ui->chk_opt_showPeriodRawData->setChecked(d.showPeriodRaw);
    ui->chk_opt_showRawDataOuter->setChecked(d.showRawOuter);
    ui->chk_opt_showRawDataInner->setChecked(d.showRawInner);
    ui->chk_opt_showRawDataMean->setChecked(d.showRawMean);
    ui->chk_opt_showGrid->setChecked(d.showAllPlotGrid);
    ui->chk_opt_autoUpdateEnable->setChecked(d.autoUpdateEnabled);
    ui->spin_opt_AutoUpdateTime->setValue(d.autoUpdateMinutes);
    showSwatch(ui->btn_opt_dailyPlotColor, d.cDaily);
    showSwatch(ui->btn_opt_dailyPlotOuterColor, d.cDailyOuter);
    showSwatch(ui->btn_opt_dailyPlotInnerColor, d.cDailyInner);
    showSwatch(ui->btn_opt_dailyPlotRemainderColor, d.cDailyRemainder);
    showSwatch(ui->btn_opt_hourlyPlotLineColor, d.cHourlyLine);
    showSwatch(ui->btn_opt_hourlyPlotColor, d.cHourly);
    showSwatch(ui->btn_opt_accumulatedLineColor, d.cAccumulated);
    showSwatch(ui->btn_opt_rawDataInnerColor, d.cRawInner);
    showSwatch(ui->btn_opt_rawDataOuterColor, d.cRawOuter);
    showSwatch(ui->btn_opt_rawDataAverageColor, d.cRawAverage);
    ui->spin_opt_hourlPlotLineThickness->setValue(d.tHourlyLine);
    ui->spin_opt_accumulatedLineThickness->setValue(d.rAcc);
    ui->spin_opt_rawDataLineThickness->setValue(d.tRaw);
}

void w_klvWuConfigurationContainer::storeOptions()
{
    // Writes straight into the controller's settings through the reference getDisplaySettings
    // returns.
    KlvWuDisplaySettings& d = controller->getDisplaySettings();
    d.showDailyStacked = ui->chk_opt_showDailyAsStackedChart->isChecked();
    d.showHourly = ui->chk_opt_showHourly->isChecked();
    d.hourlyPlotAsLine = ui->chk_opt_showHourlyUsageAsLinePlot->isChecked();
    d.showAcc = ui->chk_opt_showAccumulated->isChecked();
    d.showRaw = ui->chk_opt_showRawData->isChecked();
    d.showPeriodRaw = ui->chk_opt_showPeriodRawData->isChecked();
    d.showRawOuter = ui->chk_opt_showRawDataOuter->isChecked();
    d.showRawInner = ui->chk_opt_showRawDataInner->isChecked();
    d.showRawMean = ui->chk_opt_showRawDataMean->isChecked();
    d.showAllPlotGrid = ui->chk_opt_showGrid->isChecked();
    d.autoUpdateEnabled = ui->chk_opt_autoUpdateEnable->isChecked();
    d.autoUpdateMinutes = ui->spin_opt_AutoUpdateTime->value();
    d.tHourlyLine = ui->spin_opt_hourlPlotLineThickness->value();
    d.rAcc = ui->spin_opt_accumulatedLineThickness->value();
    d.tRaw = ui->spin_opt_rawDataLineThickness->value();
    // The unit index is kept as text, "-1" when no unit is selected; the area count is kept as
    // trimmed text and is not checked as a number.
    d.unitOfAreaIdx = QString::number(ui->cmb_unitAreaSelector->currentIndex());
    d.numUnitsOfArea = ui->txtUnitArea->text().trimmed();
    d.filtEnableTZPDataSmoothing = ui->chk_filt_tzpEnableSmoothing->isChecked();
    d.filtTZPDataSmoothingAmount = ui->spin_tzpSmoothingAmount->value();
}

void w_klvWuConfigurationContainer::loadAreaAndSpecies()
{
    ui->tableSpecies->setHorizontalHeaderLabels({QStringLiteral("Species"), QStringLiteral("Stems per hectare")});
    // Rows are rebuilt in list order, so row i shows species i.
    ui->tableSpecies->setRowCount(0);
    for (int i = 0; i < controller->getSpecies().size(); ++i)
        addSpeciesRow(i);
    // A stored index outside the combo's range, such as 7 with three units, selects no unit (-1).
    const int unit = GetIntFromString(controller->getDisplaySettings().unitOfAreaIdx);
    {
        // Signals are blocked and the slot is called directly below, so the labels are set once
        // even when the index is unchanged and no signal would come.
        const QSignalBlocker blocker(ui->cmb_unitAreaSelector);
        ui->cmb_unitAreaSelector->setCurrentIndex(unit >= 0 && unit < ui->cmb_unitAreaSelector->count() ? unit : -1);
    }
    on_cmb_unitAreaSelector_currentIndexChanged(ui->cmb_unitAreaSelector->currentIndex());
    ui->txtUnitArea->setText(controller->getDisplaySettings().numUnitsOfArea);
    recomputeSummary();
    showSpeciesHint();
}

// An empty list says how to fill it.
void w_klvWuConfigurationContainer::showSpeciesHint()
{
    ui->lbl_SpeciesHint->setVisible(ui->tableSpecies->rowCount() == 0);
}

void w_klvWuConfigurationContainer::addSpeciesRow(int position)
{
    // position must be a valid index into the controller's species list; the row is appended at
    // the bottom of the table.
    const KlvWuSpecies& species = controller->getSpecies().at(position);
    const int row = ui->tableSpecies->rowCount();
    ui->tableSpecies->insertRow(row);
    const QString texts[2] = {species.name, species.stemsperhectare};
    for (int column = 0; column < 2; ++column) {
        auto* item = new QTableWidgetItem(texts[column]);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
        item->setData(PositionRole, position);
        item->setData(ColumnRole, column);
        ui->tableSpecies->setItem(row, column, item);
    }
}

void w_klvWuConfigurationContainer::on_btnAddSpecie_clicked()
{
    // A new species gets a placeholder name, "1.0" stems and a fresh key from the controller; its
    // row goes at the end, so its position is the last index.
    controller->getSpecies().append({QStringLiteral("Specie"), QStringLiteral("1.0"), controller->newSpeciesKey()});
    addSpeciesRow(controller->getSpecies().size() - 1);
    showSpeciesHint();
}

// Rows after the removed one move up with their species, so every row
// keeps addressing the species it shows.
void w_klvWuConfigurationContainer::on_btnRemoveSpecie_clicked()
{
    const int row = ui->tableSpecies->currentRow();
    if (row < 0)
        return;
    // The table row and the species at the same index are removed together, which relies on rows
    // matching positions.
    ui->tableSpecies->removeRow(row);
    QList<KlvWuSpecies>& species = controller->getSpecies();
    if (row < species.size())
        species.removeAt(row);
    renumberSpeciesRows();
    showSpeciesHint();
}

void w_klvWuConfigurationContainer::renumberSpeciesRows()
{
    // Blocked because setData emits itemChanged, which would run on_tableSpecies_itemChanged for
    // every cell.
    const QSignalBlocker blocker(ui->tableSpecies);
    // Each position is reset to its row; removing row 1 of three moves the last row to row 1 and
    // changes its position from 2 to 1.
    for (int row = 0; row < ui->tableSpecies->rowCount(); ++row) {
        for (int column = 0; column < 2; ++column) {
            if (QTableWidgetItem* item = ui->tableSpecies->item(row, column))
                item->setData(PositionRole, row);
        }
    }
}

void w_klvWuConfigurationContainer::on_tableSpecies_itemChanged(QTableWidgetItem* item)
{
    QList<KlvWuSpecies>& species = controller->getSpecies();
    // A cell whose position is outside the list writes nothing, but the summary is still
    // recomputed; the text is stored trimmed.
    const int position = item->data(PositionRole).toInt();
    if (position >= 0 && position < species.size()) {
        if (item->data(ColumnRole).toInt() == 0)
            species[position].name = item->text().trimmed();
        else
            species[position].stemsperhectare = item->text().trimmed();
    }
    recomputeSummary();
}

void w_klvWuConfigurationContainer::on_cmb_unitAreaSelector_currentIndexChanged(int index)
{
    // Both labels follow the selected unit; the header item exists only once header labels are
    // set, which loadAreaAndSpecies does before calling here.
    ui->lblUnitOfArea->setText(QStringLiteral("Number of ") + controller->areaUnitPlural(index) + QStringLiteral(":"));
    if (QTableWidgetItem* header = ui->tableSpecies->horizontalHeaderItem(1))
        header->setText(QStringLiteral("Stems per ") + controller->areaUnitSingular(index));
}

void w_klvWuConfigurationContainer::recomputeSummary()
{
    // Sums the stems column and skips missing cells and text that toFloat rejects, so "120", "abc"
    // and "30.5" give 150.50, shown with two decimals.
    float total = 0.0f;
    for (int row = 0; row < ui->tableSpecies->rowCount(); ++row) {
        const QTableWidgetItem* item = ui->tableSpecies->item(row, 1);
        bool ok = false;
        const float stems = item ? item->text().trimmed().toFloat(&ok) : 0.0f;
        if (ok)
            total += stems;
    }
    ui->lblOverallUsageSummary->setText(
        QStringLiteral("Based on the species table, there are a total of ") + QString::number(double(total), 'f', 2)
        + QStringLiteral(" stems per ") + controller->areaUnitSingular(ui->cmb_unitAreaSelector->currentIndex()));
}

void w_klvWuConfigurationContainer::showSwatch(QPushButton* button, const QColor& colour)
{
    // Fills a 32 by 32 icon with the colour.
    QPixmap swatch(32, 32);
    swatch.fill(colour);
    button->setIcon(QIcon(swatch));
}

// A dialog closed without a choice keeps the colour the field had.
void w_klvWuConfigurationContainer::chooseColour(QPushButton* button, QColor* field)
{
    // The dialog runs its own event loop, so the page or the dialog may be deleted before it
    // returns; both are checked before use.
    const QPointer<w_klvWuConfigurationContainer> alive(this);
    QPointer<QColorDialog> dialog = new QColorDialog(this);
    dialog->setWindowTitle(QStringLiteral("Select colour"));
    dialog->setCurrentColor(*field);
    const int result = prompt::exec(dialog);
    if (!alive || !dialog)
        return;
    // The choice is read before the dialog is deleted and checked only after that.
    const QColor chosen = dialog->selectedColor();
    delete dialog;
    if (result != QDialog::Accepted || !chosen.isValid())
        return;
    *field = chosen;
    showSwatch(button, chosen);
}

// Each colour button passes itself and the display-settings field it shows, so the swatch and the
// value change together.
void w_klvWuConfigurationContainer::on_btn_opt_dailyPlotColor_clicked()
{
    chooseColour(ui->btn_opt_dailyPlotColor, &controller->getDisplaySettings().cDaily);
}

void w_klvWuConfigurationContainer::on_btn_opt_dailyPlotOuterColor_clicked()
{
    chooseColour(ui->btn_opt_dailyPlotOuterColor, &controller->getDisplaySettings().cDailyOuter);
}

void w_klvWuConfigurationContainer::on_btn_opt_dailyPlotInnerColor_clicked()
{
    chooseColour(ui->btn_opt_dailyPlotInnerColor, &controller->getDisplaySettings().cDailyInner);
}

void w_klvWuConfigurationContainer::on_btn_opt_dailyPlotRemainderColor_clicked()
{
    chooseColour(ui->btn_opt_dailyPlotRemainderColor, &controller->getDisplaySettings().cDailyRemainder);
}

void w_klvWuConfigurationContainer::on_btn_opt_hourlyPlotLineColor_clicked()
{
    chooseColour(ui->btn_opt_hourlyPlotLineColor, &controller->getDisplaySettings().cHourlyLine);
}

void w_klvWuConfigurationContainer::on_btn_opt_hourlyPlotColor_clicked()
{
    chooseColour(ui->btn_opt_hourlyPlotColor, &controller->getDisplaySettings().cHourly);
}

void w_klvWuConfigurationContainer::on_btn_opt_accumulatedLineColor_clicked()
{
    chooseColour(ui->btn_opt_accumulatedLineColor, &controller->getDisplaySettings().cAccumulated);
}

void w_klvWuConfigurationContainer::on_btn_opt_rawDataInnerColor_clicked()
{
    chooseColour(ui->btn_opt_rawDataInnerColor, &controller->getDisplaySettings().cRawInner);
}

void w_klvWuConfigurationContainer::on_btn_opt_rawDataOuterColor_clicked()
{
    chooseColour(ui->btn_opt_rawDataOuterColor, &controller->getDisplaySettings().cRawOuter);
}

void w_klvWuConfigurationContainer::on_btn_opt_rawDataAverageColor_clicked()
{
    chooseColour(ui->btn_opt_rawDataAverageColor, &controller->getDisplaySettings().cRawAverage);
}
