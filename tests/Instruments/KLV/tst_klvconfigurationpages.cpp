// The sap flow meter configuration pages through their form: loading the
// read-back record, storing into the edited record, the requests they queue
// and what they say about the results.
#include "klvtestsupport.h"

#include "scriptedprompt.h"
#include "testsupport.h"

#include "Communications/requestobject.h"
#include "Instruments/KLV/Comms/chklv.h"
#include "Instruments/KLV/Comms/klvcommands.h"
#include "Instruments/KLV/Widgets/w_klvconfigurationui.h"
#include "Widgets/w_instrumenttimedelayandsuspenddialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolBox>
#include <QtTest>

using testsupport::child;
using testsupport::click;
using testsupport::QueuedRequest;

namespace {
// Object names of the nine factor line edits, in the order of the double fields fillReadBack sets;
// tests collect their texts in this order and compare the lists by position, so reordering breaks
// loadsEveryPage and defaultsThenUpdate.
const char* const FACTOR_EDITS[] = {"txtBLAMO",           "txtBLAOO",    "txtBLAMI",
                                    "txtBLAOI",           "txtThermalDiffusivity",
                                    "txtWoundingCoefficient", "txtVsFactor", "txtSapwoodAreaOuter",
                                    "txtSapwoodAreaInner"};

// Values chosen so each page shows something other than its default: mode 9 selects the last
// entry, "60 min"; reporting option 1 shows needle temperature mode; 0x06FC checks both probe
// positions and all six boxes; a rate of 4 allows 420 to 1200 after the pulse, so 800 loads as is.
void fillReadBack(KLVConfiguration& r)
{
    r.measurementMode = 9;
    r.reportingOption = 1;
    r.pulseEnergy = 35;
    r.probeSpacing = 6;
    r.blaMultiplierOuter = 1.1;
    r.blaOffsetOuter = -0.9;
    r.blaMultiplierInner = 1.2;
    r.blaOffsetInner = -0.8;
    r.thermalDiffusivity = 0.0025;
    r.woundingCoefficient = 1.7283;
    r.vsFactor = 1.05;
    r.sapwoodAreaOuter = 12.5;
    r.sapwoodAreaInner = 8.25;
    r.sdLoggingOptions = 0x06FC;
    r.rawMeasurementsPerSecond = 4;
    r.rawMeasurementsAfterPulse = 800;
}
} // namespace

class tst_klvconfigurationpages : public QObject
{
    Q_OBJECT

private slots:
    // With the C locale the factor edits show "1.1000" rather than "1,1000";
    // correctionsInTheUsersLocale switches to German on its own.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void init();
    void cleanup();
    void formAtStart();
    void buttonCaptionsFollowThePage();
    void loadsEveryPage();
    void settingsInNoListShowNoSelection_data();
    void settingsInNoListShowNoSelection();
    void settingsInNoListAreWrittenBackUnchanged();
    void probeSelection_data();
    void probeSelection();
    void rawTemperatureRate();
    void afterPulseOutsideItsRangeIsNotShown();
    void measurementOptionsUpdate();
    void correctionFactorsUpdate();
    void correctionThatIsNoNumberIsRefused();
    void correctionsInTheUsersLocale();
    void defaultsThenUpdate();
    void sdLoggingUpdate();
    void sdLoggingRefusedDuringAMeasurement();
    void busyQueueAsksToWait();
    void results();
    void undoReloads();
    void remoteSendsEveryPage();
    void suspendAndDelayDialog();

private:
    // Replaces the record and the pages; with CONNECTION_REMOTE the pages send every page at once,
    // otherwise one page per update.
    void makePages(int connectionKind = CONNECTION_DIRECT_USB);
    void load();
    void showPage(int page);
    template <class T>
    T* widget(const char* name)
    {
        return child<T>(m_pages, name);
    }

    // The pages' messages land in m_prompt->messages and dialogs are answered from
    // m_prompt->dialogs; it is made in init before the pages.
    std::unique_ptr<ScriptedPrompt> m_prompt;
    std::unique_ptr<klvtest::KlvRecord> m_record;
    // The pages are made with this widget as their first argument and are never deleted on their
    // own; deleting m_parent is what ends them.
    QWidget* m_parent = nullptr;
    w_KLVConfigurationUI* m_pages = nullptr;
};

void tst_klvconfigurationpages::init()
{
    // A fresh prompt and fresh pages for each test, so no message or queued request carries over.
    m_prompt = std::make_unique<ScriptedPrompt>();
    makePages();
}

void tst_klvconfigurationpages::makePages(int connectionKind)
{
    // The old pages go before the record is replaced, since they hold a pointer to the old
    // record's instrument; on the first call m_parent is null and delete does nothing.
    delete m_parent;
    m_record = std::make_unique<klvtest::KlvRecord>(connectionKind);
    m_parent = new QWidget();
    m_pages = new w_KLVConfigurationUI(m_parent, &m_record->instrument);
}

void tst_klvconfigurationpages::cleanup()
{
    // Same order as makePages: the pages first, then the record they point into.
    delete m_parent;
    m_parent = nullptr;
    m_record.reset();
    m_prompt.reset();
}

void tst_klvconfigurationpages::load()
{
    // Fills every page from the read-back record, as after a read from the instrument.
    m_pages->configurationLoaded();
}

void tst_klvconfigurationpages::showPage(int page)
{
    // Page 0 is measurement options, 1 correction factors and 2 SD logging, the order
    // buttonCaptionsFollowThePage checks; tests also pass the PAGE_ constants here.
    widget<QToolBox>("toolBox")->setCurrentIndex(page);
}

void tst_klvconfigurationpages::formAtStart()
{
    // Before any load: the first page open, every combo at its first entry and the factor edits
    // empty.
    QCOMPARE(widget<QToolBox>("toolBox")->currentIndex(), 0);
    QCOMPARE(widget<QComboBox>("cmbMeasurementMode")->count(), 10);
    QCOMPARE(widget<QComboBox>("cmbMeasurementMode")->itemText(9), QString("60 min"));
    QCOMPARE(widget<QComboBox>("cmbReportingOption")->itemText(0), QString("Sap Flow Mode"));
    QCOMPARE(widget<QComboBox>("cmbPulseEnergy")->count(), 9);
    QCOMPARE(widget<QComboBox>("cmbPulseEnergy")->itemText(8), QString("50 Joule pulse"));
    QCOMPARE(widget<QComboBox>("cmbProbeSpacing")->itemText(1), QString("6mm"));
    for (const char* name : {"cmbMeasurementMode", "cmbReportingOption", "cmbPulseEnergy", "cmbProbeSpacing"})
        QCOMPARE(widget<QComboBox>(name)->currentIndex(), 0);
    QVERIFY(widget<QLineEdit>("txtBLAMO")->text().isEmpty());
    // The rate spin allows 1 to 30 measurements per second.
    QCOMPARE(widget<QSpinBox>("spinMeasurementsPerSecond")->minimum(), 1);
    QCOMPARE(widget<QSpinBox>("spinMeasurementsPerSecond")->maximum(), 30);
    QVERIFY(familytest::showsUndoIcon(m_pages));
}

void tst_klvconfigurationpages::buttonCaptionsFollowThePage()
{
    // The three buttons are shared by all pages; their captions name the open one.
    const QStringList expected[] = {
        {"Load Measurement Option Defaults", "Undo Measurement Option Changes", "Update Measurement Option Changes"},
        {"Load Correction Factor Defaults", "Undo Correction Factor Changes", "Update Correction Factor Changes"},
        {"Load SD Logging Defaults", "Undo SD Logging Changes", "Update SD Logging Changes"}};
    for (int page = 0; page < 3; ++page) {
        showPage(page);
        const QStringList captions{widget<QPushButton>("btnLoadDefaults")->text(),
                                   widget<QPushButton>("btnUndoChanges")->text(),
                                   widget<QPushButton>("btnUpdate")->text()};
        QCOMPARE(captions, expected[page]);
    }
}

void tst_klvconfigurationpages::loadsEveryPage()
{
    fillReadBack(m_record->readBack());
    load();
    // Mode 9 is the tenth and last entry.
    QCOMPARE(widget<QComboBox>("cmbMeasurementMode")->currentText(), QString("60 min"));
    QCOMPARE(widget<QComboBox>("cmbReportingOption")->currentText(), QString("Needle Temperature Mode"));
    QCOMPARE(widget<QComboBox>("cmbPulseEnergy")->currentText(), QString("35 Joule pulse"));
    QCOMPARE(widget<QComboBox>("cmbProbeSpacing")->currentText(), QString("6mm"));
    QStringList factors;
    for (const char* name : FACTOR_EDITS)
        factors << widget<QLineEdit>(name)->text();
    // Factors load with four decimals, e.g. 0.0025 as "0.0025" and 12.5 as "12.5000".
    QCOMPARE(factors, (QStringList{"1.1000", "-0.9000", "1.2000", "-0.8000", "0.0025", "1.7283", "1.0500", "12.5000",
                                   "8.2500"}));
    QVERIFY(widget<QRadioButton>("rdbInnerAndOuter")->isChecked());
    for (const char* name : {"chkRawHeatPulse", "chkSapVelocity", "chkSapFlow", "chkMaxAvRatio", "chkInternalBattery",
                             "chkExternalSupply"})
        QVERIFY2(widget<QCheckBox>(name)->isChecked(), name);
    QCOMPARE(widget<QSpinBox>("spinMeasurementsPerSecond")->value(), 4);
    // At 4 measurements per second the after-pulse range is 105 × 4 = 420 to 300 × 4 = 1200.
    QCOMPARE(widget<QSpinBox>("spinMeasurementsAfterPulse")->minimum(), 420);
    QCOMPARE(widget<QSpinBox>("spinMeasurementsAfterPulse")->maximum(), 1200);
    QCOMPARE(widget<QSpinBox>("spinMeasurementsAfterPulse")->value(), 800);
    // Any reporting option but 1 shows sap flow mode.
    m_record->readBack().reportingOption = 7;
    load();
    QCOMPARE(widget<QComboBox>("cmbReportingOption")->currentText(), QString("Sap Flow Mode"));
    // Loading says nothing to the user.
    QVERIFY(m_prompt->messages.isEmpty());
}

void tst_klvconfigurationpages::settingsInNoListShowNoSelection_data()
{
    QTest::addColumn<QByteArray>("box");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("energy");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("index");
    // Each row puts one field off the list and the other two at listed values, 20 J and 5 mm, so
    // only the box under test can lose its selection: mode 9 is index 9 but 10 gives -1, 10 J is
    // index 0 but 22 J none, 6 mm index 1 but 7 mm none.
    QTest::newRow("mode 9") << QByteArray("cmbMeasurementMode") << 9 << 20 << 5 << 9;
    QTest::newRow("mode 10") << QByteArray("cmbMeasurementMode") << 10 << 20 << 5 << -1;
    QTest::newRow("10 J") << QByteArray("cmbPulseEnergy") << 0 << 10 << 5 << 0;
    QTest::newRow("22 J") << QByteArray("cmbPulseEnergy") << 0 << 22 << 5 << -1;
    QTest::newRow("spacing 6") << QByteArray("cmbProbeSpacing") << 0 << 20 << 6 << 1;
    QTest::newRow("spacing 7") << QByteArray("cmbProbeSpacing") << 0 << 20 << 7 << -1;
}

void tst_klvconfigurationpages::settingsInNoListShowNoSelection()
{
    QFETCH(QByteArray, box);
    QFETCH(int, mode);
    QFETCH(int, energy);
    QFETCH(int, spacing);
    m_record->readBack().measurementMode = quint8(mode);
    m_record->readBack().pulseEnergy = quint8(energy);
    m_record->readBack().probeSpacing = quint8(spacing);
    load();
    QTEST(widget<QComboBox>(box.constData())->currentIndex(), "index");
}

// Update must not turn what the page could not show into 20 J, mode 255
// or 5 mm.
void tst_klvconfigurationpages::settingsInNoListAreWrittenBackUnchanged()
{
    // The off-list values come in through load; Update on each page must write them to the edited
    // record as they were read.
    fillReadBack(m_record->readBack());
    m_record->readBack().measurementMode = 10;
    m_record->readBack().pulseEnergy = 22;
    m_record->readBack().probeSpacing = 7;
    load();
    click(m_pages, "btnUpdate");
    QCOMPARE(int(m_record->edited().measurementMode), 10);
    QCOMPARE(int(m_record->edited().pulseEnergy), 22);
    QCOMPARE(int(m_record->edited().reportingOption), 1);
    // Reporting the update as done and taking the queued request leave the pages idle with an
    // empty queue; with a request still queued the next Update would only ask the user to wait, as
    // busyQueueAsksToWait shows.
    m_pages->configurationUpdated(true, KLV_REQUEST_WRITE_MEASUREMENT_OPTIONS);
    testsupport::takeQueuedRequests(m_record->instrument);
    showPage(w_KLVConfigurationUI::PAGE_CORRECTION_FACTORS);
    click(m_pages, "btnUpdate");
    // Probe spacing belongs to the correction factor page and its Update keeps it at 7.
    QCOMPARE(int(m_record->edited().probeSpacing), 7);
    m_pages->configurationUpdated(true, KLV_REQUEST_WRITE_CORRECTION_FACTORS);
    testsupport::takeQueuedRequests(m_record->instrument);
    // Once the user picks an entry, that goes.
    showPage(w_KLVConfigurationUI::PAGE_MEASUREMENT_OPTIONS);
    // Index 2 is 20 J; mode index 0 writes mode 0.
    widget<QComboBox>("cmbPulseEnergy")->setCurrentIndex(2);
    widget<QComboBox>("cmbMeasurementMode")->setCurrentIndex(0);
    click(m_pages, "btnUpdate");
    QCOMPARE(int(m_record->edited().pulseEnergy), 20);
    QCOMPARE(int(m_record->edited().measurementMode), 0);
}

void tst_klvconfigurationpages::probeSelection_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<QByteArray>("checked");
    // 0x0400 selects the inner probe, 0x0200 the outer and both bits both; with neither bit, the
    // radio checked before load stays.
    QTest::newRow("0x0600") << 0x0600 << QByteArray("rdbInnerAndOuter");
    QTest::newRow("0x0400") << 0x0400 << QByteArray("rdbInner");
    QTest::newRow("0x0200") << 0x0200 << QByteArray("rdbOuter");
    QTest::newRow("0x0000 leaves the last") << 0x0000 << QByteArray("rdbOuter");
}

void tst_klvconfigurationpages::probeSelection()
{
    QFETCH(int, options);
    QFETCH(QByteArray, checked);
    // The outer radio is checked first so the last row can show the selection left as it was.
    widget<QRadioButton>("rdbOuter")->setChecked(true);
    m_record->readBack().sdLoggingOptions = options;
    m_record->readBack().rawMeasurementsPerSecond = 1;
    load();
    QVERIFY(widget<QRadioButton>(checked.constData())->isChecked());
    // None of these values has 0x0020, the bit the remote test ties to chkSapFlow, so the box
    // stays unchecked.
    QCOMPARE(widget<QCheckBox>("chkSapFlow")->isChecked(), false);
}

void tst_klvconfigurationpages::rawTemperatureRate()
{
    // The after-pulse spin's range follows the rate: 105 × rate to 300 × rate.
    QSpinBox* rate = widget<QSpinBox>("spinMeasurementsPerSecond");
    QSpinBox* after = widget<QSpinBox>("spinMeasurementsAfterPulse");
    rate->setValue(2);
    after->setValue(400);
    QCOMPARE(after->value(), 400);
    rate->setValue(3);
    QCOMPARE(after->minimum(), 315);
    QCOMPARE(after->maximum(), 900);
    // At rate 3 the range is 315 to 900; 400 fits but becomes 399, the multiple of 3 just below,
    // as 800 becomes 798 in sdLoggingUpdate.
    QCOMPARE(after->value(), 399);
    rate->setValue(1);
    QCOMPARE(after->value(), 300); // lowered to the new maximum
    rate->setValue(30);
    QCOMPARE(after->value(), 3150); // raised to the new minimum
}

void tst_klvconfigurationpages::afterPulseOutsideItsRangeIsNotShown()
{
    // At rate 2 the range is 210 to 600, so 700 cannot be shown; the test asks only that the spin
    // holds some value in range.
    m_record->readBack().rawMeasurementsPerSecond = 2;
    m_record->readBack().rawMeasurementsAfterPulse = 700;
    load();
    QSpinBox* after = widget<QSpinBox>("spinMeasurementsAfterPulse");
    QCOMPARE(after->minimum(), 210);
    QCOMPARE(after->maximum(), 600);
    QVERIFY(after->value() >= 210 && after->value() <= 600);
    QVERIFY(after->value() != 700);
}

void tst_klvconfigurationpages::measurementOptionsUpdate()
{
    fillReadBack(m_record->readBack());
    load();
    // Index 4 is mode 4; reporting index 0, sap flow mode, is stored as 2; pulse energy index 8,
    // the 50 J entry, as 50.
    widget<QComboBox>("cmbMeasurementMode")->setCurrentIndex(4);
    widget<QComboBox>("cmbReportingOption")->setCurrentIndex(0);
    widget<QComboBox>("cmbPulseEnergy")->setCurrentIndex(8);
    click(m_pages, "btnUpdate");
    const QList<QueuedRequest> queued = testsupport::takeQueuedRequests(m_record->instrument);
    // One family request for this page only, answered through the configuration pages' signal.
    QCOMPARE(queued.size(), 1);
    QCOMPARE(queued.first().type, int(REQUEST_TYPE_FAMILY));
    QCOMPARE(queued.first().request, int(KLV_REQUEST_WRITE_MEASUREMENT_OPTIONS));
    QCOMPARE(queued.first().signal, int(REQUEST_SIGNAL_CONFIGURATION_PAGES));
    QCOMPARE(int(m_record->edited().measurementMode), 4);
    QCOMPARE(int(m_record->edited().reportingOption), 2);
    QCOMPARE(int(m_record->edited().pulseEnergy), 50);
    // The pages stay disabled until configurationUpdated reports the result, as results shows.
    QVERIFY(!widget<QToolBox>("toolBox")->isEnabled());
}

void tst_klvconfigurationpages::correctionFactorsUpdate()
{
    fillReadBack(m_record->readBack());
    load();
    showPage(w_KLVConfigurationUI::PAGE_CORRECTION_FACTORS);
    // Index 0 is 5 mm.
    widget<QComboBox>("cmbProbeSpacing")->setCurrentIndex(0);
    // Spaces around the number are accepted.
    widget<QLineEdit>("txtVsFactor")->setText(" 0.95 ");
    widget<QLineEdit>("txtSapwoodAreaInner")->setText("123.45678");
    click(m_pages, "btnUpdate");
    QCOMPARE(testsupport::takeQueuedRequests(m_record->instrument).first().request, int(KLV_REQUEST_WRITE_CORRECTION_FACTORS));
    const KLVConfiguration& e = m_record->edited();
    QCOMPARE(int(e.probeSpacing), 5);
    QCOMPARE(e.vsFactor, double(0.95f)); // kept with float precision
    QCOMPARE(e.sapwoodAreaInner, double(123.45678f));
    // A factor left as loaded is also narrowed to float on its way to the edited record.
    QCOMPARE(e.blaOffsetOuter, double(-0.9f));
}

void tst_klvconfigurationpages::correctionThatIsNoNumberIsRefused()
{
    fillReadBack(m_record->readBack());
    load();
    showPage(w_KLVConfigurationUI::PAGE_CORRECTION_FACTORS);
    m_record->edited().thermalDiffusivity = 0.0025;
    // Two bad factors, one malformed and one empty, are named together in one error; nothing is
    // queued, the pages stay enabled and the edited record keeps 0.0025.
    widget<QLineEdit>("txtThermalDiffusivity")->setText("0.00x5");
    widget<QLineEdit>("txtBLAMO")->setText("");
    click(m_pages, "btnUpdate");
    QVERIFY(m_record->instrument.isRequestQueueEmpty());
    QVERIFY(widget<QToolBox>("toolBox")->isEnabled());
    QCOMPARE(m_prompt->messages.last().title, QString("Configuration Error Detected"));
    QVERIFY(m_prompt->lastMessageText().contains("* Thermal Diffusivity value is invalid"));
    QVERIFY(m_prompt->lastMessageText().contains("* Base-line asymmetry multiplier (Outer) value is invalid"));
    QCOMPARE(m_record->edited().thermalDiffusivity, 0.0025);
}

void tst_klvconfigurationpages::correctionsInTheUsersLocale()
{
    klvtest::DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    fillReadBack(m_record->readBack());
    load();
    // The edits show the user's decimal comma.
    QCOMPARE(widget<QLineEdit>("txtThermalDiffusivity")->text(), QString("0,0025"));
    QCOMPARE(widget<QLineEdit>("txtBLAOO")->text(), QString("-0,9000"));
    showPage(w_KLVConfigurationUI::PAGE_CORRECTION_FACTORS);
    widget<QLineEdit>("txtThermalDiffusivity")->setText("0,0031");
    click(m_pages, "btnUpdate");
    // A comma entry is accepted and narrowed to float like any other.
    QCOMPARE(m_record->edited().thermalDiffusivity, double(0.0031f));
    // On the wire it keeps its point.
    QByteArray code, payload, reply;
    mKLV_BuildCVCommand(&code, &payload, &reply, &m_record->edited());
    QCOMPARE(payload, QByteArray("0000000.0031"));
}

void tst_klvconfigurationpages::defaultsThenUpdate()
{
    fillReadBack(m_record->readBack());
    load();
    // Nothing on the other pages.
    click(m_pages, "btnLoadDefaults");
    QVERIFY(m_prompt->messages.isEmpty());
    QCOMPARE(widget<QLineEdit>("txtBLAMI")->text(), QString("1.2000"));

    showPage(w_KLVConfigurationUI::PAGE_CORRECTION_FACTORS);
    // On the correction page it fills the defaults and shows a note, but queues nothing until
    // Update.
    click(m_pages, "btnLoadDefaults");
    QCOMPARE(m_prompt->messages.last().title, QString("Correction Factors"));
    QVERIFY(m_prompt->lastMessageText().startsWith("Default values have been loaded."));
    QVERIFY(m_prompt->lastMessageText().contains("button. \r\n\r\nNote: Default values MUST NOT"));
    QVERIFY(m_record->instrument.isRequestQueueEmpty());
    QStringList factors;
    for (const char* name : FACTOR_EDITS)
        factors << widget<QLineEdit>(name)->text();
    // The defaults: 1 and -1 for the multipliers and offsets, 0.0025, 1.7283, 1 for the Vs factor
    // and 10 for both sapwood areas, with 5 mm spacing.
    QCOMPARE(factors, (QStringList{"1.0000", "-1.0000", "1.0000", "-1.0000", "0.0025", "1.7283", "1.0000", "10.0000",
                                   "10.0000"}));
    QCOMPARE(widget<QComboBox>("cmbProbeSpacing")->currentText(), QString("5mm"));
    click(m_pages, "btnUpdate");
    QCOMPARE(testsupport::takeQueuedRequests(m_record->instrument).size(), 1);
    QByteArray code, payload, reply;
    // The defaults reached the edited record: spacing 5 goes out as "0005".
    mKLV_BuildCQCommand(&code, &payload, &reply, &m_record->edited());
    QCOMPARE(payload, QByteArray("0005"));
    mKLV_BuildCTCommand(&code, &payload, &reply, &m_record->edited());
    QCOMPARE(code + payload, QByteArray("CT0000001.0000"));
}

void tst_klvconfigurationpages::sdLoggingUpdate()
{
    fillReadBack(m_record->readBack());
    load();
    showPage(w_KLVConfigurationUI::PAGE_SD_LOGGING);
    widget<QRadioButton>("rdbInner")->setChecked(true);
    widget<QCheckBox>("chkSapVelocity")->setChecked(false);
    widget<QCheckBox>("chkExternalSupply")->setChecked(false);
    widget<QSpinBox>("spinMeasurementsPerSecond")->setValue(3);
    click(m_pages, "btnUpdate");
    QCOMPARE(testsupport::takeQueuedRequests(m_record->instrument).first().request, int(KLV_REQUEST_WRITE_SD_LOGGING));
    const KLVConfiguration& e = m_record->edited();
    // The inner radio gives 0x0400; of the bits 0x06FC had, 0x0200 left with the outer probe and
    // 0x0040 and 0x0004 with the two unchecked boxes, leaving 0x04B8.
    QCOMPARE(e.sdLoggingOptions, 0x0400 | 0x0080 | 0x0020 | 0x0010 | 0x0008);
    QCOMPARE(e.rawMeasurementsPerSecond, 3);
    // Moving the rate to 3 took 800 to 798, the multiple of 3 just below.
    QCOMPARE(e.rawMeasurementsAfterPulse, 798);
}

void tst_klvconfigurationpages::sdLoggingRefusedDuringAMeasurement()
{
    showPage(w_KLVConfigurationUI::PAGE_SD_LOGGING);
    // With the edited record marked as measuring, Update refuses, queues nothing and leaves the
    // options at 0x1234.
    m_record->edited().measurementInProgress = true;
    m_record->edited().sdLoggingOptions = 0x1234;
    click(m_pages, "btnUpdate");
    QVERIFY(m_record->instrument.isRequestQueueEmpty());
    QCOMPARE(m_prompt->messages.last().title, QString("Cannot update SD Logging Options"));
    QCOMPARE(m_prompt->lastMessageText(),
             QString("SD card logging options cannot be changed while a measurement is in progress. Please wait "
                     "until the measurement is complete before trying again."));
    QCOMPARE(m_record->edited().sdLoggingOptions, 0x1234);
    QVERIFY(widget<QToolBox>("toolBox")->isEnabled());
}

void tst_klvconfigurationpages::busyQueueAsksToWait()
{
    // One request already queued makes Update stop at a wait message; the queue still holds only
    // that request and the edited pulse energy stays 15.
    m_record->instrument.addRequest(REQUEST_TYPE_FAMILY, KLV_REQUEST_READ_RESULTS, REQUEST_SIGNAL_DATA_TAB, false);
    m_record->edited().pulseEnergy = 15;
    click(m_pages, "btnUpdate");
    QCOMPARE(m_prompt->messages.last().title, QString("Please Wait"));
    QCOMPARE(m_prompt->lastMessageText(), QString("Current request is still being processed. Please wait and try again."));
    QCOMPARE(testsupport::takeQueuedRequests(m_record->instrument).size(), 1);
    QCOMPARE(int(m_record->edited().pulseEnergy), 15);
}

void tst_klvconfigurationpages::results()
{
    fillReadBack(m_record->readBack());
    load();
    showPage(w_KLVConfigurationUI::PAGE_CORRECTION_FACTORS);
    click(m_pages, "btnUpdate");
    QVERIFY(!widget<QToolBox>("toolBox")->isEnabled());
    // What the instrument read back is shown, and the success said after the
    // slot has returned.
    m_record->readBack().vsFactor = 0.5;
    m_pages->configurationUpdated(true, KLV_REQUEST_WRITE_CORRECTION_FACTORS);
    QVERIFY(widget<QToolBox>("toolBox")->isEnabled());
    QCOMPARE(widget<QLineEdit>("txtVsFactor")->text(), QString("0.5000"));
    // The success message is posted rather than shown inside the slot: none right after the call,
    // one once the event loop runs, which QTRY_COMPARE allows.
    QVERIFY(m_prompt->messages.isEmpty());
    QTRY_COMPARE(m_prompt->messages.size(), 1);
    QCOMPARE(m_prompt->messages.last().title, QString("Update Successful"));
    QCOMPARE(m_prompt->lastMessageText(), QString("Configuration factors update applied OK"));

    const QStringList reports[] = {{"Update Successful", "Measurement options update applied OK"},
                                   {"Update Successful", "Configuration factors update applied OK"},
                                   {"Update Successful", "Logging options update applied OK"}};
    for (int page = 0; page < 3; ++page) {
        showPage(page);
        // The three write requests are taken as consecutive values in page order, and each gives
        // its own message.
        m_pages->configurationUpdated(true, KLV_REQUEST_WRITE_MEASUREMENT_OPTIONS + page);
        QTRY_COMPARE(m_prompt->messages.size(), 2 + page);
        QCOMPARE((QStringList{m_prompt->messages.last().title, m_prompt->lastMessageText()}), reports[page]);
    }

    // A failed update keeps what the user typed.
    widget<QLineEdit>("txtVsFactor")->setText("0.75");
    showPage(w_KLVConfigurationUI::PAGE_CORRECTION_FACTORS);
    // After a failure the typed 0.75 stays for the user to correct.
    m_pages->configurationUpdated(false, KLV_REQUEST_WRITE_CORRECTION_FACTORS);
    QCOMPARE(m_prompt->messages.last().title, QString("Configuration Update Failed"));
    QCOMPARE(m_prompt->lastMessageText(),
             QString("Configuration update has failed. Please check your settings and try again."));
    QCOMPARE(widget<QLineEdit>("txtVsFactor")->text(), QString("0.75"));
}

void tst_klvconfigurationpages::undoReloads()
{
    fillReadBack(m_record->readBack());
    load();
    widget<QComboBox>("cmbMeasurementMode")->setCurrentIndex(1);
    showPage(w_KLVConfigurationUI::PAGE_CORRECTION_FACTORS);
    widget<QLineEdit>("txtVsFactor")->setText("9");
    // Undo reloads only the open page: the factor returns to the read-back 1.0500 while the mode
    // combo keeps index 1.
    click(m_pages, "btnUndoChanges");
    QCOMPARE(widget<QLineEdit>("txtVsFactor")->text(), QString("1.0500"));
    // Only the open page.
    QCOMPARE(widget<QComboBox>("cmbMeasurementMode")->currentIndex(), 1);
    QVERIFY(m_prompt->messages.isEmpty());
}

void tst_klvconfigurationpages::remoteSendsEveryPage()
{
    // A remote connection gives each page the same plain "Update" caption.
    makePages(CONNECTION_REMOTE);
    fillReadBack(m_record->readBack());
    load();
    for (int page = 0; page < 3; ++page) {
        showPage(page);
        QCOMPARE(widget<QPushButton>("btnUpdate")->text(), QString("Update"));
    }
    // No measurement check for a remote instrument.
    m_record->edited().measurementInProgress = true;
    // All three pages' edits go in one Update as a single KLV_REQUEST_WRITE_ALL, and the
    // measurement flag set above does not stop it.
    widget<QComboBox>("cmbPulseEnergy")->setCurrentIndex(0);
    widget<QLineEdit>("txtWoundingCoefficient")->setText("1.5");
    widget<QCheckBox>("chkSapFlow")->setChecked(false);
    click(m_pages, "btnUpdate");
    const QList<QueuedRequest> queued = testsupport::takeQueuedRequests(m_record->instrument);
    QCOMPARE(queued.size(), 1);
    QCOMPARE(queued.first().request, int(KLV_REQUEST_WRITE_ALL));
    QCOMPARE(queued.first().signal, int(REQUEST_SIGNAL_CONFIGURATION_PAGES));
    QCOMPARE(int(m_record->edited().pulseEnergy), 10);
    QCOMPARE(m_record->edited().woundingCoefficient, 1.5);
    // Unchecking chkSapFlow clears 0x0020 from the loaded 0x06FC.
    QCOMPARE(m_record->edited().sdLoggingOptions, 0x06FC & ~0x0020);

    m_pages->configurationUpdated(true, KLV_REQUEST_WRITE_ALL);
    QTRY_COMPARE(m_prompt->messages.size(), 1);
    QVERIFY(m_prompt->lastMessageText().startsWith("Instrument configuration has successfully been updated on the "
                                                   "server.\nThis instrument will be updated at the next Ruvor Odo"));
    // A failure resets the pages from what the instrument reported.
    m_pages->configurationUpdated(false, KLV_REQUEST_WRITE_ALL);
    // 1.7283 is the read-back value from fillReadBack, replacing the typed 1.5.
    QCOMPARE(widget<QLineEdit>("txtWoundingCoefficient")->text(), QString("1.7283"));
    QTRY_COMPARE(m_prompt->messages.size(), 2);
    QCOMPARE(m_prompt->messages.last().title, QString("Update Failed"));
    QVERIFY(widget<QToolBox>("toolBox")->isEnabled());
    // A factor that is no number is not sent from here either.
    widget<QLineEdit>("txtVsFactor")->setText("one");
    click(m_pages, "btnUpdate");
    QVERIFY(m_record->instrument.isRequestQueueEmpty());
    QCOMPARE(m_prompt->messages.last().title, QString("Configuration Error Detected"));
}

void tst_klvconfigurationpages::suspendAndDelayDialog()
{
    QString dialogClass;
    // The next dialog the pages open is handed to this function, which records its class and
    // returns 0 as the dialog's result so nothing waits on a user.
    m_prompt->dialogs.enqueue([&dialogClass](QDialog* dialog) {
        dialogClass = dialog->metaObject()->className();
        return 0;
    });
    click(m_pages, "btn_SuspendAndTimeDelay");
    QCOMPARE(dialogClass, QString("w_InstrumentTimeDelayAndSuspendDialog"));
}

// QTEST_MAIN makes a full application, which the widgets need.
QTEST_MAIN(tst_klvconfigurationpages)
#include "tst_klvconfigurationpages.moc"
