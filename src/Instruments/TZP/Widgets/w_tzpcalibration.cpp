/*
 * Keeps the calibration being measured in m_current and the head's earlier calibrations in
 * m_history, which ImportFile reads from the history file for the head's serial number. A table
 * shows one set at a time: per-row tick buttons choose where ResultAvailable stores the next
 * measurement, and edit mode lets the user type or clear values instead. Calibrate fits the shown
 * set and plots it, optionally against a second history entry, on the plot page. Apply copies the
 * fit and the history rows into the edited configuration and queues a write.
 * CalibrationApplyComplete then reports the instrument's messages and either resets the page or
 * writes back the previous calibration. All configuration access happens under the instrument's
 * data mutex.
 */
#include "Instruments/TZP/Widgets/w_tzpcalibration.h"

#include "ui_w_tzpcalibration.h"

#include "Communications/instrument.h"
#include "Communications/requestobject.h"
#include "Helper/prompt.h"
#include "Helper/utility.h"
#include "Instruments/TZP/Comms/chtzp.h"
#include "Instruments/TZP/Comms/tzpconfiguration.h"
#include "Widgets/plot.h"
#include "Widgets/plotcurve.h"
#include "Widgets/plotdocumentwriter.h"
#include "Widgets/w_verticaltoolbar.h"

#include <QDateTime>
#include <QDir>
#include <QHeaderView>
#include <QMutexLocker>
#include <QPushButton>
#include <QSignalMapper>
#include <QStandardPaths>
#include <qwt_symbol.h>

namespace {
const QColor WHITE(255, 255, 255);
const QColor LIGHT_YELLOW(255, 255, 192);
const QString CR_LF = QStringLiteral("\r\n");
// Columns 1 to 3 hold wet bulb, chamber temperature and corrected wet bulb. Column 0 is the row
// label and columns 4 and 5 hold the buttons.
constexpr int VALUE_COLUMNS = 3;
constexpr int USE_COLUMN = 4;
constexpr int CLEAR_COLUMN = 5;
const char* const ICON_TICK = ":/new/buttonIcons/Resources/icon_Tick.png";
const char* const ICON_CROSS = ":/new/buttonIcons/Resources/icon_Cross.png";

QString valueText(float value)
{
    // A TZP_NO_VALUE entry shows as an empty cell, and any other value shows to three places, so
    // 1.23456 shows as "1.235".
    return value == TZP_NO_VALUE ? QString() : QString::number(double(value), 'f', 3);
}

QString fixed5(double value)
{
    // Fit results use five places, so a slope of -3.8 shows as "-3.80000".
    return QString::number(value, 'f', 5);
}

QString desktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}
} // namespace

w_TZPCalibration::w_TZPCalibration(QWidget* parent, c_Instrument* instrument)
    : QFrame(parent)
    , ui(new Ui::w_TZPCalibration)
    , m_instrument(instrument)
    , m_readBack(instrument->configurationAs<TZPConfiguration>())
    , m_edited(instrument->editedConfigurationAs<TZPConfiguration>())
{
    ui->setupUi(this);
    m_current.serialNumber = "DeviceSN";
    m_plot = new Plot(this, false, true, false);
    ui->verticalLayout_CalibrationPlot->addWidget(m_plot);
    m_toolbar = new w_VerticalToolbar(this, w_VerticalToolbar::SaveToFile | w_VerticalToolbar::CopyToClipboard);
    ui->verticalLayout_VerticalToolBar->addWidget(m_toolbar);
    connect(m_toolbar, &w_VerticalToolbar::ButtonPushed, this, &w_TZPCalibration::sl_ToolbarButtonPushed);
    setUpTable();
    showPage(ui->page_Calibration);
}

w_TZPCalibration::~w_TZPCalibration()
{
    delete ui;
}

void w_TZPCalibration::setUpTable()
{
    QTableWidget* table = ui->tableWidget;
    table->setColumnCount(6);
    // The last two headers are empty because those columns hold the tick and cross buttons.
    table->setHorizontalHeaderLabels({"NaCl Molality", "Wet Bulb", "Chamber Temp", "Corrected Wet Bulb", "", ""});
    table->setRowCount(TZP_REFERENCE_ROWS);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setHighlightSections(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setFocusPolicy(Qt::NoFocus);
    // Every trigger is allowed, but the items start non-editable. updateEditMode then switches
    // each value cell's ItemIsEditable flag on or off.
    table->setEditTriggers(QAbstractItemView::AllEditTriggers);
    table->verticalHeader()->setDefaultSectionSize(26);
    table->setMinimumHeight(160);
    m_clearMapper = new QSignalMapper(this);
    m_useMapper = new QSignalMapper(this);
    for (int row = 0; row < TZP_REFERENCE_ROWS; ++row) {
        auto* label = new QTableWidgetItem(tzpReferenceWindowLabel(row));
        // The reference label column never becomes editable, because updateEditMode only touches
        // columns 1 to 3.
        label->setFlags(label->flags() & ~Qt::ItemIsEditable);
        table->setItem(row, 0, label);
        for (int column = 1; column <= VALUE_COLUMNS; ++column) {
            auto* item = new QTableWidgetItem();
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            table->setItem(row, column, item);
        }
        auto* use = new QPushButton(QIcon(ICON_TICK), QString(), table);
        use->setObjectName(QString("btn_Use%1").arg(row));
        auto* clear = new QPushButton(QIcon(ICON_CROSS), QString(), table);
        clear->setObjectName(QString("btn_Clear%1").arg(row));
        table->setCellWidget(row, USE_COLUMN, use);
        table->setCellWidget(row, CLEAR_COLUMN, clear);
        // Each mapper turns a button's click into its row number, so the use and clear slots learn
        // which row was pressed.
        connect(use, SIGNAL(clicked()), m_useMapper, SLOT(map()));
        connect(clear, SIGNAL(clicked()), m_clearMapper, SLOT(map()));
        m_useMapper->setMapping(use, row);
        m_clearMapper->setMapping(clear, row);
    }
    connect(m_useMapper, SIGNAL(mapped(int)), this, SLOT(useButtonPushed(int)));
    connect(m_clearMapper, SIGNAL(mapped(int)), this, SLOT(clearButtonPushed(int)));
    connect(table, &QTableWidget::itemSelectionChanged, this, &w_TZPCalibration::tableSelectionChanged);
    connect(table, &QTableWidget::cellChanged, this, &w_TZPCalibration::tableCellChanged);
    // Rows start white with no row chosen.
    colourRows(-1, false);
    setColumnWidths();
}

void w_TZPCalibration::setColumnWidths()
{
    QTableWidget* table = ui->tableWidget;
    table->setColumnWidth(USE_COLUMN, 30);
    table->setColumnWidth(CLEAR_COLUMN, 30);
    const int header = GetTextWidth(table->font(), "NaCl Molality");
    // The first column is the header text width plus 20%, so a 100 px header gives 120 px.
    const int first = header + header * 20 / 100;
    table->setColumnWidth(0, first);
    // The value columns share what remains after the first column and 80 px, which covers the two
    // 30 px button columns, with at least 40 px each. For example, a 500 px table with a 120 px
    // first column gives (500 - 120 - 80) / 3 = 100 px each.
    const int each = qMax(40, (table->width() - first - 80) / 3);
    for (int column = 1; column <= VALUE_COLUMNS; ++column)
        table->setColumnWidth(column, each);
}

// Pages not shown take no room, so the window is as small as the page it
// shows and the data tab's plot below it keeps its share.
void w_TZPCalibration::showPage(QWidget* page)
{
    for (QWidget* other : {ui->page_Calibration, ui->page_PleaseWait, ui->page_CalibrationPlot})
        other->setSizePolicy(other == page ? QSizePolicy::Preferred : QSizePolicy::Ignored,
                             other == page ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    ui->stackedWidget->setCurrentWidget(page);
}

void w_TZPCalibration::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The value columns depend on the table's width, so they are recomputed on every resize.
    setColumnWidths();
}

// --- starting and the history ---

void w_TZPCalibration::StartCalibration()
{
    // The current set is emptied and the wait page shown. ImportFile brings back the calibration
    // page.
    newCalibration();
    showPage(ui->page_PleaseWait);
}

void w_TZPCalibration::newCalibration()
{
    m_current.serialNumber = "Device SN";
    m_current.comment.clear();
    m_current.setEmptyRows();
}

void w_TZPCalibration::ImportFile()
{
    QString serial;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // The serial number is read under the lock. With no read-back configuration it is empty.
        serial = m_readBack ? m_readBack->headSerialNumber : QString();
    }
    // The loaded history replaces any earlier list.
    m_history = readCalibrationHistory(tzpHistoryFilePath(serial));
    rebuildSelectors();
    showPage(ui->page_Calibration);
    emit sig_Action(3, QString());
    setColumnWidths();
}

void w_TZPCalibration::rebuildSelectors()
{
    QStringList entries;
    // Both combos list the history in order after one fixed first entry. Combo index i therefore
    // means m_history[i - 1], and index 0 means the current set or no comparison.
    for (const TZPCalibrationSet& set : qAsConst(m_history))
        entries << set.date.trimmed() + " " + set.time.trimmed();
    ui->cmb_CalibrationSelection->clear();
    ui->cmb_CalibrationSelection->addItem("New Calibration");
    ui->cmb_CalibrationSelection->addItems(entries);
    ui->cmb_PlotAgainst->clear();
    ui->cmb_PlotAgainst->addItem("Nothing");
    ui->cmb_PlotAgainst->addItems(entries);
}

// --- the table ---

void w_TZPCalibration::on_cmb_CalibrationSelection_currentIndexChanged(int index)
{
    // Edit mode is updated first, so choosing a history set switches editing off before its rows
    // are shown. Index -1 comes from the combo being cleared in resetCalibration.
    updateEditMode();
    if (index < 0)
        return;
    const TZPCalibrationSet& set = index == 0 ? m_current : m_history.at(index - 1);
    ui->txt_CalSN->setText(set.serialNumber);
    ui->txt_CalComment->setText(set.comment);
    showRows(set);
}

void w_TZPCalibration::showRows(const TZPCalibrationSet& set)
{
    // The flag makes tableCellChanged ignore the cellChanged signals that these setText calls
    // raise.
    m_showingRows = true;
    for (int row = 0; row < TZP_REFERENCE_ROWS; ++row) {
        // A row the set does not have shows three empty cells.
        const TZPCalibrationRow* values = set.row(row);
        ui->tableWidget->item(row, 1)->setText(values ? valueText(values->wetBulb) : QString());
        ui->tableWidget->item(row, 2)->setText(values ? valueText(values->chamberTemperature) : QString());
        ui->tableWidget->item(row, 3)->setText(values ? valueText(values->correctedWetBulb) : QString());
    }
    m_showingRows = false;
}

void w_TZPCalibration::showCurrentSet()
{
    showRows(m_current);
}

void w_TZPCalibration::RefreshLiveData(QString dT, QString CT, QString Tc, QString CJ, QString CF, QString EDBO)
{
    ui->lbl_chan_dT->setText(dT);
    ui->lbl_chan_ChamberTemperature->setText(CT);
    ui->lbl_chan_ThermocoupleC->setText(Tc);
    ui->lbl_chan_ColdJunction->setText(CJ);
    ui->lbl_chan_CorrectionFactor->setText(CF);
    ui->lbl_chan_EDBO->setText(EDBO);
}

void w_TZPCalibration::setLiveLabels(const QString& text)
{
    RefreshLiveData(text, text, text, text, text, text);
}

void w_TZPCalibration::useButtonPushed(int row)
{
    // Choosing a row is ignored in edit mode, where every row is yellow and none is chosen.
    if (m_editMode)
        return;
    colourRows(row, false);
    // Later results from ResultAvailable go into this row until the choice changes or is cleared.
    m_selectedRow = row;
}

void w_TZPCalibration::colourRows(int yellowRow, bool allYellow)
{
    m_showingRows = true;
    for (int row = 0; row < TZP_REFERENCE_ROWS; ++row) {
        // A yellowRow of -1 colours no row yellow unless allYellow is set.
        const QColor colour = (allYellow || row == yellowRow) ? LIGHT_YELLOW : WHITE;
        for (int column = 0; column <= VALUE_COLUMNS; ++column)
            ui->tableWidget->item(row, column)->setBackground(colour);
    }
    m_showingRows = false;
}

void w_TZPCalibration::ResultAvailable(double WB, double CT, double CWB)
{
    // A result that arrives with no row chosen is discarded.
    if (m_selectedRow < 0)
        return;
    if (TZPCalibrationRow* row = m_current.row(m_selectedRow)) {
        row->wetBulb = float(WB);
        row->chamberTemperature = float(CT);
        row->correctedWetBulb = float(CWB);
    }
    // The table is redrawn from m_current whichever set the combo shows.
    showCurrentSet();
}

void w_TZPCalibration::on_btn_ToggleEditEnable_toggled(bool)
{
    updateEditMode();
}

void w_TZPCalibration::updateEditMode()
{
    const bool historyShown = ui->cmb_CalibrationSelection->currentIndex() > 0;
    if (ui->btn_ToggleEditEnable->isChecked() && historyShown) {
        // The blocker stops setChecked from re-entering this method through the toggled slot.
        QSignalBlocker blocker(ui->btn_ToggleEditEnable);
        ui->btn_ToggleEditEnable->setChecked(false);
    }
    // Editing is possible only when the button is checked and the current set is shown.
    const bool wanted = ui->btn_ToggleEditEnable->isChecked() && !historyShown;
    m_showingRows = true;
    for (int row = 0; row < TZP_REFERENCE_ROWS; ++row) {
        for (int column = 1; column <= VALUE_COLUMNS; ++column) {
            QTableWidgetItem* item = ui->tableWidget->item(row, column);
            item->setFlags(wanted ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
        }
    }
    m_showingRows = false;
    // Entering edit mode colours every row yellow and drops the chosen row. Leaving it returns all
    // rows to white.
    if (wanted && !m_editMode) {
        colourRows(-1, true);
        m_selectedRow = -1;
    } else if (!wanted && m_editMode) {
        colourRows(-1, false);
    }
    m_editMode = wanted;
}

void w_TZPCalibration::clearButtonPushed(int row)
{
    // Clearing works only in edit mode. It sets all three values to TZP_NO_VALUE, which shows as
    // empty cells.
    if (!m_editMode)
        return;
    if (TZPCalibrationRow* values = m_current.row(row)) {
        values->wetBulb = TZP_NO_VALUE;
        values->chamberTemperature = TZP_NO_VALUE;
        values->correctedWetBulb = TZP_NO_VALUE;
    }
    showCurrentSet();
}

void w_TZPCalibration::tableCellChanged(int row, int column)
{
    // Cell changes are ignored while the code itself is filling cells or when edit mode is off.
    if (m_showingRows || !m_editMode)
        return;
    TZPCalibrationRow* values = m_current.row(row);
    if (values && column >= 1 && column <= VALUE_COLUMNS) {
        bool ok = false;
        // QString::toFloat uses the C locale, so "1.5" is accepted and "1,5" is not. A rejected
        // entry leaves the stored value unchanged, and the redraw below puts the old text back.
        const float value = ui->tableWidget->item(row, column)->text().trimmed().toFloat(&ok);
        if (ok) {
            // The member pointers map columns 1, 2 and 3 to the row's three fields, in that order.
            float TZPCalibrationRow::*fields[] = {&TZPCalibrationRow::wetBulb, &TZPCalibrationRow::chamberTemperature,
                                                  &TZPCalibrationRow::correctedWetBulb};
            values->*fields[column - 1] = value;
        }
    }
    showCurrentSet();
}

void w_TZPCalibration::tableSelectionChanged()
{
    // The selection is always cleared, so rows never show as selected and the yellow background
    // alone marks the chosen row. The blocker stops clearSelection from re-entering this slot.
    QSignalBlocker blocker(ui->tableWidget);
    ui->tableWidget->clearSelection();
}

void w_TZPCalibration::on_btn_ToggleLiveMode_toggled(bool checked)
{
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // The read-back flag is set under the lock before the mode request is queued.
        if (m_readBack)
            m_readBack->calibrationLiveMode = checked;
    }
    m_instrument->addRequest(REQUEST_TYPE_FAMILY, checked ? TZP_REQUEST_LIVE_MODE : TZP_REQUEST_MANUAL_MODE,
                             REQUEST_SIGNAL_NOBODY, false);
}

// --- plot and fit ---

void w_TZPCalibration::on_btn_Calibrate_clicked()
{
    const TzpCalibrationFit fit = plotCalibration();
    // Only the current set is refused without a fit. A history set goes to the plot page even when
    // it has no line.
    if (ui->cmb_CalibrationSelection->currentIndex() <= 0 && !fit.ok) {
        prompt::information(this, "Calibration not possible",
                            "A calibration line needs corrected wet bulb values from at least two different "
                            "reference solutions.");
        return;
    }
    emit sig_Action(2, QString());
    showPage(ui->page_CalibrationPlot);
}

TzpCalibrationFit w_TZPCalibration::plotCalibration()
{
    m_plot->removeAllCurves();
    const int shown = ui->cmb_CalibrationSelection->currentIndex();
    const bool current = shown <= 0;
    const TZPCalibrationSet& primary = current ? m_current : m_history.at(shown - 1);
    const QString title = current ? QStringLiteral("Current Calibration Curve") : QStringLiteral("Historical Curve 1");
    // Apply is allowed only for the current set, and below only when its fit succeeded.
    ui->btn_CalibrationPlot_ApplyCalibration->setEnabled(current);
    const TzpCalibrationFit fit = fitCalibration(primary);
    drawSet(primary, title, Qt::blue, 0);
    showFit(fit, title, false);
    if (current) {
        // Only the current set's fit is stored. applyCalibration sends these stored values.
        m_fitOk = fit.ok;
        m_slope = float(fit.slope);
        m_intercept = float(fit.intercept);
        ui->btn_CalibrationPlot_ApplyCalibration->setEnabled(fit.ok);
    }
    const int compared = ui->cmb_PlotAgainst->currentIndex();
    // The comparison index is checked against the history size, because the combo may be empty or
    // hold stale entries.
    const bool comparing = compared >= 1 && compared - 1 < m_history.size();
    for (QLabel* label : {ui->lbl_CalibrationPlot_Curve2Heading, ui->lbl_CalibrationPlot_Curve2Slope,
                          ui->lbl_CalibrationPlot_Curve2Intercept, ui->lbl_CalibrationPlot_Curve2R2})
        label->setVisible(comparing);
    if (comparing) {
        const TZPCalibrationSet& other = m_history.at(compared - 1);
        const QString otherTitle = current ? QStringLiteral("Historical Curve") : QStringLiteral("Historical Curve 2");
        drawSet(other, otherTitle, Qt::green, 2);
        showFit(fitCalibration(other), otherTitle, true);
    }
    m_plot->replot();
    return fit;
}

// The points of a set and its own fitted line over its own range.
void w_TZPCalibration::drawSet(const TZPCalibrationSet& set, const QString& title, const QColor& colour, int)
{
    QVector<double> x;
    QVector<double> y;
    // calibrationSeries fills x and y from the set. The points are drawn as squares with no
    // joining line.
    calibrationSeries(set, &x, &y);
    plotCurve* points = m_plot->addCurve(title);
    points->setStyle(QwtPlotCurve::NoCurve);
    points->setSymbol(new QwtSymbol(QwtSymbol::Rect, QBrush(colour), QPen(colour), QSize(6, 6)));
    points->setPen(QPen(colour));
    points->setSamples(x, y);
    const TzpCalibrationFit fit = fitCalibration(set);
    plotCurve* line = m_plot->addCurve(title);
    line->setPen(QPen(colour));
    // The fitted line spans only the set's own x range. For example, slope -3.8, intercept 1 and x
    // from 0 to 2 give the points (0, 1) and (2, -6.6).
    if (fit.ok) {
        line->setSamples(QVector<double>{fit.minimumX, fit.maximumX},
                         QVector<double>{fit.slope * fit.minimumX + fit.intercept,
                                         fit.slope * fit.maximumX + fit.intercept});
    }
}

void w_TZPCalibration::showFit(const TzpCalibrationFit& fit, const QString& title, bool second)
{
    QLabel* heading = second ? ui->lbl_CalibrationPlot_Curve2Heading : ui->lbl_CalibrationPlot_Curve1Heading;
    QLabel* slope = second ? ui->lbl_CalibrationPlot_Curve2Slope : ui->lbl_CalibrationPlot_Curve1Slope;
    QLabel* intercept = second ? ui->lbl_CalibrationPlot_Curve2Intercept : ui->lbl_CalibrationPlot_Curve1Intercept;
    QLabel* r2 = second ? ui->lbl_CalibrationPlot_Curve2R2 : ui->lbl_CalibrationPlot_Curve1R2;
    heading->setText(title);
    // Any fit that failed shows "--" in all three labels.
    slope->setText(fit.ok ? fixed5(fit.slope) : "--");
    intercept->setText(fit.ok ? fixed5(fit.intercept) : "--");
    r2->setText(fit.ok ? fixed5(fit.rSquared) : "--");
}

void w_TZPCalibration::on_btn_CalibrationPlot_GoBack_clicked()
{
    emit sig_Action(3, QString());
    showPage(ui->page_Calibration);
}

// --- apply ---

void w_TZPCalibration::on_btn_CalibrationPlot_ApplyCalibration_clicked()
{
    applyCalibration();
}

void w_TZPCalibration::applyCalibration()
{
    // Only a finite line of the current calibration reaches the instrument.
    const TzpCalibrationFit fit = fitCalibration(m_current);
    // Nothing is sent unless the last plot stored a good fit, a fresh fit of m_current also
    // succeeds and no history set is selected.
    if (!m_fitOk || !fit.ok || ui->cmb_CalibrationSelection->currentIndex() > 0)
        return;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        // The instrument's current values are kept so that a failed write can be undone. Without a
        // read-back configuration there is nothing to restore.
        m_havePrevious = m_readBack != nullptr;
        if (m_readBack) {
            m_previousIntercept = m_readBack->intercept;
            m_previousSlope = m_readBack->slope;
            m_previousComment = m_readBack->calibrationComment;
        }
        m_edited->intercept = m_intercept;
        m_edited->slope = m_slope;
        m_edited->calibrationComment = ui->txt_CalComment->text().trimmed();
        // The history rows are rebuilt from every reference row of m_current.
        m_edited->historyRows.clear();
        for (int row = 0; row < TZP_REFERENCE_ROWS; ++row)
            m_edited->historyRows << calibrationRowLine(m_current, row);
        // writeHistory is true only for an apply. Both the restore and the defaults on the
        // configuration page set it false.
        m_edited->writeHistory = true;
        // The box at the end shows this apply's messages only.
        m_instrument->psychrometerLog()->clearMessages();
    }
    // The data tab receives this request's end and calls CalibrationApplyComplete.
    m_instrument->addRequest(REQUEST_TYPE_FAMILY, TZP_REQUEST_WRITE_CALIBRATION, REQUEST_SIGNAL_DATA_TAB, false);
    // The whole widget stays disabled until CalibrationApplyComplete re-enables it.
    setEnabled(false);
}

QString w_TZPCalibration::takeHandlerMessages()
{
    QString messages;
    QMutexLocker locker(m_instrument->dataMutex());
    ApplicationMessageHandler* log = m_instrument->psychrometerLog();
    // The log has its own lock besides the data mutex. Each message is appended with CR LF and
    // then removed, which empties the log.
    log->lock();
    while (log->messageCount() > 0) {
        messages += log->firstMessage()->text + CR_LF;
        log->removeFirstMessage();
    }
    log->unlock();
    return messages;
}

void w_TZPCalibration::CalibrationApplyComplete(bool OK)
{
    const QString messages = takeHandlerMessages();
    setEnabled(true);
    if (OK) {
        prompt::information(this, "Calibration Complete", "Calibration messages:" + CR_LF + CR_LF + messages);
        // After a success the page is reset, which clears the measured values and the history.
        resetCalibration();
        return;
    }
    prompt::information(this, "Calibration Failure",
                        "There was an error applying calibration." + CR_LF + CR_LF + "Calibration messages:" + CR_LF
                            + CR_LF + messages);
    // The measured values stay for another try, and the instrument gets back
    // the calibration it had before the write that failed part-way.
    restorePreviousCalibration();
}

void w_TZPCalibration::restorePreviousCalibration()
{
    // A restore happens at most once per apply, because m_havePrevious is cleared below.
    if (!m_havePrevious)
        return;
    {
        QMutexLocker locker(m_instrument->dataMutex());
        m_edited->intercept = m_previousIntercept;
        m_edited->slope = m_previousSlope;
        m_edited->calibrationComment = m_previousComment;
        // writeHistory is false, so writing back the old line adds no history rows.
        m_edited->writeHistory = false;
    }
    m_havePrevious = false;
    // No one receives the end of this restore request.
    m_instrument->addRequest(REQUEST_TYPE_FAMILY, TZP_REQUEST_WRITE_CALIBRATION, REQUEST_SIGNAL_NOBODY, false);
}

// --- stop and reset ---

void w_TZPCalibration::on_btn_StopCalibration_clicked()
{
    const QMessageBox::StandardButton answer = prompt::information(
        this, "Stop Calibration", "Current calibration values will be cleared. Are you sure you wish to stop calibration?",
        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer == QMessageBox::Ok)
        resetCalibration();
}

void w_TZPCalibration::resetCalibration()
{
    {
        QSignalBlocker blocker(ui->btn_ToggleEditEnable);
        // The toggle is changed silently and updateEditMode is called directly, so edit mode
        // switches off without going through the toggled slot.
        ui->btn_ToggleEditEnable->setChecked(false);
    }
    updateEditMode();
    m_current.rows.clear();
    m_history.clear();
    setLiveLabels("--");
    // Clearing the combos leaves them empty until the next ImportFile. The resulting index -1
    // makes the selection slot return early.
    ui->cmb_CalibrationSelection->clear();
    ui->cmb_PlotAgainst->clear();
    showCurrentSet();
    m_selectedRow = -1;
    colourRows(-1, false);
    showPage(ui->page_Calibration);
    emit sig_Action(4, QString());
}

// --- files and the tool bar ---

void w_TZPCalibration::on_btn_SaveCalibrationFile_clicked()
{
    // An empty name, as from a cancelled dialog, saves nothing.
    const QString name = prompt::saveFileName(this, "Save File", desktopFolder(), "Cal Save File (*.cqs)").trimmed();
    if (!name.isEmpty())
        writeCalibrationFile(name);
}

void w_TZPCalibration::on_btn_OpenCalibrationFile_clicked()
{
    const QString name = prompt::openFileName(this, "Open File", desktopFolder(), "Cal Save File (*.cqs)").trimmed();
    // An empty name opens nothing. A file that is read replaces m_current's values and is shown at
    // once.
    if (!name.isEmpty())
        readCalibrationFile(name);
}

void w_TZPCalibration::writeCalibrationFile(const QString& path)
{
    ::writeCalibrationFile(path, m_current, ui->txt_CalComment->text());
}

void w_TZPCalibration::readCalibrationFile(const QString& path)
{
    ::readCalibrationFile(path, &m_current);
    showCurrentSet();
}

void w_TZPCalibration::sl_ToolbarButtonPushed(int Button)
{
    if (Button == w_VerticalToolbar::SaveToFile) {
        // The file name carries the current time in yyyyMMdd_hhmm form.
        const QString name = "TZP_" + QDateTime::currentDateTime().toString("yyyyMMdd_hhmm") + "_Calibration.jpg";
        // The file is saved at 800 x 600, while the clipboard copy below is 800 x 450.
        savePlotImage(this, m_plot, name, QSizeF(800, 600));
    } else if (Button == w_VerticalToolbar::CopyToClipboard) {
        copyPlotToClipboard(this, m_plot, QSize(800, 450));
    }
}
