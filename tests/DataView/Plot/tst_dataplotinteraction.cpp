// The user's side of the plot view: pointer modes, the zoom shared by all
// plots, marking invalid data, editing a plot by double-click and keeping
// its zoom, and writing the plots as files.
#include "../../Widgets/plottesting.h"
#include "DataView/Plot/w_dataplot.h"
#include "DataView/Plot/w_dataplotchanneloption.h"
#include "DataView/Plot/w_dataplotmarkeroption.h"
#include "DataView/Plot/w_dataplotoption.h"
#include "DataView/Plot/w_flagchannelselect.h"
#include "DataView/Plot/w_markeddata.h"
#include "DataView/TevData/tevcsv.h"
#include "DataView/TevSettings/tevsingleviewsettings.h"
#include "DataView/Widgets/w_legend.h"
#include "DataView/Widgets/w_legendcontainer.h"
#include "Widgets/plot.h"
#include "Widgets/plotcurve.h"
#include "dataplottesting.h"
#include "scriptedprompt.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <qwt_date.h>
#include <qwt_plot_zoomer.h>
#include <qwt_scale_widget.h>

using dataplottesting::PlotViewRig;
using testsupport::child;

// init installs a fresh ScriptedPrompt before each slot and cleanup tears it down after, so every
// dialog and message is answered from that prompt's queues instead of waiting for a user.
class tst_DataPlotInteraction : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void cursorFollowsTheModes();
    void markTimeModeReachesLaterPlots();
    void zoomIsSharedByEveryPlot();
    void secondaryPeriodKeepsItsOffset();
    void timeSelectionShowsInEveryPlotAndAsks();
    void selectionBecomesARule_data();
    void selectionBecomesARule();
    void editingRulesWithoutAnyTellsSo();
    void editedRulesReplaceTheDataSets();
    void doubleClickChoosesThePage_data();
    void doubleClickChoosesThePage();
    void canvasDoubleClickAddsAMarkerInAnnotationMode();
    void legendDoubleClickOpensTheChannelPage();
    void zoomIsKeptUnlessTheBoundsChange();
    void startDayForAllPlots();
    void withoutEditPermissionNothingChanges();
    void exportWritesTheChosenPlots_data();
    void exportWritesTheChosenPlots();
    void exportReportsFilesThatFailed();
    void exportWithoutAFolderAsksForOne();
    void closingWithADialogOpen_data();
    void closingWithADialogOpen();

private:
    // Created in init and freed in cleanup only after the rig, so the view is always destroyed
    // while its prompt is still installed.
    std::unique_ptr<ScriptedPrompt> prompt;
    std::unique_ptr<PlotViewRig> rig;

    // A rig of three plots (A, B and C in plots 1 to 3), shown.
    void showThreePlots();
};

namespace {

const double day = 86400000.0;

// The first QwtPlotZoomer found among the canvas's children, or null if there is none.
QwtPlotZoomer* zoomerOf(Plot* plot)
{
    return plot->canvas()->findChild<QwtPlotZoomer*>();
}

// The first of the canvas's pickers that is a picker, found with dynamic_cast; nullptr if none is.
picker* trackerOf(Plot* plot)
{
    for (QwtPlotPicker* candidate : plot->canvas()->findChildren<QwtPlotPicker*>()) {
        if (auto* tracker = dynamic_cast<picker*>(candidate))
            return tracker;
    }
    return nullptr;
}

// Shape items are counted to see the band a time selection draws.
int shapeItems(Plot* plot)
{
    return plot->itemList(QwtPlotItem::Rtti_PlotShape).size();
}

// Notes the page a customise dialog opened on, then presses a button.
std::function<int(QDialog*)> notePage(QString* page, QDialogButtonBox::StandardButton button = QDialogButtonBox::Cancel,
                                      std::function<void(QDialog*)> edit = nullptr)
{
    // The lambda keeps the page pointer, so the caller's QString has to outlive the dialog; it
    // returns whatever result the button click left on the dialog.
    return [page, button, edit](QDialog* dialog) {
        auto* tabs = child<QTabWidget>(dialog, "tabWidget");
        *page = tabs->tabText(tabs->currentIndex());
        if (edit)
            edit(dialog);
        child<QDialogButtonBox>(dialog, "buttonBox")->button(button)->click();
        return dialog->result();
    };
}

// Unticks the channels at these rows of a channel list, then presses OK.
std::function<int(QDialog*)> untickAndAccept(const QList<int>& rows)
{
    // Rows are positions in the dialog's list as it is shown.
    return [rows](QDialog* dialog) {
        auto* list = child<QListWidget>(dialog, "listWidget");
        for (int row : rows)
            list->item(row)->setCheckState(Qt::Unchecked);
        child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        return dialog->result();
    };
}

// Converts a time and a value to canvas pixels through the bottom and left axis maps, truncating
// to whole pixels.
QPoint canvasPoint(Plot* plot, const QDateTime& time, double value)
{
    return QPoint(int(plot->transform(QwtPlot::xBottom, QwtDate::toDouble(time))),
                  int(plot->transform(QwtPlot::yLeft, value)));
}

// Three passes, so that events posted while earlier events are handled get delivered as well.
void runQueued()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

void tst_DataPlotInteraction::init()
{
    prompt = std::make_unique<ScriptedPrompt>();
    // Installed before each slot, so a view that opens a dialog is answered from the queues
    // instead of blocking.
    Prompt::install(prompt.get());
}

void tst_DataPlotInteraction::cleanup()
{
    // The view goes first, so anything it does while being destroyed still finds the prompt
    // installed.
    rig.reset();
    Prompt::install(nullptr);
    prompt.reset();
}

void tst_DataPlotInteraction::showThreePlots()
{
    rig = std::make_unique<PlotViewRig>();
    rig->arrange({1, 2, 3, 0}, 3);
    // A fixed size gives the canvases real dimensions, from which tests derive mouse positions.
    rig->view->resize(900, 900);
    rig->view->show();
    // Mouse events and widget geometry are only meaningful after the window has been exposed.
    QVERIFY(QTest::qWaitForWindowExposed(rig->view.get()));
    QVERIFY(rig->redraw());
    // Delivers work the redraw queued before the test goes on.
    runQueued();
}

// The cursor is a cross normally, a horizontal resize arrow in mark-time mode and an I-beam in
// annotation mode; the picker's tracker, once switched on, stays on for plots built by a later
// redraw.
void tst_DataPlotInteraction::cursorFollowsTheModes()
{
    showThreePlots();
    QCOMPARE(rig->plot(1)->canvas()->cursor().shape(), Qt::CrossCursor);
    rig->view->setMarkTimeMode(true);
    QCOMPARE(rig->plot(1)->canvas()->cursor().shape(), Qt::SizeHorCursor);
    // Annotation mode is switched on while mark-time mode is still on, and the I-beam shows that
    // annotation takes precedence.
    rig->view->setAnnotationMode(true);
    QCOMPARE(rig->plot(1)->canvas()->cursor().shape(), Qt::IBeamCursor);
    rig->view->setAnnotationMode(false);
    rig->view->setMarkTimeMode(false);
    QCOMPARE(rig->plot(2)->canvas()->cursor().shape(), Qt::CrossCursor);
    QCOMPARE(trackerOf(rig->plot(0))->trackerMode(), QwtPicker::AlwaysOff);
    rig->view->setPickerEnabled(true);
    QCOMPARE(trackerOf(rig->plot(0))->trackerMode(), QwtPicker::AlwaysOn);
    QVERIFY(rig->redraw());
    QCOMPARE(trackerOf(rig->plot(2))->trackerMode(), QwtPicker::AlwaysOn);
}

// Mark-time mode switches the zoomers off, including on plots built by a redraw made while the
// mode is on.
void tst_DataPlotInteraction::markTimeModeReachesLaterPlots()
{
    showThreePlots();
    rig->view->setMarkTimeMode(true);
    QVERIFY(!zoomerOf(rig->plot(0))->isEnabled());
    QVERIFY(rig->redraw());
    QVERIFY(!zoomerOf(rig->plot(2))->isEnabled());
    QCOMPARE(rig->plot(2)->canvas()->cursor().shape(), Qt::SizeHorCursor);
    rig->view->setMarkTimeMode(false);
    QVERIFY(zoomerOf(rig->plot(2))->isEnabled());
}

// Zooming one plot sets the time range of all three, panning another plot moves them all, and the
// value axes stay where they were.
void tst_DataPlotInteraction::zoomIsSharedByEveryPlot()
{
    showThreePlots();
    Plot* first = rig->plot(0);
    // Starts one day after the first time; the zoom below spans half a day from there.
    const double from = QwtDate::toDouble(rig->first) + day;
    zoomerOf(first)->zoom(QRectF(QPointF(from, first->yAxisLowerBound()), QPointF(from + day / 2, first->yAxisUpperBound())));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(rig->plot(i)->xAxisLowerBound(), from);
        QCOMPARE(rig->plot(i)->xAxisUpperBound(), from + day / 2);
    }
    // A pan of another plot moves them all.
    Plot* last = rig->plot(2);
    last->setAxisScale(QwtPlot::xBottom, from + day / 4, from + 3 * day / 4);
    last->replot();
    QCOMPARE(rig->plot(0)->xAxisLowerBound(), from + day / 4);
    QCOMPARE(rig->plot(1)->xAxisUpperBound(), from + 3 * day / 4);
    // Value axes stay.
    QCOMPARE(rig->plot(2)->yAxisUpperBound(), rig->settings->plots().at(2).maximumValue() + 1.0);
}

// The top axis follows the bottom axis shifted back by 365 days: a week from the second day shows
// the same week one year earlier on both plots.
void tst_DataPlotInteraction::secondaryPeriodKeepsItsOffset()
{
    rig = std::make_unique<PlotViewRig>();
    rig->arrange({1, 2, 0, 0}, 2);
    rig->view->setDateRange(rig->first, rig->last, true, rig->first.addDays(-365), rig->last.addDays(-365));
    QVERIFY(rig->redraw());
    const double from = QwtDate::toDouble(rig->first) + day;
    Plot* first = rig->plot(0);
    first->setAxisScale(QwtPlot::xBottom, from, from + 7 * day);
    first->replot();
    const double shift = 365 * day;
    for (int i = 0; i < 2; ++i) {
        const QwtScaleDiv& top = rig->plot(i)->axisScaleDiv(QwtPlot::xTop);
        QCOMPARE(top.lowerBound(), from - shift);
        QCOMPARE(top.upperBound(), from + 7 * day - shift);
    }
}

// Dragging in mark-time mode on the middle plot draws a band in all three plots; releasing removes
// it and asks which channels to filter out, and rejecting that adds no rule.
void tst_DataPlotInteraction::timeSelectionShowsInEveryPlotAndAsks()
{
    showThreePlots();
    rig->view->setMarkTimeMode(true);
    Plot* middle = rig->plot(1);
    QWidget* canvas = middle->canvas();
    // The drag runs from a quarter to half of the canvas width, at half its height.
    const QPoint from(canvas->width() / 4, canvas->height() / 2);
    const QPoint to(canvas->width() / 2, canvas->height() / 2);
    plottesting::press(canvas, from);
    runQueued();
    plottesting::moveHeld(canvas, to);
    runQueued();
    for (int i = 0; i < 3; ++i)
        QCOMPARE(shapeItems(rig->plot(i)), 1);
    QString text;
    QString title;
    // Queued before the release, since the release is what opens the dialog this answers.
    prompt->dialogs.enqueue([&](QDialog* dialog) {
        text = child<QLabel>(dialog, "label")->text();
        title = dialog->windowTitle();
        return int(QDialog::Rejected);
    });
    plottesting::release(canvas, to);
    runQueued();
    for (int i = 0; i < 3; ++i)
        QCOMPARE(shapeItems(rig->plot(i)), 0);
    QCOMPARE(prompt->dialogCount, 1);
    QCOMPARE(title, QStringLiteral("Select channels to filter out"));
    // The start is worked out from the press position in local time, and the dialog's label must
    // begin with it in Qt::TextDate form.
    const QDateTime start = QwtDate::toDateTime(middle->invTransform(QwtPlot::xBottom, from.x()), Qt::LocalTime);
    QVERIFY2(text.startsWith(QStringLiteral("Hide invalid data between %1 and ").arg(start.toString(Qt::TextDate))),
             qPrintable(text));
    QVERIFY(rig->data->rules().isEmpty());
}

// Every channel ticked: a rule for all; some: a rule naming them; none: no
// rule, since a rule without channels would hide every channel.
void tst_DataPlotInteraction::selectionBecomesARule_data()
{
    QTest::addColumn<QList<int>>("unticked");
    QTest::addColumn<int>("rules");
    QTest::addColumn<bool>("allChannels");
    QTest::addColumn<QStringList>("channels");
    QTest::newRow("all ticked") << QList<int>() << 1 << true << QStringList();
    // Unticking rows 0 and 2 leaves B and D, so the list shows the channels in the order A, B, C,
    // D.
    QTest::newRow("some ticked") << QList<int>({0, 2}) << 1 << false << QStringList({"B", "D"});
    QTest::newRow("none ticked") << QList<int>({0, 1, 2, 3}) << 0 << false << QStringList();
}

void tst_DataPlotInteraction::selectionBecomesARule()
{
    QFETCH(QList<int>, unticked);
    QFETCH(int, rules);
    QFETCH(bool, allChannels);
    QFETCH(QStringList, channels);
    rig = std::make_unique<PlotViewRig>();
    rig->arrange({1, 0, 0, 0}, 1);
    QVERIFY(rig->redraw());
    // The spy expects one dataMarkingChanged for each rule that gets added.
    QSignalSpy marking(rig->view.get(), &w_DataPlot::dataMarkingChanged);
    prompt->dialogs.enqueue(untickAndAccept(unticked));
    const QDateTime start = rig->first.addSecs(3600);
    // Called directly with a two-hour span starting an hour after the first time, without going
    // through the mouse.
    rig->view->handle_timeSelectionChanged(start, start.addSecs(7200));
    QCOMPARE(rig->data->rules().size(), rules);
    QCOMPARE(marking.count(), rules);
    // With no rule added there is nothing more to check.
    if (rules == 0)
        return;
    const MarkedDataRule* rule = rig->data->rules().first();
    QCOMPARE(rule->start, start);
    QCOMPARE(rule->stop, start.addSecs(7200));
    QCOMPARE(rule->allChannels, allChannels);
    QCOMPARE(rule->channels, channels);
    // Adding a rule leaves the view settings needing to be written.
    QVERIFY(rig->settings->isWriteRequired());
}

// Before any data is shown the click says nothing; once data with no rules is shown, it gives a
// message titled "No marked data" and opens no dialog.
void tst_DataPlotInteraction::editingRulesWithoutAnyTellsSo()
{
    rig = std::make_unique<PlotViewRig>();
    rig->view->handle_timeSelectionClick();
    QCOMPARE(prompt->messages.size(), 0);
    rig->view->refreshDisplayedData(rig->data.get());
    rig->view->handle_timeSelectionClick();
    QCOMPARE(prompt->messages.size(), 1);
    QCOMPARE(prompt->messages.first().title, QStringLiteral("No marked data"));
    QCOMPARE(prompt->lastMessageText(), QStringLiteral("No marked errorneous data to display."));
    QCOMPARE(prompt->dialogCount, 0);
}

// Deleting row 0 and pressing Cancel keeps both rules and emits nothing; doing it again with OK
// leaves only the rule for C and emits once.
void tst_DataPlotInteraction::editedRulesReplaceTheDataSets()
{
    rig = std::make_unique<PlotViewRig>();
    QVERIFY(rig->redraw());
    MarkedDataRules rules{new MarkedDataRule(rig->first, rig->first.addSecs(600)),
                          new MarkedDataRule(rig->first.addDays(1), rig->first.addDays(1).addSecs(600), {"C"})};
    rig->data->setRules(rules);
    qDeleteAll(rules);
    QSignalSpy marking(rig->view.get(), &w_DataPlot::dataMarkingChanged);
    // Cancel comes first, so it is tried while both rules are still there.
    for (bool ok : {false, true}) {
        prompt->dialogs.enqueue([ok](QDialog* dialog) {
            auto* table = child<QTableView>(dialog, "tableView_MarkedDataList");
            table->selectRow(0);
            child<QPushButton>(dialog, "btn_DeleteMarkedData")->click();
            child<QDialogButtonBox>(dialog, "buttonBox")->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
            return dialog->result();
        });
        rig->view->handle_timeSelectionClick();
        QCOMPARE(rig->data->rules().size(), ok ? 1 : 2);
        QCOMPARE(marking.count(), ok ? 1 : 0);
    }
    QCOMPARE(rig->data->rules().first()->channels, QStringList({"C"}));
}

void tst_DataPlotInteraction::doubleClickChoosesThePage_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("page");
    QTest::newRow("time axis") << "time axis" << "Plot Options";
    QTest::newRow("value axis") << "value axis" << "Plot Options";
    // A selected curve opens the Channel page; with nothing selected, a double-click on the canvas
    // opens no dialog.
    QTest::newRow("canvas with a curve selected") << "selected curve" << "Channel";
    QTest::newRow("canvas with nothing selected") << "canvas" << "";
}

void tst_DataPlotInteraction::doubleClickChoosesThePage()
{
    QFETCH(QString, where);
    QFETCH(QString, page);
    showThreePlots();
    Plot* plot = rig->plot(1);
    QString opened;
    prompt->dialogs.enqueue(notePage(&opened));
    QWidget* target = plot->canvas();
    if (where == "time axis")
        target = plot->axisWidget(QwtPlot::xBottom);
    else if (where == "value axis")
        target = plot->axisWidget(QwtPlot::yLeft);
    else if (where == "selected curve")
        plot->curve(0)->setSelected(true);
    // A left double-click at the centre of the target widget.
    plottesting::sendMouse(target, QEvent::MouseButtonDblClick, QPoint(target->width() / 2, target->height() / 2),
                           Qt::LeftButton, Qt::LeftButton);
    runQueued();
    // An empty page stands for no dialog at all.
    QCOMPARE(prompt->dialogCount, page.isEmpty() ? 0 : 1);
    QCOMPARE(opened, page);
    // Plot 2's first curve is B, and selecting it sets B's selectedInPlot.
    if (where == "selected curve")
        QVERIFY(rig->channel("B")->selectedInPlot);
}

// In annotation mode a double-click one day after the start at value 100 opens the Markers page;
// OK adds a "New marker" near that point and rebuilds the plots.
void tst_DataPlotInteraction::canvasDoubleClickAddsAMarkerInAnnotationMode()
{
    showThreePlots();
    rig->view->setAnnotationMode(true);
    Plot* plot = rig->plot(0);
    const QDateTime when = rig->first.addDays(1);
    const QPoint point = canvasPoint(plot, when, 100);
    QString opened;
    prompt->dialogs.enqueue(notePage(&opened, QDialogButtonBox::Ok));
    // Press and release come before the double-click, as in a real click sequence.
    plottesting::press(plot->canvas(), point);
    plottesting::release(plot->canvas(), point);
    plottesting::sendMouse(plot->canvas(), QEvent::MouseButtonDblClick, point, Qt::LeftButton, Qt::LeftButton);
    runQueued();
    QCOMPARE(opened, QStringLiteral("Markers"));
    const QList<MarkerSettings> markers = rig->settings->plots().at(0).markers();
    QCOMPARE(markers.size(), 1);
    QCOMPARE(markers.first().text(), QStringLiteral("New marker"));
    // The one-hour and 20-unit tolerances absorb the pixel rounding on the way to the canvas and
    // back.
    QVERIFY(qAbs(markers.first().points().first().time.secsTo(when)) < 3600);
    QVERIFY(qAbs(markers.first().points().first().value - 100) < 20);
    // Two rebuilds: the one from showThreePlots and the one after the marker was added.
    QCOMPARE(rig->view->rebuildCount(), 2);
    // Cancelled, the marker stays out.
    prompt->dialogs.enqueue(notePage(&opened, QDialogButtonBox::Cancel));
    // Called directly for plot index 0; this time the dialog is cancelled.
    rig->view->handle_canvasDoubleClicked(0);
    QCOMPARE(rig->settings->plots().at(0).markers().size(), 1);
    // Outside annotation mode nothing opens.
    rig->view->setAnnotationMode(false);
    rig->view->handle_canvasDoubleClicked(0);
    // Two dialogs in all, the accepted one and the cancelled one; outside annotation mode none is
    // opened.
    QCOMPARE(prompt->dialogCount, 2);
}

// A press and double-click on the first legend of plot 3 select that legend and its curve, and
// open the Channel page with C already selected.
void tst_DataPlotInteraction::legendDoubleClickOpensTheChannelPage()
{
    showThreePlots();
    w_Legend* legend = rig->view->legendsAt(2)->legends().first();
    QString opened;
    QStringList preselected;
    prompt->dialogs.enqueue([&](QDialog* dialog) {
        // The dialog is cast to w_DataPlotOption without a check, and its selection is read before
        // notePage presses Cancel.
        for (const PlottableSettings* channel : static_cast<w_DataPlotOption*>(dialog)->channelPanel->selection())
            preselected.append(channel->channelName);
        return notePage(&opened)(dialog);
    });
    plottesting::sendMouse(legend, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    plottesting::sendMouse(legend, QEvent::MouseButtonDblClick, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
    runQueued();
    QVERIFY(legend->isSelected());
    QVERIFY(rig->plot(2)->curve(0)->selected());
    QCOMPARE(opened, QStringLiteral("Channel"));
    QCOMPARE(preselected, QStringList({"C"}));
}

// OK with the same value bounds keeps the plot's zoom; other plots show
// their whole range again, and so does the plot once its bounds changed.
void tst_DataPlotInteraction::zoomIsKeptUnlessTheBoundsChange()
{
    showThreePlots();
    Plot* plot = rig->plot(1);
    const double from = QwtDate::toDouble(rig->first) + day;
    // Zooms plot 2 to one day, starting a day after the first time.
    zoomerOf(plot)->zoom(QRectF(QPointF(from, plot->yAxisLowerBound()), QPointF(from + day, plot->yAxisUpperBound())));
    plot->selectYAxisForMagnifier(true);
    QString opened;
    prompt->dialogs.enqueue(notePage(&opened, QDialogButtonBox::Ok));
    rig->view->handle_plotMouseDoubleClicked(1);
    // OK leads to one rebuild on top of the initial one.
    QCOMPARE(rig->view->rebuildCount(), 2);
    runQueued();
    // Plot 2 keeps its zoom while plot 1 shows its whole range again.
    QCOMPARE(rig->plot(1)->xAxisLowerBound(), from);
    QCOMPARE(rig->plot(0)->xAxisLowerBound(), QwtDate::toDouble(rig->first));

    rig->plot(1)->selectYAxisForMagnifier(true);
    prompt->dialogs.enqueue(notePage(&opened, QDialogButtonBox::Ok, [](QDialog* dialog) {
        // Manual bounds with a maximum of 1000 change the value bounds, so plot 2's zoom is
        // dropped and its value axis tops out at 1000.
        child<QRadioButton>(dialog, "rb_ValBoundsManual")->click();
        child<QDoubleSpinBox>(dialog, "sp_ValBoundsMaximum")->setValue(1000);
    }));
    rig->view->handle_plotMouseDoubleClicked(1);
    runQueued();
    QCOMPARE(rig->plot(1)->xAxisLowerBound(), QwtDate::toDouble(rig->first));
    QCOMPARE(rig->plot(1)->yAxisUpperBound(), 1000.0);
}

// A start day set with "all plots" ticked applies to all three plots and puts each in day-count
// mode; unticking it afterwards clears the flag on the other plots but leaves their start day in
// place.
void tst_DataPlotInteraction::startDayForAllPlots()
{
    showThreePlots();
    auto setStartDay = [](bool all) {
        return [all](QDialog* dialog) {
            child<QCheckBox>(dialog, "chk_StartDayEnabled")->setChecked(true);
            child<QDateEdit>(dialog, "date_StartDay")->setDate(QDate(2024, 3, 1));
            child<QCheckBox>(dialog, "chk_StartDayAllPlots")->setChecked(all);
        };
    };
    QString opened;
    rig->plot(1)->selectXAxisForMagnifier(true);
    prompt->dialogs.enqueue(notePage(&opened, QDialogButtonBox::Ok, setStartDay(true)));
    rig->view->handle_plotMouseDoubleClicked(1);
    for (int i = 0; i < 3; ++i) {
        const PlotSettings& plot = rig->settings->plots().at(i);
        QVERIFY(plot.startDaySet());
        QVERIFY(plot.startDayForAllPlots());
        QCOMPARE(plot.startDay(), QDate(2024, 3, 1));
        QVERIFY(rig->plot(i)->isDayCountMode());
    }
    rig->plot(1)->selectXAxisForMagnifier(true);
    prompt->dialogs.enqueue(notePage(&opened, QDialogButtonBox::Ok, [](QDialog* dialog) {
        child<QCheckBox>(dialog, "chk_StartDayAllPlots")->setChecked(false);
    }));
    rig->view->handle_plotMouseDoubleClicked(1);
    const PlotSettings& other = rig->settings->plots().at(2);
    QVERIFY(!other.startDayForAllPlots());
    QVERIFY(other.startDaySet());
    QCOMPARE(other.startDay(), QDate(2024, 3, 1));
}

// Without edit permission the Plot Options page still opens, but the new title is not stored and
// no rebuild follows the first.
void tst_DataPlotInteraction::withoutEditPermissionNothingChanges()
{
    showThreePlots();
    rig->view->setCanEdit(false);
    rig->plot(0)->selectXAxisForMagnifier(true);
    QString opened;
    prompt->dialogs.enqueue(notePage(&opened, QDialogButtonBox::Ok, [](QDialog* dialog) {
        auto* title = child<QLineEdit>(dialog, "txt_Title");
        title->setText("changed");
        // setText alone does not emit editingFinished, so it is emitted by hand to make the edit
        // count.
        emit title->editingFinished();
    }));
    rig->view->handle_plotMouseDoubleClicked(0);
    QCOMPARE(opened, QStringLiteral("Plot Options"));
    QCOMPARE(rig->settings->plots().at(0).title(), QString());
    QCOMPARE(rig->view->rebuildCount(), 1);
}

void tst_DataPlotInteraction::exportWritesTheChosenPlots_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("png") << ".png";
    QTest::newRow("svg") << ".svg";
    QTest::newRow("pdf") << ".pdf";
}

// With plot 1 unticked and the prefix "orchard", only the files for plots 2 and 3 are written, in
// the chosen format, and the given folder stays unchanged.
void tst_DataPlotInteraction::exportWritesTheChosenPlots()
{
    QFETCH(QString, type);
    showThreePlots();
    QTemporaryDir folder;
    QString directory = folder.path();
    int offered = 0;
    prompt->dialogs.enqueue([type, &offered](QDialog* dialog) {
        auto* plots = child<QListWidget>(dialog, "listWidget");
        offered = plots->count();
        plots->item(0)->setCheckState(Qt::Unchecked);
        child<QLineEdit>(dialog, "txt_filenamePrefix")->setText("orchard");
        auto* types = child<QComboBox>(dialog, "comboBox");
        // The combo box's item data hold the file extensions, so the row is chosen by its data.
        types->setCurrentIndex(types->findData(type));
        child<QPushButton>(dialog, "btnSelect")->click();
        return dialog->result();
    });
    // The export's own legends are gone before the user is told.
    bool exportLegendsWhileTold = true;
    // The first queued action goes with the first prompt shown and does nothing; the second one
    // records whether plots 2 and 3 still have legends while the next prompt is shown.
    prompt->whileShown.enqueue([] {});
    prompt->whileShown.enqueue([this, &exportLegendsWhileTold] {
        exportLegendsWhileTold = rig->plot(1)->legend() || rig->plot(2)->legend();
    });
    QVERIFY(rig->view->exportImages(&directory));
    QVERIFY(!exportLegendsWhileTold);
    QCOMPARE(offered, 3);
    QCOMPARE(directory, folder.path());
    QVERIFY(!QFile::exists(folder.path() + "/orchard_1" + type));
    QVERIFY(QFile(folder.path() + "/orchard_2" + type).size() > 0);
    QVERIFY(QFile(folder.path() + "/orchard_3" + type).size() > 0);
    // The completion message uses \r\n and the folder written with native separators.
    QCOMPARE(prompt->lastMessageText(),
             "Plot export complete\r\nThe files are in " + QDir::toNativeSeparators(folder.path()));
    QVERIFY(!rig->plot(1)->legend());
}

// A file sitting where the folder should be makes every write fail: the export returns false and
// gives a warning naming all three files, without the word "complete".
void tst_DataPlotInteraction::exportReportsFilesThatFailed()
{
    showThreePlots();
    QTemporaryDir folder;
    // A file where the folder should be: nothing can be written below it.
    const QString blocked = folder.path() + "/blocked";
    QVERIFY(testsupport::writeFile(blocked, "x"));
    QString directory = blocked;
    prompt->dialogs.enqueue([](QDialog* dialog) {
        child<QLineEdit>(dialog, "txt_filenamePrefix")->setText("orchard");
        child<QPushButton>(dialog, "btnSelect")->click();
        return dialog->result();
    });
    QVERIFY(!rig->view->exportImages(&directory));
    QCOMPARE(prompt->messages.last().icon, QMessageBox::Warning);
    const QString text = prompt->lastMessageText();
    for (int i = 1; i <= 3; ++i)
        QVERIFY2(text.contains(QStringLiteral("orchard_%1.png").arg(i)), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("complete")));
    // Cancelled: nothing is written or said.
    const int messages = prompt->messages.size();
    // No dialog answer is queued for this call.
    QVERIFY(!rig->view->exportImages(&directory));
    QCOMPARE(prompt->messages.size(), messages);
}

// Without a folder the export asks for one before it writes anything, and
// says where the files went.
void tst_DataPlotInteraction::exportWithoutAFolderAsksForOne()
{
    showThreePlots();
    QTemporaryDir folder;
    // The first answer is empty, as if choosing the folder was cancelled, so nothing is written
    // and directory stays empty; the second answer is the temporary folder.
    for (const QString& answer : {QString(), folder.path()}) {
        QString directory;
        prompt->fileCaptions.clear();
        // The answer the folder question gets.
        prompt->fileNames.enqueue(answer);
        prompt->dialogs.enqueue([this](QDialog* dialog) {
            child<QLineEdit>(dialog, "txt_filenamePrefix")->setText("orchard");
            child<QPushButton>(dialog, "btnSelect")->click();
            // Closed without asking, it would write below the file
            // system's root.
            return prompt->fileCaptions.contains(QStringLiteral("Open Directory")) ? dialog->result()
                                                                                   : int(QDialog::Rejected);
        });
        const bool written = rig->view->exportImages(&directory);
        // Each call asks for a folder exactly once, under the caption "Open Directory".
        QCOMPARE(prompt->fileCaptions, QStringList{QStringLiteral("Open Directory")});
        QCOMPARE(written, !answer.isEmpty());
        QCOMPARE(directory, answer);
    }
    // These files come from the second pass.
    for (int i = 1; i <= 3; ++i)
        QVERIFY(QFile(folder.path() + QStringLiteral("/orchard_%1.png").arg(i)).size() > 0);
    QCOMPARE(prompt->lastMessageText(),
             "Plot export complete\r\nThe files are in " + QDir::toNativeSeparators(folder.path()));
}

void tst_DataPlotInteraction::closingWithADialogOpen_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::newRow("customise") << "customise";
    QTest::newRow("channels to filter out") << "filter out";
    QTest::newRow("marked data") << "marked data";
}

// The window closes while one of the plot view's dialogs is open: the
// dialog goes with the view, and nothing is left to act on.
void tst_DataPlotInteraction::closingWithADialogOpen()
{
    QFETCH(QString, dialog);
    showThreePlots();
    // One rule, so the marked-data dialog has something to show.
    MarkedDataRules rules{new MarkedDataRule(rig->first, rig->first.addSecs(600))};
    rig->data->setRules(rules);
    qDeleteAll(rules);
    // Destroys the view while its dialog is being shown.
    prompt->whileShown.enqueue([this] { rig->view.reset(); });
    // Answers with the dialog's current result without pressing anything.
    prompt->dialogs.enqueue([](QDialog* shown) { return shown->result(); });
    // Kept only to start the action; after the view is reset this pointer is not used again.
    w_DataPlot* view = rig->view.get();
    if (dialog == "customise") {
        view->setAnnotationMode(true);
        view->handle_canvasDoubleClicked(0);
    } else if (dialog == "filter out") {
        view->handle_timeSelectionChanged(rig->first, rig->first.addSecs(3600));
    } else {
        view->handle_timeSelectionClick();
    }
    QVERIFY(!rig->view);
    QCOMPARE(prompt->dialogCount, 1);
    // The dialog answer queued above is still there, which shows the dialog went away with the
    // view before it could be used.
    QCOMPARE(prompt->dialogs.size(), 1);
    // The single rule is still there unchanged.
    QCOMPARE(rig->data->rules().size(), 1);
}

QTEST_MAIN(tst_DataPlotInteraction)
#include "tst_dataplotinteraction.moc"
