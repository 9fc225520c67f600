// The customise-plot dialog and its panels, driven through their forms: the
// plot page, the channel panel with several channels and their twins, the
// marker panel and the style panel with its mixed values.
#include "DataView/Plot/markertablemodel.h"
#include "DataView/Plot/myqtextedit.h"
#include "DataView/Plot/w_dataplotchanneloption.h"
#include "DataView/Plot/w_dataplotmarkeroption.h"
#include "DataView/Plot/w_dataplotoption.h"
#include "DataView/Plot/w_dataplotstyleoption.h"
#include "DataView/TevData/tevplotdata.h"
#include "scriptedprompt.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimeEdit>
#include <QToolButton>
#include <QtTest>
#include <memory>
#include <vector>

using testsupport::child;

// Each private slot runs as its own QTest case; init and cleanup run before and after every one.
class tst_PlotOptions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstPage_data();
    void firstPage();
    void okCopiesBackCancelDrops();
    void notEditableChangesNothing();
    void startDayStartsFromToday();
    void boundsFollowTheRadioButtons();
    void typedBoundsAndReset();
    void markerAddedThenCancelledNeverArrives();

    void overlaySelectionOffersNoFilters();
    void differingLimitsShowOffAndSetEveryChannel();
    void severalChannelsShareNoName();
    void clearedSelectionKeepsTheStyle();
    void displayNameDefaults();
    void averageWindowRange();
    void cumulativeChoices();
    void resetTimeSwitchesCumulativeOn();
    void readOnlyChannelsCanBeBrowsed();
    void filterEditsReachTheTwins();
    void noPointIsAChoiceOfItsOwn();
    void mixedPointStylesStayAsTheyWere();
    void limitThatIsNotANumber();
    void preselectsTheCurvesSelectedInThePlot();

    void addedMarkerIsShown();
    void deletingSelectsTheNextMarker();
    void rowsFollowTheMarkerKind_data();
    void rowsFollowTheMarkerKind();
    void styleSurvivesAKindChange();
    void sortingKeepsTheSelection();
    void collapsedTableShowsWholeNotes();
    void readOnlyMarkers();
    void markerValueThatIsNotANumber();
    void noteIsCutAtItsLimit();

    void mixedValuesShowEmptyEntries();
    void plotStyleDecidesTheRows();
    void impulseOffersNone();
    void transparentShadingStartsFromTheLineColour();
    void swatchesFollowTheButtonWidth();
    void noStyleDisablesThePanel();

private:
    // Installed as the prompt before each test and removed after it; tests read the messages it
    // collected and queue answers for the dialogs it is asked to run.
    std::unique_ptr<ScriptedPrompt> prompt;
};

namespace {

// A caller's plot with its own channel records, as the view settings hold.
struct Channels
{
    // The plot is given pointers into these records; unique_ptr keeps each record at a fixed
    // address while the vector grows.
    std::vector<std::unique_ptr<PlottableSettings>> records;
    PlotSettings plot;

    PlottableSettings* add(const QString& name, bool overlay = false)
    {
        records.push_back(std::make_unique<PlottableSettings>());
        PlottableSettings* channel = records.back().get();
        channel->channelName = name;
        // An overlay record gets the " (Secondary Period)" suffix on its display name but keeps
        // the bare channel name, the same as its primary channel.
        channel->displayName = overlay ? name + " (Secondary Period)" : name;
        channel->overlay = overlay;
        // A red line colour gives every channel the same known style.
        channel->style.lineColour = Qt::red;
        plot.addChannel(channel);
        return channel;
    }
};

// The channel panel over a working copy that owns its channels.
struct ChannelPanel
{
    // working is a copy of the caller's plot, and the panel edits it. working is declared before
    // panel, so it is built first and the panel never sees an unbuilt copy.
    explicit ChannelPanel(Channels& channels) : working(channels.plot), panel(&channels.plot, &working, nullptr) {}

    // List rows follow the working copy's channel order.
    PlottableSettings* channel(int row) const { return working.channels().at(row); }
    // Replaces the whole selection; an empty list clears it, which the panel treats as no channel
    // chosen.
    void select(const QList<int>& rows)
    {
        auto* list = child<QListView>(&panel, "listView_Plottables");
        list->selectionModel()->clearSelection();
        for (int row : rows)
            list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select);
    }
    template <class T>
    T* form(const char* name)
    {
        return child<T>(&panel, name);
    }
    // setText does not emit editingFinished, so the signal is emitted by hand to run the panel's
    // commit step, as Return or leaving the field would.
    void type(const char* field, const QString& text)
    {
        auto* edit = form<QLineEdit>(field);
        edit->setText(text);
        emit edit->editingFinished();
    }

    PlotSettings working;
    w_DataPlotChannelOption panel;
};

// The marker panel over a working copy holding markers with these notes.
struct MarkerPanel
{
    // Declared before panel, so the panel is destroyed first and never outlives the plot it points
    // to.
    PlotSettings working;
    std::unique_ptr<w_DataPlotMarkerOption> panel;
};

// Marker i gets note notes[i], noon on 1 January plus i days, and value i; for example marker 1
// holds value 1, which markerValueThatIsNotANumber expects to see restored.
std::unique_ptr<MarkerPanel> markerPanelWith(const QStringList& notes)
{
    auto rig = std::make_unique<MarkerPanel>();
    for (int i = 0; i < notes.size(); ++i)
        rig->working.markerList().append(MarkerSettings(MarkerSettings::Point, notes.at(i),
                                                        QDateTime(QDate(2024, 1, 1 + i), QTime(12, 0)), i));
    // The markers are in place before the panel is built, so the panel shows them from the start.
    rig->panel = std::make_unique<w_DataPlotMarkerOption>(nullptr, &rig->working, nullptr);
    return rig;
}

QTableView* markerTable(w_DataPlotMarkerOption* panel)
{
    return child<QTableView>(panel, "tableView_Markers");
}

void selectMarkerRow(w_DataPlotMarkerOption* panel, int row)
{
    QTableView* table = markerTable(panel);
    // Selects both columns of the row, as a click on the row would, and replaces any earlier
    // selection.
    table->selectionModel()->select(QItemSelection(table->model()->index(row, 0), table->model()->index(row, 1)),
                                    QItemSelectionModel::ClearAndSelect);
}

int selectedMarkerRow(w_DataPlotMarkerOption* panel)
{
    const QModelIndexList rows = markerTable(panel)->selectionModel()->selectedRows();
    // Returns -1 when nothing is selected.
    return rows.isEmpty() ? -1 : rows.first().row();
}

QComboBox* styleList(w_DataPlotStyleOption* panel, const char* name)
{
    return child<QComboBox>(panel, name);
}

int currentValue(QComboBox* list)
{
    // -100 means no entry is chosen, because -1 is a real value here: the "None" point style.
    return list->currentIndex() < 0 ? -100 : list->currentData().toInt();
}

void choose(QComboBox* list, int value)
{
    // findData gives -1 for a value not in the list, which clears the choice.
    list->setCurrentIndex(list->findData(value));
}

// Answers a colour dialog with the colour, noting where it started.
std::function<int(QDialog*)> pickColour(const QColor& colour, QColor* started = nullptr)
{
    // Answers the dialog instead of a user: records the colour it opened with, sets the new colour
    // and accepts, so the panel sees Accepted and reads currentColor.
    return [colour, started](QDialog* dialog) {
        auto* colours = qobject_cast<QColorDialog*>(dialog);
        if (started)
            *started = colours->currentColor();
        colours->setCurrentColor(colour);
        colours->accept();
        return int(QDialog::Accepted);
    };
}

QImage swatchOf(QPushButton* button)
{
    // Renders the icon at the button's own icon size so single pixels can be checked.
    return button->icon().pixmap(button->iconSize()).toImage();
}

} // namespace

void tst_PlotOptions::init()
{
    prompt = std::make_unique<ScriptedPrompt>();
    // Every test gets a fresh prompt, with no queued dialogs and no collected messages.
    Prompt::install(prompt.get());
}

void tst_PlotOptions::cleanup()
{
    // Uninstalled before the reset, so nothing calls into a deleted prompt.
    Prompt::install(nullptr);
    prompt.reset();
}

// --------------------------------------------------------------------------
// The dialog

void tst_PlotOptions::firstPage_data()
{
    // Pages 0 and 1 open the plot tab, page 4 the markers tab, and any other number, such as 3 or
    // 9, the channel tab.
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("shown");
    QTest::newRow("time axis") << 0 << "Plot Options";
    QTest::newRow("value axis") << 1 << "Plot Options";
    QTest::newRow("curve") << 2 << "Channel";
    QTest::newRow("three") << 3 << "Channel";
    QTest::newRow("markers") << 4 << "Markers";
    QTest::newRow("other") << 9 << "Channel";
}

void tst_PlotOptions::firstPage()
{
    QFETCH(int, page);
    QFETCH(QString, shown);
    Channels channels;
    channels.add("A");
    // true makes the dialog editable; notEditableChangesNothing passes false.
    w_DataPlotOption dialog(page, &channels.plot, true, nullptr);
    auto* tabs = child<QTabWidget>(&dialog, "tabWidget");
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Customise plot"));
    // Three tabs: plot options, channel and markers.
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(tabs->currentIndex()), shown);
    QVERIFY(child<QGroupBox>(&dialog, "groupBox_ValAxisDisplay")->isHidden());
}

void tst_PlotOptions::okCopiesBackCancelDrops()
{
    Channels channels;
    channels.add("A");
    // The same edits are made twice, once ending with Cancel and once with Ok; the caller's plot
    // may change only on Ok.
    for (bool ok : {false, true}) {
        w_DataPlotOption dialog(0, &channels.plot, true, nullptr);
        auto* title = child<QLineEdit>(&dialog, "txt_Title");
        title->setText("Sap flow");
        // Return commits the title to the working copy only, so the caller's title is still empty.
        QTest::keyClick(title, Qt::Key_Return);
        child<QCheckBox>(&dialog, "chkbx_showGridLines")->setChecked(false);
        QCOMPARE(channels.plot.title(), QString());
        child<QDialogButtonBox>(&dialog, "buttonBox")
            ->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
            ->click();
        QCOMPARE(dialog.result(), ok ? 1 : 0);
        QCOMPARE(channels.plot.title(), ok ? QStringLiteral("Sap flow") : QString());
        // Grid lines start on and are unticked in the dialog, so the caller reads false only after
        // Ok.
        QCOMPARE(channels.plot.gridLines(), !ok);
    }
}

void tst_PlotOptions::notEditableChangesNothing()
{
    Channels channels;
    channels.add("A");
    w_DataPlotOption dialog(0, &channels.plot, false, nullptr);
    QVERIFY(!child<QWidget>(&dialog, "tab_ValAxis")->isEnabled());
    QVERIFY(!child<QGroupBox>(dialog.channelPanel, "groupBox_Filtering")->isEnabled());
    QVERIFY(!child<QPushButton>(dialog.markerPanel, "btn_AddMarker")->isEnabled());
    // A marker added in code while the dialog is read-only must still not reach the caller on Ok.
    dialog.markerPanel->addMarkerAt(QDateTime::currentDateTime(), 1);
    child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(dialog.result(), 1);
    QVERIFY(channels.plot.markers().isEmpty());
}

void tst_PlotOptions::startDayStartsFromToday()
{
    Channels channels;
    channels.add("A");
    // A stored start day is not shown while the start day is off: the date box and the working
    // copy both hold today.
    channels.plot.setStartDay(QDate(2024, 3, 1));
    w_DataPlotOption dialog(0, &channels.plot, true, nullptr);
    auto* day = child<QDateEdit>(&dialog, "date_StartDay");
    auto* enabled = child<QCheckBox>(&dialog, "chk_StartDayEnabled");
    QCOMPARE(day->date(), QDate::currentDate());
    QVERIFY(!day->isEnabled());
    QVERIFY(!child<QPushButton>(&dialog, "btn_TodayDate")->isEnabled());
    QCOMPARE(dialog.workingCopy().startDay(), QDate::currentDate());
    // Ticking enables the date box and marks the day as set; unticking puts today back into the
    // working copy.
    enabled->setChecked(true);
    QVERIFY(day->isEnabled());
    QVERIFY(dialog.workingCopy().startDaySet());
    day->setDate(QDate(2024, 5, 6));
    QCOMPARE(dialog.workingCopy().startDay(), QDate(2024, 5, 6));
    enabled->setChecked(false);
    QCOMPARE(dialog.workingCopy().startDay(), QDate::currentDate());
}

void tst_PlotOptions::boundsFollowTheRadioButtons()
{
    Channels channels;
    channels.add("A");
    cTevPlotData series(nullptr, QStringLiteral("A"));
    series.appendPoint(0, 0);
    // The points (0, 0) and (1000, 200) give automatic bounds of 0 and 200, which show while
    // Automatic is chosen.
    series.appendPoint(1000, 200);
    channels.plot.updateAutoBounds(&series);
    channels.plot.setManualMinimum(-5);
    channels.plot.setManualMaximum(5);
    w_DataPlotOption dialog(1, &channels.plot, true, nullptr);
    auto* minimum = child<QDoubleSpinBox>(&dialog, "sp_ValBoundsMinimum");
    auto* maximum = child<QDoubleSpinBox>(&dialog, "sp_ValBoundsMaximum");
    // Automatic: the data's bounds, not editable.
    QVERIFY(child<QRadioButton>(&dialog, "rb_ValBoundsAutomatic")->isChecked());
    QVERIFY(!minimum->isEnabled());
    QCOMPARE(minimum->value(), 0.0);
    QCOMPARE(maximum->value(), 200.0);
    child<QRadioButton>(&dialog, "rb_ValBoundsManual")->click();
    QVERIFY(dialog.workingCopy().manualScale());
    QVERIFY(minimum->isEnabled());
    QVERIFY(child<QPushButton>(&dialog, "btn_ValBoundsMaximumReset")->isEnabled());
    // Manual shows the stored -5 and 5, and each box is capped by the other: the minimum can rise
    // to 5 at most, the maximum fall to -5 at least.
    QCOMPARE(minimum->value(), -5.0);
    QCOMPARE(maximum->value(), 5.0);
    QCOMPARE(minimum->maximum(), 5.0);
    QCOMPARE(maximum->minimum(), -5.0);
    child<QRadioButton>(&dialog, "rb_ValBoundsAutomatic")->click();
    QVERIFY(!dialog.workingCopy().manualScale());
    // Back on automatic, the data's 200 shows again.
    QCOMPARE(maximum->value(), 200.0);
}

void tst_PlotOptions::typedBoundsAndReset()
{
    Channels channels;
    channels.add("A");
    // Manual scale is on but no manual bound is stored, so the boxes start from the plot's
    // defaults.
    channels.plot.setManualScale(true);
    w_DataPlotOption dialog(1, &channels.plot, true, nullptr);
    auto* minimum = child<QDoubleSpinBox>(&dialog, "sp_ValBoundsMinimum");
    auto* maximum = child<QDoubleSpinBox>(&dialog, "sp_ValBoundsMaximum");
    // setValue alone updates the working copy; unlike the text fields, no editingFinished is
    // needed.
    maximum->setValue(50);
    QCOMPARE(dialog.workingCopy().manualMaximum(), 50.0);
    QVERIFY(dialog.workingCopy().manualMaximumSet());
    // The other box keeps the range it was loaded with.
    QCOMPARE(minimum->maximum(), 0.0);
    child<QPushButton>(&dialog, "btn_ValBoundsMaximumReset")->click();
    QVERIFY(!dialog.workingCopy().manualMaximumSet());
    // Reset clears the manual flag and shows the automatic maximum again.
    QCOMPARE(maximum->value(), dialog.workingCopy().autoMaximum());
}

void tst_PlotOptions::markerAddedThenCancelledNeverArrives()
{
    Channels channels;
    channels.add("A");
    w_DataPlotOption dialog(4, &channels.plot, true, nullptr);
    // 3 is the marker's value; the marker lands in the working copy at once.
    dialog.markerPanel->addMarkerAt(QDateTime(QDate(2024, 1, 1), QTime(10, 0)), 3);
    QCOMPARE(dialog.workingCopy().markers().size(), 1);
    child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
    QVERIFY(channels.plot.markers().isEmpty());
}

// --------------------------------------------------------------------------
// The channel panel

void tst_PlotOptions::overlaySelectionOffersNoFilters()
{
    Channels channels;
    channels.add("A");
    channels.add("A", true);
    ChannelPanel rig(channels);
    // Row 1 is A's overlay twin: filtering and cumulative groups are off for it and an info label
    // shows, but its name can still be edited, with the suffixed default as placeholder.
    rig.select({1});
    QVERIFY(!rig.form<QGroupBox>("groupBox_Filtering")->isEnabled());
    QVERIFY(!rig.form<QGroupBox>("groupBox_Cumulative")->isEnabled());
    QVERIFY(!rig.form<QLabel>("lbl_OverlayInfo")->isHidden());
    QVERIFY(rig.form<QGroupBox>("groupBox_Name")->isEnabled());
    QCOMPARE(rig.form<QLineEdit>("txt_DisplayName")->placeholderText(), QStringLiteral("A (Secondary Period)"));
    // An overlay anywhere in the selection keeps filtering off; selecting the plain channel alone
    // turns it back on.
    rig.select({0, 1});
    QVERIFY(!rig.form<QGroupBox>("groupBox_Filtering")->isEnabled());
    rig.select({0});
    QVERIFY(rig.form<QGroupBox>("groupBox_Filtering")->isEnabled());
    QVERIFY(rig.form<QLabel>("lbl_OverlayInfo")->isHidden());
}

void tst_PlotOptions::differingLimitsShowOffAndSetEveryChannel()
{
    Channels channels;
    // A's maximum filter is set through setMaximumFilter, while B only has the value 20 written.
    // Because the two differ, the box shows unticked and the field reads 0.
    channels.add("A")->filter.setMaximumFilter(10);
    channels.add("B")->filter.maxValue = 20;
    ChannelPanel rig(channels);
    rig.select({0, 1});
    auto* use = rig.form<QCheckBox>("cb_ChannelFilterMaximumUse");
    QVERIFY(!use->isChecked());
    QCOMPARE(rig.form<QLineEdit>("txt_ChannelFilterMaximumVal")->text(), QStringLiteral("0"));
    // Ticking enables the filter on both channels but keeps each one's own value, and it also
    // switches processing on.
    use->click();
    QVERIFY(rig.channel(0)->filter.maxEnabled && rig.channel(1)->filter.maxEnabled);
    QCOMPARE(rig.channel(0)->filter.maxValue, 10.0);
    QCOMPARE(rig.channel(1)->filter.maxValue, 20.0);
    QVERIFY(rig.channel(1)->filter.processingEnabled);
    // A typed value is written to every selected channel.
    rig.type("txt_ChannelFilterMaximumVal", "7.5");
    QCOMPARE(rig.channel(0)->filter.maxValue, 7.5);
    QCOMPARE(rig.channel(1)->filter.maxValue, 7.5);
    // The caller's records are untouched.
    QVERIFY(!channels.records.at(1)->filter.maxEnabled);
}

void tst_PlotOptions::severalChannelsShareNoName()
{
    Channels channels;
    channels.add("A");
    channels.add("B");
    ChannelPanel rig(channels);
    rig.select({0, 1});
    auto* name = rig.form<QLineEdit>("txt_DisplayName");
    // With several channels selected the name field shows a fixed text and is disabled, so one
    // name cannot be given to all of them.
    QCOMPARE(name->text(), QStringLiteral("Multiple channels selected"));
    QCOMPARE(name->placeholderText(), QStringLiteral("Multiple channels selected"));
    QVERIFY(!rig.form<QGroupBox>("groupBox_Name")->isEnabled());
}

void tst_PlotOptions::clearedSelectionKeepsTheStyle()
{
    Channels channels;
    channels.add("A");
    channels.add("B");
    ChannelPanel rig(channels);
    rig.select({0});
    // With nothing selected the edit groups are disabled and the name field shows only the
    // "Display Name" placeholder.
    rig.select({});
    QVERIFY(!rig.form<QGroupBox>("groupBox_Filtering")->isEnabled());
    QVERIFY(!rig.form<QGroupBox>("groupBox_Name")->isEnabled());
    QCOMPARE(rig.form<QLineEdit>("txt_DisplayName")->text(), QString());
    QCOMPARE(rig.form<QLineEdit>("txt_DisplayName")->placeholderText(), QStringLiteral("Display Name"));
    // The style panel keeps its style after the selection clears; updateSelected writes the new
    // thickness 4 to channel 0, the last one selected, while B keeps 1.
    w_DataPlotStyleOption* style = rig.panel.stylePanel();
    QVERIFY(style->style());
    choose(styleList(style, "cb_ChannelThickness"), 4);
    rig.panel.updateSelected();
    QCOMPARE(rig.channel(0)->style.thickness, 4);
    QCOMPARE(rig.channel(1)->style.thickness, 1);
}

void tst_PlotOptions::displayNameDefaults()
{
    Channels channels;
    channels.add("A");
    channels.add("A", true);
    ChannelPanel rig(channels);
    for (int row : {0, 1}) {
        rig.select({row});
        // Empty text falls back to the default name, which for the twin includes the suffix; the
        // reset button, however, sets the bare channel name "A" on both rows.
        rig.type("txt_DisplayName", "Outer");
        QCOMPARE(rig.channel(row)->displayName, QStringLiteral("Outer"));
        rig.type("txt_DisplayName", "");
        QCOMPARE(rig.channel(row)->displayName, row == 0 ? QStringLiteral("A") : QStringLiteral("A (Secondary Period)"));
        rig.form<QToolButton>("btn_resetDisplayName")->click();
        QCOMPARE(rig.channel(row)->displayName, QStringLiteral("A"));
        QCOMPARE(rig.form<QLineEdit>("txt_DisplayName")->text(), QStringLiteral("A"));
    }
}

void tst_PlotOptions::averageWindowRange()
{
    Channels channels;
    PlottableSettings* withWindow = channels.add("A");
    withWindow->filter.setAverageWindow(20);
    withWindow->filter.setAverageEnabled(true);
    // Both channels allow windows of up to 36, but only A has averaging on, with 20 taps.
    withWindow->largestAverageWindow = 36;
    channels.add("B")->largestAverageWindow = 36;
    ChannelPanel rig(channels);
    auto* window = rig.form<QSpinBox>("sp_ChannelFilterAveFiltTapsVal");
    rig.select({0});
    QCOMPARE(window->minimum(), 2);
    QCOMPARE(window->maximum(), 36);
    QCOMPARE(window->value(), 20);
    QVERIFY(window->isEnabled());
    rig.select({1});
    // With averaging off the box is disabled and its maximum drops to 0; ticking sets 2 taps, the
    // box's minimum, and restores the limit of 36.
    QCOMPARE(window->maximum(), 0);
    QVERIFY(!window->isEnabled());
    rig.form<QCheckBox>("cb_ChannelFilterRunningAveUse")->click();
    QVERIFY(rig.channel(1)->filter.averageEnabled);
    QCOMPARE(rig.channel(1)->filter.averageTaps, 2);
    QCOMPARE(window->maximum(), 36);
}

void tst_PlotOptions::cumulativeChoices()
{
    Channels channels;
    channels.add("A");
    ChannelPanel rig(channels);
    rig.select({0});
    auto* periodic = rig.form<QRadioButton>("rbtn_CumulativePeriodicTotal");
    auto* running = rig.form<QRadioButton>("rbtn_CumulativeRunningTotal");
    auto* resetTime = rig.form<QTimeEdit>("te_PlottableCumulativeTime");
    QVERIFY(!periodic->isEnabled());
    // Ticking cumulative chooses the periodic total (type 1) and enables its reset time; the
    // running total is type 0 and disables the reset time.
    rig.form<QCheckBox>("chk_PlottableCumulativeUse")->click();
    QVERIFY(periodic->isChecked());
    QVERIFY(resetTime->isEnabled());
    QVERIFY(rig.channel(0)->filter.cumulativeEnabled);
    QCOMPARE(rig.channel(0)->filter.cumulativeType, 1);
    running->click();
    QVERIFY(!resetTime->isEnabled());
    QCOMPARE(rig.channel(0)->filter.cumulativeType, 0);
    periodic->click();
    QVERIFY(resetTime->isEnabled());
    QCOMPARE(rig.channel(0)->filter.cumulativeType, 1);
    // Shown again with a running total, the reset time is still offered.
    rig.channel(0)->filter.setCumulativeType(0);
    rig.select({});
    rig.select({0});
    QVERIFY(running->isChecked());
    QVERIFY(resetTime->isEnabled());
}

void tst_PlotOptions::resetTimeSwitchesCumulativeOn()
{
    Channels channels;
    channels.add("A");
    ChannelPanel rig(channels);
    rig.select({0});
    // Setting a reset time alone switches cumulative on, so the channel now counts as processed.
    rig.form<QTimeEdit>("te_PlottableCumulativeTime")->setTime(QTime(6, 30));
    QVERIFY(rig.channel(0)->filter.cumulativeEnabled);
    QCOMPARE(rig.channel(0)->filter.resetTime, QTime(6, 30));
    QVERIFY(rig.channel(0)->filter.isProcessed());
}

void tst_PlotOptions::readOnlyChannelsCanBeBrowsed()
{
    Channels channels;
    channels.add("A");
    ChannelPanel rig(channels);
    // Read-only disables the edit groups and the style panel, but the list stays enabled so
    // channels can still be selected and viewed.
    rig.panel.setEditable(false);
    rig.select({0});
    QVERIFY(!rig.form<QGroupBox>("groupBox_Filtering")->isEnabled());
    QVERIFY(!rig.form<QGroupBox>("groupBox_Cumulative")->isEnabled());
    QVERIFY(!rig.form<QGroupBox>("groupBox_Name")->isEnabled());
    QVERIFY(!rig.panel.stylePanel()->isEnabled());
    QVERIFY(rig.form<QFrame>("frame_PlottableList")->isEnabled());
    QCOMPARE(rig.panel.selection().size(), 1);
}

void tst_PlotOptions::filterEditsReachTheTwins()
{
    Channels channels;
    channels.add("Temp");
    channels.add("Flow");
    // The "temp" overlay counts as Temp's twin despite the case difference; the "Flow" overlay
    // belongs to Flow.
    channels.add("temp", true);
    channels.add("Flow", true);
    ChannelPanel rig(channels);
    rig.select({0});
    // A minimum typed for Temp is also enabled on its twin at row 2; row 3 is Flow's twin and is
    // left alone.
    rig.type("txt_ChannelFilterMinimumVal", "-3");
    QVERIFY(rig.channel(2)->filter.minEnabled);
    QCOMPARE(rig.channel(2)->filter.minValue, -3.0);
    QVERIFY(!rig.channel(3)->filter.minEnabled);
    rig.form<QCheckBox>("cb_ChannelFilterRunningAveUse")->click();
    QVERIFY(rig.channel(2)->filter.averageEnabled);
}

// "None" (no symbol) is offered for impulse curves and stored when chosen.
void tst_PlotOptions::noPointIsAChoiceOfItsOwn()
{
    Channels channels;
    PlottableSettings* impulse = channels.add("A");
    impulse->style.setPlotStyle(StyleSettings::Impulse);
    // An impulse curve with symbol 3 stored: the point list starts with "None" and still shows 3
    // chosen; choosing "None" stores -1.
    impulse->style.symbolStyle = 3;
    ChannelPanel rig(channels);
    rig.select({0});
    QComboBox* points = styleList(rig.panel.stylePanel(), "cb_ChannelPointStyle");
    QCOMPARE(points->itemText(0), QStringLiteral("None"));
    QCOMPARE(currentValue(points), 3);
    points->setCurrentIndex(0);
    rig.panel.updateSelected();
    QCOMPARE(rig.channel(0)->style.symbolStyle, -1);
}

void tst_PlotOptions::mixedPointStylesStayAsTheyWere()
{
    Channels channels;
    // Point styles 2 and 5 differ, so the point list shows blank; changing only the thickness must
    // write the thickness and leave each symbol as it was.
    channels.add("A")->style.symbolStyle = 2;
    channels.add("B")->style.symbolStyle = 5;
    for (PlottableSettings* channel : channels.plot.channels())
        channel->style.setPlotStyle(StyleSettings::LineWithPoints);
    ChannelPanel rig(channels);
    rig.select({0, 1});
    QComboBox* points = styleList(rig.panel.stylePanel(), "cb_ChannelPointStyle");
    QCOMPARE(points->currentText(), QString());
    choose(styleList(rig.panel.stylePanel(), "cb_ChannelThickness"), 3);
    rig.panel.updateSelected();
    QCOMPARE(rig.channel(0)->style.symbolStyle, 2);
    QCOMPARE(rig.channel(1)->style.symbolStyle, 5);
    QCOMPARE(rig.channel(1)->style.thickness, 3);
}

void tst_PlotOptions::limitThatIsNotANumber()
{
    Channels channels;
    channels.add("A")->filter.setMaximumFilter(12.5);
    ChannelPanel rig(channels);
    rig.select({0});
    // "12,7" does not parse as a number: exactly one warning appears, the field shows 12.5 again
    // and the stored value keeps 12.5.
    rig.type("txt_ChannelFilterMaximumVal", "12,7");
    QCOMPARE(prompt->messages.size(), 1);
    QCOMPARE(prompt->messages.first().title, QStringLiteral("Invalid value"));
    QCOMPARE(prompt->lastMessageText(), QStringLiteral("Please enter a numerical value for maximum filter."));
    QCOMPARE(rig.form<QLineEdit>("txt_ChannelFilterMaximumVal")->text(), QStringLiteral("12.5"));
    QCOMPARE(rig.channel(0)->filter.maxValue, 12.5);
    // An empty minimum warns too, and the minimum filter stays off.
    rig.type("txt_ChannelFilterMinimumVal", "");
    QCOMPARE(prompt->lastMessageText(), QStringLiteral("Please enter a numerical value for minimum filter."));
    QVERIFY(!rig.channel(0)->filter.minEnabled);
}

void tst_PlotOptions::preselectsTheCurvesSelectedInThePlot()
{
    Channels channels;
    channels.add("A");
    // Channels marked as selected in the plot start selected, in list order, so B comes first.
    channels.add("B")->selectedInPlot = true;
    channels.add("C")->selectedInPlot = true;
    ChannelPanel rig(channels);
    QCOMPARE(rig.panel.selection().size(), 2);
    QCOMPARE(rig.panel.selection().at(0)->channelName, QStringLiteral("B"));
}

// --------------------------------------------------------------------------
// The marker panel

void tst_PlotOptions::addedMarkerIsShown()
{
    auto rig = markerPanelWith({});
    const QDateTime before = QDateTime::currentDateTime();
    // The new marker is a Point at the current time with value 0, note "New marker" and a white
    // colour, and it becomes the selected row.
    child<QPushButton>(rig->panel.get(), "btn_AddMarker")->click();
    QCOMPARE(rig->working.markers().size(), 1);
    const MarkerSettings* marker = rig->panel->currentMarker();
    QVERIFY(marker);
    QCOMPARE(marker->text(), QStringLiteral("New marker"));
    QCOMPARE(marker->markerStyle(), int(MarkerSettings::Point));
    QCOMPARE(marker->points().first().value, 0.0);
    QVERIFY(marker->points().first().time >= before.addSecs(-1));
    QCOMPARE(marker->style().lineColour, QColor(Qt::white));
    QCOMPARE(selectedMarkerRow(rig->panel.get()), 0);
    QCOMPARE(rig->panel->textEdit()->toPlainText(), QStringLiteral("New marker"));
    QVERIFY(child<QGroupBox>(rig->panel.get(), "groupBox_MarkerVal")->isEnabled());
}

void tst_PlotOptions::deletingSelectsTheNextMarker()
{
    auto rig = markerPanelWith({"a", "b", "c"});
    // Deleting the last row selects the row before it; deleting row 0 later selects the new row 0,
    // which is "b" again.
    selectMarkerRow(rig->panel.get(), 2);
    rig->panel->deleteCurrentMarker();
    QCOMPARE(selectedMarkerRow(rig->panel.get()), 1);
    QCOMPARE(rig->panel->currentMarker()->text(), QStringLiteral("b"));
    selectMarkerRow(rig->panel.get(), 0);
    child<QPushButton>(rig->panel.get(), "btn_DeleteMarker")->click();
    QCOMPARE(rig->panel->currentMarker()->text(), QStringLiteral("b"));
    // Deleting the only marker leaves no selection and disables the delete button and the value
    // group.
    rig->panel->deleteCurrentMarker();
    QVERIFY(rig->working.markers().isEmpty());
    QVERIFY(!rig->panel->currentMarker());
    QCOMPARE(selectedMarkerRow(rig->panel.get()), -1);
    QVERIFY(!child<QPushButton>(rig->panel.get(), "btn_DeleteMarker")->isEnabled());
    QVERIFY(!child<QGroupBox>(rig->panel.get(), "groupBox_MarkerVal")->isEnabled());
}

void tst_PlotOptions::rowsFollowTheMarkerKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("value");
    QTest::addColumn<bool>("date");
    QTest::addColumn<bool>("line");
    // A point shows value and date; a value threshold shows value and line settings; a time
    // threshold shows date and line settings. The point style list shows only when the line
    // settings do not.
    QTest::newRow("point") << int(MarkerSettings::Point) << true << true << false;
    QTest::newRow("value threshold") << int(MarkerSettings::ValueThreshold) << true << false << true;
    QTest::newRow("time threshold") << int(MarkerSettings::TimeThreshold) << false << true << true;
}

void tst_PlotOptions::rowsFollowTheMarkerKind()
{
    QFETCH(int, kind);
    QFETCH(bool, value);
    QFETCH(bool, date);
    QFETCH(bool, line);
    auto rig = markerPanelWith({"a"});
    selectMarkerRow(rig->panel.get(), 0);
    choose(child<QComboBox>(rig->panel.get(), "cb_MarkerType"), kind);
    QCOMPARE(rig->working.markers().first().markerStyle(), kind);
    QCOMPARE(!child<QLineEdit>(rig->panel.get(), "txt_MarkerYVal")->isHidden(), value);
    QCOMPARE(!child<QWidget>(rig->panel.get(), "dt_MarkerXVal")->isHidden(), date);
    w_DataPlotStyleOption* style = rig->panel->stylePanel();
    QCOMPARE(!styleList(style, "cb_ChannelLineStyle")->isHidden(), line);
    QCOMPARE(!styleList(style, "cb_ChannelThickness")->isHidden(), line);
    QCOMPARE(!styleList(style, "cb_ChannelPointStyle")->isHidden(), !line);
    // Markers never offer a plot style, and the shading button stays visible, labelled "Text".
    QVERIFY(styleList(style, "cb_ChannelPlotStyle")->isHidden());
    QVERIFY(!child<QWidget>(style, "btn_ChannelShadingColour")->isHidden());
    QCOMPARE(child<QLabel>(style, "lbl_ChannelShadingColour")->text(), QStringLiteral("Text"));
}

void tst_PlotOptions::styleSurvivesAKindChange()
{
    auto rig = markerPanelWith({"a"});
    selectMarkerRow(rig->panel.get(), 0);
    // Queues the answer for the colour dialog that the next click opens.
    prompt->dialogs.enqueue(pickColour(Qt::green));
    child<QPushButton>(rig->panel->stylePanel(), "btn_ChannelLineColour")->click();
    // After the kind changes to time threshold, both the green colour and the newly entered time
    // stay on the marker.
    choose(child<QComboBox>(rig->panel.get(), "cb_MarkerType"), MarkerSettings::TimeThreshold);
    auto* date = child<QDateTimeEdit>(rig->panel.get(), "dt_MarkerXVal");
    date->setDateTime(QDateTime(QDate(2024, 2, 2), QTime(8, 0)));
    // setDateTime does not emit editingFinished, so it is emitted by hand to commit the time.
    emit date->editingFinished();
    const MarkerSettings& marker = rig->working.markers().first();
    QCOMPARE(marker.style().lineColour, QColor(Qt::green));
    QCOMPARE(marker.points().first().time, QDateTime(QDate(2024, 2, 2), QTime(8, 0)));
}

void tst_PlotOptions::sortingKeepsTheSelection()
{
    // "b" is selected at row 0, and sorting by note moves it to row 1; the selection follows the
    // marker, not the row number.
    auto rig = markerPanelWith({"b", "c", "a"});
    selectMarkerRow(rig->panel.get(), 0);
    markerTable(rig->panel.get())->sortByColumn(1, Qt::AscendingOrder);
    QCOMPARE(selectedMarkerRow(rig->panel.get()), 1);
    QCOMPARE(rig->panel->currentMarker()->text(), QStringLiteral("b"));
    // Rows start in the order of the list.
    auto rows = markerPanelWith({"b", "c", "a"});
    QCOMPARE(markerTable(rows->panel.get())->model()->index(0, 1).data().toString(), QStringLiteral("b"));
}

void tst_PlotOptions::collapsedTableShowsWholeNotes()
{
    auto rig = markerPanelWith({"first\nsecond"});
    QAbstractItemModel* rows = markerTable(rig->panel.get())->model();
    // The table starts with short notes; collapsing hides the info frame and shows whole notes,
    // and a double-click expands the panel and brings back short notes.
    QCOMPARE(rows->index(0, 1).data().toString(), QStringLiteral("first..."));
    child<QToolButton>(rig->panel.get(), "btn_SlideIn")->click();
    QVERIFY(rig->panel->isCollapsed());
    QVERIFY(child<QFrame>(rig->panel.get(), "frame_MarkerInfo")->isHidden());
    QCOMPARE(rows->index(0, 1).data().toString(), QStringLiteral("first\nsecond"));
    emit markerTable(rig->panel.get())->doubleClicked(rows->index(0, 0));
    QVERIFY(!rig->panel->isCollapsed());
    QCOMPARE(rows->index(0, 1).data().toString(), QStringLiteral("first..."));
}

void tst_PlotOptions::readOnlyMarkers()
{
    auto rig = markerPanelWith({"a"});
    rig->panel->setEditable(false);
    selectMarkerRow(rig->panel.get(), 0);
    // The selected marker can still be read while the panel is read-only.
    QCOMPARE(rig->panel->currentMarker()->text(), QStringLiteral("a"));
    QVERIFY(!child<QPushButton>(rig->panel.get(), "btn_AddMarker")->isEnabled());
    QVERIFY(!child<QPushButton>(rig->panel.get(), "btn_DeleteMarker")->isEnabled());
    QVERIFY(!child<QGroupBox>(rig->panel.get(), "groupBox_MarkerVal")->isEnabled());
    QVERIFY(!rig->panel->stylePanel()->isEnabled());
}

void tst_PlotOptions::markerValueThatIsNotANumber()
{
    auto rig = markerPanelWith({"a", "b"});
    // Marker 1 holds value 1; "x" is refused with a single warning and the field shows 1 again,
    // and then a valid 2.25 is stored.
    selectMarkerRow(rig->panel.get(), 1);
    auto* value = child<QLineEdit>(rig->panel.get(), "txt_MarkerYVal");
    value->setText("x");
    emit value->editingFinished();
    QCOMPARE(prompt->messages.size(), 1);
    QCOMPARE(prompt->messages.first().title, QStringLiteral("Invalid entry"));
    QCOMPARE(prompt->lastMessageText(), QStringLiteral("Value must be a number."));
    QCOMPARE(value->text(), QStringLiteral("1"));
    value->setText("2.25");
    emit value->editingFinished();
    QCOMPARE(rig->working.markers().at(1).points().first().value, 2.25);
}

void tst_PlotOptions::noteIsCutAtItsLimit()
{
    auto rig = markerPanelWith({"a"});
    selectMarkerRow(rig->panel.get(), 0);
    MyQTextEdit* note = rig->panel->textEdit();
    // The note box keeps at most 500 characters: 600 typed become 500, and focusOut writes those
    // 500 to the marker.
    note->setPlainText(QString(600, QLatin1Char('x')));
    QCOMPARE(note->toPlainText().size(), 500);
    emit note->focusOut();
    QCOMPARE(rig->working.markers().first().text().size(), 500);
}

// --------------------------------------------------------------------------
// The style panel

void tst_PlotOptions::mixedValuesShowEmptyEntries()
{
    // The style panel is used on its own, sized so the colour swatches are wide enough to sample.
    w_DataPlotStyleOption panel(nullptr);
    panel.resize(300, 230);
    auto* style = new StyleSettings;
    // Every field holds the panel's mixed value and both colours are invalid, as for a selection
    // whose channels differ everywhere.
    style->plotStyle = w_DataPlotStyleOption::MixedPlotStyle;
    style->linePenStyle = w_DataPlotStyleOption::MixedLineStyle;
    style->symbolStyle = w_DataPlotStyleOption::MixedPointStyle;
    style->thickness = w_DataPlotStyleOption::MixedThickness;
    style->lineColour = QColor();
    style->shadingColour = QColor();
    panel.showStyle(style);
    for (const char* list : {"cb_ChannelPlotStyle", "cb_ChannelLineStyle", "cb_ChannelPointStyle", "cb_ChannelThickness"})
        QCOMPARE(styleList(&panel, list)->currentText(), QString());
    const QImage swatch = swatchOf(child<QPushButton>(&panel, "btn_ChannelLineColour"));
    bool hatched = false;
    bool clear = false;
    // Scans the middle row, skipping 4 pixels at each edge; it must find an opaque dark pixel
    // (value below 40) and a fully clear one, so the mixed swatch is drawn as hatching over
    // transparency.
    for (int x = 4; x < swatch.width() - 4; ++x) {
        const QColor pixel = swatch.pixelColor(x, swatch.height() / 2);
        hatched = hatched || (pixel.alpha() == 255 && pixel.value() < 40);
        clear = clear || pixel.alpha() == 0;
    }
    QVERIFY(hatched && clear);
}

void tst_PlotOptions::plotStyleDecidesTheRows()
{
    w_DataPlotStyleOption panel(nullptr);
    auto* style = new StyleSettings;
    style->lineColour = Qt::red;
    panel.showStyle(style);
    // The default plot style hides the point list; choosing Scatter stores the Cross symbol and
    // hides line style, thickness and shading.
    QVERIFY(styleList(&panel, "cb_ChannelPointStyle")->isHidden());
    choose(styleList(&panel, "cb_ChannelPlotStyle"), StyleSettings::Scatter);
    QCOMPARE(style->plotStyle, int(StyleSettings::Scatter));
    QCOMPARE(style->symbolStyle, int(StyleSettings::CrossSymbol));
    QCOMPARE(styleList(&panel, "cb_ChannelPointStyle")->currentText(), QStringLiteral("Cross"));
    QVERIFY(styleList(&panel, "cb_ChannelLineStyle")->isHidden());
    QVERIFY(styleList(&panel, "cb_ChannelThickness")->isHidden());
    QVERIFY(child<QWidget>(&panel, "btn_ChannelShadingColour")->isHidden());
    // Back on Line the point list hides again, but the Cross symbol stays stored.
    choose(styleList(&panel, "cb_ChannelPlotStyle"), StyleSettings::Line);
    QVERIFY(styleList(&panel, "cb_ChannelPointStyle")->isHidden());
    QVERIFY(!styleList(&panel, "cb_ChannelLineStyle")->isHidden());
    QCOMPARE(style->symbolStyle, int(StyleSettings::CrossSymbol));
    choose(styleList(&panel, "cb_ChannelLineStyle"), 3);
    QCOMPARE(style->linePenStyle, 3);
}

void tst_PlotOptions::impulseOffersNone()
{
    w_DataPlotStyleOption panel(nullptr);
    auto* style = new StyleSettings;
    panel.showStyle(style);
    QComboBox* points = styleList(&panel, "cb_ChannelPointStyle");
    // The count before Impulse is taken so the added "None" entry can be checked; leaving Impulse
    // removes it, and Ellipse is first again.
    const int entries = points->count();
    choose(styleList(&panel, "cb_ChannelPlotStyle"), StyleSettings::Impulse);
    QCOMPARE(points->count(), entries + 1);
    QCOMPARE(points->itemText(0), QStringLiteral("None"));
    // The newly added "None" is the chosen entry, with value -1.
    QCOMPARE(currentValue(points), -1);
    choose(styleList(&panel, "cb_ChannelPlotStyle"), StyleSettings::LineWithPoints);
    QCOMPARE(points->count(), entries);
    QCOMPARE(points->itemText(0), QStringLiteral("Ellipse"));
}

void tst_PlotOptions::transparentShadingStartsFromTheLineColour()
{
    w_DataPlotStyleOption panel(nullptr);
    panel.resize(300, 230);
    auto* style = new StyleSettings;
    // An opaque blue line and no shading colour: the shading swatch is fully transparent at its
    // centre.
    style->lineColour = QColor(0, 0, 255);
    panel.showStyle(style);
    const QImage swatch = swatchOf(child<QPushButton>(&panel, "btn_ChannelShadingColour"));
    QCOMPARE(swatch.pixelColor(swatch.width() / 2, swatch.height() / 2).alpha(), 0);
    QColor started;
    // The colour dialog opens on the line colour with alpha 50, and the picked colour is stored
    // with its own alpha of 80.
    prompt->dialogs.enqueue(pickColour(QColor(0, 255, 0, 80), &started));
    child<QPushButton>(&panel, "btn_ChannelShadingColour")->click();
    QCOMPARE(started, QColor(0, 0, 255, 50));
    QCOMPARE(style->shadingColour, QColor(0, 255, 0, 80));
    // Cancelled: nothing changes.
    child<QPushButton>(&panel, "btn_ChannelLineColour")->click();
    QCOMPARE(style->lineColour, QColor(0, 0, 255));
}

void tst_PlotOptions::swatchesFollowTheButtonWidth()
{
    w_DataPlotStyleOption panel(nullptr);
    panel.showStyle(new StyleSettings);
    panel.show();
    auto* button = child<QPushButton>(&panel, "btn_ChannelLineColour");
    for (int width : {300, 500}) {
        panel.resize(width, 230);
        QCoreApplication::processEvents();
        // The icon is 66% of the button width and 24 pixels high, recomputed on each resize;
        // processEvents lets the resize be handled first.
        QCOMPARE(button->iconSize(), QSize(int(button->width() * 0.66), 24));
    }
}

void tst_PlotOptions::noStyleDisablesThePanel()
{
    w_DataPlotStyleOption panel(nullptr);
    QPointer<QObject> watched;
    panel.showStyle(new StyleSettings);
    // Null clears the panel: the display group is disabled, the lists go blank and the colour
    // swatch turns white.
    panel.showStyle(nullptr);
    QVERIFY(!child<QGroupBox>(&panel, "groupBox_Display")->isEnabled());
    QCOMPARE(styleList(&panel, "cb_ChannelPlotStyle")->currentText(), QString());
    QCOMPARE(styleList(&panel, "cb_ChannelLineStyle")->currentText(), QString());
    const QImage swatch = child<QPushButton>(&panel, "btn_ChannelLineColour")->icon().pixmap(32, 32).toImage();
    QCOMPARE(swatch.pixelColor(16, 16), QColor(Qt::white));
    // Edits without a record do nothing.
    child<QPushButton>(&panel, "btn_ChannelLineColour")->click();
    // Without a record no colour dialog is opened, so the prompt counts none.
    QCOMPARE(prompt->dialogCount, 0);
}

QTEST_MAIN(tst_PlotOptions)
#include "tst_plotoptions.moc"
