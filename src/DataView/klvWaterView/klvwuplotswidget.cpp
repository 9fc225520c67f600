/*
 * Fills one water-use tab from its group. refresh shows either a no-data page or the period and
 * last-day figures, then redraws the daily, period and hourly charts; a click on a daily bar
 * reselects the day and redraws the hourly chart for it. The splitter slots emit the user's pane
 * sizes (horizontal ones as percentages of the width) and apply sizes given from outside with the
 * splitter's signals blocked, so nothing echoes back. A one-minute timer counts down to
 * autoUpdate, and the edit button opens the parameter dialog, whose acceptance is emitted as
 * configurationChanged. settingRanges is held while charts are drawn so that handleZoomed ignores
 * those ranges.
 */
#include "klvwuplotswidget.h"

#include "Helper/prompt.h"
#include "Widgets/plot.h"
#include "klvdata/klvwugroup.h"
#include "klvdata/klvwutable.h"
#include "klvwuclass.h"
#include "ui_klvwuplotswidget.h"
#include "w_klvwaterusageparameterdialog.h"

#include <QMenu>
#include <QPointer>
#include <QSignalMapper>
#include <QTimer>
#include <qwt_date.h>

namespace {
// One minute in milliseconds: each tick takes one off minutesToUpdate.
constexpr int MinuteMs = 60000;
const QString dayFormat = QStringLiteral("ddd dd/MM/yyyy");
const QString noDataText = QStringLiteral("There is no data available for the selected period");

QDate localDateOf(double x)
{
    return QwtDate::toDateTime(x, Qt::LocalTime).date();
}

// The value of the first row of a daily table on the local day of x; 0
// when there is none.
double valueOfDay(const KlvWuDailyTable& table, double x)
{
    // Days are compared as local calendar dates, so any time within the day matches, and the first
    // matching row wins.
    const QDate day = localDateOf(x);
    for (int i = 0; i < table.size(); ++i) {
        if (localDateOf(table.time[i]) == day)
            return table.total[i];
    }
    return 0.0;
}
} // namespace

KlvWuPlotsWidget::KlvWuPlotsWidget(KlvWuGroup* shownGroup, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::KlvWuPlotsWidget)
    , group(shownGroup)
{
    ui->setupUi(this);
    // The figures that depend on the settings show once they are filled: a
    // tab laid out before its first refresh asks no more room than it will
    // use, so the window does not grow past the screen.
    for (QWidget* figure : {static_cast<QWidget*>(ui->lblUsageForUnitHeading), static_cast<QWidget*>(ui->lblUsageForUnit),
                            static_cast<QWidget*>(ui->lblUsageOverallHeading), static_cast<QWidget*>(ui->lblUsageOverall),
                            static_cast<QWidget*>(ui->lblAutoUpdateHeading), static_cast<QWidget*>(ui->lblAutoUpdateTime)})
        figure->hide();
    connect(ui->splitter_horizontal, &QSplitter::splitterMoved, this, &KlvWuPlotsWidget::hSplitterMoved);
    connect(ui->splitter_vertical, &QSplitter::splitterMoved, this, &KlvWuPlotsWidget::vSplitterMoved);
    // The countdown exists only when auto update was enabled as the tab was built. It starts at
    // the configured number of minutes and ticks once a minute.
    if (display().autoUpdateEnabled) {
        autoUpdateTimer = new QTimer(this);
        minutesToUpdate = display().autoUpdateMinutes;
        ui->lblAutoUpdateTime->setText(QString::number(minutesToUpdate) + QStringLiteral(" min"));
        connect(autoUpdateTimer, &QTimer::timeout, this, &KlvWuPlotsWidget::autoUpdateTimerExpired);
        autoUpdateTimer->start(MinuteMs);
    }
    // With two or more tables, the button gets a menu with one action per table, mapped to that
    // table's index for editConfiguration. With a single table, on_tBtn_EditParameters_clicked
    // edits table 0 directly.
    if (group->tables.size() > 1) {
        editMapper = new QSignalMapper(this);
        auto* menu = new QMenu(this);
        for (int i = 0; i < group->tables.size(); ++i) {
            QAction* action = menu->addAction(group->tables[i]->instrumentName());
            connect(action, &QAction::triggered, editMapper, QOverload<>::of(&QSignalMapper::map));
            editMapper->setMapping(action, i);
        }
        ui->tBtn_EditParameters->setMenu(menu);
        // The button's only use is the menu: it opens on a click.
        ui->tBtn_EditParameters->setPopupMode(QToolButton::InstantPopup);
        connect(editMapper, &QSignalMapper::mappedInt, this, &KlvWuPlotsWidget::editConfiguration);
    }
}

KlvWuPlotsWidget::~KlvWuPlotsWidget()
{
    delete ui;
}

KlvWuClass* KlvWuPlotsWidget::controller() const
{
    return group->controller();
}

const KlvWuDisplaySettings& KlvWuPlotsWidget::display() const
{
    return controller()->getDisplaySettings();
}

// The unit changes at 500 of the next unit. For example, 1234 L gives "1.23kL", while 500000 L
// gives "0.50ML" rather than "500.00kL". Values are rounded to two decimals by QString::number.
QString KlvWuPlotsWidget::volumeText(float litres)
{
    if (litres < 1000.0f)
        return QString::number(litres, 'f', 2) + QStringLiteral("L");
    if (litres < 500000.0f)
        return QString::number(litres / 1000.0f, 'f', 2) + QStringLiteral("kL");
    if (litres < 500000000.0f)
        return QString::number(litres / 1000000.0f, 'f', 2) + QStringLiteral("ML");
    return QString::number(litres / 1000000000.0f, 'f', 2) + QStringLiteral("GL");
}

// "Group: " is used for two or more tables, the first eight characters of the serial number for
// one table, and an empty prefix for none.
QString KlvWuPlotsWidget::labelPrefix() const
{
    if (group->tables.size() >= 2)
        return QStringLiteral("Group: ");
    if (group->tables.size() == 1)
        return group->tables.first()->serialNumber().left(8) + QStringLiteral(": ");
    return QString();
}

double KlvWuPlotsWidget::usageOfDay(double x) const
{
    return valueOfDay(group->dailyPerTree, x);
}

double KlvWuPlotsWidget::usagePerAreaOfDay(double x) const
{
    return valueOfDay(group->dailyPerArea, x);
}

// Litres are 10^6 cubic millimetres; the area factor is the area unit in
// square millimetres.
double KlvWuPlotsWidget::depthMm(double x) const
{
    // Without tables the depth is 0 and areaFactor is not asked. For example, 2 L per unit is 2e6
    // mm³; with an area factor of 4e6 mm² that gives 0.5 mm.
    if (group->tables.isEmpty())
        return 0.0;
    return usagePerAreaOfDay(x) * 1e6 / controller()->areaFactor();
}

// An empty daily table, or one whose first time is 0, shows the no-data page with the period text.
// Otherwise the selection starts on the last day, from 00:00:01 to 23:59:59 local time. The period
// chart is drawn only when showPeriodRaw is set.
void KlvWuPlotsWidget::refresh()
{
    const KlvWuDailyTable& daily = group->dailyPerTree;
    if (daily.isEmpty() || daily.time.first() == 0.0) {
        ui->lblNoData->setText(noDataText + QStringLiteral("\r\n") + controller()->periodText());
        ui->stackedWidget->setCurrentWidget(ui->pageNoData);
        return;
    }
    const QDate lastDay = daily.lastTime().date();
    const QDateTime selStart(lastDay, QTime(0, 0, 1), Qt::LocalTime);
    const QDateTime selEnd(lastDay, QTime(23, 59, 59), Qt::LocalTime);
    showFigures();
    showSelectedDay(daily.time.last());
    {
        // The blockers keep the restore of the group's state from running the toggle handlers,
        // which would write the state straight back.
        const QSignalBlocker points(ui->btn_ShowPointsToggle);
        const QSignalBlocker mode(ui->btn_VsFlow);
        ui->btn_VsFlow->setChecked(group->velocityMode);
        ui->btn_ShowPointsToggle->setChecked(group->showPoints);
    }
    settingRanges = true;
    drawDailyChart();
    if (display().showPeriodRaw)
        drawPeriodChart();
    drawHourlyChart(selStart, selEnd);
    settingRanges = false;
    ui->stackedWidget->setCurrentWidget(ui->pageData);
}

void KlvWuPlotsWidget::showFigures()
{
    const KlvWuDailyTable& daily = group->dailyPerTree;
    const bool autoUpdating = display().autoUpdateEnabled;
    ui->lblAutoUpdateHeading->setVisible(autoUpdating);
    ui->lblAutoUpdateTime->setVisible(autoUpdating);
    // Counts local calendar days inclusively, so the 1st to the 3rd gives 3 days. The count is
    // never below 1.
    const qint64 days = daily.firstTime().date().daysTo(daily.lastTime().date()) + 1;
    ui->lblCurrentPeriod->setText(QString::number(double(qMax<qint64>(days, 1)), 'g', 6) + QStringLiteral(" days"));
    const QString prefix = labelPrefix();
    ui->lblUsageForCurrentPeriodHeading->setText(prefix + QStringLiteral("Usage for current period"));
    ui->lblUsageForCurrentPeriod->setText(volumeText(float(daily.runningTotal)));
    const bool withSpecies = !controller()->getSpecies().isEmpty();
    const double units = controller()->numberOfAreaUnits();
    const double perUnit = group->dailyPerArea.scaledTotal;
    ui->lblUsageForUnitHeading->setVisible(withSpecies);
    ui->lblUsageForUnit->setVisible(withSpecies);
    // The per-unit figures need only a species. The overall figures also need a nonzero number of
    // area units, since they are the per-unit total times that number.
    ui->lblUsageOverallHeading->setVisible(withSpecies && units != 0.0);
    ui->lblUsageOverall->setVisible(withSpecies && units != 0.0);
    if (!withSpecies)
        return;
    ui->lblUsageForUnitHeading->setText(prefix + QStringLiteral("Usage per ") + controller()->selectedAreaUnitSingular());
    ui->lblUsageForUnit->setText(volumeText(float(perUnit)));
    ui->lblUsageOverallHeading->setText(prefix + QStringLiteral("Total usage for ") + display().numUnitsOfArea
                                        + QStringLiteral(" ") + controller()->selectedAreaUnitPlural());
    ui->lblUsageOverall->setText(volumeText(float(perUnit * units)));
}

void KlvWuPlotsWidget::showSelectedDay(double x)
{
    const QString heading = labelPrefix() + QwtDate::toDateTime(x, Qt::LocalTime).toString(dayFormat);
    ui->lblUsageForSelectedDayHeading->setText(heading);
    ui->lblUsageForSelectedDayMmHeading->setText(heading);
    ui->lblUsageForSelectedDay->setText(volumeText(float(usageOfDay(x))));
    if (controller()->getSpecies().isEmpty() || controller()->numberOfAreaUnits() == 0.0)
        ui->lblUsageForSelectedDayMm->setText(QStringLiteral("--"));
    else
        ui->lblUsageForSelectedDayMm->setText(QString::number(depthMm(x), 'f', 4) + QStringLiteral("mm"));
}

// Redraws the hourly chart (and the raw chart, when it is shown) for the whole local day under the
// click.
void KlvWuPlotsWidget::dailyWaterUsageBarPlotClicked()
{
    if (!dailyPlot)
        return;
    const double x = dailyPlot->clickedX();
    showSelectedDay(x);
    const QDate day = localDateOf(x);
    settingRanges = true;
    drawHourlyChart(QDateTime(day, QTime(0, 0, 1), Qt::LocalTime), QDateTime(day, QTime(23, 59, 59), Qt::LocalTime));
    settingRanges = false;
}

void KlvWuPlotsWidget::setHSplitter(QList<int> sizes)
{
    // Sizes are percentages of the current width. For example, width 800 and {40, 60} give {320,
    // 480}. Blocking the signals keeps the change from being emitted back as hSplitterMove.
    if (sizes.size() < 2)
        return;
    const int width = ui->splitter_horizontal->width();
    const QSignalBlocker blocker(ui->splitter_horizontal);
    ui->splitter_horizontal->setSizes({width * sizes[0] / 100, width * sizes[1] / 100});
}

void KlvWuPlotsWidget::setVSplitter(QList<int> sizes)
{
    const QSignalBlocker blocker(ui->splitter_vertical);
    ui->splitter_vertical->setSizes(sizes);
}

void KlvWuPlotsWidget::handleShowHourly(bool show)
{
    QSplitter* splitter = ui->splitter_horizontal;
    const QSignalBlocker blocker(splitter);
    const int width = splitter->width();
    // When hidden, the left pane gets 0 and the handles are disabled, so the pane cannot be
    // dragged open again.
    splitter->setSizes(show ? QList<int>{width / 2, width / 2} : QList<int>{0, width});
    for (int i = 0; i < splitter->count(); ++i)
        splitter->handle(i)->setEnabled(show);
}

void KlvWuPlotsWidget::handleShowTable(bool show)
{
    QSplitter* splitter = ui->splitter_vertical;
    const QSignalBlocker blocker(splitter);
    const int height = splitter->height();
    // The table gets a third of the height, the rest going to the charts. For example, 600 gives
    // {400, 200}, and 601 gives {400, 200} after integer division.
    splitter->setSizes(show ? QList<int>{2 * (height / 3), height / 3} : QList<int>{height, 0});
    for (int i = 0; i < splitter->count(); ++i)
        splitter->handle(i)->setEnabled(show);
}

QList<Plot*> KlvWuPlotsWidget::existingCharts() const
{
    QList<Plot*> charts;
    for (Plot* chart : {dailyPlot, hourlyPlot, rawPlot, periodPlot}) {
        if (chart)
            charts.append(chart);
    }
    return charts;
}

void KlvWuPlotsWidget::handleShowPoints(bool show)
{
    for (Plot* chart : existingCharts())
        chart->setTrackerEnabled(show);
}

// Sets the button without signals and applies the mode. Unlike on_btn_VsFlow_clicked it does not
// emit vsflowToggled, so a change passed in from outside is not sent back out.
void KlvWuPlotsWidget::handleVsFlowToggled(bool checked)
{
    {
        const QSignalBlocker blocker(ui->btn_VsFlow);
        ui->btn_VsFlow->setChecked(checked);
    }
    settingRanges = true;
    applyVelocityMode();
    settingRanges = false;
}

void KlvWuPlotsWidget::hSplitterMoved(int, int)
{
    const QList<int> sizes = ui->splitter_horizontal->sizes();
    const int width = ui->splitter_horizontal->width();
    if (sizes.size() < 2 || width <= 0)
        return;
    // This inverts setHSplitter with integer division. For example, 333 of a width of 1000 is sent
    // as 33.
    emit hSplitterMove({sizes[0] * 100 / width, sizes[1] * 100 / width});
}

void KlvWuPlotsWidget::vSplitterMoved(int, int)
{
    emit vSplitterMove(ui->splitter_vertical->sizes());
}

void KlvWuPlotsWidget::autoUpdateTimerExpired()
{
    // The label shows the count after each tick. When the count reaches 0 it is reset and
    // autoUpdate is emitted, but the label keeps "0 min" until the next tick. With
    // autoUpdateMinutes 0, every tick emits.
    if (minutesToUpdate > 0) {
        --minutesToUpdate;
        ui->lblAutoUpdateTime->setText(QString::number(minutesToUpdate) + QStringLiteral(" min"));
    }
    if (minutesToUpdate == 0) {
        minutesToUpdate = display().autoUpdateMinutes;
        emit autoUpdate();
    }
}

void KlvWuPlotsWidget::editConfiguration(int index)
{
    if (index < 0 || index >= group->tables.size())
        return;
    // The modal dialog runs its own event loop, during which this widget may be deleted. The
    // QPointer makes sure the signal is emitted only if the widget still exists and the dialog was
    // accepted.
    const QPointer<KlvWuPlotsWidget> alive(this);
    auto* dialog = new w_klvWaterUsageParameterDialog(this, group->tables[index]);
    const int result = prompt::execAndDelete(dialog);
    if (alive && result == QDialog::Accepted)
        emit configurationChanged();
}

void KlvWuPlotsWidget::on_btn_VsFlow_clicked()
{
    // The mode is read from the button by applyVelocityMode, then announced with vsflowToggled.
    settingRanges = true;
    applyVelocityMode();
    settingRanges = false;
    emit vsflowToggled(group->velocityMode);
}

void KlvWuPlotsWidget::on_btn_ShowPointsToggle_toggled(bool checked)
{
    // Kept on the group because every chart that is drawn again takes its tracker state from
    // group->showPoints.
    group->showPoints = checked;
    handleShowPoints(checked);
}

void KlvWuPlotsWidget::on_tBtn_EditParameters_clicked()
{
    if (group->tables.size() == 1)
        editConfiguration(0);
}

void KlvWuPlotsWidget::handleZoomed(Plot* sender)
{
    // A zoom of the daily or period chart sets the x range of both. The hourly and raw charts are
    // not changed. settingRanges ignores zooms reported while charts are drawn, or while this copy
    // is under way.
    if (!sender || settingRanges)
        return;
    settingRanges = true;
    const double from = sender->xAxisLowerBound();
    const double to = sender->xAxisUpperBound();
    for (Plot* chart : {dailyPlot, periodPlot}) {
        if (!chart)
            continue;
        chart->setXAxisScale(from, to);
        chart->replot();
    }
    settingRanges = false;
}
