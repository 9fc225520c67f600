/*
 * Lets the user view and change the style, filters, cumulative processing and display name of one
 * or more channels of the working PlotSettings at once. Each change of the list selection goes to
 * showSelection, which merges the chosen channels through valuesOf into a Shown snapshot and a
 * style, then fills the controls while filling is set. The control handlers check acting() and
 * then write to every selected channel through editFilters. editFilters also copies the filter of
 * each non-overlay channel to the overlay channels that share its name. Style edits stay in the
 * style panel until updateSelected writes them. showSelection calls updateSelected before it moves
 * to a different set, and storeStyle skips mixed fields.
 */
#include "w_dataplotchanneloption.h"

#include "DataView/Widgets/configurelistview.h"
#include "Helper/prompt.h"
#include "channellistmodel.h"
#include "ui_w_dataplotchanneloption.h"
#include "w_dataplotstyleoption.h"

#include <QLocale>
#include <QSignalBlocker>

namespace {

// These are the cumulativeType values the two radio buttons stand for; showCumulative treats any
// value other than periodicTotal as a running total.
constexpr int periodicTotal = 1;
constexpr int runningTotal = 0;
// Lowest window the spin box offers once averaging has a window; the range 0..0 is used only to
// show that there is no window.
constexpr int smallestWindow = 2;
const char* const multipleChannels = "Multiple channels selected";
const char* const secondaryPeriod = " (Secondary Period)";

// Six significant digits, so 0.5 shows as "0.5" and 1234567 as "1.23457e+06"; readLimit uses the
// same form to restore a refused field.
QString formatted(double value)
{
    return QString::number(value, 'g', 6);
}

// A field in which the channels differ takes the style panel's mixed value.
void mixStyle(StyleSettings* style, const StyleSettings& other)
{
    if (style->plotStyle != other.plotStyle)
        style->setPlotStyle(w_DataPlotStyleOption::MixedPlotStyle);
    if (style->symbolStyle != other.symbolStyle)
        style->symbolStyle = w_DataPlotStyleOption::MixedPointStyle;
    if (style->linePenStyle != other.linePenStyle)
        style->linePenStyle = w_DataPlotStyleOption::MixedLineStyle;
    // An invalid QColor marks a mixed colour; storeStyle reads an invalid colour as "leave
    // unchanged".
    if (style->lineColour != other.lineColour)
        style->lineColour = QColor();
    if (style->shadingColour != other.shadingColour)
        style->shadingColour = QColor();
    if (style->thickness != other.thickness)
        style->thickness = w_DataPlotStyleOption::MixedThickness;
}

// Only what the user set, not a mixed value, reaches a channel.
void storeStyle(StyleSettings* target, const StyleSettings& shown)
{
    if (shown.plotStyle != w_DataPlotStyleOption::MixedPlotStyle)
        target->setPlotStyle(shown.plotStyle);
    if (shown.symbolStyle != w_DataPlotStyleOption::MixedPointStyle)
        target->symbolStyle = shown.symbolStyle;
    if (shown.linePenStyle != w_DataPlotStyleOption::MixedLineStyle)
        target->linePenStyle = shown.linePenStyle;
    if (shown.lineColour.isValid())
        target->lineColour = shown.lineColour;
    if (shown.shadingColour.isValid())
        target->shadingColour = shown.shadingColour;
    if (shown.thickness != w_DataPlotStyleOption::MixedThickness)
        target->thickness = shown.thickness;
}

// A limit shows as on only when every channel has it on at the same value.
void mixLimit(double* value, bool* on, double otherValue, bool otherOn)
{
    // Example: the first channel has maximum 10 on. A second channel at 10 on keeps 10 on, while
    // 12 on or 10 off gives 0 off. Once the flag is cleared it stays false, because nothing here
    // sets it back on.
    if (!otherOn || *value != otherValue) {
        *value = 0.0;
        *on = false;
    }
}

} // namespace

w_DataPlotChannelOption::w_DataPlotChannelOption(PlotSettings*, PlotSettings* working, QWidget* parent)
    : QFrame(parent)
    , ui(new Ui::w_DataPlotChannelOption)
    , working(working)
{
    ui->setupUi(this);
    ui->lbl_OverlayInfo->hide();
    configureListView(ui->listView_Plottables);
    // Created before the list is filled: preselecting curves emits selectionChanged, and
    // showSelection then hands the merged style to this panel.
    styleOption = new w_DataPlotStyleOption(this);
    setUpChannelList();
    selectChannelsSelectedInPlot();
    ui->vlay_PlottableInfo->insertWidget(0, styleOption);
}

w_DataPlotChannelOption::~w_DataPlotChannelOption()
{
    delete ui;
}

void w_DataPlotChannelOption::setUpChannelList()
{
    // The model lists the channels of working, so every edit on this page lands on channels owned
    // by working.
    model = new ChannelListModel(working->channels(), this);
    ui->listView_Plottables->setSelectionBehavior(QAbstractItemView::SelectItems);
    ui->listView_Plottables->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui->listView_Plottables->setModel(model);
    // Connected after setModel, because setModel installs the selection model that emits this
    // signal.
    connect(ui->listView_Plottables->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &w_DataPlotChannelOption::handle_plottableSelectionChanged);
    ui->lbl_ChannelCumulativeResetsDay->hide();
    ui->txt_ChannelCumulativeResetsDay->hide();
    // Only the starting range; showFilters sets the range again for each selection.
    ui->sp_ChannelFilterAveFiltTapsVal->setRange(0, PlottableSettings::DefaultLargestAverageWindow);
    // Starts with nothing selected, so the groups stay disabled until the preselection or the user
    // picks channels.
    showSelection({});
}

// The curves selected in the plot come preselected.
void w_DataPlotChannelOption::selectChannelsSelectedInPlot()
{
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row);
        // Each select emits selectionChanged, so showSelection runs once per preselected row, each
        // time with the selection grown by one.
        if (model->plottableAt(index)->selectedInPlot)
            ui->listView_Plottables->selectionModel()->select(index, QItemSelectionModel::Select);
    }
}

void w_DataPlotChannelOption::setEditable(bool on)
{
    editable = on;
    ui->groupBox_Cumulative->setEnabled(on);
    ui->groupBox_Filtering->setEnabled(on);
    ui->groupBox_Name->setEnabled(on);
    styleOption->setEnabled(on);
}

void w_DataPlotChannelOption::handle_plottableSelectionChanged(QItemSelection, QItemSelection)
{
    QList<PlottableSettings*> channels;
    // selectedIndexes is the whole current selection, not the delta passed in. The first channel
    // in it supplies the unmixed values and the cumulative type.
    for (const QModelIndex& index : ui->listView_Plottables->selectionModel()->selectedIndexes()) {
        if (PlottableSettings* channel = model->plottableAt(index))
            channels.append(channel);
    }
    showSelection(channels);
}

// With nothing selected the style panel keeps the last selection's style,
// and edits to it still go to those channels.
void w_DataPlotChannelOption::showEmptySelection()
{
    ui->groupBox_Filtering->setEnabled(false);
    ui->groupBox_Cumulative->setEnabled(false);
    ui->groupBox_Name->setEnabled(false);
    ui->txt_DisplayName->clear();
    ui->txt_DisplayName->setPlaceholderText(QStringLiteral("Display Name"));
    ui->lbl_OverlayInfo->hide();
}

void w_DataPlotChannelOption::showSelection(QList<PlottableSettings*> channels)
{
    if (channels.isEmpty()) {
        showEmptySelection();
        return;
    }
    // Before switching to a different set, the pending style edits and the overlay filters go to
    // the old set; showing the same list again skips this.
    if (!selected.isEmpty() && selected != channels)
        updateSelected();
    selected = channels;
    auto* style = new StyleSettings;
    shown = valuesOf(selected, style);
    // From here to the end, filling keeps the setters' own signals (timeChanged, toggled,
    // valueChanged) from writing values back to the channels.
    filling = true;
    styleOption->showStyle(style);
    const bool overlaySeen = shown.overlaySeen;
    // If any overlay is selected, filtering and cumulative are disabled, because
    // synchroniseOverlays overwrites an overlay's filter with its original channel's filter.
    ui->groupBox_Filtering->setEnabled(editable && !overlaySeen);
    ui->groupBox_Cumulative->setEnabled(editable && !overlaySeen);
    ui->lbl_OverlayInfo->setVisible(overlaySeen);
    showFilters();
    showCumulative();
    showName();
    filling = false;
}

w_DataPlotChannelOption::Shown w_DataPlotChannelOption::valuesOf(const QList<PlottableSettings*>& channels,
                                                                  StyleSettings* style) const
{
    // channels must not be empty; showSelection returns on an empty list before it calls this.
    const PlottableSettings* first = channels.first();
    const ChannelFilterSettings& filter = first->filter;
    Shown values;
    values.overlaySeen = first->overlay;
    *style = first->style;
    values.maximum = filter.maxValue;
    values.maximumOn = filter.maxEnabled;
    values.minimum = filter.minValue;
    values.minimumOn = filter.minEnabled;
    values.window = filter.averageTaps;
    values.windowOn = filter.averageEnabled;
    // The largest window comes from the first channel only.
    values.largestWindow = first->largestAverageWindow;
    values.cumulativeOn = filter.cumulativeEnabled;
    values.resetTime = filter.resetTime;
    values.displayName = first->displayName;
    values.channelName = first->channelName;
    for (int i = 1; i < channels.size(); ++i) {
        const PlottableSettings* other = channels.at(i);
        const ChannelFilterSettings& otherFilter = other->filter;
        values.overlaySeen = values.overlaySeen || other->overlay;
        mixStyle(style, other->style);
        mixLimit(&values.maximum, &values.maximumOn, otherFilter.maxValue, otherFilter.maxEnabled);
        mixLimit(&values.minimum, &values.minimumOn, otherFilter.minValue, otherFilter.minEnabled);
        // Same rule as mixLimit: a window of 4 on in every channel stays 4 on, while 4 and 8 give
        // 0 off.
        if (!otherFilter.averageEnabled || values.window != otherFilter.averageTaps) {
            values.window = 0;
            values.windowOn = false;
        }
        // A mixed cumulative setting shows as off at midnight. The cumulative type is not
        // compared; showCumulative reads it from the first channel.
        if (!otherFilter.cumulativeEnabled || values.resetTime != otherFilter.resetTime) {
            values.cumulativeOn = false;
            values.resetTime = QTime(0, 0, 0);
        }
        // As soon as there is a second channel, both names become the fixed multi-channel text.
        values.displayName = QString::fromLatin1(multipleChannels);
        values.channelName = QString::fromLatin1(multipleChannels);
    }
    return values;
}

void w_DataPlotChannelOption::showFilters()
{
    ui->cb_ChannelFilterMaximumUse->setChecked(shown.maximumOn);
    ui->txt_ChannelFilterMaximumVal->setText(formatted(shown.maximum));
    ui->txt_ChannelFilterMaximumVal->setEnabled(shown.maximumOn);
    ui->cb_ChannelFilterMinimumUse->setChecked(shown.minimumOn);
    ui->txt_ChannelFilterMinimumVal->setText(formatted(shown.minimum));
    ui->txt_ChannelFilterMinimumVal->setEnabled(shown.minimumOn);
    ui->cb_ChannelFilterRunningAveUse->setChecked(shown.windowOn);
    QSpinBox* window = ui->sp_ChannelFilterAveFiltTapsVal;
    // The blocker stops the range and value changes from emitting valueChanged. With window 5 and
    // largestWindow 100 the box offers 2..100 and shows 5; with window 0 it offers only 0.
    const QSignalBlocker blocker(window);
    if (shown.window != 0)
        window->setRange(smallestWindow, shown.largestWindow);
    else
        window->setRange(0, 0);
    window->setValue(shown.window);
    window->setEnabled(shown.windowOn);
}

void w_DataPlotChannelOption::showCumulative()
{
    ui->chk_PlottableCumulativeUse->setChecked(shown.cumulativeOn);
    ui->te_PlottableCumulativeTime->setTime(shown.resetTime);
    ui->te_PlottableCumulativeTime->setEnabled(shown.cumulativeOn);
    ui->rbtn_CumulativePeriodicTotal->setEnabled(shown.cumulativeOn);
    ui->rbtn_CumulativeRunningTotal->setEnabled(shown.cumulativeOn);
    // When cumulative is off, the radio buttons keep whatever check they had.
    if (!shown.cumulativeOn)
        return;
    if (selected.first()->filter.cumulativeType == periodicTotal)
        ui->rbtn_CumulativePeriodicTotal->setChecked(true);
    else
        ui->rbtn_CumulativeRunningTotal->setChecked(true);
}

void w_DataPlotChannelOption::showName()
{
    ui->txt_DisplayName->clear();
    ui->txt_DisplayName->setText(shown.displayName);
    // With several channels the name cannot be edited even when the page is editable; the text and
    // the placeholder both show the multi-channel text.
    if (selected.size() > 1) {
        ui->groupBox_Name->setEnabled(false);
        ui->txt_DisplayName->setPlaceholderText(shown.channelName);
        return;
    }
    ui->groupBox_Name->setEnabled(editable);
    // For a single overlay channel named "Flow", the placeholder reads "Flow (Secondary Period)".
    ui->txt_DisplayName->setPlaceholderText(shown.channelName
                                            + (shown.overlaySeen ? QString::fromLatin1(secondaryPeriod) : QString()));
}

void w_DataPlotChannelOption::synchroniseOverlays(const PlottableSettings* original)
{
    // An overlay is never a source; only its original channel pushes a filter.
    if (original->overlay)
        return;
    for (PlottableSettings* channel : working->channels()) {
        // Names match regardless of case, so "flow" updates an overlay named "Flow". The whole
        // filter is copied, including the reset time and cumulative type.
        if (channel->overlay && channel->channelName.compare(original->channelName, Qt::CaseInsensitive) == 0)
            channel->filter = original->filter;
    }
}

template <class Edit>
void w_DataPlotChannelOption::editFilters(Edit&& edit)
{
    // Each channel is edited first and its twins are updated after, so the twins always receive
    // the edited filter.
    for (PlottableSettings* channel : qAsConst(selected)) {
        edit(channel->filter);
        synchroniseOverlays(channel);
    }
}

void w_DataPlotChannelOption::updateSelected()
{
    // style() can be null; then only the overlays are synchronised.
    const StyleSettings* style = styleOption->style();
    for (PlottableSettings* channel : qAsConst(selected)) {
        synchroniseOverlays(channel);
        if (style)
            storeStyle(&channel->style, *style);
    }
}

void w_DataPlotChannelOption::on_cb_ChannelFilterMaximumUse_clicked(bool checked)
{
    // acting() is false while the controls are being filled or when nothing is selected.
    if (!acting())
        return;
    editFilters([checked](ChannelFilterSettings& filter) { filter.setMaximumFilterEnabled(checked); });
    ui->txt_ChannelFilterMaximumVal->setEnabled(checked);
}

void w_DataPlotChannelOption::on_cb_ChannelFilterMinimumUse_clicked(bool checked)
{
    if (!acting())
        return;
    editFilters([checked](ChannelFilterSettings& filter) { filter.setMinimumFilterEnabled(checked); });
    ui->txt_ChannelFilterMinimumVal->setEnabled(checked);
}

// A limit is read with the C locale; anything that is not a number is
// refused and the field shows the loaded value again.
bool w_DataPlotChannelOption::readLimit(QLineEdit* field, double shownValue, const QString& warningText,
                                        double* value)
{
    bool ok = false;
    *value = QLocale::c().toDouble(field->text(), &ok);
    if (ok)
        return true;
    // The message box takes the focus, which ends the editing once more.
    if (warning)
        return false;
    warning = true;
    prompt::warning(this, QStringLiteral("Invalid value"), warningText);
    // Restores shownValue, the value loaded when the selection was shown, not a value stored since
    // then.
    field->setText(formatted(shownValue));
    warning = false;
    return false;
}

void w_DataPlotChannelOption::on_txt_ChannelFilterMaximumVal_editingFinished()
{
    double value = 0.0;
    if (!acting()
        || !readLimit(ui->txt_ChannelFilterMaximumVal, shown.maximum,
                      QStringLiteral("Please enter a numerical value for maximum filter."), &value))
        return;
    editFilters([value](ChannelFilterSettings& filter) { filter.setMaximumFilter(value); });
}

void w_DataPlotChannelOption::on_txt_ChannelFilterMinimumVal_editingFinished()
{
    double value = 0.0;
    if (!acting()
        || !readLimit(ui->txt_ChannelFilterMinimumVal, shown.minimum,
                      QStringLiteral("Please enter a numerical value for minimum filter."), &value))
        return;
    editFilters([value](ChannelFilterSettings& filter) { filter.setMinimumFilter(value); });
}

// Switching the average on offers windows from two up; a box that showed no
// window moves to two, which its change stores.
void w_DataPlotChannelOption::on_cb_ChannelFilterRunningAveUse_clicked(bool checked)
{
    if (!acting())
        return;
    // Unchecking keeps the stored window and the current range; only checking changes the range.
    editFilters([checked](ChannelFilterSettings& filter) { filter.setAverageEnabled(checked); });
    ui->sp_ChannelFilterAveFiltTapsVal->setEnabled(checked);
    if (checked)
        ui->sp_ChannelFilterAveFiltTapsVal->setRange(smallestWindow, shown.largestWindow);
}

void w_DataPlotChannelOption::on_sp_ChannelFilterAveFiltTapsVal_valueChanged(int arg1)
{
    if (acting())
        editFilters([arg1](ChannelFilterSettings& filter) { filter.setAverageWindow(arg1); });
}

void w_DataPlotChannelOption::on_chk_PlottableCumulativeUse_clicked(bool checked)
{
    // The radio buttons follow the checkbox before the acting() test.
    ui->rbtn_CumulativePeriodicTotal->setEnabled(checked);
    ui->rbtn_CumulativeRunningTotal->setEnabled(checked);
    if (!acting())
        return;
    // If neither button is checked, periodic gets checked. That emits toggled, which through
    // setCumulativeType already stores periodic for the selection.
    if (!ui->rbtn_CumulativePeriodicTotal->isChecked() && !ui->rbtn_CumulativeRunningTotal->isChecked())
        ui->rbtn_CumulativePeriodicTotal->setChecked(true);
    const int type = ui->rbtn_CumulativePeriodicTotal->isChecked() ? periodicTotal : runningTotal;
    editFilters([checked, type](ChannelFilterSettings& filter) {
        filter.setCumulativeEnabled(checked);
        filter.setCumulativeType(type);
    });
    // The time edit follows the checkbox whatever the type is, while setCumulativeType enables it
    // only for periodic.
    ui->te_PlottableCumulativeTime->setEnabled(checked);
}

void w_DataPlotChannelOption::on_te_PlottableCumulativeTime_timeChanged(QTime time)
{
    if (acting())
        editFilters([time](ChannelFilterSettings& filter) { filter.setResetTime(time); });
}

void w_DataPlotChannelOption::on_txt_DisplayName_editingFinished()
{
    // Only a single channel can be renamed; the filling test keeps showName's setText from storing
    // anything.
    if (filling || selected.size() != 1)
        return;
    PlottableSettings* channel = selected.first();
    const QString text = ui->txt_DisplayName->text();
    // An empty field falls back to the channel name, with the secondary-period suffix for an
    // overlay.
    if (!text.isEmpty())
        channel->displayName = text;
    else
        channel->displayName
            = channel->channelName + (channel->overlay ? QString::fromLatin1(secondaryPeriod) : QString());
}

void w_DataPlotChannelOption::on_btn_resetDisplayName_clicked()
{
    if (selected.size() != 1)
        return;
    PlottableSettings* channel = selected.first();
    // Unlike clearing the field, a reset uses the bare channel name with no suffix, even for an
    // overlay.
    ui->txt_DisplayName->setText(channel->channelName);
    channel->displayName = channel->channelName;
}

// Only a periodic total restarts at a time of day.
void w_DataPlotChannelOption::setCumulativeType(int type)
{
    if (filling)
        return;
    ui->te_PlottableCumulativeTime->setEnabled(type == periodicTotal);
    // Only emptiness is checked here, because filling was tested above.
    if (!selected.isEmpty())
        editFilters([type](ChannelFilterSettings& filter) { filter.setCumulativeType(type); });
}

void w_DataPlotChannelOption::on_rbtn_CumulativePeriodicTotal_toggled(bool checked)
{
    // Switching from periodic to running emits toggled(false) on periodic and toggled(true) on
    // running. Both map to runningTotal, so the stored type is the same whichever signal arrives
    // first.
    setCumulativeType(checked ? periodicTotal : runningTotal);
}

void w_DataPlotChannelOption::on_rbtn_CumulativeRunningTotal_toggled(bool checked)
{
    setCumulativeType(checked ? runningTotal : periodicTotal);
}
