#ifndef TEV_INSTRUMENTS_TZP_WIDGETS_W_TZPAUTOHEADTEST_H
#define TEV_INSTRUMENTS_TZP_WIDGETS_W_TZPAUTOHEADTEST_H

#include "Helper/wakeevent.h"
#include "Instruments/TZP/Widgets/tzpautotest.h"

#include <QFrame>

class QLabel;
class QThread;
class c_Instrument;

namespace Ui {
class w_TZPAutoHeadTest;
}

// The head-test page of the psychrometer data tab: the five steps with their
// results, the live values and the test's log, with start, stop, copy and
// exit. The test itself runs in a tzpAutoTest on a thread of its own.
// sig_Action(10) asks the data tab to leave the page.
class w_TZPAutoHeadTest : public QFrame
{
    Q_OBJECT
public:
    w_TZPAutoHeadTest(QWidget* parent, c_Instrument* instrument);
    ~w_TZPAutoHeadTest() override;

    void setTiming(const TzpHeadTestTiming& timing) { m_timing = timing; }
    bool isTestRunning() const { return m_worker != nullptr; }

signals:
    void sig_Action(int Action, QString Message);

public slots:
    void on_btn_StartTest_clicked();
    void on_btn_StopTest_clicked();
    void on_btn_ExitTesting_clicked();
    void on_btn_CopytoClipboard_clicked();
    void requestHandled(bool OK, int Request);
    void sl_InstrumentChannelDataUpdated();
    void sl_InstrumentGeneralDataUpdated();
    void sl_clearOutput();
    void sl_printLine(QString text);
    void sl_stepUpdate(int step, int status, QString text);
    void sl_testStarted();
    void sl_TestThreadComplete(tzpAutoTest* obj);

private:
    QLabel* resultLabel(int step) const;
    void setButtonsForTest(bool running);
    void endWorker();

    Ui::w_TZPAutoHeadTest* ui;
    c_Instrument* m_instrument;
    WakeEvent m_wake;
    TzpHeadTestTiming m_timing;
    tzpAutoTest* m_worker = nullptr;
    QThread* m_thread = nullptr;
};

#endif
