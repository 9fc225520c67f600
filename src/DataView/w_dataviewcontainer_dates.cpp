// The date-period controls of the container's tool bar: the period combo,
// the custom editors and the previous, current and next buttons.
#include "w_dataviewcontainer.h"

#include "DataView/w_dataview.h"
#include "ui_w_dataviewcontainer.h"

#include <QDebug>

void w_DataViewContainer::getDatesFromPeriod(int code, QDateTime& fromDate, QDateTime& toDate,
                                             QDateTime* fromDateOverlay, QDateTime* toDateOverlay) const
{
    // The caller's dates are put in local time before the period is tried, so when DV::periodRange
    // returns false the caller keeps its own dates, now in local time, and the overlay pointers
    // may be null when only the main pair is wanted.
    fromDate = fromDate.toLocalTime();
    toDate = toDate.toLocalTime();
    if (fromDateOverlay)
        *fromDateOverlay = fromDateOverlay->toLocalTime();
    if (toDateOverlay)
        *toDateOverlay = toDateOverlay->toLocalTime();
    DV::DateRange range;
    DV::DateRange overlay;
    // today() is the function set by setTodayFunction, so the computed ranges follow a fixed day
    // under test.
    if (!DV::periodRange(code, today(), range, overlay))
        return;
    fromDate = range.from;
    toDate = range.to;
    if (fromDateOverlay)
        *fromDateOverlay = overlay.from;
    if (toDateOverlay)
        *toDateOverlay = overlay.to;
}

void w_DataViewContainer::on_gen_cbox_DatePeriod_currentTextChanged(QString)
{
    configureDateRange();
    emitDateRange();
}

void w_DataViewContainer::configureDateRange()
{
    const int code = getPeriodFromText(ui->gen_cbox_DatePeriod->currentText());
    // A text with no period puts back the last accepted text and changes nothing else, so period
    // and the stored dates always match an accepted entry.
    if (code == DV::PeriodNone) {
        ui->gen_cbox_DatePeriod->setCurrentText(previousPeriodText);
        return;
    }
    // Custom and Headers compute no range: they keep the one shown, which
    // before the first period change is that of the entry shown then.
    if (period == DV::PeriodNone && (code == DV::PeriodCustom || code == DV::PeriodHeaders))
        getDatesFromPeriod(getPeriodFromText(previousPeriodText), from, to, &overlayFrom, &overlayTo);
    // period is set before the range is computed; previousPeriodText is updated only after a code
    // is accepted, so a rejected text can fall back to it.
    period = code;
    getDatesFromPeriod(code, from, to, &overlayFrom, &overlayTo);
    previousPeriodText = ui->gen_cbox_DatePeriod->currentText();
    // Any accepted period change in the general view turns off the view's header selection.
    if (type == DV::wt_General && view)
        view->setDisplaySelectHeaders(false);
    showCustomEditors(code == DV::PeriodCustom);
    // Custom and Headers leave the overlay toggle and both step buttons disabled and skip the All
    // Time handling below.
    if (code == DV::PeriodCustom || code == DV::PeriodHeaders) {
        setDateChangeEnabled(false);
        return;
    }
    // Without data, enableDateSteps decides which step buttons are usable instead of enabling
    // both.
    if (dataAvailable)
        setDateChangeEnabled(true);
    else
        enableDateSteps();
    // This runs after the enabling above so that All Time always ends with the overlay toggle
    // unchecked and disabled.
    if (code == DV::PeriodAllTime) {
        ui->btn_ToggleOverlay->setChecked(false);
        ui->btn_ToggleOverlay->setEnabled(false);
    }
}

void w_DataViewContainer::showCustomEditors(bool show)
{
    for (QWidget* editor : {static_cast<QWidget*>(ui->gen_dt_From), static_cast<QWidget*>(ui->gen_dt_To),
                            static_cast<QWidget*>(ui->gen_btn_CustomDateGo)})
        editor->setVisible(show);
    // Showing or hiding the three editors changes how much room the tool bar has, so the button
    // labels are fitted again.
    fitButtonLabels();
}

void w_DataViewContainer::setDateChangeEnabled(bool enable)
{
    ui->btn_ToggleOverlay->setEnabled(enable);
    ui->btn_DateRangeForward->setEnabled(enable);
    ui->btn_DateRangeReverse->setEnabled(enable);
}

void w_DataViewContainer::emitDateRange()
{
    // Sends the stored pairs, not the custom editors' values; the custom Go button sends those
    // itself.
    emit dateRangeChanged(from, to, period, overlayFrom, overlayTo);
}

void w_DataViewContainer::on_btn_DateRangeReverse_clicked()
{
    stepDateRange(-1);
}

void w_DataViewContainer::on_btn_DateRangeForward_clicked()
{
    stepDateRange(1);
}

// With the secondary period ticked the steps move the overlay only. Before
// the first period change the shown entry's period is computed first, so a
// step never sends empty dates.
void w_DataViewContainer::stepDateRange(int direction)
{
    if (period == DV::PeriodNone)
        configureDateRange();
    // The tick decides which stored pair the stepped range replaces; the other pair is left as it
    // was.
    const bool secondary = ui->chk_OverlayTime->isChecked();
    const DV::DateRange stepped = steppedRange(direction);
    (secondary ? overlayFrom : from) = stepped.from;
    (secondary ? overlayTo : to) = stepped.to;
    emitDateRange();
}

// The pair the step buttons move (the overlay's with the secondary period
// ticked) and its period; before the first period change, the shown
// entry's.
DV::DateRange w_DataViewContainer::stepBase(int* code) const
{
    *code = period;
    // With the secondary period ticked the overlay pair is returned with the stored code as it
    // stands.
    if (ui->chk_OverlayTime->isChecked())
        return {overlayFrom, overlayTo};
    if (period != DV::PeriodNone)
        return {from, to};
    *code = getPeriodFromText(ui->gen_cbox_DatePeriod->currentText());
    DV::DateRange range;
    DV::DateRange overlay;
    DV::periodRange(*code, today(), range, overlay);
    return range;
}

DV::DateRange w_DataViewContainer::steppedRange(int direction) const
{
    int code = DV::PeriodNone;
    const DV::DateRange base = stepBase(&code);
    // direction is -1 for the reverse button and 1 for the forward one.
    return DV::stepRange(code, base.from, base.to, direction);
}

bool w_DataViewContainer::stepLeadsTowardData(int direction) const
{
    int code = DV::PeriodNone;
    const DV::DateRange base = stepBase(&code);
    // customMinimum and customMaximum are the data span last given to handle_setCustomDateRange.
    return DV::isNearerToSpan(base, DV::stepRange(code, base.from, base.to, direction), customMinimum,
                              customMaximum);
}

void w_DataViewContainer::on_btn_DateRangeCurrent_clicked()
{
    QDateTime currentFrom;
    QDateTime currentTo;
    // The range comes from the combo's current text and today, not from the stored pair, and no
    // overlay is asked for; the result replaces whichever pair the secondary tick selects.
    getDatesFromPeriod(getPeriodFromText(ui->gen_cbox_DatePeriod->currentText()), currentFrom, currentTo);
    qDebug() << "Current period:" << currentFrom << currentTo;
    if (ui->chk_OverlayTime->isChecked()) {
        overlayFrom = currentFrom;
        overlayTo = currentTo;
    } else {
        from = currentFrom;
        to = currentTo;
    }
    emitDateRange();
}

// ---------------------------------------------------------------------------
// Custom period

void w_DataViewContainer::handle_setCustomDateRange(QDateTime minimum, QDateTime maximum)
{
    // The editors are disconnected so that setting their values and limits does not run the slots
    // that narrow each other's limits.
    connectCustomEditors(false);
    // Limits are cleared before the value is set, or the new value would be clamped to the old
    // range: with an old range of January to February, a March minimum would land on February.
    ui->gen_dt_From->clearMaximumDateTime();
    ui->gen_dt_From->clearMinimumDateTime();
    ui->gen_dt_From->setDateTime(minimum);
    ui->gen_dt_From->setDateTimeRange(minimum, maximum);
    ui->gen_dt_To->clearMaximumDateTime();
    ui->gen_dt_To->clearMinimumDateTime();
    ui->gen_dt_To->setDateTime(maximum);
    ui->gen_dt_To->setDateTimeRange(minimum, maximum);
    // The span is kept for the range checks and for judging whether a step leads toward the data.
    customMinimum = minimum;
    customMaximum = maximum;
    connectCustomEditors(true);
}

void w_DataViewContainer::connectCustomEditors(bool on)
{
    if (!on) {
        disconnect(ui->gen_dt_From, nullptr, this, nullptr);
        disconnect(ui->gen_dt_To, nullptr, this, nullptr);
        return;
    }
    connect(ui->gen_dt_From, &QDateTimeEdit::dateTimeChanged, this,
            &w_DataViewContainer::on_gen_dt_From_dateTimeChanged);
    connect(ui->gen_dt_To, &QDateTimeEdit::dateTimeChanged, this, &w_DataViewContainer::on_gen_dt_To_dateTimeChanged);
}

void w_DataViewContainer::on_gen_dt_From_dateTimeChanged(QDateTime dateTime)
{
    // To's minimum follows From, so To cannot be set earlier than From; To is disabled once From
    // passes To's maximum.
    ui->gen_dt_To->setEnabled(!(ui->gen_dt_To->maximumDateTime() < dateTime));
    qDebug() << "From date changed to:" << dateTime;
    ui->gen_dt_To->setMinimumDateTime(dateTime);
}

void w_DataViewContainer::on_gen_dt_To_dateTimeChanged(QDateTime dateTime)
{
    // From's maximum follows To in the same way, and From is disabled when To falls below From's
    // minimum.
    ui->gen_dt_From->setEnabled(!(dateTime < ui->gen_dt_From->minimumDateTime()));
    qDebug() << "To date changed to:" << dateTime;
    ui->gen_dt_From->setMaximumDateTime(dateTime);
}

void w_DataViewContainer::on_gen_btn_CustomDateGo_clicked()
{
    // The editors' dates go out with empty overlay dates, and the stored from and to are not
    // changed.
    emit dateRangeChanged(ui->gen_dt_From->dateTime(), ui->gen_dt_To->dateTime(), period, QDateTime(), QDateTime());
}

bool w_DataViewContainer::isValidDateRange(QDateTime fromDate, QDateTime toDate) const
{
    // A range counts as valid when it overlaps the data span, even only in part.
    return DV::rangeOverlapsSpan(fromDate, toDate, customMinimum, customMaximum);
}

bool w_DataViewContainer::isStepAllowed(QDateTime fromDate, QDateTime toDate, QDateTime newFrom,
                                        QDateTime newTo) const
{
    return isValidDateRange(newFrom, newTo)
        || DV::isNearerToSpan({fromDate, toDate}, {newFrom, newTo}, customMinimum, customMaximum);
}
