/*
 * Implements the voltage-divider dialog: ten check boxes form a bit mask and six preset buttons
 * recall, store or erase tick patterns. Save and Clear only arm a mode; the next preset button
 * press carries it out, then storePresets rewrites the file, refreshes the button labels and drops
 * the highlight. The presets are loaded once, when the dialog is built, and kept in memory, so a
 * failed save still leaves them usable until the window closes. OK copies the ticked mask to the
 * opener's variable; Cancel leaves it untouched.
 */
#include "DeviceSetup/Widgets/w_gwnresistorconfiguration.h"

#include "Helper/prompt.h"
#include "ui_w_gwnresistorconfiguration.h"

#include <QDebug>
#include <QPointer>

namespace {
const QString ARMED_STYLE = QStringLiteral("background-color:yellow");
} // namespace

w_GWNResistorConfiguration::w_GWNResistorConfiguration(QWidget* parent, unsigned initialMask, unsigned* resultMask,
                                                       const QString& presetFile)
    : QDialog(parent)
    , ui(new Ui::w_GWNResistorConfiguration)
    , m_presetFile(presetFile)
    , m_initialMask(initialMask)
    , m_resultMask(resultMask)
{
    ui->setupUi(this);
    QStringList warnings;
    m_presets = loadGwnPresets(m_presetFile, &warnings);
    for (const QString& warning : qAsConst(warnings))
        qWarning() << "Voltage divider presets:" << warning;
    showPresetNames();
    // setInputMask touches only the ten boxes, which is why bits 10 and above of the initial mask
    // have no effect.
    setInputMask(m_initialMask);
}

w_GWNResistorConfiguration::~w_GWNResistorConfiguration()
{
    delete ui;
}

QList<QCheckBox*> w_GWNResistorConfiguration::inputBoxes() const
{
    // The order is the bit order: box i stands for bit i, input i+1.
    return {ui->chk_a1, ui->chk_a2, ui->chk_a3, ui->chk_a4, ui->chk_a5,
            ui->chk_a6, ui->chk_a7, ui->chk_a8, ui->chk_a9, ui->chk_a10};
}

QList<QPushButton*> w_GWNResistorConfiguration::presetButtons() const
{
    return {ui->btn_1, ui->btn_2, ui->btn_3, ui->btn_4, ui->btn_5, ui->btn_6};
}

void w_GWNResistorConfiguration::on_btn_Save_clicked()
{
    // Arming one mode disarms the other, so a preset press never both saves and clears.
    m_saveArmed = true;
    m_clearArmed = false;
    highlightPresetButtons();
}

void w_GWNResistorConfiguration::on_btn_Clear_clicked()
{
    m_clearArmed = true;
    m_saveArmed = false;
    highlightPresetButtons();
}

void w_GWNResistorConfiguration::on_btn_1_clicked() { presetPressed(0); }
void w_GWNResistorConfiguration::on_btn_2_clicked() { presetPressed(1); }
void w_GWNResistorConfiguration::on_btn_3_clicked() { presetPressed(2); }
void w_GWNResistorConfiguration::on_btn_4_clicked() { presetPressed(3); }
void w_GWNResistorConfiguration::on_btn_5_clicked() { presetPressed(4); }
void w_GWNResistorConfiguration::on_btn_6_clicked() { presetPressed(5); }

void w_GWNResistorConfiguration::presetPressed(int index)
{
    // Save is checked before Clear; with neither armed, the press recalls the preset, and an empty
    // or malformed pattern leaves the ticks as they are.
    if (m_saveArmed)
        savePreset(index);
    else if (m_clearArmed)
        clearPreset(index);
    else
        setPattern(m_presets[size_t(index)].pattern);
}

void w_GWNResistorConfiguration::savePreset(int index)
{
    // The prompt runs its own event loop, during which this dialog may be deleted; self turns null
    // then, and nothing below may touch members.
    QPointer<w_GWNResistorConfiguration> self(this);
    bool ok = false;
    const QString name = prompt::text(this, "QInputDialog::getText()", "Button name:", QLineEdit::Normal, QString(), &ok);
    if (!self)
        return;
    // A cancelled or empty name keeps the old name, but the current ticks are still stored under
    // the button.
    if (ok && !name.isEmpty()) {
        if (isValidGwnPresetName(name))
            m_presets[size_t(index)].name = name;
        else
            prompt::warning(this, "Presets", "A button name may not hold a comma or a line break; the name is kept.");
        if (!self)
            return;
    }
    m_presets[size_t(index)].pattern = getPattern();
    m_saveArmed = false;
    storePresets();
}

void w_GWNResistorConfiguration::clearPreset(int index)
{
    // Empties both name and pattern, so the file gets the line "n,," and the button goes blank.
    m_presets[size_t(index)] = GwnPreset();
    m_clearArmed = false;
    storePresets();
}

void w_GWNResistorConfiguration::storePresets()
{
    QString reason;
    // The labels are refreshed and the highlight removed whether or not the write succeeded; the
    // callers have already disarmed their mode.
    const bool saved = saveGwnPresets(m_presetFile, m_presets, &reason);
    showPresetNames();
    clearPresetHighlight();
    if (!saved)
        prompt::warning(this, "Presets", "The presets could not be saved (" + reason + "); they last while this window is open.");
}

void w_GWNResistorConfiguration::showPresetNames()
{
    const QList<QPushButton*> buttons = presetButtons();
    for (int i = 0; i < buttons.size(); ++i)
        buttons.at(i)->setText(m_presets[size_t(i)].name);
}

QString w_GWNResistorConfiguration::getPattern() const
{
    return gwnPatternFromMask(getInputMask());
}

void w_GWNResistorConfiguration::setPattern(const QString& pattern)
{
    const int mask = gwnMaskFromPattern(pattern);
    if (mask >= 0)
        setInputMask(unsigned(mask));
}

void w_GWNResistorConfiguration::setInputMask(unsigned mask)
{
    const QList<QCheckBox*> boxes = inputBoxes();
    for (int bit = 0; bit < boxes.size(); ++bit)
        boxes.at(bit)->setChecked(mask & (1u << bit));
}

unsigned w_GWNResistorConfiguration::getInputMask() const
{
    unsigned mask = 0;
    const QList<QCheckBox*> boxes = inputBoxes();
    for (int bit = 0; bit < boxes.size(); ++bit) {
        if (boxes.at(bit)->isChecked())
            mask |= 1u << bit;
    }
    return mask;
}

void w_GWNResistorConfiguration::highlightPresetButtons()
{
    // The yellow background shows that the next preset press will save or clear rather than
    // recall.
    for (QPushButton* button : presetButtons())
        button->setStyleSheet(ARMED_STYLE);
}

void w_GWNResistorConfiguration::clearPresetHighlight()
{
    for (QPushButton* button : presetButtons())
        button->setStyleSheet(QString());
}

void w_GWNResistorConfiguration::on_btn_Ok_clicked()
{
    // A null result pointer is allowed: the dialog then only reports acceptance through done(1).
    if (m_resultMask)
        *m_resultMask = getInputMask();
    done(1);
}

void w_GWNResistorConfiguration::on_btn_Cancel_clicked()
{
    done(0);
}
