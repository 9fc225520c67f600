// The logger's and the gauge's data tabs through their forms: status texts
// and colours, the results latch, the action button, closing, tiles and
// their values, and the gauge's zero and calibration controls.
#include "loggertestsupport.h"

#include "scriptedprompt.h"
#include "testsupport.h"

#include "Communications/requestobject.h"
#include "Helper/globals.h"
#include "Instruments/GWN/Comms/loggerfamilyhandler.h"
#include "Instruments/GWN/Widgets/w_datatabui_gwn.h"
#include "Instruments/ZOLT/Comms/chzolt.h"
#include "Instruments/ZOLT/Widgets/w_datatabui_zolt.h"
#include "Widgets/w_channelcalibration.h"
#include "Widgets/wchannel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using loggertest::GwnRig;
using loggertest::Queued;
using loggertest::takeRequests;
using loggertest::ZoltRig;
using testsupport::child;
using testsupport::click;

namespace {

// Row and column of a tile in its grid.
QPair<int, int> gridPlace(QGridLayout* grid, QWidget* tile)
{
    // The spans are read only because getItemPosition needs somewhere to write them; just the row
    // and column go back to the caller.
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(tile), &row, &column, &rowSpan, &columnSpan);
    return qMakePair(row, column);
}
} // namespace

class tst_loggerdatatabs : public QObject
{
    Q_OBJECT

private slots:
    // The C locale fixes number formatting, so values such as "12.500" and "13.250" and the
    // countdown texts compare the same on every machine.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    // Each test runs with the scripted prompt installed, so message boxes are recorded in
    // m_prompt.messages instead of blocking.
    void init() { Prompt::install(&m_prompt); }
    // Uninstalling the prompt and resetting it to a fresh ScriptedPrompt keeps one test's recorded
    // messages from reaching the next test's checks.
    void cleanup()
    {
        Prompt::install(nullptr);
        m_prompt = ScriptedPrompt();
    }

    void statusTexts_data();
    void statusTexts();
    void tabEmitsTheStatusAndActionButton();
    void measurementEndQueuesOneResultsRequest();
    void actionButtonStartsAMeasurementOnlyWhenIdle();
    void closingAsksOnlyInManualMode();
    void loggerTilesFollowTheChannels();
    void loggerTilesShowBothValues();
    void gaugeShowsTenTiles();
    void gaugeZeroDisablesTheTabUntilAnswered();
    void gaugeZeroSaysHowItEnded_data();
    void gaugeZeroSaysHowItEnded();
    void gaugeCalibrationFollowsTheLiveValue();
    void gaugeCalibrationRequests();
    void gaugeCalibrationFrame();
    void gaugeRequestResultsReachTheFrame();

private:
    // This is shared by every slot through init and cleanup, and tests read its messages and
    // lastMessageText to see what the tab or frame told the user.
    ScriptedPrompt m_prompt;
};

// Each row gives a status word, measurement interval, seconds to the next measurement and
// suspended-until value, then the texts, colours, action-enabled flag and continuousConversion
// value the record should end with.
void tst_loggerdatatabs::statusTexts_data()
{
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("next");
    QTest::addColumn<int>("suspended");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<QString>("progressColour");
    QTest::addColumn<QString>("measurement");
    QTest::addColumn<QString>("measurementColour");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("continuous");
    const QString running = STATUS_COLOUR_RUNNING;
    const QString measuring = STATUS_COLOUR_MEASURING;
    const QString stopped = STATUS_COLOUR_STOPPED;
    const QString init = STATUS_COLOUR_INITIALISING;
    // A suspendedUntil of 99999 is the value the rows use when the logger is not suspended; only
    // the two "suspended" rows replace it.
    const int idle = 99999;
    // The countdown is spelled out from seconds: 65 becomes "1 minutes 5 seconds ", 3600 becomes
    // "1 hours 0 seconds " and 0 becomes "0 seconds ", each with a trailing space.
    QTest::newRow("countdown 65") << 0x100u << 15 << 65 << idle << "Idle" << stopped << "1 minutes 5 seconds "
                                  << measuring << false << false;
    QTest::newRow("countdown 3600") << 0x0u << 15 << 3600 << idle << "Measurement Stopped" << stopped
                                    << "1 hours 0 seconds " << measuring << false << false;
    QTest::newRow("countdown 0") << 0x0u << 15 << 0 << idle << "Measurement Stopped" << stopped << "0 seconds "
                                 << measuring << false << false;
    // A suspension is shown as a clock time: 37800 s is 10.5 h, giving "10:30", and 3660 s is 61
    // minutes, giving "01:01".
    QTest::newRow("suspended 37800") << 0x0u << 15 << 65 << 37800 << "Measurement Stopped" << stopped
                                     << "Suspended until: 10:30" << QString(STATUS_COLOUR_SUSPENDED) << false << false;
    QTest::newRow("suspended 3660") << 0x0u << 15 << 65 << 3660 << "Measurement Stopped" << stopped
                                    << "Suspended until: 01:01" << QString(STATUS_COLOUR_SUSPENDED) << false << false;
    // An interval of 0 is manual mode, and manual mode is the only row whose action button is
    // enabled.
    QTest::newRow("manual") << 0x0u << 0 << 65 << idle << "Measurement Stopped" << stopped << "Manual Mode"
                            << QString(STATUS_COLOUR_MANUAL_MODE) << true << false;
    QTest::newRow("low power") << 0x100000u << 0 << 65 << idle << "Measurement Stopped" << stopped << "Low Power Mode"
                               << QString(STATUS_COLOUR_LOW_POWER) << false << false;
    QTest::newRow("continuous") << 0x4000100u << 15 << 65 << idle << "Continuous Conversion" << running
                                << "1 minutes 5 seconds " << measuring << false << true;
    QTest::newRow("continuous without converting") << 0x4000000u << 15 << 65 << idle << "Measurement Stopped"
                                                   << stopped << "1 minutes 5 seconds " << measuring << false << false;
    QTest::newRow("initialising idle") << 0x4000108u << 15 << 65 << idle << "Initialising ADC" << init
                                       << "1 minutes 5 seconds " << measuring << false << false;
    QTest::newRow("in progress, low power") << 0x100004u << 0 << 65 << idle << "" << running
                                            << "Measurement In Progress" << measuring << false << false;
    QTest::newRow("initialising") << 0x40001Cu << 0 << 65 << idle << "Initialising ADC" << init
                                  << "Measurement In Progress" << measuring << false << false;
    QTest::newRow("waiting for card") << 0x1400094u << 0 << 65 << idle << "Waiting to write to SD card" << running
                                      << "Measurement In Progress" << measuring << false << false;
    QTest::newRow("saving") << 0x400194u << 0 << 65 << idle << "Saving Data File" << running
                            << "Measurement In Progress" << measuring << false << false;
    QTest::newRow("converting") << 0x194u << 0 << 65 << idle << "Continuous Conversion" << running
                                << "Measurement In Progress" << measuring << false << false;
    QTest::newRow("settling") << 0x94u << 0 << 65 << idle << "Settling Period" << running
                              << "Measurement In Progress" << measuring << false << false;
    QTest::newRow("taking") << 0x14u << 0 << 65 << idle << "Taking Measurement" << running
                            << "Measurement In Progress" << measuring << false << false;
}

void tst_loggerdatatabs::statusTexts()
{
    QFETCH(quint32, flags);
    QFETCH(int, interval);
    QFETCH(int, next);
    QFETCH(int, suspended);
    // The record is built with no instrument, so statusOf is tested as a pure function of the
    // record's fields.
    GWNConfiguration record(nullptr);
    record.statusFlags = flags;
    record.measurementInterval = interval;
    record.nextMeasurementIn = next;
    record.suspendedUntil = suspended;
    // continuousConversion starts true so the rows show when statusOf clears it and when it leaves
    // it alone.
    record.continuousConversion = true;
    // statusOf also writes back into the record: manualMode, measurementInProgress and
    // continuousConversion are checked after the call.
    const LoggerMeasurementStatus status = LoggerDataTabState::statusOf(record);
    QTEST(status.progress, "progress");
    QTEST(status.progressColour, "progressColour");
    QTEST(status.measurement, "measurement");
    QTEST(status.measurementColour, "measurementColour");
    QTEST(status.actionEnabled, "enabled");
    QCOMPARE(record.manualMode, interval == 0);
    // Bit 0x4 of the status word is what sets measurementInProgress. For example, 0x14 sets it and
    // 0x100 does not.
    QCOMPARE(record.measurementInProgress, bool(flags & 0x4));
    // While a measurement runs the flag keeps its last value.
    if (!(flags & 0x4))
        QTEST(record.continuousConversion, "continuous");
    else
        QVERIFY(record.continuousConversion);
}

// Building the tab clears the status word, and a general-data refresh with interval 0 emits the
// manual-mode button and status texts.
void tst_loggerdatatabs::tabEmitsTheStatusAndActionButton()
{
    GwnRig r;
    // A non-zero word is planted before construction so the next check can show that the
    // constructor clears it.
    r.readBack().statusFlags = 7;
    w_dataTabUI_GWN tab(nullptr, &r.instrument, nullptr);
    QCOMPARE(r.readBack().statusFlags, 0u); // the tab starts from a clear word
    r.readBack().measurementInterval = 0;
    QSignalSpy status(&tab, &w_dataTabUI_GWN::sig_updateMeasurementStatus);
    QSignalSpy button(&tab, &w_dataTabUI_GWN::sig_UpdateInstrumentActionButton);
    tab.sl_InstrumentGeneralDataUpdated();
    // The button signal carries the label and the enabled flag. It is enabled here because
    // interval 0 is manual mode.
    QCOMPARE(button.takeFirst(), (QList<QVariant>{"Start Measurement", true}));
    QCOMPARE(status.takeFirst(), (QList<QVariant>{"Measurement Stopped", QString(STATUS_COLOUR_STOPPED),
                                                  "Manual Mode", QString(STATUS_COLOUR_MANUAL_MODE)}));
}

// The results latch: a read of results is queued only once, when the status word changes from a
// running measurement to one where bit 0x4 is clear.
void tst_loggerdatatabs::measurementEndQueuesOneResultsRequest()
{
    ZoltRig r;
    w_dataTabUI_ZOLT tab(nullptr, &r.instrument, nullptr);
    // Each call sets the status word, lets the tab react and drains whatever the tab queued, so
    // every step is checked on its own.
    auto refresh = [&](quint32 flags) {
        r.readBack().statusFlags = flags;
        tab.sl_InstrumentGeneralDataUpdated();
        return takeRequests(r.instrument);
    };
    QVERIFY(refresh(0).isEmpty());
    // 0x4 and 0x14 both have the in-progress bit set, so they arm the latch without queuing
    // anything.
    QVERIFY(refresh(0x4).isEmpty());
    QVERIFY(refresh(0x14).isEmpty());
    const QList<Queued> ended = refresh(0x100);
    QCOMPARE(ended.size(), 1);
    QCOMPARE(ended.first().type, int(REQUEST_TYPE_FAMILY));
    QCOMPARE(ended.first().request, int(LOGGER_REQUEST_READ_RESULTS));
    QCOMPARE(ended.first().signal, int(REQUEST_SIGNAL_DATA_TAB));
    // A second 0x100 in a row, and a later 0, queue nothing more: the latch fires once per
    // measurement end.
    QVERIFY(refresh(0x100).isEmpty());
    QVERIFY(refresh(0).isEmpty());
}

// The first press queues a start with no reply recipient. When another family request is already
// queued, a press adds nothing.
void tst_loggerdatatabs::actionButtonStartsAMeasurementOnlyWhenIdle()
{
    GwnRig r;
    w_dataTabUI_GWN tab(nullptr, &r.instrument, nullptr);
    tab.sl_InstrumentActionButtonPressed();
    const QList<Queued> started = takeRequests(r.instrument);
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.first().request, int(LOGGER_REQUEST_START_MEASUREMENT));
    QCOMPARE(started.first().signal, int(REQUEST_SIGNAL_NOBODY));
    // This request comes from outside the tab; the single request drained after the next press is
    // this one, so the press itself queued none.
    r.instrument.addRequest(REQUEST_TYPE_FAMILY, 2, 3, false);
    tab.sl_InstrumentActionButtonPressed();
    QCOMPARE(takeRequests(r.instrument).size(), 1);
}

// sig_connectionClose carries whether closing may go ahead at once and the warning to show. Only
// manual mode, with interval 0, withholds permission and gives MANUAL_MODE_WARNING.
void tst_loggerdatatabs::closingAsksOnlyInManualMode()
{
    GwnRig r;
    w_dataTabUI_GWN tab(nullptr, &r.instrument, nullptr);
    QSignalSpy close(&tab, &w_dataTabUI_GWN::sig_connectionClose);
    r.readBack().measurementInterval = 15;
    // The refresh comes before closing because the tab judges manual mode from the state this
    // refresh leaves, not from the record at the moment of closing.
    tab.sl_InstrumentGeneralDataUpdated();
    tab.sl_connectionClosing();
    QCOMPARE(close.takeFirst(), (QList<QVariant>{true, QString()}));
    r.readBack().measurementInterval = 0;
    tab.sl_InstrumentGeneralDataUpdated();
    tab.sl_connectionClosing();
    QCOMPARE(close.takeFirst(), (QList<QVariant>{false, MANUAL_MODE_WARNING}));
}

// Seven channels, the last disabled. Tiles appear only after a connection, fill the grid column by
// column, five rows to a column, and are rebuilt by a configuration write.
void tst_loggerdatatabs::loggerTilesFollowTheChannels()
{
    GwnRig r;
    for (int i = 0; i < 7; ++i) {
        r.channel(i).type = i == 6 ? CHANNEL_TYPE_DISABLED : CHANNEL_TYPE_ANALOG;
        r.channel(i).name = QString("Channel %1").arg(i + 1);
    }
    w_dataTabUI_GWN tab(nullptr, &r.instrument, nullptr);
    QVERIFY(tab.state().tiles().isEmpty());
    // A disconnect leaves the tile list empty; only the connected state builds tiles.
    tab.sl_InstrumentConnectionStatusChanged(false);
    QVERIFY(tab.state().tiles().isEmpty());
    tab.sl_InstrumentConnectionStatusChanged(true);
    const auto& tiles = tab.state().tiles();
    QCOMPARE(tiles.size(), 7);
    auto* grid = child<QGridLayout>(&tab, "gridLayout");
    // Tile i sits at row i % 5 and column i / 5, so the sixth and seventh tiles start the second
    // column.
    const QList<QPair<int, int>> places = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 7; ++i) {
        QCOMPARE(tiles.at(i).first, i);
        QCOMPARE(tiles.at(i).second->channelName, QString("Channel %1").arg(i + 1));
        QCOMPARE(gridPlace(grid, tiles.at(i).second), places.at(i));
        // Every logger tile is dual, showing the converted value and the raw value side by side.
        QVERIFY(tiles.at(i).second->isDual);
    }
    // Light grey (211, 211, 211) for the disabled channel, the running colour for the others.
    QVERIFY(tiles.at(6).second->styleSheet().contains("rgba(211,211,211,255)"));
    const QColor running(STATUS_COLOUR_RUNNING);
    QVERIFY(tiles.at(0).second->styleSheet().contains(
        QString("rgba(%1,%2,%3,255)").arg(running.red()).arg(running.green()).arg(running.blue())));
    // A configuration write rebuilds them.
    r.channel(6).type = CHANNEL_TYPE_NONE;
    // With channel 6 now of type NONE the rebuild gives six tiles, while a DISABLED channel still
    // got a grey tile: NONE channels get no tile.
    tab.configurationUpdated(false, 3);
    QCOMPARE(tab.state().tiles().size(), 6);
}

// A channel update copies latestValue and its unit into the first value, and rawValue and rawunit
// into the second value of the dual tile.
void tst_loggerdatatabs::loggerTilesShowBothValues()
{
    GwnRig r;
    r.channel(0).type = CHANNEL_TYPE_ANALOG;
    r.channel(0).unit = "l/h";
    r.channel(0).rawunit = "mV";
    w_dataTabUI_GWN tab(nullptr, &r.instrument, nullptr);
    tab.sl_InstrumentConnectionStatusChanged(true);
    r.channel(0).latestValue = 12.5f;
    r.channel(0).rawValue = 250.25f;
    r.channel(0).latestValueValid = true;
    tab.sl_InstrumentChannelDataUpdated();
    wChannel* tile = tab.state().tiles().first().second;
    QCOMPARE(tile->value, 12.5);
    QCOMPARE(tile->secondValue, 250.25);
    QVERIFY(tile->isValid);
    QCOMPARE(tile->unit, QString("l/h"));
    QCOMPARE(tile->secondUnit, QString("mV"));
}

// The gauge always shows ten single-value tiles in mm, named by
// ZOLTConfiguration::measurementName, in a grid that leaves row 2, column 1 empty.
void tst_loggerdatatabs::gaugeShowsTenTiles()
{
    ZoltRig r;
    w_dataTabUI_ZOLT tab(nullptr, &r.instrument, nullptr);
    QCOMPARE(child<QPushButton>(&tab, "btn_ShowCalibrationWindow")->text(), QString("Calibration"));
    QSignalSpy connected(&tab, &w_dataTabUI_ZOLT::sig_instrumentConnected);
    tab.sl_InstrumentConnectionStatusChanged(true);
    QCOMPARE(connected.count(), 1);
    const auto& tiles = tab.state().tiles();
    QCOMPARE(tiles.size(), 10);
    auto* grid = child<QGridLayout>(&tab, "gridLayout");
    // The places skip (2, 1): tile 4 stands alone in row 2 and tile 9 alone in row 5.
    const QList<QPair<int, int>> places = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0},
                                           {3, 0}, {3, 1}, {4, 0}, {4, 1}, {5, 0}};
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(tiles.at(i).second->channelName, ZOLTConfiguration::measurementName(i));
        QCOMPARE(tiles.at(i).second->unit, QString("mm"));
        QVERIFY(!tiles.at(i).second->isDual);
        QCOMPARE(gridPlace(grid, tiles.at(i).second), places.at(i));
    }
    QVERIFY(!grid->itemAtPosition(2, 1));
    // The channel is marked INBUILT before the update so the tile takes its latestValue.
    r.channel(3).type = CHANNEL_TYPE_INBUILT;
    r.channel(3).latestValue = 152.25f;
    r.channel(3).latestValueValid = true;
    tab.sl_InstrumentChannelDataUpdated();
    QCOMPARE(tiles.at(3).second->value, 152.25);
    // A configuration write keeps the ten tiles and does not emit sig_instrumentConnected a second
    // time; the count stays at 1.
    tab.configurationUpdated(true, 2);
    QCOMPARE(tab.state().tiles().size(), 10);
    QCOMPARE(connected.count(), 1);
}

// Zeroing disables the whole tab until the tab hears the outcome of that zero request; the outcome
// of another request leaves it disabled and shows nothing.
void tst_loggerdatatabs::gaugeZeroDisablesTheTabUntilAnswered()
{
    ZoltRig r;
    w_dataTabUI_ZOLT tab(nullptr, &r.instrument, nullptr);
    click(&tab, "btn_ZeroMeasurements");
    QVERIFY(!tab.isEnabled());
    const QList<Queued> zero = takeRequests(r.instrument);
    QCOMPARE(zero.size(), 1);
    QCOMPARE(zero.first().request, int(ZOLT_REQUEST_ZERO));
    QCOMPARE(zero.first().signal, int(REQUEST_SIGNAL_DATA_TAB));
    // A results request ending while zeroing runs must not re-enable the tab or prompt.
    tab.requestHandled(false, LOGGER_REQUEST_READ_RESULTS);
    QVERIFY(!tab.isEnabled());
    QVERIFY(m_prompt.messages.isEmpty());
    tab.requestHandled(false, ZOLT_REQUEST_ZERO);
    QVERIFY(tab.isEnabled());
}

// The outcome decides the message: success gives an Information box and failure a Warning box
// asking to try again. Both are titled "Zero".
void tst_loggerdatatabs::gaugeZeroSaysHowItEnded_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("text");
    QTest::newRow("zeroed") << true << int(QMessageBox::Information) << "The measurements have been zeroed.";
    QTest::newRow("failed") << false << int(QMessageBox::Warning)
                            << "The measurements could not be zeroed. Please try again.";
}

void tst_loggerdatatabs::gaugeZeroSaysHowItEnded()
{
    QFETCH(bool, ok);
    ZoltRig r;
    w_dataTabUI_ZOLT tab(nullptr, &r.instrument, nullptr);
    click(&tab, "btn_ZeroMeasurements");
    tab.requestHandled(ok, ZOLT_REQUEST_ZERO);
    QVERIFY(tab.isEnabled());
    QCOMPARE(m_prompt.messages.size(), 1);
    QCOMPARE(m_prompt.messages.first().title, QString("Zero"));
    QTEST(int(m_prompt.messages.first().icon), "icon");
    QTEST(m_prompt.lastMessageText(), "text");
}

// Once connected, the frame has the first calibratable channel chosen, and
// a run shows that channel's live value at its start and at every live
// pass, as the tile does.
void tst_loggerdatatabs::gaugeCalibrationFollowsTheLiveValue()
{
    // Channels 0 and 1 can be calibrated, so channel 0 is the first calibratable channel the frame
    // should pick.
    ZoltRig r;
    for (int i = 0; i < 2; ++i)
        r.channel(i).userCalAvailable = true;
    r.channel(0).name = "D1 (DBH0B)";
    r.channel(0).latestValue = 12.5f;
    r.channel(0).latestValueValid = true;
    w_dataTabUI_ZOLT tab(nullptr, &r.instrument, nullptr);
    tab.sl_InstrumentConnectionStatusChanged(true);
    w_channelCalibration* frame = tab.calibrationFrame();
    auto* channels = child<QComboBox>(frame, "cmb_CalibrationChannelSelect");
    QCOMPARE(channels->currentText(), QString("D1 (DBH0B)"));
    QCOMPARE(frame->selectedChannel(), 0);

    click(&tab, "btn_ShowCalibrationWindow");
    // The measured value is written with three decimals at the start (12.5 becomes "12.500") and
    // again on every live update (13.25 becomes "13.250").
    click(frame, "btn_CalibrationStart");
    auto* measured = child<QLineEdit>(frame, "txt_CalibrationMeasuredValue");
    QCOMPARE(measured->text(), QString("12.500"));
    r.channel(0).latestValue = 13.25f;
    tab.sl_InstrumentChannelDataUpdated();
    QCOMPARE(measured->text(), QString("13.250"));
}

// sl_calibrationRequest stores its arguments in the read-back record before queuing. The handler
// builds its command from that record, so the order matters.
void tst_loggerdatatabs::gaugeCalibrationRequests()
{
    ZoltRig r;
    w_dataTabUI_ZOLT tab(nullptr, &r.instrument, nullptr);
    // A clear request keeps only the channel: the slope stays 0 even though 5 and 6 were passed,
    // and a clear is queued.
    tab.sl_calibrationRequest(1, true, 5.0f, 6.0f);
    QCOMPARE(int(r.readBack().calibrationChannel), 1);
    QCOMPARE(r.readBack().calibrationSlope, 0.0f);
    QCOMPARE(takeRequests(r.instrument).first().request, int(ZOLT_REQUEST_CLEAR_CALIBRATION));
    // A write stores the intercept and slope and queues the calibration write, with its result
    // going to the data tab.
    tab.sl_calibrationRequest(0, false, -1.5f, 1.02f);
    QCOMPARE(int(r.readBack().calibrationChannel), 0);
    QCOMPARE(r.readBack().calibrationIntercept, -1.5f);
    QCOMPARE(r.readBack().calibrationSlope, 1.02f);
    const QList<Queued> write = takeRequests(r.instrument);
    QCOMPARE(write.first().request, int(ZOLT_REQUEST_WRITE_CALIBRATION));
    QCOMPARE(write.first().signal, int(REQUEST_SIGNAL_DATA_TAB));
}

// The show button toggles the frame and its label, but refuses to close while a calibration
// started by the frame is running, and says why.
void tst_loggerdatatabs::gaugeCalibrationFrame()
{
    ZoltRig r;
    w_dataTabUI_ZOLT tab(nullptr, &r.instrument, nullptr);
    // The tab is shown so isHidden reflects the frame's own visibility.
    tab.show();
    auto* button = child<QPushButton>(&tab, "btn_ShowCalibrationWindow");
    QVERIFY(tab.calibrationFrame()->isHidden());
    click(&tab, "btn_ShowCalibrationWindow");
    QVERIFY(!tab.calibrationFrame()->isHidden());
    QCOMPARE(button->text(), QString("Close Calibration"));
    // The frame's started signal with true marks a running calibration; the next close attempt is
    // refused with a "Calibration" message.
    emit tab.calibrationFrame()->sig_calibrationStarted(true, 0);
    click(&tab, "btn_ShowCalibrationWindow");
    QVERIFY(!tab.calibrationFrame()->isHidden());
    QCOMPARE(m_prompt.messages.size(), 1);
    QCOMPARE(m_prompt.messages.first().title, QString("Calibration"));
    QCOMPARE(m_prompt.lastMessageText(), QString("Calibration window cannot be closed while calibration is running"));
    // Once the frame reports it has stopped, the same click hides the frame and puts the label
    // back.
    emit tab.calibrationFrame()->sig_calibrationStarted(false, 0);
    click(&tab, "btn_ShowCalibrationWindow");
    QVERIFY(tab.calibrationFrame()->isHidden());
    QCOMPARE(button->text(), QString("Calibration"));
    // The frame's own request reaches the record and the queue.
    emit tab.calibrationFrame()->sig_calibrationRequest(1, false, 0.25f, 1.5f);
    QCOMPARE(r.readBack().calibrationSlope, 1.5f);
    QCOMPARE(takeRequests(r.instrument).size(), 1);
}

// Request outcomes are routed by kind. A results read gives one sig_resultDataAvailable; clear and
// write calibration each give sig_calibrationRequestComplete with their ok flag; other kinds give
// neither.
void tst_loggerdatatabs::gaugeRequestResultsReachTheFrame()
{
    ZoltRig r;
    w_dataTabUI_ZOLT tab(nullptr, &r.instrument, nullptr);
    QSignalSpy results(&tab, &w_dataTabUI_ZOLT::sig_resultDataAvailable);
    QSignalSpy calibration(&tab, &w_dataTabUI_ZOLT::sig_calibrationRequestComplete);
    tab.requestHandled(true, LOGGER_REQUEST_READ_RESULTS);
    tab.requestHandled(false, ZOLT_REQUEST_CLEAR_CALIBRATION);
    tab.requestHandled(true, ZOLT_REQUEST_WRITE_CALIBRATION);
    // A measurement-settings write reaches neither spy, so the counts below stay 1 and 2.
    tab.requestHandled(true, LOGGER_REQUEST_WRITE_MEASUREMENT);
    QCOMPARE(results.count(), 1);
    QCOMPARE(calibration.count(), 2);
    // The failed clear comes first, so the first completion carries false and the second, from the
    // write, carries true.
    QCOMPARE(calibration.at(0).at(0).toBool(), false);
    QCOMPARE(calibration.at(1).at(0).toBool(), true);
    // A failed calibration is told by the frame.
    QCOMPARE(m_prompt.lastMessageText(), QString("An error occured. Please try again."));
}

QTEST_MAIN(tst_loggerdatatabs)
#include "tst_loggerdatatabs.moc"
