// The user's side of the plot view: pointer modes, the time zoom shared by
// all plots, marking invalid data and editing a plot.
#include "w_dataplot.h"

#include "DataView/TevData/tevdata.h"
#include "DataView/TevSettings/tevsingleviewsettings.h"
#include "DataView/Widgets/w_legendcontainer.h"
#include "Helper/prompt.h"
#include "Widgets/plot.h"
#include "Widgets/plotcurve.h"
#include "w_dataplotmarkeroption.h"
#include "w_dataplotoption.h"
#include "w_flagchannelselect.h"
#include "w_markeddata.h"

#include <QDebug>
#include <qwt_date.h>

w_DataPlot::PlotRecord* w_DataPlot::plotRecord(int index) const
{
    return index >= 0 && index < plots.size() ? plots.at(index) : nullptr;
}

Plot* w_DataPlot::plotAt(int index) const
{
    const PlotRecord* record = plotRecord(index);
    return record ? record->plot : nullptr;
}

w_LegendContainer* w_DataPlot::legendsAt(int index) const
{
    const PlotRecord* record = plotRecord(index);
    return record ? record->legends : nullptr;
}

void w_DataPlot::updateCursor()
{
    Qt::CursorShape shape = Qt::CrossCursor;
    if (annotationMode)
        shape = Qt::IBeamCursor;
    else if (markTimeMode)
        shape = Qt::SizeHorCursor;
    for (const PlotRecord* record : qAsConst(plots)) {
        record->plot->canvas()->setCursor(shape);
        record->plot->setTrackerEnabled(pickerOn);
    }
}

void w_DataPlot::setPickerEnabled(bool on)
{
    pickerOn = on;
    updateCursor();
}

void w_DataPlot::setAnnotationMode(bool on)
{
    annotationMode = on;
    updateCursor();
}

void w_DataPlot::setMarkTimeMode(bool on)
{
    if (on == markTimeMode)
        return;
    markTimeMode = on;
    updateCursor();
    for (const PlotRecord* record : qAsConst(plots))
        record->plot->setTimeSelectionMode(on);
}

void w_DataPlot::setCanEdit(bool editable)
{
    canEdit = editable;
}

void w_DataPlot::handle_plotMouseClicked(int iPlot)
{
    currentPlot = iPlot;
}

// Every plot shows the sender's time range; the secondary period keeps its
// offset to the primary one. Replotting the other plots changes their
// scales, which reports zooms of their own: those are this zoom already.
void w_DataPlot::handle_zoomed(Plot* sender)
{
    if (zooming || !sender)
        return;
    zooming = true;
    const double lower = sender->xAxisLowerBound();
    const double upper = sender->xAxisUpperBound();
    const double shift = overlay ? double(overlayFrom.msecsTo(from)) : 0.0;
    for (const PlotRecord* record : qAsConst(plots)) {
        record->plot->setXAxisScale(lower, upper);
        if (overlay)
            record->plot->setXTopAxisScale(lower - shift, upper - shift);
    }
    for (const PlotRecord* record : qAsConst(plots))
        record->plot->replot();
    zooming = false;
}

void w_DataPlot::handle_legendClicked(int iPlot)
{
    qDebug() << "legend clicked";
    if (Plot* plot = plotAt(iPlot))
        plot->replot();
}

void w_DataPlot::handle_legendDoubleClicked(w_LegendContainer* legcon, w_Legend*)
{
    qDebug() << "legend double clicked";
    for (int i = 0; i < plots.size(); ++i) {
        if (plots.at(i)->legends == legcon)
            handle_plotMouseDoubleClicked(i);
    }
}

// The selected axis or curve decides the page; with nothing selected a
// double-click opens nothing.
void w_DataPlot::handle_plotMouseDoubleClicked(int iPlot)
{
    PlotRecord* record = plotRecord(iPlot);
    if (!record)
        return;
    for (const CurveRecord& curve : qAsConst(record->curves))
        curve.channel->selectedInPlot = curve.curve && curve.curve->selected();
    int page = -1;
    if (record->plot->xAxisMagnifierSelected())
        page = 0;
    else if (record->plot->yAxisMagnifierSelected())
        page = 1;
    else if (record->plot->isAnyCurveSelected())
        page = 2;
    if (page >= 0)
        editPlot(iPlot, page, false);
}

void w_DataPlot::handle_canvasDoubleClicked(int iPlot)
{
    if (!annotationMode)
        return;
    const Plot* plot = plotAt(iPlot);
    if (!plot)
        return;
    qDebug() << " canvas double clicked" << iPlot;
    qDebug() << QwtDate::toDateTime(plot->clickedX(), Qt::LocalTime) << plot->clickedY();
    editPlot(iPlot, 4, true);
}

// The user keeps the zoom of the edited plot unless its value bounds
// changed.
void w_DataPlot::editPlot(int iPlot, int page, bool atClickedPoint)
{
    PlotRecord* record = plotRecord(iPlot);
    PlotSettings* settings = record->settings;
    const bool manualScale = settings->manualScale();
    const double maximum = settings->maximumValue();
    const double minimum = settings->minimumValue();
    // On the heap: the window may close while the dialog is open, and the
    // dialog goes with this view.
    auto* dialog = new w_DataPlotOption(page, settings, canEdit, this);
    if (atClickedPoint) {
        const Plot* plot = record->plot;
        dialog->markerPanel->addMarkerAt(QwtDate::toDateTime(plot->clickedX(), Qt::LocalTime), plot->clickedY());
    }
    if (prompt::execAndDelete(dialog) != QDialog::Accepted || !canEdit)
        return;
    qDebug() << "bounds" << manualScale << minimum << maximum << "now" << settings->manualScale()
             << settings->minimumValue() << settings->maximumValue();
    if (manualScale == settings->manualScale() && qFuzzyCompare(maximum, settings->maximumValue())
        && qFuzzyCompare(minimum, settings->minimumValue())) {
        savedZoomStack = record->plot->zoomStack();
        savedZoomIndex = iPlot;
    } else {
        savedZoomStack.clear();
        savedZoomIndex = -1;
    }
    viewSettings()->markWriteRequired();
    applyStartDayToOtherPlots(settings);
    refreshDisplayedData(data);
}

void w_DataPlot::applyStartDayToOtherPlots(const PlotSettings* edited)
{
    for (PlotSettings& plot : viewSettings()->plots()) {
        if (&plot == edited)
            continue;
        if (!edited->startDayForAllPlots()) {
            plot.setStartDayForAllPlots(false);
            continue;
        }
        plot.setStartDayForAllPlots(true);
        plot.setStartDaySet(edited->startDaySet());
        plot.setStartDay(edited->startDay());
    }
}

// The channels the data view shows in its table: the selection the view
// settings keep, or every channel when none is kept.
QStringList w_DataPlot::selectedChannelNames() const
{
    QStringList selected;
    QStringList all;
    if (const TevSingleViewSettings* settings = viewSettings()) {
        for (const PlottableSettings* channel : settings->channels()) {
            if (channel->overlay)
                continue;
            all.append(channel->channelName);
            if (channel->selectedForViewing)
                selected.append(channel->channelName);
        }
    }
    return selected.isEmpty() ? all : selected;
}

// A rule that names no channel would hide every channel, so unticking every
// channel stores none.
void w_DataPlot::handle_timeSelectionChanged(QDateTime start, QDateTime stop)
{
    if (!data)
        return;
    const QStringList channels = selectedChannelNames();
    const QString text = QStringLiteral("Hide invalid data between %1 and %2")
                             .arg(start.toString(Qt::TextDate), stop.toString(Qt::TextDate));
    auto* dialog = new w_FlagChannelSelect(channels, text, this);
    dialog->setWindowTitle(QStringLiteral("Select channels to filter out"));
    QStringList ticked;
    const int result = prompt::execReadAndDelete(dialog, [&ticked](w_FlagChannelSelect* shown, int) {
        ticked = shown->getSelectedChannels();
    });
    if (result != QDialog::Accepted || ticked.isEmpty())
        return;
    addMarkedDataRule(start, stop, ticked == channels ? QStringList() : ticked);
    if (TevSingleViewSettings* settings = viewSettings())
        settings->markWriteRequired();
    emit dataMarkingChanged();
}

// Filters read the rules on their threads; the data set changes them under
// its lock.
void w_DataPlot::addMarkedDataRule(const QDateTime& start, const QDateTime& stop, const QStringList& channels)
{
    MarkedDataRules rules = copyRules(data->rules());
    rules.append(new MarkedDataRule(start, stop, channels));
    data->setRules(rules);
    qDeleteAll(rules);
}

void w_DataPlot::handle_timeSelectionClick()
{
    if (!data)
        return;
    if (data->rules().isEmpty()) {
        prompt::information(this, QStringLiteral("No marked data"),
                            QStringLiteral("No marked errorneous data to display."));
        return;
    }
    MarkedDataRules rules = copyRules(data->rules());
    if (prompt::execAndDelete(new w_MarkedData(&rules, selectedChannelNames(), this)) == QDialog::Accepted) {
        data->setRules(rules);
        emit dataMarkingChanged();
    }
    qDeleteAll(rules);
}
