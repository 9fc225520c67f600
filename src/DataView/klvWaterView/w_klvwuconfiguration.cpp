/*
 * Edits the factors of one KlvWuTable in place while the user works. A change to the geometry, the
 * method, the wound size, the override or a factor that parses as a number goes through
 * updateParameters, which reads the form into the factors, recomputes the areas and shows the
 * derived multipliers, the cross-section drawing and any geometry conflict. initialiseDisplay
 * fills the form from the factors with the signals of most fields blocked, so that filling it does
 * not write half-filled values back. The owner calls checkSapVelocityInputs and
 * resolveGeometryConflict before storeAllParameters, which also takes the filter, species and
 * linked-instrument choices that are read only there.
 */
#include "w_klvwuconfiguration.h"

#include "DataView/TevData/tevdata.h"
#include "Helper/plaintext.h"
#include "Helper/prompt.h"
#include "Helper/utility.h"
#include "klvdata/klvwuoverlay.h"
#include "klvdata/klvwutable.h"
#include "klvwuclass.h"
#include "ui_w_klvwuconfiguration.h"
#include "w_treecrosssection.h"

#include <QDebug>
#include <QDoubleSpinBox>
#include <cmath>

w_klvWuConfiguration::w_klvWuConfiguration(QWidget* parent, KlvWuTable* shownTable)
    : QWidget(parent)
    , ui(new Ui::w_klvWuConfiguration)
    , table(shownTable)
{
    ui->setupUi(this);
    // Without keyboard tracking these fields emit valueChanged only when the entry is finished, so
    // typing 12 does not first recompute with 1; finishGeometryEntries commits text still being
    // typed.
    for (QDoubleSpinBox* field : {ui->spinStemDiameter, ui->spinBarkThickness, ui->spinSapwoodDepth})
        field->setKeyboardTracking(false);
    // Hidden until showGeometryConflict finds a sapwood depth that does not fit.
    ui->lbl_GeometryConflict->hide();
    drawing = new w_treeCrossSection(this);
    ui->layout_Graphical->addWidget(drawing);
    initialiseDisplay();
}

w_klvWuConfiguration::~w_klvWuConfiguration()
{
    delete ui;
}

QString w_klvWuConfiguration::number(double value, int decimals)
{
    return GetStringFromDouble(value, decimals, true);
}

double w_klvWuConfiguration::read(const QLineEdit* field)
{
    // Unlike readFactor, this stores whatever the helper returns, even for text that is no number.
    return GetDoubleFromLocaleString(field->text(), nullptr);
}

void w_klvWuConfiguration::readFactor(const QLineEdit* field, bool positive, double* value)
{
    bool ok = false;
    const double read = GetDoubleFromLocaleString(field->text(), &ok);
    // The previous value stays when the text is no number or, where positive is asked for, not
    // above 0: a 0 in the dry-weight field leaves the old factor.
    if (ok && (!positive || read > 0.0))
        *value = read;
}

void w_klvWuConfiguration::initialiseDisplay()
{
    qDebug() << "initialise display";
    KlvWuConfigFactors& f = table->factors;
    // A name from a file can be longer than the editor is wide.
    setElidedPlainLabelText(ui->labelInstrumentName, table->serialNumber() + QStringLiteral("(")
                                                         + table->instrumentName() + QStringLiteral(")"));
    {
        // Each of these would call updateParameters or store into the factors as it is set;
        // without blocking, setting the stem diameter would read the bark and sapwood fields while
        // they still hold old values.
        const QList<QObject*> quiet{ui->spinStemDiameter, ui->spinBarkThickness, ui->spinSapwoodDepth,
                                    ui->spinProbeSpacer, ui->chkOverride, ui->txtAreaOuter, ui->txtAreaInner,
                                    ui->txtAreaRemainder, ui->cmbCalculationType, ui->chkShowAdvancedOptions,
                                    ui->txtFactorK, ui->txtFactorSapwoodFreshWeight, ui->txtFactorSapwoodDryWeight,
                                    ui->txtFactorSapwoodFreshVolume, ui->cmbWoundDiameter};
        for (QObject* object : quiet)
            object->blockSignals(true);
        // Set from the checkbox's current state, since setting the checkbox below emits
        // stateChanged only when its state changes.
        ui->tabAdvancedOptions->setVisible(ui->chkShowAdvancedOptions->isChecked());
        ui->spinStemDiameter->setValue(f.stemd);
        ui->spinBarkThickness->setValue(f.barkt);
        ui->spinSapwoodDepth->setValue(f.sapwooddepth);
        ui->spinProbeSpacer->setValue(f.probeSpacer);
        ui->cmbCalculationType->setCurrentIndex(f.method);
        qDebug() << table->instrumentName() << "reading as " << f.override;
        ui->chkOverride->setChecked(f.override);
        // With the override on, the typed areas are shown; otherwise the computed ones.
        ui->txtAreaOuter->setText(number(f.override ? f.orAreaO : f.outerArea, 2));
        ui->txtAreaInner->setText(number(f.override ? f.orAreaI : f.innerArea, 2));
        ui->txtAreaRemainder->setText(number(f.override ? f.orAreaR : f.remainderArea, 2));
        ui->txtOffsetOuter->setText(number(f.offsetOuter, 2));
        ui->txtOffsetInner->setText(number(f.offsetInner, 2));
        ui->txtFactorK->setText(number(f.factork, 5));
        ui->txtFactorSapwoodDryWeight->setText(number(f.factorswdryweight, 2));
        ui->txtFactorSapwoodFreshVolume->setText(number(f.factorswfreshVolume, 2));
        ui->txtFactorSapwoodFreshWeight->setText(number(f.factorswfreshweigh, 2));
        ui->cmbWoundDiameter->setCurrentIndex(f.factorwoundidx);
        ui->lbl_CalculatedFlowMultiplier->setText(number(f.sapVelocityFactor, 4));
        ui->lbl_CalculatedVsFactor->setText(number(f.woundCoefficient, 4));
        ui->chk_filtMinEnabled->setChecked(f.filtMinEnabled);
        ui->txt_filtMinValue->setText(number(f.filtMinValue, 3));
        ui->chk_filtMaxEnabled->setChecked(f.filtMaxEnabled);
        ui->txt_filtMaxValue->setText(number(f.filtMaxValue, 3));
        ui->cmb_filtSmoothingOption->setCurrentIndex(f.filtSmoothingType);
        ui->chk_filtSmoothingEnabled->setChecked(f.filtSmoothingEnabled);
        // The amount combo starts at an amount of 2, so amount 5 is index 3; storeAllParameters
        // adds the 2 back.
        ui->cmb_filtSmoothingAmount->setCurrentIndex(f.filtSmoothingAmount - 2);
        fillSpecies();
        for (QObject* object : quiet)
            object->blockSignals(false);
    }
    ui->chkShowAdvancedOptions->setChecked(f.showAdvancedOptions);
    // Done after the signals are released, from the factors as now loaded.
    passGeometryToDrawing();
    fillOverlays();
    // Needs the overlay entries just filled; an instrument not among them leaves no entry
    // selected.
    selectLinkedInstrument();
    ui->chk_ShowTZPoverlay->setChecked(f.showLinkedInstrumet);
    // Set directly as well, because setChecked emits toggled only on a change.
    ui->cmb_TZPSelection->setEnabled(f.showLinkedInstrumet);
    showGeometryConflict();
    ui->cmbSpecies->setFocus();
}

// Without species the list says where they are added, in an entry that
// stands for no species.
void w_klvWuConfiguration::fillSpecies()
{
    ui->cmbSpecies->clear();
    // Reset on each fill so that a width set for the hint does not stay once species exist.
    ui->cmbSpecies->setMinimumWidth(0);
    const QList<KlvWuSpecies>& species = table->controller()->getSpecies();
    if (species.isEmpty()) {
        ui->cmbSpecies->addItem(QStringLiteral("None yet: add species under Area Usage Calculation Options"));
        // The form would cut the hint short.
        ui->cmbSpecies->setMinimumWidth(ui->cmbSpecies->sizeHint().width());
        return;
    }
    for (const KlvWuSpecies& entry : species)
        ui->cmbSpecies->addItem(entry.name, entry.key);
    // Adding an item to an empty combo selects it; clearing the selection first means a key that
    // is not found leaves no species chosen rather than the first one.
    ui->cmbSpecies->setCurrentIndex(-1);
    ui->cmbSpecies->setCurrentIndex(ui->cmbSpecies->findData(table->factors.speciesKey));
}

void w_klvWuConfiguration::fillOverlays()
{
    ui->cmb_TZPSelection->clear();
    for (const KlvWuTzpOverlay* overlay : table->controller()->getOverlays()) {
        TevData* data = overlay->dataSet;
        // Overlays without a data set get no entry.
        if (!data)
            continue;
        QString text = data->getSerialNumber() + QStringLiteral(" ");
        if (!data->getInstrumentName().trimmed().isEmpty())
            text += data->getInstrumentName().trimmed();
        if (!data->getComment().trimmed().isEmpty())
            text += QStringLiteral(" (") + data->getComment().trimmed() + QStringLiteral(") ");
        // The entry's data is the serial number, which selectLinkedInstrument and
        // storeLinkedInstrument match against linkedInstrument.
        ui->cmb_TZPSelection->addItem(text, data->getSerialNumber());
    }
}

void w_klvWuConfiguration::passGeometryToDrawing()
{
    const KlvWuConfigFactors& f = table->factors;
    drawing->on_spinBox_StemDiameter_valueChanged(f.stemd);
    drawing->on_spinBox_SapwoodDepth_valueChanged(f.sapwooddepth);
    drawing->on_spinBox_BarkDepth_valueChanged(f.barkt);
    drawing->on_doubleSpinBox_valueChanged(f.probeSpacer);
}

void w_klvWuConfiguration::updateParameters()
{
    KlvWuConfigFactors& f = table->factors;
    // The areas are recomputed from the geometry just read; with the override on, the typed areas
    // are then taken, otherwise the computed areas replace the fields' text and the override flag
    // is cleared.
    readGeometryAndFactors();
    f.calculateAreas();
    if (ui->chkOverride->isChecked())
        readOverride();
    else
        showAreas();
    ui->lbl_CalculatedFlowMultiplier->setText(number(f.sapVelocityFactor, 5));
    ui->lbl_CalculatedVsFactor->setText(number(f.woundCoefficient, 4));
    passGeometryToDrawing();
    showGeometryConflict();
}

// In the field's two decimals, rounded down: half a diameter can have a
// third one, and a depth rounded up would not fit.
double w_klvWuConfiguration::deepestSapwood() const
{
    const double room = ui->spinStemDiameter->value() * 0.5 - ui->spinBarkThickness->value();
    // With stem 25.05 and bark 0.5, room is 12.025 and the result 12.02; the 1e-6 keeps a room
    // such as 12.02, stored just below 1202 hundredths, from dropping to 12.01, and bark thicker
    // than the radius gives 0.
    return qMax(0.0, std::floor(room * 100.0 + 1e-6) / 100.0);
}

// The fields hold two decimals; a difference below their last is none.
bool w_klvWuConfiguration::geometryConflicts() const
{
    // A depth of 12.02 against a deepest of 12.02 is no conflict, whatever the last bits of the
    // doubles.
    return ui->spinSapwoodDepth->value() > deepestSapwood() + 0.001;
}

void w_klvWuConfiguration::showGeometryConflict()
{
    const bool conflict = geometryConflicts();
    ui->lbl_GeometryConflict->setVisible(conflict);
    if (conflict)
        ui->lbl_GeometryConflict->setText(
            QStringLiteral("The sapwood depth of %1 cm is more than the stem radius less the bark thickness, %2 cm.")
                .arg(number(ui->spinSapwoodDepth->value(), 2), number(deepestSapwood(), 2)));
    makeRoomForWrappedLines();
}

// The window's layout gives a wrapped message the height of one width it
// guesses, which can leave out its last line: once the message has its
// width, its lines' height becomes its least, and the window grows to it.
void w_klvWuConfiguration::makeRoomForWrappedLines()
{
    QLabel* message = ui->lbl_GeometryConflict;
    // Reset first so that a hidden or shorter message does not keep an earlier minimum.
    message->setMinimumHeight(0);
    if (message->isHidden() || !isVisible())
        return;
    if (QLayout* layout = window()->layout())
        layout->activate();
    message->setMinimumHeight(message->heightForWidth(message->width()));
}

void w_klvWuConfiguration::finishGeometryEntries()
{
    for (QDoubleSpinBox* field : {ui->spinStemDiameter, ui->spinBarkThickness, ui->spinSapwoodDepth})
        field->interpretText();
}

bool w_klvWuConfiguration::resolveGeometryConflict()
{
    // Text still being typed is committed first, so the check sees what the form shows; each
    // committed change runs updateParameters.
    finishGeometryEntries();
    if (!geometryConflicts())
        return true;
    const QString deepest = number(deepestSapwood(), 2);
    // No is the default, so pressing Enter goes back to the form.
    const QMessageBox::StandardButton answer = prompt::labelledQuestion(
        this, QStringLiteral("Parameter Editor"),
        ui->lbl_GeometryConflict->text() + QStringLiteral("\nReduce the sapwood depth to %1 cm?").arg(deepest),
        {{QMessageBox::Yes, QStringLiteral("Reduce to %1 cm").arg(deepest)},
         {QMessageBox::No, QStringLiteral("Go back")}},
        QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return false;
    // Setting the value emits valueChanged, so updateParameters writes the reduced depth into the
    // factors and hides the message.
    ui->spinSapwoodDepth->setValue(deepestSapwood());
    return true;
}

void w_klvWuConfiguration::readGeometryAndFactors()
{
    KlvWuConfigFactors& f = table->factors;
    f.stemd = ui->spinStemDiameter->value();
    f.barkt = ui->spinBarkThickness->value();
    f.sapwooddepth = ui->spinSapwoodDepth->value();
    f.probeSpacer = ui->spinProbeSpacer->value();
    f.method = ui->cmbCalculationType->currentIndex();
    // Factor k and the fresh weight take any number; the dry weight and fresh volume keep their
    // old value unless the text is above 0.
    readFactor(ui->txtFactorK, false, &f.factork);
    readFactor(ui->txtFactorSapwoodDryWeight, true, &f.factorswdryweight);
    readFactor(ui->txtFactorSapwoodFreshVolume, true, &f.factorswfreshVolume);
    readFactor(ui->txtFactorSapwoodFreshWeight, false, &f.factorswfreshweigh);
    f.factorwoundidx = ui->cmbWoundDiameter->currentIndex();
    f.offsetOuter = read(ui->txtOffsetOuter);
    f.offsetInner = read(ui->txtOffsetInner);
}

void w_klvWuConfiguration::readOverride()
{
    KlvWuConfigFactors& f = table->factors;
    f.override = true;
    f.orAreaO = read(ui->txtAreaOuter);
    f.orAreaI = read(ui->txtAreaInner);
    f.orAreaR = read(ui->txtAreaRemainder);
}

void w_klvWuConfiguration::showAreas()
{
    KlvWuConfigFactors& f = table->factors;
    f.override = false;
    ui->txtAreaOuter->setText(number(f.outerArea, 2));
    ui->txtAreaInner->setText(number(f.innerArea, 2));
    ui->txtAreaRemainder->setText(number(f.remainderArea, 2));
}

void w_klvWuConfiguration::storeAllParameters()
{
    KlvWuConfigFactors& f = table->factors;
    // Text still being typed in the geometry fields would otherwise not be stored.
    finishGeometryEntries();
    readGeometryAndFactors();
    if (ui->chkOverride->isChecked())
        readOverride();
    else
        showAreas();
    f.filtMinEnabled = ui->chk_filtMinEnabled->isChecked();
    f.filtMinValue = read(ui->txt_filtMinValue);
    f.filtMaxEnabled = ui->chk_filtMaxEnabled->isChecked();
    f.filtMaxValue = read(ui->txt_filtMaxValue);
    f.filtSmoothingEnabled = ui->chk_filtSmoothingEnabled->isChecked();
    f.filtSmoothingAmount = ui->cmb_filtSmoothingAmount->currentIndex() + 2;
    f.filtSmoothingType = ui->cmb_filtSmoothingOption->currentIndex();
    f.showAdvancedOptions = ui->chkShowAdvancedOptions->isChecked();
    // The placeholder shown without species has no data, so it stores an empty key as no selection
    // does.
    f.speciesKey = ui->cmbSpecies->currentIndex() >= 0 ? ui->cmbSpecies->currentData().toString() : QString();
    storeLinkedInstrument();
    f.showLinkedInstrumet = ui->chk_ShowTZPoverlay->isChecked();
}

void w_klvWuConfiguration::storeLinkedInstrument()
{
    const int index = ui->cmb_TZPSelection->currentIndex();
    table->factors.linkedInstrument = index >= 0 ? ui->cmb_TZPSelection->currentData().toString() : QString();
    // The overlay is linked again from the key just stored.
    table->linkOverlay();
}

void w_klvWuConfiguration::selectLinkedInstrument()
{
    ui->cmb_TZPSelection->setCurrentIndex(ui->cmb_TZPSelection->findData(table->factors.linkedInstrument));
}

bool w_klvWuConfiguration::checkSapVelocityInputs()
{
    bool ok = true;
    // Every field is read even after a failure, and all four failures share one warning; the
    // limits are those readFactor keeps.
    for (const QLineEdit* field : {ui->txtFactorK, ui->txtFactorSapwoodFreshWeight}) {
        bool converted = false;
        GetDoubleFromLocaleString(field->text(), &converted);
        ok = ok && converted;
    }
    for (const QLineEdit* field : {ui->txtFactorSapwoodDryWeight, ui->txtFactorSapwoodFreshVolume}) {
        bool converted = false;
        const double value = GetDoubleFromLocaleString(field->text(), &converted);
        ok = ok && converted && value > 0.0;
    }
    if (!ok)
        prompt::warning(this, QStringLiteral("Parameter Editor"),
                        QStringLiteral("The sap velocity factors must be numbers, and the sapwood dry weight and "
                                       "fresh volume must be above 0."));
    return ok;
}

void w_klvWuConfiguration::on_spinStemDiameter_valueChanged(double)
{
    // Each geometry, method, wound and override change recomputes the whole editor.
    updateParameters();
}

void w_klvWuConfiguration::on_spinBarkThickness_valueChanged(double)
{
    updateParameters();
}

void w_klvWuConfiguration::on_spinSapwoodDepth_valueChanged(double)
{
    updateParameters();
}

void w_klvWuConfiguration::on_spinProbeSpacer_valueChanged(double)
{
    updateParameters();
}

void w_klvWuConfiguration::on_cmbCalculationType_currentIndexChanged(int)
{
    updateParameters();
}

void w_klvWuConfiguration::on_cmbWoundDiameter_currentIndexChanged(int)
{
    updateParameters();
}

void w_klvWuConfiguration::on_chkOverride_toggled(bool)
{
    updateParameters();
}

// The factor fields are checked in the locale they are read in: a text that
// is no number yet (typing) changes nothing.
void w_klvWuConfiguration::on_txtFactorK_textChanged(QString text)
{
    bool ok = false;
    GetDoubleFromLocaleString(text, &ok);
    if (ok)
        updateParameters();
}

void w_klvWuConfiguration::on_txtFactorSapwoodFreshWeight_textChanged(QString text)
{
    // The three other factor fields share the check on k, so a dry weight of 0 still runs
    // updateParameters, and readFactor keeps the old value.
    on_txtFactorK_textChanged(text);
}

void w_klvWuConfiguration::on_txtFactorSapwoodDryWeight_textChanged(QString text)
{
    on_txtFactorK_textChanged(text);
}

void w_klvWuConfiguration::on_txtFactorSapwoodFreshVolume_textChanged(QString text)
{
    on_txtFactorK_textChanged(text);
}

void w_klvWuConfiguration::on_txtOffsetOuter_textChanged(QString)
{
    // Stored at once, with no recomputation.
    table->factors.offsetOuter = read(ui->txtOffsetOuter);
}

void w_klvWuConfiguration::on_txtOffsetInner_cursorPositionChanged(int, int)
{
    table->factors.offsetInner = read(ui->txtOffsetInner);
}

void w_klvWuConfiguration::on_txtAreaOuter_textChanged(QString)
{
    // Without the override the field shows computed areas, which showAreas keeps in the factors.
    if (ui->chkOverride->isChecked())
        table->factors.orAreaO = read(ui->txtAreaOuter);
}

void w_klvWuConfiguration::on_txtAreaInner_textChanged(QString)
{
    if (ui->chkOverride->isChecked())
        table->factors.orAreaI = read(ui->txtAreaInner);
}

void w_klvWuConfiguration::on_txtAreaRemainder_textChanged(QString)
{
    if (ui->chkOverride->isChecked())
        table->factors.orAreaR = read(ui->txtAreaRemainder);
}

void w_klvWuConfiguration::on_chkShowAdvancedOptions_stateChanged(int)
{
    // Showing the advanced tab changes the editor's size, which the dialog follows through the
    // editor's layout requests.
    ui->tabAdvancedOptions->setVisible(ui->chkShowAdvancedOptions->isChecked());
}

void w_klvWuConfiguration::on_chk_ShowTZPoverlay_toggled(bool checked)
{
    ui->cmb_TZPSelection->setEnabled(checked);
}

// The defaults in the form's own locale, so that they read back as written.
void w_klvWuConfiguration::on_btn_LoadSapVelocityDefaults_clicked()
{
    {
        // Blocked so that each setText does not recompute with the other defaults still unset; one
        // updateParameters runs after the blockers go out of scope.
        const QSignalBlocker k(ui->txtFactorK);
        const QSignalBlocker dry(ui->txtFactorSapwoodDryWeight);
        const QSignalBlocker fresh(ui->txtFactorSapwoodFreshWeight);
        const QSignalBlocker volume(ui->txtFactorSapwoodFreshVolume);
        const QSignalBlocker wound(ui->cmbWoundDiameter);
        ui->txtFactorK->setText(number(0.0025, 4));
        ui->txtFactorSapwoodDryWeight->setText(number(0.5, 1));
        ui->txtFactorSapwoodFreshWeight->setText(number(1.0, 1));
        ui->txtFactorSapwoodFreshVolume->setText(number(1.0, 1));
        ui->cmbWoundDiameter->setCurrentIndex(0);
    }
    updateParameters();
}
