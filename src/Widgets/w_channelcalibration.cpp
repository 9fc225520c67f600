/*
 * Runs a user calibration of one instrument channel. The channel list is rebuilt from the
 * instrument's channels that offer user calibration. Start opens a run that collects
 * measured/reference pairs in a table. Perform fits a line through them in a w_gphCal dialog. The
 * fitted or cleared calibration leaves only as sig_calibrationRequest, and the page stays disabled
 * until sl_requestHandled enables it again. Instrument data is read only between lockData and
 * unlockData, and live values reach the run through sl_newValue or sl_newValueReady.
 */
#include "w_channelcalibration.h"

#include "ui_w_channelcalibration.h"
#include "w_gphcal.h"

#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Helper/prompt.h"
#include "Helper/utility.h"

#include <QHeaderView>

#include <cmath>

namespace {
// Decimals shown for the current slope and intercept and for the live measured value.
constexpr int ShownDecimals = 3;
// Fewest table rows that Perform accepts before it opens the fit dialog.
constexpr int MinimumPairs = 2;
} // namespace

w_channelCalibration::w_channelCalibration(QWidget* parent, c_Instrument* instrument)
    : QFrame(parent), ui(new Ui::w_channelCalibration), m_instrument(instrument)
{
    ui->setupUi(this);
    setUpTable();
    // The pair frame stays disabled until a run is started.
    ui->frameCal->setEnabled(false);
    clearCalibrationInputs();
}

w_channelCalibration::~w_channelCalibration()
{
    delete ui;
}

void w_channelCalibration::setUpTable()
{
    QTableWidget* table = ui->table_CalibrationValues;
    table->setRowCount(0);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are never edited in place; rows change only through add, remove and clear.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setCornerButtonEnabled(false);
    // Sorting lets the user order rows by a header click; appendPair switches it off while a row
    // is filled.
    table->setSortingEnabled(true);
    table->horizontalHeader()->setStretchLastSection(true);
}

void w_channelCalibration::clearCalibrationInputs()
{
    emptyPairBoxes();
    ui->table_CalibrationValues->setRowCount(0);
}

// Emptied boxes take live values again.
void w_channelCalibration::emptyPairBoxes()
{
    ui->txt_CalibrationMeasuredValue->clear();
    // Resetting the modified flag lets showMeasuredValue write into the box again, since it skips
    // an editable box that the user has typed into.
    ui->txt_CalibrationMeasuredValue->setModified(false);
    ui->txt_CalibrationCalValue->clear();
}

// ---------------------------------------------------------------------------
// Channels

void w_channelCalibration::sl_initialise()
{
    QComboBox* combo = ui->cmb_CalibrationChannelSelect;
    // Signals are blocked so that clearing and refilling the list do not run the selection slot
    // for each intermediate index.
    combo->blockSignals(true);
    combo->clear();
    if (m_instrument) {
        m_instrument->lockData();
        for (int i = 0; i < m_instrument->channels.size(); ++i) {
            const InstrumentChannel* channel = m_instrument->channels.at(i);
            // Item data holds the channel's index in m_instrument->channels, because skipped
            // channels shift combo positions: if channel 0 lacks user calibration, combo item 0
            // carries index 1.
            if (channel && channel->userCalAvailable)
                combo->addItem(channel->name, i);
        }
        m_instrument->unlockData();
    }
    combo->blockSignals(false);
    // Outside a run the first channel is chosen, so that its calibration
    // shows at once. A run keeps its pairs, which belong to the channel it
    // was started on: after a new connection it has no channel until the
    // user chooses one again.
    combo->setCurrentIndex(-1);
    // After the blocked clear the index is already -1, so setCurrentIndex(-1) emits nothing and
    // the selection must be reset here directly.
    m_selectedChannel = -1;
    if (!m_started && combo->count() > 0)
        combo->setCurrentIndex(0);
}

void w_channelCalibration::on_cmb_CalibrationChannelSelect_currentIndexChanged(int index)
{
    // The combo position is mapped back to the channel index kept in item data; -1 means no
    // channel, and showCurrentCalibration then blanks both labels.
    m_selectedChannel = index < 0 ? -1 : ui->cmb_CalibrationChannelSelect->itemData(index).toInt();
    showCurrentCalibration();
}

void w_channelCalibration::showCurrentCalibration()
{
    QString slope;
    QString intercept;
    if (m_instrument && m_selectedChannel >= 0) {
        m_instrument->lockData();
        // For an index out of range, value() returns a null pointer, so a channel list that shrank
        // since the selection leaves both labels empty.
        if (const InstrumentChannel* channel = m_instrument->channels.value(m_selectedChannel)) {
            slope = GetStringFromFloat(channel->userCalSlope, ShownDecimals);
            intercept = GetStringFromFloat(channel->userCalIntercept, ShownDecimals);
        }
        m_instrument->unlockData();
    }
    ui->lbl_CurrentSlope->setText(slope);
    ui->lbl_CurrentIntercept->setText(intercept);
}

// ---------------------------------------------------------------------------
// Calibration run

void w_channelCalibration::on_btn_CalibrationStart_clicked()
{
    // One button both starts and stops a run. Stopping empties the pairs and disables the frame.
    // Starting needs a selected channel; without one the state stays as it is.
    if (m_started) {
        m_started = false;
        clearCalibrationInputs();
        ui->btn_CalibrationStart->setText(tr("start"));
        ui->frameCal->setEnabled(false);
    } else if (m_selectedChannel >= 0) {
        m_started = true;
        ui->btn_CalibrationStart->setText(tr("stop"));
        // Each run begins with the measured box read-only, so the box follows live values until
        // the user makes it editable.
        ui->txt_CalibrationMeasuredValue->setReadOnly(true);
        clearCalibrationInputs();
        ui->frameCal->setEnabled(true);
        // Shows the channel's latest value at once instead of waiting for the next update.
        sl_newValueReady();
    }
    // Emitted in every case, including a refused start, which reports started false and channel
    // -1.
    emit sig_calibrationStarted(m_started, m_selectedChannel);
}

void w_channelCalibration::on_btn_CalibrationEditable_clicked()
{
    ui->txt_CalibrationMeasuredValue->setReadOnly(false);
    prompt::information(this, tr("Calibration"), tr("Measured value box is now editable"));
}

// Live values are written in the user's locale, as typed values are read.
// A value the user has typed into the editable box is kept until it is
// added to the table.
void w_channelCalibration::showMeasuredValue(float value)
{
    QLineEdit* box = ui->txt_CalibrationMeasuredValue;
    // A read-only box always takes the live value; only an editable box with typed text is kept.
    if (!box->isReadOnly() && box->isModified())
        return;
    box->setText(GetLocaleStringFromDouble(double(value), ShownDecimals));
}

void w_channelCalibration::sl_newValue(float newValue)
{
    if (m_started)
        showMeasuredValue(newValue);
}

void w_channelCalibration::sl_newValueReady()
{
    // Ignored outside a run, without a channel or without an instrument.
    if (!m_started || m_selectedChannel < 0 || !m_instrument)
        return;
    m_instrument->lockData();
    const InstrumentChannel* channel = m_instrument->channels.value(m_selectedChannel);
    // The value is copied while the lock is held; after unlocking, the pointer is only tested for
    // null and never dereferenced.
    const float value = channel ? channel->latestValue : GetNaN();
    m_instrument->unlockData();
    if (channel)
        showMeasuredValue(value);
}

// ---------------------------------------------------------------------------
// Pairs

void w_channelCalibration::on_btn_AddToCalibration_clicked()
{
    const QString measured = ui->txt_CalibrationMeasuredValue->text();
    const QString reference = ui->txt_CalibrationCalValue->text();
    bool measuredOk = false;
    bool referenceOk = false;
    // Both texts are parsed in the user's locale only to check them. The table keeps the texts as
    // typed, and readPairs parses them again.
    QLocale().toFloat(measured, &measuredOk);
    QLocale().toFloat(reference, &referenceOk);
    if (!measuredOk || !referenceOk) {
        prompt::information(this, tr("Error"), tr("Please check input data"));
        return;
    }
    appendPair(measured, reference);
    emptyPairBoxes();
    // Focus moves to the box the user fills next: the reference box while the measured box follows
    // live values.
    if (ui->txt_CalibrationMeasuredValue->isReadOnly())
        ui->txt_CalibrationCalValue->setFocus();
    else
        ui->txt_CalibrationMeasuredValue->setFocus();
}

// Sorting is held off while the row is filled, so both cells land in it.
void w_channelCalibration::appendPair(const QString& measured, const QString& reference)
{
    QTableWidget* table = ui->table_CalibrationValues;
    table->setSortingEnabled(false);
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, 0, new QTableWidgetItem(measured));
    table->setItem(row, 1, new QTableWidgetItem(reference));
    table->setSortingEnabled(true);
}

void w_channelCalibration::on_btn_RemoveFromCalibrationTable_clicked()
{
    QTableWidget* table = ui->table_CalibrationValues;
    const QList<QTableWidgetItem*> selected = table->selectedItems();
    // Selection is single and by row, so the first selected item's row is the one to remove; with
    // nothing selected nothing happens.
    if (!selected.isEmpty())
        table->removeRow(selected.first()->row());
}

void w_channelCalibration::on_btn_ClearCalibrationTable_clicked()
{
    if (prompt::question(this, tr("Calibration"), tr("Do you wish to clear the calibration window?"),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes)
        ui->table_CalibrationValues->setRowCount(0);
}

void w_channelCalibration::readPairs(QVector<double>* measured, QVector<double>* reference) const
{
    const QTableWidget* table = ui->table_CalibrationValues;
    // Rows are read in their current display order, which sorting may have changed. Each pair
    // stays together because one row holds both cells.
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* x = table->item(row, 0);
        const QTableWidgetItem* y = table->item(row, 1);
        // A missing cell is passed on as an empty string, together with the default 0.
        measured->append(GetFloatFromLocaleStringOrDefault(x ? x->text() : QString(), 0));
        reference->append(GetFloatFromLocaleStringOrDefault(y ? y->text() : QString(), 0));
    }
}

// ---------------------------------------------------------------------------
// Requests

void w_channelCalibration::on_btn_PerformCalibration_clicked()
{
    if (ui->table_CalibrationValues->rowCount() < MinimumPairs) {
        prompt::information(this, tr("Calibration"),
                            tr("There aren't enough values to perform a calibration. Minimum number of values is 2."));
        return;
    }
    QVector<double> measured;
    QVector<double> reference;
    readPairs(&measured, &reference);
    float intercept = 0;
    float slope = 0;
    bool use = false;
    // On the heap: a dialog on the stack would be freed again with this page
    // if its window closed while the dialog was open.
    const int result = prompt::execAndDelete(new w_gphCal(this, &measured, &reference, &intercept, &slope, &use));
    // The request is sent only when the dialog was accepted through Use and both values are
    // finite; a cancel leaves use false.
    if (result == QDialog::Accepted && use && std::isfinite(slope) && std::isfinite(intercept))
        sendRequest(false, intercept, slope);
}

void w_channelCalibration::on_btn_CalibrationClear_clicked()
{
    // Clearing sends clear set, with intercept and slope both 0.
    if (prompt::question(this, tr("Calibration"), tr("Do you wish to clear the current calibration values?"),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes)
        sendRequest(true, 0, 0);
}

// A request needs a channel: the list is rebuilt at every connection and
// then selects none, even while a run goes on.
void w_channelCalibration::sendRequest(bool clear, float intercept, float slope)
{
    if (m_selectedChannel < 0)
        return;
    // The whole page stays disabled until sl_requestHandled enables it, so a second request cannot
    // be sent while one is pending.
    setEnabled(false);
    emit sig_calibrationRequest(m_selectedChannel, clear, intercept, slope);
}

void w_channelCalibration::sl_requestHandled(bool Ok)
{
    setEnabled(true);
    // The current labels are read again from the instrument whether or not the request succeeded.
    showCurrentCalibration();
    if (!Ok)
        prompt::information(this, tr("Calibration"), tr("An error occured. Please try again."));
}

void w_channelCalibration::sl_calibrationValuesUpdated(bool Ok, bool clear)
{
    // On failure the labels are left as they are.
    if (!Ok) {
        prompt::information(this, tr("Calibration"),
                            tr("There was an error while updating calibration values. Please try again."));
        return;
    }
    showCurrentCalibration();
    prompt::information(this, tr("Calibration"),
                        clear ? tr("Calibration values have been cleared.") : tr("Calibration values have been updated."));
}
