// The channel calibration frame and its best-fit dialog: collecting pairs,
// fitting, refusing fits that have no line, and the requests the frame sends
// to its page.

#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Widgets/plot.h"
#include "Widgets/plotcurve.h"
#include "Widgets/w_channelcalibration.h"
#include "Widgets/w_gphcal.h"
#include "scriptedprompt.h"

#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include "testsupport.h"

#include <QtTest>
#include <qwt_symbol.h>

#include <functional>

namespace {

using testsupport::child;
using testsupport::click;
// Compared verbatim with the warning the frame shows when the table holds fewer than two pairs.
const QString TooFewText = "There aren't enough values to perform a calibration. Minimum number of values is 2.";
// Compared verbatim both in the dialog tests and in the frame tests that build pairs with no
// fitted line.
const QString NoLineText =
    "No calibration line can be fitted through these values. At least two different measured values are needed.";

// Reads a named child's text, whether that child is a label or a line edit. A label is tried
// first; otherwise the name is looked up as a QLineEdit through testsupport::child.
QString text(QWidget* parent, const char* name)
{
    if (auto* label = parent->findChild<QLabel*>(name))
        return label->text();
    return child<QLineEdit>(parent, name)->text();
}

// Flattens the table into "measured reference" strings in current row order, so sorting shows in
// the result. For example, a row holding 1.5 and 2 gives "1.5 2".
QStringList tableRows(QWidget* frame)
{
    auto* table = child<QTableWidget>(frame, "table_CalibrationValues");
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row)
        rows << table->item(row, 0)->text() + " " + table->item(row, 1)->text();
    return rows;
}

// Copies a curve's points out in sample order. The size_t index is cast because sample takes an
// int.
QVector<QPointF> samplesOf(const plotCurve* curve)
{
    QVector<QPointF> points;
    for (size_t i = 0; i < curve->dataSize(); ++i)
        points.append(curve->sample(int(i)));
    return points;
}

// Sets only the channel fields these tests read. The caller owns the result; cleanup deletes the
// channels made in init.
InstrumentChannel* makeChannel(const QString& name, bool calibratable, float slope, float intercept)
{
    auto* channel = new InstrumentChannel;
    channel->name = name;
    channel->userCalAvailable = calibratable;
    channel->userCalSlope = slope;
    channel->userCalIntercept = intercept;
    return channel;
}
} // namespace

// init gives each test a fresh prompt, instrument and frame. cleanup restores the default locale,
// so no test sees another's table, queued answers or locale.
class tst_Calibration : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void bestFitOfALine();
    void bestFitLineSpansTheValuesWithMargin();
    void bestFitWithoutLineIsRefused_data();
    void bestFitWithoutLineIsRefused();
    void bestFitCancelSaysNotToUse();

    void frameStartsIdle();
    void initialiseListsCalibratableChannels();
    void choosingAChannelShowsItsCalibration();
    void startWithoutChannelOnlySignals();
    void startAndStopARun();
    void liveValuesFillTheMeasuredBox();
    void handEditedValueIsKept();
    void addChecksTheTypedNumbers_data();
    void addChecksTheTypedNumbers();
    void addKeepsBothCellsInOneRowWhileSorted();
    void removeAndClearTheTable();
    void calibrateNeedsTwoPairs();
    void calibrateSendsTheUsedFit();
    void calibrateWithoutLineSendsNothing();
    void liveValuesReadBackInACommaLocale();
    void clearingTheCalibrationAsksFirst();
    void requestOutcomes();
    void confirmations_data();
    void confirmations();
    void reconnectDuringARunSelectsNoChannel();

private:
    w_channelCalibration* startedFrame();

    // Holds the queued answers for message boxes and dialogs, and records each message shown, for
    // the checks below. Created before the frame in init.
    ScriptedPrompt* m_prompt = nullptr;
    // cleanup deletes its channels itself and clears the list before deleting it.
    c_Instrument* m_instrument = nullptr;
    // Built on m_instrument, so channel fields a test changes later are what the frame reads.
    w_channelCalibration* m_frame = nullptr;
};

void tst_Calibration::init()
{
    m_prompt = new ScriptedPrompt;
    m_instrument = new c_Instrument;
    // The middle channel is not calibratable, so the combo lists channels 0 and 2. For Stem 2, the
    // combo position (1) therefore differs from the channel index (2).
    m_instrument->channels = {makeChannel("Stem 1", true, 1.5f, -0.25f), makeChannel("Battery", false, 1, 0),
                              makeChannel("Stem 2", true, 2, 0.125f)};
    // Has no parent, so cleanup must delete it.
    m_frame = new w_channelCalibration(nullptr, m_instrument);
}

void tst_Calibration::cleanup()
{
    // The frame is deleted before the instrument it was built on.
    delete m_frame;
    // The channels are deleted and the list is emptied before the instrument goes, so the
    // instrument holds no dangling pointers.
    qDeleteAll(m_instrument->channels);
    m_instrument->channels.clear();
    delete m_instrument;
    delete m_prompt;
    // Undoes the default locale set by the comma-locale tests, so later tests parse under the
    // system locale.
    QLocale::setDefault(QLocale::system());
}

// A frame with "Stem 2" (channel 2) selected and a run started.
w_channelCalibration* tst_Calibration::startedFrame()
{
    m_frame->sl_initialise();
    // Combo position 1 is Stem 2, whose channel index is 2 because Battery is not listed.
    child<QComboBox>(m_frame, "cmb_CalibrationChannelSelect")->setCurrentIndex(1);
    click(m_frame, "btn_CalibrationStart");
    return m_frame;
}

// ---------------------------------------------------------------------------
// Best fit

void tst_Calibration::bestFitOfALine()
{
    // Points on y = 2x + 1, so slope 2, intercept 1 and R² 1 come out exactly.
    QVector<double> measured{1, 2, 3};
    QVector<double> reference{3, 5, 7};
    // Start values of -1 differ from the fit, so the writes made after Use can be seen.
    float intercept = -1;
    float slope = -1;
    bool use = false;
    w_gphCal dialog(nullptr, &measured, &reference, &intercept, &slope, &use);
    QCOMPARE(dialog.windowTitle(), QString("Dialog"));
    // Fit labels show five decimals.
    QCOMPARE(text(&dialog, "lbl_Slope"), QString("2.00000"));
    QCOMPARE(text(&dialog, "lbl_Intercept"), QString("1.00000"));
    QCOMPARE(text(&dialog, "lbl_R2"), QString("1.00000"));

    Plot* plot = dialog.plot();
    QCOMPARE(plot->curveCount(), 2);
    const plotCurve* values = plot->curve(0);
    QCOMPARE(values->title().text(), QString("Calibration Values"));
    QCOMPARE(values->style(), QwtPlotCurve::NoCurve);
    QCOMPARE(values->symbol()->style(), QwtSymbol::Ellipse);
    QCOMPARE(values->symbol()->size(), QSize(6, 6));
    // Measured values are on x and reference values on y.
    QCOMPARE(samplesOf(values), (QVector<QPointF>{{1, 3}, {2, 5}, {3, 7}}));
    QCOMPARE(plot->curve(1)->title().text(), QString("Best Fit"));
    QCOMPARE(plot->curve(1)->pen().color(), QColor(Qt::green));

    // With no script queued, prompt::exec gives 0. The next call runs the queued script, which
    // presses Use and returns the dialog's result.
    QCOMPARE(prompt::exec(&dialog), 0);
    m_prompt->dialogs.enqueue([](QDialog* shown) {
        click(shown, "btnUse");
        return shown->result();
    });
    // Use accepts with result 1, sets use and writes the fit into the float outputs.
    QCOMPARE(prompt::exec(&dialog), 1);
    QVERIFY(use);
    QCOMPARE(intercept, 1.0f);
    QCOMPARE(slope, 2.0f);
}

void tst_Calibration::bestFitLineSpansTheValuesWithMargin()
{
    // Measured values span 10 to 20 in unsorted order, so the line's ends must come from the
    // minimum and maximum, not from the first and last values. The line is expected to run from 8
    // to 22, two beyond each end.
    QVector<double> measured{10, 14, 20, 12};
    QVector<double> reference{1, 2, 3, 4};
    float intercept = 0;
    float slope = 0;
    bool use = false;
    w_gphCal dialog(nullptr, &measured, &reference, &intercept, &slope, &use);
    const QVector<QPointF> line = samplesOf(dialog.plot()->curve(1));
    QCOMPARE(line.size(), 2);
    QCOMPARE(line.at(0).x(), 8.0);
    QCOMPARE(line.at(1).x(), 22.0);
    double fitSlope = text(&dialog, "lbl_Slope").toDouble();
    // Over the 14 units of x, the line must rise 14 times the shown slope. The tolerance covers
    // the label's five-decimal rounding.
    QVERIFY(qAbs(line.at(1).y() - line.at(0).y() - 14 * fitSlope) < 1e-3);
}

void tst_Calibration::bestFitWithoutLineIsRefused_data()
{
    QTest::addColumn<QVector<double>>("measured");
    QTest::addColumn<QVector<double>>("reference");
    // The measured values have no spread, so least squares has no slope to give.
    QTest::newRow("all measured values equal") << QVector<double>{4, 4, 4} << QVector<double>{1, 2, 3};
    // A single point repeated has no spread in measured values either.
    QTest::newRow("one point twice") << QVector<double>{4, 4} << QVector<double>{1, 1};
}

void tst_Calibration::bestFitWithoutLineIsRefused()
{
    QFETCH(QVector<double>, measured);
    QFETCH(QVector<double>, reference);
    float intercept = 5;
    float slope = 6;
    bool use = false;
    w_gphCal dialog(nullptr, &measured, &reference, &intercept, &slope, &use);
    QVERIFY(!dialog.isFitUsable());
    // A refused fit draws no line.
    QCOMPARE(dialog.plot()->curve(1)->dataSize(), size_t(0));
    // Set to -1 first, so an accept or reject from Use would show as a change.
    dialog.setResult(-1);
    click(&dialog, "btnUse");
    QCOMPARE(dialog.result(), -1);
    // Instead of closing, Use shows exactly one Calibration message.
    QCOMPARE(m_prompt->messages.size(), 1);
    QCOMPARE(m_prompt->messages.first().title, QString("Calibration"));
    QCOMPARE(m_prompt->lastMessageText(), NoLineText);
    // Refusal leaves every output as it was set before the dialog.
    QVERIFY(!use);
    QCOMPARE(intercept, 5.0f);
    QCOMPARE(slope, 6.0f);
}

void tst_Calibration::bestFitCancelSaysNotToUse()
{
    QVector<double> measured{1, 2};
    QVector<double> reference{1, 2};
    float intercept = 5;
    float slope = 6;
    // Starts true so the test can see Cancel clear it.
    bool use = true;
    w_gphCal dialog(nullptr, &measured, &reference, &intercept, &slope, &use);
    click(&dialog, "btnCancel");
    // Cancel rejects with 0, clears use and leaves the fit outputs alone.
    QCOMPARE(dialog.result(), 0);
    QVERIFY(!use);
    QCOMPARE(intercept, 5.0f);
}

// ---------------------------------------------------------------------------
// Frame

void tst_Calibration::frameStartsIdle()
{
    // Before sl_initialise no channel is selected and the editing frame is disabled.
    QVERIFY(!m_frame->isStarted());
    QCOMPARE(m_frame->selectedChannel(), -1);
    QVERIFY(!child<QFrame>(m_frame, "frameCal")->isEnabled());
    auto* table = child<QTableWidget>(m_frame, "table_CalibrationValues");
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QString("Measured Value"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QString("Calibration Value"));
    QCOMPARE(table->rowCount(), 0);
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(table->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!table->isCornerButtonEnabled());
    QVERIFY(table->isSortingEnabled());
    QCOMPARE(child<QPushButton>(m_frame, "btn_CalibrationStart")->text(), QString("start"));
    // Each of these buttons must carry a non-null icon. QVERIFY2 prints the name of the button
    // that fails.
    for (const char* button : {"btn_CalibrationEditable", "btn_CalibrationClear", "btn_PerformCalibration"})
        QVERIFY2(!child<QPushButton>(m_frame, button)->icon().isNull(), button);
}

void tst_Calibration::initialiseListsCalibratableChannels()
{
    m_frame->sl_initialise();
    auto* combo = child<QComboBox>(m_frame, "cmb_CalibrationChannelSelect");
    // Battery is left out because userCalAvailable is false.
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QString("Stem 1"));
    QCOMPARE(combo->itemData(0).toInt(), 0);
    QCOMPARE(combo->itemText(1), QString("Stem 2"));
    // Item data holds the channel index, not the combo position.
    QCOMPARE(combo->itemData(1).toInt(), 2);
    // The first one is chosen, its calibration shown.
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(m_frame->selectedChannel(), 0);
    // The channel's slope 1.5 and intercept -0.25 show with three decimals.
    QCOMPARE(text(m_frame, "lbl_CurrentSlope"), QString("1.500"));
    QCOMPARE(text(m_frame, "lbl_CurrentIntercept"), QString("-0.250"));

    // With no channels, a second sl_initialise empties the combo, so the list is rebuilt rather
    // than appended to.
    qDeleteAll(m_instrument->channels);
    m_instrument->channels.clear();
    m_frame->sl_initialise();
    QCOMPARE(combo->count(), 0);
    QCOMPARE(m_frame->selectedChannel(), -1);
}

void tst_Calibration::choosingAChannelShowsItsCalibration()
{
    m_frame->sl_initialise();
    auto* combo = child<QComboBox>(m_frame, "cmb_CalibrationChannelSelect");
    combo->setCurrentIndex(1);
    // The selected channel follows item data: position 1 maps to channel 2.
    QCOMPARE(m_frame->selectedChannel(), 2);
    QCOMPARE(text(m_frame, "lbl_CurrentSlope"), QString("2.000"));
    QCOMPARE(text(m_frame, "lbl_CurrentIntercept"), QString("0.125"));
    // Index -1 deselects, and the slope label then shows empty text.
    combo->setCurrentIndex(-1);
    QCOMPARE(m_frame->selectedChannel(), -1);
    QCOMPARE(text(m_frame, "lbl_CurrentSlope"), QString());
}

void tst_Calibration::startWithoutChannelOnlySignals()
{
    QSignalSpy started(m_frame, SIGNAL(sig_calibrationStarted(bool, int)));
    click(m_frame, "btn_CalibrationStart");
    QCOMPARE(started.count(), 1);
    // Even without a selection, start emits false and -1 but starts no run and keeps the frame
    // disabled.
    QCOMPARE(started.first(), (QVariantList{false, -1}));
    QVERIFY(!m_frame->isStarted());
    QVERIFY(!child<QFrame>(m_frame, "frameCal")->isEnabled());
}

void tst_Calibration::startAndStopARun()
{
    QSignalSpy started(m_frame, SIGNAL(sig_calibrationStarted(bool, int)));
    startedFrame();
    // The signal gives the run state and the channel index.
    QCOMPARE(started.last(), (QVariantList{true, 2}));
    QVERIFY(m_frame->isStarted());
    QCOMPARE(child<QPushButton>(m_frame, "btn_CalibrationStart")->text(), QString("stop"));
    QVERIFY(child<QFrame>(m_frame, "frameCal")->isEnabled());
    // During a run the measured box is read-only until the editable button is pressed.
    QVERIFY(child<QLineEdit>(m_frame, "txt_CalibrationMeasuredValue")->isReadOnly());

    child<QLineEdit>(m_frame, "txt_CalibrationMeasuredValue")->setText("1");
    child<QLineEdit>(m_frame, "txt_CalibrationCalValue")->setText("2");
    click(m_frame, "btn_AddToCalibration");
    QCOMPARE(tableRows(m_frame).size(), 1);

    // A second press stops the run, reports false with the same channel and empties the table.
    click(m_frame, "btn_CalibrationStart");
    QCOMPARE(started.last(), (QVariantList{false, 2}));
    QVERIFY(tableRows(m_frame).isEmpty());
    QCOMPARE(child<QPushButton>(m_frame, "btn_CalibrationStart")->text(), QString("start"));
    QVERIFY(!child<QFrame>(m_frame, "frameCal")->isEnabled());
}

void tst_Calibration::liveValuesFillTheMeasuredBox()
{
    // Set before the run starts, to show that start reads the value already held.
    m_instrument->channels.at(2)->latestValue = 12.3456f;
    m_frame->sl_initialise();
    child<QComboBox>(m_frame, "cmb_CalibrationChannelSelect")->setCurrentIndex(1);
    // Before a run neither slot writes the measured box.
    m_frame->sl_newValueReady();
    m_frame->sl_newValue(3);
    QCOMPARE(text(m_frame, "txt_CalibrationMeasuredValue"), QString());

    click(m_frame, "btn_CalibrationStart");
    // The run starts with the value already read.
    QCOMPARE(text(m_frame, "txt_CalibrationMeasuredValue"), QString("12.346"));
    m_instrument->channels.at(2)->latestValue = 11;
    // sl_newValueReady reads latestValue from the selected channel, while sl_newValue takes the
    // value as its argument.
    m_frame->sl_newValueReady();
    QCOMPARE(text(m_frame, "txt_CalibrationMeasuredValue"), QString("11.000"));
    m_frame->sl_newValue(4.25f);
    QCOMPARE(text(m_frame, "txt_CalibrationMeasuredValue"), QString("4.250"));
}

void tst_Calibration::handEditedValueIsKept()
{
    startedFrame();
    auto* box = child<QLineEdit>(m_frame, "txt_CalibrationMeasuredValue");
    // Makes the box editable and announces that in a Calibration message.
    click(m_frame, "btn_CalibrationEditable");
    QCOMPARE(m_prompt->messages.last().title, QString("Calibration"));
    QCOMPARE(m_prompt->lastMessageText(), QString("Measured value box is now editable"));
    QVERIFY(!box->isReadOnly());

    m_frame->sl_newValue(1);
    // Live values still overwrite the box until the user types.
    QCOMPARE(box->text(), QString("1.000"));
    box->clear();
    // After typing, live values from either slot leave the box alone.
    QTest::keyClicks(box, "7.5");
    m_frame->sl_newValue(2);
    m_instrument->channels.at(2)->latestValue = 3;
    m_frame->sl_newValueReady();
    QCOMPARE(box->text(), QString("7.5"));

    child<QLineEdit>(m_frame, "txt_CalibrationCalValue")->setText("8");
    click(m_frame, "btn_AddToCalibration");
    // The added row uses the typed text.
    QCOMPARE(tableRows(m_frame), QStringList{"7.5 8"});
    m_frame->sl_newValue(4);
    // Once the pair is added, live values fill the box again.
    QCOMPARE(box->text(), QString("4.000"));
}

void tst_Calibration::addChecksTheTypedNumbers_data()
{
    QTest::addColumn<bool>("commaLocale");
    QTest::addColumn<QString>("measured");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("point") << false << "1.5" << "2" << true;
    // Each row sets the default locale: the C locale rejects "1,5" and the German locale accepts
    // it.
    QTest::newRow("comma under the C locale") << false << "1,5" << "2" << false;
    QTest::newRow("comma under a comma locale") << true << "1,5" << "2" << true;
    // An empty reference does not parse as a number.
    QTest::newRow("empty reference") << false << "1" << "" << false;
    QTest::newRow("text") << false << "one" << "2" << false;
}

void tst_Calibration::addChecksTheTypedNumbers()
{
    QFETCH(bool, commaLocale);
    QFETCH(QString, measured);
    QFETCH(QString, reference);
    QFETCH(bool, accepted);
    // Set before the frame exists, so every parse in this test uses it; cleanup restores it.
    QLocale::setDefault(commaLocale ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c());
    startedFrame();
    child<QLineEdit>(m_frame, "txt_CalibrationMeasuredValue")->setText(measured);
    child<QLineEdit>(m_frame, "txt_CalibrationCalValue")->setText(reference);
    click(m_frame, "btn_AddToCalibration");
    QCOMPARE(tableRows(m_frame).size(), accepted ? 1 : 0);
    if (accepted) {
        // The row keeps the text as typed, and both boxes are cleared after a good add.
        QCOMPARE(tableRows(m_frame).first(), measured + " " + reference);
        QCOMPARE(text(m_frame, "txt_CalibrationMeasuredValue"), QString());
        QCOMPARE(text(m_frame, "txt_CalibrationCalValue"), QString());
        QVERIFY(m_prompt->messages.isEmpty());
    } else {
        QCOMPARE(m_prompt->messages.last().title, QString("Error"));
        QCOMPARE(m_prompt->lastMessageText(), QString("Please check input data"));
        // On rejection an Error message is shown and the reference text stays in its box.
        QCOMPARE(text(m_frame, "txt_CalibrationCalValue"), reference);
    }
}

void tst_Calibration::addKeepsBothCellsInOneRowWhileSorted()
{
    startedFrame();
    auto* table = child<QTableWidget>(m_frame, "table_CalibrationValues");
    // Sorting descending before the adds means each add must fill both cells of its new row, even
    // as the table re-sorts. Adding 1, 3 and 2 must then list 3 30, 2 20, 1 10 with every pair
    // intact.
    table->sortItems(0, Qt::DescendingOrder);
    for (const auto& pair : {qMakePair(QString("1"), QString("10")), qMakePair(QString("3"), QString("30")),
                             qMakePair(QString("2"), QString("20"))}) {
        child<QLineEdit>(m_frame, "txt_CalibrationMeasuredValue")->setText(pair.first);
        child<QLineEdit>(m_frame, "txt_CalibrationCalValue")->setText(pair.second);
        click(m_frame, "btn_AddToCalibration");
    }
    QCOMPARE(tableRows(m_frame), (QStringList{"3 30", "2 20", "1 10"}));
}

void tst_Calibration::removeAndClearTheTable()
{
    startedFrame();
    for (int i = 1; i <= 3; ++i) {
        child<QLineEdit>(m_frame, "txt_CalibrationMeasuredValue")->setText(QString::number(i));
        child<QLineEdit>(m_frame, "txt_CalibrationCalValue")->setText(QString::number(i * 10));
        click(m_frame, "btn_AddToCalibration");
    }
    // Row 1 holds the middle pair, 2 20.
    child<QTableWidget>(m_frame, "table_CalibrationValues")->selectRow(1);
    click(m_frame, "btn_RemoveFromCalibrationTable");
    QCOMPARE(tableRows(m_frame), (QStringList{"1 10", "3 30"}));

    // No keeps the table; the check below also confirms a question icon.
    m_prompt->buttons.enqueue(QMessageBox::No);
    click(m_frame, "btn_ClearCalibrationTable");
    QCOMPARE(m_prompt->messages.last().icon, QMessageBox::Question);
    QCOMPARE(m_prompt->lastMessageText(), QString("Do you wish to clear the calibration window?"));
    QCOMPARE(tableRows(m_frame).size(), 2);
    // Return keeps the table.
    click(m_frame, "btn_ClearCalibrationTable");
    // With no answer queued the question is still asked and the table stays.
    QCOMPARE(m_prompt->lastMessageText(), QString("Do you wish to clear the calibration window?"));
    QCOMPARE(tableRows(m_frame).size(), 2);
    // Only Yes empties the table.
    m_prompt->buttons.enqueue(QMessageBox::Yes);
    click(m_frame, "btn_ClearCalibrationTable");
    QVERIFY(tableRows(m_frame).isEmpty());
}

void tst_Calibration::calibrateNeedsTwoPairs()
{
    startedFrame();
    child<QLineEdit>(m_frame, "txt_CalibrationMeasuredValue")->setText("1");
    child<QLineEdit>(m_frame, "txt_CalibrationCalValue")->setText("2");
    click(m_frame, "btn_AddToCalibration");
    // One pair is too few, so no dialog opens and the too-few warning is shown.
    click(m_frame, "btn_PerformCalibration");
    QCOMPARE(m_prompt->dialogCount, 0);
    QCOMPARE(m_prompt->messages.last().title, QString("Calibration"));
    QCOMPARE(m_prompt->lastMessageText(), TooFewText);
}

void tst_Calibration::calibrateSendsTheUsedFit()
{
    startedFrame();
    for (const auto& pair : {qMakePair(1, 3), qMakePair(2, 5), qMakePair(3, 7)}) {
        child<QLineEdit>(m_frame, "txt_CalibrationMeasuredValue")->setText(QString::number(pair.first));
        child<QLineEdit>(m_frame, "txt_CalibrationCalValue")->setText(QString::number(pair.second));
        click(m_frame, "btn_AddToCalibration");
    }
    // Created after the adds, so it counts only requests from Perform.
    QSignalSpy requests(m_frame, SIGNAL(sig_calibrationRequest(int, bool, float, float)));
    // This first script cancels, so nothing is sent and the frame stays enabled.
    m_prompt->dialogs.enqueue([](QDialog* shown) {
        shown->setResult(0);
        click(shown, "btnCancel");
        return shown->result();
    });
    click(m_frame, "btn_PerformCalibration");
    QCOMPARE(requests.count(), 0);
    QVERIFY(m_frame->isEnabled());

    m_prompt->dialogs.enqueue([](QDialog* shown) {
        // The script declines with 0 when the shown fit is wrong, so a wrong fit fails the count
        // check below.
        if (text(shown, "lbl_Slope") != "2.00000" || text(shown, "lbl_R2") != "1.00000")
            return 0;
        click(shown, "btnUse");
        return shown->result();
    });
    click(m_frame, "btn_PerformCalibration");
    QCOMPARE(requests.count(), 1);
    // The arguments are channel 2, no clear, intercept 1 and slope 2, from y = 2x + 1.
    QCOMPARE(requests.first(), (QVariantList{2, false, 1.0f, 2.0f}));
    // The frame disables itself while a request is pending.
    QVERIFY(!m_frame->isEnabled());

    // Success re-enables the frame without showing a message.
    m_frame->sl_requestHandled(true);
    QVERIFY(m_frame->isEnabled());
    QVERIFY(m_prompt->messages.isEmpty());
}

void tst_Calibration::calibrateWithoutLineSendsNothing()
{
    startedFrame();
    // Both pairs share measured value 5, so no line fits.
    for (const char* reference : {"1", "2"}) {
        child<QLineEdit>(m_frame, "txt_CalibrationMeasuredValue")->setText("5");
        child<QLineEdit>(m_frame, "txt_CalibrationCalValue")->setText(reference);
        click(m_frame, "btn_AddToCalibration");
    }
    QSignalSpy requests(m_frame, SIGNAL(sig_calibrationRequest(int, bool, float, float)));
    // Use must be refused and leave the result at -1, after which Cancel closes the dialog. If Use
    // accepted, the script returns 1 so that a request goes out and the count check fails.
    m_prompt->dialogs.enqueue([](QDialog* shown) {
        shown->setResult(-1);
        click(shown, "btnUse");
        const int afterUse = shown->result();
        click(shown, "btnCancel");
        return afterUse == -1 ? shown->result() : 1;
    });
    click(m_frame, "btn_PerformCalibration");
    QCOMPARE(m_prompt->lastMessageText(), NoLineText);
    QCOMPARE(requests.count(), 0);
    QVERIFY(m_frame->isEnabled());
}

void tst_Calibration::liveValuesReadBackInACommaLocale()
{
    // The German locale writes and reads decimal commas.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    startedFrame();
    for (const auto& pair : {qMakePair(1.5f, QString("3")), qMakePair(2.5f, QString("5"))}) {
        m_frame->sl_newValue(pair.first);
        child<QLineEdit>(m_frame, "txt_CalibrationCalValue")->setText(pair.second);
        click(m_frame, "btn_AddToCalibration");
    }
    // Live values are written with a comma, for example 1.5 as "1,500". They must parse back when
    // the fit is built.
    QCOMPARE(tableRows(m_frame), (QStringList{"1,500 3", "2,500 5"}));
    QVector<QPointF> shown;
    m_prompt->dialogs.enqueue([&shown](QDialog* dialog) {
        // Casts the shown dialog to w_gphCal and captures its scatter points, then declines with 0
        // so no request follows.
        shown = samplesOf(static_cast<w_gphCal*>(dialog)->plot()->curve(0));
        return 0;
    });
    click(m_frame, "btn_PerformCalibration");
    // The parsed points equal the floats that were fed in.
    QCOMPARE(shown, (QVector<QPointF>{{1.5, 3}, {2.5, 5}}));
}

void tst_Calibration::clearingTheCalibrationAsksFirst()
{
    startedFrame();
    QSignalSpy requests(m_frame, SIGNAL(sig_calibrationRequest(int, bool, float, float)));
    m_prompt->buttons.enqueue(QMessageBox::No);
    click(m_frame, "btn_CalibrationClear");
    // No leaves the values: the question is asked but no request is sent.
    QCOMPARE(m_prompt->lastMessageText(), QString("Do you wish to clear the current calibration values?"));
    QCOMPARE(requests.count(), 0);
    // Return keeps the values.
    const int asked = m_prompt->messages.size();
    click(m_frame, "btn_CalibrationClear");
    // With no answer queued the question is asked again and still nothing is sent.
    QCOMPARE(m_prompt->messages.size(), asked + 1);
    QCOMPARE(requests.count(), 0);

    m_prompt->buttons.enqueue(QMessageBox::Yes);
    click(m_frame, "btn_CalibrationClear");
    QCOMPARE(requests.count(), 1);
    // A clear request carries channel 2, clear true, and a zero intercept and slope.
    QCOMPARE(requests.first(), (QVariantList{2, true, 0.0f, 0.0f}));
    QVERIFY(!m_frame->isEnabled());
}

void tst_Calibration::requestOutcomes()
{
    startedFrame();
    // Disabled by hand, as a pending request would leave it.
    m_frame->setEnabled(false);
    m_instrument->channels.at(2)->userCalSlope = 4;
    // A failed handling still re-enables the frame, refreshes the slope label from the channel and
    // shows an error.
    m_frame->sl_requestHandled(false);
    QVERIFY(m_frame->isEnabled());
    QCOMPARE(text(m_frame, "lbl_CurrentSlope"), QString("4.000"));
    QCOMPARE(m_prompt->messages.last().title, QString("Calibration"));
    QCOMPARE(m_prompt->lastMessageText(), QString("An error occured. Please try again."));
}

void tst_Calibration::confirmations_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("clear");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("slope");
    QTest::newRow("cleared") << true << true << "Calibration values have been cleared." << "1.000";
    QTest::newRow("updated") << true << false << "Calibration values have been updated." << "1.000";
    QTest::newRow("failed") << false << false
                            << "There was an error while updating calibration values. Please try again."
                            << "2.000";
}

void tst_Calibration::confirmations()
{
    QFETCH(bool, ok);
    QFETCH(bool, clear);
    QFETCH(QString, message);
    QFETCH(QString, slope);
    startedFrame();
    // The slope is changed on the channel before the confirmation. The cleared and updated rows
    // show 1.000, while the failed row keeps Stem 2's original 2.000.
    m_instrument->channels.at(2)->userCalSlope = 1;
    m_frame->sl_calibrationValuesUpdated(ok, clear);
    QCOMPARE(m_prompt->messages.last().title, QString("Calibration"));
    QCOMPARE(m_prompt->lastMessageText(), message);
    QCOMPARE(text(m_frame, "lbl_CurrentSlope"), slope);
}

void tst_Calibration::reconnectDuringARunSelectsNoChannel()
{
    startedFrame();
    for (int i = 1; i <= 2; ++i) {
        child<QLineEdit>(m_frame, "txt_CalibrationMeasuredValue")->setText(QString::number(i));
        child<QLineEdit>(m_frame, "txt_CalibrationCalValue")->setText(QString::number(i * 2));
        click(m_frame, "btn_AddToCalibration");
    }
    // Re-initialising mid-run keeps the run going but clears the selected channel.
    m_frame->sl_initialise();
    QVERIFY(m_frame->isStarted());
    QCOMPARE(m_frame->selectedChannel(), -1);

    QSignalSpy requests(m_frame, SIGNAL(sig_calibrationRequest(int, bool, float, float)));
    m_prompt->dialogs.enqueue([](QDialog* shown) {
        click(shown, "btnUse");
        return shown->result();
    });
    // With no channel selected, neither Perform nor a confirmed clear sends a request, and the
    // frame stays enabled.
    click(m_frame, "btn_PerformCalibration");
    m_prompt->buttons.enqueue(QMessageBox::Yes);
    click(m_frame, "btn_CalibrationClear");
    QCOMPARE(requests.count(), 0);
    QVERIFY(m_frame->isEnabled());
}

// Creates the QApplication that widget tests need and runs every private slot as a test.
QTEST_MAIN(tst_Calibration)
#include "tst_calibration.moc"
