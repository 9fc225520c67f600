// The gauge's configuration page through its form: measurement options,
// the calibration model at full precision, logging options, Update and the
// answers to it, a remote gauge, and a system locale with a decimal comma
// (in a child process, as the locale of the system cannot change in one).
#include "../GWN/loggertestsupport.h"

#include "scriptedprompt.h"
#include "testsupport.h"

#include "Communications/requestobject.h"
#include "Instruments/ZOLT/Comms/chzolt.h"
#include "Instruments/ZOLT/Widgets/w_zoltconfigurationui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolBox>
#include <QtTest>

using loggertest::ZoltRig;
using testsupport::child;
using testsupport::click;

namespace {

// The page's configuration writes.
QList<int> takeRequests(c_Instrument& instrument)
{
    // Keeps, in queue order, only the family requests on the configuration-pages signal, as their
    // request numbers.
    QList<int> list;
    for (const loggertest::Queued& queued : loggertest::takeRequests(instrument)) {
        if (queued.type == REQUEST_TYPE_FAMILY && queued.signal == REQUEST_SIGNAL_CONFIGURATION_PAGES)
            list << queued.request;
    }
    return list;
}

// Values are chosen to test four-digit display against full-precision writes: fitModel 1 selects
// the polynomial fit, and d2 coefficient 3 is -0.3333333 * 3 = -0.9999999, shown as "-1".
void fillModel(ZOLTConfiguration& c)
{
    c.fitModel = 1;
    c.d1Slope = 1.0123456f;
    c.d1Offset = 0.000012345f;
    c.d2Slope = 0.5f;
    c.d2Offset = -123456.7f;
    for (int i = 0; i < 8; ++i) {
        c.d1Coefficients[i] = 0.1f * float(i + 1);
        c.d2Coefficients[i] = -0.3333333f * float(i);
    }
    c.startingStemDiameter = 152.5f;
    c.startingBarkDepth = 3.25f;
}

// Update writes the section of the toolbox page that is current, so tests switch pages before
// clicking it.
void openPage(w_ZOLTConfigurationUI& page, const char* name)
{
    child<QToolBox>(&page, "toolBox")->setCurrentWidget(child<QWidget>(&page, name));
}

} // namespace

class tst_zoltconfigurationpage : public QObject
{
    Q_OBJECT

private slots:
    // Forces a point as the decimal separator whatever the machine's locale; only the
    // commaSystemLocale child switches back to the system locale.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    // Each test gets a fresh scripted prompt; cleanup uninstalls it and resets it so no message
    // carries into the next test.
    void init() { Prompt::install(&m_prompt); }
    void cleanup()
    {
        Prompt::install(nullptr);
        m_prompt = ScriptedPrompt();
    }

    void formAfterConstruction();
    void measurementOptions_data();
    void measurementOptions();
    void calibrationShownWithFourDigits();
    void plainUpdateWritesBackWhatWasReported();
    void typedCalibrationValues_data();
    void typedCalibrationValues();
    void fitModelReadBackOutsideTheChoices();
    void loggingOptionsKeepOnlyTheirBits();
    void updateDisablesUntilAnswered();
    void failedWritesSayWhich_data();
    void failedWritesSayWhich();
    void remoteGauge();
    void commaSystemLocale();
    void delayedStartDialogGoesWithItsWindow();

private:
    ScriptedPrompt m_prompt;
};

// Before configurationLoaded the mode combo is still empty and neither fit button is checked.
void tst_zoltconfigurationpage::formAfterConstruction()
{
    ZoltRig r;
    w_ZOLTConfigurationUI page(nullptr, &r.instrument);
    auto* toolBox = child<QToolBox>(&page, "toolBox");
    QCOMPARE(toolBox->count(), 3);
    QCOMPARE(toolBox->itemText(0), QString("Measurement Options"));
    QCOMPARE(toolBox->itemText(1), QString("Dendrometer Calibration"));
    QCOMPARE(toolBox->itemText(2), QString("SD Card Logging Options"));
    QCOMPARE(toolBox->currentIndex(), 0);
    QCOMPARE(child<QComboBox>(&page, "cmb_MeasurementMode")->count(), 0);
    QCOMPARE(child<QSpinBox>(&page, "nud_SettlingTime")->maximum(), 99);
    QVERIFY(!child<QRadioButton>(&page, "rdb_LinearFit")->isChecked());
    QVERIFY(!child<QRadioButton>(&page, "rdb_PolynomialFit")->isChecked());
    QVERIFY(familytest::showsUndoIcon(&page));
}

void tst_zoltconfigurationpage::measurementOptions_data()
{
    // A chosenIndex of -1 means the combo's text is checked for "Manual" rather than an index; a
    // liveShown of -1 means the live-interval frame must be hidden.
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("chosenIndex");
    QTest::addColumn<int>("liveShown");
    QTest::addColumn<int>("storedInterval");
    QTest::addColumn<int>("storedLive");
    // Live (index 11) with the live interval at 10 and "Disabled" ticked: 10.
    QTest::newRow("live") << 255 << 11 << 10 << 255 << 10;
    // Any other interval stores no live interval.
    QTest::newRow("15 minutes") << 15 << 7 << -1 << 15 << 0;
    // 45 has no entry: "Manual" is shown and written.
    QTest::newRow("45") << 45 << -1 << -1 << 0 << 0;
}

void tst_zoltconfigurationpage::measurementOptions()
{
    QFETCH(int, interval);
    QFETCH(int, chosenIndex);
    QFETCH(int, liveShown);
    ZoltRig r;
    r.readBack().measurementInterval = interval;
    r.readBack().liveLoggingInterval = 10;
    r.readBack().settlingTime = 5;
    r.readBack().averagePoints = 4;
    r.readBack().pointSpacing = 150;
    w_ZOLTConfigurationUI page(nullptr, &r.instrument);
    page.configurationLoaded();
    auto* mode = child<QComboBox>(&page, "cmb_MeasurementMode");
    // On a direct connection the mode combo has 12 entries; remoteGauge shows a remote gauge gets
    // 11.
    QCOMPARE(mode->count(), 12);
    if (chosenIndex >= 0)
        QCOMPARE(mode->currentIndex(), chosenIndex);
    else
        QCOMPARE(mode->currentText(), QString("Manual"));
    // The live-interval frame is hidden exactly when the row expects no live value.
    QCOMPARE(child<QWidget>(&page, "frame_LiveLoggingInterval")->isHidden(), liveShown < 0);
    if (liveShown >= 0) {
        QCOMPARE(child<QSpinBox>(&page, "nud_LiveLoggingInterval")->value(), liveShown);
        QVERIFY(!child<QCheckBox>(&page, "chk_LiveLoggingDisabled")->isChecked());
        // On the live row the stored live interval stays 10 although Disabled is ticked.
        child<QCheckBox>(&page, "chk_LiveLoggingDisabled")->setChecked(true);
    }
    // 95 can be entered although the label says 0-90.
    child<QSpinBox>(&page, "nud_SettlingTime")->setValue(95);
    click(&page, "btnUpdate");
    // The first toolbox page is current, so Update queues only the measurement write.
    QCOMPARE(takeRequests(r.instrument), QList<int>{int(LOGGER_REQUEST_WRITE_MEASUREMENT)});
    QTEST(r.edited().measurementInterval, "storedInterval");
    QTEST(r.edited().liveLoggingInterval, "storedLive");
    QCOMPARE(r.edited().settlingTime, 95);
    QCOMPARE(r.edited().averagePoints, 4);
    QCOMPARE(r.edited().pointSpacing, 150);
}

// Displays use four significant digits: 1.0123456 becomes "1.012", 0.000012345 becomes "1.234E-05"
// and -123456.7 becomes "-1.235E+05".
void tst_zoltconfigurationpage::calibrationShownWithFourDigits()
{
    ZoltRig r;
    fillModel(r.readBack());
    w_ZOLTConfigurationUI page(nullptr, &r.instrument);
    page.configurationLoaded();
    QVERIFY(child<QRadioButton>(&page, "rdb_PolynomialFit")->isChecked());
    QCOMPARE(child<QLineEdit>(&page, "txt_d1_slope")->text(), QString("1.012"));
    QCOMPARE(child<QLineEdit>(&page, "txt_d1_offset")->text(), QString("1.234E-05"));
    QCOMPARE(child<QLineEdit>(&page, "txt_d2_offset")->text(), QString("-1.235E+05"));
    QCOMPARE(child<QLineEdit>(&page, "txt_d2_a3")->text(), QString("-1"));
    QCOMPARE(child<QLineEdit>(&page, "txt_StartingStemDiameter")->text(), QString("152.5"));
    QCOMPARE(child<QLineEdit>(&page, "txt_StartingBarkDepth")->text(), QString("3.25"));
}

void tst_zoltconfigurationpage::plainUpdateWritesBackWhatWasReported()
{
    ZoltRig r;
    fillModel(r.readBack());
    w_ZOLTConfigurationUI page(nullptr, &r.instrument);
    page.configurationLoaded();
    openPage(page, "page_DendrometerCalibration");
    click(&page, "btnUpdate");
    // With the calibration page current, only the model write is queued.
    QCOMPARE(takeRequests(r.instrument), QList<int>{int(ZOLT_REQUEST_WRITE_MODEL)});
    const ZOLTConfiguration& e = r.edited();
    QCOMPARE(int(e.fitModel), 1);
    // With no edits, Update writes back the full-precision values and not the four-digit text
    // shown.
    QCOMPARE(e.d1Slope, 1.0123456f);
    QCOMPARE(e.d1Offset, 0.000012345f);
    QCOMPARE(e.d2Offset, -123456.7f);
    QCOMPARE(e.d2Coefficients[3], -0.3333333f * 3);
    QCOMPARE(e.startingBarkDepth, 3.25f);
}

// Text that cannot be read, including an empty field, is stored as 0 and raises no box.
void tst_zoltconfigurationpage::typedCalibrationValues_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<float>("stored");
    QTest::newRow("point") << "2.75" << 2.75f;
    QTest::newRow("exponent") << "1.5E-03" << 0.0015f;
    QTest::newRow("letters") << "abc" << 0.0f;
    QTest::newRow("empty") << "" << 0.0f;
}

void tst_zoltconfigurationpage::typedCalibrationValues()
{
    QFETCH(QString, typed);
    ZoltRig r;
    fillModel(r.readBack());
    w_ZOLTConfigurationUI page(nullptr, &r.instrument);
    page.configurationLoaded();
    openPage(page, "page_DendrometerCalibration");
    child<QLineEdit>(&page, "txt_d1_a5")->setText(typed);
    click(&page, "btnUpdate");
    QTEST(r.edited().d1Coefficients[5], "stored");
    // Only the edited field changes; the untouched slope keeps all its digits.
    QCOMPARE(r.edited().d1Slope, 1.0123456f);
    QVERIFY(m_prompt.messages.isEmpty());
}

void tst_zoltconfigurationpage::fitModelReadBackOutsideTheChoices()
{
    ZoltRig r;
    // A fit model of 7 matches neither radio button, so neither is checked.
    r.readBack().fitModel = 7;
    w_ZOLTConfigurationUI page(nullptr, &r.instrument);
    page.configurationLoaded();
    QVERIFY(!child<QRadioButton>(&page, "rdb_LinearFit")->isChecked());
    QVERIFY(!child<QRadioButton>(&page, "rdb_PolynomialFit")->isChecked());
    openPage(page, "page_DendrometerCalibration");
    // Setting 9 first shows that Update overwrites the edited value instead of keeping it: with no
    // button checked, 0 is written.
    r.edited().fitModel = 9;
    click(&page, "btnUpdate");
    QCOMPARE(int(r.edited().fitModel), 0);
}

void tst_zoltconfigurationpage::loggingOptionsKeepOnlyTheirBits()
{
    ZoltRig r;
    // 0xFA leaves the raw-millivolt and external-supply boxes clear and ticks internal battery.
    // Only those three bits survive: 0xFA & 0x7 = 0x2, and ticking external supply adds 0x4, so
    // 0x6 is written.
    r.readBack().sdLoggingOptions = 0xFA;
    w_ZOLTConfigurationUI page(nullptr, &r.instrument);
    page.configurationLoaded();
    QVERIFY(!child<QCheckBox>(&page, "chk_LogRawMilivoltData")->isChecked());
    QVERIFY(child<QCheckBox>(&page, "chk_LogInternalBatteryInformation")->isChecked());
    QVERIFY(!child<QCheckBox>(&page, "chk_LogExternalSupplyInformation")->isChecked());
    openPage(page, "page_SDLoggingConfiguration");
    child<QCheckBox>(&page, "chk_LogExternalSupplyInformation")->setChecked(true);
    click(&page, "btnUpdate");
    QCOMPARE(takeRequests(r.instrument), QList<int>{int(ZOLT_REQUEST_WRITE_SD_LOGGING)});
    QCOMPARE(r.edited().sdLoggingOptions, 0x6u);
}

void tst_zoltconfigurationpage::updateDisablesUntilAnswered()
{
    ZoltRig r;
    w_ZOLTConfigurationUI page(nullptr, &r.instrument);
    page.configurationLoaded();
    auto* toolBox = child<QToolBox>(&page, "toolBox");
    auto* update = child<QPushButton>(&page, "btnUpdate");
    // The first click disables both the toolbox and the button until an answer comes.
    click(&page, "btnUpdate");
    QVERIFY(!toolBox->isEnabled());
    QVERIFY(!update->isEnabled());
    // The second click meets a disabled button, so only one request is queued.
    click(&page, "btnUpdate");
    QCOMPARE(takeRequests(r.instrument).size(), 1);
    // A successful answer, even for request number 99, re-enables the form and raises no box.
    page.configurationUpdated(true, 99);
    QVERIFY(toolBox->isEnabled());
    QVERIFY(update->isEnabled());
    QCoreApplication::processEvents();
    QVERIFY(m_prompt.messages.isEmpty());
}

void tst_zoltconfigurationpage::failedWritesSayWhich_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<QString>("text");
    // Each row pairs a failed request number with the error text that names its section.
    QTest::newRow("2") << 2 << "Measurement options have not been updated OK. Please check settings and try again.";
    QTest::newRow("6") << 6 << "Dendrometer calibration values not been updated OK. Please check settings and try again.";
    QTest::newRow("7") << 7 << "Logging options not been updated OK. Please check settings and try again.";
}

void tst_zoltconfigurationpage::failedWritesSayWhich()
{
    QFETCH(int, request);
    ZoltRig r;
    fillModel(r.readBack());
    w_ZOLTConfigurationUI page(nullptr, &r.instrument);
    page.configurationLoaded();
    child<QLineEdit>(&page, "txt_d1_slope")->setText("typed");
    page.configurationUpdated(false, request);
    // The error box is queued, so nothing appears until events are processed.
    QVERIFY(m_prompt.messages.isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(m_prompt.messages.size(), 1);
    QCOMPARE(m_prompt.messages.first().title, QString("Error"));
    QTEST(m_prompt.lastMessageText(), "text");
    // A failed write leaves the user's entries.
    QCOMPARE(child<QLineEdit>(&page, "txt_d1_slope")->text(), QString("typed"));
}

void tst_zoltconfigurationpage::remoteGauge()
{
    // On a remote gauge interval 255 is not among the 11 choices, so "Manual" shows, yet the live
    // frame still shows the read-back 20.
    ZoltRig r(CONNECTION_REMOTE);
    r.readBack().measurementInterval = 255;
    r.readBack().liveLoggingInterval = 20;
    fillModel(r.readBack());
    w_ZOLTConfigurationUI page(nullptr, &r.instrument);
    page.configurationLoaded();
    auto* mode = child<QComboBox>(&page, "cmb_MeasurementMode");
    QCOMPARE(mode->count(), 11);
    QCOMPARE(mode->currentText(), QString("Manual"));
    QVERIFY(!child<QWidget>(&page, "frame_LiveLoggingInterval")->isHidden());
    QCOMPARE(child<QSpinBox>(&page, "nud_LiveLoggingInterval")->value(), 20);
    QCOMPARE(child<QPushButton>(&page, "btnUpdate")->text(), QString("Update"));
    openPage(page, "page_DendrometerCalibration");
    QSignalSpy netMap(&page, &w_ZOLTConfigurationUI::sig_netMapUpdate);
    // Update on a remote gauge queues no write; it emits one net-map update and leaves the edited
    // record at zero.
    click(&page, "btnUpdate");
    QVERIFY(takeRequests(r.instrument).isEmpty());
    QCOMPARE(netMap.count(), 1);
    QCOMPARE(r.edited().d1Slope, 0.0f);
    QCOMPARE(r.edited().measurementInterval, 0);
    // The form stays enabled, because no answer to a write is awaited.
    QVERIFY(child<QToolBox>(&page, "toolBox")->isEnabled());
    QCoreApplication::processEvents();
    QCOMPARE(m_prompt.messages.size(), 1);
    // One box explains that settings cannot be sent to an instrument behind a hub.
    QVERIFY(m_prompt.lastMessageText().contains("cannot be sent to an instrument behind a hub"));
}

// The page shows numbers with a point; under a decimal comma a value left
// as shown keeps its full value, a point typed in is still read, and so is
// a comma.
void tst_zoltconfigurationpage::commaSystemLocale()
{
    // Child branch: it runs only in the process started below with the flag set.
    if (qEnvironmentVariableIsSet("TEV_ZOLT_COMMA_CHILD")) {
        QLocale::setDefault(QLocale::system());
        // Fails at once if the system locale does not use a decimal comma, rather than passing
        // with a point.
        QCOMPARE(QLocale::system().decimalPoint(), QChar(','));
        ZoltRig r;
        fillModel(r.readBack());
        w_ZOLTConfigurationUI page(nullptr, &r.instrument);
        page.configurationLoaded();
        QCOMPARE(child<QLineEdit>(&page, "txt_d2_slope")->text(), QString("0.5"));
        child<QLineEdit>(&page, "txt_d1_a0")->setText("0.75");
        child<QLineEdit>(&page, "txt_d1_a1")->setText("1,25");
        openPage(page, "page_DendrometerCalibration");
        click(&page, "btnUpdate");
        QCOMPARE(r.edited().d2Slope, 0.5f);
        // The offset was left as shown ("1.234E-05") but keeps its full value.
        QCOMPARE(r.edited().d1Offset, 0.000012345f);
        QCOMPARE(r.edited().d1Coefficients[0], 0.75f);
        QCOMPARE(r.edited().d1Coefficients[1], 1.25f);
        return;
    }
    // Parent branch: reruns this executable for this one test, with the flag and a German locale
    // set in its environment.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TEV_ZOLT_COMMA_CHILD", "1");
    environment.insert("LC_ALL", "de_DE.UTF-8");
    process.setProcessEnvironment(environment);
    // Merged output lets a failure print everything the child wrote.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(), {"commaSystemLocale"});
    QVERIFY(process.waitForFinished(60000));
    const QByteArray output = process.readAll();
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, output.constData());
    // QtTest counts initTestCase and cleanupTestCase too, so three passes mean the child's test
    // function passed.
    QVERIFY2(output.contains("Totals: 3 passed, 0 failed"), output.constData());
}

// The window may close while the delayed-start dialog is open and take the
// page with it: the dialog goes too, once, and the page does not go on.
void tst_zoltconfigurationpage::delayedStartDialogGoesWithItsWindow()
{
    ZoltRig r;
    // The shared logger helper closes the window while the dialog is open and returns whether the
    // dialog went once and the page stopped.
    QVERIFY(loggertest::delayedStartDialogGoesWithItsWindow<w_ZOLTConfigurationUI>(r, m_prompt));
}

// The child process relies on this main accepting a test function name as its argument.
QTEST_MAIN(tst_zoltconfigurationpage)
#include "tst_zoltconfigurationpage.moc"
