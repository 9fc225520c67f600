// The parameter editor of one sap flow meter and its dialog offscreen:
// the form bound live to the record, Cancel putting the record back, Apply
// storing every field before the parameters are saved, and the sap-velocity
// factors in a decimal-comma locale (set as the default locale, and as the
// system locale in a child process).
#include "DataView/TevSettings/tevsettingsmanager.h"
#include "DataView/klvWaterView/klvdata/klvwutable.h"
#include "DataView/klvWaterView/klvwuclass.h"
#include "DataView/klvWaterView/renderarea.h"
#include "DataView/klvWaterView/w_klvwaterusageparameterdialog.h"
#include "DataView/klvWaterView/w_klvwuconfiguration.h"
#include "DataView/klvWaterView/w_treecrosssection.h"
#include "scriptedprompt.h"
#include "commalocale.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QScreen>
#include <QScrollArea>
#include <QtTest>
#include <cmath>
#include <memory>

using testsupport::child;

namespace {
const char* const LocaleChildVariable = "TEV_KLVWU_LOCALE_CHILD";

struct Fixture
{
    // The species are filled in before the table is built. Editors opened later on this record
    // list Apple under key "A" and Pear under key "B".
    Fixture()
    {
        controller.reset(new KlvWuClass(nullptr, &manager));
        controller->getSpecies() = {{"Apple", "100", "A"}, {"Pear", "50", "B"}};
        table.reset(new KlvWuTable("North", "", "SFM1A001", 1, nullptr, &manager, controller.get()));
    }

    // The record as the next start reads it from the settings store.
    KlvWuConfigFactors stored()
    {
        // A second table with the same name, serial and number, built from the store. Its factors
        // hold only what was saved, not the live edits in table->factors.
        KlvWuTable again("North", "", "SFM1A001", 1, nullptr, &manager, controller.get());
        return again.factors;
    }

    // The store is declared first, so it is destroyed last, after the controller and table that
    // were given its address.
    TevSettingsManager manager;
    std::unique_ptr<KlvWuClass> controller;
    std::unique_ptr<KlvWuTable> table;
};

// Selecting all first makes the keys replace the whole text. No end of entry is sent, so a check
// right after this sees what the field made of the typed text while it was typed.
void typeInto(QLineEdit* field, const QString& text)
{
    field->selectAll();
    QTest::keyClicks(field, text);
}

// Counts the resizes of the widgets it watches.
class ResizeCounter : public QObject
{
public:
    // Counts Resize events and passes every event on to the base filter, which does not stop it,
    // so the watched widget still gets its resizes.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        count += event->type() == QEvent::Resize ? 1 : 0;
        return QObject::eventFilter(watched, event);
    }
    int count = 0;
};

// The parameter dialog of a table, shown, with the geometry fields.
struct ShownDialog
{
    // The dialog is declared before the three field pointers, so it is built before their
    // initializers search it for children; show() runs last, in the body.
    explicit ShownDialog(KlvWuTable* table)
        : dialog(nullptr, table)
    {
        dialog.show();
    }

    w_klvWaterUsageParameterDialog dialog;
    QDoubleSpinBox* diameter = child<QDoubleSpinBox>(&dialog, "spinStemDiameter");
    QDoubleSpinBox* sapwood = child<QDoubleSpinBox>(&dialog, "spinSapwoodDepth");
    QLabel* conflict = child<QLabel>(&dialog, "lbl_GeometryConflict");
};

// As a user does it: a click into the field, Ctrl+A, then the keys of the
// text, through the window.
void typeOver(QDoubleSpinBox* field, const QString& text)
{
    // The click lands in the left third of the field, away from the step buttons, and gives it
    // focus as a user's click would; the check after it fails if the window did not take the
    // click.
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(field->width() / 3, field->height() / 2));
    QVERIFY(field->hasFocus());
    // Ctrl+A selects the whole text, so the typed keys replace the value instead of adding to it.
    QVERIFY(testsupport::pressKey(field, Qt::Key_A, Qt::ControlModifier));
    QVERIFY(testsupport::typeText(field, text));
}
} // namespace

// QtTest runs each private slot as a test, with init before it and cleanup after it. A slot ending
// in _data fills the rows of the slot of the same name, which then runs once for each row.
class tst_KlvWuConfiguration : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void formShowsTheRecord();
    void theInstrumentsNameShowsAsWritten();
    void aLongNameIsCutWithAnEllipsis();
    void geometryChangesTheRecordAtOnce();
    void typingADiameterChangesNoOtherField();
    void aSapwoodDeeperThanTheStemIsPointedOutAndApplyAsks();
    void overrideAreasKeptAndReplaced();
    void cancelPutsTheRecordBack();
    void escapePutsTheRecordBack();
    void advancedOptionsKeepTheButtonsOnScreen();
    void advancedOptionsFitASmallScreen_data();
    void advancedOptionsFitASmallScreen();
    void applyStoresBeforeSaving();
    void missingSpeciesAndOverlayStoreEmpty();
    void anEmptySpeciesListSaysWhereToAddThem();
    void loadDefaultsChangesOnlyTheFactors();
    void zeroDryWeightOrVolumeRefused_data();
    void zeroDryWeightOrVolumeRefused();
    void defaultCommaLocale();
    void systemCommaLocale();

private:
    // Not a slot, so QtTest does not run it by itself; defaultCommaLocale and systemCommaLocale
    // call it after setting a comma locale.
    void commaLocaleFactors();
    // Receives the dialogs' questions for the current test: tests queue its answers in buttons and
    // read what was asked from messages.
    std::unique_ptr<ScriptedPrompt> prompt;
};

void tst_KlvWuConfiguration::init()
{
    // Removes the parameters saved by earlier tests, so every Fixture starts from the same stored
    // record, for example a stem diameter of 30 cm.
    QDir(testsupport::testHome() + "/data/TEV/DataView").removeRecursively();
    // The C locale gives a decimal point, so the texts compared below, such as "0.00250", match on
    // every machine.
    QLocale::setDefault(QLocale::c());
    prompt.reset(new ScriptedPrompt);
    // Installed before any dialog is built, so each test starts with no recorded messages and no
    // queued answers.
    Prompt::install(prompt.get());
}

void tst_KlvWuConfiguration::cleanup()
{
    // Uninstalled before the prompt is destroyed, so nothing keeps its address after the reset.
    Prompt::install(nullptr);
    prompt.reset();
    // Restores the default after defaultCommaLocale changed it, so the German locale does not
    // reach the tests that follow.
    QLocale::setDefault(QLocale::c());
}

void tst_KlvWuConfiguration::formShowsTheRecord()
{
    Fixture fixture;
    KlvWuConfigFactors& f = fixture.table->factors;
    f.speciesKey = "B";
    f.filtSmoothingAmount = 15;
    f.offsetOuter = 1.5;
    // calculateAreas runs after the offset is set, so the record's areas agree with it before the
    // form reads them; the form then shows 174.99 for the outer area.
    f.calculateAreas();
    w_klvWuConfiguration editor(nullptr, fixture.table.get());
    // The label names the instrument as the serial followed by the name in brackets, and the tool
    // tip carries the same text.
    QCOMPARE(testsupport::shownToolTip(child<QLabel>(&editor, "labelInstrumentName")->toolTip()).text,
             QString("SFM1A001(North)"));
    QCOMPARE(child<QDoubleSpinBox>(&editor, "spinStemDiameter")->value(), 30.0);
    // On opening, factor k shows with five decimals, "0.00250", while Load defaults writes
    // "0.0025", as loadDefaultsChangesOnlyTheFactors expects.
    QCOMPARE(child<QLineEdit>(&editor, "txtFactorK")->text(), QString("0.00250"));
    QCOMPARE(child<QLineEdit>(&editor, "txtOffsetOuter")->text(), QString("1.50"));
    QCOMPARE(child<QLineEdit>(&editor, "txtAreaOuter")->text(), QString("174.99"));
    QCOMPARE(child<QLabel>(&editor, "lbl_CalculatedFlowMultiplier")->text(), QString("1.1121"));
    // Key "B" of the record selects Pear, the Fixture's second species.
    QCOMPARE(child<QComboBox>(&editor, "cmbSpecies")->currentText(), QString("Pear"));
    QCOMPARE(child<QComboBox>(&editor, "cmb_filtSmoothingAmount")->currentText(), QString("15"));
    QVERIFY(child<QTabWidget>(&editor, "tabAdvancedOptions")->isHidden());
    // Ticking the box shows the tabs even with no dialog around the editor.
    child<QCheckBox>(&editor, "chkShowAdvancedOptions")->setChecked(true);
    QVERIFY(!child<QTabWidget>(&editor, "tabAdvancedOptions")->isHidden());
    QVERIFY(!child<QComboBox>(&editor, "cmb_TZPSelection")->isEnabled());
    RenderArea* area = editor.crossSection()->renderArea();
    // At 10 pixels a centimetre, the 30 cm stem fills 300 of the 360 pixels. That leaves the same
    // 60 pixel margin as the 40 cm stem in 460 pixels in geometryChangesTheRecordAtOnce.
    area->layOut(360, 360);
    QCOMPARE(area->scale(), 10.0);
}

// The instrument's name comes from its file or the cloud account.
void tst_KlvWuConfiguration::theInstrumentsNameShowsAsWritten()
{
    Fixture fixture;
    // The name is markup: the label must show these characters rather than render them.
    const QString name = R"(<img src="/dev/zero">)";
    KlvWuTable table(name, "", "SFM1A001", 1, nullptr, &fixture.manager, fixture.controller.get());
    w_klvWuConfiguration editor(nullptr, &table);
    editor.resize(900, 420);
    editor.show();
    // Shown and exposed, so the label has actually been drawn when drawsTextAsIs examines it.
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto* shown = child<QLabel>(&editor, "labelInstrumentName");
    QCOMPARE(shown->text(), "SFM1A001(" + name + ")");
    QVERIFY(testsupport::drawsTextAsIs(shown));
    QCOMPARE(testsupport::shownToolTip(shown->toolTip()).text, shown->text());
}

// A name from a file can be longer than the dialog is wide on a 1024 x 600
// screen: it is cut with an ellipsis, whole in its tool tip, and leaves the
// dialog's width to its fields.
void tst_KlvWuConfiguration::aLongNameIsCutWithAnEllipsis()
{
    Fixture fixture;
    const QString name = "Orchard north block, row 14, the tree beside the irrigation line's second valve";
    KlvWuTable table(name, "", "SFM1A001", 1, nullptr, &fixture.manager, fixture.controller.get());
    w_klvWaterUsageParameterDialog dialog(nullptr, &table);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Even with this long name, the editor's smallest width must fit the 800 pixel test screen, so
    // the name does not widen the dialog.
    QVERIFY2(dialog.editor()->minimumSizeHint().width() <= 800,
             QByteArray::number(dialog.editor()->minimumSizeHint().width()));
    auto* label = child<QLabel>(&dialog, "labelInstrumentName");
    const QString whole = "SFM1A001(" + name + ")";
    const QFontMetrics metrics(label->font());
    // QTRY_ waits for the layout to settle. The cut text depends on the label's final width and
    // must equal what the font's metrics make of the whole text at that width.
    QTRY_COMPARE(label->text(), metrics.elidedText(whole, Qt::ElideRight, label->contentsRect().width()));
    // U+2026 is the ellipsis character, so the end of the text shows that the name was cut.
    QVERIFY2(label->text().endsWith(QChar(0x2026)), qPrintable(label->text()));
    QCOMPARE(testsupport::shownToolTip(label->toolTip()).text, whole);
}

void tst_KlvWuConfiguration::geometryChangesTheRecordAtOnce()
{
    Fixture fixture;
    // The editor is not shown and no dialog surrounds it: changing the spin box's value alone
    // updates the record.
    w_klvWuConfiguration editor(nullptr, fixture.table.get());
    // The area of the fresh 30 cm stem, before the change.
    const double areaBefore = fixture.table->factors.outerArea;
    child<QDoubleSpinBox>(&editor, "spinStemDiameter")->setValue(40.0);
    QCOMPARE(fixture.table->factors.stemd, 40.0);
    QVERIFY(fixture.table->factors.outerArea > areaBefore);
    // The area field shows the record's new area with two fixed decimals.
    QCOMPARE(child<QLineEdit>(&editor, "txtAreaOuter")->text(),
             QString::number(fixture.table->factors.outerArea, 'f', 2));
    // The entry is never ended, yet the record already holds 2.5.
    typeInto(child<QLineEdit>(&editor, "txtOffsetInner"), "2.5");
    QCOMPARE(fixture.table->factors.offsetInner, 2.5);
    // The drawing follows: a 40 cm stem in a 460 pixel square is 10 px/cm.
    RenderArea* area = editor.crossSection()->renderArea();
    area->layOut(460, 460);
    QCOMPARE(area->scale(), 10.0);
}

// Typed over a diameter of 30 cm, "45" passes through 4 cm, whose radius
// less the bark leaves room for 1.99 cm of sapwood: the sapwood depth of
// 5 cm must stay as it is, and the diameter is taken when the entry ends.
void tst_KlvWuConfiguration::typingADiameterChangesNoOtherField()
{
    Fixture fixture;
    ShownDialog shown(fixture.table.get());
    QVERIFY(QTest::qWaitForWindowExposed(&shown.dialog));
    // Only "4" is in the field now, a 4 cm stem too small for the 5 cm sapwood. Even so, neither
    // the field nor the record changes and no conflict shows mid-entry.
    typeOver(shown.diameter, "4");
    QCOMPARE(shown.sapwood->value(), 5.0);
    QCOMPARE(fixture.table->factors.sapwooddepth, 5.0);
    QVERIFY(shown.conflict->isHidden());
    // The "5" goes to the dialog's focused widget, the diameter field, which then reads 45.
    QVERIFY(testsupport::typeText(&shown.dialog, "5"));
    // Tab ends the entry; only then is the diameter taken as 45 and checked against the sapwood.
    QVERIFY(testsupport::pressKey(&shown.dialog, Qt::Key_Tab));
    QCOMPARE(fixture.table->factors.stemd, 45.0);
    QCOMPARE(shown.sapwood->value(), 5.0);
    QCOMPARE(fixture.table->factors.sapwooddepth, 5.0);
    QVERIFY(shown.conflict->isHidden());
    QTest::mouseClick(child<QPushButton>(&shown.dialog, "btn_Apply"), Qt::LeftButton);
    QCOMPARE(shown.dialog.result(), int(QDialog::Accepted));
    // No question is asked, since 5 cm of sapwood fits a 45 cm stem.
    QVERIFY(prompt->messages.isEmpty());
    // stored() reads the store, so this shows that Apply saved the diameter.
    QCOMPARE(fixture.stored().stemd, 45.0);
    QCOMPARE(fixture.stored().sapwooddepth, 5.0);
}

// A diameter of 8.01 cm leaves room for 3.995 cm of sapwood, 3.99 cm in
// the field's two decimals: the form says so when the entry ends, keeps the
// 5 cm, and Apply lets the user go back or reduce the depth.
void tst_KlvWuConfiguration::aSapwoodDeeperThanTheStemIsPointedOutAndApplyAsks()
{
    Fixture fixture;
    ShownDialog shown(fixture.table.get());
    QVERIFY(QTest::qWaitForWindowExposed(&shown.dialog));
    // A stem of 8.01 cm has a radius of 4.005 cm; less the bark, that leaves 3.995 cm, shown as
    // 3.99, which is less than the 5 cm sapwood.
    typeOver(shown.diameter, "8.01");
    // Still hidden while the user is typing.
    QVERIFY(shown.conflict->isHidden());
    // Ending the entry with Tab is what shows the conflict.
    QVERIFY(testsupport::pressKey(&shown.dialog, Qt::Key_Tab));
    QVERIFY(!shown.conflict->isHidden());
    QCOMPARE(shown.conflict->text(), QString("The sapwood depth of 5.00 cm is more than the stem radius less the "
                                             "bark thickness, 3.99 cm."));
    // Every line of it shows.
    QTRY_VERIFY(shown.conflict->height() >= shown.conflict->heightForWidth(shown.conflict->width()));
    QCOMPARE(shown.sapwood->value(), 5.0);
    QCOMPARE(fixture.table->factors.stemd, 8.01);
    auto* apply = child<QPushButton>(&shown.dialog, "btn_Apply");
    // The queued No answers "Go back" to the question Apply asks.
    prompt->buttons.enqueue(QMessageBox::No);
    QTest::mouseClick(apply, Qt::LeftButton);
    QCOMPARE(prompt->messages.size(), 1);
    // The button texts in order: Yes reduces the depth, as the second Apply shows, and No goes
    // back.
    QCOMPARE(prompt->messages.last().buttonTexts, QStringList({"Reduce to 3.99 cm", "Go back"}));
    QVERIFY(shown.dialog.isVisible());
    QCOMPARE(shown.sapwood->value(), 5.0);
    // Going back saves nothing: the store still holds the 30 cm stem.
    QCOMPARE(fixture.stored().stemd, 30.0);
    // With Yes, the depth is reduced to the 3.99 cm shown, and the dialog accepts and saves.
    prompt->buttons.enqueue(QMessageBox::Yes);
    QTest::mouseClick(apply, Qt::LeftButton);
    QCOMPARE(shown.dialog.result(), int(QDialog::Accepted));
    QCOMPARE(shown.sapwood->value(), 3.99);
    QCOMPARE(fixture.stored().stemd, 8.01);
    QCOMPARE(fixture.stored().sapwooddepth, 3.99);
    QVERIFY(shown.conflict->isHidden());
}

void tst_KlvWuConfiguration::overrideAreasKeptAndReplaced()
{
    Fixture fixture;
    KlvWuConfigFactors& f = fixture.table->factors;
    // The record enters the editor already overriding, with areas 11, 22 and 33.
    f.override = true;
    f.orAreaO = 11;
    f.orAreaI = 22;
    f.orAreaR = 33;
    w_klvWuConfiguration editor(nullptr, fixture.table.get());
    auto* outer = child<QLineEdit>(&editor, "txtAreaOuter");
    // With override on, the area field shows the override value rather than the computed area.
    QCOMPARE(outer->text(), QString("11.00"));
    // The new diameter changes the computed area, but the field and the override both stay at 11.
    child<QDoubleSpinBox>(&editor, "spinStemDiameter")->setValue(35.0);
    QCOMPARE(outer->text(), QString("11.00"));
    QCOMPARE(f.orAreaO, 11.0);
    // Unticking clears the record's flag at once, and the field shows the computed area again.
    child<QCheckBox>(&editor, "chkOverride")->setChecked(false);
    QVERIFY(!f.override);
    QCOMPARE(outer->text(), QString::number(f.outerArea, 'f', 2));
    // Ticking again copies the shown computed area, as text with two decimals, into the override.
    // The override therefore equals the rounded area, not the exact one.
    child<QCheckBox>(&editor, "chkOverride")->setChecked(true);
    QVERIFY(f.override);
    QCOMPARE(f.orAreaO, QString::number(f.outerArea, 'f', 2).toDouble());
}

void tst_KlvWuConfiguration::cancelPutsTheRecordBack()
{
    Fixture fixture;
    // Set beforehand, to show that Cancel does not clear it.
    fixture.table->needsCalculation = true;
    // A copy taken before the dialog opens, since the dialog changes table->factors directly.
    const KlvWuConfigFactors before = fixture.table->factors;
    w_klvWaterUsageParameterDialog dialog(nullptr, fixture.table.get());
    QCOMPARE(dialog.windowTitle(), QString("Parameter Editor"));
    // Edits reach the live record at once, as the next checks show, and Cancel must undo them.
    child<QDoubleSpinBox>(&dialog, "spinStemDiameter")->setValue(45.0);
    child<QCheckBox>(&dialog, "chkOverride")->setChecked(true);
    QCOMPARE(fixture.table->factors.stemd, 45.0);
    testsupport::click(&dialog, "btn_Cancel");
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(fixture.table->factors.stemd, before.stemd);
    QCOMPARE(fixture.table->factors.override, before.override);
    QCOMPARE(fixture.table->factors.outerArea, before.outerArea);
    QCOMPARE(fixture.table->factors.sapVelocityFactor, before.sapVelocityFactor);
    // A computation that was due stays due.
    QVERIFY(fixture.table->needsCalculation);
    // Nothing was written to the store either.
    QCOMPARE(fixture.stored().stemd, before.stemd);
}

void tst_KlvWuConfiguration::escapePutsTheRecordBack()
{
    Fixture fixture;
    const double before = fixture.table->factors.barkt;
    w_klvWaterUsageParameterDialog dialog(nullptr, fixture.table.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    child<QDoubleSpinBox>(&dialog, "spinBarkThickness")->setValue(2.0);
    // Escape rejects the dialog the way Cancel does, and the record's bark thickness is restored.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(fixture.table->factors.barkt, before);
    // No computation is marked as due: the flag stays false, as in the fresh record.
    QVERIFY(!fixture.table->needsCalculation);
}

// Opened near the right edge of the screen, the dialog widened by the
// advanced options moves back so that its buttons can be reached.
void tst_KlvWuConfiguration::advancedOptionsKeepTheButtonsOnScreen()
{
    Fixture fixture;
    w_klvWaterUsageParameterDialog dialog(nullptr, fixture.table.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The part of the screen that windows may use.
    const QRect room = dialog.screen()->availableGeometry();
    // Puts the frame's right edge on the screen's right edge: left = right - width + 1 gives a
    // right edge of left + width - 1 = room.right().
    dialog.move(room.right() - dialog.frameGeometry().width() + 1, room.top() + 20);
    const int narrow = dialog.width();
    child<QCheckBox>(&dialog, "chkShowAdvancedOptions")->setChecked(true);
    // Ticking widens the dialog; QTRY_ waits for the resize.
    QTRY_VERIFY(dialog.width() > narrow);
    const QRect frame = dialog.frameGeometry();
    // The left edge must stay on screen; the right edge must too, unless the dialog is wider than
    // the screen and its left edge sits on the screen's left.
    QVERIFY(frame.left() >= room.left());
    // As far on the screen as its width allows.
    QVERIFY(frame.right() <= room.right() || frame.left() == room.left());
    QVERIFY(child<QWidget>(&dialog, "btn_Apply")->isVisible());
}

void tst_KlvWuConfiguration::advancedOptionsFitASmallScreen_data()
{
    // One run ticks the options after the dialog opens; the other has them shown from the start.
    QTest::addColumn<bool>("shownAtOpening");
    QTest::newRow("ticked in the dialog") << false;
    QTest::newRow("shown from the start") << true;
}

// The editor with its advanced options needs more room than the test
// platform's screen (800 x 600) has: the dialog stays within the screen,
// its buttons in view, and every field of every page can be scrolled to.
void tst_KlvWuConfiguration::advancedOptionsFitASmallScreen()
{
    QFETCH(bool, shownAtOpening);
    Fixture fixture;
    // Set in the record before the dialog is built, so the second row opens with the options
    // already shown.
    fixture.table->factors.showAdvancedOptions = shownAtOpening;
    w_klvWaterUsageParameterDialog dialog(nullptr, fixture.table.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QRect room = dialog.screen()->availableGeometry();
    const int narrow = dialog.width();
    child<QCheckBox>(&dialog, "chkShowAdvancedOptions")->setChecked(true);
    const QSize needed = dialog.editor()->minimumSizeHint();
    // Makes sure of the case under test: the editor alone does not fit the screen, so the dialog
    // must limit its size and scroll.
    QVERIFY(needed.width() > room.width() || needed.height() > room.height());
    // In the second row the dialog opened wide, so there is no widening to wait for.
    if (!shownAtOpening)
        QTRY_VERIFY(dialog.width() > narrow);
    // Fitted once: nothing goes on resizing it.
    QCoreApplication::processEvents();
    // The fitting's pending events are handled first, so the counter only sees resizes that keep
    // coming.
    ResizeCounter resizes;
    dialog.installEventFilter(&resizes);
    for (int pass = 0; pass < 10; ++pass)
        QCoreApplication::processEvents();
    // Ten more rounds of events changed the size no further.
    QCOMPARE(resizes.count, 0);
    QVERIFY(room.contains(dialog.frameGeometry()));
    for (const char* name : {"btn_Apply", "btn_Cancel"}) {
        auto* button = child<QPushButton>(&dialog, name);
        // Each button's rectangle, mapped into the dialog, lies wholly inside it, so no scrolling
        // is needed to reach it.
        QVERIFY(dialog.rect().contains(QRect(button->mapTo(&dialog, QPoint(0, 0)), button->size())));
    }
    auto* scroll = child<QScrollArea>(&dialog, "scrollEditor");
    auto* pages = child<QTabWidget>(&dialog, "tabAdvancedOptions");
    // Each tab page is checked in turn, since the fields of a page that is not current are not
    // visible.
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        for (QWidget* field : dialog.editor()->findChildren<QWidget*>()) {
            // Only fields that take focus and are visible on the current page count.
            if (field->focusPolicy() == Qt::NoFocus || !field->isVisibleTo(&dialog))
                continue;
            // With zero margins, the whole field must lie inside the viewport after scrolling, not
            // just part of it; the name of any field that does not is printed.
            scroll->ensureWidgetVisible(field, 0, 0);
            const QRect shown(field->mapTo(scroll->viewport(), QPoint(0, 0)), field->size());
            QVERIFY2(scroll->viewport()->rect().contains(shown), qPrintable(field->objectName()));
        }
    }
}

// Fields that only Apply reads (the smoothing, the species) are in the
// saved parameters at once, not only at the next save.
void tst_KlvWuConfiguration::applyStoresBeforeSaving()
{
    Fixture fixture;
    w_klvWaterUsageParameterDialog dialog(nullptr, fixture.table.get());
    // Smoothing settings and the species, the fields this test's comment says only Apply reads.
    child<QCheckBox>(&dialog, "chk_filtSmoothingEnabled")->setChecked(true);
    child<QComboBox>(&dialog, "cmb_filtSmoothingOption")->setCurrentIndex(1);
    // Index 0 of the amount list is 2.
    child<QComboBox>(&dialog, "cmb_filtSmoothingAmount")->setCurrentIndex(0);
    // Index 0 is Apple, key "A".
    child<QComboBox>(&dialog, "cmbSpecies")->setCurrentIndex(0);
    child<QDoubleSpinBox>(&dialog, "spinStemDiameter")->setValue(25.0);
    testsupport::click(&dialog, "btn_Apply");
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Apply marks a computation as due.
    QVERIFY(fixture.table->needsCalculation);
    QCOMPARE(fixture.table->factors.filtSmoothingAmount, 2);
    // Read back from the store, showing that Apply saved these fields rather than only setting
    // them in the record.
    const KlvWuConfigFactors saved = fixture.stored();
    QVERIFY(saved.filtSmoothingEnabled);
    QCOMPARE(saved.filtSmoothingType, 1);
    QCOMPARE(saved.filtSmoothingAmount, 2);
    QCOMPARE(saved.speciesKey, QString("A"));
    QCOMPARE(saved.stemd, 25.0);
}

void tst_KlvWuConfiguration::missingSpeciesAndOverlayStoreEmpty()
{
    Fixture fixture;
    // A key that is not among the Fixture's species.
    fixture.table->factors.speciesKey = "gone";
    fixture.table->factors.linkedInstrument = "PSY1A017";
    w_klvWaterUsageParameterDialog dialog(nullptr, fixture.table.get());
    // Neither value is in its list, so both combo boxes show no selection.
    QCOMPARE(child<QComboBox>(&dialog, "cmbSpecies")->currentIndex(), -1);
    QCOMPARE(child<QComboBox>(&dialog, "cmb_TZPSelection")->currentIndex(), -1);
    testsupport::click(&dialog, "btn_Apply");
    // Apply stores what the form shows: no species, no linked instrument and no overlay.
    QCOMPARE(fixture.table->factors.speciesKey, QString());
    QCOMPARE(fixture.table->factors.linkedInstrument, QString());
    QVERIFY(!fixture.table->linkedOverlay);
}

// Without species the list says where they are added; applied, it stores
// no species.
void tst_KlvWuConfiguration::anEmptySpeciesListSaysWhereToAddThem()
{
    Fixture fixture;
    // Cleared after the table is built and before the dialog opens, so the dialog finds no
    // species.
    fixture.controller->getSpecies().clear();
    fixture.table->factors.speciesKey = "A";
    ShownDialog shown(fixture.table.get());
    QVERIFY(QTest::qWaitForWindowExposed(&shown.dialog));
    auto* species = child<QComboBox>(&shown.dialog, "cmbSpecies");
    // A single entry, the hint, which stands for no species.
    QCOMPARE(species->count(), 1);
    QCOMPARE(species->currentText(), QString("None yet: add species under Area Usage Calculation Options"));
    // The whole of it shows.
    QVERIFY(species->width() >= species->sizeHint().width());
    testsupport::click(&shown.dialog, "btn_Apply");
    QCOMPARE(shown.dialog.result(), int(QDialog::Accepted));
    // The hint is not stored as a species: the old key "A" is replaced by an empty one.
    QCOMPARE(fixture.stored().speciesKey, QString());
}

void tst_KlvWuConfiguration::loadDefaultsChangesOnlyTheFactors()
{
    Fixture fixture;
    KlvWuConfigFactors& f = fixture.table->factors;
    // Factors away from the defaults, plus an offset and a filter setting that Load defaults must
    // leave alone.
    f.factork = 0.003;
    f.factorswdryweight = 0.7;
    f.factorwoundidx = 5;
    f.offsetOuter = 1.25;
    f.filtMinEnabled = true;
    f.calculateAreas();
    w_klvWuConfiguration editor(nullptr, fixture.table.get());
    // Fills the factor fields with the defaults, written in a shorter form than the five decimals
    // shown on opening.
    testsupport::click(&editor, "btn_LoadSapVelocityDefaults");
    QCOMPARE(child<QLineEdit>(&editor, "txtFactorK")->text(), QString("0.0025"));
    QCOMPARE(child<QLineEdit>(&editor, "txtFactorSapwoodDryWeight")->text(), QString("0.5"));
    QCOMPARE(child<QLineEdit>(&editor, "txtFactorSapwoodFreshWeight")->text(), QString("1.0"));
    QCOMPARE(child<QLineEdit>(&editor, "txtFactorSapwoodFreshVolume")->text(), QString("1.0"));
    QCOMPARE(child<QComboBox>(&editor, "cmbWoundDiameter")->currentText(), QString("0.17"));
    QCOMPARE(f.factork, 0.0025);
    QCOMPARE(f.factorswdryweight, 0.5);
    // Wound index 0 is the entry "0.17".
    QCOMPARE(f.factorwoundidx, 0);
    // The defaults give a factor of about 1.11211, the 1.1121 shown in formShowsTheRecord.
    QVERIFY(std::fabs(f.sapVelocityFactor - 1.11211) < 1e-5);
    // Fields outside the sap-velocity factors keep their values.
    QCOMPARE(f.offsetOuter, 1.25);
    QVERIFY(f.filtMinEnabled);
    QCOMPARE(child<QLineEdit>(&editor, "txtOffsetOuter")->text(), QString("1.25"));
}

void tst_KlvWuConfiguration::zeroDryWeightOrVolumeRefused_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    // Zero written as "0" and as "0.00", and text that is no number, in the dry weight, the fresh
    // volume and factor k.
    QTest::newRow("dry weight 0") << "txtFactorSapwoodDryWeight" << "0";
    QTest::newRow("fresh volume 0") << "txtFactorSapwoodFreshVolume" << "0.00";
    QTest::newRow("dry weight no number") << "txtFactorSapwoodDryWeight" << "abc";
    QTest::newRow("factor k no number") << "txtFactorK" << "x";
}

void tst_KlvWuConfiguration::zeroDryWeightOrVolumeRefused()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    Fixture fixture;
    const KlvWuConfigFactors before = fixture.table->factors;
    w_klvWaterUsageParameterDialog dialog(nullptr, fixture.table.get());
    // The field is looked up by the name given in the row.
    typeInto(dialog.findChild<QLineEdit*>(field), text);
    // Typing never makes the factor infinite or 0.
    QCOMPARE(fixture.table->factors.sapVelocityFactor, before.sapVelocityFactor);
    testsupport::click(&dialog, "btn_Apply");
    // Apply asks exactly once, with a message titled like the dialog that says the value must be
    // above 0.
    QCOMPARE(prompt->messages.size(), 1);
    QCOMPARE(prompt->messages.first().title, QString("Parameter Editor"));
    QVERIFY(prompt->messages.first().text.contains("above 0"));
    // A result of 0: the dialog was not accepted.
    QVERIFY(!dialog.result());
    QVERIFY(!fixture.table->needsCalculation);
    // Nothing was stored.
    QCOMPARE(fixture.stored().factorswdryweight, before.factorswdryweight);
}

// Shown with a decimal comma, typed with one, read as typed; the defaults
// are written the same way, so they read back as what they say.
void tst_KlvWuConfiguration::commaLocaleFactors()
{
    Fixture fixture;
    KlvWuConfigFactors& f = fixture.table->factors;
    w_klvWaterUsageParameterDialog dialog(nullptr, fixture.table.get());
    auto* dry = child<QLineEdit>(&dialog, "txtFactorSapwoodDryWeight");
    // The fresh record shown in the comma locale: "0,00250" and "0,50".
    QCOMPARE(child<QLineEdit>(&dialog, "txtFactorK")->text(), QString("0,00250"));
    QCOMPARE(dry->text(), QString("0,50"));
    // The comma is read as the decimal separator, so "0,6" gives 0.6, not 0 or 6.
    typeInto(dry, "0,6");
    QCOMPARE(f.factorswdryweight, 0.6);
    QVERIFY(std::isfinite(f.sapVelocityFactor) && f.sapVelocityFactor > 0);
    QVERIFY(child<QLabel>(&dialog, "lbl_CalculatedFlowMultiplier")->text().contains(','));
    // The defaults are written with commas too, and read back as 0.0025 and 0.5.
    testsupport::click(&dialog, "btn_LoadSapVelocityDefaults");
    QCOMPARE(child<QLineEdit>(&dialog, "txtFactorK")->text(), QString("0,0025"));
    QCOMPARE(dry->text(), QString("0,5"));
    QCOMPARE(f.factork, 0.0025);
    QCOMPARE(f.factorswdryweight, 0.5);
    QVERIFY(std::fabs(f.sapVelocityFactor - 1.11211) < 1e-5);
    // An offset typed with a comma is accepted by Apply without a message.
    typeInto(child<QLineEdit>(&dialog, "txtOffsetOuter"), "1,5");
    testsupport::click(&dialog, "btn_Apply");
    QVERIFY(prompt->messages.isEmpty());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(f.offsetOuter, 1.5);
    // The store holds the default 0.5, not the typed 0.6.
    QCOMPARE(fixture.stored().factorswdryweight, 0.5);
}

void tst_KlvWuConfiguration::defaultCommaLocale()
{
    // Only the default locale changes; the system locale is left as it is.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    commaLocaleFactors();
}

// The system locale comes from the environment, so the check runs in a child
// process of this test with LC_ALL set.
void tst_KlvWuConfiguration::systemCommaLocale()
{
    // The variable is set only in the child process, so the checks run here.
    if (qEnvironmentVariableIsSet(LocaleChildVariable)) {
        // The default follows the system locale, which the environment set for the child.
        QLocale::setDefault(QLocale::system());
        // Fails before commaLocaleFactors runs if the environment did not give a comma locale.
        QCOMPARE(QLocale().decimalPoint(), QChar(','));
        commaLocaleFactors();
        return;
    }
    QByteArray output;
    // In the parent, this slot is run in a child with the variable set; the child's output is
    // printed if it fails.
    QVERIFY2(testsupport::passesInCommaLocale("systemCommaLocale", LocaleChildVariable, &output), output.constData());
}

QTEST_MAIN(tst_KlvWuConfiguration)
#include "tst_klvwuconfiguration.moc"
