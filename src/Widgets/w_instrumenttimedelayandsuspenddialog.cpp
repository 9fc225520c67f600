/*
 * Dialog that edits the delayed start and the daily suspend window as seconds after midnight. The
 * constructor hides the group not asked for and copies the three values out under the data lock.
 * It then loads each shown group, ticking that group's disable box for a delayed start of a day or
 * more, or for equal suspend start and stop. OK turns the edits back into seconds, with
 * NO_DELAYED_START or 0 and 0 for a ticked box. It writes only the shown groups, under the lock.
 */
#include "w_instrumenttimedelayandsuspenddialog.h"

#include "ui_w_instrumenttimedelayandsuspenddialog.h"

#include "Communications/instrument.h"
#include "Helper/utility.h"

namespace {
constexpr quint32 SecondsPerDay = 86400;
} // namespace

w_InstrumentTimeDelayAndSuspendDialog::w_InstrumentTimeDelayAndSuspendDialog(QWidget* parent,
                                                                             c_Instrument* instrument,
                                                                             int sections)
    : QDialog(parent)
    , ui(new Ui::w_InstrumentTimeDelayAndSuspendDialog)
    , m_instrument(instrument)
    , m_delayedStartShown(sections != SuspendOnly)
    , m_suspendShown(sections != DelayedStartOnly)
{
    ui->setupUi(this);
    ui->grp_DelayedStart->setVisible(m_delayedStartShown);
    ui->grp_MeasurementSuspend->setVisible(m_suspendShown);

    // Values used when there is no instrument; a suspend start and stop that are both 0 load as
    // suspend disabled.
    qint32 delayedStart = NO_DELAYED_START;
    qint32 suspendStart = 0;
    qint32 suspendStop = 0;
    if (m_instrument) {
        m_instrument->lockData();
        delayedStart = m_instrument->delayedStartTime;
        suspendStart = m_instrument->suspendStartTime;
        suspendStop = m_instrument->suspendStopTime;
        m_instrument->unlockData();
    }
    if (m_delayedStartShown)
        loadDelayedStart(delayedStart);
    if (m_suspendShown)
        loadSuspend(suspendStart, suspendStop);
}

w_InstrumentTimeDelayAndSuspendDialog::~w_InstrumentTimeDelayAndSuspendDialog()
{
    delete ui;
}

QTime w_InstrumentTimeDelayAndSuspendDialog::timeOfDay(qint32 seconds)
{
    // Casting to unsigned sends negative values, as well as a day or more, to midnight; for
    // example -1 becomes 4294967295, which is not below 86400.
    if (quint32(seconds) >= SecondsPerDay)
        return QTime(0, 0);
    int hours = 0;
    int minutes = 0;
    // Seconds are not asked for, so the QTime holds hours and minutes only.
    GetTimeFromSeconds(quint32(seconds), &hours, &minutes, nullptr);
    return QTime(hours, minutes);
}

// The edits show hours and minutes only; any seconds are dropped.
qint32 w_InstrumentTimeDelayAndSuspendDialog::secondsOf(QTime time)
{
    return GetSecondsFromTime(time.hour(), time.minute(), 0);
}

void w_InstrumentTimeDelayAndSuspendDialog::loadDelayedStart(qint32 delayedStart)
{
    // This uses the same unsigned test as timeOfDay, so negative values count as no delayed start,
    // and the edit then shows 00:00.
    const bool none = quint32(delayedStart) >= SecondsPerDay;
    ui->tEdit_DelayedStart->setTime(timeOfDay(delayedStart));
    ui->chk_DisableDelayedStart->setChecked(none);
    // Called directly because setChecked emits toggled only on a change, and the edit's enabled
    // state must match the box either way.
    on_chk_DisableDelayedStart_toggled(none);
}

void w_InstrumentTimeDelayAndSuspendDialog::loadSuspend(qint32 start, qint32 stop)
{
    // Equal start and stop mean no suspend window, which is also what OK stores, as 0 and 0, when
    // the box is ticked.
    const bool none = start == stop;
    ui->tEdit_SuspendStart->setTime(none ? QTime(0, 0) : timeOfDay(start));
    ui->tEdit_SuspendStop->setTime(none ? QTime(0, 0) : timeOfDay(stop));
    ui->chk_DisableSuspendMode->setChecked(none);
    on_chk_DisableSuspendMode_toggled(none);
}

// Only OK writes the record, so ticking the box and then cancelling leaves
// the delayed start as it was.
void w_InstrumentTimeDelayAndSuspendDialog::on_chk_DisableDelayedStart_toggled(bool checked)
{
    ui->tEdit_DelayedStart->setEnabled(!checked);
    if (checked)
        ui->tEdit_DelayedStart->setTime(QTime(0, 0));
}

void w_InstrumentTimeDelayAndSuspendDialog::on_chk_DisableSuspendMode_toggled(bool checked)
{
    ui->tEdit_SuspendStart->setEnabled(!checked);
    ui->tEdit_SuspendStop->setEnabled(!checked);
    if (checked) {
        ui->tEdit_SuspendStart->setTime(QTime(0, 0));
        ui->tEdit_SuspendStop->setTime(QTime(0, 0));
    }
}

void w_InstrumentTimeDelayAndSuspendDialog::on_btn_OK_clicked()
{
    // Values for a hidden group are computed here but not written below.
    const qint32 delayedStart = ui->chk_DisableDelayedStart->isChecked()
                                    ? NO_DELAYED_START
                                    : secondsOf(ui->tEdit_DelayedStart->time());
    const bool noSuspend = ui->chk_DisableSuspendMode->isChecked();
    const qint32 suspendStart = noSuspend ? 0 : secondsOf(ui->tEdit_SuspendStart->time());
    const qint32 suspendStop = noSuspend ? 0 : secondsOf(ui->tEdit_SuspendStop->time());
    if (m_instrument) {
        m_instrument->lockData();
        // Only shown groups are written, so a hidden group's stored values stay as they were.
        if (m_delayedStartShown)
            m_instrument->delayedStartTime = delayedStart;
        if (m_suspendShown) {
            m_instrument->suspendStartTime = suspendStart;
            m_instrument->suspendStopTime = suspendStop;
        }
        m_instrument->unlockData();
    }
    done(QDialog::Accepted);
}

void w_InstrumentTimeDelayAndSuspendDialog::on_btn_Cancel_clicked()
{
    done(QDialog::Rejected);
}
