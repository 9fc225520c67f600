#ifndef TEV_WIDGETS_W_INSTRUMENTTIMEDELAYANDSUSPENDDIALOG_H
#define TEV_WIDGETS_W_INSTRUMENTTIMEDELAYANDSUSPENDDIALOG_H

#include <QDialog>
#include <QTime>

class c_Instrument;

namespace Ui {
class w_InstrumentTimeDelayAndSuspendDialog;
}

// Edits the instrument's delayed start and daily measurement suspend, in
// seconds after midnight. The values are written into the instrument record
// only on OK; the family pages send them with their next update.
class w_InstrumentTimeDelayAndSuspendDialog : public QDialog
{
    Q_OBJECT

public:
    enum Sections_t { DelayedStartOnly = 0, SuspendOnly = 1, BothSections = 2 };

    // sections: 0 the delayed start, 1 the suspend, any other value both.
    w_InstrumentTimeDelayAndSuspendDialog(QWidget* parent, c_Instrument* instrument, int sections);
    ~w_InstrumentTimeDelayAndSuspendDialog() override;

    static QTime timeOfDay(qint32 seconds);
    static qint32 secondsOf(QTime time);

private slots:
    void on_chk_DisableDelayedStart_toggled(bool checked);
    void on_chk_DisableSuspendMode_toggled(bool checked);
    void on_btn_OK_clicked();
    void on_btn_Cancel_clicked();

private:
    void loadDelayedStart(qint32 delayedStart);
    void loadSuspend(qint32 start, qint32 stop);

    Ui::w_InstrumentTimeDelayAndSuspendDialog* ui;
    c_Instrument* m_instrument;
    bool m_delayedStartShown;
    bool m_suspendShown;
};

#endif
