// The date periods of the data view container and the keyboard steps of the
// data view, on a fixed today.
#include "DataView/w_dataview.h"
#include "DataView/w_dataviewcontainer.h"
#include "DataView/tevimport.h"
#include "Helper/globals.h"
#include "Helper/utility.h"
#include "scriptedprompt.h"
#include "testsupport.h"
#include "viewertesting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace testsupport;

namespace {
// Parses local date-times in the form "yyyy-MM-dd HH:mm:ss"; text in any other form gives an
// invalid QDateTime, so the QCOMPARE that uses it fails instead of matching by chance.
QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The five arguments of dateRangeChanged, in the order the signal sends them: the shown range, the
// period code, then the overlay range.
struct Emitted {
    QDateTime from;
    QDateTime to;
    int code;
    QDateTime overlayFrom;
    QDateTime overlayTo;
};

// Reads only the most recent emission, so call it after the spy has recorded at least one; earlier
// emissions are ignored.
Emitted lastEmitted(const QSignalSpy& spy)
{
    const QList<QVariant> args = spy.last();
    return {args[0].toDateTime(), args[1].toDateTime(), args[2].toInt(), args[3].toDateTime(), args[4].toDateTime()};
}
} // namespace

// Each test opens its own viewer with today fixed, so every expected range below is worked from
// Sunday 10 March 2024.
class tst_DataViewDates : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void choosingAPeriodSendsItsRanges();
    void aSeparatorKeepsThePreviousPeriod();
    void allTimeReleasesTheOverlay();
    void stepsMoveTheOverlayWhenItIsTicked();
    void currentPeriodReturnsToToday();
    void aFirstStepStartsFromTheShownPeriod();
    void customEditorsFollowTheData();
    void altKeysStepTheShownRange();

private:
    std::unique_ptr<w_DataViewContainer> openViewer();
    void altKey(w_DataViewContainer* viewer, int key);

    std::unique_ptr<QTemporaryDir> folder;
    ScriptedPrompt prompt;
};

void tst_DataViewDates::initTestCase()
{
    initialiseDataFolders();
}

void tst_DataViewDates::init()
{
    // Prompts go to the scripted prompt for the length of the test; cleanup installs nullptr
    // again.
    Prompt::install(&prompt);
    // Resetting drops the previous test's folder, so each viewer starts on an empty data folder.
    folder.reset(new QTemporaryDir);
    // Clearing the user settings means no stored choice from an earlier test reaches the next
    // viewer.
    QSettings(USER_SETTINGS_ORGANISATION, USER_SETTINGS_APPLICATION).clear();
}

void tst_DataViewDates::cleanup()
{
    Prompt::install(nullptr);
}

// A viewer whose today is Sunday 10 March 2024.
std::unique_ptr<w_DataViewContainer> tst_DataViewDates::openViewer()
{
    // Because 10 March 2024 is a Sunday, Week runs from Monday 4 March to the 10th, and Month
    // starts on 1 March.
    return viewertesting::openViewer(folder->path() + "/Data Files/", [] { return QDate(2024, 3, 10); });
}

void tst_DataViewDates::altKey(w_DataViewContainer* viewer, int key)
{
    // The key goes straight to the container's keyPress, not through whichever widget has the
    // focus.
    QKeyEvent press(QEvent::KeyPress, key, Qt::AltModifier);
    viewer->keyPress(&press);
}

void tst_DataViewDates::choosingAPeriodSendsItsRanges()
{
    auto viewer = openViewer();
    QSignalSpy spy(viewer.get(), &w_DataViewContainer::dateRangeChanged);
    auto* periods = child<QComboBox>(viewer.get(), "gen_cbox_DatePeriod");
    QCOMPARE(periods->currentText(), QString("7 days"));
    QCOMPARE(viewer->periodCode(), 0);
    // Week emits once with code 6 and the range 4 to 10 March; the overlay is the week before, 26
    // February to 3 March.
    periods->setCurrentText("Week");
    QCOMPARE(spy.count(), 1);
    Emitted week = lastEmitted(spy);
    QCOMPARE(week.code, 6);
    QCOMPARE(week.from, at("2024-03-04 00:00:00"));
    QCOMPARE(week.to, at("2024-03-10 23:59:59"));
    QCOMPARE(week.overlayFrom, at("2024-02-26 00:00:00"));
    QCOMPARE(week.overlayTo, at("2024-03-03 23:59:59"));
    // Data must be marked available first; otherwise the step buttons checked below stay disabled.
    viewer->setDataAvailable(true);
    periods->setCurrentText("Month");
    QVERIFY(child<QPushButton>(viewer.get(), "btn_DateRangeForward")->isEnabled());
    // One step back from March gives February 2024, a leap year, so it ends on the 29th; the
    // overlay starts with it.
    click(viewer.get(), "btn_DateRangeReverse");
    const Emitted february = lastEmitted(spy);
    QCOMPARE(february.code, 8);
    QCOMPARE(february.from, at("2024-02-01 00:00:00"));
    QCOMPARE(february.to, at("2024-02-29 23:59:59"));
    QCOMPARE(february.overlayFrom, at("2024-02-01 00:00:00"));
    // Headers is not a date range, so neither the step buttons nor the overlay toggle can be used.
    periods->setCurrentText("Headers");
    QVERIFY(!child<QPushButton>(viewer.get(), "btn_DateRangeForward")->isEnabled());
    QVERIFY(!child<QPushButton>(viewer.get(), "btn_ToggleOverlay")->isEnabled());
}

void tst_DataViewDates::aSeparatorKeepsThePreviousPeriod()
{
    auto viewer = openViewer();
    QSignalSpy spy(viewer.get(), &w_DataViewContainer::dateRangeChanged);
    auto* periods = child<QComboBox>(viewer.get(), "gen_cbox_DatePeriod");
    // Index 6 is not a period. The box goes back to "7 days", the code reads 2, and the range
    // emitted is 4 to 10 March, seven days ending today.
    periods->setCurrentIndex(6);
    QCOMPARE(periods->currentText(), QString("7 days"));
    QCOMPARE(viewer->periodCode(), 2);
    QCOMPARE(lastEmitted(spy).from, at("2024-03-04 00:00:00"));
}

void tst_DataViewDates::allTimeReleasesTheOverlay()
{
    auto viewer = openViewer();
    viewer->setDataAvailable(true);
    auto* overlay = child<QPushButton>(viewer.get(), "btn_ToggleOverlay");
    // Ticking the overlay shows its time checkbox, which All time must hide again.
    overlay->setChecked(true);
    QVERIFY(!child<QCheckBox>(viewer.get(), "chk_OverlayTime")->isHidden());
    QSignalSpy spy(viewer.get(), &w_DataViewContainer::dateRangeChanged);
    // All time unticks and disables the overlay, starts at 1999-01-01, and sends the overlay equal
    // to the shown range.
    child<QComboBox>(viewer.get(), "gen_cbox_DatePeriod")->setCurrentText("All time");
    QVERIFY(!overlay->isChecked());
    QVERIFY(!overlay->isEnabled());
    QVERIFY(child<QCheckBox>(viewer.get(), "chk_OverlayTime")->isHidden());
    const Emitted all = lastEmitted(spy);
    QCOMPARE(all.from, at("1999-01-01 00:00:00"));
    QCOMPARE(all.overlayFrom, all.from);
    QCOMPARE(all.overlayTo, all.to);
}

void tst_DataViewDates::stepsMoveTheOverlayWhenItIsTicked()
{
    auto viewer = openViewer();
    viewer->setDataAvailable(true);
    QSignalSpy spy(viewer.get(), &w_DataViewContainer::dateRangeChanged);
    child<QComboBox>(viewer.get(), "gen_cbox_DatePeriod")->setCurrentText("Day");
    // Turning the overlay on ticks the overlay-time box, and that makes the step buttons move the
    // overlay.
    child<QPushButton>(viewer.get(), "btn_ToggleOverlay")->setChecked(true);
    QVERIFY(child<QCheckBox>(viewer.get(), "chk_OverlayTime")->isChecked());
    // The shown day stays 10 March while the overlay lands on 8 March; the code stays 1 for Day.
    click(viewer.get(), "btn_DateRangeReverse");
    const Emitted stepped = lastEmitted(spy);
    QCOMPARE(stepped.code, 1);
    QCOMPARE(stepped.from, at("2024-03-10 00:00:00"));
    QCOMPARE(stepped.to, at("2024-03-10 23:59:59"));
    QCOMPARE(stepped.overlayFrom, at("2024-03-08 00:00:00"));
    QCOMPARE(stepped.overlayTo, at("2024-03-08 23:59:59"));
}

void tst_DataViewDates::currentPeriodReturnsToToday()
{
    auto viewer = openViewer();
    viewer->setDataAvailable(true);
    QSignalSpy spy(viewer.get(), &w_DataViewContainer::dateRangeChanged);
    child<QComboBox>(viewer.get(), "gen_cbox_DatePeriod")->setCurrentText("Fortnight");
    // Forward from the fortnight ending today starts on 11 March, the day after today.
    click(viewer.get(), "btn_DateRangeForward");
    QCOMPARE(lastEmitted(spy).from, at("2024-03-11 00:00:00"));
    // Current goes back to the fourteen days ending today: 26 February to 10 March.
    click(viewer.get(), "btn_DateRangeCurrent");
    QCOMPARE(lastEmitted(spy).from, at("2024-02-26 00:00:00"));
    QCOMPARE(lastEmitted(spy).to, at("2024-03-10 23:59:59"));
}

void tst_DataViewDates::aFirstStepStartsFromTheShownPeriod()
{
    auto viewer = openViewer();
    viewer->setDataAvailable(true);
    QSignalSpy spy(viewer.get(), &w_DataViewContainer::dateRangeChanged);
    // The first Reverse from the starting 7 days steps from the shown 4 to 10 March to the seven
    // days before it, 26 February to 3 March, with code 2.
    click(viewer.get(), "btn_DateRangeReverse");
    const Emitted stepped = lastEmitted(spy);
    QCOMPARE(stepped.code, 2);
    QCOMPARE(stepped.from, at("2024-02-26 00:00:00"));
    QCOMPARE(stepped.to, at("2024-03-03 23:59:59"));
}

void tst_DataViewDates::customEditorsFollowTheData()
{
    auto viewer = openViewer();
    auto* fromEdit = child<QDateTimeEdit>(viewer.get(), "gen_dt_From");
    auto* toEdit = child<QDateTimeEdit>(viewer.get(), "gen_dt_To");
    QVERIFY(fromEdit->isHidden());
    // The custom range is set before Custom is chosen, and choosing Custom loads it into the
    // editors.
    viewer->handle_setCustomDateRange(at("2024-01-01 00:00:00"), at("2024-02-01 00:00:00"));
    QSignalSpy spy(viewer.get(), &w_DataViewContainer::dateRangeChanged);
    child<QComboBox>(viewer.get(), "gen_cbox_DatePeriod")->setCurrentText("Custom");
    QVERIFY(!fromEdit->isHidden());
    QVERIFY(!child<QPushButton>(viewer.get(), "btn_DateRangeReverse")->isEnabled());
    QCOMPARE(fromEdit->dateTime(), at("2024-01-01 00:00:00"));
    QCOMPARE(toEdit->dateTime(), at("2024-02-01 00:00:00"));
    // Each editor bounds the other: a new From becomes To's minimum, and a new To becomes From's
    // maximum.
    fromEdit->setDateTime(at("2024-01-10 00:00:00"));
    QCOMPARE(toEdit->minimumDateTime(), at("2024-01-10 00:00:00"));
    toEdit->setDateTime(at("2024-01-20 00:00:00"));
    QCOMPARE(fromEdit->maximumDateTime(), at("2024-01-20 00:00:00"));
    // Go sends the edited range with code 11 and a null overlay.
    click(viewer.get(), "gen_btn_CustomDateGo");
    const Emitted custom = lastEmitted(spy);
    QCOMPARE(custom.code, 11);
    QCOMPARE(custom.from, at("2024-01-10 00:00:00"));
    QCOMPARE(custom.to, at("2024-01-20 00:00:00"));
    QVERIFY(custom.overlayFrom.isNull());
    // Ranges that reach into the data count, one that encloses it too.
    QVERIFY(viewer->isValidDateRange(at("2023-12-20 00:00:00"), at("2024-01-05 00:00:00")));
    QVERIFY(viewer->isValidDateRange(at("2023-12-01 00:00:00"), at("2024-03-01 00:00:00")));
    // This range starts after the data's last day, 1 February, so it touches no data.
    QVERIFY(!viewer->isValidDateRange(at("2024-02-02 00:00:00"), at("2024-03-01 00:00:00")));
}

void tst_DataViewDates::altKeysStepTheShownRange()
{
    auto viewer = openViewer();
    w_DataView* view = viewer->dataView();
    // The data runs from 15 January to noon on 10 March, and that range bounds the Alt steps
    // below.
    viewer->handle_setCustomDateRange(at("2024-01-15 00:00:00"), at("2024-03-10 12:00:00"));
    child<QComboBox>(viewer.get(), "gen_cbox_DatePeriod")->setCurrentText("Month");
    // QTRY waits until the view has taken up the Month period before the keys are pressed.
    QTRY_COMPARE(view->getEffectiveFromDate(), at("2024-03-01 00:00:00"));
    // Alt+comma steps back one whole month: February, 1st to 29th.
    altKey(viewer.get(), Qt::Key_Comma);
    QCOMPARE(view->getEffectiveFromDate(), at("2024-02-01 00:00:00"));
    QCOMPARE(view->getEffectiveToDate(), at("2024-02-29 23:59:59"));
    altKey(viewer.get(), Qt::Key_Comma);
    // The step gives the whole of January, though the data starts on the 15th.
    QCOMPARE(view->getEffectiveFromDate(), at("2024-01-01 00:00:00"));
    // December lies wholly before the data.
    altKey(viewer.get(), Qt::Key_Comma);
    QCOMPARE(view->getEffectiveFromDate(), at("2024-01-01 00:00:00"));
    // Alt+period steps forward one month from January.
    altKey(viewer.get(), Qt::Key_Period);
    QCOMPARE(view->getEffectiveFromDate(), at("2024-02-01 00:00:00"));
    // After a re-send the steps keep the range until a period is chosen.
    altKey(viewer.get(), Qt::Key_Slash);
    altKey(viewer.get(), Qt::Key_Period);
    QCOMPARE(view->getEffectiveFromDate(), at("2024-02-01 00:00:00"));
    QCOMPARE(view->getEffectiveToDate(), at("2024-02-29 23:59:59"));
}

QTEST_MAIN(tst_DataViewDates)
#include "tst_dataviewdates.moc"
