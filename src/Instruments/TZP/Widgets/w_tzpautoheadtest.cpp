/*
 * Runs the head test on a worker thread and shows its progress on this page. Start creates a
 * tzpAutoTest and a WorkerThread, then moves the worker onto the thread so that its run starts
 * when the thread starts. The worker reports back only through queued signals, which clear the
 * log, append timestamped lines, colour the five step results and mark the start and the end of a
 * test. The worker holds a pointer to m_wake and a copy of m_timing, and it receives request
 * completions through requestHandled. endWorker tears down the pair both when the worker signals
 * finished and when the widget is destroyed. A non-null m_worker therefore means a test is
 * running.
 */
#include "Instruments/TZP/Widgets/w_tzpautoheadtest.h"

#include "ui_w_tzpautoheadtest.h"

#include "Communications/instrument.h"
#include "Communications/instrumentchannel.h"
#include "Helper/utility.h"
#include "Helper/workerthread.h"
#include "Instruments/TZP/Comms/tzpconfiguration.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QThread>

namespace {
// Returns "--" when value() yields no channel for the index or the channel has no valid reading.
// Otherwise it returns the latest value to three places plus the unit, so 12.3456 with " uV" gives
// 12.346 uV in GetLocaleStringFromDouble's format.
QString channelText(const c_Instrument* instrument, int index, const QString& unit)
{
    const InstrumentChannel* channel = instrument->channels.value(index);
    if (!channel || !channel->latestValueValid)
        return QStringLiteral("--");
    return GetLocaleStringFromDouble(double(channel->latestValue), 3) + unit;
}
} // namespace

w_TZPAutoHeadTest::w_TZPAutoHeadTest(QWidget* parent, c_Instrument* instrument)
    : QFrame(parent), ui(new Ui::w_TZPAutoHeadTest), m_instrument(instrument)
{
    ui->setupUi(this);
}

w_TZPAutoHeadTest::~w_TZPAutoHeadTest()
{
    // The worker is stopped and joined before the members go, because it holds a pointer to
    // m_wake, which is destroyed after this body.
    endWorker();
    delete ui;
}

// Stops a running test and waits for its thread, which ends at the test's
// next wait.
void w_TZPAutoHeadTest::endWorker()
{
    // A call with no test running does nothing, so both the destructor and the completion slot can
    // call it.
    if (!m_worker)
        return;
    m_worker->stop();
    m_thread->quit();
    // The objects are deleted only after wait returns, so the worker is never freed while its run
    // is still executing on the other thread.
    m_thread->wait();
    delete m_worker;
    delete m_thread;
    // Clearing the pointers makes isTestRunning report false and lets Start create a new pair.
    m_worker = nullptr;
    m_thread = nullptr;
}

QLabel* w_TZPAutoHeadTest::resultLabel(int step) const
{
    // The array order is the step index the worker sends in stepUpdate. Any step outside 0 to 4
    // gets nullptr.
    QLabel* labels[] = {ui->label_resultChamberTemperature, ui->label_resultThermocoupleC,
                        ui->label_resultPeltierCooling, ui->label_resultPeltierHeating,
                        ui->label_resultChamberHeating};
    return step >= 0 && step < 5 ? labels[step] : nullptr;
}

void w_TZPAutoHeadTest::setButtonsForTest(bool running)
{
    ui->btn_StartTest->setEnabled(!running);
    // Exit stays disabled while a test runs, so the page cannot be left with the thread still
    // active.
    ui->btn_ExitTesting->setEnabled(!running);
    ui->btn_StopTest->setEnabled(running);
}

void w_TZPAutoHeadTest::on_btn_StartTest_clicked()
{
    // A second Start while a test runs is ignored, so only one worker exists at a time.
    if (m_worker)
        return;
    setButtonsForTest(true);
    m_thread = new WorkerThread();
    m_worker = new tzpAutoTest(m_instrument, &m_wake, m_thread, m_timing);
    // The signals are emitted on the worker thread while the slots touch widgets. Queued delivery
    // runs the slots on the GUI thread.
    const auto queued = Qt::QueuedConnection;
    connect(m_worker, &tzpAutoTest::clearOutput, this, &w_TZPAutoHeadTest::sl_clearOutput, queued);
    connect(m_worker, &tzpAutoTest::printLine, this, &w_TZPAutoHeadTest::sl_printLine, queued);
    connect(m_worker, &tzpAutoTest::stepUpdate, this, &w_TZPAutoHeadTest::sl_stepUpdate, queued);
    connect(m_worker, &tzpAutoTest::testStarted, this, &w_TZPAutoHeadTest::sl_testStarted, queued);
    connect(m_worker, &tzpAutoTest::finished, this, &w_TZPAutoHeadTest::sl_TestThreadComplete, queued);
    // The worker is moved before started is connected, so run executes on the new thread and not
    // on the GUI thread.
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::started, m_worker, &tzpAutoTest::run);
    m_thread->start(QThread::InheritPriority);
}

void w_TZPAutoHeadTest::on_btn_StopTest_clicked()
{
    // This only asks the worker to end. The buttons return when its finished signal reaches
    // sl_TestThreadComplete.
    if (m_worker)
        m_worker->stop();
}

void w_TZPAutoHeadTest::on_btn_ExitTesting_clicked()
{
    emit sig_Action(10, QString());
}

void w_TZPAutoHeadTest::on_btn_CopytoClipboard_clicked()
{
    QGuiApplication::clipboard()->setText(ui->plainTextEdit->toPlainText());
}

void w_TZPAutoHeadTest::requestHandled(bool OK, int Request)
{
    // Instrument request results go to the running worker, which may be waiting for them. With no
    // test running they are dropped.
    if (m_worker)
        m_worker->requestHandled(OK, Request);
}

void w_TZPAutoHeadTest::sl_InstrumentChannelDataUpdated()
{
    // The lock covers both the configuration and the channel values, which the instrument's
    // communication side updates.
    QMutexLocker locker(m_instrument->dataMutex());
    const auto* record = m_instrument->configurationAs<TZPConfiguration>();
    // The chamber temperature is shown only while statusFlags is below TZP_STATUS_PELTIER_COOLING,
    // and "--" is shown otherwise.
    const bool chamberReadable = record && record->statusFlags < TZP_STATUS_PELTIER_COOLING;
    ui->label_dT->setText(channelText(m_instrument, TZP_CHANNEL_DT, " uV"));
    ui->label_chTemp->setText(chamberReadable ? channelText(m_instrument, TZP_CHANNEL_CHAMBER_TEMPERATURE, " deg.C")
                                              : QStringLiteral("--"));
    ui->label_thcplC->setText(channelText(m_instrument, TZP_CHANNEL_THERMOCOUPLE, " uV"));
}

void w_TZPAutoHeadTest::sl_InstrumentGeneralDataUpdated()
{
}

void w_TZPAutoHeadTest::sl_clearOutput()
{
    ui->plainTextEdit->clear();
    // All five result labels lose both their text and their colour.
    for (int step = 0; step < 5; ++step) {
        resultLabel(step)->clear();
        resultLabel(step)->setStyleSheet(QString());
    }
}

void w_TZPAutoHeadTest::sl_printLine(QString text)
{
    ui->plainTextEdit->appendPlainText(QTime::currentTime().toString("hh:mm:ss") + " " + text);
}

void w_TZPAutoHeadTest::sl_stepUpdate(int step, int status, QString text)
{
    QLabel* label = resultLabel(step);
    if (!label)
        return;
    // Status 1 is orange, 2 green and 3 red, while 0 or any other value clears the colour. So
    // stepUpdate(2, 3, "Fail") turns the third label red.
    static const QStringList styles = {QString(), "color: orange;", "color: green", "color: red"};
    label->setText(text);
    label->setStyleSheet(status >= 1 && status <= 3 ? styles.at(status) : QString());
}

void w_TZPAutoHeadTest::sl_testStarted()
{
    ui->plainTextEdit->clear();
    ui->plainTextEdit->appendPlainText(QDateTime::currentDateTime().toString("ddd dd/MM/yyyy hh:mm:ss")
                                       + " Test started");
}

void w_TZPAutoHeadTest::sl_TestThreadComplete(tzpAutoTest* obj)
{
    // A finished signal from any object other than the current worker is ignored.
    if (obj != m_worker)
        return;
    endWorker();
    setButtonsForTest(false);
}
