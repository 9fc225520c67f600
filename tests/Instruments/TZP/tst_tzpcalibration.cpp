// The calibration window through its form: rows, edit mode, results, the fit
// and its refusal, apply and its failure, stop.
#include "tzptestsupport.h"

#include "scriptedprompt.h"
#include "testsupport.h"

#include "Communications/requestobject.h"
#include "Instruments/TZP/Comms/chtzp.h"
#include "Instruments/TZP/Widgets/w_tzpcalibration.h"
#include "Widgets/plot.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QtTest>

using testsupport::child;
using testsupport::click;

namespace {
// Drains every queued request from the instrument through takeAllRequests and keeps only the codes
// of family-type requests, in queue order. Because the queue is emptied, one call also discards
// whatever was queued before it, so a later call sees only newer requests.
QList<int> queuedFamilyRequests(c_Instrument& instrument)
{
    QList<int> requests;
    for (const auto& request : instrument.takeAllRequests()) {
        if (request->requestType == REQUEST_TYPE_FAMILY)
            requests << request->request;
    }
    return requests;
}
} // namespace

// Each test gets a fresh prompt, record and window from init, and cleanup tears them down, so no
// test sees another's rows, requests or history file.
class tst_tzpcalibration : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startGivesElevenEmptyRowsAndWaits();
    void historyImportFillsTheSelectors();
    void resultLandsInTheSelectedRow();
    void editModeRules();
    void cellEditsAreCheckedAndFormatted();
    void calibrateRefusesAFitWithoutTwoSolutions();
    void calibrateAndApply();
    void applyDisabledForAHistoryCalibration();
    void failedApplyKeepsTheValuesAndRestores();
    void stopAnsweredCancelKeepsEverything();
    void liveModeToggle();
    void calibrationFileButtons();

private:
    // Looks the table up by object name on every call, so it never holds a pointer that could
    // outlive the window.
    QTableWidget* table() { return child<QTableWidget>(m_window, "tableWidget"); }
    // Assumes an item exists at that row and column; the tests only read cells in the eleven rows
    // that StartCalibration creates.
    QString cell(int row, int column) { return table()->item(row, column)->text(); }
    // Picks the row by clicking its Use button, then feeds a result whose first value is cwb -
    // 0.5, second 21.0 and third cwb; for example measureRow(6, -12.5) feeds -13.0, 21.0 and
    // -12.5.
    void measureRow(int row, double cwb);
    // Uses the same serial that init gives the record, but without the trailing space.
    QString historyPath() { return tzpHistoryFilePath("AB12"); }

    // The tests queue buttons and file names on it before an action that asks, and read back the
    // messages it was shown.
    std::unique_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<tzptest::TzpRecord> m_record;
    // Only the parent is deleted in cleanup; Qt's parent ownership takes the window with it.
    QWidget* m_parent = nullptr;
    w_TZPCalibration* m_window = nullptr;
};

// The record must exist before the window, because the window is handed a pointer to its
// instrument.
void tst_tzpcalibration::init()
{
    m_prompt = std::make_unique<ScriptedPrompt>();
    m_record = std::make_unique<tzptest::TzpRecord>();
    // Set before the window is built, so the header serial is already in place when the window
    // first reads it.
    m_record->readBack().headSerialNumber = "AB12 ";
    m_parent = new QWidget();
    m_window = new w_TZPCalibration(m_parent, &m_record->instrument);
    m_parent->resize(900, 600);
    // Starts every test without a history file; tests that need history write one after init.
    QFile::remove(historyPath());
}

// The window goes first, then the record whose instrument it points at. Reversing this would leave
// the window pointing at a freed instrument while it is being destroyed.
void tst_tzpcalibration::cleanup()
{
    delete m_parent;
    m_record.reset();
    m_prompt.reset();
}

void tst_tzpcalibration::measureRow(int row, double cwb)
{
    // The qPrintable pointer is only valid until the end of this statement, which is long enough
    // for click to find the button by name.
    click(m_window, qPrintable(QString("btn_Use%1").arg(row)));
    m_window->ResultAvailable(cwb - 0.5, 21.0, cwb);
}

void tst_tzpcalibration::startGivesElevenEmptyRowsAndWaits()
{
    // Before ImportFile the set's serial is still the placeholder "Device SN", and the stacked
    // widget shows the waiting page.
    m_window->StartCalibration();
    QCOMPARE(m_window->currentSet().rows.size(), 11);
    QCOMPARE(m_window->currentSet().serialNumber, QString("Device SN"));
    QCOMPARE(child<QStackedWidget>(m_window, "stackedWidget")->currentWidget()->objectName(),
             QString("page_PleaseWait"));
    measureRow(1, 5);
    // Starting again discards what was measured.
    m_window->StartCalibration();
    QVERIFY(!m_window->currentSet().row(1)->hasCorrectedWetBulb());
}

void tst_tzpcalibration::historyImportFillsTheSelectors()
{
    // Three calibrations, each opened by an HCDATE line. The first has a comment and one data row,
    // the second has only a comment, and the third is empty. Together with "New Calibration" they
    // give four entries in the selector.
    testsupport::writeFile(historyPath(), "HCDATE_01/02/2021_10:00\r\nCC_First\r\n01_1_2_3\r\n"
                                          "HCDATE_02/02/2021_11:00\r\nCC_Second\r\n"
                                          "HCDATE_03/02/2021_12:00\r\n");
    QSignalSpy actions(m_window, &w_TZPCalibration::sig_Action);
    m_window->StartCalibration();
    m_window->ImportFile();
    // The last sig_Action carries 3 once the import is done.
    QCOMPARE(actions.last().at(0).toInt(), 3);
    QComboBox* selection = child<QComboBox>(m_window, "cmb_CalibrationSelection");
    QCOMPARE(selection->count(), 4);
    QCOMPARE(selection->itemText(0), QString("New Calibration"));
    QCOMPARE(selection->itemText(2), QString("02/02/2021 11:00"));
    QCOMPARE(child<QComboBox>(m_window, "cmb_PlotAgainst")->itemText(0), QString("Nothing"));
    // Index 1 is the first history calibration. Its data row 01_1_2_3 lands in table row 0, so
    // column 3 shows 3 to three decimals.
    selection->setCurrentIndex(1);
    QCOMPARE(child<QLineEdit>(m_window, "txt_CalComment")->text(), QString("First"));
    QCOMPARE(cell(0, 3), QString("3.000"));
    // With the file gone, a second import leaves only the "New Calibration" entry.
    QFile::remove(historyPath());
    m_window->ImportFile();
    QCOMPARE(selection->count(), 1);
}

void tst_tzpcalibration::resultLandsInTheSelectedRow()
{
    m_window->StartCalibration();
    m_window->ImportFile();
    m_window->ResultAvailable(1, 2, 3); // no row picked: dropped
    QVERIFY(!m_window->currentSet().row(0)->hasCorrectedWetBulb());
    click(m_window, "btn_Use5");
    QCOMPARE(m_window->selectedRow(), 5);
    // The selected row is shaded pale yellow in column 1, while the other rows stay white.
    QCOMPARE(table()->item(5, 1)->background().color(), QColor(255, 255, 192));
    QCOMPARE(table()->item(4, 1)->background().color(), QColor(255, 255, 255));
    // The first value goes to column 1 and the third to column 3, each to three decimals.
    m_window->ResultAvailable(-10.5, 22.25, -9.75);
    QCOMPARE(cell(5, 1), QString("-10.500"));
    QCOMPARE(cell(5, 3), QString("-9.750"));
    // The row stays selected, so a second result overwrites the first: the corrected wet bulb
    // becomes -10.
    m_window->ResultAvailable(-11, 22, -10);
    QCOMPARE(m_window->currentSet().row(5)->correctedWetBulb, -10.0f);
}

void tst_tzpcalibration::editModeRules()
{
    testsupport::writeFile(historyPath(), "HCDATE_01/02/2021_10:00\r\n01_1_2_3\r\n");
    m_window->StartCalibration();
    m_window->ImportFile();
    measureRow(2, 4);
    QPushButton* edit = child<QPushButton>(m_window, "btn_ToggleEditEnable");
    // Turning edit mode on clears the row selection. Only column 3 becomes editable, and column 0
    // never does.
    edit->setChecked(true);
    QVERIFY(m_window->isEditMode());
    QCOMPARE(m_window->selectedRow(), -1);
    QVERIFY(table()->item(2, 3)->flags() & Qt::ItemIsEditable);
    QVERIFY(!(table()->item(2, 0)->flags() & Qt::ItemIsEditable));
    click(m_window, "btn_Use3"); // use does nothing in edit mode
    QCOMPARE(m_window->selectedRow(), -1);
    click(m_window, "btn_Clear2");
    QVERIFY(!m_window->currentSet().row(2)->hasCorrectedWetBulb());
    // A history calibration cannot be edited.
    child<QComboBox>(m_window, "cmb_CalibrationSelection")->setCurrentIndex(1);
    QVERIFY(!m_window->isEditMode());
    // Checking the edit button on a history calibration is undone, so the button reads unchecked
    // afterwards.
    edit->setChecked(true);
    QVERIFY(!edit->isChecked());
    QVERIFY(!(table()->item(0, 3)->flags() & Qt::ItemIsEditable));
    // Outside edit mode clear does nothing.
    child<QComboBox>(m_window, "cmb_CalibrationSelection")->setCurrentIndex(0);
    measureRow(4, 7);
    click(m_window, "btn_Clear4");
    QVERIFY(m_window->currentSet().row(4)->hasCorrectedWetBulb());
}

void tst_tzpcalibration::cellEditsAreCheckedAndFormatted()
{
    m_window->StartCalibration();
    m_window->ImportFile();
    measureRow(1, 4);
    child<QPushButton>(m_window, "btn_ToggleEditEnable")->setChecked(true);
    // Setting the text runs the window's cell handling. A number is stored and reformatted to
    // three decimals, and "abc" is rejected, so the previous 1.500 comes back.
    table()->item(1, 3)->setText("1.5");
    QCOMPARE(cell(1, 3), QString("1.500"));
    QCOMPARE(m_window->currentSet().row(1)->correctedWetBulb, 1.5f);
    table()->item(1, 3)->setText("abc");
    QCOMPARE(cell(1, 3), QString("1.500"));
    // Row selection is blocked, so selecting row 2 leaves no selected items.
    table()->clearSelection();
    table()->selectRow(2);
    QVERIFY(table()->selectedItems().isEmpty());
}

void tst_tzpcalibration::calibrateRefusesAFitWithoutTwoSolutions()
{
    m_window->StartCalibration();
    m_window->ImportFile();
    // A single measured row is not enough for a fit. The window warns, emits no action, stays on
    // page_Calibration, and apply then queues nothing.
    measureRow(3, 5);
    QSignalSpy actions(m_window, &w_TZPCalibration::sig_Action);
    click(m_window, "btn_Calibrate");
    QCOMPARE(m_prompt->messages.last().title, QString("Calibration not possible"));
    QVERIFY(actions.isEmpty());
    QCOMPARE(child<QStackedWidget>(m_window, "stackedWidget")->currentWidget()->objectName(),
             QString("page_Calibration"));
    click(m_window, "btn_CalibrationPlot_ApplyCalibration");
    QVERIFY(m_record->instrument.isRequestQueueEmpty());
}

void tst_tzpcalibration::calibrateAndApply()
{
    // The two history rows give cmb_PlotAgainst a calibration to compare against.
    testsupport::writeFile(historyPath(), "HCDATE_01/02/2021_10:00\r\n01_0_0_1\r\n20_0_0_3\r\n");
    m_window->StartCalibration();
    m_window->ImportFile();
    // Every row gets cwb = 2 × reference + 1, so the fit against the reference potentials is
    // exact: slope 2, intercept 1 and R² 1, each shown to five decimals.
    for (int row = 0; row < 11; ++row)
        measureRow(row, 2 * tzpReferenceWaterPotential(row) + 1);
    // The surrounding spaces are trimmed when the comment is stored, giving "Spring_2024".
    child<QLineEdit>(m_window, "txt_CalComment")->setText("  Spring_2024 ");
    // Plotting against the history calibration adds its curve, which makes four plot curves and
    // shows the "Historical Curve" heading.
    child<QComboBox>(m_window, "cmb_PlotAgainst")->setCurrentIndex(1);
    QSignalSpy actions(m_window, &w_TZPCalibration::sig_Action);
    click(m_window, "btn_Calibrate");
    QCOMPARE(actions.last().at(0).toInt(), 2);
    QCOMPARE(child<QLabel>(m_window, "lbl_CalibrationPlot_Curve1Slope")->text(), QString("2.00000"));
    QCOMPARE(child<QLabel>(m_window, "lbl_CalibrationPlot_Curve1Intercept")->text(), QString("1.00000"));
    QCOMPARE(child<QLabel>(m_window, "lbl_CalibrationPlot_Curve1R2")->text(), QString("1.00000"));
    QCOMPARE(child<QLabel>(m_window, "lbl_CalibrationPlot_Curve2Heading")->text(), QString("Historical Curve"));
    QCOMPARE(m_window->plot()->curveCount(), 4);

    // Apply disables the window and queues exactly one write-calibration request. The edited
    // configuration carries the fit, the trimmed comment, eleven history rows and writeHistory.
    click(m_window, "btn_CalibrationPlot_ApplyCalibration");
    QVERIFY(!m_window->isEnabled());
    const QList<int> queued = queuedFamilyRequests(m_record->instrument);
    QCOMPARE(queued, QList<int>{TZP_REQUEST_WRITE_CALIBRATION});
    const TZPConfiguration& e = m_record->edited();
    QVERIFY(qAbs(e.slope - 2) < 1e-4);
    QVERIFY(qAbs(e.intercept - 1) < 1e-4);
    QCOMPARE(e.calibrationComment, QString("Spring_2024"));
    QCOMPARE(e.historyRows.size(), 11);
    // Row 0's values are written to two decimals under label 01. The first field, -0.42, and the
    // last, 0.08, differ by the 0.5 that measureRow subtracts.
    QCOMPARE(e.historyRows.first(), QString("01_-0.42_21.00_0.08"));
    QVERIFY(e.writeHistory);

    // The log line is added before completion so that the success message can quote it.
    m_record->instrument.psychrometerLog()->addMessage("Calibration file written OK", 0);
    // Success re-enables the window, reports "Calibration Complete", emits action 4 and clears the
    // rows.
    m_window->CalibrationApplyComplete(true);
    QVERIFY(m_window->isEnabled());
    QCOMPARE(m_prompt->messages.last().title, QString("Calibration Complete"));
    QVERIFY(m_prompt->messages.last().text.contains("Calibration file written OK"));
    QCOMPARE(actions.last().at(0).toInt(), 4);
    QVERIFY(m_window->currentSet().rows.isEmpty());
}

void tst_tzpcalibration::applyDisabledForAHistoryCalibration()
{
    testsupport::writeFile(historyPath(), "HCDATE_01/02/2021_10:00\r\n01_0_0_1\r\n20_0_0_3\r\n");
    m_window->StartCalibration();
    m_window->ImportFile();
    // With a history calibration selected, the plot titles it "Historical Curve 1", hides the
    // second heading and leaves apply disabled.
    child<QComboBox>(m_window, "cmb_CalibrationSelection")->setCurrentIndex(1);
    click(m_window, "btn_Calibrate");
    QVERIFY(!child<QPushButton>(m_window, "btn_CalibrationPlot_ApplyCalibration")->isEnabled());
    QCOMPARE(child<QLabel>(m_window, "lbl_CalibrationPlot_Curve1Heading")->text(), QString("Historical Curve 1"));
    QVERIFY(child<QLabel>(m_window, "lbl_CalibrationPlot_Curve2Heading")->isHidden());
}

void tst_tzpcalibration::failedApplyKeepsTheValuesAndRestores()
{
    // These read-back values are what the window must restore if the write fails.
    m_record->readBack().intercept = 0.5f;
    m_record->readBack().slope = -3.5f;
    m_record->readBack().calibrationComment = "Before";
    m_window->StartCalibration();
    m_window->ImportFile();
    // Rows 0 and 10 give the two points the fit needs.
    measureRow(0, 1);
    measureRow(10, 9);
    click(m_window, "btn_Calibrate");
    click(m_window, "btn_CalibrationPlot_ApplyCalibration");
    // Drains the write queued by apply, so the next drain sees only the restore write.
    queuedFamilyRequests(m_record->instrument);
    m_window->CalibrationApplyComplete(false);
    QCOMPARE(m_prompt->messages.last().title, QString("Calibration Failure"));
    QVERIFY(m_window->isEnabled());
    QVERIFY(m_window->currentSet().row(10)->hasCorrectedWetBulb());
    // The calibration the instrument had goes back to it.
    QCOMPARE(queuedFamilyRequests(m_record->instrument), QList<int>{TZP_REQUEST_WRITE_CALIBRATION});
    QCOMPARE(m_record->edited().intercept, 0.5f);
    QCOMPARE(m_record->edited().slope, -3.5f);
    QCOMPARE(m_record->edited().calibrationComment, QString("Before"));
    QVERIFY(!m_record->edited().writeHistory);
}

void tst_tzpcalibration::stopAnsweredCancelKeepsEverything()
{
    m_window->StartCalibration();
    m_window->ImportFile();
    measureRow(2, 3);
    QSignalSpy actions(m_window, &w_TZPCalibration::sig_Action);
    // Cancel is queued as the answer to the stop question, so the rows, the selection state and
    // the action signal are all left untouched.
    m_prompt->buttons.enqueue(QMessageBox::Cancel);
    click(m_window, "btn_StopCalibration");
    QCOMPARE(m_prompt->messages.last().title, QString("Stop Calibration"));
    QVERIFY(m_window->currentSet().row(2)->hasCorrectedWetBulb());
    QVERIFY(actions.isEmpty());
    // Return keeps them too.
    const int asked = m_prompt->messages.size();
    // A second stop with no answer queued still asks, which adds one message.
    click(m_window, "btn_StopCalibration");
    QCOMPARE(m_prompt->messages.size(), asked + 1);
    QVERIFY(m_window->currentSet().row(2) && m_window->currentSet().row(2)->hasCorrectedWetBulb());
    QVERIFY(actions.isEmpty());
    // Ok ends the calibration: the rows are cleared, action 4 is emitted, and the channel dT label
    // resets to "--".
    m_prompt->buttons.enqueue(QMessageBox::Ok);
    click(m_window, "btn_StopCalibration");
    QVERIFY(m_window->currentSet().rows.isEmpty());
    QCOMPARE(actions.last().at(0).toInt(), 4);
    QCOMPARE(child<QLabel>(m_window, "lbl_chan_dT")->text(), QString("--"));
}

void tst_tzpcalibration::liveModeToggle()
{
    // Each toggle sets calibrationLiveMode on the read-back configuration and queues one request,
    // live then manual, in that order.
    child<QPushButton>(m_window, "btn_ToggleLiveMode")->setChecked(true);
    QVERIFY(m_record->readBack().calibrationLiveMode);
    child<QPushButton>(m_window, "btn_ToggleLiveMode")->setChecked(false);
    QVERIFY(!m_record->readBack().calibrationLiveMode);
    QCOMPARE(queuedFamilyRequests(m_record->instrument),
             (QList<int>{TZP_REQUEST_LIVE_MODE, TZP_REQUEST_MANUAL_MODE}));
}

void tst_tzpcalibration::calibrationFileButtons()
{
    m_window->StartCalibration();
    m_window->ImportFile();
    // The saved line for table row 6 is labelled 12 and holds -13.00, 21.00 and -12.50.
    measureRow(6, -12.5);
    child<QLineEdit>(m_window, "txt_CalComment")->setText("With_underscore");
    const QString path = QDir(testsupport::testHome()).filePath("saved.cqs");
    m_prompt->fileNames.enqueue(path);
    click(m_window, "btn_SaveCalibrationFile");
    // Unmeasured rows are still written, with blank fields. The underscore in the comment is kept
    // as typed.
    QVERIFY(testsupport::readFile(path).contains("CC_With_underscore\r\n01_ _ _ \r\n"));
    QVERIFY(testsupport::readFile(path).contains("\r\n12_-13.00_21.00_-12.50\r\n"));
    // The file name is queued before StartCalibration clears the rows, so the comment and row 6
    // can only come back from the open.
    m_prompt->fileNames.enqueue(path);
    m_window->StartCalibration();
    click(m_window, "btn_OpenCalibrationFile");
    QCOMPARE(m_window->currentSet().comment, QString("With_underscore"));
    QCOMPARE(cell(6, 3), QString("-12.500"));
}

QTEST_MAIN(tst_tzpcalibration)
#include "tst_tzpcalibration.moc"
